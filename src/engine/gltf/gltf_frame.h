// The glTF file's frame and the few sums that place things in it: metres, Y up, right-handed,
// glTF (x, y, z) = k (X, Z, -Y) of a Quake point, k = 0.032 N metres a unit (the newer editors'
// 3.2 cm). The map's frame is right-handed too, so the turn keeps every winding as it is.
#pragma once

#include <array>
#include <string_view>

#include "engine/geometry/vec3.h"

// Metres per map unit at --scale 1.
constexpr double kGltfMetresPerUnit = 0.032;

inline Vec3 toGltf(Vec3 quake, double k) { return {k * quake.x, k * quake.z, -k * quake.y}; }
// A direction (no scale) from the map's frame into the file's.
inline Vec3 directionToGltf(Vec3 quake) { return {quake.x, quake.z, -quake.y}; }

// A unit quaternion (x, y, z, w) as glTF's node rotation holds it.
using Quaternion = std::array<double, 4>;
// The turn by `degrees` about the file's up axis: Quake's yaw about its Z, so that a node's +X
// points where an entity at that angle faces.
Quaternion yawRotation(double degrees);
// The turn that takes the node's -Z (where a glTF spot light shines) to `direction` (file frame,
// any length but 0).
Quaternion rotationToward(Vec3 direction);
