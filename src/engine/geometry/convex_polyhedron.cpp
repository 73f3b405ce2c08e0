/*
 * Builds, cuts and measures convex solids held as lists of faces, each face's points running
 * counter-clockwise seen from outside. boxPolyhedron makes a starting solid and splitPolyhedron
 * divides one by a plane, closing both halves with a cap; the two rely on planarHull to put loose
 * points of a plane in order. The volume's sign depends on that winding. Degenerate input gives
 * empty results instead of errors, so callers have to test for them.
 */
#include "engine/geometry/convex_polyhedron.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace openspace {

namespace {

enum class Side { front, back, on };

Side sideOf(double d, double onPlane) { return d > onPlane ? Side::front : d < -onPlane ? Side::back : Side::on; }

// Interpolated from the front end whichever way the edge is walked, so both faces of the edge
// and both parts of the split see the same bits.
Vec3 crossing(Vec3 a, double da, Vec3 b, double db) {
    // Only edges with one end in front and one behind come here, so da - db is above zero.
    // Distances 3 and -1 give t = 0.75 from the front end, and walking the edge from the other
    // side swaps to the same figures.
    if (da < 0) {
        std::swap(a, b);
        std::swap(da, db);
    }
    const double t = da / (da - db);
    return a + t * (b - a);
}

// On an axial plane the crossing's own coordinate is the plane's distance, exactly.
void onAxialPlane(Vec3& x, Vec3 n, double dist) {
    // With n.x = -1 and dist = -64 the plane is x = 64, which is the product taken here.
    if (n.y == 0 && n.z == 0 && std::fabs(n.x) == 1) x.x = dist * n.x;
    if (n.x == 0 && n.z == 0 && std::fabs(n.y) == 1) x.y = dist * n.y;
    if (n.x == 0 && n.y == 0 && std::fabs(n.z) == 1) x.z = dist * n.z;
}

}  // namespace

// Gives the corners as the original points, not their projections, with duplicates and points
// along a side left out. Empty when fewer than three corners remain or outward has no length.
std::vector<Vec3> planarHull(const std::vector<Vec3>& points, Vec3 outward) {
    if (points.size() < 3 || !(length(outward) > 0)) return {};
    const Vec3 n = normalized(outward);
    // u x v = n, so counter-clockwise in (u, v) is counter-clockwise seen from the n side.
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The axis along which n is smallest is far from parallel to n, so the cross product below
    // cannot shrink towards zero.
    const Vec3 axis = ax <= ay && ax <= az ? Vec3{1, 0, 0} : ay <= az ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    Vec3 u = cross(axis, n);
    u = normalized(u);
    const Vec3 v = cross(n, u);

    struct P2 {
        double a, b;
        std::size_t i;
    };
    std::vector<P2> ps;
    ps.reserve(points.size());
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const P2 p{dot(points[i], u), dot(points[i], v), i};
        lo[0] = std::min(lo[0], p.a), hi[0] = std::max(hi[0], p.a);
        lo[1] = std::min(lo[1], p.b), hi[1] = std::max(hi[1], p.b);
        ps.push_back(p);
    }
    const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // turn gives twice a triangle's area, so the tolerance grows with the square of the extent:
    // 1e-6 for points spread over 1000 units.
    const double areaTolerance = 1e-12 * extent * extent;
    // The chains need the points ordered by a, then b; this also brings exact duplicates together
    // for unique.
    std::sort(ps.begin(), ps.end(), [](const P2& l, const P2& r) { return l.a < r.a || (l.a == r.a && l.b < r.b); });
    ps.erase(std::unique(ps.begin(), ps.end(), [](const P2& l, const P2& r) { return l.a == r.a && l.b == r.b; }),
             ps.end());
    if (ps.size() < 3) return {};
    auto turn = [](const P2& o, const P2& a, const P2& b) { return (a.a - o.a) * (b.b - o.b) - (a.b - o.b) * (b.a - o.a); };
    std::vector<P2> hull(2 * ps.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {  // lower chain
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], ps[i]) <= areaTolerance) --k;
        hull[k++] = ps[i];
    }
    // t keeps this pass from removing corners of the lower chain. It ends by pushing ps[0] a
    // second time.
    for (std::size_t i = ps.size() - 1, t = k + 1; i-- > 0;) {  // upper chain
        while (k >= t && turn(hull[k - 2], hull[k - 1], ps[i]) <= areaTolerance) --k;
        hull[k++] = ps[i];
    }
    if (k < 4) return {};  // the first point closes the chain: fewer than three corners
    std::vector<Vec3> out;
    out.reserve(k - 1);
    // The last entry repeats the first and is left out.
    for (std::size_t i = 0; i + 1 < k; ++i) out.push_back(points[hull[i].i]);
    return out;
}

