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

double dot(const Vector3& a, const Vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// mirrorFactor x scale x X, scale x Y, scale x Z, every product in double.
void putScaled(T3dStream& out, double x, double y, double z) {
    const double scale = gOptions.scale;
    out.putTriple(double(mirrorFactor) * scale * x, scale * y, scale * z);
}

void writeTextureLines(T3dStream& out, const BspTexInfo& ti) {
    const Vector3& s = ti.sAxis;
    const Vector3& t = ti.tAxis;
    const double ss = dot(s, s), tt = dot(t, t), st = dot(s, t);
    const float ssF = float(ss), ttF = float(tt), stF = float(st);
    // Only whether D vanishes matters; the mixed precision is what makes a nearly
    // parallel pair of axes count as usable.
    const double d = tt * double(ssF) - st * double(stF);
    if (d == 0 || d != d) return;
    const float a = float(double(stF) * ti.tOffset - double(ttF) * ti.sOffset);
    const float b = float(double(ssF) * ti.tOffset - double(stF) * ti.sOffset);
    // The origin is not divided by D.
    const double ox = double(b) * t.x + double(float(double(a) * s.x));
    const double oy = double(b) * t.y + double(float(double(a) * s.y));
    const double oz = double(b) * t.z + double(float(double(a) * s.z));
    out.put(kOrigin);
    putScaled(out, ox, oy, oz);
    out.put(kTextureU);
    putScaled(out, s.x, s.y, s.z);
    out.put(kTextureV);
    putScaled(out, t.x, t.y, t.z);
}

// Vertex lines of the PolyList being written, by vertex index: faces share their corners, and
// within one list a line depends on the point alone. Only the usual line, three numbers of 13
// characters, is kept; a slot whose stamp is not the list's own is empty.
constexpr std::size_t kShortLine = 3 * 13 + 2 + 2;
struct VertexLine {
    std::uint32_t stamp;
    char text[kShortLine];
};
std::unique_ptr<VertexLine[]> gVertexLines;
std::size_t gVertexLineCount = 0;
std::uint32_t gListStamp = 0;
VertexLine* gActiveLines = nullptr;  // null outside writePolyList

void startVertexLines() {
    // Edges name vertices by 16-bit index.
    const std::size_t count = std::min<std::size_t>(std::size_t(std::max(gBsp.vertexCount, 0)), 65536);
    if (count > gVertexLineCount) {
        gVertexLines = std::make_unique<VertexLine[]>(count);
        gVertexLineCount = count;
    }
    if (++gListStamp == 0) {
        for (std::size_t i = 0; i < gVertexLineCount; ++i) gVertexLines[i].stamp = 0;
        gListStamp = 1;
    }
    gActiveLines = gVertexLines.get();
}

void putVertex(T3dStream& out, std::uint16_t index) {
    if (!gActiveLines) {
        writeVertexLine(out, gBsp.vertices[index]);
        return;
    }
    VertexLine& line = gActiveLines[index];
    if (line.stamp == gListStamp) {
        out.put({line.text, kShortLine});
        return;
    }
    const std::uint64_t start = out.position();
    writeVertexLine(out, gBsp.vertices[index]);
    if (out.position() - start == kShortLine) {  // a flush comes before the line, never inside it
        const std::string_view text = out.text();
        std::memcpy(line.text, text.data() + text.size() - kShortLine, kShortLine);
        line.stamp = gListStamp;
    }
}

}  // namespace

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

void writeVertexLine(T3dStream& out, const Vector3& point) { putScaled(out, point.x, point.y, point.z); }

void BspModel::writePolyList(T3dStream& out) const {
    out.put(kListStart);
    startVertexLines();
    for (std::int32_t f = firstFace; f < firstFace + numFaces; ++f) gBsp.faces[f].writePolygon(out);
    gActiveLines = nullptr;
    out.put(kListEnd);
}

void BspFace::writePolygon(T3dStream& out) const {
    const BspTexInfo& ti = gBsp.texInfos[texInfo];
    int sky = 0;
    if (ti.flags != 0) {
        sky = isSkyFace(ti);
        if (!sky && !gOptions.includeWater) return;
    }
    out.put(kPolygonStart);
    if (!sky && gOptions.textureCoords) writeTextureLines(out, ti);
    const std::int32_t* refs = &gBsp.surfEdges[firstEdge];
    if (reverseVertexOrder) {
        for (int k = numEdges - 1; k >= 0; --k) {
            out.put(kVertex);
            putVertex(out, surfEdgeStartVertex(refs[k]));
        }
    } else {
        for (int k = 0; k < numEdges; ++k) {
            out.put(kVertex);
            putVertex(out, surfEdgeStartVertex(refs[k]));
        }
    }
    out.put(kPolygonEnd);
}
