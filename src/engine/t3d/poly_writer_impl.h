// The writer's code, a template over the record set: included by the one source file of each
// record set that instantiates it (engine/t3d/poly_writer.cpp for the kit's, t3d/writer.cpp for
// the classic program's). Every number is formed as the output format fixes it: which values
// are single precision and which products are double decides the sixth decimal.
//
// Top to bottom: the line texts; how each kind of line is formed; the cache of formed lines;
// the writer state; the PolyList and Polygon blocks.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "engine/geometry/polygon_fit.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"

namespace writer_detail {

constexpr std::string_view kListStart = "Begin PolyList\r\n";
constexpr std::string_view kListEnd = "End PolyList\r\n";
constexpr std::string_view kPolygonStart = "  Begin Polygon";
constexpr std::string_view kTextureName = " Texture=";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPolygonEnd = "  End Polygon\r\n";
constexpr std::string_view kOrigin = "    Origin   ";
constexpr std::string_view kTextureU = "    TextureU ";
constexpr std::string_view kTextureV = "    TextureV ";
constexpr std::string_view kVertex = "    Vertex   ";
constexpr std::size_t kLabel = 13;
constexpr std::size_t kNameField = 16;  // a texture record starts with its NUL-padded name

// The most each part of a Polygon block can take; every reservation below is one of these.
constexpr std::size_t kLineRoom = kLabel + T3dStream::kTripleRoom;
constexpr std::size_t kStartRoom = kPolygonStart.size() + kTextureName.size() + kNameField + kLineEnd.size();
constexpr std::size_t kTextureLinesRoom = 3 * kLineRoom;
constexpr int kVertexBatch = 32;  // vertices per reservation: a long face never needs a large buffer
constexpr std::size_t kBatchRoom = kVertexBatch * kLineRoom + kPolygonEnd.size();

// The lines the cache keeps: numbers of the usual 13 characters.
constexpr std::size_t kShortLine = kLabel + 3 * 13 + 2 + kLineEnd.size();

#if defined(TARVELON_NO_LINE_CACHES)
constexpr bool kLineCaches = false;  // the speed baseline: every line formed afresh
#else
constexpr bool kLineCaches = true;
#endif

inline double dot(const Vector3& a, const Vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

inline char* putText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// The transform of one conversion, as double.
struct Transform {
    double scale, mirror;
    // mirror x scale x X, scale x Y, scale x Z, every product in double.
    char* putScaled(char* p, double x, double y, double z) const {
        return T3dStream::formatTriple(p, mirror * scale * x, scale * y, scale * z);
    }
    // mirror x X / scale, Y / scale, Z / scale: an axis in texels per output unit.
    char* putUnscaled(char* p, double x, double y, double z) const {
        return T3dStream::formatTriple(p, mirror * x / scale, y / scale, z / scale);
    }
};

// The classic origin B·T + A·S, or nothing when D vanishes.
struct TextureOrigin {
    bool usable;
    double x, y, z;
};

inline TextureOrigin classicOrigin(const BspTexInfo& ti) {
    const Vector3& s = ti.sAxis;
    const Vector3& t = ti.tAxis;
    const double ss = dot(s, s), tt = dot(t, t), st = dot(s, t);
    const float ssF = float(ss), ttF = float(tt), stF = float(st);
    // Only whether D vanishes matters; the mixed precision is what makes a nearly
    // parallel pair of axes count as usable.
    const double d = tt * double(ssF) - st * double(stF);
    if (d == 0 || d != d) return {false, 0, 0, 0};
    const float a = float(double(stF) * ti.tOffset - double(ttF) * ti.sOffset);
    const float b = float(double(ssF) * ti.tOffset - double(stF) * ti.sOffset);
    // The origin is not divided by D.
    return {true, double(b) * t.x + double(float(double(a) * s.x)), double(b) * t.y + double(float(double(a) * s.y)),
            double(b) * t.z + double(float(double(a) * s.z))};
}

// TextureU and TextureV; returns the end. Classic: scaled like points. Exact: divided by the
// scale, as the editor reads the axes of a brush scaled by k.
inline char* formAxisLines(char* p, const Transform& tf, const BspTexInfo& ti, TextureLines kind) {
    if (kind == TextureLines::exact) {
        p = tf.putUnscaled(putText(p, kTextureU), ti.sAxis.x, ti.sAxis.y, ti.sAxis.z);
        return tf.putUnscaled(putText(p, kTextureV), ti.tAxis.x, ti.tAxis.y, ti.tAxis.z);
    }
    p = tf.putScaled(putText(p, kTextureU), ti.sAxis.x, ti.sAxis.y, ti.sAxis.z);
    return tf.putScaled(putText(p, kTextureV), ti.tAxis.x, ti.tAxis.y, ti.tAxis.z);
}

// The exact axes of a texture whose image was stretched W/w by H/h: the editor's U and V run
// over the stretched image, so each axis takes its side's factor. Only used when a factor is
// not 1, so that the lines of the other textures stay as formAxisLines makes them.
inline char* formStretchedAxisLines(char* p, const Transform& tf, const BspTexInfo& ti, double uFactor, double vFactor) {
    const Vector3& s = ti.sAxis;
    const Vector3& t = ti.tAxis;
    p = tf.putUnscaled(putText(p, kTextureU), s.x * uFactor, s.y * uFactor, s.z * uFactor);
    return tf.putUnscaled(putText(p, kTextureV), t.x * vFactor, t.y * vFactor, t.z * vFactor);
}

// The texture lump, for the names of the faces' textures.
struct TextureLump {
    const std::uint8_t* data;
    std::uint32_t length;

    // Where the projection's texture name lies, or -1 when its directory entry or the name's
    // first byte is outside the lump. Compilers store -1 for a texture they could not find.
    std::int64_t nameAt(const BspTexInfo& ti) const {
        const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(ti.mipTex));
        if (entry + 4 > length) return -1;
        std::int32_t at;
        std::memcpy(&at, data + entry, sizeof at);
        if (at < 0 || std::uint64_t(at) >= length) return -1;
        return at;
    }
    bool isSky(const BspTexInfo& ti, bool anyCase = false) const {
        const std::int64_t at = nameAt(ti);
        if (at < 0 || std::uint64_t(at) + 3 > length) return false;
        if (!anyCase) return std::memcmp(data + at, "sky", 3) == 0;
        for (int i = 0; i < 3; ++i)
            if ((data[at + i] | 0x20) != "sky"[i]) return false;
        return true;
    }
};

// " Texture=NAME" for the editor: the name up to its NUL, every byte its importer would cut
// or misread (blanks, commas, quotes, '|', '/', control and non-ASCII bytes) written as '_'.
inline char* putTextureName(char* p, const TextureLump& lump, const BspTexInfo& ti) {
    const std::int64_t at = lump.nameAt(ti);
    if (at < 0) return p;
    const std::uint8_t* name = lump.data + at;
    const std::size_t room = std::min<std::size_t>(kNameField, lump.length - std::uint64_t(at));
    std::size_t length = 0;
    while (length < room && name[length] != 0) ++length;
    if (length == 0) return p;
    p = putText(p, kTextureName);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = name[i];
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           std::strchr("_-+*.#~!$%&@^[]{}", c) != nullptr;
        *p++ = plain && c != 0 ? char(c) : '_';
    }
    return p;
}

