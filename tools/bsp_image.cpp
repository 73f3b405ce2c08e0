/*
 * Builds BSP map images byte by byte in memory, either lump by lump or from boxes and polygons.
 * The image is one growing byte vector: the low-level writers extend it on demand, and beginLump
 * appends a block and records its offset and length in the header, so lumps can be written in
 * whatever order the caller likes. MapBuilder sits on top, gathering shared vertices, edges,
 * texture records and faces per model until build lays them out as lumps. An image can also be
 * taken from raw bytes, cut short, written to disk or converted to the layout with wider face,
 * edge, node and leaf records.
 */
#include "bsp_image.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr std::size_t kFaceSize = 20;
constexpr std::size_t kTexInfoSize = 40;
constexpr std::size_t kModelSize = 64;
constexpr std::size_t kMipSide = 16;  // 16x16 pixels, then mips of 8x8, 4x4 and 2x2
// The four mips hold 1 + 1/4 + 1/16 + 1/64 = 85/64 of the full-size pixels: 256 + 64 + 16 + 4 =
// 340 bytes. The division is exact only because it comes after the multiplication.
constexpr std::size_t kMipPixels = kMipSide * kMipSide * 85 / 64;
constexpr std::size_t kMipHeader = 40;  // name[16], width, height, four pixel offsets

// Assembles the value low byte first, so the result does not depend on the host's byte order.
// There is no bounds check: at + 4 must not exceed the size of b.
std::int32_t readI32(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(b[at + i]) << 8 * i;
    return std::int32_t(v);
}

}  // namespace

BspImage::BspImage(std::int32_t version) : bytes_(kHeaderSize, 0) { putI32(0, version); }

// Only ever lengthens the image, filling with zeros, so a write past the end is allowed and a gap
// before it reads as zero.
void BspImage::grow(std::size_t end) {
    if (end > bytes_.size()) bytes_.resize(end, 0);
}

BspImage& BspImage::putI32(std::size_t at, std::int32_t v) {
    grow(at + 4);
    // The shift works on the unsigned value, so negative numbers are stored as their two's
    // complement bytes: -2 becomes FE FF FF FF.
    for (std::size_t i = 0; i < 4; ++i) bytes_[at + i] = std::uint8_t(std::uint32_t(v) >> 8 * i);
    return *this;
}

BspImage& BspImage::putU16(std::size_t at, std::uint16_t v) {
    grow(at + 2);
    bytes_[at] = std::uint8_t(v);
    bytes_[at + 1] = std::uint8_t(v >> 8);
    return *this;
}

BspImage& BspImage::putF32(std::size_t at, float v) {
    return putI32(at, std::bit_cast<std::int32_t>(v));  // IEEE-754 single, as the format
}

// Cuts bytes off the end and leaves the lump entries alone, so afterwards they may describe data
// beyond the end. A size at or above the current one changes nothing.
BspImage& BspImage::truncate(std::size_t size) {
    if (size < bytes_.size()) bytes_.resize(size);
    return *this;
}

// The directory follows the 4-byte version, with 8 bytes per lump: offset, then length. Lump 14,
// for instance, has its offset at 116 and its length at 120. Nothing is compared with the image
// size, so a test can enter values that do not fit.
BspImage& BspImage::lumpEntry(int lump, std::int32_t offset, std::int32_t length) {
    putI32(4 + 8 * std::size_t(lump), offset);
    return putI32(8 + 8 * std::size_t(lump), length);
}

std::int32_t BspImage::lumpOffset(int lump) const { return readI32(bytes_, 4 + 8 * std::size_t(lump)); }
std::int32_t BspImage::lumpLength(int lump) const { return readI32(bytes_, 8 + 8 * std::size_t(lump)); }

