// Builds version 29 BSP files in memory for the tests, the benchmarks and make_map.
// Every value is written byte by byte, little-endian whatever the host, without the
// program's record types, so that a layout mistake in the program cannot cancel out here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BspImage {
public:
    static constexpr std::size_t kHeaderSize = 124;  // version, then 15 (offset, length) pairs

    struct Face {              // 20 bytes on disk: side and lighting bytes get filler
        std::int32_t firstEdge;
        std::uint16_t numEdges;
        std::uint16_t texInfo;
        std::uint16_t plane = 1;  // filler unless the map has a plane table it lies on
    };
    struct TexInfo {           // 40 bytes on disk
        std::array<float, 3> s;
        float sOffset;
        std::array<float, 3> t;
        float tOffset;
        std::int32_t mipTex;
        std::int32_t flags;
    };
    struct Model {             // 64 bytes on disk: origin, head nodes and leaf count get filler
        std::array<float, 3> mins, maxs;
        std::int32_t firstFace, numFaces;
    };

    explicit BspImage(std::int32_t version = 29);
    // An image of bytes made elsewhere (a fuzz input), to be patched or widened.
    static BspImage fromBytes(std::vector<std::uint8_t> bytes);

    // Each appender puts its lump at the end of the image, on a 4-byte boundary, and points
    // the lump's header entry at it. Appending the same lump twice re-points the entry.
    BspImage& vertices(const std::vector<std::array<float, 3>>& vs);        // lump 3
    BspImage& edges(const std::vector<std::array<std::uint16_t, 2>>& es);   // lump 12
    BspImage& surfEdges(const std::vector<std::int32_t>& refs);             // lump 13
    BspImage& faces(const std::vector<Face>& fs);                           // lump 7
    BspImage& texInfos(const std::vector<TexInfo>& tis);                    // lump 6
    BspImage& models(const std::vector<Model>& ms);                         // lump 14
    // A texture's palette index at texel (x, y) of level 0, rows top first.
    using Texel = std::function<std::uint8_t(const std::string& name, int x, int y)>;
    BspImage& textures(const std::vector<std::string>& names, const Texel& texel = {});  // lump 2
    BspImage& rawLump(int lump, const std::vector<std::uint8_t>& bytes);
    // Appends `length` zero bytes as lump `lump` and returns their offset, for callers that
    // fill a large table in place with the put functions.
    std::size_t reserveLump(int lump, std::size_t length);

    BspImage& lumpEntry(int lump, std::int32_t offset, std::int32_t length);
    std::int32_t lumpOffset(int lump) const;
    std::int32_t lumpLength(int lump) const;

    // Patch bytes anywhere; a write past the end first grows the image with zeros.
    BspImage& putI32(std::size_t at, std::int32_t v);
    BspImage& putU16(std::size_t at, std::uint16_t v);
    BspImage& putF32(std::size_t at, float v);
    BspImage& truncate(std::size_t size);  // never grows the image
    // One record at byte `at`, with the filler the appenders use.
    BspImage& putFace(std::size_t at, const Face& f);
    BspImage& putTexInfo(std::size_t at, const TexInfo& ti);
    BspImage& putModel(std::size_t at, const Model& m);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    int writeTo(const std::string& path) const;  // 1 when every write and the close succeeded

    // Texture directory bytes: uint32 count, int32 offsets from the lump start, then per name
    // a 16x16 miptex record (16-byte NUL-padded name, width, height, four mip offsets, pixels):
    // 4 + 4n + 380n bytes. A name longer than 16 bytes is cut to 16. Pixels are 0 without
    // `texel`; with it, level m's (x, y) is texel(name, x << m, y << m).
    static std::vector<std::uint8_t> textureDirectory(const std::vector<std::string>& names, const Texel& texel = {});

    // The smallest sound file: one model with one 64x64 quad at z 0, vertices (0,0,0),
    // (0,64,0), (64,64,0), (64,0,0); edges {1,0}, {1,2}, {3,2}, {3,0}; surfEdges {0, 1, -2, 3},
    // so the first reference is edge 0 walked backward; one texInfo (s (1,0,0), t (0,-1,0),
    // offsets 0, mipTex 0, flags 0); one texture "wall". Tables in lump order 2, 3, 6, 7, 12,
    // 13, 14, packed end to end.
    static BspImage oneSquare();

    // The same map in a wider layout: the first four bytes `magic` ("BSP2" 844124994 or "2PSB"
    // 1112756274), every face 28 bytes (each 16-bit field 32 bits) and every edge two 32-bit
    // vertex numbers, appended as new lumps; the other lumps as they are. Made from this
    // image's own face and edge bytes, read back as version 29 stores them; nodes (lump 5) and
    // leaves (10), when present, with 32-bit children and mark ranges, the box in floats for
    // "BSP2" and 16-bit for "2PSB".
    BspImage widened(std::int32_t magic) const;

