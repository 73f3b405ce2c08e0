// The sky box of a map with sky faces: a closed cube of open space above model 0's box, for
// the one SkyZoneInfo whose view every FakeBackdrop polygon shows. Plain data in map units.
#pragma once

#include "engine/wholemap/open_space.h"

namespace playable {

constexpr double kSkyBoxSide = 256;  // map units
constexpr double kSkyBoxGap = 64;    // above model 0's top

struct SkyBox {
    openspace::Brush brush;      // six quads facing out of the cube, as the carver's brushes do
    Vec3 zonePoint;   // its centre
};

// Centred over the box in X and Y, kSkyBoxGap above its top: no point of it within the box.
SkyBox skyBox(Vec3 mins, Vec3 maxs);

}  // namespace playable
