// open_space_bench: carves the open space of real maps and prints, per map, the tree's size, the
// counts at each step (open leaves -> cells -> brushes), the time, and how many brushes fail
// the brush checks of the tests; then the texture pieces: how much of the wall area (polygons
// with solid or sky just outside) lies on a map face, and the time. Figures, not a test.
//
//   open_space_bench [--reps N] [MAP.bsp ...]     (default: every map of ../shared/corpus/*/)
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/wholemap/open_space.h"
#include "engine/wholemap/texture_pieces.h"
#include "support/brush_checks.h"
#include "support/quake_tree.h"

namespace fs = std::filesystem;

namespace {

// Carves each map's open space several times, keeping the shortest time and the last result, then
// examines that result in two passes. The first counts polygons and runs brushFault on each brush;
// the second sorts the map's faces by plane, cuts the brush polygons against the faces of their
// own plane and sums wall and covered area. The map's bytes are read once and serve both
// readQuakeTree and readQuakeFaces. A map whose tree cannot be read or carved gets a line with the
// reason and adds nothing to the totals.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sums the cross products of a triangle fan from pts[0]; for a flat polygon the sum's length is
// twice the area. A unit square gives two products of length 1, so 0.5 * 2 = 1. Fewer than three
// points give 0.
double area(const std::vector<Vec3>& pts) {
    Vec3 n{};
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) n = n + cross(pts[i] - pts[0], pts[i + 1] - pts[0]);
    return 0.5 * std::sqrt(dot(n, n));
}

