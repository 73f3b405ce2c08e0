// `tarvelon-kit convert`: the classic conversion with texture lines the editor reads exactly
// and polygons within its vertex limit, each file whole or not at all.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/map/entities.h"
#include "engine/text/name_pattern.h"
#include "engine/t3d/output_frame.h"
#include "engine/t3d/scale_limits.h"
#include "engine/textures/texture_table.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "kit/option_values.h"
#include "kit/model_listing.h"
#include "kit/output_files.h"
#include "kit/texture_slots.h"
#include "engine/editor/t3d_import.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"

namespace fs = std::filesystem;

namespace {

// The defaults stated here are set elsewhere: the settings start from kitExportSettings() and the
// handlers in readArguments change them. A changed default or option has to be changed in both
// places to keep the help true.
constexpr const char* kConvertUsage =
    "usage: tarvelon-kit convert [options] MAP.bsp\n"
    "\n"
    "Writes each model of the map as a T3D brush, <map name><model number>.t3d (start007.t3d),\n"
    "textured as in the map and with no polygon over the editor's vertex limit.\n"
    "\n"
    "options:\n"
    "  -o, --output-dir DIR   write the files into DIR, made when missing (default: here)\n"
    "  -m, --model N[,N...]   only these models, repeatable (default: every model)\n"
    "      --class PATTERN    only models whose entity's classname matches PATTERN (shell\n"
    "                         style: * ? [...]), repeatable\n"
    "      --skip-class PATTERN  not the models whose classname matches, repeatable\n"
    "      --scale N          scale by N x 1.35 (default: N = 1)\n"
    "      --no-mirror        keep X as it is (default: mirrored)\n"
    "      --inside-out       turn every face inside out\n"
    "      --water            include water, lava, slime and teleporter faces\n"
    "      --no-textures      no texture lines and no texture names\n"
    "      --no-texture-names no texture names on the polygons\n"
    "      --package NAME     the package in the names, Texture=NAME.<texture> (default: the\n"
    "                         map's name); the names are those 'textures' gives the images\n"
    "      --max-vertices N   at most N vertices in a polygon: collinear points dropped, then\n"
    "                         larger faces split (default 16, the editor's limit; 0: no limit)\n"
    "  -h, --help             show this help\n";



struct Request {
    const char* map = nullptr;
    std::string outputDir;  // empty: the current directory
    std::vector<std::int64_t> models;  // empty: every model
    std::vector<std::string> classes, skippedClasses;
    std::string package;  // empty: the map's base name made a package name
    std::string scaleText = "1";  // as given, for messages
    float scale = 1;              // --scale N
    OutputFrame frame;            // made from the options once they are read
    ExportSettings settings;
};

// "1,3,5": each number of the list, added to `models`.
std::string takeModelList(const std::string& value, std::vector<std::int64_t>& models) {
    // For "1,3,5" the pieces start at 0, 2 and 4, and the last is the one with no comma after it.
    // An empty piece, as in "1,,3" or "3,", reaches parseCount as an empty string and is refused.
    // An empty return means the value was accepted; otherwise the text finishes a message about
    // the option.
    for (std::size_t at = 0;;) {
        const std::size_t comma = value.find(',', at);
        const std::string one = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        std::int64_t model = 0;
        // Only the form is checked here, since the map is not open yet; convertCommand compares
        // the numbers with the model count later.
        if (!parseCount(one, 0, INT64_MAX, model))
            return "takes model numbers (0, 1, ... or a list such as 1,3,5), not '" + value + "'";
        models.push_back(model);
        if (comma == std::string::npos) return {};
        at = comma + 1;
    }
}

// Accepts 0 or anything from 3 to INT32_MAX, so the narrowing to int loses nothing. A refused
// value leaves `maxVertices` as it was: "2" parses as a count but still returns a message.
std::string takeVertexLimit(const std::string& value, int& maxVertices) {
    std::int64_t limit = 0;
    if (!parseCount(value, 0, INT32_MAX, limit)) return "takes a count (0 for no limit), not '" + value + "'";
    if (limit == 1 || limit == 2) return "of " + value + " is too few: a polygon needs 3 vertices (0: no limit)";
    maxVertices = int(limit);
    return {};
}

// 1 when the arguments were read into `request`; otherwise the exit status is set.
int readArguments(int argc, char** argv, Request& request, int& status) {
    ExportSettings& s = request.settings;
    const KitOption options[] = {
        {"--output-dir", "-o", OptionTakes::value, keepNonEmpty(request.outputDir, "a directory")},
        {"--model", "-m", OptionTakes::values, [&](const std::string& v) { return takeModelList(v, request.models); }},
        {"--class", {}, OptionTakes::values, addTo(request.classes)},
        {"--skip-class", {}, OptionTakes::values, addTo(request.skippedClasses)},
        {"--scale", {}, OptionTakes::value, [&](const std::string& v) { request.scaleText = v; return takeScale(v, request.scale); }},
        {"--no-mirror", {}, [&] { s.mirror = 1.0f; }},
        {"--inside-out", {}, [&] { s.insideOut = true; }},
        {"--water", {}, [&] { s.includeWater = true; }},
        // On by default; the positive spellings stay for scripts written before that.
        {"--textures", {}, [&] { s.textureCoords = s.style.textureNames = true; }},
        {"--texture-names", {}, [&] { s.style.textureNames = true; }},
        {"--no-textures", {}, [&] { s.textureCoords = s.style.textureNames = false; }},
        {"--no-texture-names", {}, [&] { s.style.textureNames = false; }},
        {"--package", {}, OptionTakes::value, [&](const std::string& v) { return takePackage(v, request.package); }},
        {"--max-vertices", {}, OptionTakes::value, [&](const std::string& v) { return takeVertexLimit(v, s.style.maxVertices); }},
    };
    std::vector<const char*> maps;
    if (!readCommandLine({kConvertUsage, options, "map"}, argc, argv, maps, status)) return 0;
    request.map = maps[0];
    request.frame = outputFrame(request.scale, s.mirror < 0, EditorGeneration::ue1);
    s.scale = request.frame.k;
    return 1;
}

// One model into one file; 0 after a message naming the file.
int writeModelFile(PolyListWriter<MapRecords>& writer, std::int32_t index, const fs::path& target) {
    // Opening comes first and && stops there if it fails, so nothing is written to a file that did
    // not open. The writer is handed in rather than made here because its counts are reported for
    // the whole run.
    OutputFile file(target);
    return file.open() && file.write([&](std::FILE* stream) {
        // The writer buffers for itself; the stream's own buffer would only split its writes.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        // The buffering mode has to be set before the first output on the stream, so this wrapper
        // is made after it.
        T3dStream out(stream);
        writer.writeModel(out, index);
        // Text may still sit in the wrapper's buffer after writeModel. Returning the flush result
        // lets a failure in that last part, such as a full disk, fail the whole file.
        return out.flush() != 0;
    });
}

}  // namespace

