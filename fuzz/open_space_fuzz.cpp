// libFuzzer target: the input is a small BSP tree (planes, nodes, leaves, a box) in a compact
// byte layout. It is checked and carved with tight budgets. It aborts when a carve that
// succeeds gives a brush that is not closed (every directed edge once, its reverse once), a
// polygon outside 3..16 points, or a point that is not finite or lies outside the box.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/wholemap/open_space.h"

namespace {

void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "open_space_fuzz: %s\n", what.c_str());
    std::abort();
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    std::uint8_t u8() { return at < size ? data[at++] : 0; }
    std::int16_t i16() { return std::int16_t(std::uint16_t(u8() | u8() << 8)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace openspace;
    Reader r{data, size};
    // Counts, then the box as six int16, planes as a direction of three int8 and an int16
    // distance, nodes as a plane byte (past the count now and then) and two int16 children,
    // leaves as one contents byte each.
    const std::size_t planeCount = 1 + r.u8() % 48, nodeCount = 1 + r.u8(), leafCount = 1 + r.u8() % 16;
    Tree tree;
    for (int k = 0; k < 3; ++k) {
        const float a = r.i16(), b = r.i16();
        tree.mins[k] = std::min(a, b);
        tree.maxs[k] = std::max(a, b);
    }
    std::vector<Plane> planes(planeCount);
    for (Plane& p : planes) {
        float n[3] = {float(std::int8_t(r.u8())), float(std::int8_t(r.u8())), float(std::int8_t(r.u8()))};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k) p.normal[k] = len > 0 ? n[k] / len : float(k == 0);
        p.dist = float(r.i16()) / 4;
    }
    std::vector<Node> nodes(nodeCount);
    for (Node& n : nodes) {
        n.plane = std::int32_t(r.u8()) - 2;
        n.children[0] = r.i16() % 300;
        n.children[1] = r.i16() % 300;
    }
    std::vector<Leaf> leaves(leafCount);
    for (Leaf& l : leaves) l.contents = -1 - std::int32_t(r.u8() % 7);
    tree.planes = planes;
    tree.nodes = nodes;
    tree.leaves = leaves;
    tree.root = 0;

    Settings s;
    s.maxWork = 2'000'000;
    s.maxLivePoints = 200'000;
    const OpenSpace os = carveOpenSpace(tree, s);
    if (!os.error.empty()) return 0;
    const double slack = s.onPlane + s.weld + 1e-6;
    for (const Brush& b : os.brushes) {
        std::map<std::pair<std::tuple<double, double, double>, std::tuple<double, double, double>>, int> edges;
        for (const BrushPolygon& p : b.polygons) {
            require(p.points.size() >= 3 && p.points.size() <= 16, "polygon with " + std::to_string(p.points.size()) + " points");
            for (std::size_t i = 0; i < p.points.size(); ++i) {
                const Vec3 a = p.points[i], c = p.points[(i + 1) % p.points.size()];
                require(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z), "point not finite");
                require(a.x >= tree.mins[0] - slack && a.y >= tree.mins[1] - slack && a.z >= tree.mins[2] - slack &&
                            a.x <= tree.maxs[0] + slack && a.y <= tree.maxs[1] + slack && a.z <= tree.maxs[2] + slack,
                        "point outside the box");
                ++edges[{{a.x, a.y, a.z}, {c.x, c.y, c.z}}];
            }
        }
        for (const auto& [e, count] : edges) {
            require(count == 1, "an edge twice in one brush");
            auto it = edges.find({e.second, e.first});
            require(it != edges.end() && it->second == 1, "an edge without its reverse: the brush is not closed");
        }
    }
    return 0;
}