std::vector<fs::path> corpus() {
    std::vector<fs::path> maps;
    const fs::path root = fs::path(TARVELON_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::error_code ec;
    // With the error code, a missing corpus directory yields an empty loop instead of an
    // exception, and main reports that there are no maps.
    for (const auto& dir : fs::directory_iterator(root, ec))
        if (dir.is_directory())
            for (const auto& e : fs::directory_iterator(dir.path(), ec))
                if (e.path().extension() == ".bsp") maps.push_back(e.path());
    // Directory order is unspecified; sorting keeps the rows in the same order from run to run.
    std::sort(maps.begin(), maps.end());
    return maps;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    bool verbose = false;
    std::vector<fs::path> maps;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--reps") && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--faults"))
            verbose = true;
        else
            maps.push_back(argv[i]);
    }
    if (maps.empty()) maps = corpus();
    if (maps.empty()) {
        std::fprintf(stderr, "no maps given and ../shared/corpus has none\n");
        return 1;
    }
    std::printf("%-28s %7s %6s %6s %6s %7s %6s %6s %5s %5s %5s %8s %9s %6s %7s %6s %7s\n", "map", "nodes", "leaves", "open",
                "outsd", "cells", "brush", "polys", "depth", "round", "faulty", "ms", "us/node", "sliv", "pieces", "wall%", "tex ms");
    // In order: open leaves, cells, brushes, open leaves that reach outside. The additions at the
    // end of the loop and the last printf rely on these positions.
    std::int64_t total[4] = {0, 0, 0, 0};
    for (const fs::path& map : maps) {
        QuakeTree q;
        const std::string bytes = readAll(map);
        const std::string error = readQuakeTree(bytes, q);
        if (!error.empty()) {
            std::printf("%-28s %s\n", map.filename().c_str(), error.c_str());
            continue;
        }
        const openspace::Tree tree = q.tree();
        double best = 1e30;
        openspace::OpenSpace os;
        for (int r = 0; r < reps; ++r) {
            const auto start = std::chrono::steady_clock::now();
            os = openspace::carveOpenSpace(tree);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (!os.error.empty()) {
            std::printf("%-28s refused: %s\n", map.filename().c_str(), os.error.c_str());
            continue;
        }
        std::size_t polys = 0, faulty = 0;
        for (const openspace::Brush& b : os.brushes) {
            polys += b.polygons.size();
            // An empty string means the brush passed. The weld distance comes from default
            // Settings because carveOpenSpace was called without settings of its own.
            const std::string fault = brushFault(b, tree, 16, 0.1, openspace::Settings{}.weld);
            if (!fault.empty()) {
                ++faulty;
                if (verbose) std::printf("  brush %zu: %s\n", std::size_t(&b - os.brushes.data()), fault.c_str());
            }
        }
        // Texture pieces: each polygon against the map faces on its own plane (either side).
        std::vector<QuakeFace> qfaces;
        readQuakeFaces(bytes, qfaces);
        // One list per plane of the tree, so a brush polygon is compared only with faces that
        // share its plane index.
        std::vector<std::vector<openspace::FacePolygon>> byPlane(q.planes.size());
        for (const QuakeFace& f : qfaces) {
            if (f.plane < 0 || std::size_t(f.plane) >= q.planes.size()) continue;
            const openspace::Plane& pl = q.planes[std::size_t(f.plane)];
            // A face on the back of its plane needs normal and distance negated together: (0,0,1)
            // at 64 becomes (0,0,-1) at -64, the same plane facing the other way. Negating only
            // one would move the plane.
            const double sign = f.back ? -1 : 1;
            openspace::FacePolygon mf{{}, {sign * pl.normal[0], sign * pl.normal[1], sign * pl.normal[2]}, sign * pl.dist, f.texture};
            for (const auto& p : f.points) mf.points.push_back({p[0], p[1], p[2]});
            byPlane[std::size_t(f.plane)].push_back(std::move(mf));
        }
        double wall = 0, covered = 0;
        std::size_t pieces = 0;
        // This clock also covers the wall probe and the area sums below, not texturePieces alone.
        const auto texStart = std::chrono::steady_clock::now();
        for (const openspace::Brush& b : os.brushes)
            for (const openspace::BrushPolygon& p : b.polygons) {
                // A negative index means the polygon lies on none of the tree's planes, so byPlane
                // has no entry for it; it counts neither as wall nor in the pieces.
                if (p.on.plane < 0) continue;
                // A wall: half a unit out of the brush from the polygon's middle is not open.
                Vec3 mid{}, n{};
                for (const Vec3& v : p.points) mid = mid + (1.0 / double(p.points.size())) * v;
                for (std::size_t i = 1; i + 1 < p.points.size(); ++i)
                    n = n + cross(p.points[i] - p.points[0], p.points[i + 1] - p.points[0]);
                // Dividing by the length of n makes the step exactly 0.5 whatever the polygon's
                // size. The step leaves the brush only if the points wind so that n faces
                // outwards.
                const Vec3 probe = mid + (0.5 / std::sqrt(dot(n, n))) * n;
                const std::int32_t leaf = openspace::leafAt(tree, probe);
                // A probe for which leafAt gives a negative index is not counted as wall, and the
                // test also guards the lookup in q.leaves.
                const bool isWall = leaf >= 0 && !openspace::isOpen(q.leaves[std::size_t(leaf)].contents);
                if (isWall) wall += area(p.points);
                for (const openspace::TexturePiece& piece : openspace::texturePieces(p, byPlane[std::size_t(p.on.plane)])) {
                    ++pieces;
                    // Pieces are counted for walls and other polygons alike, but area is added
                    // only for pieces of a wall that carry a face, so the percentage has the same
                    // base as wall.
                    if (piece.face >= 0 && isWall) covered += area(piece.points);
                }
            }
        const double texSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - texStart).count();
        const auto& c = os.counts;
        // Seconds times 1e6 over the node count gives microseconds per node: 0.002 s for 1000
        // nodes prints 2.00. A map without wall area prints 0.0 per cent instead of dividing by
        // zero.
        std::printf("%-28s %7zu %6zu %6lld %6lld %7lld %6lld %6zu %5d %5lld %5zu %8.1f %9.2f %6lld %7zu %6.1f %7.1f\n",
                    map.filename().c_str(), q.nodes.size(), q.leaves.size(), (long long)c.openLeaves,
                    (long long)c.openLeavesOutside, (long long)c.cells, (long long)c.brushes, polys, c.depth,
                    (long long)c.mergeRounds, faulty, best * 1e3, best * 1e6 / double(q.nodes.size()),
                    (long long)c.slivers, pieces, wall > 0 ? 100 * covered / wall : 0.0, texSeconds * 1e3);
        total[0] += c.openLeaves, total[1] += c.cells, total[2] += c.brushes, total[3] += c.openLeavesOutside;
    }
    std::printf("total: %lld open leaves -> %lld cells -> %lld brushes; %lld open leaves reach past the box\n",
                (long long)total[0], (long long)total[1], (long long)total[2], (long long)total[3]);
    return 0;
}
