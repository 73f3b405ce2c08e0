// The T3D polygon writer: PolyList and Polygon text of one map's models under one settings
// value. A writer is made for one map and one settings value and owns the cache of the lines
// it has formed, so that what it copies was formed from the same map and the same settings.
// The kit writes MapRecords; the classic program its own records (t3d/writer.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geometry/vec3.h"
#include "engine/t3d/export_settings.h"
#include "engine/map/map.h"

class T3dStream;

struct WriterCounts {
    std::uint64_t polygons = 0;      // Polygon blocks written
    std::uint64_t facesTrimmed = 0;  // faces over the limit brought within it by dropping collinear points
    std::uint64_t facesSplit = 0;    // faces still over the limit after that, written in pieces
};

template <class Records>
class WriterState;  // poly_writer_impl.h

template <class Records>
class PolyListWriter {
public:
    using Face = typename Records::Face;
    using Model = typename Records::Model;
    enum class Caching : bool { off, on };

    // The map must stay loaded and unchanged while the writer lives.
    PolyListWriter(const MapTables<Records>& map, const ExportSettings& settings, Caching caching = Caching::on);
    ~PolyListWriter();
    PolyListWriter(const PolyListWriter&) = delete;
    PolyListWriter& operator=(const PolyListWriter&) = delete;

    const ExportSettings& settings() const { return settings_; }
    const WriterCounts& counts() const;

    // Model `index` with the vertex order the settings give it.
    void writeModel(T3dStream& out, std::int32_t index);
    void writePolyList(T3dStream& out, const Model& model, bool reverse);
    void writePolygon(T3dStream& out, const Face& face, bool reverse);

private:
    WriterState<Records>& state();

    const MapTables<Records>& map_;
    ExportSettings settings_;
    bool caching_;
    // Made at the first list, inside the caller's writing: memory that runs out there is a
    // failure to write the file.
    std::unique_ptr<WriterState<Records>> state_;
};

extern template class PolyListWriter<MapRecords>;

// The point transform k·M·P and its Vertex triple with the line end, at p (the label is the
// caller's); returns the end. Every Vertex line not taken from the cache is formed here.
char* formVertexLine(char* p, const Vector3& point, float scale, float mirror);

// Origin k·M·q and the exact TextureU and TextureV of projection `ti` with the image's stretch
// (null: none), formed as the writer forms them for a face of the map, into `out`.
void putExactTextureLines(T3dStream& out, const BspTexInfo& ti, Vec3 q, const TextureEntry* texture, float scale,
                          float mirror);

// 1 when the projection is sky: a special face whose texture name starts with lower-case
// "sky". A directory entry or name that does not lie in the texture lump counts as not sky.
int isSkyProjection(const std::uint8_t* textureData, std::uint32_t length, const BspTexInfo& ti);
template <class Records>
int isSkyFace(const MapTables<Records>& map, const BspTexInfo& ti) {
    return isSkyProjection(map.textureData.get(), map.textureDataLength(), ti);
}
