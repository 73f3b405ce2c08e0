/*
 * Turns a Quake brush entity's keys and its model box into the key displacements, timing and
 * starting state of a mover. moverKeys branches on the role: doors and buttons share doorLike,
 * which travels along moveDirection, while secret doors take all three axes from angleVectors, and
 * plats and trains work out their own keys. Nothing is kept between calls.
 */
#include "engine/wholemap/mover_keys.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace playable {

namespace {

// The mask drops bit 31, so the result is never negative.
int spawnflags(const EntityList::Entity& entity) { return int(entityFlags(entity, "spawnflags") & 0x7fffffff); }
// A key present with an empty value counts as missing.
bool has(const EntityList::Entity& entity, std::string_view key) {
    const auto v = entity.find(key);
    return v && !v->empty();
}
// The game takes 0 (or an absent key) for its default.
double orDefault(const EntityList::Entity& entity, std::string_view key, double fallback) {
    const double v = entityNumber(entity, key, 0);
    return v != 0 ? v : fallback;
}

MoverKeys doorLike(const EntityList::Entity& entity, const ModelBox& box, double lip, double speed, double wait) {
    MoverKeys k;
    const Vec3 dir = moveDirection(entity);
    const Vec3 size = box.maxs - box.mins;
    lip = orDefault(entity, "lip", lip);
    speed = orDefault(entity, "speed", speed);
    // Zero was already replaced by the default, so the division below has a positive divisor.
    if (speed < 0) speed = -speed;
    wait = orDefault(entity, "wait", wait);
    // A door 64 units deep along its direction with lip 8 travels 56, which takes 0.56 seconds at
    // speed 100.
    const double travel = std::fabs(dot(dir, size)) - lip;
    k.keys = {{}, travel * dir};
    k.zeroTravel = travel == 0;
    k.moveTime = std::fabs(travel) / speed;
    // A negative wait means it never returns, told by triggerOnceOnly rather than by a time.
    k.stayOpenTime = wait < 0 ? 0 : wait;
    k.triggerOnceOnly = wait < 0;
    return k;
}

// Whole right angles exactly, as the game's tables give them.
double clean(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }


}  // namespace

AngleVectors angleVectors(double pitch, double yaw, double roll) {
    auto radians = [](double degrees) { return degrees * std::numbers::pi / 180; };
    const double sp = clean(std::sin(radians(pitch))), cp = clean(std::cos(radians(pitch)));
    const double sy = clean(std::sin(radians(yaw))), cy = clean(std::cos(radians(yaw)));
    const double sr = clean(std::sin(radians(roll))), cr = clean(std::cos(radians(roll)));
    // Cleaned again because negating a zero sine gives -0.0, which this turns into 0.0.
    auto vec = [](double x, double y, double z) { return Vec3{clean(x), clean(y), clean(z)}; };
    return {vec(cp * cy, cp * sy, -sp), vec(-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp),
            vec(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp)};
}

Vec3 moveDirection(const EntityList::Entity& entity) {
    double pyr[3];
    entityAngles(entity, pyr);
    // Tested before the general case, since yaw -1 and -2 would otherwise be read as real angles
    // almost along X.
    if (pyr[0] == 0 && pyr[2] == 0 && pyr[1] == -1) return {0, 0, 1};
    if (pyr[0] == 0 && pyr[2] == 0 && pyr[1] == -2) return {0, 0, -1};
    return angleVectors(pyr[0], pyr[1], pyr[2]).forward;
}

