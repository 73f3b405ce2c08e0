#include "engine/geometry/polygon_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool lexicallyAfter(const Vec3& a, const Vec3& b) {
    if (a.x != b.x) return a.x > b.x;
    if (a.y != b.y) return a.y > b.y;
    return a.z > b.z;
}

bool samePoint(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// b lies closer than the tolerance to the line through a and c (to a itself when c is a).
// Squared on both sides: no root, and a NaN compares false, so such a point is kept.
bool nearLine(const Vec3& a, const Vec3& b, const Vec3& c, double tolerance2) {
    const Vec3 ac = c - a, ab = b - a;
    const double length2 = dot(ac, ac);
    if (length2 == 0) return dot(ab, ab) < tolerance2;
    const Vec3 n = cross(ac, ab);
    return dot(n, n) < tolerance2 * length2;
}

// The square of b's distance from the line through a and c (from a when c is a); infinite
// for a NaN, so that such a point is the first taken back.
double distanceFromLine2(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 ac = c - a, ab = b - a;
    const double length2 = dot(ac, ac);
    const Vec3 n = cross(ac, ab);
    const double d2 = length2 == 0 ? dot(ab, ab) : dot(n, n) / length2;
    return d2 == d2 ? d2 : INFINITY;
}

// The scan tests each point against its neighbours at the time, and a neighbour may go after
// it: along a fine arc, or over a fold through two nearly coincident points, the points left
// out can end up far from the line through the kept points around them. Between each kept pair
// the point farthest from their line is taken back while any is not within the tolerance of
// it, the gap then split there.
void restoreOutline(const Vec3* points, int n, double tolerance2, std::vector<int>& kept) {
    const std::size_t count = kept.size();
    std::vector<std::pair<int, int>> gaps;  // kept ends, the second counted past n when it wraps
    for (std::size_t k = 0; k < count; ++k)
        gaps.emplace_back(kept[k], k + 1 < count ? kept[k + 1] : kept[0] + n);
    while (!gaps.empty()) {
        const auto [from, to] = gaps.back();
        gaps.pop_back();
        const Vec3& a = points[from % n];
        const Vec3& c = points[to % n];
        bool within = true;
        for (int i = from + 1; i < to && within; ++i) within = nearLine(a, points[i % n], c, tolerance2);
        if (within) continue;
        int farthest = from + 1;
        double most = -1;
        for (int i = from + 1; i < to; ++i) {
            const double d2 = distanceFromLine2(a, points[i % n], c);
            if (d2 > most) {
                most = d2;
                farthest = i;
            }
        }
        kept.push_back(farthest % n);
        gaps.emplace_back(from, farthest);
        gaps.emplace_back(farthest, to);
    }
    if (kept.size() != count) std::sort(kept.begin(), kept.end());
}

}  // namespace

void dropCollinear(const Vec3* points, int n, double tolerance, std::vector<int>& kept) {
    kept.clear();
    if (n <= 3) {
        for (int i = 0; i < n; ++i) kept.push_back(i);
        return;
    }
    // The scan starts at a point chosen by value, not by position, so that a rotated loop gives
    // the same answer: the greatest by x, y, z, at the first of a run of copies of it.
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (lexicallyAfter(points[i], points[start])) start = i;
    for (int steps = 1; steps < n; ++steps) {
        const int before = start == 0 ? n - 1 : start - 1;
        if (!samePoint(points[before], points[start])) break;
        start = before;
    }

    const double tolerance2 = tolerance * tolerance;
    std::vector<int>& stack = kept;  // positions in scan order
    stack.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const int p = start + i < n ? start + i : start + i - n;
        while (stack.size() >= 2 && nearLine(points[stack[stack.size() - 2]], points[stack.back()], points[p], tolerance2))
            stack.pop_back();
        stack.push_back(p);
    }
    // Closing the loop: the last points against the first, the first against the last. Each
    // removal changes the neighbours of two points, both looked at again.
    std::size_t head = 0;
    for (bool changed = true; changed;) {
        changed = false;
        while (stack.size() - head > 3 &&
               nearLine(points[stack[stack.size() - 2]], points[stack.back()], points[stack[head]], tolerance2)) {
            stack.pop_back();
            changed = true;
        }
        while (stack.size() - head > 3 &&
               nearLine(points[stack.back()], points[stack[head]], points[stack[head + 1]], tolerance2)) {
            ++head;
            changed = true;
        }
    }
    stack.erase(stack.begin(), stack.begin() + std::ptrdiff_t(head));

    if (stack.size() == 2) {
        // The loop has collapsed onto a line: keep its two ends, the start and the point
        // farthest from it, and the point farthest from the line between them.
        auto scanned = [&](int i) { return start + i < n ? start + i : start + i - n; };
        const Vec3& a = points[start];
        int end = -1, third = -1;
        double farthest = -1;
        for (int i = 1; i < n; ++i) {
            const Vec3 d = points[scanned(i)] - a;
            if (dot(d, d) > farthest) {
                farthest = dot(d, d);
                end = scanned(i);
            }
        }
        if (end < 0) end = scanned(1);  // NaN throughout
        const Vec3 ac = points[end] - a;
        farthest = -1;
        for (int i = 1; i < n; ++i) {
            const int p = scanned(i);
            if (p == end) continue;
            const Vec3 c = cross(ac, points[p] - a);
            if (dot(c, c) > farthest) {
                farthest = dot(c, c);
                third = p;
            }
        }
        if (third < 0) third = scanned(end == scanned(1) ? 2 : 1);
        stack = {start, end, third};
        std::sort(stack.begin(), stack.end());
    } else {
        // Scan order is ascending from `start` with one wrap: rotate the wrapped part to the front.
        const auto wrap = std::find_if(stack.begin(), stack.end(), [start](int p) { return p < start; });
        std::rotate(stack.begin(), wrap, stack.end());
    }
    restoreOutline(points, n, tolerance2, kept);
}

