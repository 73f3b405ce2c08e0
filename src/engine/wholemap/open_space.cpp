/*
 * Turns the open leaves of a plane-split tree into closed convex brushes. carveOpenSpace first
 * runs checkTree over what the root reaches, because the later steps index nodes, planes and
 * leaves without bounds checks. The grown box is then cut down the tree into convex cells and
 * touching cells are merged, both on one WorkBudget. Last, the corners go through one WeldPool,
 * slivers shrink to a shared point, and each cell that is still closed becomes a brush. A step
 * that fails leaves its text in `error` and no brushes. leafAt stands apart and checks its own
 * indices.
 */
#include "engine/wholemap/open_space.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "engine/geometry/polygon_fit.h"

namespace openspace {

namespace {

// Contents are 32-bit, so this 64-bit minimum cannot be mistaken for the contents of a leaf.
constexpr std::int64_t kMixed = std::numeric_limits<std::int64_t>::min();
constexpr double kMaxCoordinate = 1e6;

Vec3 normalOf(const Plane& p) { return {double(p.normal[0]), double(p.normal[1]), double(p.normal[2])}; }

// Returns an empty string for a usable plane, else the reason. A NaN or infinite normal gives a
// length that is not finite, so one test covers all three components.
std::string planeFault(const Tree& tree, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= tree.planes.size())
        return "plane " + std::to_string(index) + " is not in the plane table (" + std::to_string(tree.planes.size()) +
               " planes)";
    const Plane& p = tree.planes[std::size_t(index)];
    const Vec3 n = normalOf(p);
    const double len = length(n);
    if (!std::isfinite(len) || !std::isfinite(p.dist) || std::fabs(p.dist) > 1e7)
        return "plane " + std::to_string(index) + " is not finite";
    // Distances are taken as normal . p - dist without dividing by the length, so tolerances in
    // map units hold only for a normal of about unit length.
    if (std::fabs(len - 1) > 0.01) return "plane " + std::to_string(index) + " has a normal of length " + std::to_string(len);
    return {};
}

// Points handled so far against Settings::maxWork: the cuts down the tree, and the merge's
// containment tests and rebuilds.
struct WorkBudget {
    std::uint64_t used = 0, limit = 0;
    bool spend(std::uint64_t points) {
        // The points are added before the test and never given back, so once the limit is passed
        // each later call fails too. With limit 10 and 8 used, spend(3) makes 11 and fails, and so
        // does a spend(0) after it.
        used += points;
        return used <= limit;
    }
};

// A convex piece of open space. `outside` marks one whose leaf reached past the box and was
// clipped to it; the flag stays with the brush made from it.
struct Cell {
    std::int32_t contents;
    bool outside;
    Polyhedron poly;
};

// The plane of a face as outward normal and offset: inside where normal . p - offset <= 0.
void outwardPlane(const Tree& tree, Vec3 mins, Vec3 maxs, PlaneRef ref, Vec3& n, double& offset) {
    // A negative plane stands for box face k = -1 - plane: even k is the low side of axis k / 2,
    // odd k the high side. Plane -4 gives k = 3, so axis 1, normal (0, 1, 0) and offset maxs.y;
    // plane -1 gives k = 0, normal (-1, 0, 0) and offset -mins.x.
    if (ref.plane < 0) {
        const int k = -1 - ref.plane, axis = k / 2;
        n = {};
        n[axis] = k % 2 ? 1 : -1;
        offset = k % 2 ? maxs[axis] : -mins[axis];
        return;
    }
    const Plane& p = tree.planes[std::size_t(ref.plane)];
    n = normalOf(p);
    offset = double(p.dist);
    // A cell in front of its plane has its inside at normal . p >= dist, so both signs turn to
    // make the inside negative.
    if (ref.front) n = -1.0 * n, offset = -offset;
}

// The six cuts that keep what lies inside the box, each referenced as the box face it makes.
Polyhedron clipToBox(Polyhedron p, Vec3 mins, Vec3 maxs, double onPlane) {
    for (int k = 0; k < 6 && !p.empty(); ++k) {
        const int axis = k / 2;
        Vec3 n;
        n[axis] = 1;
        Polyhedron kept;
        // An even k is a low side, where the part in front of the +axis plane is kept; an odd k is
        // a high side, where the part behind it is kept.
        if (k % 2 == 0)
            splitPolyhedron(p, n, mins[axis], boxFaceRef(k), onPlane, &kept, nullptr);
        else
            splitPolyhedron(p, n, maxs[axis], boxFaceRef(k), onPlane, nullptr, &kept);
        p = std::move(kept);
    }
    return p;
}

// True for an empty polyhedron as well, so callers rule that out first.
bool withinBox(const Polyhedron& p, Vec3 mins, Vec3 maxs, double slack) {
    for (const Face& f : p)
        for (const Vec3& v : f.points)
            if (v.x < mins.x - slack || v.y < mins.y - slack || v.z < mins.z - slack || v.x > maxs.x + slack ||
                v.y > maxs.y + slack || v.z > maxs.z + slack)
                return false;
    return true;
}

// Fans triangles out from the first point and weights each centroid by its area. Points added
// along a straight edge do not move the result, so two cells that hold the same face with
// different corners still agree. For (0,0,0), (6,0,0), (0,3,0): a = 18, the sum is 18 x (6,3,0),
// and dividing by 54 gives (2,1,0). Needs at least one point; a face without area gives its first.
Vec3 areaCentroid(const std::vector<Vec3>& pts) {
    Vec3 sum{}, o = pts[0];
    double total = 0;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        const Vec3 c = cross(pts[i] - o, pts[i + 1] - o);
        const double a = length(c);
        sum = sum + a * (o + pts[i] + pts[i + 1]);
        total += a;
    }
    if (!(total > 0)) return o;
    return (1.0 / (3 * total)) * sum;
}

