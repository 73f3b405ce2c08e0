// How far a scale may go before the written numbers leave what the editor holds: points past
// the edge of its world, texture axes (divided by the scale) past a 32-bit float.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/map/map.h"
#include "engine/t3d/export_settings.h"

// The Unreal editor's world (UE1): every coordinate within +-262,144 units.
constexpr double kEditorWorldLimit = 262144.0;

// The largest |component| of the points and of the texture axes of the faces of `models`
// (indices the structural check has passed). Not finite when a vertex or an axis is not.
struct ScaleReach {
    double coordinate = 0;
    double axis = 0;
};
ScaleReach scaleReach(const Map& map, std::span<const std::int32_t> models);
// The same over every vertex and projection an index can name: at least the reach of any
// models, had without walking their faces.
ScaleReach tableReach(const Map& map);

// Whether a scale of N (as --scale takes it: k = N x unit in float, as the settings hold it;
// the unit is 1.35, or the newer editors' 3.2) keeps every point in the world and, when `axes`,
// every axis divided by k a finite float.
bool scaleFits(float n, const ScaleReach& reach, bool axes, float unit = kScaleUnit);

// The largest and the smallest N that fit, as text with 3 significant digits (rounded towards
// the inside, so that the text itself fits when read back as a float): "60.6", "0.0212",
// "1.94e-25". Empty when no N fits, or, for the smallest, when every positive N is large enough.
std::string largestFittingScale(const ScaleReach& reach, bool axes, float unit = kScaleUnit);
std::string smallestFittingScale(const ScaleReach& reach, bool axes, float unit = kScaleUnit);
