/*
 * Works out how a brush entity moves from its key values, its model's box and, for trains, the
 * corner origins. The role picks the rule: doors and buttons share one calculation along the move
 * direction, while plats, trains and secret doors each build their own keys. Key displacements are
 * in map units and times in seconds. A role without a rule gets a default result with no keys.
 */
#include "engine/wholemap/mover_keys.h"

#include <cmath>
#include <numbers>

namespace playable {

namespace {

int spawnflags(const EntityList::Entity& entity) { return int(entityNumber(entity, "spawnflags", 0)); }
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
    const Vec3 dir = moveDirection(entityNumber(entity, "angle", 0));
    const Vec3 size = box.maxs - box.mins;
    lip = entity.find("lip") ? entityNumber(entity, "lip", lip) : lip;
    speed = orDefault(entity, "speed", speed);
    if (speed < 0) speed = -speed;
    wait = orDefault(entity, "wait", wait);
    // A door 64 long on its axis with lip 8 travels 56, which takes 0.56 s at speed 100. The
    // travel keeps its sign in the key, but the time uses its size.
    const double travel = std::fabs(dot(dir, size)) - lip;
    k.keys = {{}, travel * dir};
    k.zeroTravel = travel == 0;
    k.moveTime = std::fabs(travel) / speed;
    k.stayOpenTime = wait < 0 ? kStaysOpen : wait;
    return k;
}

}  // namespace

Vec3 moveDirection(double angle) {
    if (angle == -1) return {0, 0, 1};
    if (angle == -2) return {0, 0, -1};
    const double a = angle * std::numbers::pi / 180;
    // Whole right angles exactly, as the game's tables give them.
    auto clean = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
    // The cosine of 90 degrees comes out near 6e-17. Left in, a door 64 by 8 at angle 90 with lip
    // 8 would get a tiny travel instead of exactly 0, and the zero travel test would miss it.
    return {clean(std::cos(a)), clean(std::sin(a)), 0};
}

MoverKeys moverKeys(Role role, const EntityList::Entity& entity, const ModelBox& box,
                    const std::vector<Vec3>& pathOrigins) {
    MoverKeys k;
    const bool named = has(entity, "targetname");
    const int flags = spawnflags(entity);
    switch (role) {
    case Role::door:
        k = doorLike(entity, box, 8, 100, 3);
        if (flags & 1) k.keyNum = 1;
        // The toggle flag matters only with a targetname; an empty targetname counts as none.
        k.initialState = !named ? "BumpOpenTimed" : (flags & 32) ? "TriggerToggle" : "TriggerOpenTimed";
        k.damageTriggered = entityNumber(entity, "health", 0) > 0;
        break;
    case Role::button:
        k = doorLike(entity, box, 4, 40, 1);
        k.initialState = "BumpButton";
        k.damageTriggered = entityNumber(entity, "health", 0) > 0;
        break;
    case Role::plat: {
        const double speed = std::fabs(orDefault(entity, "speed", 150));
        const double height = entityNumber(entity, "height", 0);
        // Without a height, a plat 72 tall travels 64 and leaves 8 units standing.
        const double travel = height != 0 ? height : box.maxs.z - box.mins.z - 8;
        k.keys = {{}, {0, 0, -travel}};
        k.keyNum = named ? 0 : 1;
        k.moveTime = std::fabs(travel) / speed;
        k.stayOpenTime = 3;
        k.zeroTravel = travel == 0;
        k.initialState = named ? "TriggerOpenTimed" : "StandOpenTimed";
        break;
    }
    case Role::train: {
        const double speed = std::fabs(orDefault(entity, "speed", 100));
        for (std::size_t i = 0; i < pathOrigins.size(); ++i) {
            if (i == kMaxMoverKeys) {
                // Reached only with more than eight corners, so the subtraction cannot wrap: ten
                // corners leave out 2.
                k.keysLeftOut = std::int64_t(pathOrigins.size() - kMaxMoverKeys);
                break;
            }
            // Unlike for the other roles, key 0 need not be zero, since the model may be compiled
            // away from its first corner.
            k.keys.push_back(pathOrigins[i] - box.mins);
        }
        if (k.keys.empty()) k.keys.push_back({});  // no path: the game removes it; it stays put here
        // With fewer than two corners there is no segment to time, and the move time stays 0.
        if (pathOrigins.size() >= 2) k.moveTime = length(pathOrigins[1] - pathOrigins[0]) / speed;
        k.initialState = named ? "TriggerOpenTimed" : "BumpOpenTimed";
        break;
    }
    case Role::secretDoor: {
        const double speed = std::fabs(orDefault(entity, "speed", 50));
        const double wait = orDefault(entity, "wait", 5);
        const double yaw = entityNumber(entity, "angle", 0) * std::numbers::pi / 180;
        auto clean = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
        const Vec3 forward{clean(std::cos(yaw)), clean(std::sin(yaw)), 0}, right{clean(std::sin(yaw)), clean(-std::cos(yaw)), 0};
        const Vec3 up{0, 0, 1}, size = box.maxs - box.mins;
        const bool down = flags & 4;
        double width = entityNumber(entity, "t_width", 0), along = entityNumber(entity, "t_length", 0);
        // A width or length of 0 is measured from the box; a door that first moves down uses its
        // height as the width.
        if (width == 0) width = std::fabs(dot(down ? up : right, size));
        if (along == 0) along = std::fabs(dot(forward, size));
        const Vec3 first = down ? -width * up : ((flags & 2) ? -width : width) * right;
        // Displacements count from the compiled place, so the last key includes the first move. At
        // angle 0 with size (64, 16, 96) and no flags, the keys are 0, (0, -16, 0) and (64, -16,
        // 0).
        k.keys = {{}, first, first + along * forward};
        k.moveTime = width / speed;
        k.stayOpenTime = (flags & 1) ? kStaysOpen : wait;
        k.initialState = "TriggerOpenTimed";
        k.damageTriggered = !named || (flags & 16);
        k.zeroTravel = width == 0 && along == 0;
        break;
    }
    default:
        break;
    }
    return k;
}

}  // namespace playable
