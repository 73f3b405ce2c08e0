// The first-generation editor's text for a level that plays: liquid sheets and zones, the sky
// box, movers with their keys, func_wall and func_illusionary, triggers, teleporters, relays,
// counters, player starts and lights, each actor carrying Quake's links as Tag and Event (or
// URL). The Quake logic is in the plain parts (liquids.h, sky_box.h, mover_keys.h, triggers.h,
// entity_links.h); this writes what they return. Called by the whole-map writer after the world.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/map/entities.h"
#include "engine/map/map.h"
#include "engine/t3d/export_settings.h"
#include "engine/wholemap/entity_links.h"
#include "engine/wholemap/open_space.h"

class T3dStream;

namespace playable {

// What the actors need of the map writer.
struct ActorText {
    T3dStream& out;
    double scale, mirror;                                     // k and M
    std::function<std::string(const char*)> next;             // prefix and the next free number
};

struct PlayableInput {
    const Map& map;
    const openspace::Tree& tree;
    const EntityList& entities;
    const std::vector<openspace::Brush>& brushes;  // the world as written
    const std::vector<TextureEntry>& textures;     // by directory index, as the world names them
    const std::vector<std::string>& quakeNames;    // the same entries' names in the map
};

struct PlayableCounts {
    std::int64_t zones = 0;                 // all zones the portals make, the sky box included
    std::int64_t liquidZones[3] = {0, 0, 0};  // water, slime, lava zone actors
    std::int64_t sheets = 0, teleSheets = 0;
    std::int64_t regionsWithoutPortals = 0;
    bool skyBox = false;
    std::int64_t movers = 0, walls = 0, illusions = 0;
    std::int64_t triggers = 0, cylinders = 0;   // trigger entities, and the actors covering them
    std::int64_t teleporters = 0, destinations = 0, levelChanges = 0;
    std::int64_t relays = 0, counters = 0;
    std::int64_t playerStarts = 0, lights = 0, styledLights = 0;
    LinkCounts links;
    std::int64_t stillDoors = 0;       // doors, buttons and plats of zero travel
    std::int64_t brokenTrains = 0;     // no path, or a corner naming nothing
    std::int64_t trainKeysLeftOut = 0; // corners past the eighth
    std::vector<LeftOut> leftOut;
};

// Writes every actor after the world, named Class0, Class1.. and their brush models Model<n>.
PlayableCounts writePlayable(ActorText& text, const PlayableInput& input);

}  // namespace playable
