// Reads what the open space carver needs from a version 29 map's raw bytes: planes (lump 1),
// nodes (5), leaves (10) and model 0 (14), and the faces of model 0 as polygons (lumps 3, 6, 7,
// 12, 13). Byte by byte, without the program's record types; for the tests and the benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/wholemap/open_space.h"

struct QuakeTree {
    std::vector<openspace::Plane> planes;
    std::vector<openspace::Node> nodes;
    std::vector<openspace::Leaf> leaves;
    std::int32_t root = 0;
    float mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};

    openspace::Tree tree() const;
};

// Model 0's faces: points in the stored order, the plane index and side, the texture number.
struct QuakeFace {
    std::vector<std::array<double, 3>> points;
    std::int32_t plane = 0;
    bool back = false;  // the face looks along the plane's negative normal
    std::int32_t texture = -1;
    // The projection: s = p . s + s[3], t = p . t + t[3] in texels.
    std::array<double, 4> s{}, t{};
    std::string textureName;       // from lump 2; empty when the directory does not have it
    std::int32_t width = 0, height = 0;
};

// The box of every model (lump 14).
struct QuakeModelBox {
    std::array<double, 3> mins, maxs;
};
std::string readQuakeModels(const std::string& bytes, std::vector<QuakeModelBox>& out);

// Empty string on success, else what is wrong (a lump past the end, a version not 29).
std::string readQuakeTree(const std::string& bytes, QuakeTree& out);
std::string readQuakeFaces(const std::string& bytes, std::vector<QuakeFace>& out);