// Merges pairs of cells that share a whole face on one plane and whose union is convex: every
// point of each lies inside every other face plane of the other. Then the union is exactly the
// box cut by the planes of both but the shared one, which is how it is rebuilt.
class Merger {
public:
    Merger(const Tree& tree, Vec3 mins, Vec3 maxs, const Settings& s, WorkBudget& work)
        : tree_(tree), mins_(mins), maxs_(maxs), s_(s), work_(work) {}

    // The rounds made; stops early, with what was merged so far, when the budget runs out.
    std::int64_t run(std::vector<Cell>& cells) {
        // Merged cells are only marked dead during the rounds, because the entries and flags refer
        // to cells by index; the vector is packed once at the end.
        std::vector<bool> live(cells.size(), true);
        std::int64_t rounds = 0;
        // A merge can make new pairs possible, so rounds repeat until one merges nothing. That
        // last round is not counted, nor is one cut short by the budget.
        for (; rounds < 1000 && !exhausted_; ++rounds)
            if (!round(cells, live)) break;
        std::vector<Cell> kept;
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (live[i]) kept.push_back(std::move(cells[i]));
        cells = std::move(kept);
        return rounds;
    }

    // To be asked after run(): the cells are usable either way, but true means that possible
    // merges were left undone.
    bool exhausted() const { return exhausted_; }

private:
    // One face of a live cell on a tree plane, with the face's centroid as the key for finding its
    // counterpart across the plane.
    struct Entry {
        std::int32_t plane;
        bool front;
        std::int32_t cell, face;
        Vec3 c;
    };

