// T3D PolyList text for one model. Every number is formed as the output format fixes it:
// which values are single precision and which products are double decides the sixth decimal.
//
// Top to bottom: the line texts; how each kind of line is formed; the cache of formed lines,
// and when it is reset; the writer state of one export; the PolyList and Polygon blocks.
#include "t3d/writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/options.h"
#include "t3d/polygon_fit.h"
#include "t3d/t3d_stream.h"

float mirrorFactor = 0.0f;
int reverseVertexOrder = 0;

namespace {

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

double dot(const Vector3& a, const Vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

char* putText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// mirrorFactor x scale x X, scale x Y, scale x Z, every product in double.
char* putScaled(char* p, double x, double y, double z) {
    const double scale = gOptions.scale;
    return T3dStream::formatTriple(p, double(mirrorFactor) * scale * x, scale * y, scale * z);
}

// The classic origin B·T + A·S, or nothing when D vanishes.
struct TextureOrigin {
    bool usable;
    double x, y, z;
};

TextureOrigin classicOrigin(const BspTexInfo& ti) {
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

// mirrorFactor x X / scale, Y / scale, Z / scale: an axis in texels per output unit.
char* putUnscaled(char* p, double x, double y, double z) {
    const double scale = gOptions.scale;
    return T3dStream::formatTriple(p, double(mirrorFactor) * x / scale, y / scale, z / scale);
}

// TextureU and TextureV; returns the end. Classic: scaled like points. Exact: divided by the
// scale, as the editor reads the axes of a brush scaled by k.
char* formAxisLines(char* p, const BspTexInfo& ti, TextureLines kind) {
    const auto put = kind == TextureLines::exact ? putUnscaled : putScaled;
    p = put(putText(p, kTextureU), ti.sAxis.x, ti.sAxis.y, ti.sAxis.z);
    return put(putText(p, kTextureV), ti.tAxis.x, ti.tAxis.y, ti.tAxis.z);
}

// Where the face's texture name lies in the texture lump, or -1 when its directory entry or
// the name's first byte is outside it. Compilers store -1 for a texture they could not find.
std::int64_t textureNameAt(const BspTexInfo& ti) {
    const std::uint64_t length = gBsp.textureDataLength();
    const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(ti.mipTex));
    if (entry + 4 > length) return -1;
    std::int32_t at;
    std::memcpy(&at, gBsp.textureData.get() + entry, sizeof at);
    if (at < 0 || std::uint64_t(at) >= length) return -1;
    return at;
}

// " Texture=NAME" for the editor: the name up to its NUL, every byte its importer would cut
// or misread (blanks, commas, quotes, '|', '/', control and non-ASCII bytes) written as '_'.
char* putTextureName(char* p, const BspTexInfo& ti) {
    const std::int64_t at = textureNameAt(ti);
    if (at < 0) return p;
    const std::uint8_t* name = gBsp.textureData.get() + at;
    const std::size_t room = std::min<std::size_t>(kNameField, gBsp.textureDataLength() - std::uint64_t(at));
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

Selection selectionOf(const BspTexInfo& ti) {
    if (ti.flags == 0) return Selection::plain;
    if (isSkyFace(ti)) return Selection::sky;
    return gOptions.includeWater ? Selection::plain : Selection::leftOut;
}

}  // namespace

// Lines already formed in one export. A line depends only on its record and on the settings
// below, so the cache holds for as long as they stay the same: a change of any of them starts
// a new generation, and an entry of an older generation reads as empty. Maps share corners
// between faces, projections between faces and models, and axes between projections.
class LineCache {
public:
    struct Settings {
        double scale;
        float mirror;
        int includeWater;
        TextureLines textureLines;
        bool operator==(const Settings&) const = default;
    };
    static Settings current(TextureLines textureLines) {
        return {gOptions.scale, mirrorFactor, gOptions.includeWater, textureLines};
    }

    struct VertexLine {  // one cache line each: a large table starts on a huge page
        std::uint32_t generation;
        char text[kShortLine];
        char unused[64 - 4 - kShortLine];
    };
    static_assert(sizeof(VertexLine) == 64);
    // Per projection: its selection, and its Origin line once formed (many projections of a
    // large map serve a single face, so only those asked for twice are copied in).
    enum class Origin : std::uint8_t { unformed, formedOnce, kept, none, notKept };
    struct Projection {
        std::uint32_t generation;
        Selection selection;
        Origin origin;
    };
    struct OriginLine {
        char text[kShortLine];
    };
    struct AxisLines {  // TextureU and TextureV by the bits of both axes
        std::uint32_t generation;
        std::uint32_t bits[6];
        char text[2 * kShortLine];
    };

    explicit LineCache(bool enabled) : enabled_(enabled) {}

    // Called before every list (and lone polygon): tables sized for the loaded map, and a new
    // generation when the settings are not those the cached text was formed with.
    void prepare(const Settings& settings) {
        if (!enabled_) return;
        const std::size_t vertices = reachable(gBsp.vertexCount), projections = reachable(gBsp.texInfoCount);
        // Table memory: on a large map, the huge pages save a fault per 4 KiB of the cache.
        if (vertices > vertexCount_) {
            vertexLines_ = emptyTable<VertexLine>(vertices);
            vertexCount_ = vertices;
        }
        if (projections > projectionCount_) {
            projections_ = emptyTable<Projection>(projections);
            originLines_ = makeTable<OriginLine>(projections);
            if (!originLines_) throw std::bad_alloc();
            projectionCount_ = projections;
        }
        if (!axisLines_) axisLines_ = std::make_unique<AxisLines[]>(kAxisEntries);
        if (generation_ == 0 || !(settings == settings_)) newGeneration();
        settings_ = settings;
    }

    // Null when caching is off.
    const VertexLine* vertexLines() const { return enabled_ ? vertexLines_.get() : nullptr; }
    std::uint32_t generation() const { return generation_; }
    void keepVertexLine(std::uint16_t index, const char* line) {
        if (!enabled_) return;
        VertexLine& entry = vertexLines_[index];
        std::memcpy(entry.text, line, kShortLine);
        entry.generation = generation_;
    }

    // The projection's entry of this generation, made on first sight; null when caching is off.
    Projection* projection(std::uint16_t index, const BspTexInfo& ti) {
        if (!enabled_) return nullptr;
        Projection& entry = projections_[index];
        if (entry.generation != generation_) entry = {generation_, selectionOf(ti), Origin::unformed};
        return &entry;
    }
    bool knows(std::uint16_t index) const { return enabled_ && projections_[index].generation == generation_; }
    char* originLine(std::uint16_t index) { return originLines_[index].text; }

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
    static Table<T> emptyTable(std::size_t count) {  // every entry of generation 0
        Table<T> table = makeTable<T>(count);
        if (!table) throw std::bad_alloc();
        std::memset(static_cast<void*>(table.get()), 0, count * sizeof(T));
        return table;
    }
    // Edges name vertices and faces name projections by 16-bit index.
    static std::size_t reachable(std::int32_t count) {
        return std::min(std::size_t(std::max(count, 0)), kReachableRecords);
    }
    void newGeneration() {
        if (++generation_ != 0) return;
        for (std::size_t i = 0; i < vertexCount_; ++i) vertexLines_[i].generation = 0;
        for (std::size_t i = 0; i < projectionCount_; ++i) projections_[i].generation = 0;
        for (std::size_t i = 0; i < kAxisEntries; ++i) axisLines_[i].generation = 0;
        generation_ = 1;
    }

    bool enabled_;
    std::uint32_t generation_ = 0;  // 0: nothing formed yet; entries start at 0
    Settings settings_{};
    Table<VertexLine> vertexLines_;
    std::size_t vertexCount_ = 0;
    Table<Projection> projections_;
    Table<OriginLine> originLines_;  // read only for entries marked kept
    std::size_t projectionCount_ = 0;
    std::unique_ptr<AxisLines[]> axisLines_;
};

// Where the vertex indices of a Polygon block come from: a face's own edge references, walked
// forward or backward, or a list made for a piece of a face.
struct EdgeWalk {
    const BspEdge* edges;
    const std::int32_t* refs;
    int first, step;
    std::uint16_t operator()(int i) const { return surfEdgeStartVertex(edges, refs[first + i * step]); }
};
struct IndexList {
    const std::uint16_t* indices;
    std::uint16_t operator()(int i) const { return indices[i]; }
};

#if defined(TARVELON_NO_LINE_CACHES)
constexpr bool kLineCaches = false;  // the speed baseline: every line formed afresh
#else
constexpr bool kLineCaches = true;
#endif

// What one export writes with: its style, its counts, its cache and the scratch room of the
// faces it fits into the vertex limit.
class WriterState {
public:
    WriterState(PolygonStyle style, bool caching) : style_(style), cache_(caching) {}

    void prepare() { cache_.prepare(LineCache::current(style_.textureLines)); }
    void prefetchName(std::uint16_t texInfo);
    void writeFace(T3dStream& out, const BspFace& face);
    const WriterCounts& counts() const { return counts_; }

private:
    char* putTextureLines(char* p, std::uint16_t texInfo, LineCache::Projection* entry);
    char* putExactTextureLines(char* p, const BspTexInfo& ti);
    void fitFace();
    char* putAxisLines(char* p, const BspTexInfo& ti);
    char* putPolygonStart(char* p, const BspTexInfo& ti) const;
    template <class Vertices>
    char* putVertexLines(char* p, Vertices vertices, int from, int count);
    template <class Vertices>
    void putVertexBlock(T3dStream& out, Vertices vertices, int count);

    PolygonStyle style_;
    WriterCounts counts_;
    LineCache cache_;
    // The face being fitted or given exact texture lines: its vertices in written order, and
    // the pieces it is written in.
    std::vector<std::uint16_t> order_;
    std::vector<Point3d> points_;
    std::vector<int> kept_, positions_, pieceSizes_;
    std::vector<std::uint16_t> pieceVertices_;
    std::vector<char> textureLines_;
};

namespace {
PolyListWriter* gWriter = nullptr;  // the live PolyListWriter, if any
}

int isSkyFace(const BspTexInfo& ti) {
    const std::int64_t at = textureNameAt(ti);
    return at >= 0 && std::uint64_t(at) + 3 <= gBsp.textureDataLength() &&
           std::memcmp(gBsp.textureData.get() + at, "sky", 3) == 0;
}

char* writeVertexLine(char* p, const Vector3& point) { return putScaled(p, point.x, point.y, point.z); }

// The texture name the sky check of a special face reads is, in a large texture lump, a cache
// miss for nearly every face: the writer fetches it a few faces ahead.
void WriterState::prefetchName(std::uint16_t texInfo) {
#if defined(__GNUC__)
    const BspTexInfo& ti = gBsp.texInfos[texInfo];
    if (ti.flags == 0 || cache_.knows(texInfo)) return;
    const std::int64_t at = textureNameAt(ti);
    if (at >= 0) __builtin_prefetch(gBsp.textureData.get() + at);
#else
    (void)texInfo;
#endif
}

// Vertex lines: copied when this generation has formed them, else formed and kept.
template <class Vertices>
char* WriterState::putVertexLines(char* p, Vertices vertices, int from, int count) {
    // Locals: the text stores could otherwise alias the tables and force a reload per line.
    const LineCache::VertexLine* const lines = cache_.vertexLines();
    const std::uint32_t generation = cache_.generation();
    const Vector3* const points = gBsp.vertices.get();
    for (int i = from; i < from + count; ++i) {
        const std::uint16_t index = vertices(i);
        if (lines && lines[index].generation == generation) {
            std::memcpy(p, lines[index].text, kShortLine);
            p += kShortLine;
            continue;
        }
        char* const end = writeVertexLine(putText(p, kVertex), points[index]);
        if (std::size_t(end - p) == kShortLine) cache_.keepVertexLine(index, p);
        p = end;
    }
    return p;
}

// TextureU and TextureV: copied when an earlier projection had the same axes.
char* WriterState::putAxisLines(char* p, const BspTexInfo& ti) {
    std::uint32_t bits[6];
    std::memcpy(bits, &ti.sAxis, 12);
    std::memcpy(bits + 3, &ti.tAxis, 12);
    LineCache::AxisLines* const entry = cache_.axisLines(bits);
    if (entry && entry->generation == cache_.generation() && std::memcmp(entry->bits, bits, sizeof bits) == 0)
        return putText(p, {entry->text, sizeof entry->text});
    char* const end = formAxisLines(p, ti, style_.textureLines);
    if (entry && std::size_t(end - p) == sizeof entry->text) {
        entry->generation = cache_.generation();
        std::memcpy(entry->bits, bits, sizeof bits);
        std::memcpy(entry->text, p, sizeof entry->text);
    }
    return end;
}

// Origin, TextureU and TextureV, or nothing when the projection gives none.
char* WriterState::putTextureLines(char* p, std::uint16_t texInfo, LineCache::Projection* entry) {
    using Origin = LineCache::Origin;
    const BspTexInfo& ti = gBsp.texInfos[texInfo];
    if (entry && entry->origin == Origin::none) return p;
    if (entry && entry->origin == Origin::kept) {
        p = putText(p, {cache_.originLine(texInfo), kShortLine});
    } else {
        const TextureOrigin o = classicOrigin(ti);
        if (!o.usable) {
            if (entry) entry->origin = Origin::none;
            return p;
        }
        char* const end = putScaled(putText(p, kOrigin), o.x, o.y, o.z);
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

char* WriterState::putPolygonStart(char* p, const BspTexInfo& ti) const {
    p = putText(p, kPolygonStart);
    if (style_.textureNames) p = putTextureName(p, ti);
    return putText(p, kLineEnd);
}

// The Vertex lines of a Polygon block and its end line.
template <class Vertices>
void WriterState::putVertexBlock(T3dStream& out, Vertices vertices, int count) {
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

// Origin k·M·Q, with Q on the face's plane where the map's texture coordinates are zero, and
// the axes divided by the scale; nothing when Q is not determined.
char* WriterState::putExactTextureLines(char* p, const BspTexInfo& ti) {
    Point3d q;
    if (!textureBase(ti, points_.data(), int(points_.size()), q)) return p;
    return putAxisLines(putScaled(putText(p, kOrigin), q.x, q.y, q.z), ti);
}

// The pieces of a face over the vertex limit: its collinear points dropped and, when it is
// still over, convex pieces of at most the limit.
void WriterState::fitFace() {
    dropCollinear(points_.data(), int(points_.size()), kCollinearTolerance, kept_);
    const int kept = int(kept_.size());
    pieceVertices_.clear();
    pieceSizes_.clear();
    if (kept <= style_.maxVertices) {
        for (const int k : kept_) pieceVertices_.push_back(order_[k]);
        pieceSizes_.push_back(kept);
        ++counts_.facesTrimmed;
        return;
    }
    positions_.clear();
    splitConvex(kept, style_.maxVertices, positions_, pieceSizes_);
    for (const int at : positions_) pieceVertices_.push_back(order_[kept_[at]]);
    ++counts_.facesSplit;
}

void WriterState::writeFace(T3dStream& out, const BspFace& face) {
    const BspTexInfo& ti = gBsp.texInfos[face.texInfo];
    LineCache::Projection* const entry = cache_.projection(face.texInfo, ti);
    const Selection selection = entry ? entry->selection : selectionOf(ti);
    if (selection == Selection::leftOut) return;
    const bool textured = selection == Selection::plain && gOptions.textureCoords;
    const bool exact = textured && style_.textureLines == TextureLines::exact;

    const int n = face.numEdges;
    const EdgeWalk walk{gBsp.edges.get(), &gBsp.surfEdges[face.firstEdge], reverseVertexOrder ? n - 1 : 0,
                        reverseVertexOrder ? -1 : 1};
    const bool fits = style_.maxVertices == 0 || n <= style_.maxVertices;
    if (!fits || exact) {  // the face's points are needed
        order_.resize(std::size_t(n));
        points_.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            order_[i] = walk(i);
            const Vector3& v = gBsp.vertices[order_[i]];
            points_[i] = {v.x, v.y, v.z};
        }
    }

    char* p = putPolygonStart(out.reserve(kStartRoom + kTextureLinesRoom), ti);
    char* const lines = p;
    if (textured) p = exact ? putExactTextureLines(p, ti) : putTextureLines(p, face.texInfo, entry);
    if (fits) {
        out.commit(p);
        putVertexBlock(out, walk, n);
        return;
    }
    // Every piece carries the face's texture lines.
    textureLines_.assign(lines, p);
    out.commit(p);
    fitFace();
    const std::uint16_t* vertices = pieceVertices_.data();
    for (std::size_t piece = 0; piece < pieceSizes_.size(); ++piece) {
        if (piece > 0) {
            char* q = putPolygonStart(out.reserve(kStartRoom + textureLines_.size()), ti);
            // A face without texture lines has no buffer to copy them from: data() is null.
            if (!textureLines_.empty()) q = putText(q, {textureLines_.data(), textureLines_.size()});
            out.commit(q);
        }
        putVertexBlock(out, IndexList{vertices}, pieceSizes_[piece]);
        vertices += pieceSizes_[piece];
    }
}

PolyListWriter::PolyListWriter(PolygonStyle style) : style_(style), previous_(gWriter) { gWriter = this; }

PolyListWriter::~PolyListWriter() { gWriter = previous_; }

// Made at the first list, inside the export's writing: memory that runs out there is the
// export's failure to write a file.
WriterState& PolyListWriter::state() {
    if (!state_) state_ = std::make_unique<WriterState>(style_, kLineCaches);
    return *state_;
}

const WriterCounts& PolyListWriter::counts() const {
    static const WriterCounts none;
    return state_ ? state_->counts() : none;
}

void BspModel::writePolyList(T3dStream& out) const {
    std::optional<WriterState> own;  // a list written with no export around it
    WriterState& writer = gWriter ? gWriter->state() : own.emplace(PolygonStyle{}, kLineCaches);
    writer.prepare();
    out.put(kListStart);
    constexpr std::int32_t kAhead = 8;
    const std::int32_t end = firstFace + numFaces;
    for (std::int32_t f = firstFace; f < end; ++f) {
        if (end - f > kAhead) writer.prefetchName(gBsp.faces[f + kAhead].texInfo);
        writer.writeFace(out, gBsp.faces[f]);
    }
    out.put(kListEnd);
}

void BspFace::writePolygon(T3dStream& out) const {
    std::optional<WriterState> own;  // one polygon alone is not worth a cache
    WriterState& writer = gWriter ? gWriter->state() : own.emplace(PolygonStyle{}, false);
    writer.prepare();
    writer.writeFace(out, *this);
}
