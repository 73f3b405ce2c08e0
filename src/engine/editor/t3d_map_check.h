// A T3D map file (`Begin Map` ... `End Map`, actor by actor) read as the editor's map import
// reads it: every brush's PolyList through the brush importer model (t3d_import.h), and each
// subtractive brush checked for what the editor's CSG needs of it: convex with its polygons
// facing out, and closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor/t3d_import.h"

constexpr double kEditorPointTolerance = 0.015;  // two points within this are one
constexpr double kEditorPlaneTolerance = 0.10;   // a point within this of a plane lies on it

// True when the first line that is not blank begins with `Begin Map` (any case).
bool isT3dMap(std::string_view text);

struct T3dMapReport {
    std::int64_t actors = 0;
    std::int64_t brushes = 0;       // actors with a PolyList
    std::int64_t subtractive = 0;   // of those, CsgOper=CSG_Subtract
    std::int64_t notConvex = 0;     // subtractive brushes with a point in front of a polygon's plane
    std::int64_t notClosed = 0;     // subtractive brushes with an edge no other polygon runs back along
    T3dReport polygons;             // all PolyLists together; finding lines are the file's
    std::vector<T3dFinding> brushFindings;  // one per brush not convex or not closed, at its Begin Actor

    bool clean() const { return polygons.clean() && notConvex == 0 && notClosed == 0; }
};

// Convexity: every vertex of the brush at most kEditorPlaneTolerance in front of every
// polygon's plane (the sum of its fan's normals from the vertices as written, (v1 - v0) x
// (v2 - v0) the front). Closure: every edge of every polygon is covered, within kEditorPointTolerance,
// by edges of the brush's other polygons running the opposite way along the same line (one
// edge or several end to end: pieces of a side meet their neighbours with T-junctions).
T3dMapReport readT3dMapAsEditor(std::string_view text, std::uint32_t vertexLimit = kEditorVertexLimit);