// A role without its own case returns the defaults, with no keys and an empty initialState.
MoverKeys moverKeys(Role role, const EntityList::Entity& entity, const ModelBox& box,
                    const std::vector<Vec3>& pathOrigins) {
    MoverKeys k;
    const bool named = has(entity, "targetname");
    const bool shot = entityNumber(entity, "health", 0) > 0;
    const int flags = spawnflags(entity);
    switch (role) {
    case Role::door:
        // The assignment replaces the whole of k, so damageTriggered and the state have to be set
        // after it.
        k = doorLike(entity, box, 8, 100, 3);
        if (flags & 1) std::swap(k.keys[0], k.keys[1]);  // START_OPEN: rests open, closes when set off
        k.initialState = !named && !shot ? "BumpOpenTimed" : (flags & 32) ? "TriggerToggle" : "TriggerOpenTimed";
        k.damageTriggered = shot;
        break;
    case Role::button:
        k = doorLike(entity, box, 4, 40, 1);
        // BumpButton has no Trigger, which a shot needs.
        k.initialState = shot ? "TriggerOpenTimed" : "BumpButton";
        k.damageTriggered = shot;
        break;
    case Role::plat: {
        const double speed = std::fabs(orDefault(entity, "speed", 150));
        const double height = entityNumber(entity, "height", 0);
        // Without a height, a plat 128 units tall travels 120, or 0.8 seconds at the default
        // speed.
        const double travel = height != 0 ? height : box.maxs.z - box.mins.z - 8;
        const Vec3 bottom{0, 0, -travel};
        k.keys = named ? std::vector<Vec3>{{}, bottom} : std::vector<Vec3>{bottom, {}};
        k.moveTime = std::fabs(travel) / speed;
        k.stayOpenTime = 3;
        k.zeroTravel = travel == 0;
        k.initialState = named ? "TriggerOpenTimed" : "StandOpenTimed";
        k.triggerOnceOnly = named;
        break;
    }
    case Role::train: {
        const double speed = std::fabs(orDefault(entity, "speed", 100));
        for (std::size_t i = 0; i < pathOrigins.size(); ++i) {
            // With 11 corners, the first 8 become keys and keysLeftOut is 3.
            if (i == kMaxMoverKeys) {
                k.keysLeftOut = std::int64_t(pathOrigins.size() - kMaxMoverKeys);
                break;
            }
            k.keys.push_back(pathOrigins[i] - box.mins);
        }
        if (k.keys.empty()) k.keys.push_back({});  // no path: the game removes it; it stays put here
        // One time serves the whole path, taken from its first segment; with fewer than two
        // corners it stays 0.
        if (pathOrigins.size() >= 2) k.moveTime = length(pathOrigins[1] - pathOrigins[0]) / speed;
        k.cls = "LoopMover";
        k.initialState = "LoopMove";
        break;
    }
    case Role::secretDoor: {
        const double speed = std::fabs(orDefault(entity, "speed", 50));
        const double wait = orDefault(entity, "wait", 5);
        double pyr[3];
        entityAngles(entity, pyr);
        const AngleVectors v = angleVectors(pyr[0], pyr[1], pyr[2]);
        const Vec3 size = box.maxs - box.mins;
        const bool down = flags & 4;
        double width = entityNumber(entity, "t_width", 0), along = entityNumber(entity, "t_length", 0);
        // Filled in before `first` and moveTime, which both use the final width.
        if (width == 0) width = std::fabs(dot(down ? v.up : v.right, size));
        if (along == 0) along = std::fabs(dot(v.forward, size));
        // Down wins over left when both flags are set.
        const Vec3 first = down ? -width * v.up : ((flags & 2) ? -width : width) * v.right;
        // Each key is measured from the resting place, so the last one adds both moves together.
        k.keys = {{}, first, first + along * v.forward};
        k.moveTime = width / speed;
        k.stayOpenTime = (flags & 1) ? 0 : wait;
        k.triggerOnceOnly = flags & 1;
        k.initialState = "TriggerOpenTimed";
        k.damageTriggered = !named || (flags & 16);
        k.zeroTravel = width == 0 && along == 0;
        break;
    }
    default:
        break;
    }
    // Set after the switch so that doorLike's result cannot overwrite it; a negative dmg becomes
    // 0.
    if (role != Role::otherMover) k.encroachDamage = std::max(entityNumber(entity, "dmg", 0), 0.0);
    return k;
}

}  // namespace playable
