// Hull 0's drawing tree of a loaded map (planes, nodes, leaves and model 0's root and box), read
// from the same source as the tables, for the open space carver. Every layout of the family:
// nodes and leaves are widened as they are read, so the carver never sees how they were stored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/map/map_load.h"

// The tree as the carver and the checks read it: plain views, whatever the layout stored.
namespace bsptree {

struct Plane {
    float normal[3];
    float dist;
};
struct Node {
    std::int32_t plane;
    std::int32_t children[2];  // [0] front (d >= 0), [1] back; >= 0 a node, < 0 the leaf -1 - child
};
struct Leaf {
    std::int32_t contents;
};
struct Tree {
    std::span<const Plane> planes;
    std::span<const Node> nodes;
    std::span<const Leaf> leaves;
    std::int32_t root = 0;  // model 0's headnode[0]
    float mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};  // model 0's box
};

enum Contents : std::int32_t { kEmpty = -1, kSolid = -2, kWater = -3, kSlime = -4, kLava = -5, kSky = -6 };
// Where a player can be: empty, water, slime, lava.
inline bool isOpen(std::int32_t contents) { return contents <= kEmpty && contents >= kLava && contents != kSolid; }

}  // namespace bsptree

constexpr int kPlaneLump = 1;
constexpr int kNodeLump = 5;
constexpr int kLeafLump = 10;

struct MapTree {
    std::vector<bsptree::Plane> planes;
    std::vector<bsptree::Node> nodes;
    std::vector<bsptree::Leaf> leaves;
    std::int32_t root = 0;
    float mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};

    // Views into the vectors: valid while this lives unchanged.
    bsptree::Tree tree() const;
};

// Reads the three tables of `map`'s layout from `source` (the one loadMapTables read `map`
// from; map.version and map.lumps are set) and model 0's root and box. Each table must lie
// whole in the file, its length below the layout's lump limit; a map without models is
// tableUnusable. The indices are not checked here: checkTree does that.
MapLoadFault readMapTree(const MapSource& source, const Map& map, MapTree& tree);
