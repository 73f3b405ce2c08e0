// `tarvelon-kit map`: the whole map as one T3D map file for the editor's File > Import.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/map/entities.h"
#include "engine/t3d/export_settings.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/wholemap/whole_map.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "platform/atomic_file.h"

namespace {

constexpr const char* kMapUsage =
    "usage: tarvelon-kit map [options] MAP.bsp\n"
    "\n"
    "Writes the whole map as one T3D map for the editor's File > Import: a builder brush, the\n"
    "open space of the world as convex subtractive brushes textured as in the map, each brush\n"
    "entity (doors, platforms, buttons...) as a mover, the player starts and the lights.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE   write FILE (default: <map name>.t3d here)\n"
    "      --scale N       scale by N x 1.35 (default: N = 1)\n"
    "      --no-mirror     keep X as it is (default: mirrored)\n"
    "      --package NAME  the package the textures are in (default: from the map's name, as\n"
    "                      the textures command names it)\n"
    "  -h, --help          show this help\n";


}  // namespace

int mapCommand(int argc, char** argv) {
    std::string output, package;  // package empty: from the map's name
    WholeMapSettings settings;
    const KitOption options[] = {
        {"--output", "-o", OptionTakes::value, keepNonEmpty(output, "a file or a directory")},
        {"--scale", {}, OptionTakes::value, [&](const std::string& v) { return takeScale(v, settings.scale); }},
        {"--no-mirror", {}, [&] { settings.mirror = 1.0f; }},
        {"--package", {}, OptionTakes::value, [&](const std::string& v) { return takePackage(v, package); }},
    };
    std::vector<const char*> maps;
    if (int status = kExitUsage; !readCommandLine({kMapUsage, options, "map"}, argc, argv, maps, status)) return status;
    const char* mapPath = maps[0];

    const auto started = std::chrono::steady_clock::now();
    Map map{};
    MapEntityText entityText;
    MapTree tree;
    if (!loadMap(mapPath, map, &entityText, &tree)) return kExitFailed;
    const std::string shown = inputName(mapPath);
    if (map.modelCount < 1) {
        kitError("%s: the map has no models, so no world to write", shown.c_str());
        return kExitFailed;
    }
    const std::string base = mapBaseName(mapPath);
    settings.package = packageFor(package, mapPath);
    if (output.empty()) output = (base.empty() ? std::string("map") : base) + ".t3d";

    EntityList entities(entityText.read ? std::move(entityText.bytes) : std::string());
    WholeMapResult result;
    try {
        T3dStream text;  // in memory first: nothing is written for a map that cannot be
        result = writeWholeMap(text, map, tree, entities, settings);
        if (!result.error.empty()) {
            kitError("%s: %s; nothing written", shown.c_str(), result.error.c_str());
            return kExitFailed;
        }
        AtomicFile file(output);
        std::string error;
        if (!file.open(error)) {
            kitError("%s: cannot create: %s", output.c_str(), error.c_str());
            return kExitFailed;
        }
        const std::string_view bytes = text.text();
        errno = 0;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
        if (!written) {
            const std::string why = errno ? std::strerror(errno) : "write failed";
            file.commit(false, error);
            kitError("%s: cannot write: %s", output.c_str(), why.c_str());
            return kExitFailed;
        }
        if (!file.commit(true, error)) {
            kitError("%s: cannot write: %s", output.c_str(), error.c_str());
            return kExitFailed;
        }
    } catch (const std::bad_alloc&) {
        kitError("%s: out of memory", shown.c_str());
        return kExitFailed;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const WholeMapCounts& c = result.counts;
    std::printf("wrote %s: %s (%lld open leaves, %lld cells, %lld after merging, %lld open leaves outside the "
                "bounds left out), %s (%lld on map faces), %s, %s, %s, %s left out; %.2f s\n",
                output.c_str(), counted(c.brushes, "brush", "brushes").c_str(),
                static_cast<long long>(c.carve.openLeaves), static_cast<long long>(c.carve.cells),
                static_cast<long long>(c.carve.brushes), static_cast<long long>(c.carve.openLeavesOutside),
                counted(c.polygons, "polygon", "polygons").c_str(), static_cast<long long>(c.textured),
                counted(c.movers, "mover", "movers").c_str(),
                counted(c.playerStarts, "player start", "player starts").c_str(),
                counted(c.lights, "light", "lights").c_str(), counted(c.leftOut, "entity", "entities").c_str(),
                seconds);
    return kExitOk;
}
