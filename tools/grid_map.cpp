/*
 * Turns a grid of cubes into a version 29 map image. fill and addBoxModel record the input; build
 * then cuts the grid into a tree, emits a face for each visible cube side through MapBuilder, and
 * appends the tree's tables to the finished image. The recursion and the face loop share planes_:
 * the tree's cuts go in first and the faces add the planes it lacks, so the plane table can be
 * written out only after both are done.
 */
#include "grid_map.h"

#include <cstring>
#include <map>

namespace {

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void putF(std::vector<std::uint8_t>& b, float f) {
    std::uint32_t v;
    static_assert(sizeof v == sizeof f);
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
// Contents a face can be seen from: empty space and the liquids. Solid and sky emit no faces of
// their own.
bool open(std::int32_t c) { return c == -1 || c == -3 || c == -4 || c == -5; }
bool liquid(std::int32_t c) { return c == -3 || c == -4 || c == -5; }
const char* liquidTexture(std::int32_t c) { return c == -4 ? "*slime" : c == -5 ? "*lava" : "*water"; }

}  // namespace

// Later calls overwrite earlier ones, texture included, so a pool must be filled after the room
// around it if they overlap. The range must lie inside the grid, as the index is not checked here.
// x runs fastest: in a 22 x 10 x 8 grid cube (1, 1, 2) is (2 * 10 + 1) * 22 + 1 = 463.
void GridMap::fill(std::array<int, 3> lo, std::array<int, 3> hi, std::int32_t contents, const std::string& texture) {
    for (int z = lo[2]; z < hi[2]; ++z)
        for (int y = lo[1]; y < hi[1]; ++y)
            for (int x = lo[0]; x < hi[0]; ++x) {
                cells_[std::size_t((z * n_[1] + y) * n_[0] + x)] = contents;
                textures_[std::size_t((z * n_[1] + y) * n_[0] + x)] = texture;
            }
}

std::int32_t GridMap::at(int x, int y, int z) const {
    // Counting the outside as solid gives open cubes on the border a wall without a special case.
    if (x < 0 || y < 0 || z < 0 || x >= n_[0] || y >= n_[1] || z >= n_[2]) return kSolid;
    return cells_[std::size_t((z * n_[1] + y) * n_[0] + x)];
}

int GridMap::addBoxModel(std::array<float, 3> mins, std::array<float, 3> maxs, const std::string& texture) {
    boxModels_.push_back({mins, maxs});
    boxTextures_.push_back(texture);
    // Numbers start at 1 because model 0 is the grid itself; build adds the boxes in this same
    // order, which keeps the returned number true.
    return int(boxModels_.size());
}

// Returns a child reference for the cubes [lo, hi): a node number when >= 0, else leaf -1 - value.
// A single cube is uniform, so the recursion ends.
std::int32_t GridMap::node(std::array<int, 3> lo, std::array<int, 3> hi) {
    const std::int32_t first = at(lo[0], lo[1], lo[2]);
    bool uniform = true;
    for (int z = lo[2]; z < hi[2] && uniform; ++z)
        for (int y = lo[1]; y < hi[1] && uniform; ++y)
            for (int x = lo[0]; x < hi[0] && uniform; ++x) uniform = at(x, y, z) == first;
    if (uniform) {
        if (first == kSolid) return -1;  // leaf 0
        leaves_.push_back(first);
        // With only the solid leaf present, the first open region becomes leaf 1 and returns -2.
        return -1 - std::int32_t(leaves_.size() - 1);
    }
    int axis = 0;
    // The longest axis, the lowest on a tie. A mixed region is at least 2 cubes long there, so the
    // split leaves cubes on both sides: 0 to 5 splits at 2, into 2 and 3 cubes.
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    const int split = (lo[axis] + hi[axis]) / 2;
    std::array<float, 5> plane{0, 0, 0, float(split) * cell_, float(axis)};
    plane[std::size_t(axis)] = 1;
    const std::int32_t planeIndex = std::int32_t(planes_.size());
    planes_.push_back(plane);
    const std::int32_t me = std::int32_t(nodes_.size());
    // The slot is taken before recursing, so the root of a mixed grid is node 0. The children are
    // filled in later by index, since the recursion can reallocate nodes_.
    nodes_.push_back({planeIndex, 0, 0});
    std::array<int, 3> upperLo = lo, lowerHi = hi;
    upperLo[std::size_t(axis)] = split;
    lowerHi[std::size_t(axis)] = split;
    const std::int32_t front = node(upperLo, hi);  // d >= 0: the upper side
    const std::int32_t back = node(lo, lowerHi);
    nodes_[std::size_t(me)][1] = front;
    nodes_[std::size_t(me)][2] = back;
    return me;
}

BspImage GridMap::build() {
    MapBuilder builder;
    builder.addModel();
    const float g = cell_;
    planes_.clear();
    nodes_.clear();
    // Leaf 0 must be the solid leaf, which node returns as -1 without adding one.
    leaves_.assign(1, kSolid);
    node({0, 0, 0}, n_);
    // Each face stores the plane it lies on, as a compiler does; a side the tree does not cut
    // along gets a plane of its own.
    std::map<std::pair<int, float>, int> planeNumbers;
    // Separate branches may cut along the same plane; try_emplace keeps the first number for the
    // faces.
    for (std::size_t i = 0; i < planes_.size(); ++i)
        planeNumbers.try_emplace({int(planes_[i][4]), planes_[i][3]}, int(i));
    const auto planeAt = [this, &planeNumbers](int axis, float dist) {
        const auto [it, added] = planeNumbers.try_emplace({axis, dist}, int(planes_.size()));
        if (added) {
            std::array<float, 5> plane{0, 0, 0, dist, float(axis)};
            plane[std::size_t(axis)] = 1;
            planes_.push_back(plane);
        }
        return it->second;
    };
    // Sides between an open cube and a cube of other contents, clockwise seen from the open one.
    for (int z = 0; z < n_[2]; ++z)
        for (int y = 0; y < n_[1]; ++y)
            for (int x = 0; x < n_[0]; ++x) {
                const std::int32_t c = at(x, y, z);
                if (!open(c)) continue;
                for (int axis = 0; axis < 3; ++axis)
                    for (int dir = -1; dir <= 1; dir += 2) {
                        std::array<int, 3> p{x, y, z};
                        p[std::size_t(axis)] += dir;
                        const std::int32_t other = at(p[0], p[1], p[2]);
                        // Where empty meets water, both cubes pass this test on their own turn,
                        // giving two faces back to back.
                        if (other == c) continue;
                        // A liquid's surface from either side carries the liquid's texture.
                        const int liquidCube = liquid(other) ? 1 : liquid(c) ? 0 : -1;
                        std::string texture = other == kSky ? "sky1" : other == kSolid ? (axis == 2 ? "floor" : "wall") : "";
                        if (texture.empty()) {
                            if (liquidCube < 0) continue;
                            const std::array<int, 3> q = liquidCube ? p : std::array<int, 3>{x, y, z};
                            // In range even for a neighbour: a cube outside the grid reads as
                            // solid and already has its texture.
                            const std::string& own = textures_[std::size_t((q[2] * n_[1] + q[1]) * n_[0] + q[0])];
                            texture = own.empty() ? liquidTexture(liquidCube ? other : c) : own;
                        }
                        // The side's plane and its square, seen from the open cube.
                        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                        // The shared side in grid units. For cube 3 with 32-unit cells, dir 1
                        // gives p = 4 and w = 128; dir -1 gives p = 2, plus 1, and w = 96.
                        const float w = float((dir > 0 ? p[std::size_t(axis)] : p[std::size_t(axis)] + 1)) * g;
                        std::array<float, 3> base{float(x) * g, float(y) * g, float(z) * g};
                        base[std::size_t(axis)] = w;
                        auto corner = [&](int du, int dv) {
                            std::array<float, 3> q = base;
                            q[std::size_t(u)] += float(du) * g;
                            q[std::size_t(v)] += float(dv) * g;
                            return q;
                        };
                        // (u, v, axis) is right-handed: counter-clockwise seen from +axis is
                        // 00, 10, 11, 01. The open cube sees the side from -dir.
                        std::vector<std::array<float, 3>> quad =
                            dir > 0 ? std::vector<std::array<float, 3>>{corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)}
                                    : std::vector<std::array<float, 3>>{corner(0, 0), corner(0, 1), corner(1, 1), corner(1, 0)};
                        const int plane = storePlanes ? planeAt(axis, w) : -1;
                        for (int copy = 0; copy < sideCopies; ++copy) {
                            if (splitSides) {
                                // Both triangles start at corner 0 and keep the quad's winding, so
                                // they face the same way.
                                builder.addFace(0, {quad[0], quad[1], quad[2]}, texture, plane);
                                builder.addFace(0, {quad[0], quad[2], quad[3]}, texture, plane);
                            } else {
                                builder.addFace(0, quad, texture, plane);
                            }
                        }
                    }
            }
    for (std::size_t m = 0; m < boxModels_.size(); ++m) {
        const int model = builder.addModel();
        builder.addBox(model, boxModels_[m][0], boxModels_[m][1], boxTextures_[m]);
    }
    BspImage image = builder.build(texel);
    std::vector<std::uint8_t> planes, nodes, leaves;
    for (const auto& p : planes_) {
        for (int i = 0; i < 4; ++i) putF(planes, p[std::size_t(i)]);
        put32(planes, std::uint32_t(p[4]));
    }
    for (const auto& n : nodes_) {
        put32(nodes, std::uint32_t(n[0]));
        // Children are stored as signed 16-bit values, so the solid leaf's -1 becomes 0xFFFF.
        put16(nodes, std::uint16_t(std::int16_t(n[1])));
        put16(nodes, std::uint16_t(std::int16_t(n[2])));
        for (int i = 0; i < 8; ++i) put16(nodes, 0);  // box and face range: not read
    }
    for (const std::int32_t c : leaves_) {
        put32(leaves, std::uint32_t(c));
        put32(leaves, std::uint32_t(-1));
        for (int i = 0; i < 8; ++i) put16(leaves, 0);
        put32(leaves, 0);
    }
    image.rawLump(1, planes).rawLump(5, nodes).rawLump(10, leaves);
    std::vector<std::uint8_t> text(entities.begin(), entities.end());
    // The entity text ends with a NUL, which counts in the lump's length.
    text.push_back(0);
    image.rawLump(0, text);
    // Byte 36 follows the record's mins, maxs and origin, 12 bytes each. This must come after
    // builder.build, which creates lump 14 and leaves filler here.
    image.putI32(std::size_t(image.lumpOffset(14)) + 36, 0);  // model 0's root: node 0
    return image;
}