int convertCommand(int argc, char** argv) {
    Request request;
    request.settings = kitExportSettings();
    int status = kExitUsage;
    if (!readArguments(argc, argv, request, status)) return status;

    // Nothing is made, not even the directory, for a map that cannot be converted.
    Map map{};
    MapEntityText entityText;
    const bool byClass = !request.classes.empty() || !request.skippedClasses.empty();
    if (!loadMap(request.map, map, byClass ? &entityText : nullptr)) return kExitFailed;
    const std::string shownMap = inputName(request.map);
    for (const std::int64_t model : request.models) {
        if (model < map.modelCount) continue;
        if (map.modelCount == 0)
            kitError("%s: there is no model %lld: the map has no models", shownMap.c_str(), static_cast<long long>(model));
        else
            kitError("%s: there is no model %lld: the map's models are 0 to %d", shownMap.c_str(),
                     static_cast<long long>(model), map.modelCount - 1);
        return kExitFailed;
    }
    // The models to write, in order, each once.
    std::vector<std::int32_t> chosen;
    if (request.models.empty()) {
        for (std::int32_t m = 0; m < map.modelCount; ++m) chosen.push_back(m);
    } else {
        std::vector<bool> asked(static_cast<std::size_t>(map.modelCount), false);
        for (const std::int64_t model : request.models) asked[static_cast<std::size_t>(model)] = true;
        for (std::int32_t m = 0; m < map.modelCount; ++m)
            if (asked[static_cast<std::size_t>(m)]) chosen.push_back(m);
    }
    if (byClass) {
        const EntityList entities = readMapEntities(request.map, std::move(entityText));
        const std::vector<std::int32_t> owner = modelEntities(entities, map.modelCount);
        auto matchesAny = [](const std::vector<std::string>& patterns, std::string_view name) {
            for (const std::string& p : patterns)
                if (matchesNamePattern(p, name)) return true;
            return false;
        };
        std::vector<std::int32_t> kept;
        for (const std::int32_t m : chosen) {
            // A model without an entity, or an entity without a classname, has no class to match.
            const std::optional<std::string_view> classname = modelValue(entities, owner, m, "classname");
            if (!request.classes.empty() && !(classname && matchesAny(request.classes, *classname))) continue;
            if (classname && matchesAny(request.skippedClasses, *classname)) continue;
            kept.push_back(m);
        }
        chosen.swap(kept);
        if (chosen.empty()) {
            kitError("%s: no model is left to convert: none of those chosen has a classname that --class takes and --skip-class leaves", shownMap.c_str());
            return kExitFailed;
        }
    }
    // The tables' reach bounds that of the chosen models: their faces are walked only for a scale
    // that does not fit it, where the message needs the models' own.
    const bool axes = request.settings.textureCoords;
    const ScaleReach bound = tableReach(map);
    const ScaleReach reach = scaleFits(request.frame.n, bound, axes, request.frame.unit()) ? bound : scaleReach(map, chosen);
    if (!scaleInsideTheWorld(request.map, request.scaleText, request.frame, reach, axes)) return kExitFailed;
    OutputFolder folder;
    if (!folder.make(request.outputDir)) return kExitFailed;

    const std::string base = mapBaseName(request.map);
    const auto targetOf = [&](std::size_t i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", chosen[i]);
        const fs::path name = base + number + ".t3d";
        return request.outputDir.empty() ? name : fs::path(request.outputDir) / name;
    };
    std::string current;
    std::size_t at = 0;  // the model being written, in `chosen`
    // What is not written when file i is not: it and the files after it.
    const auto notWritten = [&](std::size_t i, const std::string& name) {
        const std::size_t after = chosen.size() - i - 1;
        return notWrittenText(after == 0 ? name : name + " and " + counted(after, "more file", "more files"), i,
                              chosen.size(), "file", "files");
    };
    const auto sayNotWritten = [&] { kitError("%s", notWritten(at, current).c_str()); };
    try {
        // The names and the image sizes of the textures command, so the brushes fit its images.
        // Without names only the stretch of each image is read: naming every texture of a large
        // lump took as long as a fifth of the conversion.
        const std::span<const std::uint8_t> lump(map.textureData.get(), map.textureDataLength());
        std::vector<TextureEntry> textureTable;
        if (request.settings.style.textureNames) {
            const MapTextures mapTextures = readMapTextures(lump);
            warnEmptyTextureSlots(shownMap, map, mapTextures, chosen);
            textureTable = writerTextures(mapTextures, packageFor(request.package, request.map));
        } else {
            textureTable = textureStretches(lump);
        }
        request.settings.textures = &textureTable;
        PolyListWriter<MapRecords> writer(map, request.settings);
        for (at = 0; at < chosen.size(); ++at) {
            const fs::path target = targetOf(at);
            current = target.string();
            sayOnInterrupt(notWritten(at, current), at + 1 < chosen.size()
                                                        ? notWritten(at + 1, targetOf(at + 1).string())
                                                        : "all " + counted(chosen.size(), "file", "files") + " written");
            if (!writeModelFile(writer, chosen[at], target)) {
                sayNotWritten();
                return kExitFailed;
            }
            folder.keep();
        }
        const WriterCounts& counts = writer.counts();
        std::string where = request.outputDir.empty() ? "." : request.outputDir;
        if (where.back() != '/' && where.back() != '\\') where += '/';
        const std::uint64_t models = chosen.size();
        std::printf("converted %s into %s in %s: %s, %s trimmed of collinear points, %s split\n",
                    counted(models, "model", "models").c_str(), counted(models, "file", "files").c_str(),
                    where.c_str(), counted(counts.polygons, "polygon", "polygons").c_str(),
                    counted(counts.facesTrimmed, "face", "faces").c_str(),
                    counted(counts.facesSplit, "face", "faces").c_str());
    } catch (const std::bad_alloc&) {
        // The file being written, if any, was left as it was: its temporary went with the unwinding.
        if (current.empty()) {
            kitError("out of memory");
        } else {
            kitError("%s: cannot write: out of memory", current.c_str());
            if (at < chosen.size()) sayNotWritten();
        }
        return kExitFailed;
    }
    return kExitOk;
}
