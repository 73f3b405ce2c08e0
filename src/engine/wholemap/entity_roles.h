// What each entity of the map is in a level that plays, worked out once from the map and its
// entity list, before any carving: its role (world, mover of a kind, wall, illusion, trigger,
// teleporter, destination, relay, counter, light, start, corner, left out) with what the rules
// of every output need (its brush model, the train's path, the first entity of each
// targetname), and the game's arithmetic for lights and triggers as plain functions. Quake's
// classnames are named in this file and its source alone; every writer asks the roles.
//
// A new role is a value of Role and a line in classifyEntities; a new field of an entity is a
// field of EntityRole (or of the rules struct of its kind) filled there.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry/box3.h"
#include "engine/geometry/vec3.h"
#include "engine/map/entities.h"
#include "engine/map/map.h"
#include "engine/wholemap/entity_links.h"

namespace playable {

enum class Role : std::uint8_t {
    world,
    door,             // func_door
    button,           // func_button
    plat,             // func_plat
    train,            // func_train
    secretDoor,       // func_door_secret
    otherMover,       // any other brush entity but a trigger: a mover at rest
    wall,             // func_wall: a solid additive brush
    illusionary,      // func_illusionary: visible, not solid
    trigger,          // trigger_multiple, trigger_once, trigger_secret
    teleport,         // trigger_teleport
    changeLevel,      // trigger_changelevel
    destination,      // info_teleport_destination
    relay,            // trigger_relay, point or brush entity: a Dispatcher
    counter,          // trigger_counter, point or brush entity: a Counter
    playerStart,      // info_player_start, _deathmatch, _coop
    light,            // light*
    pathCorner,       // a corner some train follows: read, not written
    leftOut,
};

// The roles that move: each a Mover with keys in the first generation.
bool isMover(Role role);
// The brush entities a level keeps in place as brushes of their own: movers, walls, illusions
// (the newer editors' additive brushes).
bool isBrushAtRest(Role role);
// Written as some actor: not the world, not a corner, not left out.
bool isWritten(Role role);

// A model's box as compiled, in map units.
using ModelBox = Box3;

struct EntityRole {
    Role role = Role::leftOut;
    std::int32_t model = -1;  // the brush model it names (0 < model), -1 for none
    bool brushEntity = false; // it names a brush model of the map, whatever its role
};

// The roles of a map's entities, by index, and what the rules read across entities.
struct SceneRoles {
    std::vector<EntityRole> roles;
    TargetIndex targets;
    std::vector<TrainPath> paths;  // by entity: a func_train's corners; empty for the others
    std::vector<ModelBox> models;  // by model number

