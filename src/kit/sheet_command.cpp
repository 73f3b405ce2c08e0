// tarvelon-kit sheet: every model of a map on one SVG page, to see which model is which.
#include <cstdio>
#include <string>
#include <utility>

#include "engine/map/entities.h"
#include "platform/atomic_file.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "kit/model_listing.h"
#include "kit/sheet.h"
#include "engine/text/text_escape.h"

namespace {

// Turns the command line into an output path, loads the map, pairs its models with entities, and
// hands everything to writeSheet. The path is settled before the map is read, and the output is
// opened after the map has loaded, so a map that fails to load returns before the output is
// touched. What writeSheet reports goes through file.commit, and the figures it fills make the
// closing line on stdout. Thinned cells are reported there but leave the exit status at kExitOk.
constexpr const char* kSheetUsage =
    "usage: tarvelon-kit sheet MAP.bsp [-o FILE.svg]\n"
    "\n"
    "Draws every model of the map into one SVG contact sheet: a cell per model, labelled with\n"
    "its number, class and target name, with its faces seen from above and from the side, its\n"
    "size, centre and scale, and its place marked on a small plan of the map.\n"
    "Large models are thinned to their largest faces, and the cell says so.\n"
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
    if (base.empty()) {
        // Fallback to the last path component, extension included: if mapBaseName gives nothing
        // for "maps/.bsp", the sheet is named ".bsp.svg".
        const std::size_t slash = map.find_last_of("/\\");
        base = slash == std::string::npos ? map : map.substr(slash + 1);
    }
    return base + ".svg";
}

}  // namespace

int sheetCommand(int argc, char** argv) {
    std::string output, error;
    SheetOptions options;
    const KitOption table[] = {
        {"--output", "-o", OptionTakes::value, keepNonEmpty(output, "a file or a directory")},
        {"--same-scale", {}, [&] { options.sameScale = true; }},
    };
    std::vector<const char*> maps;
    if (int status = kExitUsage; !readCommandLine({kSheetUsage, table, "map"}, argc, argv, maps, status)) return status;
    const char* map = maps[0];
    if (output.empty()) {
        output = defaultOutput(map);
    } else {
        // A directory, or a name that says it is one, gets the sheet inside it.
        std::error_code ec;
        // output is not empty in this branch, which back() needs. With "maps/e1m1.bsp", both "-o
        // out/" and "-o out" where out is a directory give "out/e1m1.svg"; the trailing separator
        // decides without asking the disk.
        const char last = output.back();
        if (last == '/' || last == '\\' || std::filesystem::is_directory(output, ec)) {
            if (last != '/' && last != '\\') output += '/';
            output += defaultOutput(map);
        }
    }
    Map loaded{};
    MapEntityText entityText;
    if (!loadMap(map, loaded, &entityText)) return kExitFailed;

    // entityText is moved from here, so nothing below may read it.
    const EntityList entities = readMapEntities(map, std::move(entityText));
    const std::vector<std::int32_t> owner = modelEntities(entities, loaded.modelCount);
    const std::string shownOutput = displayText(output, 256);
    AtomicFile file{std::filesystem::path(output)};
    if (!file.open(error)) {
        kitError("sheet: cannot create %s: %s", shownOutput.c_str(), error.c_str());
        return kExitFailed;
    }
    SheetFigures figures;
    const std::string mapName = std::string(map) == "-" ? inputName(map) : std::filesystem::path(map).filename().string();
    const int written = writeSheet(file.stream(), loaded, mapName, entities, owner, figures, options);
    // A failed writeSheet does not return early: its result goes into commit, so both kinds of
    // failure end in the same message and status.
    if (!file.commit(written != 0, error)) {
        kitError("sheet: cannot write %s: %s", shownOutput.c_str(), error.c_str());
        return kExitFailed;
    }
    std::printf("%s: %d cells, %d thinned, %llu points\n", shownOutput.c_str(), int(figures.cells),
                int(figures.thinnedCells), static_cast<unsigned long long>(figures.points));
    return kExitOk;
}
