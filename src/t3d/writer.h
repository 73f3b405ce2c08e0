// Per-model values the polygon writer reads, set by the export before each model.
#pragma once

#include <cstdint>

#include "bsp/records.h"

class T3dStream;

extern float mirrorFactor;        // -1 mirrors X (the default), +1 keeps it
extern int reverseVertexOrder;    // nonzero: each face's vertices last to first

// How a polygon is written beyond the classic text. The defaults are the classic program's.
enum class TextureLines : std::uint8_t {
    classic,  // axes k·M·S and k·M·T, origin k·M·(A·S + B·T)
    exact     // axes M·S/k and M·T/k, origin k·M·Q: the editor shows the map's own texturing
};
struct PolygonStyle {
    TextureLines textureLines = TextureLines::classic;
    int maxVertices = 0;        // most Vertex lines in one Polygon; 0: no limit
    bool textureNames = false;  // " Texture=NAME" on each "Begin Polygon" line
};
struct WriterCounts {
    std::uint64_t polygons = 0;      // Polygon blocks written
    std::uint64_t facesTrimmed = 0;  // faces over the limit that lost collinear points
    std::uint64_t facesSplit = 0;    // faces still over the limit after that, written in pieces
};

// The state of one export: its style, counts and caches. While one lives, every PolyList is
// written with it.
class PolyListWriter {
public:
    explicit PolyListWriter(PolygonStyle style = {});
    ~PolyListWriter();
    PolyListWriter(const PolyListWriter&) = delete;
    PolyListWriter& operator=(const PolyListWriter&) = delete;
    const WriterCounts& counts() const;
};

// While one lives, the PolyLists written share their caches of formed lines: an export's
// settings and tables stay the same from model to model. Lists written without one, or after
// a change of scale, mirror or water setting, start their caches afresh.
class SharedLineCaches {
public:
    SharedLineCaches();
    ~SharedLineCaches();
    SharedLineCaches(const SharedLineCaches&) = delete;
    SharedLineCaches& operator=(const SharedLineCaches&) = delete;
};

// The point transform and its Vertex triple (the label is written by the caller).
void writeVertexLine(T3dStream& out, const Vector3& point);

// 1 when the face is sky: a special face whose texture name starts with lower-case "sky".
// A directory entry or name that does not lie in the texture lump counts as not sky.
int isSkyFace(const BspTexInfo& ti);
