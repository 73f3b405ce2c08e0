#include "kit/kit.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <new>
#include <vector>

#include <sys/stat.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "engine/map/entities.h"
#include "engine/t3d/export_settings.h"
#include "engine/input/file_kind.h"
#include "engine/input/input_file.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/textures/texture_names.h"
#include "kit/command_line.h"
#include "kit/input_messages.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/scale_limits.h"
#include "platform/output_guard.h"

namespace {

constexpr const char* kKitUsage =
    "usage: tarvelon-kit <command> [options] [arguments]\n"
    "\n"
    "Quake BSP maps into Unreal T3D brushes that the editor reads exactly.\n"
    "\n"
    "commands:\n"
    "  convert   write models as T3D brushes with the map's own texturing\n"
    "  check     read T3D files as the Unreal editor does and report what it would lose\n"
    "  map       write the whole map as one T3D map: open space, movers, player starts, lights\n"
    "  models    list the models with the entity each belongs to\n"
    "  sheet     draw every model into one SVG contact sheet\n"
    "  textures  write the map's textures as images, with a script that imports them\n"
    "  pak       list the maps a PAK archive holds\n"
    "\n"
    "Run 'tarvelon-kit <command> --help' for the options of a command.\n";

struct Command {
    const char* name;
    int (*run)(int, char**);
};
constexpr Command kCommands[] = {{"convert", convertCommand},
                                 {"check", checkCommand},
                                 {"map", mapCommand},
                                 {"models", modelsCommand},
                                 {"sheet", sheetCommand},
                                 {"textures", texturesCommand},
                                 {"pak", pakCommand}};

}  // namespace

void kitError(const char* format, ...) {
    std::fprintf(stderr, "%s: ", kKitName);
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int parseCount(const std::string& text, std::int64_t minimum, std::int64_t maximum, std::int64_t& out) {
    if (text.empty() || text.size() > 18) return 0;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    if (v < minimum || v > maximum) return 0;
    out = v;
    return 1;
}

int parseKitScale(const std::string& text, float& scale, float unit) {
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return 0;
    char* end = nullptr;
    const float factor = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(factor > 0)) return 0;
    const float value = factor * unit;
    if (!std::isfinite(value)) return 0;
    scale = value;
    return 1;
}

std::string takeScale(const std::string& value, float& scale) {
    if (parseKitScale(value, scale)) return {};
    return "takes a positive number such as 2.5, not '" + value + "'";
}

int scaleInsideTheWorld(const char* mapPath, const std::string& scaleText, float k, const ScaleReach& reach, bool axes,
                        float unit) {
    // The text read as --scale reads it gives the settings' k again.
    if (scaleFits(std::strtof(scaleText.c_str(), nullptr), reach, axes, unit)) return 1;
    const std::string shownMap = inputName(mapPath);
    const char* scale = scaleText.c_str();
    if (!std::isfinite(reach.coordinate) || (axes && !std::isfinite(reach.axis))) {
        kitError("%s: a vertex or a texture axis of the models to write is not a finite number; no scale keeps it in the editor's world",
                 shownMap.c_str());
        return 0;
    }
    if (!(reach.coordinate * double(k) <= kEditorWorldLimit)) {
        const std::string largest = largestFittingScale(reach, axes, unit);
        const double out = reach.coordinate * double(k);
        char distance[32];
        std::snprintf(distance, sizeof distance, out < 1e9 ? "%.0f" : "%.3g", out);
        kitError("%s: at --scale %s a vertex lies %s units out, past the editor's world (+-262,144 units on each axis); the largest --scale for these models is %s",
                 shownMap.c_str(), scale, distance, largest.empty() ? "none" : largest.c_str());
        return 0;
    }
    const std::string smallest = smallestFittingScale(reach, axes, unit);
    kitError("%s: at --scale %s the texture axes, divided by the scale, grow past what a 32-bit float holds; the smallest --scale for these models is %s",
             shownMap.c_str(), scale, smallest.empty() ? "none" : smallest.c_str());
    return 0;
}

std::string takeEditor(const std::string& value, WholeMapEditor& editor) {
    if (value == "ue1") editor = WholeMapEditor::ue1;
    else if (value == "ue4") editor = WholeMapEditor::ue4;
    else if (value == "ue5") editor = WholeMapEditor::ue5;
    else return "takes ue5, ue4 or ue1, not '" + value + "'";
    return {};
}

std::string takePackage(const std::string& value, std::string& package) {
    if (value.empty() || packageName(value) != value)
        return "takes a name of letters, digits and '_' (at most 63, not CON, NUL or the like), not '" + value + "'";
    package = value;
    return {};
}

std::string packageFor(const std::string& given, const char* mapPath) {
    return given.empty() ? packageName(mapBaseName(mapPath)) : given;
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string mapBaseName(std::string_view path) {
    if (path == "-") return "stdin";
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string inputName(const char* path) { return std::strcmp(path, "-") == 0 ? "standard input" : path; }

std::FILE* openKitInput(const char* path, const char* what) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        kitError("%s: is a directory, not a %s", path, what);
        return nullptr;
    }
    std::FILE* in = std::fopen(path, "rb");
    if (!in) kitError("%s: cannot open: %s", path, std::strerror(errno));
    return in;
}

