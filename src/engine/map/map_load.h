// Reading a map into tables: what went wrong is returned, nothing is printed. The classic
// program reads version 29 with the records as stored (ClassicRecords). The kit reads every
// layout of the family (29, Half-Life's 30, "BSP2", "2PSB") into MapRecords: the layout is
// chosen once from the first four bytes, each layout's records are widened as they are read,
// and past this reader nothing depends on how the file stored them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/map/extent.h"
#include "engine/map/map.h"

enum class MapLoadFault {
    none,
    tooShort,       // shorter than the header
    otherVersion,   // not a layout the record set reads; MapTables::version holds the first four bytes
    sizeUnknown,    // the file's size cannot be had (a pipe)
    tableUnusable,  // a table's length is out of range or it lies outside the file
    outOfMemory,
    readFailed      // MapSource::readError() says why
};

// Where a map's bytes come from: an open file read with seek and block reads, or bytes
// already in memory.
class MapSource {
public:
    explicit MapSource(std::FILE* file) : file_(file) {}
    MapSource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // The first `n` bytes of what is left to read: for a file, from where it stands.
    bool readHeader(void* out, std::size_t n);
    // -1 when the size cannot be had.
    std::int64_t size() const;
    bool read(std::uint64_t offset, void* out, std::size_t n) const;
    // After a read that failed: the stream's errno, or 0 when it simply ended early (a file
    // that shrank after its size was asked).
    int readError() const { return readError_; }

private:
    std::FILE* file_ = nullptr;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    mutable int readError_ = 0;  // the reads are const to their callers, which share one source
};

// The layouts of the family, by their first four bytes read as a little-endian int32.
enum class MapLayout : std::uint8_t { v29, v30, bsp2, bsp2psb };
constexpr std::int32_t kHalfLifeVersion = 30;
constexpr std::int32_t kBsp2Magic = 844124994;    // "BSP2"
constexpr std::int32_t k2psbMagic = 1112756274;   // "2PSB"
// Lumps of the wide layouts may be larger: they exist because maps outgrew version 29. The
// bound keeps a hostile header from asking for more memory than a real map needs.
constexpr std::int64_t kWideLumpLimit = std::int64_t(1) << 27;

inline bool layoutOf(std::int32_t version, MapLayout& layout) {
    switch (version) {
    case kBspVersion: layout = MapLayout::v29; return true;
    case kHalfLifeVersion: layout = MapLayout::v30; return true;
    case kBsp2Magic: layout = MapLayout::bsp2; return true;
    case k2psbMagic: layout = MapLayout::bsp2psb; return true;
    default: return false;
    }
}

