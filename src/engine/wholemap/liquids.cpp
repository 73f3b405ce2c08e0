/*
 * Turns surface faces and open-space brushes into a plan of liquid sheets, liquid regions and
 * zones. Faces are probed against the tree to become sheets, while brushes that share area are
 * paired and those of one liquid joined into regions. The two meet when a point beside a sheet is
 * looked up in the brushes to find the region it bounds. From there the regions' zone flags steer
 * the rest: cleared first for teleporter liquids, then for the smallest regions while the zone
 * count is over the limit, and read last to settle the portals. Results name faces and brushes by
 * index into the spans given.
 */
#include "engine/wholemap/liquids.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

#include "engine/geometry/box3.h"

namespace playable {

namespace {

using openspace::Brush;
using openspace::BrushPolygon;
using BrushPairs = std::span<const std::pair<std::size_t, std::size_t>>;  // as neighbours gives them

constexpr double kProbe = 0.25;        // map units either side of a face's centre
constexpr double kSharedArea = 1e-3;   // square map units: less is a touch along an edge

bool isLiquid(std::int32_t c) { return c == openspace::kWater || c == openspace::kSlime || c == openspace::kLava; }

// The mean of the corners, not the area's centroid; for a convex polygon it still lies inside,
// which is what the probes need.
Vec3 centreOf(const std::vector<Vec3>& points) {
    Vec3 c;
    for (const Vec3& p : points) c = c + (1.0 / double(points.size())) * p;
    return c;
}

// A point for which the tree gives no leaf counts as solid.
std::int32_t contentsAt(const openspace::Tree& tree, Vec3 p) {
    const std::int32_t leaf = openspace::leafAt(tree, p);
    return leaf < 0 ? openspace::kSolid : tree.leaves[std::size_t(leaf)].contents;
}

// Disjoint sets over brush indices. The root of a set is its lowest member, and both the numbering
// of regions and the counting of zones rely on that.
class UnionFind {
public:
    explicit UnionFind(std::size_t n) : up_(n) { std::iota(up_.begin(), up_.end(), std::size_t(0)); }
    // Halves the path on the way up by pointing nodes at their grandparents, so later lookups are
    // short. It writes to the table and so is not const.
    std::size_t find(std::size_t i) {
        while (up_[i] != i) i = up_[i] = up_[up_[i]];
        return i;
    }
    // The larger root goes under the smaller: joining 7 with 3 and then 3 with 5 leaves 3 as the
    // root of all three.
    void join(std::size_t a, std::size_t b) {
        a = find(a), b = find(b);
        if (a != b) up_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> up_;
};

using Point2 = std::array<double, 2>;

// The polygon on the plane with `drop` left out, counter-clockwise.
std::vector<Point2> flat(const std::vector<Vec3>& points, int drop) {
    std::vector<Point2> out;
    for (const Vec3& p : points) {
        out.push_back({p[(drop + 1) % 3], p[(drop + 2) % 3]});
    }
    // Twice the signed area, negative when the projected points run clockwise. The clipping in
    // sharedArea keeps what is left of an edge, so both polygons must turn the same way, and
    // back-to-back ones do not as stored.
    double twice = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Point2 a = out[i], b = out[(i + 1) % out.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    if (twice < 0) std::reverse(out.begin(), out.end());
    return out;
}

double flatArea(const std::vector<Point2>& p) {
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point2 a = p[i], b = p[(i + 1) % p.size()];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::fabs(twice) / 2;
}

// The area two convex coplanar polygons share: one clipped by each edge of the other.
double sharedArea(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    const Vec3 n = areaNormal(a);
    const double m[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    // Leaves out the axis the normal leans on most, so the projection cannot collapse to a line.
    // Areas come out scaled by that component of the unit normal: with (0.6, 0, 0.8) z is dropped
    // and 0.8 of the true area is measured, never less than about 0.58 of it.
    const int drop = m[0] >= m[1] && m[0] >= m[2] ? 0 : m[1] >= m[2] ? 1 : 2;
    std::vector<Point2> piece = flat(a, drop);
    const std::vector<Point2> clip = flat(b, drop);
    // Both polygons use the axis chosen from the first, which holds because they are coplanar.
    // Once fewer than three points are left nothing is shared and the loop ends early.
    for (std::size_t e = 0; e < clip.size() && piece.size() >= 3; ++e) {
        const Point2 p = clip[e], q = clip[(e + 1) % clip.size()];
        auto side = [&](Point2 x) { return (q[0] - p[0]) * (x[1] - p[1]) - (q[1] - p[1]) * (x[0] - p[0]); };
        std::vector<Point2> kept;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const Point2 s = piece[i], t = piece[(i + 1) % piece.size()];
            const double ds = side(s), dt = side(t);
            if (ds >= 0) kept.push_back(s);
            if ((ds >= 0) != (dt >= 0)) {
                // The two ends lie on different sides here, so the divisor is never zero. With ds
                // = 3 and dt = -1 the cut is at 0.75 of the way from s to t.
                const double f = ds / (ds - dt);
                kept.push_back({s[0] + f * (t[0] - s[0]), s[1] + f * (t[1] - s[1])});
            }
        }
        piece = std::move(kept);
    }
    return piece.size() >= 3 ? flatArea(piece) : 0;
}

// Pairs of brushes that share polygon area on a plane of the tree, the polygons back to back.
std::vector<std::pair<std::size_t, std::size_t>> neighbours(const openspace::Tree& tree, std::span<const Brush> brushes) {
    struct Entry {
        std::size_t brush;
        const BrushPolygon* polygon;
        Box3 box;
    };
    // By the plane's values, not its index: a table may hold one plane twice.
    using Key = std::array<float, 4>;
    // For one plane, the polygons of brushes in front of it and those behind it. Touching brushes
    // lie on opposite sides, so a front entry needs comparing with back entries alone.
    std::map<Key, std::pair<std::vector<Entry>, std::vector<Entry>>> byPlane;
    for (std::size_t b = 0; b < brushes.size(); ++b)
        for (const BrushPolygon& p : brushes[b].polygons) {
            if (p.on.plane < 0 || std::size_t(p.on.plane) >= tree.planes.size() || p.points.size() < 3) continue;
            Entry e{b, &p, {}};
            for (const Vec3& v : p.points) e.box.expand(v);
            const openspace::Plane& plane = tree.planes[std::size_t(p.on.plane)];
            auto& sides = byPlane[Key{plane.normal[0], plane.normal[1], plane.normal[2], plane.dist}];
            (p.on.front ? sides.first : sides.second).push_back(e);
        }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (auto& [plane, sides] : byPlane) {
        auto& [front, back] = sides;
        // Sorted by lowest x so that the inner loop below can stop at the first back box starting
        // beyond the front one; without this order the break would lose pairs.
        std::sort(back.begin(), back.end(), [](const Entry& a, const Entry& b) { return a.box.mins.x < b.box.mins.x; });
        for (const Entry& f : front)
            for (const Entry& b : back) {
                if (b.box.mins.x > f.box.maxs.x + 0.1) break;
                if (b.brush == f.brush || !f.box.meets(b.box, 0.1)) continue;
                if (sharedArea(f.polygon->points, b.polygon->points) > kSharedArea)
                    pairs.push_back({std::min(f.brush, b.brush), std::max(f.brush, b.brush)});
            }
    }
    // Two brushes can touch through several polygons; sorting brings equal pairs together so that
    // unique leaves one of each.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// Sums signed pyramids from the origin to the polygons, which need outward normals. The divisor is
// 6 because areaNormal is twice the area long: a cube of side 2 with a corner at the origin gets 2
// * 8 from each of the three far sides and 0 from the others, and 48 / 6 = 8.
double brushVolume(const Brush& brush) {
    double six = 0;
    for (const BrushPolygon& p : brush.polygons)
        if (!p.points.empty()) six += dot(p.points[0], areaNormal(p.points));
    return six / 6;
}

// Sorted points, for telling a face's twin seen from the other side.
std::vector<std::tuple<double, double, double>> pointSet(const std::vector<Vec3>& points) {
    std::vector<std::tuple<double, double, double>> s;
    for (const Vec3& p : points) s.emplace_back(p.x, p.y, p.z);
    std::sort(s.begin(), s.end());
    return s;
}

}  // namespace

bool insideBrush(const Brush& brush, Vec3 p, double slack) {
    for (const BrushPolygon& poly : brush.polygons) {
        if (poly.points.size() < 3) continue;
        const Vec3 n = areaNormal(poly.points);
        const double len = length(n);
        if (!(len > 0)) continue;
        // The normal is not of unit length, so the slack is scaled by its length instead: for a
        // length of 8 and a slack of 0.05 the limit is 0.4. Points outside by up to the slack
        // still count as inside.
        if (dot(n, p - poly.points[0]) > slack * len) return false;
    }
    // Polygons without area set no bound, so a brush with none that has area holds any point.
    return true;
}

namespace {

// Surface faces, each with the contents it is seen from and the one behind it. Empty -1 is
// above water -3, slime -4 and lava -5: the twin seen from the denser side goes when the other
// is kept.
std::vector<LiquidSheet> surfaceSheets(const openspace::Tree& tree, std::span<const SurfaceFace> faces) {
    std::vector<LiquidSheet> found;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const std::vector<Vec3>& pts = faces[f].points;
        if (pts.size() < 3) continue;
        const Vec3 a = areaNormal(pts);
        if (!(length(a) > 0)) continue;
        // Stored points run clockwise for the viewer, so the area normal points away from the
        // viewer and is turned round.
        const Vec3 seen = -1.0 * normalized(a), c = centreOf(pts);
        const std::int32_t front = contentsAt(tree, c + kProbe * seen), back = contentsAt(tree, c - kProbe * seen);
        // A surface needs different contents on its two sides and open space on both; a face
        // against a wall, or one inside a single liquid, is dropped.
        if (front == back || !openspace::isOpen(front) || !openspace::isOpen(back)) continue;
        if (!isLiquid(front) && !isLiquid(back)) continue;
        found.push_back({f, front, back, !faces[f].tele});
    }
    using Twin = std::pair<std::int64_t, std::vector<std::tuple<double, double, double>>>;
    // Keys of the faces seen from the thinner side, gathered in full before any twin is judged,
    // since a twin may come before its partner. For a water surface the face with -1 in front and
    // -3 behind is entered here, and its -3, -1 twin goes if projection and points match. Without
    // such a partner the twin stays as the sheet.
    std::map<Twin, bool> kept;
    for (const LiquidSheet& s : found)
        if (s.seenFrom > s.behind) kept[{faces[s.face].projection, pointSet(faces[s.face].points)}] = true;
    std::vector<LiquidSheet> sheets;
    for (const LiquidSheet& s : found)
        if (s.seenFrom > s.behind || !kept.count({faces[s.face].projection, pointSet(faces[s.face].points)}))
            sheets.push_back(s);
    return sheets;
}

// The liquid brushes of one contents joined where two meet, in regions numbered by their first
// brush: each brush's region, -1 for a brush of no liquid.
std::vector<std::int64_t> joinRegions(std::span<const Brush> brushes, BrushPairs pairs,
                                      std::vector<LiquidRegion>& regions) {
    // Pairs of different liquids are not joined, so water resting on slime makes two regions.
    UnionFind same(brushes.size());
    for (const auto& [a, b] : pairs)
        if (isLiquid(brushes[a].contents) && brushes[a].contents == brushes[b].contents) same.join(a, b);
    std::vector<std::int64_t> regionOf(brushes.size(), -1);
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        if (!isLiquid(brushes[b].contents)) continue;
        const std::size_t root = same.find(b);
        // A root is the lowest brush of its set and so is met before the others, which is why the
        // region exists by the time they look it up.
        if (regionOf[root] < 0) {
            regionOf[root] = std::int64_t(regions.size());
            regions.push_back({brushes[b].contents, {}, 0, {}, false, true});
        }
        regionOf[b] = regionOf[root];
        LiquidRegion& r = regions[std::size_t(regionOf[b])];
        r.brushes.push_back(b);
        r.volume += brushVolume(brushes[b]);
    }
    return regionOf;
}

// The centre of the largest brush whose centre the tree puts in the region's liquid, else of
// the largest.
void placeZonePoints(const openspace::Tree& tree, std::span<const Brush> brushes, std::vector<LiquidRegion>& regions) {
    for (LiquidRegion& r : regions) {
        std::vector<std::size_t> order = r.brushes;
        // Largest first; the stable sort leaves brushes of equal volume in brush order, so the
        // choice is repeatable.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return brushVolume(brushes[a]) > brushVolume(brushes[b]); });
        r.zonePoint = {};
        bool placed = false;
        for (std::size_t b : order) {
            Vec3 c;
            std::size_t n = 0;
            for (const BrushPolygon& p : brushes[b].polygons)
                for (const Vec3& v : p.points) c = c + v, ++n;
            // A corner counts once for each polygon that has it, so this is a weighted mean, still
            // inside a convex brush. The max avoids dividing by zero for a brush without points.
            c = (1.0 / double(std::max<std::size_t>(n, 1))) * c;
            // The largest brush's centre is the fallback, replaced when the tree confirms a centre
            // further down the order.
            if (!placed) r.zonePoint = c, placed = true;
            if (contentsAt(tree, c) == r.contents) {
                r.zonePoint = c;
                break;
            }
        }
    }
}

// Which regions each sheet bounds, by the brush holding a point just off it on a liquid side; a
// region whose every sheet is *tele is marked so and holds no zone.
std::vector<std::vector<std::size_t>> boundRegions(std::span<const SurfaceFace> faces, std::span<const Brush> brushes,
                                                   const std::vector<std::int64_t>& regionOf, LiquidPlan& plan) {
    // Boxes of the liquid brushes, a cheap test before the polygon planes are tried. Other brushes
    // keep an unexpanded box, which is not read.
    std::vector<Box3> boxes(brushes.size());
    for (std::size_t b = 0; b < brushes.size(); ++b) {
        if (regionOf[b] < 0) continue;
        for (const BrushPolygon& p : brushes[b].polygons)
            for (const Vec3& v : p.points) boxes[b].expand(v);
    }
    std::vector<std::vector<std::size_t>> sheetRegions(plan.sheets.size());
    std::vector<int> sheetsOn(plan.regions.size(), 0), teleOn(plan.regions.size(), 0);
    for (std::size_t s = 0; s < plan.sheets.size(); ++s) {
        const LiquidSheet& sheet = plan.sheets[s];
        const std::vector<Vec3>& pts = faces[sheet.face].points;
        const Vec3 a = areaNormal(pts);
        // The normal cannot be zero here, since surfaceSheets drops faces without area.
        const Vec3 seen = -1.0 * normalized(a), c = centreOf(pts);
        // Probes at the same distance as surfaceSheets did, so the contents noted on the sheet are
        // those at this point. A sheet between two liquids is counted on both sides, one between
        // liquid and air once.
        for (const auto& [side, contents] : {std::pair{1.0, sheet.seenFrom}, std::pair{-1.0, sheet.behind}}) {
            if (!isLiquid(contents)) continue;
            const Vec3 p = c + side * kProbe * seen;
            for (std::size_t b = 0; b < brushes.size(); ++b) {
                if (regionOf[b] < 0 || brushes[b].contents != contents || !boxes[b].contains(p, 0.05)) continue;
                if (!insideBrush(brushes[b], p, 0.05)) continue;
                const std::size_t r = std::size_t(regionOf[b]);
                sheetRegions[s].push_back(r);
                ++sheetsOn[r];
                teleOn[r] += faces[sheet.face].tele;
                // The first brush that holds the point wins, so a point on the border between two
                // brushes is not counted twice.
                break;
            }
        }
    }
    // With three sheets, three *tele mark the region and two do not. A region on which no sheet
    // was found keeps its zone.
    for (std::size_t r = 0; r < plan.regions.size(); ++r)
        if (sheetsOn[r] > 0 && teleOn[r] == sheetsOn[r]) plan.regions[r].tele = true, plan.regions[r].zone = false;
    return sheetRegions;
}

// Zones: brushes joined where they meet unless a portal lies between them.
std::int64_t countZones(std::span<const Brush> brushes, BrushPairs pairs, const std::vector<std::int64_t>& regionOf,
                        const std::vector<LiquidRegion>& regions, bool skyBox) {
    UnionFind zone(brushes.size());
    for (const auto& [a, b] : pairs) {
        const std::int64_t ra = regionOf[a], rb = regionOf[b];
        const bool pa = ra >= 0 && regions[std::size_t(ra)].zone, pb = rb >= 0 && regions[std::size_t(rb)].zone;
        // No portal lies between two brushes without a zone, or within one zoned region. Air,
        // water, air in a row count as 3 while the water is zoned and as 1 once it is not.
        if ((!pa && !pb) || (pa && pb && ra == rb)) zone.join(a, b);
    }
    std::int64_t n = skyBox ? 1 : 0;
    // Each set has exactly one brush that is its own root, so counting roots counts zones.
    for (std::size_t b = 0; b < brushes.size(); ++b) n += zone.find(b) == b;
    return n;
}

// Past the limit the smallest zoned regions lose their portals, one at a time, until the rest fit.
void fitZones(std::span<const Brush> brushes, BrushPairs pairs, const std::vector<std::int64_t>& regionOf, bool skyBox,
              std::int64_t maxZones, LiquidPlan& plan) {
    plan.zones = countZones(brushes, pairs, regionOf, plan.regions, skyBox);
    if (plan.zones <= maxZones) return;
    // Regions already without a zone, the *tele ones, are left out and so do not add to
    // regionsWithoutPortals.
    std::vector<std::size_t> bySize;
    for (std::size_t r = 0; r < plan.regions.size(); ++r)
        if (plan.regions[r].zone) bySize.push_back(r);
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](std::size_t a, std::size_t b) { return plan.regions[a].volume < plan.regions[b].volume; });
    // Counted afresh each time because one region can free several zones, or none when it touches
    // nothing unzoned. If the air alone is over the limit, every region loses its zone and
    // plan.zones stays above maxZones.
    for (std::size_t r : bySize) {
        if (plan.zones <= maxZones) break;
        plan.regions[r].zone = false;
        ++plan.regionsWithoutPortals;
        plan.zones = countZones(brushes, pairs, regionOf, plan.regions, skyBox);
    }
}

// A sheet on regions keeps its portal while one of them still holds a zone.
void keepPortals(const std::vector<std::vector<std::size_t>>& sheetRegions, LiquidPlan& plan) {
    for (std::size_t s = 0; s < plan.sheets.size(); ++s) {
        LiquidSheet& sheet = plan.sheets[s];
        // A sheet whose probes found no brush keeps the portal it has, and a *tele sheet never
        // gains one, even on a region that is zoned.
        if (!sheet.portal || sheetRegions[s].empty()) continue;
        bool any = false;
        for (std::size_t r : sheetRegions[s]) any = any || plan.regions[r].zone;
        sheet.portal = any;
    }
}

}  // namespace

// The order matters: boundRegions must clear the *tele regions before fitZones counts, and
// keepPortals must see the flags fitZones leaves. The brush pairs are worked out once and serve
// both the regions and the zone counts.
LiquidPlan planLiquids(const openspace::Tree& tree, std::span<const SurfaceFace> faces, std::span<const Brush> brushes,
                       bool skyBox, std::int64_t maxZones) {
    LiquidPlan plan;
    plan.sheets = surfaceSheets(tree, faces);
    const auto pairs = neighbours(tree, brushes);
    const std::vector<std::int64_t> regionOf = joinRegions(brushes, pairs, plan.regions);
    placeZonePoints(tree, brushes, plan.regions);
    const std::vector<std::vector<std::size_t>> sheetRegions = boundRegions(faces, brushes, regionOf, plan);
    fitZones(brushes, pairs, regionOf, skyBox, maxZones, plan);
    keepPortals(sheetRegions, plan);
    return plan;
}

}  // namespace playable
