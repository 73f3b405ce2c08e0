// A T3D map file (`Begin Map` ... `End Map`, actor by actor) read as the editor's map import
// reads it: every brush's PolyList through the brush importer model (t3d_import.h), and each
// subtractive brush checked for what the editor's CSG needs of it: convex with its polygons
// facing out, and closed. A file for the newer editors (UE4, UE5) is read by their rules: a
// brush is subtractive by its BrushType (CsgOper means nothing to them), a brush actor without
// BrushType is destroyed on import, polygons merge only equal neighbours and one left with
// fewer than 3 points crashes the editor, and `Texture=` must be an object path (a material
// named otherwise is not found and the surface gets the default).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editor/t3d_actors.h"
#include "engine/editor/t3d_import.h"

constexpr double kEditorPointTolerance = 0.015;  // two points within this are one
constexpr double kEditorPlaneTolerance = 0.10;   // a point within this of a plane lies on it

// True when the first line that is not blank begins with `Begin Map` (any case).
bool isT3dMap(std::string_view text);

// The editor a map file is for: UE5 when an actor's class is a path (/Script/Engine.Brush),
// UE4 when a BrushType line is there but the classes are short (Brush), else the first
// generation.
EditorGeneration mapEditorOf(const T3dActorText& text);

// What a brush actor's lines make of it as `editor` reads them: CsgOper in the first
// generation, BrushType in the newer editors (CsgOper means nothing to them); the last such
// line before `beforeLine` wins. A newer brush left at none is destroyed on import.
enum class BrushCsg : std::uint8_t { none, add, subtract };
BrushCsg brushCsgOf(const T3dActor& a, EditorGeneration editor, std::size_t beforeLine = SIZE_MAX);

// The newer editors' lights, by class.
struct T3dMapLights {
    std::int64_t point = 0, spot = 0, directional = 0, sky = 0;
    std::int64_t all() const { return point + spot + directional + sky; }
};

struct T3dMapReport {
    EditorGeneration editor = EditorGeneration::ue1;
    std::int64_t actors = 0;
    std::int64_t brushes = 0;       // actors with a PolyList
    std::int64_t subtractive = 0;   // of those, CsgOper=CSG_Subtract
    std::int64_t notConvex = 0;     // subtractive brushes with a point in front of a polygon's plane
    std::int64_t notClosed = 0;     // subtractive brushes with an edge no other polygon runs back along
    std::int64_t withoutBrushType = 0;  // newer editors: brush actors they destroy
    std::int64_t textureNotPath = 0;    // newer editors: polygons whose Texture= is no object path
    T3dMapLights lights;                // newer editors
    // Newer editors: light component blocks named otherwise than the engine names them
    // (LightComponent0, SkyLightComponent0), which become extra, unused components.
    std::int64_t lightComponentsMisnamed = 0;
    T3dReport polygons;             // all PolyLists together; finding lines are the file's
    std::vector<T3dFinding> brushFindings;  // one per brush not convex or not closed, at its Begin Actor

    bool clean() const {
        return polygons.clean() && notConvex == 0 && notClosed == 0 && withoutBrushType == 0 && textureNotPath == 0 &&
               lightComponentsMisnamed == 0;
    }
};

// Convexity: every vertex of the brush at most kEditorPlaneTolerance in front of every
// polygon's plane (the sum of its fan's normals from the vertices as written, (v1 - v0) x
// (v2 - v0) the front). Closure: every edge of every polygon is covered, within kEditorPointTolerance,
// by edges of the brush's other polygons running the opposite way along the same line (one
// edge or several end to end: pieces of a side meet their neighbours with T-junctions).
// `vertexLimit`: the editor's own when not given (16; the newer editors 255).
T3dMapReport readT3dMapAsEditor(std::string_view text, std::optional<std::uint32_t> vertexLimit = std::nullopt);