    bool round(std::vector<Cell>& cells, std::vector<bool>& live) {
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (!live[i]) continue;
            for (std::size_t f = 0; f < cells[i].poly.size(); ++f) {
                const Face& face = cells[i].poly[f];
                // Faces on the box itself are left out: no cell lies beyond them to merge with.
                if (face.on.plane >= 0)
                    entries.push_back({face.on.plane, face.on.front, std::int32_t(i), std::int32_t(f), areaCentroid(face.points)});
            }
        }
        // Groups the faces by plane, those of cells in front of it first, each side in rising
        // centroid x for the binary search below. Cell and face number break ties, so the result
        // does not hang on how the sort treats equal entries.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (a.plane != b.plane) return a.plane < b.plane;
            if (a.front != b.front) return a.front > b.front;
            if (a.c.x != b.c.x) return a.c.x < b.c.x;
            return a.cell < b.cell || (a.cell == b.cell && a.face < b.face);
        });
        // A merged cell sits out the rest of the round, because its entries still hold the face
        // numbers and centroids of its old shape.
        std::vector<bool> touched(cells.size(), false);
        const double tol = 10 * s_.onPlane;
        bool merged = false;
        for (std::size_t g = 0; g < entries.size();) {
            // Entries g to mid are the faces of cells in front of this plane, mid to end those of
            // cells behind it; a pair takes one from each.
            std::size_t mid = g, end = g;
            while (mid < entries.size() && entries[mid].plane == entries[g].plane && entries[mid].front) ++mid;
            end = mid;
            while (end < entries.size() && entries[end].plane == entries[g].plane) ++end;
            for (std::size_t i = g; i < mid; ++i) {
                const Entry& a = entries[i];
                if (touched[std::size_t(a.cell)]) continue;
                // Only faces behind the plane whose centroid x is within tol can match. With tol
                // 0.1 and a.c.x = 5, the scan starts at the first x of at least 4.9 and ends after
                // 5.1.
                auto first = std::lower_bound(entries.begin() + std::ptrdiff_t(mid), entries.begin() + std::ptrdiff_t(end),
                                              a.c.x - tol, [](const Entry& e, double x) { return e.c.x < x; });
                for (auto it = first; it != entries.begin() + std::ptrdiff_t(end) && it->c.x <= a.c.x + tol; ++it) {
                    const Entry& b = *it;
                    if (touched[std::size_t(b.cell)] || std::fabs(a.c.y - b.c.y) > tol || std::fabs(a.c.z - b.c.z) > tol)
                        continue;
                    Cell& ca = cells[std::size_t(a.cell)];
                    Cell& cb = cells[std::size_t(b.cell)];
                    // The brush carries one contents value and one outside flag, so cells that
                    // differ in either must stay apart.
                    if (ca.contents != cb.contents || ca.outside != cb.outside) continue;
                    // Matching centroids do not prove matching faces; this two-way test is what
                    // shows that the union is convex. It also returns false when the budget runs
                    // out, hence the check inside.
                    if (!containedBy(ca.poly, a.face, cb.poly) || !containedBy(cb.poly, b.face, ca.poly)) {
                        if (exhausted_) return false;
                        continue;
                    }
                    Polyhedron u = unionOf(ca.poly, cb.poly, a.plane);
                    if (exhausted_) return false;
                    // The rebuilt solid must have the volume of its two parts, else it has gained
                    // or lost space. For parts of 400 and 600 the sum is 1000, and a difference of
                    // up to 2.001 passes.
                    const double want = polyhedronVolume(ca.poly) + polyhedronVolume(cb.poly);
                    if (u.empty() || std::fabs(polyhedronVolume(u) - want) > 2e-3 * want + 1e-3) continue;
                    // The union takes the place of the cell in front; the other one stays in the
                    // vector, marked dead, until run() packs it.
                    ca.poly = std::move(u);
                    live[std::size_t(b.cell)] = false;
                    touched[std::size_t(a.cell)] = touched[std::size_t(b.cell)] = true;
                    merged = true;
                    break;
                }
            }
            g = end;
        }
        return merged;
    }

    // Every point of `inner` inside every face plane of `outer` but face `skip`.
    bool containedBy(const Polyhedron& outer, std::int32_t skip, const Polyhedron& inner) {
        // The full price, points times faces, is paid up front even when an early point settles
        // the answer.
        if (!work_.spend(pointCount(inner) * outer.size())) {
            exhausted_ = true;
            return false;
        }
        const double tol = 2 * s_.onPlane;
        for (std::size_t f = 0; f < outer.size(); ++f) {
            // The face shared by the two cells is skipped, since `inner` lies on the far side of
            // it.
            if (std::int32_t(f) == skip) continue;
            Vec3 n;
            double offset;
            outwardPlane(tree_, mins_, maxs_, outer[f].on, n, offset);
            for (const Face& face : inner)
                for (const Vec3& p : face.points)
                    if (dot(n, p) - offset > tol) return false;
        }
        return true;
    }

    Polyhedron unionOf(const Polyhedron& a, const Polyhedron& b, std::int32_t shared) {
        std::vector<PlaneRef> refs;
        // Box faces need no entry, because the rebuild starts from the box. A plane both cells use
        // from the same side is cut once only.
        for (const Polyhedron* p : {&a, &b})
            for (const Face& f : *p)
                if (f.on.plane >= 0 && f.on.plane != shared &&
                    std::find(refs.begin(), refs.end(), f.on) == refs.end())
                    refs.push_back(f.on);
        Polyhedron u = boxPolyhedron(mins_, maxs_);
        for (const PlaneRef& r : refs) {
            const Plane& p = tree_.planes[std::size_t(r.plane)];
            if (!work_.spend(pointCount(u))) {
                exhausted_ = true;
                return {};
            }
            Polyhedron kept;
            // Keeps the side the cells lie on; the other output is null as that half is not
            // needed.
            splitPolyhedron(u, normalOf(p), double(p.dist), r.plane, s_.onPlane, r.front ? &kept : nullptr,
                            r.front ? nullptr : &kept);
            u = std::move(kept);
            if (u.empty()) break;
        }
        return u;
    }

    const Tree& tree_;
    Vec3 mins_, maxs_;
    const Settings& s_;
    WorkBudget& work_;
    bool exhausted_ = false;
};

// The index of a cube in the welding grid, not a point: points in the same cube share a list.
struct GridKey {
    std::int64_t x, y, z;
    bool operator==(const GridKey&) const = default;
};
struct GridKeyHash {
    std::size_t operator()(const GridKey& k) const {
        // The conversion to unsigned makes the products and sums wrap in a defined way for
        // negative indices too.
        std::uint64_t h = std::uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(k.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= std::uint64_t(k.z) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
        return std::size_t(h);
    }
};

// The map-wide point set: the first point within `weld` on every axis stands for all later ones.
class WeldPool {
public:
    // The grid cubes are as wide as the weld distance. A weld of 0 gets cubes of width 1 to avoid
    // dividing by zero, and then only equal points join.
    WeldPool(double weld, double integerSnap) : weld_(weld), snap_(integerSnap), cell_(weld > 0 ? weld : 1) {}

