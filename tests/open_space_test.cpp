// The open space carver on trees built by hand (rooms, a pool, a sky, broken and hostile trees)
// and on every real map of the shared corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "engine/wholemap/open_space.h"
#include "support/brush_checks.h"
#include "support/quake_tree.h"
#include "support/run_binary.h"

namespace {

using namespace openspace;
namespace fs = std::filesystem;

constexpr std::int32_t kSolidLeaf = 0;

// A tree under construction: planes and nodes appended, leaves given up front.
struct Builder {
    std::vector<Plane> planes;
    std::vector<Node> nodes;
    std::vector<Leaf> leaves{{kSolid}};
    float mins[3], maxs[3];

    Builder(std::array<float, 3> lo, std::array<float, 3> hi) {
        for (int k = 0; k < 3; ++k) mins[k] = lo[k], maxs[k] = hi[k];
    }
    std::int32_t leaf(std::int32_t contents) {
        leaves.push_back({contents});
        return -1 - std::int32_t(leaves.size() - 1);
    }
    static std::int32_t leafChild(std::int32_t index) { return -1 - index; }
    std::int32_t plane(float nx, float ny, float nz, float dist) {
        planes.push_back({{nx, ny, nz}, dist});
        return std::int32_t(planes.size() - 1);
    }
    // A node whose children are filled in later; returns its index.
    std::int32_t node(std::int32_t planeIndex, std::int32_t front = 0, std::int32_t back = 0) {
        nodes.push_back({planeIndex, {front, back}});
        return std::int32_t(nodes.size() - 1);
    }
    // The box lo..hi as a chain of six nodes, solid outside, ending in `inside`; returns the
    // chain's first node.
    std::int32_t room(std::array<float, 3> lo, std::array<float, 3> hi, std::int32_t inside) {
        // Planes first, k = 0..5 for x >= lo, x <= hi, y >= lo, ..., z <= hi; then the nodes
        // from the last to the first, so that the first node is the last one made.
        std::int32_t p[6];
        for (int k = 0; k < 6; ++k) {
            const int axis = k / 2;
            p[k] = plane(axis == 0 ? 1.0f : 0, axis == 1 ? 1.0f : 0, axis == 2 ? 1.0f : 0,
                         k % 2 ? hi[std::size_t(axis)] : lo[std::size_t(axis)]);
        }
        std::int32_t next = inside;
        for (int k = 5; k >= 0; --k)  // lower face: inside in front; upper face: inside behind
            next = k % 2 ? node(p[k], leafChild(kSolidLeaf), next) : node(p[k], next, leafChild(kSolidLeaf));
        return next;
    }
    Tree tree(std::int32_t root) const {
        Tree t;
        t.planes = planes;
        t.nodes = nodes;
        t.leaves = leaves;
        t.root = root;
        for (int k = 0; k < 3; ++k) t.mins[k] = mins[k], t.maxs[k] = maxs[k];
        return t;
    }
};

const Settings kDefaults;

// Every brush sound and the output welded; the point agreement on `samples` points.
void expectSound(const Tree& tree, const OpenSpace& os, int samples = 4000) {
    ASSERT_EQ(os.error, "");
    for (std::size_t i = 0; i < os.brushes.size(); ++i)
        EXPECT_EQ(brushFault(os.brushes[i], tree, 16, 0.06, kDefaults.weld), "") << "brush " << i;
    EXPECT_EQ(weldFault(os.brushes, kDefaults.weld), "");
    EXPECT_EQ(pointAgreement(tree, os.brushes, samples, 0.03, false, 1), "");
    EXPECT_EQ(pointAgreement(tree, os.brushes, samples, 0.1, true, 2), "");
    EXPECT_EQ(os.counts.slivers, 0);
    EXPECT_EQ(os.counts.droppedBrushes, 0);
}

using PointSet = std::vector<std::tuple<double, double, double>>;
PointSet pointsOf(const BrushPolygon& p) {
    PointSet s;
    for (const Vec3& v : p.points) s.push_back({v.x, v.y, v.z});
    std::sort(s.begin(), s.end());
    return s;
}
const BrushPolygon* polygonOn(const Brush& b, std::int32_t plane, bool front) {
    for (const BrushPolygon& p : b.polygons)
        if (p.on.plane == plane && p.on.front == front) return &p;
    return nullptr;
}

TEST(OpenSpace, OneRoomIsOneBoxOnItsSixPlanes) {
    Builder b({-16, -16, -16}, {272, 272, 144});
    const std::int32_t root = b.room({0, 0, 0}, {256, 256, 128}, b.leaf(kEmpty));
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    expectSound(tree, os);
    ASSERT_EQ(os.brushes.size(), 1u);
    const Brush& room = os.brushes[0];
    EXPECT_EQ(room.contents, kEmpty);
    EXPECT_FALSE(room.reachesOutside);
    ASSERT_EQ(room.polygons.size(), 6u);
    // x >= 0 is plane 0 with the room in front; z <= 128 is plane 5 with the room behind.
    const BrushPolygon* west = polygonOn(room, 0, true);
    const BrushPolygon* top = polygonOn(room, 5, false);
    ASSERT_TRUE(west && top);
    EXPECT_EQ(pointsOf(*west), (PointSet{{0, 0, 0}, {0, 0, 128}, {0, 256, 0}, {0, 256, 128}}));
    EXPECT_EQ(pointsOf(*top), (PointSet{{0, 0, 128}, {0, 256, 128}, {256, 0, 128}, {256, 256, 128}}));
    // Counter-clockwise from outside: seen from -X, (y, z) turns clockwise.
    const Vec3 n = cross(west->points[1] - west->points[0], west->points[2] - west->points[1]);
    EXPECT_LT(n.x, 0);
    EXPECT_EQ(os.counts.leafRefs, 7);
    EXPECT_EQ(os.counts.openLeaves, 1);
    EXPECT_EQ(os.counts.openLeavesOutside, 0);
    EXPECT_EQ(os.counts.cells, 1);
}

// Room A x 0..128, corridor x 128..256 (y 32..96, z 0..64, its floor sloping up along y near
// the far end), room B x 256..384.
TEST(OpenSpace, TwoRoomsAndACorridorStayThreeBrushes) {
    Builder b({-8, -8, -8}, {392, 136, 136});
    const std::int32_t empty = b.leaf(kEmpty);
    const std::int32_t roomA = b.room({0, 0, 0}, {128, 128, 128}, empty);
    const std::int32_t corridorEnd = b.room({128, 32, 0}, {256, 96, 64}, empty);
    // A ramp: the slanted plane 0.6 y - 0.8 z = 19.2 (through y 32, z 0); open above it.
    const std::int32_t ramp = b.node(b.plane(0, -0.6f, 0.8f, -19.2f), corridorEnd, Builder::leafChild(kSolidLeaf));
    const std::int32_t roomB = b.room({256, 0, 0}, {384, 128, 128}, empty);
    const std::int32_t x256 = b.node(b.plane(1, 0, 0, 256), roomB, ramp);
    const std::int32_t root = b.node(b.plane(1, 0, 0, 128), x256, roomA);
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    expectSound(tree, os);
    EXPECT_EQ(os.counts.cells, 3);
    EXPECT_EQ(os.brushes.size(), 3u);
    EXPECT_EQ(os.counts.openLeavesOutside, 0);
}

// Room 0..256 x 0..256 x 0..128 split at x = 128: air on the left; on the right water below
// z = 120 and slime above it, each in two cells either side of y = 128 (two subtrees), which
// share whole faces and merge; water and slime stay apart from each other and from the air.
TEST(OpenSpace, WaterStaysApartFromAirAndItsCellsMerge) {
    Builder b({-8, -8, -8}, {264, 264, 136});
    const std::int32_t air = b.leaf(kEmpty), water = b.leaf(kWater), slime = b.leaf(kSlime);
    const std::int32_t y128 = b.plane(0, 1, 0, 128), z120 = b.plane(0, 0, 1, 120);
    const std::int32_t lowY = b.node(z120, slime, water), highY = b.node(z120, slime, water);
    const std::int32_t x128 = b.plane(1, 0, 0, 128);
    const std::int32_t tank = b.node(x128, b.node(y128, highY, lowY), air);
    const std::int32_t root = b.room({0, 0, 0}, {256, 256, 128}, tank);
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    expectSound(tree, os);
    EXPECT_EQ(os.counts.openLeaves, 5);
    EXPECT_EQ(os.counts.cells, 5);
    ASSERT_EQ(os.brushes.size(), 3u);
    std::map<std::int32_t, const Brush*> byContents;
    for (const Brush& br : os.brushes) byContents[br.contents] = &br;
    ASSERT_EQ(byContents.size(), 3u);
    ASSERT_TRUE(byContents.count(kEmpty) && byContents.count(kWater) && byContents.count(kSlime));
    const BrushPolygon* airWall = polygonOn(*byContents[kEmpty], x128, false);
    const BrushPolygon* waterWall = polygonOn(*byContents[kWater], x128, true);
    const BrushPolygon* slimeWall = polygonOn(*byContents[kSlime], x128, true);
    ASSERT_TRUE(airWall && waterWall && slimeWall);
    EXPECT_EQ(pointsOf(*airWall), (PointSet{{128, 0, 0}, {128, 0, 128}, {128, 256, 0}, {128, 256, 128}}));
    EXPECT_EQ(pointsOf(*waterWall), (PointSet{{128, 0, 0}, {128, 0, 120}, {128, 256, 0}, {128, 256, 120}}));
    EXPECT_EQ(pointsOf(*slimeWall), (PointSet{{128, 0, 120}, {128, 0, 128}, {128, 256, 120}, {128, 256, 128}}));
    EXPECT_EQ(byContents[kWater]->polygons.size(), 6u);

    // The merge's tests and rebuilds count against the work limit as the cuts do: a limit the
    // cuts alone keep within stops the merge.
    Settings unmerged;
    unmerged.merge = false;
    const OpenSpace cutOnly = carveOpenSpace(tree, unmerged);
    ASSERT_EQ(cutOnly.error, "");
    EXPECT_EQ(cutOnly.brushes.size(), 5u);
    EXPECT_GT(os.counts.work, cutOnly.counts.work);
    Settings tight;
    tight.maxWork = cutOnly.counts.work;
    EXPECT_EQ(carveOpenSpace(tree, tight).error, "merging the cells needs more than " +
                                                     std::to_string(cutOnly.counts.work) + " point tests and cuts");
    tight.maxWork = os.counts.work;
    EXPECT_EQ(carveOpenSpace(tree, tight).brushes.size(), 3u);
}

// Two cells of different contents split by a slanted plane share a face with the same points,
// bit for bit, in the opposite order.
TEST(OpenSpace, NeighboursShareTheirFacePointsExactly) {
    Builder b({-8, -8, -8}, {264, 264, 136});
    const std::int32_t slant = b.plane(0.6f, 0.8f, 0, 150.3f);
    const std::int32_t cut = b.node(slant, b.leaf(kWater), b.leaf(kEmpty));
    const std::int32_t root = b.room({0, 0, 0}, {256, 256, 128}, cut);
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    expectSound(tree, os);
    ASSERT_EQ(os.brushes.size(), 2u);
    const BrushPolygon* a = polygonOn(os.brushes[0], slant, os.brushes[0].contents == kWater);
    const BrushPolygon* c = polygonOn(os.brushes[1], slant, os.brushes[1].contents == kWater);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(pointsOf(*a), pointsOf(*c));
    ASSERT_EQ(a->points.size(), c->points.size());
    std::vector<Vec3> reversed(c->points.rbegin(), c->points.rend());
    auto start = std::find(reversed.begin(), reversed.end(), a->points[0]);
    ASSERT_NE(start, reversed.end());
    std::rotate(reversed.begin(), start, reversed.end());
    EXPECT_TRUE(std::equal(a->points.begin(), a->points.end(), reversed.begin()));
    // The room's walls are on whole numbers: the points there stay exact.
    for (const Vec3& p : a->points) EXPECT_TRUE(p.z == 0 || p.z == 128) << p.z;
}

// A round room of 24 walls: floor and ceiling have 24 corners and go out in pieces of at
// most 16 that still close the brush.
TEST(OpenSpace, PolygonsPastSixteenPointsAreSplitConvexly) {
    Builder b({-300, -300, -8}, {300, 300, 136});
    std::int32_t next = b.leaf(kEmpty);
    for (int k = 0; k < 24; ++k) {
        const double a = 2 * 3.14159265358979 * k / 24;
        // Open inside: behind the plane n . p = 256 for the outward n.
        next = b.node(b.plane(float(std::cos(a)), float(std::sin(a)), 0, 256), Builder::leafChild(kSolidLeaf), next);
    }
    next = b.node(b.plane(0, 0, 1, 128), Builder::leafChild(kSolidLeaf), next);
    const std::int32_t root = b.node(b.plane(0, 0, 1, 0), next, Builder::leafChild(kSolidLeaf));
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    expectSound(tree, os);
    ASSERT_EQ(os.brushes.size(), 1u);
    EXPECT_EQ(os.counts.splitPolygons, 2);
    int floorPoints = 0, floorPieces = 0;
    for (const BrushPolygon& p : os.brushes[0].polygons)
        if (p.on.plane == 24 + 1) ++floorPieces, floorPoints += int(p.points.size());
    EXPECT_EQ(floorPieces, 2);
    EXPECT_EQ(floorPoints, 24 + 2);  // the diagonal's two ends are in both pieces
}

TEST(OpenSpace, SkyIsNotCarved) {
    Builder b({-8, -8, -8}, {264, 264, 264});
    const std::int32_t empty = b.leaf(kEmpty), sky = b.leaf(kSky);
    // Room 0..256 cubed; above z = 128 the room is sky.
    const std::int32_t ceiling = b.node(b.plane(0, 0, 1, 128), sky, empty);
    const std::int32_t root = b.room({0, 0, 0}, {256, 256, 256}, ceiling);
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    expectSound(tree, os);
    ASSERT_EQ(os.brushes.size(), 1u);
    EXPECT_EQ(os.counts.openLeaves, 1);
    double top = -1;
    for (const BrushPolygon& p : os.brushes[0].polygons)
        for (const Vec3& v : p.points) top = std::max(top, v.z);
    EXPECT_EQ(top, 128);
}

// A leaking map: the room's east wall is missing, so the open leaf runs past the box and is
// carved only up to it.
TEST(OpenSpace, OpenLeavesPastTheBoxAreCountedAndCut) {
    Builder b({-8, -8, -8}, {264, 264, 136});
    const std::int32_t empty = b.leaf(kEmpty), outside = b.leaf(kEmpty);
    const std::int32_t east = b.node(b.plane(1, 0, 0, 256), outside, empty);
    const std::int32_t root = b.room({0, 0, 0}, {300, 256, 128}, east);  // 300: the wall is past the box
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    expectSound(tree, os);
    EXPECT_EQ(os.counts.openLeaves, 2);
    EXPECT_EQ(os.counts.openLeavesOutside, 1);
    ASSERT_EQ(os.brushes.size(), 2u);  // outside cells stay apart from inside ones
    int reaching = 0;
    for (const Brush& br : os.brushes) {
        if (!br.reachesOutside) continue;
        ++reaching;
        double east_ = -1;
        for (const BrushPolygon& p : br.polygons)
            for (const Vec3& v : p.points) east_ = std::max(east_, v.x);
        EXPECT_EQ(east_, 264);
        EXPECT_NE(polygonOn(br, boxFaceRef(1), false), nullptr);
    }
    EXPECT_EQ(reaching, 1);
}

TEST(OpenSpace, BrokenTreesAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        void (*breakIt)(Builder&, std::int32_t& root);
        std::string error;
    };
    const Case cases[] = {
        {"child node past the table", [](Builder& b, std::int32_t&) { b.nodes[2].children[1] = 99; },
         "node 2 back child is node 99, past the 6 nodes"},
        {"leaf past the table", [](Builder& b, std::int32_t&) { b.nodes[5].children[0] = -40; },
         "node 5 front child is leaf 39, past the 2 leaves"},
        {"plane past the table", [](Builder& b, std::int32_t&) { b.nodes[3].plane = 6; },
         "node 3: plane 6 is not in the plane table (6 planes)"},
        {"plane without direction", [](Builder& b, std::int32_t&) { b.planes[1].normal[0] = 0; },
         "node 4: plane 1 has a normal of length 0.000000"},
        {"plane not finite", [](Builder& b, std::int32_t&) { b.planes[2].dist = INFINITY; },
         "node 3: plane 2 is not finite"},
        {"cycle", [](Builder& b, std::int32_t&) { b.nodes[1].children[1] = 4; },
         "node 1 back child leads back to node 4: a cycle"},
        {"self loop", [](Builder& b, std::int32_t&) { b.nodes[0].children[0] = 0; },
         "node 0 front child leads back to node 0: a cycle"},
        {"two paths", [](Builder& b, std::int32_t&) { b.nodes[3].children[1] = 1; },
         "node 2 back child is node 1, already reached from node 3: not a tree"},
        {"root past the table", [](Builder&, std::int32_t& root) { root = 6; },
         "root node 6 is not in the node table (6 nodes)"},
        {"root a leaf", [](Builder&, std::int32_t& root) { root = -1; }, "root node -1 is not in the node table (6 nodes)"},
        {"box inverted", [](Builder& b, std::int32_t&) { b.mins[1] = 300; }, "the box is inverted on axis 1"},
        {"box not finite", [](Builder& b, std::int32_t&) { b.maxs[2] = NAN; }, "the box is not finite or lies beyond 1e6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b({-8, -8, -8}, {264, 264, 136});
        std::int32_t root = b.room({0, 0, 0}, {256, 256, 128}, b.leaf(kEmpty));
        ASSERT_EQ(root, 5);  // the chain is built from the last node to the first
        ASSERT_EQ(checkTree(b.tree(root)).error, "");
        c.breakIt(b, root);
        const Tree tree = b.tree(root);
        EXPECT_EQ(checkTree(tree).error, c.error);
        const OpenSpace os = carveOpenSpace(tree);
        EXPECT_EQ(os.error, c.error);
        EXPECT_TRUE(os.brushes.empty());
    }
}

// The checks above must bite: a room brush broken one way at a time.
TEST(OpenSpace, BrushChecksCatchBrokenBrushes) {
    Builder b({-16, -16, -16}, {272, 272, 144});
    const std::int32_t root = b.room({0, 0, 0}, {256, 256, 128}, b.leaf(kEmpty));
    const Tree tree = b.tree(root);
    const OpenSpace os = carveOpenSpace(tree);
    ASSERT_EQ(os.brushes.size(), 1u);
    ASSERT_EQ(brushFault(os.brushes[0], tree, 16, 0.06, kDefaults.weld), "");
    struct Case {
        const char* name;
        void (*breakIt)(Brush&);
        std::string fault;  // start of the message
    };
    const Case cases[] = {
        {"a polygon reversed", [](Brush& br) { std::reverse(br.polygons[2].points.begin(), br.polygons[2].points.end()); },
         "polygon 2: does not face the way its plane says"},
        {"a polygon missing", [](Brush& br) { br.polygons.pop_back(); }, "edge from"},
        {"a point pushed past the diagonal",
         [](Brush& br) {
             std::vector<Vec3>& q = br.polygons[0].points;
             const Vec3 c = 0.5 * (q[0] + q[2]);
             q[1] = c + 0.2 * (c - q[1]);
         },
         "polygon 0: not convex"},
        {"a short side", [](Brush& br) { br.polygons[1].points.insert(br.polygons[1].points.begin() + 1, br.polygons[1].points[0] + Vec3{0, 0.001, 0}); },
         "polygon 1: "},
        {"seventeen points", [](Brush& br) { br.polygons[3].points.resize(17, br.polygons[3].points[0]); }, "polygon 3: 17 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Brush broken = os.brushes[0];
        c.breakIt(broken);
        const std::string fault = brushFault(broken, tree, 16, 0.06, kDefaults.weld);
        EXPECT_EQ(fault.substr(0, c.fault.size()), c.fault) << fault;
    }
    // Two brushes whose points nearly meet: the weld check sees it.
    std::vector<Brush> two{os.brushes[0], os.brushes[0]};
    two[1].polygons[0].points[0] = two[1].polygons[0].points[0] + Vec3{0.01, 0, 0};
    EXPECT_NE(weldFault(two, kDefaults.weld), "");
    EXPECT_EQ(weldFault({os.brushes[0], os.brushes[0]}, kDefaults.weld), "");
    // A brush shrunk by a unit leaves points of the open leaf outside every brush.
    std::vector<Brush> shrunk{os.brushes[0]};
    for (BrushPolygon& p : shrunk[0].polygons)
        for (Vec3& v : p.points) v = Vec3{128, 128, 64} + 0.9 * (v - Vec3{128, 128, 64});
    EXPECT_NE(pointAgreement(tree, shrunk, 2000, 0.1, true, 3), "");
}

// A chain of 200,000 nodes, each moving the floor up a little: refused past maxDepth, carved
// without recursion when allowed, and a two-path ladder (2^n descents) refused at once.
TEST(OpenSpace, HostileDepthIsRefusedOrWalkedWithoutRecursion) {
    constexpr std::int32_t kChain = 200000;
    Builder b({0, 0, 0}, {256, 256, 8192});
    const std::int32_t empty = b.leaf(kEmpty);
    for (std::int32_t i = 0; i < kChain; ++i) {
        const std::int32_t p = b.plane(0, 0, 1, float(i) / 32);
        b.node(p, i + 1 < kChain ? i + 1 : empty, Builder::leafChild(kSolidLeaf));
    }
    const Tree tree = b.tree(0);
    EXPECT_EQ(checkTree(tree).error, "the tree is deeper than 1024 nodes");
    EXPECT_EQ(carveOpenSpace(tree).error, "the tree is deeper than 1024 nodes");
    Settings deep;
    deep.maxDepth = kChain;
    const TreeCheck check = checkTree(tree, deep);
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.depth, kChain);
    EXPECT_EQ(leafAt(tree, {1, 1, 8000}), 1);
    EXPECT_EQ(leafAt(tree, {1, 1, 100}), kSolidLeaf);
    const OpenSpace os = carveOpenSpace(tree, deep);
    ASSERT_EQ(os.error, "");
    ASSERT_EQ(os.brushes.size(), 1u);
    double floor = 1e9;
    for (const BrushPolygon& p : os.brushes[0].polygons)
        for (const Vec3& v : p.points) floor = std::min(floor, v.z);
    EXPECT_EQ(floor, double(kChain - 1) / 32);

    Settings tight = deep;
    tight.maxWork = 1000;
    EXPECT_EQ(carveOpenSpace(tree, tight).error, "the tree needs more than 1000 point cuts");

    for (std::int32_t i = 0; i + 1 < kChain; ++i) b.nodes[std::size_t(i)].children[1] = i + 1;
    EXPECT_EQ(checkTree(b.tree(0), deep).error, "node 0 back child is node 1, already reached from node 0: not a tree");
}

// --- The shared corpus ---

std::vector<fs::path> allCorpusMaps() {
    std::vector<fs::path> maps;
    const fs::path root = fs::path(TARVELON_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return maps;
    for (const auto& dir : fs::directory_iterator(root, ec))
        if (dir.is_directory())
            for (const auto& entry : fs::directory_iterator(dir.path(), ec))
                if (entry.path().extension() == ".bsp") maps.push_back(entry.path());
    std::sort(maps.begin(), maps.end());
    return maps;
}

TEST(OpenSpaceCorpus, EveryRealMapCarvesClosedBrushesThatAgreeWithItsTree) {
    const std::vector<fs::path> maps = allCorpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no real maps: ../shared/corpus (next to the project root) is absent or empty";
    for (const fs::path& map : maps) {
        SCOPED_TRACE(map.filename().string());
        QuakeTree q;
        ASSERT_EQ(readQuakeTree(readFile(map), q), "");
        const Tree tree = q.tree();
        const OpenSpace os = carveOpenSpace(tree);
        ASSERT_EQ(os.error, "");
        EXPECT_GT(os.brushes.size(), 0u);
        EXPECT_LE(os.counts.brushes, os.counts.cells);
        EXPECT_EQ(os.counts.droppedBrushes, 0);
        EXPECT_EQ(os.counts.slivers, 0);
        int faults = 0;
        for (std::size_t i = 0; i < os.brushes.size() && faults < 5; ++i) {
            const std::string fault = brushFault(os.brushes[i], tree, 16, 0.1, kDefaults.weld);
            if (!fault.empty()) ++faults;
            EXPECT_EQ(fault, "") << "brush " << i;
        }
        EXPECT_EQ(weldFault(os.brushes, kDefaults.weld), "");
        int tested = 0;
        EXPECT_EQ(pointAgreement(tree, os.brushes, 3000, 0.03, false, 7, &tested), "");
        EXPECT_GT(tested, 1000);
        EXPECT_EQ(pointAgreement(tree, os.brushes, 1000, 0.1, true, 8), "");
    }
}

}  // namespace