namespace map_load_detail {

// How versions 29 and 30 store a face, which the kit widens.
struct StoredFace {
    std::int16_t plane, side;
    std::int32_t firstEdge;
    std::uint16_t numEdges, texInfo;
    std::uint8_t styles[4];
    std::int32_t lightOffset;
};
static_assert(sizeof(MapNarrowEdge) == 4 && sizeof(StoredFace) == 20, "version 29 record sizes");

// How "BSP2" and "2PSB" store a face: every 16-bit field of version 29 widened to 32 bits.
// Their edges are MapEdge as stored.
struct StoredWideFace {
    std::int32_t plane, side;
    std::int32_t firstEdge;
    std::int32_t numEdges, texInfo;
    std::uint8_t styles[4];
    std::int32_t lightOffset;
};
static_assert(sizeof(StoredWideFace) == 28 && sizeof(MapEdge) == 8, "wide record sizes");

inline MapFace widen(const StoredFace& f) { return {f.plane, f.side, f.firstEdge, f.numEdges, f.texInfo}; }
inline MapFace widen(const StoredWideFace& f) { return {f.plane, f.side, f.firstEdge, f.numEdges, f.texInfo}; }

// One table: the whole of it must lie in the file, but records past `reachable` are not read,
// as no index can name them. Records kept as stored are read in one block into one allocation;
// widened ones go through a bounded buffer.
template <class Stored, class Kept>
MapLoadFault readTable(const MapSource& source, std::uint64_t fileSize, const LumpEntry& lump, Table<Kept>& table,
                       std::int32_t& count, std::size_t reachable, std::int64_t limit = kLumpLengthLimit) {
    if (lump.length < 0 || lump.length >= limit) return MapLoadFault::tableUnusable;
    const std::size_t n = static_cast<std::uint32_t>(lump.length) / sizeof(Stored);
    if (n != 0 && !extentInside(lump.offset, n * sizeof(Stored), fileSize)) return MapLoadFault::tableUnusable;
    const std::size_t read = std::min(n, reachable);
    table = makeTable<Kept>(read);
    if (!table) return MapLoadFault::outOfMemory;
    count = static_cast<std::int32_t>(n);
    if (read == 0) return MapLoadFault::none;
    if constexpr (std::is_same_v<Stored, Kept>) {
        return source.read(std::uint64_t(lump.offset), table.get(), read * sizeof(Kept)) ? MapLoadFault::none
                                                                                         : MapLoadFault::readFailed;
    } else {
        constexpr std::size_t kChunk = 4096;
        std::vector<Stored> buffer(std::min(read, kChunk));
        for (std::size_t at = 0; at < read; at += kChunk) {
            const std::size_t part = std::min(kChunk, read - at);
            if (!source.read(std::uint64_t(lump.offset) + at * sizeof(Stored), buffer.data(), part * sizeof(Stored)))
                return MapLoadFault::readFailed;
            for (std::size_t i = 0; i < part; ++i) table[at + i] = widen(buffer[i]);
        }
        return MapLoadFault::none;
    }
}

// Where edges read as EdgeT are kept: the kit's narrow ones apart from the wide.
template <class Edge, class Records>
Table<Edge>& edgeTable(MapTables<Records>& map) {
    if constexpr (std::is_same_v<Edge, MapNarrowEdge>) return map.narrowEdges;
    else return map.edges;
}

template <class Records, class EdgeT, class StoredFaceT>
MapLoadFault readTables(const MapSource& source, std::uint64_t fileSize, MapTables<Records>& map, std::int64_t limit,
                        std::size_t reachable) {
    map.reachableRecords = reachable;
    std::int32_t textureBytes = 0;
    MapLoadFault fault = MapLoadFault::none;
    const auto step = [&](MapLoadFault f) { return (fault = f) == MapLoadFault::none; };
    const LumpEntry* lumps = map.lumps;
    step(readTable<Vector3>(source, fileSize, lumps[kVertexLump], map.vertices, map.vertexCount, reachable, limit)) &&
        step(readTable<EdgeT>(source, fileSize, lumps[kEdgeLump], edgeTable<EdgeT>(map), map.edgeCount, SIZE_MAX,
                              limit)) &&
        step(readTable<std::int32_t>(source, fileSize, lumps[kSurfEdgeLump], map.surfEdges, map.surfEdgeCount,
                                     SIZE_MAX, limit)) &&
        step(readTable<StoredFaceT>(source, fileSize, lumps[kFaceLump], map.faces, map.faceCount, SIZE_MAX, limit)) &&
        step(readTable<typename Records::Model>(source, fileSize, lumps[kModelLump], map.models, map.modelCount,
                                                SIZE_MAX, limit)) &&
        step(readTable<BspTexInfo>(source, fileSize, lumps[kTexInfoLump], map.texInfos, map.texInfoCount, reachable,
                                   limit)) &&
        step(readTable<std::uint8_t>(source, fileSize, lumps[kTextureLump], map.textureData, textureBytes, SIZE_MAX,
                                     limit));
    return fault;
}

}  // namespace map_load_detail

// Fills `map` from the source. On a fault the tables read so far stay as read; the header's
// version and lump directory are set whenever the header could be read.
template <class Records>
MapLoadFault loadMapTables(MapSource& source, MapTables<Records>& map) {
    using namespace map_load_detail;
    std::uint8_t header[kHeaderSize];
    if (!source.readHeader(header, kHeaderSize)) return MapLoadFault::tooShort;
    std::memcpy(&map.version, header, sizeof map.version);
    std::memcpy(map.lumps, header + 4, sizeof map.lumps);
    MapLayout layout = MapLayout::v29;
    if (!layoutOf(map.version, layout) || (Records::kAsStored && layout != MapLayout::v29))
        return MapLoadFault::otherVersion;
    const std::int64_t size = source.size();
    if (size < 0) return MapLoadFault::sizeUnknown;
    const auto fileSize = static_cast<std::uint64_t>(size);
    map.texturePalettes = layout == MapLayout::v30;
    if constexpr (Records::kAsStored) {
        return readTables<Records, typename Records::Edge, typename Records::Face>(source, fileSize, map,
                                                                                  kLumpLengthLimit, kReachableRecords);
    } else {
        if (layout == MapLayout::bsp2 || layout == MapLayout::bsp2psb)
            return readTables<Records, MapEdge, StoredWideFace>(source, fileSize, map, kWideLumpLimit, SIZE_MAX);
        return readTables<Records, MapNarrowEdge, StoredFace>(source, fileSize, map, kLumpLengthLimit,
                                                              kReachableRecords);
    }
}
