// What each entity of the map becomes in a level that plays, as plain data: its role (mover,
// trigger, teleporter, light...), the editor names that carry Quake's target/targetname links
// (Tag and Event), and what is left out. For the whole-map writers of both editor generations;
// the text is theirs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry/vec3.h"
#include "engine/map/entities.h"

namespace playable {

// Up to `n` numbers of a value such as "128 -64 24"; the count read.
int readNumbers(std::string_view text, double* out, int n);
// The entity's number for `key`, or `fallback` when the key is absent or no number.
double entityNumber(const EntityList::Entity& entity, std::string_view key, double fallback);
Vec3 entityOrigin(const EntityList::Entity& entity);
// The direction the entity faces in degrees: `angle`, else the yaw of `angles`.
double entityAngle(const EntityList::Entity& entity);
// The direction a teleporter destination sends the player off in: the yaw of `mangle`, else `angle`.
double destinationAngle(const EntityList::Entity& entity);
// A func_train, whose path is read before the roles (its corners are no entities of their own).
bool isTrain(const EntityList::Entity& entity);

// A Quake name as an editor name: bytes other than letters, digits and '_' become '_';
// `fallback` when empty, `fallback_` in front of a leading digit. The same text always gives
// the same name, so a target and the targetname it names meet again as Event and Tag.
std::string editorName(std::string_view text, const char* fallback);
inline std::string safeTag(std::string_view text) { return editorName(text, "Tag"); }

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
    trigger,          // trigger_multiple
    triggerOnce,      // trigger_once, trigger_secret: fires once in all
    teleport,         // trigger_teleport
    changeLevel,      // trigger_changelevel
    destination,      // info_teleport_destination
    relay,            // trigger_relay, point or brush entity: a Dispatcher
    counter,          // trigger_counter, point or brush entity: a Counter
    playerStart,      // info_player_start, _deathmatch, _coop
    light,            // light*
    switchableLight,  // light* with a targetname: a TriggerLight
    pathCorner,       // a corner some train follows: read, not written
    leftOut,
};

struct EntityRole {
    Role role = Role::leftOut;
    std::int32_t model = -1;  // the brush model, for the roles that have one
};

// The role of every entity, by index. A brush entity's model is "*N" with 0 < N < modelCount,
// each model written once (the first entity naming it); a trigger_* without one of the trigger
// roles above is left out, so is a brush entity whose model is missing or taken.
// `corners` marks the entities trains follow (from trainPath), which are read, not written.
std::vector<EntityRole> entityRoles(const EntityList& entities, std::int32_t modelCount,
                                    const std::vector<bool>& corners);

// The entities by targetname: Quake's find() takes the first in entity order.
class TargetIndex {
public:
    explicit TargetIndex(const EntityList& entities);
    std::optional<std::size_t> first(std::string_view targetname) const;

private:
    std::map<std::string, std::size_t, std::less<>> first_;
};

// A train's path: the corners from its `target`, each naming the next by `target`, until a
// name repeats (the usual loop back) or names nothing.
struct TrainPath {
    std::vector<std::size_t> corners;  // entity indices, in order
    bool broken = false;               // the train has no target, or a target names nothing
};
TrainPath trainPath(const EntityList& entities, const TargetIndex& index, std::size_t train);

// Link figures for the summary: targets that name an entity written, and targets naming
// nothing at all (the game ignores such a target).
struct LinkCounts {
    std::int64_t links = 0;
    std::int64_t unresolved = 0;
};
LinkCounts countLinks(const EntityList& entities, const TargetIndex& index, const std::vector<EntityRole>& roles);

// What is left out, by class name in byte order; with its origin and targetname for the list.
struct LeftOut {
    std::size_t entity;
    std::string classname;
    Vec3 origin;
    std::string targetname;
};
std::vector<LeftOut> leftOutEntities(const EntityList& entities, const std::vector<EntityRole>& roles);
std::map<std::string, std::int64_t> leftOutByClass(const std::vector<LeftOut>& leftOut);

// The light's LightType for Quake's `style`: 1 flicker, 3 candle, 6 flicker 2, 7 candle 2,
// 8 candle 3 and 10 fluorescent flicker LT_Flicker; 2 slow strong pulse LT_Pulse; 5 gentle pulse
// and 11 slow pulse not fading to black LT_SubtlePulse; 4 fast strobe LT_Strobe; 9 slow strobe
// LT_Blink. Null for style 0 and styles past 11 (switchable lights): steady.
const char* lightType(int style);

}  // namespace playable
