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
    // On the 2^-40 grid, as sinCosDegrees: a direction from the library's sin and cos may differ
    // in its last bit between systems.
    const auto grid = [](double v) { return std::round(v * 1099511627776.0) / 1099511627776.0; };
    return {grid(axis.x / norm), grid(axis.y / norm), grid(axis.z / norm), grid(w / norm)};
}