    std::int32_t add(Vec3 p) {
        // Snapping comes before the search, so that stored points and new ones are compared in the
        // same form.
        p = {snapped(p.x), snapped(p.y), snapped(p.z)};
        const GridKey k = keyOf(p);
        std::int32_t best = -1;
        // With cubes one weld wide, a point within the weld distance is at most one cube away on
        // each axis, so these 27 cubes are enough.
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = grid_.find({k.x + dx, k.y + dy, k.z + dz});
                    if (it == grid_.end()) continue;
                    for (std::int32_t id : it->second) {
                        const Vec3& q = points_[std::size_t(id)];
                        // The lowest id wins, whatever order the cubes are visited in.
                        if (std::fabs(q.x - p.x) <= weld_ && std::fabs(q.y - p.y) <= weld_ && std::fabs(q.z - p.z) <= weld_ &&
                            (best < 0 || id < best))
                            best = id;
                    }
                }
        // The stored point does not move, so a chain of near points cannot drift. With weld 0.1
        // and no snapping, x = 0 is stored, 0.08 joins it, and 0.16 becomes a new point, although
        // it is within 0.1 of 0.08.
        if (best >= 0) return best;
        points_.push_back(p);
        grid_[k].push_back(std::int32_t(points_.size() - 1));
        return std::int32_t(points_.size() - 1);
    }
    const Vec3& at(std::int32_t id) const { return points_[std::size_t(id)]; }
    std::size_t size() const { return points_.size(); }

private:
    double snapped(double v) const {
        // With a snap of 0.01, 63.995 becomes 64 while 63.98 stays as it is.
        const double r = std::round(v);
        return std::fabs(v - r) <= snap_ ? r : v;
    }
    GridKey keyOf(Vec3 p) const {
        // Rounding down keeps the cubes equally wide across zero; truncation would put -0.5 and
        // 0.5 in the same one.
        return {std::int64_t(std::floor(p.x / cell_)), std::int64_t(std::floor(p.y / cell_)),
                std::int64_t(std::floor(p.z / cell_))};
    }
    double weld_, snap_, cell_;
    std::vector<Vec3> points_;
    std::unordered_map<GridKey, std::vector<std::int32_t>, GridKeyHash> grid_;
};

// A face as a ring of point ids, so that edges shared between faces can be compared exactly,
// without a tolerance.
struct IdPolygon {
    std::vector<std::int32_t> ids;
    PlaneRef on;
};

// Drops equal neighbours, counting the last and first as neighbours: 4 4 7 9 4 becomes 4 7 9. An
// id that comes back later in the ring stays.
void dropRepeats(std::vector<std::int32_t>& ids) {
    std::vector<std::int32_t> out;
    for (std::int32_t id : ids)
        if (out.empty() || out.back() != id) out.push_back(id);
    while (out.size() > 1 && out.front() == out.back()) out.pop_back();
    ids = std::move(out);
}

bool between(const WeldPool& pool, std::int32_t a, std::int32_t x, std::int32_t b, double tol) {
    const Vec3 p = pool.at(a), e = pool.at(b) - p, d = pool.at(x) - p;
    const double len2 = dot(e, e);
    if (!(len2 > 0)) return false;
    const double t = dot(d, e) / len2;
    if (t <= 0 || t >= 1) return false;
    const Vec3 off = d - t * e;
    return dot(off, off) <= tol * tol;
}

// Takes out each point that lies on the straight line between its neighbours in every polygon
// holding it; such a point is no corner of the solid, and taking it out of all its polygons at
// once keeps every edge in two of them.
std::int64_t dropCollinear(std::vector<IdPolygon>& polys, const WeldPool& pool, double tol) {
    std::int64_t removed = 0;
    // Taking a point out gives its neighbours new neighbours, so the votes are taken afresh until
    // a pass removes nothing.
    for (bool changed = true; changed;) {
        changed = false;
        std::unordered_map<std::int32_t, bool> straight;  // point -> straight wherever seen so far
        for (const IdPolygon& p : polys) {
            const std::size_t n = p.ids.size();
            for (std::size_t i = 0; i < n; ++i) {
                // A triangle votes no for all its points, so none of its corners is ever removed.
                const bool s = n > 3 && between(pool, p.ids[(i + n - 1) % n], p.ids[i], p.ids[(i + 1) % n], tol);
                auto [it, fresh] = straight.emplace(p.ids[i], s);
                // One polygon that bends at the point is enough to keep it everywhere. The removal
                // waits for a second loop because all votes must be in first.
                if (!fresh) it->second = it->second && s;
            }
        }
        for (IdPolygon& p : polys) {
            std::vector<std::int32_t> keep;
            for (std::int32_t id : p.ids)
                if (!straight[id]) keep.push_back(id);
            if (keep.size() != p.ids.size()) {
                // Counts each polygon the point leaves, so one point taken out of two polygons
                // adds 2.
                removed += std::int64_t(p.ids.size() - keep.size());
                p.ids = std::move(keep);
                changed = true;
            }
        }
    }
    return removed;
}

