// On-disk record types of a version 29 map, used in memory exactly as read.
// Read by the loader (bsp_file.cpp), the validator and the T3D writer.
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

struct BspEdge {
    std::uint16_t vertex0;  // start when walked forward
    std::uint16_t vertex1;  // start when walked backward
};

struct BspTexInfo {
    Vector3 sAxis;
    float sOffset;
    Vector3 tAxis;
    float tOffset;
    std::int32_t mipTex;  // texture directory index, compared as unsigned
    std::int32_t flags;   // nonzero: sky, liquid or another special surface
};

struct BspFace {
    std::uint8_t unused0[4];   // plane number and side: read with the record, never looked at
    std::int32_t firstEdge;    // first entry in surfEdges
    std::uint16_t numEdges;    // consecutive surfEdges entries, also the vertex count
    std::uint16_t texInfo;     // index into texInfos
    std::uint8_t unused12[8];  // light styles and lightmap offset: never looked at
    int isValid() const;
    void writePolygon(class T3dStream& out) const;
};

struct BspModel {
    Vector3 mins;
    Vector3 maxs;
    std::uint8_t unused24[32];  // origin, hull roots and leaf count: never looked at
    std::int32_t firstFace;     // first entry in faces
    std::int32_t numFaces;
    int isValid() const;
    void writePolyList(class T3dStream& out) const;
};

static_assert(sizeof(Vector3) == 12 && offsetof(Vector3, y) == 4 && offsetof(Vector3, z) == 8,
              "vector is three packed floats");
static_assert(sizeof(LumpEntry) == 8, "lump directory entry is 8 bytes");
static_assert(sizeof(BspEdge) == 4 && offsetof(BspEdge, vertex1) == 2, "edge record is 4 bytes");
static_assert(sizeof(BspTexInfo) == 40 && offsetof(BspTexInfo, sOffset) == 12 &&
                  offsetof(BspTexInfo, tAxis) == 16 && offsetof(BspTexInfo, tOffset) == 28 &&
                  offsetof(BspTexInfo, mipTex) == 32 && offsetof(BspTexInfo, flags) == 36,
              "texture projection record is 40 bytes");
static_assert(sizeof(BspFace) == 20 && offsetof(BspFace, firstEdge) == 4 &&
                  offsetof(BspFace, numEdges) == 8 && offsetof(BspFace, texInfo) == 10,
              "face record is 20 bytes");
static_assert(sizeof(BspModel) == 64 && offsetof(BspModel, maxs) == 12 &&
                  offsetof(BspModel, firstFace) == 56 && offsetof(BspModel, numFaces) == 60,
              "model record is 64 bytes");
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_trivially_copyable_v<BspEdge> &&
                  std::is_trivially_copyable_v<BspTexInfo> && std::is_trivially_copyable_v<BspFace> &&
                  std::is_trivially_copyable_v<BspModel>,
              "records are read whole");
