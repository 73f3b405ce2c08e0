/*
 * Turns the key text of a light entity or the worldspawn into plain light values, starting from
 * defaults that keys override. quakeLight and quakeSun share quakeColour and mangleDirection, so
 * colours and angles follow one rule in both. No state is kept between calls, but the target index
 * given to quakeLight must belong to the same entity list, since its result indexes that list.
 */
#include "engine/wholemap/quake_lights.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace playable {

namespace {

// The order of `keys` is the precedence: the first spelling present wins, whatever its value.
std::optional<std::string_view> firstKey(const EntityList::Entity& entity, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys)
        if (const auto value = entity.find(key)) return value;
    return std::nullopt;
}

}  // namespace

LightColour quakeColour(std::string_view text) {
    double rgb[3];
    if (readNumbers(text, rgb, 3) != 3) return {1, 1, 1};
    // One component above 1 puts all three on the byte scale: 255 51 0 becomes 1, 0.2, 0, while 1
    // 0.2 0 stays as it is.
    const bool bytes = std::max({rgb[0], rgb[1], rgb[2]}) > 1;
    LightColour c;
    for (std::size_t i = 0; i < 3; ++i) c[i] = std::clamp(bytes ? rgb[i] / 255 : rgb[i], 0.0, 1.0);
    return c;
}

Vec3 mangleDirection(double yaw, double pitch) {
    const double y = yaw * std::numbers::pi / 180, p = pitch * std::numbers::pi / 180;
    // Yaw 90 with pitch 0 gives +Y; pitch -90 gives straight down at any yaw.
    return {std::cos(y) * std::cos(p), std::sin(y) * std::cos(p), std::sin(p)};
}

QuakeLight quakeLight(const EntityList& entities, const TargetIndex& targets, std::size_t e) {
    const EntityList::Entity entity = entities[e];
    QuakeLight l;
    l.origin = entityOrigin(entity);
    l.light = entityNumber(entity, "light", 300);
    l.wait = entityNumber(entity, "wait", 1);
    // Written as a negation so that NaN is caught too; reach() divides by this.
    if (!(l.wait > 0)) l.wait = 1;
    if (const auto c = entity.find("_color")) l.colour = quakeColour(*c);
    // Clamped while still a double, because converting one outside int's range is undefined.
    l.style = int(std::clamp(entityNumber(entity, "style", 0), -1e9, 1e9));
    double mangle[3] = {0, 0, 0};
    if (const auto m = entity.find("mangle")) {  // numbers left out are 0, as the compiler reads them
        readNumbers(*m, mangle, 3);
        l.direction = mangleDirection(mangle[0], mangle[1]);
        l.spot = true;
    } else if (const auto t = entity.find("target"); t && !t->empty()) {
        if (const auto at = targets.first(*t)) {
            const Vec3 d = entityOrigin(entities[*at]) - l.origin;
            const double n = length(d);
            if (n > 0) l.direction = (1 / n) * d, l.spot = true;
        }
    }
    const double cone = entityNumber(entity, "angle", 0);
    l.cone = cone > 0 ? cone : 40;
    const double soft = entityNumber(entity, "_softangle", 0);
    // An inner cone as wide as the outer one or wider counts as none.
    l.softCone = soft > 0 && soft < l.cone ? soft : 0;
    return l;
}

QuakeSun quakeSun(const EntityList::Entity& world) {
    QuakeSun sun;
    if (const auto v = firstKey(world, {"_sunlight", "sunlight"})) {
        sun.keyed = true;
        readNumbers(*v, &sun.light, 1);
    }
    double mangle[3] = {0, 0, 0};
    if (const auto m = firstKey(world, {"_sun_mangle", "sun_mangle", "_sunlight_mangle"})) {
        readNumbers(*m, mangle, 3);
        sun.keyed = true;
        sun.direction = mangleDirection(mangle[0], mangle[1]);
    }
    if (const auto c = firstKey(world, {"_sunlight_color", "sunlight_color"})) {
        sun.keyed = true;
        sun.colour = quakeColour(*c);
    }
    return sun;
}

}  // namespace playable