// Polygons that all face outward run along a shared edge in opposite directions. So each directed
// edge must occur once and its reverse must exist: 3-7 needs 7-3, and a second 3-7 means a fold or
// overlap. An empty list passes, so the caller also tests the count.
bool closed(const std::vector<IdPolygon>& polys) {
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    for (const IdPolygon& p : polys)
        for (std::size_t i = 0; i < p.ids.size(); ++i) edges.push_back({p.ids[i], p.ids[(i + 1) % p.ids.size()]});
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (i + 1 < edges.size() && edges[i] == edges[i + 1]) return false;
        if (!std::binary_search(edges.begin(), edges.end(), std::pair{edges[i].second, edges[i].first})) return false;
    }
    return true;
}

double diameter(const std::vector<Vec3>& pts) {
    double d = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (std::size_t j = i + 1; j < pts.size(); ++j) d = std::max(d, length(pts[i] - pts[j]));
    return d;
}

// Compares twice the area over the longest edge, which for a triangle is its height, with `weld`.
// A triangle of base 10 and height 0.01 gives 2 x 0.05 / 10 = 0.01. Points that all coincide count
// as thin before the division is reached.
bool thin(const std::vector<Vec3>& pts, double weld) {
    const Vec3 n = fanNormal(pts);
    const double area = 0.5 * length(n);
    double longest = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec3 e = pts[(i + 1) % pts.size()] - pts[i];
        longest = std::max(longest, length(e));
    }
    return !(longest > 0) || 2 * area / longest < weld;
}

}  // namespace

// Walks the nodes from the root and stops at the first fault; `error` stays empty when the tree
// can be used. Nodes the root does not reach are not looked at.
TreeCheck checkTree(const Tree& tree, const Settings& settings) {
    TreeCheck r;
    for (int k = 0; k < 3; ++k) {
        const float lo = tree.mins[k], hi = tree.maxs[k];
        if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > kMaxCoordinate || std::fabs(hi) > kMaxCoordinate) {
            r.error = "the box is not finite or lies beyond 1e6";
            return r;
        }
        if (lo > hi) {
            r.error = "the box is inverted on axis " + std::to_string(k);
            return r;
        }
    }
    const std::size_t nodeCount = tree.nodes.size();
    if (tree.root < 0 || std::size_t(tree.root) >= nodeCount) {
        r.error = "root node " + std::to_string(tree.root) + " is not in the node table (" + std::to_string(nodeCount) +
                  " nodes)";
        return r;
    }
    // Holds the node from which each one was reached, and -1 for the root, so it serves both as
    // the visited mark and as the way back up.
    std::vector<std::int32_t> parent(nodeCount, -2);  // -2: not reached yet
    struct Step {
        std::int32_t node, depth;
    };
    std::vector<Step> stack{{tree.root, 1}};
    parent[std::size_t(tree.root)] = -1;
    while (!stack.empty()) {
        const Step s = stack.back();
        stack.pop_back();
        ++r.nodes;
        r.depth = std::max(r.depth, s.depth);
        // The root has depth 1, so a maxDepth of 3 allows a chain of three nodes and refuses the
        // fourth.
        if (s.depth > settings.maxDepth) {
            r.error = "the tree is deeper than " + std::to_string(settings.maxDepth) + " nodes";
            return r;
        }
        const Node& node = tree.nodes[std::size_t(s.node)];
        if (std::string fault = planeFault(tree, node.plane); !fault.empty()) {
            r.error = "node " + std::to_string(s.node) + ": " + fault;
            return r;
        }
        for (int side = 0; side < 2; ++side) {
            const std::int32_t c = node.children[side];
            const std::string where = "node " + std::to_string(s.node) + (side ? " back" : " front") + " child ";
            if (c < 0) {
                // A negative child names a leaf as -1 - leaf: -1 is leaf 0 and -5 is leaf 4.
                // Several nodes may name the same leaf, so leaves are not marked as reached.
                const std::int64_t leaf = -1 - std::int64_t(c);
                if (std::uint64_t(leaf) >= tree.leaves.size()) {
                    r.error = where + "is leaf " + std::to_string(leaf) + ", past the " + std::to_string(tree.leaves.size()) +
                              " leaves";
                    return r;
                }
                continue;
            }
            if (std::size_t(c) >= nodeCount) {
                r.error = where + "is node " + std::to_string(c) + ", past the " + std::to_string(nodeCount) + " nodes";
                return r;
            }
            if (parent[std::size_t(c)] != -2) {
                bool cycle = false;
                // Climbs from the current node to the root. Meeting the child on the way makes it
                // an ancestor, hence a cycle; otherwise two branches share it.
                for (std::int32_t up = s.node; up >= 0; up = parent[std::size_t(up)])
                    if (up == c) {
                        cycle = true;
                        break;
                    }
                r.error = cycle ? where + "leads back to node " + std::to_string(c) + ": a cycle"
                                : where + "is node " + std::to_string(c) + ", already reached from node " +
                                      std::to_string(parent[std::size_t(c)]) + ": not a tree";
                return r;
            }
            // Marked when pushed, not when popped, so that a node naming the same child on both
            // sides is caught at its second side.
            parent[std::size_t(c)] = s.node;
            stack.push_back({c, s.depth + 1});
        }
    }
    return r;
}

