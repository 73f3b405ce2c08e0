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

void append(std::vector<Vec3>& points, Vec3 p) {
    if (points.empty() || !(points.back() == p)) points.push_back(p);
}

// Splits a convex polygon by the line where m . (p - a) = 0 in its plane; inside: m . (p - a) >= 0.
// A crossing within `snap` of an end of its edge is that end: a cut leaves no edge that short.
void splitByLine(const std::vector<Vec3>& poly, Vec3 m, Vec3 a, double snap, std::vector<Vec3>& inside,
                 std::vector<Vec3>& outside) {
    inside.clear();
    outside.clear();
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p = poly[i], q = poly[(i + 1) % n];
        const double dp = dot(m, p - a), dq = dot(m, q - a);
        if (dp >= 0) append(inside, p);
        if (dp <= 0) append(outside, p);
        if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) {
            // From the inside end whichever way the edge runs, as the carver does.
            const Vec3 from = dp > 0 ? p : q, to = dp > 0 ? q : p;
            const double df = dp > 0 ? dp : dq, dt = dp > 0 ? dq : dp;
            Vec3 x = from + (df / (df - dt)) * (to - from);
            if (length(x - from) < snap) x = from;
            else if (length(x - to) < snap) x = to;
            append(inside, x);
            append(outside, x);
        }
    }
    for (std::vector<Vec3>* part : {&inside, &outside})
        while (part->size() > 1 && part->front() == part->back()) part->pop_back();
    if (inside.size() < 3) inside.clear();
    if (outside.size() < 3) outside.clear();
}

// p within `slack` of the outline of a convex face in the plane whose normal is n.
bool insideOutline(const std::vector<Vec3>& outline, Vec3 n, Vec3 p, double slack) {
    const Vec3 fc = centroid(outline);
    for (std::size_t e = 0; e < outline.size(); ++e) {
        const Vec3 a = outline[e], b = outline[(e + 1) % outline.size()];
        Vec3 m = cross(n, b - a);
        const double ml = length(m);
        if (!(ml > 0)) continue;
        m = (1.0 / ml) * m;
        if (dot(m, fc - a) < 0) m = -1.0 * m;  // towards the inside
        if (dot(m, p - a) < -slack) return false;
    }
    return true;
}

double depthPast(const std::vector<Vec3>& poly, Vec3 m, Vec3 a, double sign) {
    double deepest = 0;
    for (const Vec3& p : poly) deepest = std::max(deepest, sign * dot(m, p - a));
    return deepest;
}

// A part of a cut the editor would drop or weld: less area than minArea, or an edge the cuts
// made shorter than minEdge (the polygon's own edges are the carver's). An empty part is none.
bool tooSmall(const std::vector<Vec3>& part, const std::vector<Vec3>& own, const PieceSettings& s) {
    if (part.empty()) return false;
    if (!(length(areaNormal(part)) / 2 >= s.minArea)) return true;
    const auto isOwn = [&](Vec3 p) { return std::find(own.begin(), own.end(), p) != own.end(); };
    for (std::size_t i = 0; i < part.size(); ++i) {
        const Vec3 p = part[i], q = part[(i + 1) % part.size()];
        if (!(length(q - p) >= s.minEdge) && !(isOwn(p) && isOwn(q))) return true;
    }
    return false;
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
    const Vec3 n = unitNormal(polygon.points);
    std::vector<std::vector<Vec3>> rest{polygon.points}, next;
    std::vector<Vec3> inside, outside, keep;
    std::vector<std::int32_t> onPlane;  // the faces the polygon lies on
    for (std::size_t f = 0; f < faces.size() && !rest.empty(); ++f) {
        const FacePolygon& face = faces[f];
        if (face.points.size() < 3) continue;
        const double len = length(face.normal);
        if (!(len > 0) || dot(face.normal, n) > -0.99 * len) continue;
        // Measured against the face's plane: welding tilts a small polygon a little, and its own
        // plane then runs off a large face's far corners.
        bool onIt = true;
        for (const Vec3& p : polygon.points) onIt = onIt && std::fabs(dot(face.normal, p) / len - face.dist) <= s.onPlane;
        if (!onIt) continue;
        onPlane.push_back(std::int32_t(f));
        const Vec3 fc = centroid(face.points);
        next.clear();
        for (std::vector<Vec3>& part : rest) {
            keep = part;
            for (std::size_t e = 0; e < face.points.size() && !keep.empty(); ++e) {
                const Vec3 a = face.points[e], b = face.points[(e + 1) % face.points.size()];
                Vec3 m = cross(n, b - a);
                if (!(length(m) > 0)) continue;
                m = normalized(m);
                if (dot(m, fc - a) < 0) m = -1.0 * m;  // towards the face's inside
                if (depthPast(keep, m, a, -1) < s.minWidth) continue;  // nothing worth cutting off
                if (depthPast(keep, m, a, 1) < s.minWidth) {           // nothing worth keeping
                    next.push_back(std::move(keep));
                    keep.clear();
                    break;
                }
                splitByLine(keep, m, a, s.minEdge, inside, outside);
                // Past the depth test a corner or a long wedge can still come out too small or
                // with an edge too short for the editor to keep: that cut is not made either.
                if (tooSmall(outside, polygon.points, s)) continue;
                if (tooSmall(inside, polygon.points, s)) {
                    next.push_back(std::move(keep));
                    keep.clear();
                    break;
                }
                if (!outside.empty()) next.push_back(outside);
                keep = inside;
            }
            if (!keep.empty()) emit(out, keep, std::int32_t(f), s.maxPoints);
        }
        rest.swap(next);
    }
    // A part left over because the cut that would have made it was too thin to make lies on a
    // face all the same when its centre does.
    for (const std::vector<Vec3>& part : rest) {
        const Vec3 centre = centroid(part);
        std::int32_t on = -1;
        for (const std::int32_t f : onPlane)
            if (insideOutline(faces[std::size_t(f)].points, n, centre, s.minWidth)) {
                on = f;
                break;
            }
        emit(out, part, on, s.maxPoints);
    }
    return out;
}

}  // namespace openspace