// Whether a projection's faces are written, and with texture lines.
enum class Selection : std::uint8_t { leftOut, sky, plain };

inline Selection selectionOf(const TextureLump& lump, const BspTexInfo& ti, bool includeWater) {
    if (ti.flags == 0) return Selection::plain;
    if (lump.isSky(ti)) return Selection::sky;
    return includeWater ? Selection::plain : Selection::leftOut;
}

// Lines already formed by one writer. A line depends only on its record and on the writer's
// map and settings, which stay the same for the writer's life. Maps share corners between
// faces, projections between faces and models, and axes between projections.
class LineCache {
public:
    struct VertexLine {  // one cache line each: a large table starts on a huge page
        std::uint32_t formed;
        char text[kShortLine];
        char unused[64 - 4 - kShortLine];
    };
    static_assert(sizeof(VertexLine) == 64);
    // Per projection: its selection, and its Origin line once formed (many projections of a
    // large map serve a single face, so only those asked for twice are copied in).
    enum class Origin : std::uint8_t { unformed, formedOnce, kept, none, notKept };
    struct Projection {
        std::uint8_t known;
        Selection selection;
        Origin origin;
        std::uint8_t exactKept;  // exact texture lines: its ExactOrigin holds a line
    };
    struct OriginLine {
        char text[kShortLine];
    };
    // The last exact Origin line of a projection and the face plane it was formed from: faces of
    // one projection often give the same plane to the last bit, and with it the same point.
    struct ExactOrigin {
        double plane[4];
        char text[kShortLine];
    };
    struct AxisLines {  // TextureU and TextureV by the bits of both axes
        std::uint32_t formed;
        std::uint32_t bits[6];
        char text[2 * kShortLine];
    };