// Starts a lump at the end of the image, rounded up to a multiple of 4: size 125 gives offset 128,
// while 124 stays 124. Beginning the same lump again leaves the earlier bytes in place and merely
// points the header at the new block, which widened relies on.
std::size_t BspImage::beginLump(int lump, std::size_t length) {
    const std::size_t at = (bytes_.size() + 3) & ~std::size_t(3);
    grow(at + length);
    lumpEntry(lump, std::int32_t(at), std::int32_t(length));
    return at;
}

// The reserved bytes are zero, because the block lies past the old end. The caller fills them
// through the put methods, counting from the returned offset.
std::size_t BspImage::reserveLump(int lump, std::size_t length) { return beginLump(lump, length); }

BspImage& BspImage::rawLump(int lump, const std::vector<std::uint8_t>& bytes) {
    const std::size_t at = beginLump(lump, bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + std::ptrdiff_t(at));
    return *this;
}

BspImage& BspImage::vertices(const std::vector<std::array<float, 3>>& vs) {
    std::size_t at = beginLump(3, 12 * vs.size());
    for (const auto& v : vs)
        for (float c : v) { putF32(at, c); at += 4; }
    return *this;
}

BspImage& BspImage::edges(const std::vector<std::array<std::uint16_t, 2>>& es) {
    std::size_t at = beginLump(12, 4 * es.size());
    for (const auto& e : es) { putU16(at, e[0]); putU16(at + 2, e[1]); at += 4; }
    return *this;
}

BspImage& BspImage::surfEdges(const std::vector<std::int32_t>& refs) {
    std::size_t at = beginLump(13, 4 * refs.size());
    for (std::int32_t r : refs) { putI32(at, r); at += 4; }
    return *this;
}

BspImage& BspImage::putFace(std::size_t at, const Face& f) {
    // Filler as a compiler would leave it: back side, styles 0 and none, no lightmap (-1);
    // nonzero so that a read at a wrong offset shows.
    putU16(at, f.plane);
    putU16(at + 2, 1);
    putI32(at + 4, f.firstEdge);
    putU16(at + 8, f.numEdges);
    putU16(at + 10, f.texInfo);
    // Stored low byte first, this gives the style bytes 00 FF FF FF: style 0 in the first slot and
    // none in the other three.
    putI32(at + 12, std::int32_t(0xFFFFFF00u));
    return putI32(at + 16, -1);
}

BspImage& BspImage::putTexInfo(std::size_t at, const TexInfo& ti) {
    for (std::size_t i = 0; i < 3; ++i) putF32(at + 4 * i, ti.s[i]);
    putF32(at + 12, ti.sOffset);
    for (std::size_t i = 0; i < 3; ++i) putF32(at + 16 + 4 * i, ti.t[i]);
    putF32(at + 28, ti.tOffset);
    putI32(at + 32, ti.mipTex);
    return putI32(at + 36, ti.flags);
}

BspImage& BspImage::putModel(std::size_t at, const Model& m) {
    for (std::size_t i = 0; i < 3; ++i) putF32(at + 4 * i, m.mins[i]);
    for (std::size_t i = 0; i < 3; ++i) putF32(at + 12 + 4 * i, m.maxs[i]);
    // Filler at 24..55: origin 0, head nodes 1, 2, 3, -1, one visible leaf.
    for (std::size_t i = 0; i < 3; ++i) putF32(at + 24 + 4 * i, 0.0f);
    putI32(at + 36, 1);
    putI32(at + 40, 2);
    putI32(at + 44, 3);
    putI32(at + 48, -1);
    putI32(at + 52, 1);
    putI32(at + 56, m.firstFace);
    return putI32(at + 60, m.numFaces);
}

BspImage& BspImage::faces(const std::vector<Face>& fs) {
    std::size_t at = beginLump(7, kFaceSize * fs.size());
    for (const Face& f : fs) { putFace(at, f); at += kFaceSize; }
    return *this;
}

BspImage& BspImage::texInfos(const std::vector<TexInfo>& tis) {
    std::size_t at = beginLump(6, kTexInfoSize * tis.size());
    for (const TexInfo& ti : tis) { putTexInfo(at, ti); at += kTexInfoSize; }
    return *this;
}

