// tarvelon-kit sheet: every model of a map on one SVG page, to see which model is which.
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/editor/t3d_map_check.h"
#include "engine/map/entities.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "kit/option_values.h"
#include "kit/model_listing.h"
#include "kit/map_plan.h"
#include "kit/output_files.h"
#include "kit/sheet.h"
#include "engine/text/text_escape.h"

namespace {

constexpr const char* kSheetUsage =
    "usage: tarvelon-kit sheet MAP.bsp|MAP.t3d [-o FILE.svg]\n"
    "\n"
    "Draws every model of the map into one SVG contact sheet: a cell per model, labelled with\n"
    "its number, class and target name, with its faces seen from above and from the side, how\n"
    "far they span (within the stored bounds 'models' lists), its centre and scale, and its\n"
    "place marked on a small plan of the map.\n"
    "Large models are thinned to their largest faces, and the cell says so.\n"
    "A T3D map file (MAP.t3d, as the map command writes) is drawn as a plan from above:\n"
    "floors shaded by height, liquids coloured by kind, movers with their other keys,\n"
    "player starts, lights, triggers and teleporter links.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE  the sheet's file, or a directory to write it in (default: the\n"
    "                     map's name with .svg, in the current directory)\n"
    "      --same-scale   draw every model but the world at one scale, that of the largest,\n"
    "                     so that sizes compare (default: each model fills its views)\n"
    "  -h, --help         show this help\n";

// "maps/e1m1.bsp" gives e1m1.svg here; a name without a dot keeps the whole name.
std::string defaultOutput(const std::string& map) {
    std::string base = mapBaseName(map);
    // An empty result from mapBaseName falls back to the text after the last slash of either kind,
    // or to the whole argument when it has none; the file name is then never just ".svg" for an
    // argument that ends in a name.
    if (base.empty()) {
        const std::size_t slash = map.find_last_of("/\\");
        base = slash == std::string::npos ? map : map.substr(slash + 1);
    }
    return base + ".svg";
}

// Compares the last four characters without regard to case, so "maps/E1M1.T3D" counts as a map
// file. Only the name is looked at here; planCommand checks the content.
bool isT3dPath(std::string_view path) {
    // Without this the subtraction below would wrap for a short path such as "-", and substr would
    // throw.
    if (path.size() < 4) return false;
    std::string tail(path.substr(path.size() - 4));
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".t3d";
}

// Reads the whole file and checks that it is a map file before the output is opened, so a wrong
// input creates no drawing. An empty `output` means that -o was not given.
int planCommand(const char* path, const std::string& output) {
    std::vector<std::uint8_t> bytes;
    if (!readT3dFile(path, bytes)) return kExitFailed;
    // A view into `bytes`, not a copy: the vector must stay alive and unchanged until writeMapPlan
    // has returned.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isT3dMap(text)) {
        kitError("%s: not a map file: it does not begin with 'Begin Map'", path);
        return kExitFailed;
    }
    OutputFile file(outputFileFor(output, defaultOutput(path)));
    if (!file.open()) return kExitFailed;
    sayOnInterrupt("not written: " + file.shown(), file.shown() + " written");
    MapPlanFigures f;
    const std::string title = displayText(std::filesystem::path(path).filename().string(), 256);
    // The callback turns writeMapPlan's 1 or 0 into the bool that write expects. It also fills
    // `f`, so the figures are read only after the write has succeeded.
    if (!file.write([&](std::FILE* out) { return writeMapPlan(out, text, title, f) != 0; })) return kExitFailed;
    const std::string shownOutput = displayText(file.shown(), 256);
    std::printf("%s: plan of a map file: %s (%lld left out past the budget), %s, %s, %s, %s, %s, %s\n",
                shownOutput.c_str(), counted(std::uint64_t(f.floors), "floor", "floors").c_str(),
                static_cast<long long>(f.floorsLeft), counted(std::uint64_t(f.sheets), "liquid sheet", "liquid sheets").c_str(),
                counted(std::uint64_t(f.zones), "liquid zone", "liquid zones").c_str(),
                counted(std::uint64_t(f.movers), "mover", "movers").c_str(),
                counted(std::uint64_t(f.starts), "player start", "player starts").c_str(),
                counted(std::uint64_t(f.lights), "light", "lights").c_str(),
                counted(std::uint64_t(f.links), "teleporter link", "teleporter links").c_str());
    return kExitOk;
}

}  // namespace

// Loads the map, links its models to entities, then opens the output and draws. A map that fails
// to load returns before any output file is opened.
int sheetCommand(int argc, char** argv) {
    std::string output;
    SheetOptions options;
    const KitOption table[] = {
        {"--output", "-o", OptionTakes::value, keepNonEmpty(output, "a file or a directory")},
        {"--same-scale", {}, [&] { options.sameScale = true; }},
    };
    std::vector<const char*> maps;
    // The status starts as a usage error and is returned as readCommandLine leaves it. Taking
    // maps[0] below relies on success meaning that a map was given.
    if (int status = kExitUsage; !readCommandLine({kSheetUsage, table, "map"}, argc, argv, maps, status)) return status;
    const char* map = maps[0];
    // The ending decides before loadMap is called, since a T3D file is text and takes its own path
    // through planCommand.
    if (isT3dPath(map)) return planCommand(map, output);
    Map loaded{};
    MapEntityText entityText;
    if (!loadMap(map, loaded, &entityText)) return kExitFailed;

    // The entity text is moved from here and must not be used after this line; the entity list
    // serves both the owner table and the sheet.
    const EntityList entities = readMapEntities(map, std::move(entityText));
    const std::vector<std::int32_t> owner = modelEntities(entities, loaded.modelCount);
    OutputFile file(outputFileFor(output, defaultOutput(map)));
    if (!file.open()) return kExitFailed;
    sayOnInterrupt("not written: " + file.shown(), file.shown() + " written");
    SheetFigures figures;
    // "-" stands for an input without a file name, so inputName supplies the title. The name goes
    // on unescaped because writeSheet escapes it; escaping here as well would show the escapes
    // twice.
    const std::string mapName = std::string(map) == "-" ? inputName(map) : std::filesystem::path(map).filename().string();
    if (!file.write([&](std::FILE* f) { return writeSheet(f, loaded, mapName, entities, owner, figures, options) != 0; }))
        return kExitFailed;
    const std::string shownOutput = displayText(file.shown(), 256);
    std::printf("%s: %d cells, %d thinned, %llu points\n", shownOutput.c_str(), int(figures.cells),
                int(figures.thinnedCells), static_cast<unsigned long long>(figures.points));
    return kExitOk;
}