    explicit LineCache(bool enabled) : enabled_(enabled) {}

    // Tables for `vertices` and `projections` records, made on the first call; the exact
    // Origin lines only for a writer that writes them.
    void prepare(std::size_t vertices, std::size_t projections, bool exact) {
        if (!enabled_ || prepared_) return;
        // Table memory: on a large map, the huge pages save a fault per 4 KiB of the cache.
        vertexLines_ = emptyTable<VertexLine>(vertices);
        projections_ = emptyTable<Projection>(projections);
        originLines_ = makeTable<OriginLine>(projections);
        if (exact) exactOrigins_ = makeTable<ExactOrigin>(projections);
        if (!originLines_ || (exact && !exactOrigins_)) throw std::bad_alloc();
        axisLines_ = std::make_unique<AxisLines[]>(kAxisEntries);  // value-initialised: none formed
        prepared_ = true;
    }

    // Null when caching is off.
    const VertexLine* vertexLines() const { return enabled_ ? vertexLines_.get() : nullptr; }
    void keepVertexLine(std::uint32_t index, const char* line) {
        if (!enabled_) return;
        VertexLine& entry = vertexLines_[index];
        std::memcpy(entry.text, line, kShortLine);
        entry.formed = 1;
    }

    // The projection's entry, made on first sight; null when caching is off.
    Projection* projection(std::uint32_t index, const TextureLump& lump, const BspTexInfo& ti, bool includeWater) {
        if (!enabled_) return nullptr;
        Projection& entry = projections_[index];
        if (!entry.known) entry = {1, selectionOf(lump, ti, includeWater), Origin::unformed, 0};
        return &entry;
    }
    bool knows(std::uint32_t index) const { return enabled_ && projections_[index].known; }
    char* originLine(std::uint32_t index) { return originLines_[index].text; }
    ExactOrigin& exactOrigin(std::uint32_t index) { return exactOrigins_[index]; }

    // The axis entry these bits fall on; null when caching is off.
    AxisLines* axisLines(const std::uint32_t (&bits)[6]) {
        if (!enabled_) return nullptr;
        std::uint32_t hash = 0;
        for (const std::uint32_t b : bits) hash = (hash ^ b) * 0x9E3779B1u;
        return &axisLines_[hash >> (32 - kAxisHashBits)];
    }

private:
    static constexpr int kAxisHashBits = 9;
    static constexpr std::size_t kAxisEntries = std::size_t(1) << kAxisHashBits;
    template <class T>
    static Table<T> emptyTable(std::size_t count) {  // every entry unformed
        Table<T> table = makeTable<T>(count);
        if (!table) throw std::bad_alloc();
        std::memset(static_cast<void*>(table.get()), 0, count * sizeof(T));
        return table;
    }

