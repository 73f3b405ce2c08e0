// Records the engine works on. Vertices, texture projections, lump entries and models are
// stored alike by every Quake map layout; edges and faces come in the kit's wide form, which
// holds what every layout can store. The classic program keeps its own edge, face and model
// records exactly as a version 29 file stores them (bsp/records.h) and hands them to the same
// templates through ClassicRecords.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "records are read byte for byte: the host must be little-endian");

struct Vector3 {
    float x, y, z;  // default construction leaves them unset, like the file's bytes
};

struct LumpEntry {
    std::int32_t offset;  // from the start of the file
    std::int32_t length;  // in bytes
};

struct BspTexInfo {
    Vector3 sAxis;
    float sOffset;
    Vector3 tAxis;
    float tOffset;
    std::int32_t mipTex;  // texture directory index, compared as unsigned
    std::int32_t flags;   // nonzero: sky, liquid or another special surface
};

// The model record as every layout stores it, without the classic program's operations.
struct MapModel {
    Vector3 mins;
    Vector3 maxs;
    Vector3 origin;
    std::int32_t headNodes[4];  // [0]: the root of the model's drawing tree
    std::int32_t visLeaves;
    std::int32_t firstFace;
    std::int32_t numFaces;
};

struct MapEdge {
    std::uint32_t vertex0;  // start when walked forward
    std::uint32_t vertex1;  // start when walked backward
};
// An edge as versions 29 and 30 store it: the kit keeps those as they are.
struct MapNarrowEdge {
    std::uint16_t vertex0, vertex1;
};

struct MapFace {
    std::int32_t plane;
    std::int32_t side;
    std::int32_t firstEdge;  // first entry in surfEdges
    std::int32_t numEdges;   // consecutive surfEdges entries, also the vertex count
    std::int32_t texInfo;    // index into texInfos, compared as unsigned
};

// The kit's tables: every record the map holds can be named.
struct MapRecords {
    using Edge = MapEdge;
    using Face = MapFace;
    using Model = MapModel;
    static constexpr bool kAsStored = false;  // widened from the file's records
};

static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, y) == 4 && offsetof(Vector3, z) == 8,
              "vector is three packed floats");
static_assert(sizeof(LumpEntry) == 8, "lump directory entry is 8 bytes");
static_assert(sizeof(BspTexInfo) == 40 && offsetof(BspTexInfo, sOffset) == 12 &&
                  offsetof(BspTexInfo, tAxis) == 16 && offsetof(BspTexInfo, tOffset) == 28 &&
                  offsetof(BspTexInfo, mipTex) == 32 && offsetof(BspTexInfo, flags) == 36,
              "texture projection record is 40 bytes");
static_assert(sizeof(MapModel) == 64 && offsetof(MapModel, maxs) == 12 && offsetof(MapModel, headNodes) == 36 &&
                  offsetof(MapModel, firstFace) == 56 && offsetof(MapModel, numFaces) == 60,
              "model record is 64 bytes");
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_trivially_copyable_v<BspTexInfo> &&
                  std::is_trivially_copyable_v<MapModel>,
              "records are read whole");
