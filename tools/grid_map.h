// Maps of rooms on a grid of cubes for the whole-map tests: each cube has contents (solid by
// default), the faces are the cube sides between open space and solid, sky or another liquid
// (facing into the open side), and hull 0's tree is a k-d tree over the cubes, written byte by
// byte as version 29 stores planes (lump 1), nodes (5) and leaves (10); model 0's headnode[0] is
// node 0. The grid cubes are the ground truth a test compares the carved brushes with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp_image.h"

class GridMap {
public:
    enum Contents : std::int32_t { kEmpty = -1, kSolid = -2, kWater = -3, kSlime = -4, kLava = -5, kSky = -6 };
    GridMap(int nx, int ny, int nz, float cell = 32)
        : n_{nx, ny, nz}, cell_(cell), cells_(std::size_t(nx * ny * nz), kSolid), textures_(cells_.size()) {}

    // Cubes [lo, hi) on each axis. A liquid's surface faces carry `texture` when given, else
    // *water, *slime or *lava by contents (a *tele pool is water with its own texture).
    void fill(std::array<int, 3> lo, std::array<int, 3> hi, std::int32_t contents, const std::string& texture = {});
    std::int32_t at(int x, int y, int z) const;  // outside the grid: solid
    float cell() const { return cell_; }
    const std::array<int, 3>& size() const { return n_; }

    // Brush entities: a box model (returns its model number) and the entity text.
    int addBoxModel(std::array<float, 3> mins, std::array<float, 3> maxs, const std::string& texture);
    std::string entities;
    bool storePlanes = true;   // false: every face stores filler for its plane number
    bool splitSides = false;   // each side as two triangles: twice the faces on the same vertices
    int sideCopies = 1;        // each side stored this many times over (many faces, few nodes)
    BspImage::Texel texel;     // the textures' pixels; empty: every pixel index 0

    BspImage build();

private:
    std::int32_t node(std::array<int, 3> lo, std::array<int, 3> hi);

    std::array<int, 3> n_;
    float cell_;
    std::vector<std::int32_t> cells_;
    std::vector<std::string> textures_;  // per cube, empty: by contents
    std::vector<std::array<std::array<float, 3>, 2>> boxModels_;
    std::vector<std::string> boxTextures_;
    // The tree as it is built.
    std::vector<std::array<float, 5>> planes_;      // normal, dist, type
    std::vector<std::array<std::int32_t, 3>> nodes_;  // plane, front, back
    std::vector<std::int32_t> leaves_{kSolid};
};
