// Reads T3D brush text the way the Unreal editor's brush import does and reports what the
// editor would lose or read differently from what the file says. `tarvelon-kit check`
// prints the report; the fuzz target feeds the reader arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/generation/editor_generation.h"
#include "engine/geometry/polygon_fit.h"
#include "engine/geometry/vec3.h"

constexpr std::size_t kEditorLineLimit = 4095;    // characters of a line the editor reads
constexpr std::size_t kFindingLimit = 10000;      // findings listed per text; all are counted

// The import modelled is the generation's (editor_generation.h): the newer editors (UE4, UE5)
// merge only consecutive points that are equal, keep any number of vertices (their BSP takes
// 255 a node) and assert, which ends the editor, on a polygon left with fewer than 3 points;
// the first generation welds points within 0.002 and discards such a polygon.

enum class T3dProblem : std::uint8_t {
    // A polygon the editor changes or discards; counted in the report's vertex and polygon
    // figures, not as lines.
    verticesDropped,  // Vertex lines past the limit
    vertexWelded,     // within 0.002 on every axis of the vertex before it (newer: equal to it)
    tooFewVertices,   // fewer than 3 after welding: discarded (newer: the editor crashes)
    zeroArea,         // squared normal length below 1e-4: discarded
    textureAxes,      // a kept polygon with texture lines whose TextureU or TextureV is zero or not finite
    // A line the editor ignores or reads differently; each such line counts once.
    textCut,          // text after '|', or after a '//' glued to the text before it
    lineTooLong,      // text past the 4,095th character
    numbersMisread,   // an Origin, TextureU, TextureV or Vertex line atof does not read as written
    unknownLine,      // not a line the import knows, inside or outside a polygon
    outsidePolygon,   // a polygon's line (Vertex, Origin, Pan, End Polygon...) with no polygon open
    unterminated,     // a polygon with no End Polygon before the next Begin Polygon or the end
    textAfterEnd,     // lines after End PolyList, all in one finding
    nulByte,          // the text ends at a NUL byte and more follows
};

struct T3dFinding {
    T3dProblem problem;
    std::int64_t line;      // 1-based; CR LF, a lone CR and a lone LF each end a line
    std::int64_t polygon;   // 1-based by Begin Polygon in file order; 0 outside any polygon
    std::int64_t lost;      // vertices for verticesDropped, lines for textAfterEnd, else 1
    std::string message;    // what happens, naming the polygon; no file or line in front
};

struct T3dReport {
    std::int64_t polygons = 0;           // closed by End Polygon, the discarded ones included
    std::int64_t polygonsDiscarded = 0;  // without area, of fewer than 3 vertices, or crashing
    std::int64_t polygonsWithoutArea = 0;  // of those, the ones whose normal is too short
    std::int64_t polygonsTooFew = 0;     // of those, fewer than 3 vertices after welding (first generation)
    std::int64_t verticesKept = 0;       // in the polygons kept, after welding
    std::int64_t verticesDropped = 0;    // Vertex lines past the limit
    std::int64_t verticesWelded = 0;     // in the polygons kept
    std::int64_t linesIgnored = 0;       // lines ignored, cut or misread
    std::int64_t badTextureAxes = 0;     // kept polygons whose texture axes cannot texture them
    std::int64_t polygonsCrashing = 0;   // newer editors: of the discarded, fewer than 3 points (an assert)
    std::int64_t findingsOmitted = 0;    // counted above but not listed (past the finding limit)
    std::vector<T3dFinding> findings;    // by line

    // The editor keeps every vertex and polygon as written and reads every line. A weld or a
    // polygon discarded for want of area counts too: the brush is not the one the file holds,
    // even where the file's own polygon had no area (a scale too small for the map).
    bool clean() const {
        return polygonsDiscarded == 0 && verticesWelded == 0 && verticesDropped == 0 && linesIgnored == 0 &&
               badTextureAxes == 0 && polygonsCrashing == 0;
    }

    // The counts only: a finding's line is the text's it was read from, which the caller knows.
    T3dReport& operator+=(const T3dReport& r) {
        polygons += r.polygons;
        polygonsDiscarded += r.polygonsDiscarded;
        polygonsWithoutArea += r.polygonsWithoutArea;
        polygonsTooFew += r.polygonsTooFew;
        verticesKept += r.verticesKept;
        verticesDropped += r.verticesDropped;
        verticesWelded += r.verticesWelded;
        linesIgnored += r.linesIgnored;
        badTextureAxes += r.badTextureAxes;
        polygonsCrashing += r.polygonsCrashing;
        findingsOmitted += r.findingsOmitted;
        return *this;
    }
};

// The numbers of a Vertex, Origin or Texture line (the text after its keyword) where the import
// reads them, as written: the import then keeps them as 32-bit floats. A number that is not
// there is 0.
Vec3 writtenVector(std::string_view numbers);

// vertexLimit 0: no limit. Any bytes are accepted; the work is linear in the text's length.
T3dReport readT3dAsEditor(std::string_view text, std::uint32_t vertexLimit = kEditorVertexLimit,
                          std::size_t findingLimit = kFindingLimit,
                          EditorGeneration generation = EditorGeneration::ue1);
