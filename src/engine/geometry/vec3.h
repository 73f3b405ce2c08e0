// The engine's one point and direction type, in double, with the few sums every part of the
// geometry needs: the carver, the texture pieces, the polygon writer's fitting and the map check.
#pragma once

#include <cmath>
#include <span>

struct Vec3 {
    double x = 0, y = 0, z = 0;
    // Component `axis`: 0 x, 1 y, 2 z.
    double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
    double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
inline Vec3 operator*(Vec3 a, double k) { return k * a; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// `a` times the reciprocal of its length: infinite or NaN for a zero vector, which callers rule out first.
inline Vec3 normalized(Vec3 a) { return (1.0 / length(a)) * a; }
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Twice a polygon's area as a vector along its normal, by Newell's method: the right-handed
// normal of its winding, steady on polygons a little off one plane.
inline Vec3 areaNormal(std::span<const Vec3> points) {
    Vec3 n;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3 a = points[i], b = points[(i + 1) % points.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// The sum of the normals of the fan's triangles from the first point: twice the area as a
// vector too, but only for a flat polygon. The editor takes a polygon's normal this way, and the
// carver's sliver tests are tuned to it.
inline Vec3 fanNormal(std::span<const Vec3> points) {
    Vec3 n;
    if (points.empty()) return n;
    const Vec3 o = points[0];
    for (std::size_t i = 1; i + 1 < points.size(); ++i) n = n + cross(points[i] - o, points[i + 1] - o);
    return n;
}

// sin and cos of an angle in degrees, the same bytes on every system: exact at the multiples of
// 90, else the library's values rounded to 2^-40 (the libraries of two systems may differ in
// the last bit; one step in 2^12 of that grid then still tells them apart).
inline void sinCosDegrees(double degrees, double& s, double& c) {
    const double turn = std::fmod(degrees, 360.0);
    const double a = turn < 0 ? turn + 360 : turn;
    if (a == 0 || a == 90 || a == 180 || a == 270) {
        s = a == 90 ? 1 : a == 270 ? -1 : 0;
        c = a == 0 ? 1 : a == 180 ? -1 : 0;
        return;
    }
    constexpr double kGrid = 1099511627776.0;  // 2^40
    const double r = a * 3.14159265358979323846 / 180;
    s = std::round(std::sin(r) * kGrid) / kGrid;
    c = std::round(std::cos(r) * kGrid) / kGrid;
}

// The mean of the points (not the centre of the area).
inline Vec3 centroid(std::span<const Vec3> points) {
    Vec3 sum;
    for (const Vec3& p : points) sum = sum + p;
    return (1.0 / double(points.size())) * sum;
}
