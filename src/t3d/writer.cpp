// T3D PolyList text for one model. Every number is formed as the output format fixes it:
// which values are single precision and which products are double decides the sixth decimal.
#include "t3d/writer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bsp/bsp_file.h"
#include "cli/options.h"
#include "t3d/t3d_stream.h"

float mirrorFactor = 0.0f;
int reverseVertexOrder = 0;

namespace {

constexpr std::string_view kListStart = "Begin PolyList\r\n";
constexpr std::string_view kListEnd = "End PolyList\r\n";
constexpr std::string_view kPolygonStart = "  Begin Polygon\r\n";
constexpr std::string_view kPolygonEnd = "  End Polygon\r\n";
constexpr std::string_view kOrigin = "    Origin   ";
constexpr std::string_view kTextureU = "    TextureU ";
constexpr std::string_view kTextureV = "    TextureV ";
constexpr std::string_view kVertex = "    Vertex   ";
constexpr std::size_t kLabel = 13;

double dot(const Vector3& a, const Vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// mirrorFactor x scale x X, scale x Y, scale x Z, every product in double; returns the end.
char* putScaled(char* p, double x, double y, double z) {
    const double scale = gOptions.scale;
    return T3dStream::formatTriple(p, double(mirrorFactor) * scale * x, scale * y, scale * z);
}

char* putText(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

constexpr std::size_t kLineRoom = kLabel + T3dStream::kTripleRoom;  // label and triple
constexpr int kVertexBatch = 32;  // vertices per reservation: a long face never needs a large buffer

// Where the texture origin lies, or nothing when D vanishes.
struct TextureOrigin {
    bool usable;
    double x, y, z;
};

TextureOrigin textureOrigin(const BspTexInfo& ti) {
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

// The TextureU and TextureV lines formed afresh; returns the end.
char* formAxisLines(char* p, const BspTexInfo& ti) {
    p = putScaled(putText(p, kTextureU), ti.sAxis.x, ti.sAxis.y, ti.sAxis.z);
    return putScaled(putText(p, kTextureV), ti.tAxis.x, ti.tAxis.y, ti.tAxis.z);
}

// The three texture lines formed afresh, or nothing when D vanishes; returns the end.
char* putTextureLines(char* p, const BspTexInfo& ti) {
    const TextureOrigin o = textureOrigin(ti);
    if (!o.usable) return p;
    return formAxisLines(putScaled(putText(p, kOrigin), o.x, o.y, o.z), ti);
}

// Caches of the lines being written. Under one stamp a line depends only on what it is formed
// from: an export keeps one stamp for all its lists (see SharedLineCaches), a list written on
// its own takes a stamp of its own, and a change of settings always starts a new one. Maps share
// corners between faces, projections between faces and models, and axes between projections.
// Only the usual lines, numbers of 13 characters, are kept; an entry whose stamp is not the
// current one is empty.
constexpr std::size_t kShortTriple = 3 * 13 + 2 + 2;  // numbers, commas, line end
constexpr std::size_t kShortLine = kLabel + kShortTriple;
std::uint32_t gStamp = 0;
int gInList = 0;  // writePolygon outside writePolyList forms every line afresh
int gShared = 0;  // lists share the stamp while a SharedLineCaches lives

struct StampSettings {  // what the cached text was formed with
    double scale;
    float mirror;
    int includeWater;
    bool operator==(const StampSettings&) const = default;
};
StampSettings gStampSettings{};

StampSettings currentSettings() { return {gOptions.scale, mirrorFactor, gOptions.includeWater}; }

// Vertex lines by vertex index: edges name vertices by 16-bit index.
struct alignas(64) VertexLine {  // one cache line each
    std::uint32_t stamp;
    char text[kShortLine];
};
std::unique_ptr<VertexLine[]> gVertexLines;
std::size_t gVertexLineCount = 0;

// Per texture projection: whether its faces are written, and its origin line, kept once a
// second face has formed it (many projections of a large map serve a single face).
enum Selection : std::uint8_t { kLeftOut, kSky, kPlain };
enum LineState : std::uint8_t { kUnformed, kFormedOnce, kKept, kNoLines, kLongLine };
struct ProjectionState {
    std::uint32_t stamp;
    Selection selection;
    LineState lines;
};
struct OriginLine {
    char text[kShortLine];
};
std::unique_ptr<ProjectionState[]> gProjections;
std::unique_ptr<OriginLine[]> gOriginLines;  // only the kKept entries are ever read
std::size_t gProjectionCount = 0;

// TextureU and TextureV lines by the bits of the two axes: a few pairs serve most projections.
struct AxisLines {
    std::uint32_t stamp;
    std::uint32_t bits[6];
    char text[2 * kShortLine];
};
constexpr int kAxisHashBits = 9;
std::unique_ptr<AxisLines[]> gAxisLines;

std::size_t cacheSize(std::int32_t tableCount) {  // faces name projections by 16-bit index too
    return std::min(std::size_t(std::max(tableCount, 0)), kReachableRecords);
}

void newStamp() {
    if (++gStamp == 0) {
        for (std::size_t i = 0; i < gVertexLineCount; ++i) gVertexLines[i].stamp = 0;
        for (std::size_t i = 0; i < gProjectionCount; ++i) gProjections[i].stamp = 0;
        if (gAxisLines)
            for (std::size_t i = 0; i < (std::size_t(1) << kAxisHashBits); ++i) gAxisLines[i].stamp = 0;
        gStamp = 1;
    }
    gStampSettings = currentSettings();
}

void startList() {
    const std::size_t vertices = cacheSize(gBsp.vertexCount);
    if (vertices > gVertexLineCount) {
        gVertexLines = std::make_unique<VertexLine[]>(vertices);
        gVertexLineCount = vertices;
    }
    const std::size_t projections = cacheSize(gBsp.texInfoCount);
    if (projections > gProjectionCount) {
        gProjections = std::make_unique<ProjectionState[]>(projections);
        gOriginLines = std::make_unique_for_overwrite<OriginLine[]>(projections);
        gProjectionCount = projections;
    }
    if (!gAxisLines) gAxisLines = std::make_unique<AxisLines[]>(std::size_t(1) << kAxisHashBits);
    if (!gShared || !(currentSettings() == gStampSettings)) newStamp();
#if defined(TARVELON_NO_LINE_CACHES)
    gInList = 0;  // the speed baseline: every line formed as a printf-based writer would
#else
    gInList = 1;
#endif
}

Selection selectionOf(const BspTexInfo& ti) {
    if (ti.flags == 0) return kPlain;
    if (isSkyFace(ti)) return kSky;
    return gOptions.includeWater ? kPlain : kLeftOut;
}

// A vertex line not in the cache: formed, and kept when it has the usual width.
[[gnu::noinline]] char* formVertexLine(char* p, std::uint16_t index) {
    const Vector3& v = gBsp.vertices[index];
    char* const end = putScaled(putText(p, kVertex), v.x, v.y, v.z);
    if (gInList && std::size_t(end - p) == kShortLine) {
        VertexLine& line = gVertexLines[index];
        std::memcpy(line.text, p, kShortLine);
        line.stamp = gStamp;
    }
    return end;
}

// `count` vertex lines from refs[k] on, k moving by `step`. The tables are held in locals: the
// text stores could otherwise alias them and force a reload per line.
char* putVertices(char* p, const std::int32_t* refs, int k, int step, int count) {
    const BspEdge* const edges = gBsp.edges.get();
    if (!gInList) {
        for (int i = 0; i < count; ++i, k += step) p = formVertexLine(p, surfEdgeStartVertex(edges, refs[k]));
        return p;
    }
    const VertexLine* const lines = gVertexLines.get();
    const std::uint32_t stamp = gStamp;
    for (int i = 0; i < count; ++i, k += step) {
        const std::uint16_t index = surfEdgeStartVertex(edges, refs[k]);
        const VertexLine& line = lines[index];
        if (line.stamp == stamp) {
            std::memcpy(p, line.text, kShortLine);
            p += kShortLine;
        } else {
            p = formVertexLine(p, index);
        }
    }
    return p;
}

char* putAxisLines(char* p, const BspTexInfo& ti) {
    std::uint32_t bits[6];
    std::memcpy(bits, &ti.sAxis, 12);
    std::memcpy(bits + 3, &ti.tAxis, 12);
    std::uint32_t hash = 0;
    for (const std::uint32_t b : bits) hash = (hash ^ b) * 0x9E3779B1u;
    AxisLines& entry = gAxisLines[hash >> (32 - kAxisHashBits)];
    if (entry.stamp == gStamp && std::memcmp(entry.bits, bits, sizeof bits) == 0) {
        std::memcpy(p, entry.text, sizeof entry.text);
        return p + sizeof entry.text;
    }
    char* const end = formAxisLines(p, ti);
    if (std::size_t(end - p) == sizeof entry.text) {
        entry.stamp = gStamp;
        std::memcpy(entry.bits, bits, sizeof bits);
        std::memcpy(entry.text, p, sizeof entry.text);
    }
    return end;
}

char* putCachedTextureLines(char* p, std::uint16_t index, ProjectionState& state) {
    const BspTexInfo& ti = gBsp.texInfos[index];
    if (state.lines == kNoLines) return p;
    if (state.lines == kKept) {
        std::memcpy(p, gOriginLines[index].text, kShortLine);
        p += kShortLine;
    } else {
        const TextureOrigin o = textureOrigin(ti);
        if (!o.usable) {
            state.lines = kNoLines;
            return p;
        }
        char* const end = putScaled(putText(p, kOrigin), o.x, o.y, o.z);
        if (std::size_t(end - p) != kShortLine) {
            state.lines = kLongLine;
        } else if (state.lines == kFormedOnce) {
            std::memcpy(gOriginLines[index].text, p, kShortLine);
            state.lines = kKept;
        } else if (state.lines == kUnformed) {
            state.lines = kFormedOnce;
        }
        p = end;
    }
    return putAxisLines(p, ti);
}

}  // namespace

SharedLineCaches::SharedLineCaches() {
    gShared = 1;
    newStamp();  // nothing kept before, from other tables perhaps, is taken over
}

SharedLineCaches::~SharedLineCaches() { gShared = 0; }

int isSkyFace(const BspTexInfo& ti) {
    const std::uint64_t length = gBsp.textureDataLength();
    const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(ti.mipTex));
    if (entry + 4 > length) return 0;
    std::int32_t nameAt;
    std::memcpy(&nameAt, gBsp.textureData.get() + entry, sizeof nameAt);
    // Compilers store -1 for a texture they could not find.
    if (nameAt < 0 || std::uint64_t(nameAt) + 3 > length) return 0;
    return std::memcmp(gBsp.textureData.get() + nameAt, "sky", 3) == 0;
}

void writeVertexLine(T3dStream& out, const Vector3& point) {
    out.commit(putScaled(out.reserve(T3dStream::kTripleRoom), point.x, point.y, point.z));
}

void BspModel::writePolyList(T3dStream& out) const {
    out.put(kListStart);
    startList();
    // The texture name the sky check of a special face reads is, in a large texture lump, a
    // cache miss for nearly every face: it is fetched a few faces ahead.
    constexpr std::int32_t kAhead = 8;
    const std::uint32_t textureBytes = gBsp.textureDataLength();
    const std::int32_t end = firstFace + numFaces;
    for (std::int32_t f = firstFace; f < end; ++f) {
#if defined(__GNUC__)
        if (end - f > kAhead) {
            const std::uint16_t next = gBsp.faces[f + kAhead].texInfo;
            const BspTexInfo& ti = gBsp.texInfos[next];
            const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(ti.mipTex));
            if (gProjections[next].stamp != gStamp && ti.flags != 0 && entry + 4 <= textureBytes) {
                std::int32_t nameAt;
                std::memcpy(&nameAt, gBsp.textureData.get() + entry, sizeof nameAt);
                if (std::uint32_t(nameAt) < textureBytes) __builtin_prefetch(gBsp.textureData.get() + nameAt);
            }
        }
#endif
        gBsp.faces[f].writePolygon(out);
    }
    gInList = 0;
    out.put(kListEnd);
}

void BspFace::writePolygon(T3dStream& out) const {
    const BspTexInfo& ti = gBsp.texInfos[texInfo];
    ProjectionState* state = nullptr;
    Selection selection;
    if (gInList) {
        state = &gProjections[texInfo];
        if (state->stamp != gStamp) *state = {gStamp, selectionOf(ti), kUnformed};
        selection = state->selection;
    } else {
        selection = selectionOf(ti);
    }
    if (selection == kLeftOut) return;

    const int n = numEdges;
    char* p = out.reserve(kPolygonStart.size() + (3 + std::size_t(std::min(n, kVertexBatch))) * kLineRoom +
                          kPolygonEnd.size());
    p = putText(p, kPolygonStart);
    if (selection == kPlain && gOptions.textureCoords)
        p = state ? putCachedTextureLines(p, texInfo, *state) : putTextureLines(p, ti);
    const std::int32_t* refs = &gBsp.surfEdges[firstEdge];
    const int step = reverseVertexOrder ? -1 : 1;
    int k = reverseVertexOrder ? n - 1 : 0;
    for (int left = n; left > 0;) {
        const int batch = std::min(left, kVertexBatch);
        p = putVertices(p, refs, k, step, batch);
        k += batch * step;
        left -= batch;
        if (left > 0) {
            out.commit(p);
            p = out.reserve(std::size_t(std::min(left, kVertexBatch)) * kLineRoom + kPolygonEnd.size());
        }
    }
    out.commit(putText(p, kPolygonEnd));
}

// Interim: the style is not read yet.
namespace {
WriterCounts gInterimCounts;
SharedLineCaches* gInterimCaches = nullptr;
}
PolyListWriter::PolyListWriter(PolygonStyle) { gInterimCaches = new SharedLineCaches; }
PolyListWriter::~PolyListWriter() { delete gInterimCaches; gInterimCaches = nullptr; }
const WriterCounts& PolyListWriter::counts() const { return gInterimCounts; }
