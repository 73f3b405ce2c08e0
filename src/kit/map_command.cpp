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
#include "engine/map/map_tree.h"
#include "engine/t3d/export_settings.h"
#include "engine/t3d/scale_limits.h"
#include "engine/t3d/t3d_stream.h"
#include "engine/text/text_escape.h"
#include "engine/textures/python_script.h"
#include "engine/wholemap/liquids.h"
#include "engine/wholemap/newer_map.h"
#include "engine/wholemap/whole_map.h"
#include "kit/command_line.h"
#include "kit/kit.h"
#include "kit/map_input.h"
#include "kit/kit_messages.h"
#include "kit/option_values.h"
#include "kit/output_files.h"
#include "kit/texture_slots.h"

namespace {

// The defaults named in this text are set elsewhere, in mapCommand's locals and in
// WholeMapSettings, so a changed default has to be changed here by hand.
constexpr const char* kMapUsage =
    "usage: tarvelon-kit map [options] MAP.bsp\n"
    "\n"
    "Writes the whole map as one T3D map for the editor's File > Import: a builder brush, the\n"
    "open space of the world as convex subtractive brushes textured as in the map, water,\n"
    "slime and lava as zones under their surfaces, a sky box, doors, buttons, lifts and trains\n"
    "as movers with their keys, triggers, teleporters, the player starts and the lights, each\n"
    "carrying the map's links as Tag and Event.\n"
    "For the newer editors (--editor ue5 or ue4): one additive box around the world first,\n"
    "then the open space, the brush entities as additive brushes, water, slime and lava as\n"
    "volumes, the player starts, the lights as point and spot lights, and for a map with sky\n"
    "a sun and a sky light; textures named as materials under /Game/<root>/<package>.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE       write FILE, or <map name>.t3d in FILE when it is a directory or\n"
    "                          ends in '/'; folders are made when missing (default: <map\n"
    "                          name>.t3d here)\n"
    "      --editor ue1|ue4|ue5\n"
    "                          the editor to write for (default: ue1, the first generation)\n"
    "      --scale N           scale by N x 1.35, for ue4 and ue5 N x 3.2 (default: N = 1)\n"
    "      --no-mirror         keep X as it is (default: mirrored)\n"
    "      --package NAME      the package the textures are in (default: from the map's name,\n"
    "                          as the textures command names it)\n"
    "      --list-left-out     ue1: after the summary, one line per entity left out: class,\n"
    "                          origin, targetname (items, monsters and the like, to place by\n"
    "                          hand)\n"
    "      --content-root DIR  ue4, ue5: the folder under /Game the packages are in (default:\n"
    "                          Quake)\n"
    "      --texel-scale 100|128\n"
    "                          ue4, ue5: the editor's texel scale (default: 100; 128 when it\n"
    "                          snaps to powers of two)\n"
    "      --light-scale F     ue4, ue5: every light's Intensity times F (default: 1, a default\n"
    "                          Quake light as bright as in the game 56 units away)\n"
    "  -h, --help              show this help\n";

// Every model is written, with texture lines: the bound convert puts on them, with the factor of
// the editor written for; the newer editors' box around the world is written too. 0 after a
// message when a point would lie past the edge of the world.
// --light-scale F: a positive factor.
std::string takeLightScale(const std::string& value, double& scale) {
    // strtod stops at the first character it cannot use, so end must reach the end of the text:
    // "0.5x" stops at the x and is refused.
    char* end = nullptr;
    const double f = std::strtod(value.c_str(), &end);
    // Writing !(f > 0) instead of f <= 0 refuses NaN as well, and isfinite refuses an overflow
    // such as "1e999". An empty result means the value was taken; otherwise it is the rest of a
    // message that names the option.
    if (value.empty() || end != value.c_str() + value.size() || !(f > 0) || !std::isfinite(f))
        return "takes a positive number such as 0.5, not '" + value + "'";
    // Set only once the value has passed, so a refused one leaves the earlier factor in place.
    scale = f;
    return {};
}

// Tells whether the map, scaled for the chosen editor, stays inside that editor's world. It lists
// every model, since the whole map is written, takes their reach, and for the newer editors widens
// it to the box that will surround the world. modelCount must not be negative here, because it
// sizes the list.
int scaleFitsTheWorld(const char* mapPath, const std::string& scaleText, const Map& map, const MapTree& tree,
                      const WholeMapSettings& settings) {
    // All model numbers from 0 to modelCount - 1, world model included.
    std::vector<std::int32_t> models(std::size_t(map.modelCount));
    for (std::int32_t m = 0; m < map.modelCount; ++m) models[std::size_t(m)] = m;
    // The reach is in the map's own units; settings.frame goes along to the check below. For tree
    // bounds of -1000 to 800 on one axis, the loop raises the coordinate to at least 1000 plus
    // kNewerBoxMargin, as the box lies that far outside the bounds.
    ScaleReach reach = scaleReach(map, models);
    if (editorTraits(settings.frame.editor).newer)
        for (int a = 0; a < 3; ++a)
            reach.coordinate = std::fmax(reach.coordinate, std::fmax(std::fabs(double(tree.mins[a])),
                                                                     std::fabs(double(tree.maxs[a]))) + kNewerBoxMargin);
    return scaleInsideTheWorld(mapPath, scaleText, settings.frame, reach, true);
}

// The first generation's lines beyond the first: what plays, and what is left out.
void printPlayable(const WholeMapCounts& c, bool listLeftOut) {
    // Each counted(...).c_str() below points into a temporary string that lives until its printf
    // returns, so these calls must stay inside the argument list. The casts to long long match
    // %lld, which printf cannot check at run time.
    const playable::PlayableCounts& p = c.playable;
    std::printf("zones: %lld in all (%lld water, %lld slime, %lld lava, %s), %s (%lld teleporter fields), %s without "
                "portals past %lld zones\n",
                static_cast<long long>(p.zones), static_cast<long long>(p.liquidZones[0]),
                static_cast<long long>(p.liquidZones[1]), static_cast<long long>(p.liquidZones[2]),
                p.skyBox ? "a sky box" : "no sky", counted(std::uint64_t(p.sheets), "liquid sheet", "liquid sheets").c_str(),
                static_cast<long long>(p.teleSheets),
                counted(std::uint64_t(p.regionsWithoutPortals), "liquid region", "liquid regions").c_str(),
                static_cast<long long>(playable::kMaxZones));
    // The arguments follow the format one for one, so a figure added to the text needs its
    // argument at the same place. Relays and counters are summed before the word is chosen: one
    // relay and no counter prints "1 relay or counter".
    std::printf("actors: %s (%lld of zero travel, %s, %s), %s, %s, %s (%s), %s (%s) to %s, %s (%s), %s, %s; %s, %s\n",
                counted(std::uint64_t(c.movers), "mover", "movers").c_str(), static_cast<long long>(p.stillDoors),
                counted(std::uint64_t(p.brokenTrains), "train path broken", "train paths broken").c_str(),
                counted(std::uint64_t(p.trainKeysLeftOut), "train corner past 8", "train corners past 8").c_str(),
                counted(std::uint64_t(p.walls), "wall", "walls").c_str(),
                counted(std::uint64_t(p.illusions), "illusion", "illusions").c_str(),
                counted(std::uint64_t(p.triggers), "trigger", "triggers").c_str(),
                counted(std::uint64_t(p.cylinders), "cylinder", "cylinders").c_str(),
                counted(std::uint64_t(p.teleporters), "teleporter", "teleporters").c_str(),
                counted(std::uint64_t(p.teleporterCylinders), "cylinder", "cylinders").c_str(),
                counted(std::uint64_t(p.destinations), "destination", "destinations").c_str(),
                counted(std::uint64_t(p.levelChanges), "level change", "level changes").c_str(),
                counted(std::uint64_t(p.levelChangeCylinders), "cylinder", "cylinders").c_str(),
                counted(std::uint64_t(p.relays + p.counters), "relay or counter", "relays and counters").c_str(),
                counted(std::uint64_t(p.styledLights), "styled light", "styled lights").c_str(),
                counted(std::uint64_t(p.links.links), "link", "links").c_str(),
                counted(std::uint64_t(p.links.unresolved), "target naming nothing", "targets naming nothing").c_str());
    // Joins the classes into one phrase, with a comma before each but the first: three of one
    // class and one of another give "3 first, 1 second". It stays empty when no entity was left
    // out, and the line then says "nothing".
    std::string byClass;
    for (const auto& [name, n] : playable::leftOutByClass(p.leftOut))
        byClass += (byClass.empty() ? "" : ", ") + std::to_string(n) + " " + displayText(name, 64);
    std::printf("left out: %s\n", byClass.empty() ? "nothing" : byClass.c_str());
    // Class, origin and targetname are parted by tabs and the origin's three numbers by spaces, so
    // a script can split the line. The "-" keeps the last column filled for an entity without a
    // targetname.
    if (listLeftOut)
        for (const playable::LeftOut& l : p.leftOut)
            std::printf("%s\t%g %g %g\t%s\n", displayText(l.classname, 64).c_str(), l.origin.x, l.origin.y, l.origin.z,
                        l.targetname.empty() ? "-" : displayText(l.targetname, 64).c_str());
}

// What the command prints: what was written, how long it took.
void printSummary(const std::string& output, const WholeMapSettings& settings, const WholeMapCounts& c, double seconds,
                  bool listLeftOut) {
    // Built once because both editor generations print the same figures on how the open space was
    // cut up.
    const std::string carving = " (" + std::to_string(c.carve.openLeaves) + " open leaves, " +
                                std::to_string(c.carve.cells) + " cells, " + std::to_string(c.carve.brushes) +
                                " after merging, " + std::to_string(c.carve.openLeavesOutside) +
                                " open leaves outside the bounds left out)";
    // The first generation has its own summary and returns after it, so printPlayable's lines, and
    // with them the list of entities left out, appear for ue1 only.
    if (!editorTraits(settings.frame.editor).newer) {
        std::printf("wrote %s: %s%s, %s (%lld on map faces), %s, %s, %s, %s left out; %.2f s\n", output.c_str(),
                    counted(c.brushes, "brush", "brushes").c_str(), carving.c_str(),
                    counted(c.polygons, "polygon", "polygons").c_str(), static_cast<long long>(c.textured),
                    counted(c.movers, "mover", "movers").c_str(),
                    counted(c.playerStarts, "player start", "player starts").c_str(),
                    counted(c.lights, "light", "lights").c_str(), counted(c.leftOut, "entity", "entities").c_str(),
                    seconds);
        printPlayable(c, listLeftOut);
        return;
    }
    // The sky phrase is chosen in order: without sky lights it is "no sky, so no sun" whatever
    // sunKeyed says, and only then does sunKeyed decide between a sun from the map's keys and one
    // from above.
    std::printf("wrote %s for %s: a box, %s%s, %s (%lld on map faces, %lld without area left out), %s, %s (%s left "
                "dry), %s, %s (%lld spot, %lld styled, shining steady), %s, %s left out; %.2f s\n",
                output.c_str(), editorTraits(settings.frame.editor).name,
                counted(c.brushes, "brush", "brushes").c_str(), carving.c_str(),
                counted(c.polygons, "polygon", "polygons").c_str(), static_cast<long long>(c.textured),
                static_cast<long long>(c.polygonsLeftOut), counted(c.additive, "additive brush", "additive brushes").c_str(),
                counted(c.volumes, "volume", "volumes").c_str(),
                counted(c.teleFields, "teleporter field", "teleporter fields").c_str(),
                counted(c.playerStarts, "player start", "player starts").c_str(),
                counted(c.lights, "light", "lights").c_str(), static_cast<long long>(c.spotLights),
                static_cast<long long>(c.playable.styledLights),
                !c.skyLights ? "no sky, so no sun" : c.sunKeyed ? "a sun from the map's keys and a sky light"
                                                                : "a sun from above and a sky light",
                counted(c.leftOut, "entity", "entities").c_str(), seconds);
}

}  // namespace