BspImage& BspImage::models(const std::vector<Model>& ms) {
    std::size_t at = beginLump(14, kModelSize * ms.size());
    for (const Model& m : ms) { putModel(at, m); at += kModelSize; }
    return *this;
}

// Lays out a count, one offset per texture, then fixed records of 380 bytes. Offsets count from
// the start of the directory, not of the image: two names give offsets 12 and 392 and a total of
// 772 bytes.
std::vector<std::uint8_t> BspImage::textureDirectory(const std::vector<std::string>& names, const Texel& texel) {
    const std::size_t n = names.size();
    const std::size_t record = kMipHeader + kMipPixels;
    std::vector<std::uint8_t> out(4 + 4 * n + record * n, 0);
    auto put32 = [&out](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> 8 * i);
    };
    put32(0, std::uint32_t(n));
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = 4 + 4 * n + record * k;
        put32(4 + 4 * k, std::uint32_t(at));
        const std::string& name = names[k];
        // Longer names are cut at 16 bytes, and shorter ones keep the zeros already in the buffer
        // as padding.
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 16), out.begin() + std::ptrdiff_t(at));
        put32(at + 16, kMipSide);
        put32(at + 20, kMipSide);
        std::uint32_t pixels = kMipHeader;  // mip offsets count from the record start
        // The offsets come out as 40, 296, 360 and 376, and the last mip ends at 380, exactly the
        // record size.
        for (std::size_t m = 0; m < 4; ++m) {
            put32(at + 24 + 4 * m, pixels);
            const std::size_t side = kMipSide >> m;
            // Without a texel function the pixels stay zero. With one, smaller mips sample it at
            // full-size coordinates, so x = 3 in the 4x4 mip asks for x = 12 and the function need
            // not know about mips.
            if (texel)
                for (std::size_t y = 0; y < side; ++y)
                    for (std::size_t x = 0; x < side; ++x)
                        out[at + pixels + y * side + x] = texel(name, int(x << m), int(y << m));
            pixels += std::uint32_t(side * side);
        }
    }
    return out;
}

BspImage& BspImage::textures(const std::vector<std::string>& names, const Texel& texel) {
    return rawLump(2, textureDirectory(names, texel));
}

// Returns 1 only when the file opened, took the full byte count and closed without error, and 0
// otherwise.
int BspImage::writeTo(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const int written = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    // Closing comes first in the condition so that the file is closed even after a short write.
    // Its result counts too, since buffered data may fail to reach the disk only at this point.
    return (std::fclose(f) == 0) && written;
}

BspImage BspImage::oneSquare() {
    BspImage image;
    image.textures({"wall"})
        .vertices({{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}})
        .texInfos({{{1, 0, 0}, 0, {0, -1, 0}, 0, 0, 0}})
        .faces({{0, 4, 0}})
        .edges({{1, 0}, {1, 2}, {3, 2}, {3, 0}})
        .surfEdges({0, 1, -2, 3})  // 0 -> 1 -> 2 -> 3 -> 0 with edges walked both ways
        .models({{{0, 0, 0}, {64, 64, 0}, 0, 1}});
    return image;
}

int MapBuilder::addModel() {
    models_.emplace_back();
    return int(models_.size()) - 1;
}

int MapBuilder::faceCount() const {
    std::size_t n = 0;
    for (const PendingModel& m : models_) n += m.faces.size();
    return int(n);
}

// Six strings in braces can only form the array, so this calls the other overload and not itself.
void MapBuilder::addBox(int model, std::array<float, 3> mins, std::array<float, 3> maxs,
                        const std::string& texture) {
    addBox(model, mins, maxs, {texture, texture, texture, texture, texture, texture});
}

