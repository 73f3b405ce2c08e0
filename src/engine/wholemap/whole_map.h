// The whole map as one T3D map file for the editor's File > Import: a builder brush, the open
// space of model 0 as subtractive brushes (open_space.h), liquid sheets and zones, a sky box, and
// the entities that play: movers with their keys, walls, triggers, teleporters, relays, player
// starts and lights. For `tarvelon-kit map`; the map and its tree are loaded and the
// tables checked (checkMap) by the caller, the tree is checked here. The writing is done by
// stages (map_stages.h), one for each kind of actor. For the newer editors (UE4, UE5) the same
// carving and pieces go through their own stages (newer_map.h).
//
// Choices the editor leaves open, made once here:
// - Builder brush: the first actor, class Brush, a 256-unit cube at the origin, CSG_Active.
// - Names: brushes Brush1.., their models Model1..; other actors their class and a number from
//   0 (Mover0, Trigger0..). A targetname is the actor's Tag and a target its Event, made names
//   by editorName (entity_links.h), so that a link meets itself again.
// - Winding: the editor takes (v1 - v0) x (v2 - v0) as a polygon's front and a brush's polygons
//   face out of it; the carver's polygons face out in the map's frame, and the X mirror turns a
//   winding round, so they are written in their own order without the mirror and reversed with
//   it. Movers are written as convert writes a model other than the world, and turned inside
//   out without the mirror, so that their polygons face out of the brush either way.
// - Textures: a piece of a brush polygon lying on a face of model 0 carries the face's texture
//   as <package>.<editor name> (texture_names.h) and texture lines by the exact rule with the
//   image factors (axes M S (W/w) / k and M T (H/h) / k, origin k M Q, W and H the powers of two
//   at least w and h); a sky face's piece also Flags=128 (FakeBackdrop). A piece on no face (an
//   inner side between two open cells, or a wall the map has no face for) has no texture and no
//   texture lines: the editor makes its own.
// - Water, slime and lava: carved like air, as brushes of their own (the carver keeps contents
//   apart); their surfaces are sheets that part the zones (liquids.h), and each region holds
//   its zone actor.
// - Player starts: Location k M origin, raised where the player's 39-unit collision
//   half-height would reach into the floor 24 units under a Quake start; Rotation Yaw = angle x
//   65536 / 360, and 32768 minus that (mod 65536) when mirrored, since the mirror sends the
//   direction at angle a to 180 - a.
// - Lights: Location k M origin, brightness, radius, hue and saturation by the light rules of
//   entity_roles.h.
// - Which entity is what: the roles of entity_roles.h, worked out once per map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/generation/editor_generation.h"
#include "engine/t3d/output_frame.h"
#include "engine/map/entities.h"
#include "engine/map/map.h"
#include "engine/map/map_tree.h"
#include "engine/wholemap/open_space.h"
#include "engine/wholemap/entity_roles.h"

class T3dStream;

struct WholeMapSettings {
    OutputFrame frame;     // k, the mirror and the editor written for
    std::string package;   // the textures' package
    std::uint64_t maxWork = 400'000'000;  // faces tried on the brush polygons while texturing them
    // The newer editors' only: their texel scale S and the folder under /Game the packages are in.
    double texelScale = 100;
    std::string contentRoot = "Quake";
    double lightScale = 1;  // times every light's Intensity
};

namespace playable {

// What makes the level play, for the summary.
struct PlayableCounts {
    std::int64_t zones = 0;                   // all zones the portals make, the sky box included
    std::int64_t liquidZones[3] = {0, 0, 0};  // water, slime, lava zone actors
    std::int64_t sheets = 0, teleSheets = 0;
    std::int64_t regionsWithoutPortals = 0;
    bool skyBox = false;
    std::int64_t walls = 0, illusions = 0;
    std::int64_t triggers = 0, cylinders = 0;  // trigger entities, and the actors covering them
    std::int64_t teleporters = 0, destinations = 0, levelChanges = 0;
    std::int64_t teleporterCylinders = 0, levelChangeCylinders = 0;  // the actors covering those
    std::int64_t relays = 0, counters = 0;
    std::int64_t styledLights = 0;
    LinkCounts links;
    std::int64_t stillDoors = 0;        // doors, buttons and plats of zero travel
    std::int64_t brokenTrains = 0;      // no path, or a corner naming nothing
    std::int64_t trainKeysLeftOut = 0;  // corners past the eighth
    std::vector<LeftOut> leftOut;
};

}  // namespace playable

struct WholeMapCounts {
    openspace::CarveCounts carve;
    std::int64_t brushes = 0;        // world brushes written
    std::int64_t polygons = 0;       // their polygons (texture pieces)
    std::int64_t textured = 0;       // of those, on a face of the map
    std::int64_t movers = 0;
    std::int64_t playerStarts = 0;
    std::int64_t lights = 0;
    std::int64_t leftOut = 0;        // entities other than the world not written
    playable::PlayableCounts playable;
    // The newer editors' only.
    std::int64_t additive = 0;         // brush entities as additive brushes
    std::int64_t volumes = 0;          // water, slime and lava brushes as volumes
    std::int64_t teleFields = 0;       // liquid regions that are teleporter fields: no volume
    std::int64_t spotLights = 0;       // of the lights
    bool skyLights = false;            // a sun and a sky light
    bool sunKeyed = false;             // the sun from the map's keys
    std::int64_t polygonsLeftOut = 0;  // of any brush: fewer than 3 points or no area as written
};

struct WholeMapResult {
    std::string error;  // empty: written
    WholeMapCounts counts;
};

// Writes the map text into `out`; on an error what `out` holds is not a map (the kit writes into
// memory first and writes no file then).
WholeMapResult writeWholeMap(T3dStream& out, const Map& map, const MapTree& tree, const EntityList& entities,
                             const WholeMapSettings& settings);

