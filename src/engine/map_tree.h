// Hull 0's drawing tree of a loaded map (planes, nodes, leaves and model 0's root and box), read
// from the same source as the tables, for the open space carver. Every layout of the family:
// nodes and leaves are widened as they are read, so the carver never sees how they were stored.
#pragma once

#include <vector>

#include "engine/map_load.h"
#include "engine/open_space.h"

constexpr int kPlaneLump = 1;
constexpr int kNodeLump = 5;
constexpr int kLeafLump = 10;

struct MapTree {
    std::vector<openspace::Plane> planes;
    std::vector<openspace::Node> nodes;
    std::vector<openspace::Leaf> leaves;
    std::int32_t root = 0;
    float mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};

    // Views into the vectors: valid while this lives unchanged.
    openspace::Tree tree() const;
};

// Reads the three tables of `map`'s layout from `source` (the one loadMapTables read `map`
// from; map.version and map.lumps are set) and model 0's root and box. Each table must lie
// whole in the file, its length below the layout's lump limit; a map without models is
// tableUnusable. The indices are not checked here: checkTree does that.
MapLoadFault readMapTree(const MapSource& source, const Map& map, MapTree& tree);