    bool enabled_;
    bool prepared_ = false;
    Table<VertexLine> vertexLines_;
    Table<Projection> projections_;
    Table<OriginLine> originLines_;  // read only for entries marked kept
    Table<ExactOrigin> exactOrigins_;  // read only for entries marked exactKept
    std::unique_ptr<AxisLines[]> axisLines_;
};

// Where the vertex indices of a Polygon block come from: a face's own corners, walked
// forward or backward, or a list made for a piece of a face.
template <class Records>
struct CornerWalk {
    FaceCorners<Records> corners;
    int first, step;
    std::uint32_t operator()(int i) const { return corners[first + i * step]; }
};
struct IndexList {
    const std::uint32_t* indices;
    std::uint32_t operator()(int i) const { return indices[i]; }
};

}  // namespace writer_detail

// What one writer writes with: its map, settings, counts, cache and the scratch room of the
// faces it fits into the vertex limit.
template <class Records>
class WriterState {
public:
    using Face = typename Records::Face;
    using Model = typename Records::Model;
    using LineCache = writer_detail::LineCache;

    WriterState(const MapTables<Records>& map, const ExportSettings& settings, bool caching)
        : map_(map),
          settings_(settings),
          transform_{double(settings.scale), double(settings.mirror)},
          lump_{map.textureData.get(), map.textureDataLength()},
          cache_(caching && writer_detail::kLineCaches) {
        if (settings.textures)
            for (const TextureEntry& t : *settings.textures)
                startRoom_ = std::max(startRoom_, writer_detail::kStartRoom + t.name.size());
        cache_.prepare(held(map.vertexCount), held(map.texInfoCount),
                       settings.textureCoords && settings.style.textureLines == TextureLines::exact);
    }

    void writePolyList(T3dStream& out, const Model& model, bool reverse);
    void writeFace(T3dStream& out, const Face& face, bool reverse);
    const WriterCounts& counts() const { return counts_; }

private:
    std::size_t held(std::int32_t count) const {
        return std::min(std::size_t(std::max(count, 0)), map_.reachableRecords);
    }
    void prefetchName(std::uint32_t texInfo);
    char* putTextureLines(char* p, std::uint32_t texInfo, LineCache::Projection* entry);
    char* putExactTextureLines(char* p, std::uint32_t texInfo, LineCache::Projection* entry, int n);
    void fitFace();
    char* putAxisLines(char* p, const BspTexInfo& ti);
    const TextureEntry* textureEntry(const BspTexInfo& ti) const;
    char* putPolygonStart(char* p, const BspTexInfo& ti) const;
    template <class Vertices>
    char* putVertexLines(char* p, Vertices vertices, int from, int count);
    template <class Vertices>
    void putVertexBlock(T3dStream& out, Vertices vertices, int count);

    const MapTables<Records>& map_;
    ExportSettings settings_;
    writer_detail::Transform transform_;
    writer_detail::TextureLump lump_;
    WriterCounts counts_;
    LineCache cache_;
    std::size_t startRoom_ = writer_detail::kStartRoom;  // a Begin Polygon line with the longest name
    // The face being fitted or given exact texture lines: its vertices in written order, the
    // points of one being fitted, and the pieces it is written in.
    std::vector<std::uint32_t> order_;
    std::vector<Vec3> points_;
    std::vector<int> kept_, positions_, pieceSizes_;
    std::vector<std::uint32_t> pieceVertices_;
    std::vector<char> textureLines_;
};

// The texture name the sky check of a special face reads is, in a large texture lump, a cache
// miss for nearly every face: the writer fetches it a few faces ahead.
template <class Records>
void WriterState<Records>::prefetchName(std::uint32_t texInfo) {
#if defined(__GNUC__)
    const BspTexInfo& ti = map_.texInfos[texInfo];
    if (ti.flags == 0 || cache_.knows(texInfo)) return;
    const std::int64_t at = lump_.nameAt(ti);
    if (at >= 0) __builtin_prefetch(lump_.data + at);
#else
    (void)texInfo;
#endif
}

