#include "engine/gltf/gltf_frame.h"

#include <cmath>

Quaternion yawRotation(double degrees) {
    double s, c;
    sinCosDegrees(degrees / 2, s, c);
    return {0.0, s, 0.0, c};
}

Quaternion rotationToward(Vec3 direction) {
    const double n = length(direction);
    const Vec3 d = (1.0 / n) * direction;
    const Vec3 from{0, 0, -1};
    const double c = dot(from, d);
    if (c < -1 + 1e-12) return {0.0, 1.0, 0.0, 0.0};  // straight back: half a turn about up
    // q = (from x d, 1 + from . d), normalised: the shortest turn.
    const Vec3 axis = cross(from, d);
    const double w = 1 + c;
    const double norm = std::sqrt(dot(axis, axis) + w * w);
    return {axis.x / norm, axis.y / norm, axis.z / norm, w / norm};
}
