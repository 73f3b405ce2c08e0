// The open space of a Quake map's world as convex brushes: hull 0's BSP tree cut into convex
// cells, open cells of one contents merged where their union stays convex, each written out as
// a closed polyhedron on a map-wide welded vertex set. For the whole-map writer, which carves
// one subtractive brush per result. Plain functions over plain structs: the reader fills a
// Tree from the map's planes, nodes, leaves and model 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/generation/editor_generation.h"
#include "engine/geometry/convex_polyhedron.h"
#include "engine/map/map_tree.h"

namespace openspace {

// The tree's own types are the map reader's; the carver uses them under its own names.
using bsptree::Contents;
using bsptree::isOpen;
using bsptree::kEmpty;
using bsptree::kLava;
using bsptree::kSky;
using bsptree::kSlime;
using bsptree::kSolid;
using bsptree::kWater;
using bsptree::Leaf;
using bsptree::Node;
using bsptree::Plane;
using bsptree::Tree;

struct Settings {
    double onPlane = 0.02;           // a point this near a cutting plane is on it (map units)
    double weld = 1.0 / 64;          // output points this near on every axis become one
    double integerSnap = 1e-3;       // a coordinate this near an integer becomes it
    double collinear = 0.01;         // a point this near the line through its neighbours is on it
    double collapse = 0.5;           // a thin or turned polygon this small becomes one point
    double minArea = 0.004;          // a polygon of less area is collapsed too (0.0073 written at 1.35)
    std::size_t maxPolygonPoints = editorTraits(EditorGeneration::ue1).vertexLimit;
    std::int32_t maxDepth = 1024;    // real maps stay far below; bounds the work per cell
    std::uint64_t maxWork = 400'000'000;      // points handled by the cuts and the merge together
    std::uint64_t maxLivePoints = 16'000'000; // points held by cells waiting to be cut
    double outsideReach = 65536;     // how far past the box open leaves are looked for
    bool merge = true;
};

// checkTree's verdict. The tree is refused when a node or leaf index is out of range, a plane
// index is out of range or its plane is not finite with a unit normal (within 1 %), the box is
// not finite, inverted or beyond 1e6, a descent is deeper than Settings::maxDepth, or a node is
// reached twice: by a cycle, or by two paths (a map compiler writes a tree; two paths to one
// node make the regions ambiguous and the work grow with the number of paths, which a hostile
// file can make exponential in its size). Leaves may be shared: all solid space is leaf 0.
struct TreeCheck {
    std::string error;        // empty: sound
    std::int32_t depth = 0;   // nodes on the longest descent
    std::int64_t nodes = 0;   // nodes reached from the root
};
TreeCheck checkTree(const Tree& tree, const Settings& settings = {});

// The leaf a point lies in: walk from the root, front child when normal . p - dist >= 0 (in
// double). -1 when the walk leaves the tables or passes nodes.size() steps (an unchecked tree).
std::int32_t leafAt(const Tree& tree, Vec3 point);

// A brush polygon: points counter-clockwise seen from outside the brush in the map's own
// right-handed frame, so that (p1 - p0) x (p2 - p1) points out of the brush, into the solid at a
// wall. A map face at that wall is stored clockwise seen from the open space, i.e. in the same
// cyclic order facing the other way: a writer that makes a map face face into open space must
// write a brush polygon in the opposite order to make it face out of the brush. `on` names the
// plane it lies on and the side of it the brush is on (convex_polyhedron.h); several polygons
// share one `on` when a face was split to keep maxPolygonPoints.
struct BrushPolygon {
    std::vector<Vec3> points;
    PlaneRef on;
};
struct Brush {
    std::int32_t contents = kEmpty;
    bool reachesOutside = false;  // cut from an open leaf that reaches past the box
    std::vector<BrushPolygon> polygons;
};

struct CarveCounts {
    std::int64_t leafRefs = 0;           // leaf references in the tree
    std::int64_t openLeaves = 0;         // references to open leaves
    std::int64_t openLeavesOutside = 0;  // of those, leaves reaching past the box (wholly or partly)
    std::int64_t cells = 0;              // open cells inside the box before merging
    std::int64_t brushes = 0;            // brushes written
    std::int64_t mergeRounds = 0;
    std::int64_t droppedBrushes = 0;     // cells that welded down to nothing or lost closure
    std::int64_t droppedPolygons = 0;    // polygons that welded down below three points
    std::int64_t removedPoints = 0;      // collinear points taken out
    std::int64_t collapsedPolygons = 0;  // small polygons made one point
    std::int64_t splitPolygons = 0;      // polygons cut in pieces for maxPolygonPoints
    std::int64_t slivers = 0;            // polygons left thinner than the weld distance
    std::int32_t depth = 0;
    std::uint64_t work = 0;              // points handled by the cuts and the merge (Settings::maxWork)
};
struct OpenSpace {
    std::string error;  // empty: done
    CarveCounts counts;
    std::vector<Brush> brushes;
};

// Every open cell of model 0 within its box as a brush.
// Cells: the box grown by outsideReach is cut down the tree; a subtree of one open contents
// within the box is one cell; an open leaf reaching past the box is counted and cut to it.
// Merging: two cells of one contents (and one reachesOutside) that meet on a plane merge when
// every point of each lies inside (within 2 onPlane) every other face plane of the other; the
// shared faces are then equal and the union is the box cut by the planes of both but the shared
// one, which is how it is rebuilt (its volume checked). Greedy, in plane order, in rounds.
// Work: the points the cuts split, the merge tests against planes and its rebuilds split count
// against maxWork together; past it the carve stops with the reason.
// Points: cut in double, crossing points interpolated from the front end of an edge (exact on
// axial planes); then every coordinate within integerSnap of an integer becomes it, and each
// point becomes the first point of the whole map within `weld` of it on every axis, so that
// points brushes have in common are bit-identical and two distinct points are more than `weld`
// apart: no side is shorter than weld (1/64 = 0.0156 map units, above the editor's 0.015 at any
// scale of 0.96 or more). Slivers: a polygon of diameter up to `collapse` that is thinner than
// weld (twice its area over its longest side), thinner than three times that with less area
// than minArea (the editor drops it), or whose own normal is more than 8 degrees off its
// plane's becomes one point in every brush (a few passes); then a point collinear in every
// polygon holding it goes, polygons left below three points go, and a brush that is not closed
// after that is dropped (counted). counts.slivers counts thin polygons left over.
OpenSpace carveOpenSpace(const Tree& tree, const Settings& settings = {});

}  // namespace openspace
