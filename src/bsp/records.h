// On-disk record types of a version 29 map, used in memory exactly as read.
// Read by the loader (bsp_file.cpp), the validator and the T3D writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/map/records.h"  // Vector3, LumpEntry, BspTexInfo: stored alike by every layout

struct BspEdge {
    std::uint16_t vertex0;  // start when walked forward
    std::uint16_t vertex1;  // start when walked backward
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

// The classic tables for the engine's templates: records as the file stores them.
struct ClassicRecords {
    using Edge = BspEdge;
    using Face = BspFace;
    using Model = BspModel;
    static constexpr bool kAsStored = true;
};

static_assert(sizeof(BspEdge) == 4 && offsetof(BspEdge, vertex1) == 2, "edge record is 4 bytes");
static_assert(sizeof(BspFace) == 20 && offsetof(BspFace, firstEdge) == 4 &&
                  offsetof(BspFace, numEdges) == 8 && offsetof(BspFace, texInfo) == 10,
              "face record is 20 bytes");
static_assert(sizeof(BspModel) == 64 && offsetof(BspModel, maxs) == 12 &&
                  offsetof(BspModel, firstFace) == 56 && offsetof(BspModel, numFaces) == 60,
              "model record is 64 bytes");
static_assert(std::is_trivially_copyable_v<BspEdge> && std::is_trivially_copyable_v<BspFace> &&
                  std::is_trivially_copyable_v<BspModel>,
              "records are read whole");
