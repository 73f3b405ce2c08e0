// The keys, times and states of a Quake mover as the first-generation editor's Mover carries
// them, in map units: key displacements from the compiled place, the key it rests at, and how
// it is set off. Plain data for the whole-map writers; the game's own rules:
// - func_door: movedir from `angle` (-1 up, -2 down, else (cos a, sin a, 0)); travel =
//   |movedir . size| - lip (lip 8, speed 100, wait 3); keys 0 (closed) and movedir x travel
//   (open); START_OPEN (spawnflag 1) rests at the open key. A negative travel moves the door
//   backwards, as the game does; a zero one leaves both keys at the compiled place.
//   InitialState TriggerOpenTimed with a targetname (TriggerToggle with TOGGLE, 32), else
//   BumpOpenTimed; wait -1 (never returns) an StayOpenTime of 100000 s.
// - func_button: the same with lip 4, speed 40, wait 1; BumpButton; shot when it has health.
// - func_plat: travel `height`, else size.z - 8, speed 150; keys 0 (the top, where it was
//   compiled) and -travel on Z (the bottom); rests at the bottom unless it has a targetname;
//   StandOpenTimed (TriggerOpenTimed with a targetname); StayOpenTime 3.
// - func_train: key i = corner i's origin - the model's mins (the game puts the model's mins on
//   each corner), at most 8 keys; rests at key 0; speed 100; MoveTime the first segment / speed.
// - func_door_secret: keys 0, dest1, dest2 of the game: yaw from `angle`, forward (cos, sin, 0),
//   right (sin, -cos, 0); the first move `t_width` (default |right . size|, or |up . size| with
//   1ST_DOWN, 4) along right (left with 1ST_LEFT, 2; down with 1ST_DOWN), the second `t_length`
//   (default |forward . size|) forward; speed 50, wait 5; TriggerOpenTimed, shot unless it has a
//   targetname and no YES_SHOOT (16); OPEN_ONCE (1) stays open.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/wholemap/entity_roles.h"

namespace playable {

constexpr std::size_t kMaxMoverKeys = 8;  // the editor's KeyPos(0..7)
constexpr double kStaysOpen = 100000;     // seconds: a wait of -1

struct MoverKeys {
    std::vector<Vec3> keys;           // displacement of each key from the compiled place; key 0 first
    std::int32_t keyNum = 0;          // the key it rests at
    double moveTime = 0;              // seconds from key to key
    double stayOpenTime = 0;
    const char* initialState = "";    // empty: the editor's default
    bool damageTriggered = false;
    bool triggerOnceOnly = false;
    bool zeroTravel = false;          // a door or button that does not move
    std::int64_t keysLeftOut = 0;     // train corners past the eighth
};

// `pathOrigins`: the origins of a train's corners (trainPath), empty for the others.
MoverKeys moverKeys(Role role, const EntityList::Entity& entity, const ModelBox& box,
                    const std::vector<Vec3>& pathOrigins);

// Quake's movedir for `angle`.
Vec3 moveDirection(double angle);

}  // namespace playable
