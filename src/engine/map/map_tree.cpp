/*
 * Reads the planes, nodes and leaves of a map's BSP tree, keeping only the fields the tree uses.
 * readMapTree picks record sizes and the lump limit from the map's version, then passes each lump
 * through readRecords, which checks its extent and decodes it chunk by chunk. The map's tables
 * must be loaded first, because the lump directory and the world model come from them. The first
 * fault ends the read, and lumps already decoded stay in the tree.
 */
#include "engine/map/map_tree.h"

#include <cstring>
#include <new>

namespace {

// Copied with memcpy because the record is raw bytes, which need not be aligned for a wider type.
std::int32_t i32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::int32_t i16(const std::uint8_t* p) {
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;  // sign kept: a negative child is a leaf
}
float f32(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads lump `lump` of `recordSize`-byte records, calling take(bytes, index) for each, in
// bounded chunks.
template <class T, class Take>
MapLoadFault readRecords(const MapSource& source, std::uint64_t fileSize, const LumpEntry& entry, std::int64_t limit,
                         std::size_t recordSize, std::vector<T>& out, Take take) {
    if (entry.length < 0 || entry.length >= limit) return MapLoadFault::tableUnusable;
    // Bytes that do not fill a whole record are ignored: 50 bytes of 20-byte records make 2.
    const std::size_t n = static_cast<std::uint32_t>(entry.length) / recordSize;
    // An empty lump passes whatever its offset says, as nothing will be read from it.
    if (n != 0 && !extentInside(entry.offset, n * recordSize, fileSize)) return MapLoadFault::tableUnusable;
    try {
        out.assign(n, T{});
        constexpr std::size_t kChunk = 4096;
        // The buffer holds one chunk at most, so 10000 records arrive as 4096, 4096 and 1808. The
        // vector itself is sized for all n beforehand.
        std::vector<std::uint8_t> buffer(std::min(n, kChunk) * recordSize);
        for (std::size_t at = 0; at < n; at += kChunk) {
            const std::size_t part = std::min(kChunk, n - at);
            if (!source.read(std::uint64_t(entry.offset) + at * recordSize, buffer.data(), part * recordSize))
                return MapLoadFault::readFailed;
            for (std::size_t i = 0; i < part; ++i) out[at + i] = take(buffer.data() + i * recordSize);
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return MapLoadFault::outOfMemory;
    }
    return MapLoadFault::none;
}

}  // namespace

bsptree::Tree MapTree::tree() const {
    bsptree::Tree t;
    t.planes = planes;
    t.nodes = nodes;
    t.leaves = leaves;
    t.root = root;
    for (int i = 0; i < 3; ++i) {
        t.mins[i] = mins[i];
        t.maxs[i] = maxs[i];
    }
    return t;
}

MapLoadFault readMapTree(const MapSource& source, const Map& map, MapTree& tree) {
    MapLayout layout = MapLayout::v29;
    if (!layoutOf(map.version, layout)) return MapLoadFault::otherVersion;
    const std::int64_t size = source.size();
    if (size < 0) return MapLoadFault::sizeUnknown;
    const auto fileSize = static_cast<std::uint64_t>(size);
    const bool wide = layout == MapLayout::bsp2 || layout == MapLayout::bsp2psb;
    const std::int64_t limit = wide ? kWideLumpLimit : kLumpLengthLimit;
    // Tested before any lump is read, since the root and bounds at the end come from models[0].
    if (map.modelCount < 1 || !map.models) return MapLoadFault::tableUnusable;

    MapLoadFault fault = readRecords(source, fileSize, map.lumps[kPlaneLump], limit, 20, tree.planes,
                                     [](const std::uint8_t* p) {
                                         // The last 4 bytes of the 20-byte record are skipped; the
                                         // tree needs only the normal and the distance.
                                         return bsptree::Plane{{f32(p), f32(p + 4), f32(p + 8)}, f32(p + 12)};
                                     });
    if (fault != MapLoadFault::none) return fault;
    // Nodes: plane first in every layout; children int16 in 29 and 30, int32 in the wide ones.
    const std::size_t nodeSize = layout == MapLayout::bsp2 ? 44 : layout == MapLayout::bsp2psb ? 32 : 24;
    fault = readRecords(source, fileSize, map.lumps[kNodeLump], limit, nodeSize, tree.nodes,
                        [wide](const std::uint8_t* p) {
                            // Both wide layouts begin with the same 12 bytes, so one decoder
                            // serves their 44-byte and 32-byte nodes; the size matters only for
                            // the step to the next record.
                            return wide ? bsptree::Node{i32(p), {i32(p + 4), i32(p + 8)}}
                                        : bsptree::Node{i32(p), {i16(p + 4), i16(p + 6)}};
                        });
    if (fault != MapLoadFault::none) return fault;
    const std::size_t leafSize = layout == MapLayout::bsp2 ? 44 : layout == MapLayout::bsp2psb ? 32 : 28;
    // Only the leaf's first int32 is kept, and it sits at offset 0 in each of the three sizes.
    fault = readRecords(source, fileSize, map.lumps[kLeafLump], limit, leafSize, tree.leaves,
                        [](const std::uint8_t* p) { return bsptree::Leaf{i32(p)}; });
    if (fault != MapLoadFault::none) return fault;
    const MapModel& world = map.models[0];
    // Root and bounds are set only after all three lumps succeed; on a fault they keep the values
    // the caller's tree had.
    tree.root = world.headNodes[0];
    const float lo[3] = {world.mins.x, world.mins.y, world.mins.z};
    const float hi[3] = {world.maxs.x, world.maxs.y, world.maxs.z};
    for (int i = 0; i < 3; ++i) {
        tree.mins[i] = lo[i];
        tree.maxs[i] = hi[i];
    }
    return MapLoadFault::none;
}