// Returns -1 for a bad index as well as for a negative root, so it can be called on a tree that
// has not been checked.
std::int32_t leafAt(const Tree& tree, Vec3 point) {
    std::int32_t c = tree.root;
    if (c < 0) return -1;
    // A descent meets each node at most once in a proper tree, so more steps than nodes means a
    // cycle, and the search ends with -1.
    for (std::size_t steps = 0; steps <= tree.nodes.size(); ++steps) {
        if (c < 0) {
            const std::int64_t leaf = -1 - std::int64_t(c);
            return std::uint64_t(leaf) < tree.leaves.size() ? std::int32_t(leaf) : -1;
        }
        if (std::size_t(c) >= tree.nodes.size()) return -1;
        const Node& node = tree.nodes[std::size_t(c)];
        if (node.plane < 0 || std::size_t(node.plane) >= tree.planes.size()) return -1;
        const Plane& p = tree.planes[std::size_t(node.plane)];
        // A point exactly on the plane goes to the front child.
        c = dot(normalOf(p), point) - double(p.dist) >= 0 ? node.children[0] : node.children[1];
    }
    return -1;
}

namespace {

// Each node's contents when every leaf under it has the same, else kMixed; the leaf references
// counted on the way.
std::vector<std::int64_t> uniformContents(const Tree& tree, const TreeCheck& check, CarveCounts& counts) {
    std::vector<std::int32_t> order;  // parents before children
    order.reserve(std::size_t(check.nodes));
    for (std::vector<std::int32_t> stack{tree.root}; !stack.empty();) {
        const std::int32_t n = stack.back();
        stack.pop_back();
        order.push_back(n);
        for (std::int32_t c : tree.nodes[std::size_t(n)].children) {
            if (c >= 0) {
                stack.push_back(c);
            } else {
                // Counts references, not leaves: a leaf named by two nodes adds 2.
                ++counts.leafRefs;
                counts.openLeaves += isOpen(tree.leaves[std::size_t(-1 - std::int64_t(c))].contents);
            }
        }
    }
    std::vector<std::int64_t> uniform(tree.nodes.size(), kMixed);
    // Run backwards, the order gives children before parents, so the value of a child node is
    // ready when it is read.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Node& node = tree.nodes[std::size_t(*it)];
        std::int64_t v[2];
        for (int k = 0; k < 2; ++k) {
            const std::int32_t c = node.children[k];
            v[k] = c >= 0 ? uniform[std::size_t(c)] : tree.leaves[std::size_t(-1 - std::int64_t(c))].contents;
        }
        // Two leaves of contents 7 make the node 7, while 7 and 5 make it mixed. Two mixed
        // children compare equal and pass kMixed on, so the mark travels up to the root.
        uniform[std::size_t(*it)] = v[0] == v[1] ? v[0] : kMixed;
    }
    return uniform;
}

