// Quake's lights as its light compiler reads them, as plain data: a light entity's brightness,
// reach, colour, style and spot cone, and the sun of a map's worldspawn. For the whole-map
// writers that turn them into an editor's lights; the editors' units are theirs.
//
// The compiler's rules: `light` 300 when absent (negative darkens), falling linearly to zero at
// |light| / `wait` map units (`wait` 1 when absent or not positive); `_color` three numbers,
// 0..255, or 0..1 when none is above 1; a light with `mangle` (yaw, pitch with 90 straight up,
// roll unused, numbers left out 0) or a `target` naming an entity is a spot light along that direction (towards the
// first entity of that targetname, as the game's find() takes it), its cone the full `angle`
// in degrees (40 when absent or not positive) and `_softangle` the full angle of a softer inner
// cone (none: a hard edge). A target naming nothing, or the light's own place, aims nowhere:
// such a light shines all round. The sun: `_sunlight` (also `sunlight`) its brightness on a
// face turned to it, `_sun_mangle` (also `sun_mangle`, `_sunlight_mangle`) the way it shines,
// straight down without one, `_sunlight_color` (also `sunlight_color`) its colour.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/geometry/vec3.h"
#include "engine/map/entities.h"
#include "engine/wholemap/entity_links.h"

namespace playable {

using LightColour = std::array<double, 3>;  // red, green, blue, 0..1

struct QuakeLight {
    Vec3 origin;
    double light = 300;
    double wait = 1;
    LightColour colour{1, 1, 1};
    int style = 0;
    bool spot = false;
    Vec3 direction{0, 0, -1};  // a spot's axis, unit
    double cone = 40;          // a spot's full cone angle, degrees
    double softCone = 0;       // the full angle of its inner cone; 0: a hard edge
    // Map units from the light to where it reaches zero.
    double reach() const { return std::fabs(light) / wait; }
};

// The light entity `e`; `targets` finds a spot's target.
QuakeLight quakeLight(const EntityList& entities, const TargetIndex& targets, std::size_t e);

// Three numbers as a colour by the `_color` rule; white when there are fewer than three.
LightColour quakeColour(std::string_view text);

// The unit direction of a yaw and pitch in degrees (pitch 90 straight up).
Vec3 mangleDirection(double yaw, double pitch);

struct QuakeSun {
    bool keyed = false;        // the worldspawn has a sun key
    double light = 0;          // 0: not given
    Vec3 direction{0, 0, -1};  // the way it shines, unit
    LightColour colour{1, 1, 1};
};
QuakeSun quakeSun(const EntityList::Entity& world);

}  // namespace playable
