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

bool lessXYZ(Vec3 a, Vec3 b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
}

// How far along u -> v the point w lies, when it is within onEdge of the edge's line and at
// most `reach` past either end.
bool alongEdge(Vec3 u, Vec3 v, Vec3 w, double onEdge, double reach, double& t) {
    const Vec3 e = v - u;
    const double len = length(e);
    if (!(len > 0)) return false;
    t = dot(w - u, e) / len;
    if (t < -reach || t > len + reach) return false;
    const Vec3 off = (w - u) - (t / len) * e;
    return dot(off, off) <= onEdge * onEdge;
}

// The brush's points once each, sorted along each axis, for the points near an edge: the axis
// on which the fewest lie within the edge's reach is walked (a wall's points share one x, a
// floor's one z).
class JoinedPoints {
public:
    explicit JoinedPoints(const std::vector<TexturePiece>& pieces) {
        std::vector<Vec3>& all = byAxis_[0];
        for (const TexturePiece& p : pieces) all.insert(all.end(), p.points.begin(), p.points.end());
        std::sort(all.begin(), all.end(), lessXYZ);
        all.erase(std::unique(all.begin(), all.end()), all.end());
        for (int axis = 1; axis < 3; ++axis) {
            byAxis_[axis] = all;
            std::sort(byAxis_[axis].begin(), byAxis_[axis].end(),
                      [axis](const Vec3& x, const Vec3& y) { return coordinate(x, axis) < coordinate(y, axis); });
        }
    }
    // Each point within the box of u and v grown by `reach`.
    template <class Visit>
    void near(Vec3 u, Vec3 v, double reach, Visit visit) const {
        const Vec3 lo{std::min(u.x, v.x) - reach, std::min(u.y, v.y) - reach, std::min(u.z, v.z) - reach};
        const Vec3 hi{std::max(u.x, v.x) + reach, std::max(u.y, v.y) + reach, std::max(u.z, v.z) + reach};
        using It = std::vector<Vec3>::const_iterator;
        It first{}, last{};
        for (int axis = 0; axis < 3; ++axis) {
            const std::vector<Vec3>& sorted = byAxis_[axis];
            const auto below = [axis](const Vec3& p, double x) { return coordinate(p, axis) < x; };
            const auto above = [axis](double x, const Vec3& p) { return x < coordinate(p, axis); };
            const It from = std::lower_bound(sorted.begin(), sorted.end(), coordinate(lo, axis), below);
            const It to = std::upper_bound(from, sorted.end(), coordinate(hi, axis), above);
            if (axis == 0 || to - from < last - first) first = from, last = to;
        }
        for (It it = first; it != last; ++it)
            if (it->x >= lo.x && it->x <= hi.x && it->y >= lo.y && it->y <= hi.y && it->z >= lo.z && it->z <= hi.z)
                visit(*it);
    }

private:
    static double coordinate(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
    std::vector<Vec3> byAxis_[3];
};

// Whether a turn is made at each point: a point on the straight line between its neighbours
// (a junction put into an edge) makes none.
std::vector<bool> cornersOf(const std::vector<Vec3>& pts) {
    const std::size_t n = pts.size();
    std::vector<bool> corner(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 a = pts[(i + n - 1) % n], p = pts[i], b = pts[(i + 1) % n];
        const double lab = length(b - a);
        corner[i] = !(lab > 0) || length(cross(p - a, b - a)) / lab > 1e-6;
    }
    return corner;
}

// A convex polygon of more than `limit` points cut along diagonals into pieces of at most
// `limit`: each cut joins two points with a corner between them either way round, so that no
// piece lies along one straight side; of those cutting off `limit` points, the one leaving the
// larger of the two smaller areas.
void cutToLimit(std::vector<Vec3> pts, std::size_t limit, std::int32_t face, std::vector<TexturePiece>& out) {
    while (pts.size() > limit) {
        const std::size_t n = pts.size();
        const std::vector<bool> corner = cornersOf(pts);
        std::size_t bestFrom = n, bestSize = 0;
        double bestArea = -1;
        for (std::size_t size = limit; size >= 3 && bestFrom == n; --size)
            for (std::size_t from = 0; from < n; ++from) {
                bool inside = false, outside = false;
                for (std::size_t k = 1; k + 1 < size; ++k) inside = inside || corner[(from + k) % n];
                for (std::size_t k = size; k < n; ++k) outside = outside || corner[(from + k) % n];
                if (!inside || !outside) continue;
                std::vector<Vec3> part, rest;
                for (std::size_t k = 0; k < size; ++k) part.push_back(pts[(from + k) % n]);
                for (std::size_t k = size - 1; k <= n; ++k) rest.push_back(pts[(from + k) % n]);
                const double a = std::min(length(areaNormal(part)), length(areaNormal(rest)));
                if (a > bestArea) bestArea = a, bestFrom = from, bestSize = size;
            }
        if (bestFrom == n) break;  // no corner to cut at: a polygon without area
        TexturePiece part{{}, face};
        std::vector<Vec3> rest;
        for (std::size_t k = 0; k < bestSize; ++k) part.points.push_back(pts[(bestFrom + k) % n]);
        for (std::size_t k = bestSize - 1; k <= n; ++k) rest.push_back(pts[(bestFrom + k) % n]);
        out.push_back(std::move(part));
        pts = std::move(rest);
    }
    out.push_back({std::move(pts), face});
}

}  // namespace

void joinPieces(std::vector<TexturePiece>& pieces, const JoinSettings& s) {
    const JoinedPoints points(pieces);
    std::vector<TexturePiece> out;
    std::vector<std::pair<double, Vec3>> onIt;
    std::vector<Vec3> joined;
    for (const TexturePiece& piece : pieces) {
        if (piece.points.size() < 3) continue;
        joined.clear();
        for (std::size_t e = 0; e < piece.points.size(); ++e) {
            const Vec3 u = piece.points[e], v = piece.points[(e + 1) % piece.points.size()];
            const double len = length(v - u);
            joined.push_back(u);
            onIt.clear();
            points.near(u, v, s.onEdge, [&](Vec3 w) {
                double t;
                if (alongEdge(u, v, w, s.onEdge, 0, t) && t >= s.minEdge && t <= len - s.minEdge) onIt.push_back({t, w});
            });
            std::sort(onIt.begin(), onIt.end(), [](const auto& x, const auto& y) {
                return x.first < y.first || (x.first == y.first && lessXYZ(x.second, y.second));
            });
            for (const auto& [t, w] : onIt) joined.push_back(w);
        }
        cutToLimit(joined, std::max<std::size_t>(s.maxPoints, 3), piece.face, out);
    }
    pieces = std::move(out);
}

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