// Vertex lines: copied when already formed, else formed and kept.
template <class Records>
template <class Vertices>
char* WriterState<Records>::putVertexLines(char* p, Vertices vertices, int from, int count) {
    using namespace writer_detail;
    // Locals: the text stores could otherwise alias the tables and force a reload per line.
    const LineCache::VertexLine* const lines = cache_.vertexLines();
    const Vector3* const points = map_.vertices.get();
    const Transform tf = transform_;
    for (int i = from; i < from + count; ++i) {
        const std::uint32_t index = vertices(i);
        if (lines && lines[index].formed) {
            std::memcpy(p, lines[index].text, kShortLine);
            p += kShortLine;
            continue;
        }
        const Vector3& v = points[index];
        char* const end = tf.putScaled(putText(p, kVertex), v.x, v.y, v.z);
        if (std::size_t(end - p) == kShortLine) cache_.keepVertexLine(index, p);
        p = end;
    }
    return p;
}

// TextureU and TextureV: copied when an earlier projection had the same axes.
template <class Records>
char* WriterState<Records>::putAxisLines(char* p, const BspTexInfo& ti) {
    // A stretched texture's lines are formed each time: the cache keys on the axes alone.
    if (settings_.style.textureLines == TextureLines::exact) {
        const TextureEntry* const texture = textureEntry(ti);
        if (texture && (texture->uFactor != 1.0 || texture->vFactor != 1.0))
            return writer_detail::formStretchedAxisLines(p, transform_, ti, texture->uFactor, texture->vFactor);
    }
    std::uint32_t bits[6];
    std::memcpy(bits, &ti.sAxis, 12);
    std::memcpy(bits + 3, &ti.tAxis, 12);
    LineCache::AxisLines* const entry = cache_.axisLines(bits);
    if (entry && entry->formed && std::memcmp(entry->bits, bits, sizeof bits) == 0)
        return writer_detail::putText(p, {entry->text, sizeof entry->text});
    char* const end = writer_detail::formAxisLines(p, transform_, ti, settings_.style.textureLines);
    if (entry && std::size_t(end - p) == sizeof entry->text) {
        entry->formed = 1;
        std::memcpy(entry->bits, bits, sizeof bits);
        std::memcpy(entry->text, p, sizeof entry->text);
    }
    return end;
}

// Origin, TextureU and TextureV, or nothing when the projection gives none.
template <class Records>
char* WriterState<Records>::putTextureLines(char* p, std::uint32_t texInfo, LineCache::Projection* entry) {
    using namespace writer_detail;
    using Origin = LineCache::Origin;
    const BspTexInfo& ti = map_.texInfos[texInfo];
    if (entry && entry->origin == Origin::none) return p;
    if (entry && entry->origin == Origin::kept) {
        p = putText(p, {cache_.originLine(texInfo), kShortLine});
    } else {
        const TextureOrigin o = classicOrigin(ti);
        if (!o.usable) {
            if (entry) entry->origin = Origin::none;
            return p;
        }
        char* const end = transform_.putScaled(putText(p, kOrigin), o.x, o.y, o.z);
        if (entry) {
            if (std::size_t(end - p) != kShortLine) {
                entry->origin = Origin::notKept;
            } else if (entry->origin == Origin::formedOnce) {
                std::memcpy(cache_.originLine(texInfo), p, kShortLine);
                entry->origin = Origin::kept;
            } else if (entry->origin == Origin::unformed) {
                entry->origin = Origin::formedOnce;
            }
        }
        p = end;
    }
    return putAxisLines(p, ti);
}

// The kit's entry for the projection's texture, or null.
template <class Records>
const TextureEntry* WriterState<Records>::textureEntry(const BspTexInfo& ti) const {
    const std::vector<TextureEntry>* const table = settings_.textures;
    const std::uint32_t index = std::uint32_t(ti.mipTex);
    return table && index < table->size() ? &(*table)[index] : nullptr;
}