// The open cells within the box: the grown box cut down the tree. An error or empty.
std::string cutCells(const Tree& tree, const std::vector<std::int64_t>& uniform, Vec3 mins, Vec3 maxs,
                     const Settings& s, WorkBudget& work, CarveCounts& counts, std::vector<Cell>& cells) {
    // Starting from a box larger than the map's lets an open leaf that runs past the box show
    // itself; cut to the exact box at once, it would look like any other.
    const Vec3 reach{s.outsideReach, s.outsideReach, s.outsideReach};
    Polyhedron start = boxPolyhedron(mins - reach, maxs + reach);
    if (start.empty()) return "the box has no volume";
    // A subtree still to be walked, with the convex region that the cuts above it have left.
    struct Pending {
        std::int32_t child;
        Polyhedron poly;
    };
    std::vector<Pending> stack;
    stack.push_back({tree.root, std::move(start)});
    std::uint64_t live = 0;
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        live -= pointCount(item.poly);
        // A plane that misses the region leaves one side empty; that side is pushed all the same
        // and ends here.
        if (item.poly.empty()) continue;
        const std::int32_t c = item.child;
        if (c < 0) {
            const std::int32_t contents = tree.leaves[std::size_t(-1 - std::int64_t(c))].contents;
            if (!isOpen(contents)) continue;
            if (withinBox(item.poly, mins, maxs, s.onPlane)) {
                cells.push_back({contents, false, std::move(item.poly)});
            } else {
                // Counted before clipping, so a leaf that lies wholly beyond the box is counted
                // though it yields no cell.
                ++counts.openLeavesOutside;
                Polyhedron inside = clipToBox(std::move(item.poly), mins, maxs, s.onPlane);
                if (!inside.empty()) cells.push_back({contents, true, std::move(inside)});
            }
            continue;
        }
        const std::int64_t u = uniform[std::size_t(c)];
        // Nothing under this node is open, so the whole subtree is passed over without spending
        // work on it.
        if (u != kMixed && !isOpen(std::int32_t(u))) continue;
        // An open subtree is one convex cell; one that reaches past the box is cut to its leaves,
        // so that each of them is counted.
        if (u != kMixed && withinBox(item.poly, mins, maxs, s.onPlane)) {
            cells.push_back({std::int32_t(u), false, std::move(item.poly)});
            continue;
        }
        const Node& node = tree.nodes[std::size_t(c)];
        const Plane& plane = tree.planes[std::size_t(node.plane)];
        if (!work.spend(pointCount(item.poly))) return "the tree needs more than " + std::to_string(s.maxWork) + " point cuts";
        Pending front{node.children[0], {}}, back{node.children[1], {}};
        splitPolyhedron(item.poly, normalOf(plane), double(plane.dist), node.plane, s.onPlane, &front.poly, &back.poly);
        live += pointCount(front.poly) + pointCount(back.poly);
        if (live > s.maxLivePoints)
            return "the tree holds more than " + std::to_string(s.maxLivePoints) + " points in waiting cells";
        // The front goes on last and so comes off first. This fixes the order of the cells, and
        // with it the point ids and the order of the brushes.
        stack.push_back(std::move(back));
        stack.push_back(std::move(front));
    }
    return {};
}

// Every cell's faces on the map-wide point set.
std::vector<std::vector<IdPolygon>> weldCells(const std::vector<Cell>& cells, WeldPool& pool) {
    // Entry c belongs to cells[c]; buildBrushes relies on that pairing. Repeated ids within a
    // polygon are left in here and dropped later.
    std::vector<std::vector<IdPolygon>> welded(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
        for (const Face& f : cells[c].poly) {
            IdPolygon p{{}, f.on};
            for (const Vec3& v : f.points) p.ids.push_back(pool.add(v));
            welded[c].push_back(std::move(p));
        }
    return welded;
}

// A small polygon that welding left thin, too small for the editor to keep or turned away from
// its plane becomes one point, the
// same in every brush that has its points: each point's stand-in, by point id.
std::vector<std::int32_t> collapseSlivers(const Tree& tree, Vec3 mins, Vec3 maxs, const Settings& s,
                                          const WeldPool& pool, const std::vector<std::vector<IdPolygon>>& welded,
                                          CarveCounts& counts) {
    // A union-find forest over point ids: a point that stands for itself is its own root, others
    // lead to a lower id.
    std::vector<std::int32_t> root(pool.size());
    for (std::size_t i = 0; i < root.size(); ++i) root[i] = std::int32_t(i);
    auto find = [&](std::int32_t i) {
        while (root[std::size_t(i)] != i) i = root[std::size_t(i)] = root[std::size_t(root[std::size_t(i)])];
        return i;
    };
    // A collapse reshapes the polygons around it: a few passes, until none is left to make.
    std::vector<Vec3> pts;
    std::vector<std::int32_t> ids;
    for (int pass = 0; pass < 4; ++pass) {
        bool collapsed = false;
        for (const std::vector<IdPolygon>& cell : welded)
            for (const IdPolygon& p : cell) {
                ids.clear();
                // The polygon is judged as earlier collapses have left it; `welded` itself is not
                // changed here.
                for (std::int32_t id : p.ids) ids.push_back(find(id));
                dropRepeats(ids);
                if (ids.size() < 3) continue;
                pts.clear();
                for (std::int32_t id : ids) pts.push_back(pool.at(id));
                Vec3 n;
                double offset;
                outwardPlane(tree, mins, maxs, p.on, n, offset);
                const Vec3 own = fanNormal(pts);
                const double len = length(own);
                // The fan normal is twice the area long, hence len / 2. A small area alone is not
                // enough: the polygon must also be thin by three times the weld distance.
                const bool tooSmall = !(len / 2 >= s.minArea) && thin(pts, 3 * s.weld);
                // Below 0.99 of its length along the plane's normal, the polygon has turned by
                // more than about 8 degrees. The diameter test keeps larger polygons whole, so
                // that a single collapse moves no point farther than s.collapse.
                if (!(thin(pts, s.weld) || tooSmall || dot(own, n) < 0.99 * len) || diameter(pts) > s.collapse) continue;
                ++counts.collapsedPolygons;
                collapsed = true;
                // All ids here are roots, and linking them to the lowest lets links run only
                // downwards, so no loop can form.
                std::int32_t low = ids[0];
                for (std::int32_t id : ids) low = std::min(low, id);
                for (std::int32_t id : ids) root[std::size_t(id)] = low;
            }
        if (!collapsed) break;
    }
    // Flattens the chains, so buildBrushes finds the final point with a single lookup.
    for (std::size_t i = 0; i < root.size(); ++i) root[i] = find(std::int32_t(i));
    return root;
}

// The cells as brushes: points moved to their stand-ins, collinear points and degenerate
// polygons dropped, a cell no longer closed dropped, polygons over the limit split.
void buildBrushes(const std::vector<Cell>& cells, std::vector<std::vector<IdPolygon>>& welded,
                  const std::vector<std::int32_t>& standIn, const WeldPool& pool, const Settings& s,
                  CarveCounts& counts, std::vector<Brush>& brushes) {
    // A polygon needs three points, so a smaller setting is raised to 3.
    const std::size_t limit = std::max<std::size_t>(s.maxPolygonPoints, 3);
    std::vector<int> positions, sizes;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        std::vector<IdPolygon> polys;
        for (IdPolygon& p : welded[c]) {
            // Rewrites the ids in place and later moves the polygons out, so `welded` is used up
            // by this function.
            for (std::int32_t& id : p.ids) id = standIn[std::size_t(id)];
            dropRepeats(p.ids);
            if (p.ids.size() >= 3)
                polys.push_back(std::move(p));
            else
                ++counts.droppedPolygons;
        }
        counts.removedPoints += dropCollinear(polys, pool, s.collinear);
        // Removing collinear points can leave a polygon with fewer than three, which bounds
        // nothing.
        std::erase_if(polys, [&](const IdPolygon& p) {
            if (p.ids.size() >= 3) return false;
            ++counts.droppedPolygons;
            return true;
        });
        // The simplest closed solid, a tetrahedron, has four faces.
        if (polys.size() < 4 || !closed(polys)) {
            ++counts.droppedBrushes;
            continue;
        }
        Brush brush{cells[c].contents, cells[c].outside, {}};
        for (const IdPolygon& p : polys) {
            const std::size_t n = p.ids.size();
            if (n > limit) ++counts.splitPolygons;
            positions.clear();
            sizes.clear();
            // `positions` holds the corners of all pieces end to end and `sizes` how many belong
            // to each, which is why `at` runs on from one piece to the next.
            splitConvex(int(n), int(std::min(limit, n)), positions, sizes);
            std::size_t at = 0;
            for (const int size : sizes) {
                BrushPolygon piece{{}, p.on};
                for (int i = 0; i < size; ++i) piece.points.push_back(pool.at(p.ids[std::size_t(positions[at++])]));
                // Thin pieces are only counted; leaving one out would open the brush.
                counts.slivers += thin(piece.points, s.weld);
                brush.polygons.push_back(std::move(piece));
            }
        }
        brushes.push_back(std::move(brush));
    }
}

}  // namespace

