// Reading a version 29 map into tables: what went wrong is returned, nothing is printed.
// The classic program reads the records as stored (ClassicRecords); the kit widens them into
// MapRecords, so that past this reader nothing depends on how the file stored them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/map.h"

enum class MapLoadFault {
    none,
    tooShort,       // shorter than the header
    otherVersion,   // the header's version is not 29; MapTables::version says which
    sizeUnknown,    // the file's size cannot be had (a pipe)
    tableUnusable,  // a table's length is out of range or it lies outside the file
    outOfMemory,
    readFailed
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

private:
    std::FILE* file_ = nullptr;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

// 1 when [offset, offset + bytes) lies in the file; compare with what is left, a sum could wrap.
inline int extentInside(std::int32_t offset, std::uint64_t bytes, std::uint64_t fileSize) {
    return offset >= 0 && std::uint64_t(offset) <= fileSize && bytes <= fileSize - std::uint64_t(offset);
}

namespace map_load_detail {

// How version 29 stores the two records the kit widens.
struct StoredEdge {
    std::uint16_t vertex0, vertex1;
};
struct StoredFace {
    std::int16_t plane, side;
    std::int32_t firstEdge;
    std::uint16_t numEdges, texInfo;
    std::uint8_t styles[4];
    std::int32_t lightOffset;
};
static_assert(sizeof(StoredEdge) == 4 && sizeof(StoredFace) == 20, "version 29 record sizes");

inline MapEdge widen(const StoredEdge& e) { return {e.vertex0, e.vertex1}; }
inline MapFace widen(const StoredFace& f) { return {f.plane, f.side, f.firstEdge, f.numEdges, f.texInfo}; }

// One table: the whole of it must lie in the file, but records past `reachable` are not read,
// as no index can name them. Records kept as stored are read in one block into one allocation;
// widened ones go through a bounded buffer.
template <class Stored, class Kept>
MapLoadFault readTable(const MapSource& source, std::uint64_t fileSize, const LumpEntry& lump, Table<Kept>& table,
                       std::int32_t& count, std::size_t reachable) {
    if (lump.length < 0 || lump.length >= kLumpLengthLimit) return MapLoadFault::tableUnusable;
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

}  // namespace map_load_detail

// Fills `map` from the source. On a fault the tables read so far stay as read; the header's
// version and lump directory are set whenever the header could be read.
template <class Records>
MapLoadFault loadMapTables(MapSource& source, MapTables<Records>& map) {
    using namespace map_load_detail;
    using StoredEdgeOf = std::conditional_t<Records::kAsStored, typename Records::Edge, StoredEdge>;
    using StoredFaceOf = std::conditional_t<Records::kAsStored, typename Records::Face, StoredFace>;
    std::uint8_t header[kHeaderSize];
    if (!source.readHeader(header, kHeaderSize)) return MapLoadFault::tooShort;
    std::memcpy(&map.version, header, sizeof map.version);
    std::memcpy(map.lumps, header + 4, sizeof map.lumps);
    if (map.version != kBspVersion) return MapLoadFault::otherVersion;
    const std::int64_t size = source.size();
    if (size < 0) return MapLoadFault::sizeUnknown;
    const auto fileSize = static_cast<std::uint64_t>(size);
    const std::size_t reachable = Records::kReachable;

    std::int32_t textureBytes = 0;
    MapLoadFault fault = MapLoadFault::none;
    const auto step = [&](MapLoadFault f) { return (fault = f) == MapLoadFault::none; };
    step(readTable<Vector3>(source, fileSize, map.lumps[kVertexLump], map.vertices, map.vertexCount, reachable)) &&
        step(readTable<StoredEdgeOf>(source, fileSize, map.lumps[kEdgeLump], map.edges, map.edgeCount, SIZE_MAX)) &&
        step(readTable<std::int32_t>(source, fileSize, map.lumps[kSurfEdgeLump], map.surfEdges, map.surfEdgeCount,
                                     SIZE_MAX)) &&
        step(readTable<StoredFaceOf>(source, fileSize, map.lumps[kFaceLump], map.faces, map.faceCount, SIZE_MAX)) &&
        step(readTable<typename Records::Model>(source, fileSize, map.lumps[kModelLump], map.models, map.modelCount,
                                                SIZE_MAX)) &&
        step(readTable<BspTexInfo>(source, fileSize, map.lumps[kTexInfoLump], map.texInfos, map.texInfoCount,
                                   reachable)) &&
        step(readTable<std::uint8_t>(source, fileSize, map.lumps[kTextureLump], map.textureData, textureBytes,
                                     SIZE_MAX));
    return fault;
}
