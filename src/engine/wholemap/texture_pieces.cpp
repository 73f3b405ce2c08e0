#include "engine/wholemap/texture_pieces.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/polygon_fit.h"

namespace openspace {

namespace {

Vec3 unitNormal(const std::vector<Vec3>& pts) {
    const Vec3 n = areaNormal(pts);
    const double len = length(n);
    return len > 0 ? (1.0 / len) * n : n;
}

// Splits a convex polygon by the line where m . (p - a) = 0 in its plane; inside: m . (p - a) >= 0.
void splitByLine(const std::vector<Vec3>& poly, Vec3 m, Vec3 a, std::vector<Vec3>& inside, std::vector<Vec3>& outside) {
    inside.clear();
    outside.clear();
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p = poly[i], q = poly[(i + 1) % n];
        const double dp = dot(m, p - a), dq = dot(m, q - a);
        if (dp >= 0) inside.push_back(p);
        if (dp <= 0) outside.push_back(p);
        if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) {
            // From the inside end whichever way the edge runs, as the carver does.
            const Vec3 from = dp > 0 ? p : q, to = dp > 0 ? q : p;
            const double df = dp > 0 ? dp : dq, dt = dp > 0 ? dq : dp;
            const Vec3 x = from + (df / (df - dt)) * (to - from);
            inside.push_back(x);
            outside.push_back(x);
        }
    }
    if (inside.size() < 3) inside.clear();
    if (outside.size() < 3) outside.clear();
}

double depthPast(const std::vector<Vec3>& poly, Vec3 m, Vec3 a, double sign) {
    double deepest = 0;
    for (const Vec3& p : poly) deepest = std::max(deepest, sign * dot(m, p - a));
    return deepest;
}

void emit(std::vector<TexturePiece>& out, const std::vector<Vec3>& pts, std::int32_t face, std::size_t maxPoints) {
    if (pts.size() < 3) return;
    std::vector<int> positions, sizes;
    splitConvex(int(pts.size()), int(std::max<std::size_t>(maxPoints, 3)), positions, sizes);
    std::size_t at = 0;
    for (const int size : sizes) {
        TexturePiece piece{{}, face};
        for (int i = 0; i < size; ++i) piece.points.push_back(pts[std::size_t(positions[at++])]);
        out.push_back(std::move(piece));
    }
}

}  // namespace

std::vector<TexturePiece> texturePieces(const BrushPolygon& polygon, std::span<const FacePolygon> faces,
                                        const PieceSettings& s) {
    std::vector<TexturePiece> out;
    if (polygon.points.size() < 3) return out;
    const Vec3 n = unitNormal(polygon.points), c = centroid(polygon.points);
    std::vector<std::vector<Vec3>> rest{polygon.points}, next;
    std::vector<Vec3> inside, outside, keep;
    for (std::size_t f = 0; f < faces.size() && !rest.empty(); ++f) {
        const FacePolygon& face = faces[f];
        if (face.points.size() < 3) continue;
        const double len = std::sqrt(dot(face.normal, face.normal));
        if (!(len > 0) || dot(face.normal, n) > -0.99 * len) continue;
        bool onIt = true;
        for (const Vec3& p : face.points) onIt = onIt && std::fabs(dot(n, p - c)) <= s.onPlane;
        if (!onIt) continue;
        const Vec3 fc = centroid(face.points);
        next.clear();
        for (std::vector<Vec3>& part : rest) {
            keep = part;
            for (std::size_t e = 0; e < face.points.size() && !keep.empty(); ++e) {
                const Vec3 a = face.points[e], b = face.points[(e + 1) % face.points.size()];
                Vec3 m = cross(n, b - a);
                const double ml = std::sqrt(dot(m, m));
                if (!(ml > 0)) continue;
                m = (1.0 / ml) * m;
                if (dot(m, fc - a) < 0) m = -1.0 * m;  // towards the face's inside
                if (depthPast(keep, m, a, -1) < s.minWidth) continue;  // nothing worth cutting off
                if (depthPast(keep, m, a, 1) < s.minWidth) {           // nothing worth keeping
                    next.push_back(std::move(keep));
                    keep.clear();
                    break;
                }
                splitByLine(keep, m, a, inside, outside);
                if (!outside.empty()) next.push_back(outside);
                keep = inside;
            }
            if (!keep.empty()) emit(out, keep, std::int32_t(f), s.maxPoints);
        }
        rest.swap(next);
    }
    for (const std::vector<Vec3>& part : rest) emit(out, part, -1, s.maxPoints);
    return out;
}

}  // namespace openspace