// Textures go in the order low x, high x, low y, high y, low z, high z. Each side is wound so that
// its front faces out of the box, and neighbouring sides therefore walk their common edge in
// opposite directions. Reordering the corners of a single side would break that pairing in
// edgeReference.
void MapBuilder::addBox(int model, std::array<float, 3> lo, std::array<float, 3> hi,
                        const std::array<std::string, 6>& sideTextures) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    addFace(model, {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, sideTextures[0]);
    addFace(model, {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}, sideTextures[1]);
    addFace(model, {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}}, sideTextures[2]);
    addFace(model, {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, sideTextures[3]);
    addFace(model, {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, sideTextures[4]);
    addFace(model, {{x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}}, sideTextures[5]);
}

// Equal points share one index, which is what lets edgeReference recognise an edge common to two
// faces. Indices are 16 bits wide, so a map has room for 65536 distinct points.
std::uint16_t MapBuilder::vertexIndex(const std::array<float, 3>& p) {
    const auto found = vertexLookup_.find(p);
    if (found != vertexLookup_.end()) return found->second;
    const auto index = std::uint16_t(vertices_.size());
    vertices_.push_back(p);
    vertexLookup_.emplace(p, index);
    return index;
}

// Like a compiler: an edge serves at most two faces, the second walking it backward; a
// second walk in the same direction gets an edge of its own.
std::int32_t MapBuilder::edgeReference(std::uint16_t from, std::uint16_t to) {
    // The search is for the reverse direction. If one face walked 3 to 4 and got edge 7, a face
    // walking 4 to 3 finds it and gets -7. Erasing the entry then keeps a third face from joining
    // that edge.
    const auto open = openEdges_.find({to, from});
    if (open != openEdges_.end()) {
        const std::int32_t index = open->second;
        openEdges_.erase(open);
        return -index;
    }
    const auto index = std::int32_t(edges_.size());
    edges_.push_back({from, to});
    openEdges_.emplace(std::make_pair(from, to), index);
    return index;
}

// Keeps one record per pair of texture and axis, so faces that agree in both share it. A texture
// gets its number on first use, and textureNames_ must grow in the same step because build writes
// the directory in that order.
std::uint16_t MapBuilder::texInfoIndex(const std::string& texture, int axis) {
    const auto found = texInfoLookup_.find({texture, axis});
    if (found != texInfoLookup_.end()) return found->second;
    auto tex = textureLookup_.find(texture);
    if (tex == textureLookup_.end()) {
        tex = textureLookup_.emplace(texture, std::int32_t(textureNames_.size())).first;
        textureNames_.push_back(texture);
    }
    // A compiler's projection axes, by the normal's dominant axis x, y, z.
    static const std::array<float, 3> kS[3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    static const std::array<float, 3> kT[3] = {{0, 0, -1}, {0, 0, -1}, {0, -1, 0}};
    // A search limited to position 0 is a prefix test: "sky1" matches, "bluesky" does not.
    const bool special = texture.rfind("sky", 0) == 0 || texture.rfind('*', 0) == 0;
    const auto index = std::uint16_t(texInfos_.size());
    texInfos_.push_back({kS[axis], 0.0f, kT[axis], 0.0f, tex->second, special ? 1 : 0});
    texInfoLookup_.emplace(std::make_pair(texture, axis), index);
    return index;
}

// Needs a non-empty polygon and a model index from addModel. The face's edge references are
// appended as one unbroken run, since a face stores just the start and length of that run.
void MapBuilder::addFace(int model, const std::vector<std::array<float, 3>>& polygon,
                         const std::string& texture, int plane) {
    const std::size_t n = polygon.size();
    // Newell's normal points to the side the polygon is counter-clockwise from; the front is
    // the other side, but only the magnitudes choose the axis pair.
    double normal[3] = {0, 0, 0};
    // Summing over the whole outline gives a vector twice the polygon's area in length, whichever
    // corner comes first and even if some corners are collinear. A 64 x 64 floor gives a z
    // magnitude of 8192.
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % n];
        normal[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        normal[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        normal[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    const double ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    const int axis = (az >= ax && az >= ay) ? 2 : (ax >= ay ? 0 : 1);  // ties go to z, then x

    std::vector<std::uint16_t> loop(n);
    for (std::size_t i = 0; i < n; ++i) loop[i] = vertexIndex(polygon[i]);
    // The start of the run is the current size of surfEdges_, so the face must be made before the
    // loop below appends to it. A negative plane is stored as 1.
    PendingFace face{std::int32_t(surfEdges_.size()), std::uint16_t(n), texInfoIndex(texture, axis),
                     std::uint16_t(plane < 0 ? 1 : plane)};
    for (std::size_t i = 0; i < n; ++i) surfEdges_.push_back(edgeReference(loop[i], loop[(i + 1) % n]));

    PendingModel& m = models_[std::size_t(model)];
    // The first face sets the box to one of its own points, so a model far from the origin does
    // not get a box stretched by the initial values. This test has to run before the face is added
    // at the end.
    if (m.faces.empty()) m.mins = m.maxs = polygon.front();
    for (const auto& p : polygon)
        for (std::size_t c = 0; c < 3; ++c) {
            m.mins[c] = std::min(m.mins[c], p[c]);
            m.maxs[c] = std::max(m.maxs[c], p[c]);
        }
    m.faces.push_back(face);
}

// Collects the faces model by model, because a model names its faces as one range, although they
// may have been added in mixed order. Models with 6 and 12 faces get the ranges 0 to 5 and 6 to
// 17. Regrouping is harmless to the edge runs, which stay where firstEdge points.
BspImage MapBuilder::build(const BspImage::Texel& texel) const {
    std::vector<BspImage::Face> faces;
    std::vector<BspImage::Model> models;
    for (const PendingModel& m : models_) {
        models.push_back({m.mins, m.maxs, std::int32_t(faces.size()), std::int32_t(m.faces.size())});
        for (const PendingFace& f : m.faces) faces.push_back({f.firstEdge, f.numEdges, f.texInfo, f.plane});
    }
    BspImage image;
    image.textures(textureNames_, texel)
        .vertices(vertices_)
        .texInfos(texInfos_)
        .faces(faces)
        .edges(edges_)
        .surfEdges(surfEdges_)
        .models(models);
    return image;
}

// Reads from this image and writes to a copy, so the old offsets stay valid while new lumps are
// appended and the header entries of the copy change. Face and edge lumps are read without a range
// check and must lie inside the image.
BspImage BspImage::widened(std::int32_t magic) const {
    const auto u16 = [&](std::size_t at) { return std::uint16_t(bytes_[at] | bytes_[at + 1] << 8); };
    const auto i16 = [&](std::size_t at) { return std::int32_t(std::int16_t(u16(at))); };
    const auto i32 = [&](std::size_t at) {
        return std::int32_t(std::uint32_t(bytes_[at]) | std::uint32_t(bytes_[at + 1]) << 8 |
                            std::uint32_t(bytes_[at + 2]) << 16 | std::uint32_t(bytes_[at + 3]) << 24);
    };
    BspImage wide = *this;
    wide.putI32(0, magic);
    const std::size_t faceAt = std::size_t(lumpOffset(7)), faces = std::size_t(lumpLength(7)) / 20;
    std::size_t out = wide.beginLump(7, 28 * faces);
    for (std::size_t f = 0; f < faces; ++f, out += 28) {
        const std::size_t at = faceAt + 20 * f;
        // Plane and side are sign-extended, whereas the edge count and texture index below are
        // read as unsigned, so a count of 40000 stays 40000.
        wide.putI32(out, i16(at));
        wide.putI32(out + 4, i16(at + 2));
        wide.putI32(out + 8, i32(at + 4));
        wide.putI32(out + 12, u16(at + 8));
        wide.putI32(out + 16, u16(at + 10));
        wide.putI32(out + 20, i32(at + 12));
        wide.putI32(out + 24, i32(at + 16));
    }
    const std::size_t edgeAt = std::size_t(lumpOffset(12)), edges = std::size_t(lumpLength(12)) / 4;
    out = wide.beginLump(12, 8 * edges);
    for (std::size_t e = 0; e < edges; ++e, out += 8) {
        wide.putI32(out, u16(edgeAt + 4 * e));
        wide.putI32(out + 4, u16(edgeAt + 4 * e + 2));
    }
    // Nodes and leaves, when the image has them: 32-bit children and mark ranges; the box in
    // floats ("BSP2") or kept 16-bit ("2PSB"). Only the records that lie in the image: a fuzz
    // input's tree lumps may point anywhere.
    const auto inside = [&](int lump, std::size_t record) -> std::size_t {
        const std::int32_t at = lumpOffset(lump), length = lumpLength(lump);
        if (at < 0 || length < 0 || std::size_t(at) > bytes_.size()) return 0;
        // Counts whole records in the part of the lump that exists. With 1000 bytes, offset 900,
        // length 240 and 24-byte records, 100 bytes remain and the count is 4.
        return std::min(std::size_t(length), bytes_.size() - std::size_t(at)) / record;
    };
    const bool floats = magic == 844124994;
    // Copies the six box coordinates and returns the offset just after them, 24 or 12 bytes on, so
    // the fields that follow are written the same way in both layouts.
    const auto box = [&](std::size_t to, std::size_t from) {
        for (std::size_t i = 0; i < 6; ++i) {
            if (floats) wide.putF32(to + 4 * i, float(i16(from + 2 * i)));
            else wide.putU16(to + 2 * i, u16(from + 2 * i));
        }
        return to + (floats ? 24 : 12);
    };
    if (lumpLength(5) > 0) {
        // A negative offset turns into a huge number here, but the count is then 0 and the loop
        // never uses it.
        const std::size_t nodeAt = std::size_t(lumpOffset(5)), nodes = inside(5, 24);
        // A node takes 12 bytes before the box and 8 after it: 12 + 24 + 8 = 44 with floats, 12 +
        // 12 + 8 = 32 without.
        const std::size_t size = floats ? 44 : 32;
        out = wide.beginLump(5, size * nodes);
        for (std::size_t n = 0; n < nodes; ++n, out += size) {
            const std::size_t at = nodeAt + 24 * n;
            wide.putI32(out, i32(at));
            // Children need sign extension because negative values refer to leaves: FFFF must
            // become -1, not 65535.
            wide.putI32(out + 4, i16(at + 4));
            wide.putI32(out + 8, i16(at + 6));
            const std::size_t next = box(out + 12, at + 8);
            wide.putI32(next, u16(at + 20));
            wide.putI32(next + 4, u16(at + 22));
        }
    }
    if (lumpLength(10) > 0) {
        const std::size_t leafAt = std::size_t(lumpOffset(10)), leaves = inside(10, 28);
        // The sizes equal those of nodes by a different sum: 8 bytes before the box and 12 after
        // it.
        const std::size_t size = floats ? 44 : 32;
        out = wide.beginLump(10, size * leaves);
        for (std::size_t l = 0; l < leaves; ++l, out += size) {
            const std::size_t at = leafAt + 28 * l;
            wide.putI32(out, i32(at));
            wide.putI32(out + 4, i32(at + 4));
            const std::size_t next = box(out + 8, at + 8);
            wide.putI32(next, u16(at + 20));
            wide.putI32(next + 4, u16(at + 22));
            wide.putI32(next + 8, i32(at + 24));  // ambient levels
        }
    }
    return wide;
}

BspImage BspImage::fromBytes(std::vector<std::uint8_t> bytes) {
    BspImage image;
    image.bytes_ = std::move(bytes);
    // Short input is padded with zeros up to a full header, so the lump entries can be read from
    // whatever bytes were given, even none.
    image.grow(kHeaderSize);
    return image;
}
