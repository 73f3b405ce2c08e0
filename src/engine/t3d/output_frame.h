// The frame every point is written in, made once from the command line and the editor written
// for, and handed down to whatever writes a point: a point p of the map is written as k M p,
// M the mirror on X.
#pragma once

#include "engine/generation/editor_generation.h"
#include "engine/t3d/export_settings.h"

struct OutputFrame {
    float n = 1;                                     // --scale N as given
    float k = editorTraits(EditorGeneration::ue1).unit;  // N x the editor's unit
    float mirror = -1.0f;                            // M on X: -1 mirrors
    EditorGeneration editor = EditorGeneration::ue1;

    bool mirrored() const { return mirror < 0; }
    // Whether the editor reads the points as floats in this frame (EditorTraits::readsFloats).
    bool floats() const { return editorTraits(editor).readsFloats; }
    float unit() const { return editorTraits(editor).unit; }
};

// --scale N, --no-mirror (mirror false) and --editor as one frame.
constexpr OutputFrame outputFrame(float n, bool mirror, EditorGeneration editor) {
    return {n, n * editorTraits(editor).unit, mirror ? -1.0f : 1.0f, editor};
}

// The kit's settings (kitExportSettings) in the frame.
inline ExportSettings kitExportSettings(const OutputFrame& frame) {
    ExportSettings settings = kitExportSettings();
    settings.scale = frame.k;
    settings.mirror = frame.mirror;
    return settings;
}
