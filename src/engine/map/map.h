// A loaded map: the header and the tables the converter reads, in the records of one record
// set (MapRecords for the kit, the file's own for the classic program). Everything that works
// on a map takes one of these as an argument.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/map/records.h"
#include "engine/map/table_memory.h"

constexpr std::int32_t kBspVersion = 29;
constexpr std::size_t kHeaderSize = 124;
constexpr int kLumpCount = 15;
constexpr std::int32_t kLumpLengthLimit = 20000000;  // a lump must be shorter than this
constexpr std::size_t kReachableRecords = 65536;     // what a 16-bit index can name

// Lumps the converter reads; the others are skipped.
constexpr int kTextureLump = 2;
constexpr int kVertexLump = 3;
constexpr int kTexInfoLump = 6;
constexpr int kFaceLump = 7;
constexpr int kEdgeLump = 12;
constexpr int kSurfEdgeLump = 13;
constexpr int kModelLump = 14;

template <class Records>
struct MapTables {
    using Edge = typename Records::Edge;
    using Face = typename Records::Face;
    using Model = typename Records::Model;

    std::int32_t version;
    LumpEntry lumps[kLumpCount];

    // The counts are the file's own; of the vertex and projection tables only the records an
    // index of the file's layout can name are held: kReachableRecords when its edges and faces
    // store 16-bit indices.
    std::int32_t vertexCount;
    Table<Vector3> vertices;
    std::int32_t edgeCount;
    Table<Edge> edges;  // in the kit's records, none where narrowEdges holds them
    std::int32_t surfEdgeCount;
    Table<std::int32_t> surfEdges;
    std::int32_t faceCount;
    Table<Face> faces;
    std::int32_t modelCount;
    Table<Model> models;
    std::int32_t texInfoCount;
    Table<BspTexInfo> texInfos;
    Table<std::uint8_t> textureData;  // lumps[kTextureLump].length bytes
    bool texturePalettes;             // each stored texture carries its own palette (Half-Life)
    std::size_t reachableRecords = kReachableRecords;  // the most vertex or projection records an index names
    // The kit's records of a layout of 16-bit edges keep them as stored: half the memory.
    Table<MapNarrowEdge> narrowEdges;

    std::uint32_t textureDataLength() const { return static_cast<std::uint32_t>(lumps[kTextureLump].length); }
    // The directory's first field; a lump too short to hold it has no textures.
    std::uint32_t textureCount() const {
        if (textureDataLength() < 4) return 0;
        std::uint32_t count;
        std::memcpy(&count, textureData.get(), sizeof count);
        return count;
    }
};

using Map = MapTables<MapRecords>;

// A surface edge s > 0 walks edges[s] forward; s <= 0 walks edges[-s] backward, so 0 is
// edge 0 backward. Callers make sure the edge index is inside the table.
inline std::uint32_t surfEdgeIndex(std::int32_t s) {
    return s > 0 ? static_cast<std::uint32_t>(s) : 0u - static_cast<std::uint32_t>(s);
}
template <class Edge>
std::uint32_t surfEdgeStartVertex(const Edge* edges, std::int32_t s) {
    const Edge& e = edges[surfEdgeIndex(s)];
    return s > 0 ? e.vertex0 : e.vertex1;
}
template <class Edge>
std::uint32_t surfEdgeEndVertex(const Edge* edges, std::int32_t s) {
    const Edge& e = edges[surfEdgeIndex(s)];
    return s > 0 ? e.vertex1 : e.vertex0;
}

// A face's corners in stored order: corner k starts the face's k-th edge reference. The one
// way the writer, the structural check and the sheet walk a face; the check makes sure of
// the indices before anything else follows them.
template <class Records>
class FaceCorners {
public:
    FaceCorners(const MapTables<Records>& map, const typename Records::Face& face)
        : edges_(map.edges.get()),
          narrow_(Records::kAsStored ? nullptr : map.narrowEdges.get()),
          refs_(map.surfEdges.get() + face.firstEdge),
          count_(int(face.numEdges)) {}
    int size() const { return count_; }
    std::int32_t edgeRef(int k) const { return refs_[k]; }
    std::uint32_t operator[](int k) const {
        if constexpr (!Records::kAsStored)
            if (narrow_) return surfEdgeStartVertex(narrow_, refs_[k]);
        return surfEdgeStartVertex(edges_, refs_[k]);
    }
    std::uint32_t end(int k) const {
        if constexpr (!Records::kAsStored)
            if (narrow_) return surfEdgeEndVertex(narrow_, refs_[k]);
        return surfEdgeEndVertex(edges_, refs_[k]);
    }

private:
    const typename Records::Edge* edges_;
    const MapNarrowEdge* narrow_;
    const std::int32_t* refs_;
    int count_;
};
template <class Records>
FaceCorners(const MapTables<Records>&, const typename Records::Face&) -> FaceCorners<Records>;