    const EntityRole& operator[](std::size_t e) const { return roles[e]; }
    std::size_t size() const { return roles.size(); }
    // Where an entity is placed for a listing: a brush entity's model's centre, else its origin.
    Vec3 place(const EntityList& entities, std::size_t e) const;
};

// A brush entity's model is "*N" with 0 < N < the model count, each model taken once (by the
// first entity naming it); a trigger_* without one of the trigger roles above is left out, so
// is a brush entity whose model is missing or taken. The corners a train follows (trainPath)
// are read, not written. `models` by model number.
SceneRoles classifyEntities(const EntityList& entities, std::vector<ModelBox> models);
SceneRoles classifyEntities(const Map& map, const EntityList& entities);

// Link figures for the summary: targets that name an entity written, and targets naming
// nothing at all (the game ignores such a target).
LinkCounts countLinks(const EntityList& entities, const SceneRoles& roles);

// What is left out, with its place (SceneRoles::place) and targetname for the list.
struct LeftOut {
    std::size_t entity;
    std::string classname;
    Vec3 origin;
    std::string targetname;
};
std::vector<LeftOut> leftOutEntities(const EntityList& entities, const SceneRoles& roles);
// By class name in byte order.
std::map<std::string, std::int64_t> leftOutByClass(const std::vector<LeftOut>& leftOut);

// A light as the game's light compiler reads it, and as the first-generation editor takes it:
// LightBrightness = light x 255 / 300 (the compiler's default is 300), 0..255; LightRadius from
// the distance at which Quake's linear falloff reaches zero, light / wait map units (wait
// default 1), k times that in output units: round(k light / wait / 25 - 1), 0..255; `_color`
// (three numbers, taken as 0..255 when any is above 1, else 0..1) as LightHue = hue x 255 / 360
// and LightSaturation = (1 - saturation) x 255 (the editor's 0 is full colour); without
// `_color` hue 0, saturation 255. A light with a targetname is switched by its trigger.
//
// Where it shines, for a writer with spot lights: a light with `mangle` (yaw, pitch with 90
// straight up, roll unused, numbers left out 0) or a `target` naming an entity is a spot light
// along that direction (towards the first entity of that targetname), its cone the full
// `angle` in degrees (40 when absent or not positive) and `_softangle` the full angle of a
// softer inner cone (none: a hard edge). A target naming nothing, or the light's own place,
// aims nowhere: such a light shines all round.
struct QuakeLight {
    double light = 300, wait = 1;
    bool coloured = false;
    double colour[3] = {0, 0, 0};  // as written in `_color`
    int style = 0;
    bool switchable = false;  // it has a targetname: something turns it on and off
    bool startsOff = false;   // START_OFF (spawnflag 1)
    Vec3 origin;
    bool spot = false;
    Vec3 direction{0, 0, -1};  // a spot's axis, unit
    double cone = 40;          // a spot's full cone angle, degrees
    double softCone = 0;       // the full angle of its inner cone; 0: a hard edge
    // Map units from the light to where it reaches zero.
    double reach() const { return std::fabs(light) / wait; }
};
// The light entity, aimed by `mangle` alone.
QuakeLight quakeLight(const EntityList::Entity& entity);
// The light entity `e`, aimed by `mangle` or at its target.
QuakeLight quakeLight(const EntityList& entities, const TargetIndex& targets, std::size_t e);

// Red, green and blue, each 0..1.
using LightRgb = std::array<double, 3>;
// `_color` by the rule above: white without one.
LightRgb lightRgb(const QuakeLight& light);
// Three numbers by the same rule; white when there are fewer than three.
LightRgb lightRgb(std::string_view colourText);

// The unit direction of a yaw and a pitch in degrees (pitch 90 straight up), as the light
// compiler turns a mangle.
Vec3 mangleDirection(double yaw, double pitch);

// The sun of a map's worldspawn, as the light compiler reads it: `_sunlight` (also `sunlight`)
// its brightness on a face turned to it, `_sun_mangle` (also `sun_mangle`, `_sunlight_mangle`)
// the way it shines, straight down without one, `_sunlight_color` (also `sunlight_color`) its
// colour by the `_color` rule.
struct QuakeSun {
    bool keyed = false;        // the worldspawn has a sun key
    double light = 0;          // 0: not given
    Vec3 direction{0, 0, -1};  // the way it shines, unit
    LightRgb colour{1, 1, 1};
};
QuakeSun quakeSun(const EntityList::Entity& world);

struct LightColour {
    long long hue = 0, saturation = 255;  // no colour: white
};
LightColour lightColour(double r, double g, double b);
long long lightBrightness(const QuakeLight& light);
long long lightRadius(const QuakeLight& light, double k);

// The light's LightType for Quake's `style`: 1 flicker, 3 candle, 6 flicker 2, 7 candle 2,
// 8 candle 3 and 10 fluorescent flicker LT_Flicker; 2 slow strong pulse LT_Pulse; 5 gentle pulse
// and 11 slow pulse not fading to black LT_SubtlePulse; 4 fast strobe LT_Strobe; 9 slow strobe
// LT_Blink. Null for style 0 and styles past 11 (switchable lights): steady.
const char* lightType(int style);

// A trigger's rules as the game runs them: shot when it has health; trigger_multiple fires
// again after `wait` seconds (0.2 when 0), the others once.
struct TriggerRules {
    bool shot = false;
    bool onceOnly = true;
    double reTriggerDelay = 0;  // a trigger_multiple's wait, written whatever onceOnly
};
TriggerRules triggerRules(const EntityList::Entity& entity);

}  // namespace playable