// Runs in an order that puts cheap refusals first: options, then loading, the scale check and
// opening the output, and only then the long work of building the map. The T3D text is complete in
// memory before any of it goes to the file. A wrong use of the options ends through usageError,
// while a failure after that returns kExitFailed.
int mapCommand(int argc, char** argv) {
    std::string output, package;  // package empty: from the map's name
    // The texts are kept beside the parsed values because an empty one shows that the option was
    // not given. A number alone could not: "--light-scale 1" leaves the factor at its default and
    // must still be refused for ue1.
    std::string scaleText = "1", contentRoot, texelScale, lightScale;  // as given
    WholeMapSettings settings;
    float scale = 1;  // --scale N
    bool mirror = true, listLeftOut = false;
    EditorGeneration editor = EditorGeneration::ue1;
    // The handlers write to the locals above by reference, so those must be declared first and
    // outlive the parsing. A handler that takes a value returns an empty string when it accepts
    // it, else the problem in words.
    const KitOption options[] = {
        {"--output", "-o", OptionTakes::value, keepNonEmpty(output, "a file or a directory")},
        {"--editor", {}, OptionTakes::value, [&](const std::string& v) { return takeEditor(v, editor); }},
        {"--scale", {}, OptionTakes::value, [&](const std::string& v) { scaleText = v; return takeScale(v, scale); }},
        {"--no-mirror", {}, [&] { mirror = false; }},
        {"--package", {}, OptionTakes::value, [&](const std::string& v) { return takePackage(v, package); }},
        {"--list-left-out", {}, [&] { listLeftOut = true; }},
        {"--content-root", {}, OptionTakes::value, [&](const std::string& v) { contentRoot = v; return contentRootProblem(v); }},
        {"--texel-scale", {}, OptionTakes::value, [&](const std::string& v) {
             texelScale = v;
             // Compared as text, so "100.0" is refused and the later atof meets only "100" or
             // "128".
             return v == "100" || v == "128" ? std::string() : "takes 100 or 128, not '" + v + "'";
         }},
        {"--light-scale", {}, OptionTakes::value, [&](const std::string& v) {
             lightScale = v;
             return takeLightScale(v, settings.lightScale);
         }},
    };
    std::vector<const char*> maps;
    // A false return ends the command with whatever status holds, which is a usage error unless
    // the reader changed it. After a true one maps[0] is read with no further test, so at least
    // one path must be there.
    if (int status = kExitUsage; !readCommandLine({kMapUsage, options, "map"}, argc, argv, maps, status)) return status;
    const char* mapPath = maps[0];
    // Built after all options are read, so --scale, --no-mirror and --editor may come in any
    // order.
    settings.frame = outputFrame(scale, mirror, editor);
    const bool newer = editorTraits(editor).newer;
    // Whether an option fits the editor is known only now, since --editor may follow it. One
    // option is named even when several are wrong: with --light-scale 2 and --texel-scale 128 for
    // ue1, the message names --texel-scale.
    if (!newer && !(contentRoot.empty() && texelScale.empty() && lightScale.empty()))
        return usageError(kMapUsage, std::string("option '") +
                                         (!contentRoot.empty() ? "--content-root" : !texelScale.empty() ? "--texel-scale" : "--light-scale") +
                                         "' is for the newer editors: give --editor ue5 or ue4 with it");
    if (newer && listLeftOut)
        return usageError(kMapUsage, "option '--list-left-out' is for the first generation's map (--editor ue1)");
    // Only options that were given replace a setting, so the defaults in WholeMapSettings hold
    // otherwise. The light scale is missing here because its handler has already stored it.
    if (newer) {
        if (!contentRoot.empty()) settings.contentRoot = contentRoot;
        if (!texelScale.empty()) settings.texelScale = std::atof(texelScale.c_str());
    }

    // The time printed at the end counts loading and writing. A steady clock keeps it right when
    // the system's clock is set meanwhile.
    const auto started = std::chrono::steady_clock::now();
    Map map{};
    MapEntityText entityText;
    MapTree tree;
    // Tables, entity text and tree are asked for in one call, since standard input or a pipe
    // cannot be read again for the rest. loadMap has printed the reason when it returns 0.
    if (!loadMap(mapPath, map, &entityText, &tree)) return kExitFailed;
    const std::string shown = inputName(mapPath);
    // Has to come before scaleFitsTheWorld: a negative count turned into a size_t there would ask
    // for an enormous list.
    if (map.modelCount < 1) {
        kitError("%s: the map has no models, so no world to write", shown.c_str());
        return kExitFailed;
    }
    // Checked before the output is opened, so a scale that is refused does not touch the
    // destination.
    if (!scaleFitsTheWorld(mapPath, scaleText, map, tree, settings)) return kExitFailed;
    const std::string base = mapBaseName(mapPath);
    settings.package = packageFor(package, mapPath);
    // The place is tried before the work, which can take minutes on a large map.
    OutputFile file(outputFileFor(output, (base.empty() ? std::string("map") : base) + ".t3d"));
    // An empty base name, where the input offers none, makes the file "map.t3d" instead of one
    // called only ".t3d".
    if (!file.open()) return kExitFailed;
    // Takes the place of the general "nothing written" that runKit set, now that the destination
    // is known and can be named.
    sayOnInterrupt("not written: " + file.shown(), file.shown() + " written");

    // An entity lump that could not be read does not stop the command: the list is then made from
    // empty text. The bytes are moved out, so entityText must not be used below.
    EntityList entities(entityText.read ? std::move(entityText.bytes) : std::string());
    WholeMapResult result;
    // Catching the failure here lets the message name the map; runKit's own handler could name
    // only the command.
    try {
        T3dStream text;  // in memory first: nothing is written for a map that cannot be
        result = writeWholeMap(text, map, tree, entities, settings);
        // An empty error means success. On this return the text is dropped with its stream, and
        // file.write has not been called.
        if (!result.error.empty()) {
            kitError("%s: %s; nothing written", shown.c_str(), result.error.c_str());
            return kExitFailed;
        }
        // Comes after the error test, so a map that could not be written gets no warnings about
        // its textures.
        warnEmptyTextureSlots(shown, map, readMapTextures({map.textureData.get(), map.textureDataLength()}));
        if (!file.write(text.text())) return kExitFailed;
    } catch (const std::bad_alloc&) {
        kitError("%s: out of memory", shown.c_str());
        return kExitFailed;
    }
    // result is declared outside the try block so that its counts are still here, while the text
    // itself has been freed at the block's end.
    printSummary(file.shown(), settings, result.counts,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), listLeftOut);
    return kExitOk;
}