namespace {

bool isRegularFile(std::FILE* stream) {
#if defined(_WIN32)
    struct _stat64 st;
    return _fstat64(_fileno(stream), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st;
    return fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

enum class WholeRead { done, tooLong, failed };

// Everything the stream gives, in blocks, up to `limit` bytes.
WholeRead readWhole(std::FILE* in, std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kBlock = 1 << 20;
    try {
        for (;;) {
            const std::size_t at = bytes.size();
            bytes.resize(at + kBlock);
            const std::size_t got = std::fread(bytes.data() + at, 1, kBlock, in);
            bytes.resize(at + got);
            if (bytes.size() > limit) return WholeRead::tooLong;
            if (got < kBlock) return std::ferror(in) ? WholeRead::failed : WholeRead::done;
        }
    } catch (const std::bad_alloc&) {
        return WholeRead::failed;
    }
}

}  // namespace

namespace {

// The kind of a file the loader refused by its first eight bytes, which the header holds.
std::string refusedKind(const Map& map) {
    std::uint8_t head[8];
    std::memcpy(head, &map.version, 4);
    std::memcpy(head + 4, &map.lumps[0].offset, 4);
    const FileKindResult kind = identifyFile(head);
    // A small number is a version of the family the kit does not read, not a stranger's magic.
    if (kind.kind == FileKind::unknown && map.version > 0 && map.version < 256)
        return "a map of BSP version " + std::to_string(map.version);
    if (kind.kind == FileKind::pakArchive) return kind.phrase + " (name a map inside it as ARCHIVE.pak/maps/NAME.bsp)";
    return kind.phrase;
}

}  // namespace

int loadMap(const char* path, Map& map, MapEntityText* entityText, MapTree* tree) {
    const std::string name = inputName(path);
    const bool standardInput = std::strcmp(path, "-") == 0;
    std::vector<std::uint8_t> bytes;
    bool inMemory = false;
    std::FILE* in = nullptr;
    if (!standardInput && splitArchivePath(path).throughArchive) {
        // A member of an archive, as if the archive were a folder: read whole, within the
        // limit every map read into memory has.
        InputFile member = readInputFile(path, kPipedMapLimit);
        if (member.status != InputStatus::ok) {
            kitError("%s: %s", name.c_str(), inputProblem(member).c_str());
            return 0;
        }
        bytes = std::move(member.bytes);
        inMemory = true;
    } else {
        in = standardInput ? stdin : openKitInput(path, "map");
        if (!in) return 0;
#if defined(_WIN32)
        if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
        if (!isRegularFile(in)) {
            const WholeRead whole = readWhole(in, kPipedMapLimit, bytes);
            if (!standardInput) std::fclose(in);
            in = nullptr;
            if (whole != WholeRead::done) {
                if (whole == WholeRead::tooLong)
                    kitError("%s: a map that is not a regular file is read into memory, at most %llu bytes; this one is longer",
                             name.c_str(), static_cast<unsigned long long>(kPipedMapLimit));
                else
                    kitError("%s: cannot read: %s", name.c_str(), errno ? std::strerror(errno) : "out of memory");
                return 0;
            }
            inMemory = true;
        }
    }
    // From here on the same for a file and for bytes in memory.
    MapSource source = inMemory ? MapSource(bytes.data(), bytes.size()) : MapSource(in);
    MapLoadFault fault = loadMapTables(source, map);
    if (fault == MapLoadFault::none && tree) fault = readMapTree(source, map, *tree);
    if (fault == MapLoadFault::none && entityText)
        entityText->read = readEntityLump(source, map.lumps[kEntityLump], entityText->bytes) != 0;
    if (in && !standardInput) std::fclose(in);
    if (fault != MapLoadFault::none) {
        if (fault == MapLoadFault::otherVersion)
            kitError("%s: %s, not a map the kit reads (it reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB)",
                     name.c_str(), refusedKind(map).c_str());
        else if (fault == MapLoadFault::tooShort)
            kitError("%s: cannot be read as a map: shorter than a map's header", name.c_str());
        else
            kitError("%s: cannot be read as a map (a table's length is out of range or it lies outside the file)",
                     name.c_str());
        return 0;
    }
    if (!checkMap(map).sound) {
        kitError("%s: the map is damaged: a model or face refers outside its tables, or a face's edges do not close", name.c_str());
        return 0;
    }
    return 1;
}

int runKit(int argc, char** argv) {
    installOutputGuard();
    if (argc < 2) return usageError(kKitUsage, "no command given");
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kKitUsage, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("%s 1.0\n", kKitName);
        return kExitOk;
    }
    for (const Command& c : kCommands)
        if (first == c.name) return c.run(argc - 1, argv + 1);
    return usageError(kKitUsage, "'" + std::string(first) + "' is not a command");
}