Polyhedron boxPolyhedron(Vec3 mins, Vec3 maxs) {
    Polyhedron box;
    const Vec3 outward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int k = 0; k < 6; ++k) {
        std::vector<Vec3> corners;
        for (int c = 0; c < 8; ++c) {
            const Vec3 p{c & 1 ? maxs.x : mins.x, c & 2 ? maxs.y : mins.y, c & 4 ? maxs.z : mins.z};
            const int axis = k / 2;
            // k / 2 is the axis and an odd k the maxs side, so k = 3 collects the corners with y
            // at maxs.y. The corners are copies of the bounds, so exact comparison holds.
            if (p[axis] == (k % 2 ? maxs[axis] : mins[axis])) corners.push_back(p);
        }
        std::vector<Vec3> quad = planarHull(corners, outward[k]);
        if (quad.size() != 4) return {};  // a flat box has no volume
        box.push_back({std::move(quad), {boxFaceRef(k), false}});
    }
    return box;
}

// Either output may be null. Both are written only after the last read of in, so one of them may
// point at in itself.
void splitPolyhedron(const Polyhedron& in, Vec3 normal, double dist, std::int32_t planeRef, double onPlane,
                     Polyhedron* front, Polyhedron* back) {
    Polyhedron f, b;
    double lo = INFINITY, hi = -INFINITY;
    for (const Face& face : in)
        for (const Vec3& p : face.points) {
            const double d = dot(normal, p) - dist;
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    if (in.empty()) {
    } else if (lo >= -onPlane) {  // a part thinner than the band goes to the front, as d >= 0 does
        // A solid that does not pass the band on one side goes over whole, without a cap, and the
        // other part stays empty.
        f = in;
    } else if (hi <= onPlane) {
        b = in;
    } else {
        std::vector<Vec3> cap;
        std::vector<double> ds;
        for (const Face& face : in) {
            const std::size_t n = face.points.size();
            ds.resize(n);
            for (std::size_t i = 0; i < n; ++i) ds[i] = dot(normal, face.points[i]) - dist;
            Face fp{{}, face.on}, bp{{}, face.on};
            bool anyFront = false, anyBack = false;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t j = i + 1 == n ? 0 : i + 1;
                const Side si = sideOf(ds[i], onPlane), sj = sideOf(ds[j], onPlane);
                const Vec3& p = face.points[i];
                // A point within the band belongs to both parts and to the cap, so no sliver is
                // cut beside it.
                if (si != Side::back) fp.points.push_back(p);
                if (si != Side::front) bp.points.push_back(p);
                if (si == Side::on) cap.push_back(p);
                anyFront |= si == Side::front;
                anyBack |= si == Side::back;
                if ((si == Side::front && sj == Side::back) || (si == Side::back && sj == Side::front)) {
                    Vec3 x = crossing(p, ds[i], face.points[j], ds[j]);
                    onAxialPlane(x, normal, dist);
                    fp.points.push_back(x);
                    bp.points.push_back(x);
                    cap.push_back(x);
                }
            }
            // A face within the band on every point is covered by the cap.
            if (anyFront && fp.points.size() >= 3) f.push_back(std::move(fp));
            if (anyBack && bp.points.size() >= 3) b.push_back(std::move(bp));
        }
        // The front part lies on the normal's side, so its cap faces against the normal. The back
        // part takes the same points reversed, which keeps the two caps identical to the bit.
        std::vector<Vec3> frontCap = planarHull(cap, -1.0 * normal);
        if (frontCap.size() >= 3) {
            std::vector<Vec3> backCap(frontCap.rbegin(), frontCap.rend());
            f.push_back({std::move(frontCap), {planeRef, true}});
            b.push_back({std::move(backCap), {planeRef, false}});
        }
        // Fewer than four faces cannot enclose a volume.
        if (f.size() < 4) f.clear();
        if (b.size() < 4) b.clear();
    }
    if (front) *front = std::move(f);
    if (back) *back = std::move(b);
}

// Sums the signed tetrahedra from o to each face's fan of triangles, each product being six times
// a volume. In a unit cube the three faces touching o give 0 and the other three 2 each, so 6 / 6
// = 1.
double polyhedronVolume(const Polyhedron& p) {
    if (p.empty() || p[0].points.empty()) return 0;
    const Vec3 o = p[0].points[0];  // near the solid, so that far-off coordinates cost no digits
    double six = 0;
    for (const Face& face : p)
        for (std::size_t i = 1; i + 1 < face.points.size(); ++i)
            six += dot(face.points[0] - o, cross(face.points[i] - o, face.points[i + 1] - o));
    return six / 6;
}

// A corner counts once for each face it is on, so a box gives 24.
std::size_t pointCount(const Polyhedron& p) {
    return std::accumulate(p.begin(), p.end(), std::size_t(0),
                           [](std::size_t s, const Face& f) { return s + f.points.size(); });
}

}  // namespace openspace
