// The settings of one conversion, passed whole to the writer: the classic program builds them
// from its options, the kit from its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/generation/editor_generation.h"
#include "engine/geometry/polygon_fit.h"

// How a polygon is written beyond the classic text. The defaults are the classic program's.
enum class TextureLines : std::uint8_t {
    classic,  // axes k·M·S and k·M·T, origin k·M·(A·S + B·T)
    exact     // axes M·S/k and M·T/k, origin k·M·Q: the editor shows the map's own texturing
};
struct PolygonStyle {
    TextureLines textureLines = TextureLines::classic;
    int maxVertices = 0;        // most Vertex lines in one Polygon; 0: no limit
    bool textureNames = false;  // " Texture=NAME" on each "Begin Polygon" line
    bool operator==(const PolygonStyle&) const = default;
};

// What the kit knows of one texture directory entry beyond the lump: the name its polygons
// carry and the stretch of its image (W/w, H/h) that the exact axes are multiplied by.
struct TextureEntry {
    std::string name;  // empty: the lump's own name is written
    double uFactor = 1.0, vFactor = 1.0;
    bool operator==(const TextureEntry&) const = default;
};

// A scale of N on either program's command line is N times this: people keep their size.
constexpr float kScaleUnit = editorTraits(EditorGeneration::ue1).unit;

struct ExportSettings {
    float scale = 1.35f;        // k: every output coordinate is multiplied by it (0x3FACCCCD)
    float mirror = -1.0f;       // M: the factor on X; -1 mirrors
    bool insideOut = false;     // every model's vertex order turned round
    bool textureCoords = false; // Origin, TextureU and TextureV lines
    bool includeWater = false;  // special faces other than sky are written too
    PolygonStyle style;
    // Per texture directory index; null (the classic program): the lump's names, no stretch.
    // Owned by the caller, which keeps it alive while the writer lives.
    const std::vector<TextureEntry>* textures = nullptr;
    bool operator==(const ExportSettings&) const = default;
};

// The kit's settings for the editor: exact texture lines and texture names, at most the editor's
// vertices in a polygon. Convert starts from them; the whole map writes its movers with them.
inline ExportSettings kitExportSettings() {
    ExportSettings settings;
    settings.textureCoords = true;
    settings.style = {TextureLines::exact, int(kEditorVertexLimit), true};
    return settings;
}

// Model 0 is the world, seen from inside: its faces are written last vertex first, the other
// models' in stored order, unless the settings turn every face inside out.
inline bool reversedVertexOrder(const ExportSettings& settings, std::int32_t model) {
    return (model == 0) != settings.insideOut;
}