private:
    std::size_t beginLump(int lump, std::size_t length);  // aligns, grows, sets the entry
    void grow(std::size_t end);

    std::vector<std::uint8_t> bytes_;
};

// Builds a map from polygons the way a map compiler lays it out: vertices shared on exact
// match, each edge reused once by the face that walks it the other way round (a negative
// surfEdge), edge 0 a dummy, one texInfo per texture and axis pair, faces grouped by model.
class MapBuilder {
public:
    int addModel();  // returns the new model's number, 0 for the first
    // Six outward faces of an axis-aligned box, each wound clockwise seen from outside.
    void addBox(int model, std::array<float, 3> mins, std::array<float, 3> maxs,
                const std::string& texture);
    // Per-side textures in the order -x, +x, -y, +y, -z, +z.
    void addBox(int model, std::array<float, 3> mins, std::array<float, 3> maxs,
                const std::array<std::string, 6>& sideTextures);
    // A polygon of at least 3 points, wound clockwise seen from its front; the texture axes
    // are the pair of the dominant axis of its normal, offsets 0. Names starting with "sky"
    // or "*" get texInfo flags 1, all others 0. The caller keeps below 65,536 vertices.
    // `plane`: the plane number stored, the index of the plane it lies on when the map has
    // a plane table; -1 stores filler.
    void addFace(int model, const std::vector<std::array<float, 3>>& polygon,
                 const std::string& texture, int plane = -1);

    int modelCount() const { return int(models_.size()); }
    int faceCount() const;
    int vertexCount() const { return int(vertices_.size()); }
    int edgeCount() const { return int(edges_.size()); }  // the dummy edge 0 included
    int texInfoCount() const { return int(texInfos_.size()); }
    int textureCount() const { return int(textureNames_.size()); }

    // Lumps 2, 3, 6, 7, 12, 13, 14 in that order; model bounds are those of its vertices
    // (all zero for a model without faces); the textures' pixels from `texel` when given.
    BspImage build(const BspImage::Texel& texel = {}) const;

private:
    struct PendingFace {
        std::int32_t firstEdge;
        std::uint16_t numEdges;
        std::uint16_t texInfo;
        std::uint16_t plane;
    };
    struct PendingModel {
        std::vector<PendingFace> faces;
        std::array<float, 3> mins{}, maxs{};
    };

    std::uint16_t vertexIndex(const std::array<float, 3>& p);
    std::int32_t edgeReference(std::uint16_t from, std::uint16_t to);
    std::uint16_t texInfoIndex(const std::string& texture, int axis);

    std::vector<std::array<float, 3>> vertices_;
    std::map<std::array<float, 3>, std::uint16_t> vertexLookup_;
    std::vector<std::array<std::uint16_t, 2>> edges_{{0, 0}};
    // Edges walked once so far, by (vertex0, vertex1): the next face walking one backward takes it.
    std::multimap<std::pair<std::uint16_t, std::uint16_t>, std::int32_t> openEdges_;
    std::vector<std::int32_t> surfEdges_;
    std::vector<BspImage::TexInfo> texInfos_;
    std::map<std::pair<std::string, int>, std::uint16_t> texInfoLookup_;
    std::vector<std::string> textureNames_;
    std::map<std::string, std::int32_t> textureLookup_;
    std::vector<PendingModel> models_;
};
