// `tarvelon-kit map`: the whole map as one T3D map file for the editor's File > Import.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/map/entities.h"
#include "engine/t3d/export_settings.h"
#include "engine/map/map_tree.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/text/text_escape.h"
#include "engine/wholemap/liquids.h"
#include "engine/wholemap/whole_map.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "kit/output_files.h"

namespace {

constexpr const char* kMapUsage =
    "usage: tarvelon-kit map [options] MAP.bsp\n"
    "\n"
    "Writes the whole map as one T3D map for the editor's File > Import: a builder brush, the\n"
    "open space of the world as convex subtractive brushes textured as in the map, water,\n"
    "slime and lava as zones under their surfaces, a sky box, doors, buttons, lifts and trains\n"
    "as movers with their keys, triggers, teleporters, the player starts and the lights, each\n"
    "carrying the map's links as Tag and Event.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE   write FILE, or <map name>.t3d in FILE when it is a directory or ends\n"
    "                      in '/'; folders are made when missing (default: <map name>.t3d here)\n"
    "      --scale N       scale by N x 1.35 (default: N = 1)\n"
    "      --no-mirror     keep X as it is (default: mirrored)\n"
    "      --package NAME  the package the textures are in (default: from the map's name, as\n"
    "                      the textures command names it)\n"
    "      --list-left-out  after the summary, one line per entity left out: class, origin,\n"
    "                      targetname (items, monsters and the like, to place by hand)\n"
    "  -h, --help          show this help\n";


}  // namespace

int mapCommand(int argc, char** argv) {
    std::string output, package;  // package empty: from the map's name
    std::string scaleText = "1";  // as given, for messages
    WholeMapSettings settings;
    bool listLeftOut = false;
    const KitOption options[] = {
        {"--output", "-o", OptionTakes::value, keepNonEmpty(output, "a file or a directory")},
        {"--scale", {}, OptionTakes::value, [&](const std::string& v) { scaleText = v; return takeScale(v, settings.scale); }},
        {"--no-mirror", {}, [&] { settings.mirror = 1.0f; }},
        {"--package", {}, OptionTakes::value, [&](const std::string& v) { return takePackage(v, package); }},
        {"--list-left-out", {}, [&] { listLeftOut = true; }},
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
    // Every model is written, with texture lines: the bound convert puts on them.
    std::vector<std::int32_t> models(std::size_t(map.modelCount));
    for (std::int32_t m = 0; m < map.modelCount; ++m) models[std::size_t(m)] = m;
    if (!scaleInsideTheWorld(mapPath, scaleText, settings.scale, map, models, true)) return kExitFailed;
    const std::string base = mapBaseName(mapPath);
    settings.package = packageFor(package, mapPath);
    // The place is tried before the work, which can take minutes on a large map.
    OutputFile file(outputFileFor(output, (base.empty() ? std::string("map") : base) + ".t3d"));
    if (!file.open()) return kExitFailed;

    EntityList entities(entityText.read ? std::move(entityText.bytes) : std::string());
    WholeMapResult result;
    try {
        T3dStream text;  // in memory first: nothing is written for a map that cannot be
        result = writeWholeMap(text, map, tree, entities, settings);
        if (!result.error.empty()) {
            kitError("%s: %s; nothing written", shown.c_str(), result.error.c_str());
            return kExitFailed;
        }
        if (!file.write(text.text())) return kExitFailed;
    } catch (const std::bad_alloc&) {
        kitError("%s: out of memory", shown.c_str());
        return kExitFailed;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const WholeMapCounts& c = result.counts;
    std::printf("wrote %s: %s (%lld open leaves, %lld cells, %lld after merging, %lld open leaves outside the "
                "bounds left out), %s (%lld on map faces), %s, %s, %s, %s left out; %.2f s\n",
                file.shown().c_str(), counted(c.brushes, "brush", "brushes").c_str(),
                static_cast<long long>(c.carve.openLeaves), static_cast<long long>(c.carve.cells),
                static_cast<long long>(c.carve.brushes), static_cast<long long>(c.carve.openLeavesOutside),
                counted(c.polygons, "polygon", "polygons").c_str(), static_cast<long long>(c.textured),
                counted(c.movers, "mover", "movers").c_str(),
                counted(c.playerStarts, "player start", "player starts").c_str(),
                counted(c.lights, "light", "lights").c_str(), counted(c.leftOut, "entity", "entities").c_str(),
                seconds);
    const playable::PlayableCounts& p = c.playable;
    std::printf("zones: %lld in all (%lld water, %lld slime, %lld lava, %s), %s (%lld teleporter fields), %s without "
                "portals past %lld zones\n",
                static_cast<long long>(p.zones), static_cast<long long>(p.liquidZones[0]),
                static_cast<long long>(p.liquidZones[1]), static_cast<long long>(p.liquidZones[2]),
                p.skyBox ? "a sky box" : "no sky", counted(std::uint64_t(p.sheets), "liquid sheet", "liquid sheets").c_str(),
                static_cast<long long>(p.teleSheets),
                counted(std::uint64_t(p.regionsWithoutPortals), "liquid region", "liquid regions").c_str(),
                static_cast<long long>(playable::kMaxZones));
    std::printf("actors: %s (%lld of zero travel, %s, %s), %s, %s, %s (%s), %s to %s, %s, %s, %s; %s, %s\n",
                counted(std::uint64_t(c.movers), "mover", "movers").c_str(), static_cast<long long>(p.stillDoors),
                counted(std::uint64_t(p.brokenTrains), "train path broken", "train paths broken").c_str(),
                counted(std::uint64_t(p.trainKeysLeftOut), "train corner past 8", "train corners past 8").c_str(),
                counted(std::uint64_t(p.walls), "wall", "walls").c_str(),
                counted(std::uint64_t(p.illusions), "illusion", "illusions").c_str(),
                counted(std::uint64_t(p.triggers), "trigger", "triggers").c_str(),
                counted(std::uint64_t(p.cylinders), "cylinder", "cylinders").c_str(),
                counted(std::uint64_t(p.teleporters), "teleporter", "teleporters").c_str(),
                counted(std::uint64_t(p.destinations), "destination", "destinations").c_str(),
                counted(std::uint64_t(p.levelChanges), "level change", "level changes").c_str(),
                counted(std::uint64_t(p.relays + p.counters), "relay or counter", "relays and counters").c_str(),
                counted(std::uint64_t(p.styledLights), "styled light", "styled lights").c_str(),
                counted(std::uint64_t(p.links.links), "link", "links").c_str(),
                counted(std::uint64_t(p.links.unresolved), "target naming nothing", "targets naming nothing").c_str());
    std::string byClass;
    for (const auto& [name, n] : playable::leftOutByClass(p.leftOut))
        byClass += (byClass.empty() ? "" : ", ") + std::to_string(n) + " " + displayText(name, 64);
    std::printf("left out: %s\n", byClass.empty() ? "nothing" : byClass.c_str());
    if (listLeftOut)
        for (const playable::LeftOut& l : p.leftOut)
            std::printf("%s\t%g %g %g\t%s\n", displayText(l.classname, 64).c_str(), l.origin.x, l.origin.y, l.origin.z,
                        l.targetname.empty() ? "-" : displayText(l.targetname, 64).c_str());
    return kExitOk;
}
