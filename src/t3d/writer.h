// The T3D polygon writer: the per-model values the export sets before each model, and the
// writer state of one export (its style, counts and caches). Called by the classic export,
// the kit's convert command, the tests, the fuzz targets and the benchmark.
#pragma once

#include <cstdint>
#include <memory>

#include "bsp/records.h"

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
    std::uint64_t facesTrimmed = 0;  // faces over the limit brought within it by dropping collinear points
    std::uint64_t facesSplit = 0;    // faces still over the limit after that, written in pieces
};

class WriterState;  // writer.cpp

// One export's writer. While it lives, every PolyList and Polygon is written with its style
// and its caches; lists written with none alive get a writer of their own for the one list.
class PolyListWriter {
public:
    explicit PolyListWriter(PolygonStyle style = {});
    ~PolyListWriter();
    PolyListWriter(const PolyListWriter&) = delete;
    PolyListWriter& operator=(const PolyListWriter&) = delete;
    const WriterCounts& counts() const;
    WriterState& state();  // the writer's own use

private:
    PolygonStyle style_;
    std::unique_ptr<WriterState> state_;
    PolyListWriter* previous_;
};

// The point transform and its Vertex triple with the line end, at p (the label is the
// caller's); returns the end. Every Vertex line not taken from the cache is formed here.
char* writeVertexLine(char* p, const Vector3& point);

// 1 when the face is sky: a special face whose texture name starts with lower-case "sky".
// A directory entry or name that does not lie in the texture lump counts as not sky.
int isSkyFace(const BspTexInfo& ti);