template <class Records>
char* WriterState<Records>::putPolygonStart(char* p, const BspTexInfo& ti) const {
    using namespace writer_detail;
    p = putText(p, kPolygonStart);
    if (settings_.style.textureNames) {
        const TextureEntry* const texture = textureEntry(ti);
        if (texture && !texture->name.empty())
            p = putText(putText(p, kTextureName), texture->name);
        else
            p = putTextureName(p, lump_, ti);
    }
    return putText(p, kLineEnd);
}

// The Vertex lines of a Polygon block and its end line.
template <class Records>
template <class Vertices>
void WriterState<Records>::putVertexBlock(T3dStream& out, Vertices vertices, int count) {
    using namespace writer_detail;
    for (int from = 0;; from += kVertexBatch) {
        const int batch = std::min(count - from, kVertexBatch);
        char* p = putVertexLines(out.reserve(kBatchRoom), vertices, from, batch);
        if (from + batch == count) {
            out.commit(putText(p, kPolygonEnd));
            break;
        }
        out.commit(p);
    }
    ++counts_.polygons;
}

// Origin k·M·Q, with Q on the plane of the face's n corners in order_ where the map's texture
// coordinates are zero, and the axes divided by the scale; nothing when Q is not determined.
template <class Records>
char* WriterState<Records>::putExactTextureLines(char* p, std::uint32_t texInfo, LineCache::Projection* entry, int n) {
    using namespace writer_detail;
    const BspTexInfo& ti = map_.texInfos[texInfo];
    if (n < 3) return p;  // no plane, no point
    // The points are read where they lie: copying them out first cost a third as much as the plane.
    const Vector3* const vertices = map_.vertices.get();
    const std::uint32_t* const order = order_.data();
    const FacePlane plane = facePlaneOf(
        [vertices, order](int i) {
            const Vector3& v = vertices[order[i]];
            return Vec3{v.x, v.y, v.z};
        },
        n);
    const double key[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.offset};
    LineCache::ExactOrigin* const kept = entry ? &cache_.exactOrigin(texInfo) : nullptr;
    if (kept && entry->exactKept && std::memcmp(kept->plane, key, sizeof key) == 0) {
        p = putText(p, {kept->text, kShortLine});  // only a plane that gave a point is kept
    } else {
        Vec3 q;
        if (!textureBase(ti, plane, q)) return p;
        char* const end = transform_.putScaled(putText(p, kOrigin), q.x, q.y, q.z);
        if (kept && std::size_t(end - p) == kShortLine) {
            std::memcpy(kept->plane, key, sizeof key);
            std::memcpy(kept->text, p, kShortLine);
            entry->exactKept = 1;
        }
        p = end;
    }
    return putAxisLines(p, ti);
}

// The pieces of the face in order_, over the vertex limit: its collinear points dropped and,
// when it is still over, convex pieces of at most the limit.
template <class Records>
void WriterState<Records>::fitFace() {
    const int limit = settings_.style.maxVertices;
    points_.resize(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const Vector3& v = map_.vertices[order_[i]];
        points_[i] = {v.x, v.y, v.z};
    }
    dropCollinear(points_.data(), int(points_.size()), kCollinearTolerance, kept_);
    const int kept = int(kept_.size());
    pieceVertices_.clear();
    pieceSizes_.clear();
    if (kept <= limit) {
        for (const int k : kept_) pieceVertices_.push_back(order_[k]);
        pieceSizes_.push_back(kept);
        ++counts_.facesTrimmed;
        return;
    }
    positions_.clear();
    splitConvex(kept, limit, positions_, pieceSizes_);
    for (const int at : positions_) pieceVertices_.push_back(order_[kept_[at]]);
    ++counts_.facesSplit;
}