void splitConvex(int n, int limit, std::vector<int>& positions, std::vector<int>& sizes) {
    if (n <= 0) return;
    limit = std::max(limit, 3);
    if (n <= limit) {
        for (int i = 0; i < n; ++i) positions.push_back(i);
        sizes.push_back(n);
        return;
    }
    // A cut along diagonals into pieces of v_k vertices has sum(v_k - 2) = n - 2 triangles, so
    // no fewer than ceil((n - 2) / (limit - 2)) pieces; the triangles are shared out evenly.
    const int triangles = n - 2;
    const int pieces = (triangles + limit - 3) / (limit - 2);
    const int least = triangles / pieces, larger = triangles % pieces;
    auto trianglesOf = [&](int k) { return least + (k < larger ? 1 : 0); };

    // The first piece is the run 0..v-1; then the diagonal (lo, hi) walks across the polygon,
    // both ends advancing evenly, each piece taking what lies between two diagonals. The part
    // left is lo, lo + 1, ..., hi, with n standing for 0.
    const int first = trianglesOf(0) + 2;
    for (int i = 0; i < first; ++i) positions.push_back(i);
    sizes.push_back(first);
    int lo = first - 1, hi = n;
    int advancedLo = 0, advancedHi = 0;
    for (int k = 1; k < pieces; ++k) {
        const std::size_t before = positions.size();
        if (k + 1 == pieces) {  // the last piece: all that is left
            for (int p = lo; p <= hi; ++p) positions.push_back(p % n);
        } else {
            const int added = trianglesOf(k);
            const int fromLo = std::clamp((advancedLo + advancedHi + added + 1) / 2 - advancedLo, 0, added);
            const int newLo = lo + fromLo, newHi = hi - (added - fromLo);
            for (int p = lo; p <= newLo; ++p) positions.push_back(p);
            for (int p = newHi; p <= hi; ++p) positions.push_back(p % n);
            advancedLo += fromLo;
            advancedHi += added - fromLo;
            lo = newLo;
            hi = newHi;
        }
        sizes.push_back(int(positions.size() - before));
    }
}

int textureBase(const BspTexInfo& ti, const Vec3* points, int n, Vec3& q) {
    return n >= 3 && textureBase(ti, facePlane(points, n), q);
}

FacePlane facePlane(const Vec3* points, int n) {
    return facePlaneOf([points](int i) { return points[i]; }, n);
}

int textureBase(const BspTexInfo& ti, const FacePlane& plane, Vec3& q) {
    const Vec3 normal = plane.normal;
    const Vec3 s{ti.sAxis.x, ti.sAxis.y, ti.sAxis.z};
    const Vec3 t{ti.tAxis.x, ti.tAxis.y, ti.tAxis.z};
    const Vec3 st = cross(s, t);
    const double determinant = dot(normal, st);
    const double size = length(normal) * length(s) * length(t);
    if (!(std::fabs(determinant) > 1e-6 * size)) return 0;
    // The three planes N·Q = N·C, S·Q = -s0, T·Q = -t0 meet where Cramer's rule puts it.
    const Vec3 r = (st * plane.offset + cross(t, normal) * -double(ti.sOffset) +
                    cross(normal, s) * -double(ti.tOffset)) *
                   (1.0 / determinant);
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return 0;
    q = r;
    return 1;
}
