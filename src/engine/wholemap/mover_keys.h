// The keys, times and states of a Quake mover as the first-generation editor's Mover carries
// them, in map units: key displacements from the compiled place, and how it is set off. The
// game's script opens a mover from key 0 to key 1 and on up, and closes it back down to key 0,
// so every mover rests at key 0 (BeginPlay puts it at its KeyNum, written 0): key 0 is where
// the Quake entity rests when the level starts, key 1.. where activation takes it. Plain data
// for the whole-map writers; the game's own rules:
// - Movedir (doors, buttons, secret doors): angles (0 -1 0) up, (0 -2 0) down, else the forward
//   vector of the full `angles` (pitch p, yaw y): (cos p cos y, cos p sin y, -sin p); `angle` A
//   alone is angles (0 A 0).
// - func_door: travel = |movedir . size| - lip (lip 8, speed 100, wait 3); keys closed and
//   movedir x travel (open), the other way round with START_OPEN (spawnflag 1). A negative
//   travel moves the door backwards, as the game does; a zero one leaves both keys at the
//   compiled place. TriggerOpenTimed with a targetname or `health` (TriggerToggle with TOGGLE,
//   32), shot open with `health`, else BumpOpenTimed. wait -1 (never returns): bTriggerOnceOnly.
// - func_button: the same with lip 4, speed 40, wait 1; BumpButton, or TriggerOpenTimed shot
//   open when it has health.
// - func_plat: travel `height`, else size.z - 8, speed 150, StayOpenTime 3. Without a
//   targetname it rests at the bottom (compiled place - travel on Z) and rises when stood on
//   (StandOpenTimed); with one it waits at the top, where it was compiled, and its trigger
//   sends it down for good (TriggerOpenTimed, once only: the game's use is spent then).
// - func_train: a LoopMover in LoopMove; key i = corner i's origin - the model's mins (the game
//   puts the model's mins on each corner), at most 8 keys; speed 100; MoveTime the first
//   segment / speed.
// - func_door_secret: keys 0, dest1, dest2 of the game: forward, right and up of the full
//   `angles`; the first move `t_width` (default |right . size|, or |up . size| with 1ST_DOWN, 4)
//   along right (left with 1ST_LEFT, 2; down with 1ST_DOWN), the second `t_length` (default
//   |forward . size|) forward; speed 50, wait 5; TriggerOpenTimed, shot unless it has a
//   targetname and no YES_SHOOT (16); OPEN_ONCE (1) stays open.
// - `dmg` given: the damage to what blocks it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/wholemap/entity_roles.h"

namespace playable {

constexpr std::size_t kMaxMoverKeys = 8;  // the editor's KeyPos(0..7)

struct MoverKeys {
    const char* cls = "Mover";        // the class: LoopMover for a train
    std::vector<Vec3> keys;           // displacement of each key from the compiled place; key 0 first
    double moveTime = 0;              // seconds from key to key
    double stayOpenTime = 0;
    const char* initialState = "";    // empty: the editor's default
    bool damageTriggered = false;
    bool triggerOnceOnly = false;
    double encroachDamage = 0;        // 0: none given
    bool zeroTravel = false;          // a door or button that does not move
    std::int64_t keysLeftOut = 0;     // train corners past the eighth
};

// `pathOrigins`: the origins of a train's corners (trainPath), empty for the others.
MoverKeys moverKeys(Role role, const EntityList::Entity& entity, const ModelBox& box,
                    const std::vector<Vec3>& pathOrigins);

// Quake's movedir for the entity's `angles`, else its `angle`.
Vec3 moveDirection(const EntityList::Entity& entity);
// Forward, right and up of angles pitch, yaw, roll in degrees, as the game's makevectors.
struct AngleVectors {
    Vec3 forward, right, up;
};
AngleVectors angleVectors(double pitch, double yaw, double roll);

}  // namespace playable
