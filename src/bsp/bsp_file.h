// The loaded map: header and the seven tables the converter reads. One static instance,
// gBsp, filled by load() and read directly by the record operations of validation and export.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "bsp/records.h"
#include "bsp/table_memory.h"

constexpr std::int32_t kBspVersion = 29;
constexpr std::size_t kHeaderSize = 124;
constexpr int kLumpCount = 15;
constexpr std::int32_t kLumpLengthLimit = 20000000;  // a lump must be shorter than this
constexpr std::size_t kReachableRecords = 65536;

// Lumps the converter reads; the others are skipped.
constexpr int kTextureLump = 2;
constexpr int kVertexLump = 3;
constexpr int kTexInfoLump = 6;
constexpr int kFaceLump = 7;
constexpr int kEdgeLump = 12;
constexpr int kSurfEdgeLump = 13;
constexpr int kModelLump = 14;

class BspFile {
public:
    std::int32_t version;
    LumpEntry lumps[kLumpCount];

    // Edges name vertices and faces name projections by 16-bit index, so of those two tables
    // only the first kReachableRecords records are held; the counts are the file's own.
    std::int32_t vertexCount;
    Table<Vector3> vertices;
    std::int32_t edgeCount;
    Table<BspEdge> edges;
    std::int32_t surfEdgeCount;
    Table<std::int32_t> surfEdges;
    std::int32_t faceCount;
    Table<BspFace> faces;
    std::int32_t modelCount;
    Table<BspModel> models;
    std::int32_t texInfoCount;
    Table<BspTexInfo> texInfos;
    Table<std::uint8_t> textureData;  // lumps[kTextureLump].length bytes

    // 1 when the header is version 29 and every table lies inside the file and was read.
    int load(std::FILE* stream);
    int validate() const;  // validate.cpp
    void listModels() const;  // cli/listing.cpp
    int convertModels() const;  // t3d/export.cpp
    int exportModel(std::int32_t index) const;

    std::uint32_t textureDataLength() const { return static_cast<std::uint32_t>(lumps[kTextureLump].length); }
    // The directory's first field; a lump too short to hold it has no textures.
    std::uint32_t textureCount() const;
};

extern BspFile gBsp;

// A surface edge s > 0 walks edges[s] forward; s <= 0 walks edges[-s] backward, so 0 is
// edge 0 backward. Callers make sure the edge index is inside the table.
inline std::uint32_t surfEdgeIndex(std::int32_t s) {
    return s > 0 ? static_cast<std::uint32_t>(s) : 0u - static_cast<std::uint32_t>(s);
}
inline std::uint16_t surfEdgeStartVertex(const BspEdge* edges, std::int32_t s) {
    const BspEdge& e = edges[surfEdgeIndex(s)];
    return s > 0 ? e.vertex0 : e.vertex1;
}
inline std::uint16_t surfEdgeStartVertex(std::int32_t s) { return surfEdgeStartVertex(gBsp.edges.get(), s); }
inline std::uint16_t surfEdgeEndVertex(std::int32_t s) {
    const BspEdge& e = gBsp.edges[surfEdgeIndex(s)];
    return s > 0 ? e.vertex1 : e.vertex0;
}