template <class Records>
void WriterState<Records>::writeFace(T3dStream& out, const Face& face, bool reverse) {
    using namespace writer_detail;
    const std::uint32_t texInfo = static_cast<std::uint32_t>(face.texInfo);
    const BspTexInfo& ti = map_.texInfos[texInfo];
    LineCache::Projection* const entry = cache_.projection(texInfo, lump_, ti, settings_.includeWater);
    const Selection selection = entry ? entry->selection : selectionOf(lump_, ti, settings_.includeWater);
    if (selection == Selection::leftOut) return;
    const bool textured = selection == Selection::plain && settings_.textureCoords;
    const bool exact = textured && settings_.style.textureLines == TextureLines::exact;

    const int n = int(face.numEdges);
    const CornerWalk<Records> walk{FaceCorners(map_, face), reverse ? n - 1 : 0, reverse ? -1 : 1};
    const int limit = settings_.style.maxVertices;
    const bool fits = limit == 0 || n <= limit;
    if (!fits || exact) {  // the face's corners are needed
        order_.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) order_[i] = walk(i);
    }

    char* p = putPolygonStart(out.reserve(startRoom_ + kTextureLinesRoom), ti);
    char* const lines = p;
    if (textured) p = exact ? putExactTextureLines(p, texInfo, entry, n) : putTextureLines(p, texInfo, entry);
    if (fits) {
        out.commit(p);
        // The corners walked for the points are not walked again.
        if (exact) putVertexBlock(out, IndexList{order_.data()}, n);
        else putVertexBlock(out, walk, n);
        return;
    }
    // Every piece carries the face's texture lines.
    textureLines_.assign(lines, p);
    out.commit(p);
    fitFace();
    const std::uint32_t* vertices = pieceVertices_.data();
    for (std::size_t piece = 0; piece < pieceSizes_.size(); ++piece) {
        if (piece > 0) {
            char* q = putPolygonStart(out.reserve(startRoom_ + textureLines_.size()), ti);
            // A face without texture lines has no buffer to copy them from: data() is null.
            if (!textureLines_.empty()) q = putText(q, {textureLines_.data(), textureLines_.size()});
            out.commit(q);
        }
        putVertexBlock(out, IndexList{vertices}, pieceSizes_[piece]);
        vertices += pieceSizes_[piece];
    }
}

template <class Records>
void WriterState<Records>::writePolyList(T3dStream& out, const Model& model, bool reverse) {
    using namespace writer_detail;
    out.put(kListStart);
    constexpr std::int32_t kAhead = 8;
    const std::int32_t end = model.firstFace + model.numFaces;
    for (std::int32_t f = model.firstFace; f < end; ++f) {
        if (end - f > kAhead) prefetchName(static_cast<std::uint32_t>(map_.faces[f + kAhead].texInfo));
        writeFace(out, map_.faces[f], reverse);
    }
    out.put(kListEnd);
}

template <class Records>
PolyListWriter<Records>::PolyListWriter(const MapTables<Records>& map, const ExportSettings& settings, Caching caching)
    : map_(map), settings_(settings), caching_(caching == Caching::on) {}

template <class Records>
PolyListWriter<Records>::~PolyListWriter() = default;

template <class Records>
WriterState<Records>& PolyListWriter<Records>::state() {
    if (!state_) state_ = std::make_unique<WriterState<Records>>(map_, settings_, caching_);
    return *state_;
}

template <class Records>
const WriterCounts& PolyListWriter<Records>::counts() const {
    static const WriterCounts none;
    return state_ ? state_->counts() : none;
}

template <class Records>
void PolyListWriter<Records>::writeModel(T3dStream& out, std::int32_t index) {
    writePolyList(out, map_.models[index], reversedVertexOrder(settings_, index));
}

template <class Records>
void PolyListWriter<Records>::writePolyList(T3dStream& out, const Model& model, bool reverse) {
    state().writePolyList(out, model, reverse);
}

template <class Records>
void PolyListWriter<Records>::writePolygon(T3dStream& out, const Face& face, bool reverse) {
    state().writeFace(out, face, reverse);
}