OpenSpace carveOpenSpace(const Tree& tree, const Settings& s) {
    OpenSpace out;
    const TreeCheck check = checkTree(tree, s);
    if (!check.error.empty()) {
        out.error = check.error;
        return out;
    }
    CarveCounts& counts = out.counts;
    counts.depth = check.depth;
    const std::vector<std::int64_t> uniform = uniformContents(tree, check, counts);
    const Vec3 mins{tree.mins[0], tree.mins[1], tree.mins[2]}, maxs{tree.maxs[0], tree.maxs[1], tree.maxs[2]};
    // Cutting and merging draw on the same limit, so a costly cut leaves less for the merge.
    WorkBudget work{0, s.maxWork};
    std::vector<Cell> cells;
    out.error = cutCells(tree, uniform, mins, maxs, s, work, counts, cells);
    // Stored before the error test, so a failed cut still reports the work it took.
    counts.work = work.used;
    if (!out.error.empty()) return out;
    counts.cells = std::int64_t(cells.size());
    if (s.merge) {
        Merger merger(tree, mins, maxs, s, work);
        counts.mergeRounds = merger.run(cells);
        counts.work = work.used;
        // The cells merged so far are given up here: running out of budget is an error, not a
        // coarser result.
        if (merger.exhausted()) {
            out.error = "merging the cells needs more than " + std::to_string(s.maxWork) + " point tests and cuts";
            return out;
        }
    }
    // Welding waits until merging is done, because it moves points off the planes that the merge
    // tests them against.
    WeldPool pool(s.weld, s.integerSnap);
    std::vector<std::vector<IdPolygon>> welded = weldCells(cells, pool);
    const std::vector<std::int32_t> standIn = collapseSlivers(tree, mins, maxs, s, pool, welded, counts);
    buildBrushes(cells, welded, standIn, pool, s, counts, out.brushes);
    counts.brushes = std::int64_t(out.brushes.size());
    return out;
}

}  // namespace openspace
