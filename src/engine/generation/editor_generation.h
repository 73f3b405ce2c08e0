// The editor generations a file is written for or read as, and what sets each apart, defined
// once for every room: the writers, the import model and the check, and the kit's options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The first generation (UE1) or a newer one (UE4, UE5).
enum class EditorGeneration : std::uint8_t { ue1, ue4, ue5 };

struct EditorTraits {
    const char* name;    // as the summaries name it: "UE1"
    const char* option;  // as --editor takes it: "ue1"
    // UE4 and UE5: a level that starts empty, BrushType on every brush, and an import that merges
    // only equal neighbours and asserts on a polygon left with fewer than 3 points.
    bool newer;
    std::uint32_t vertexLimit;  // most points of a polygon: the first's 16; the newer BSP's 255 a node
    // The points are read as floats in the output frame, where the newer editors' far larger k
    // makes a float's step coarse: the writers test what is read back, not what is meant.
    bool readsFloats;
    bool classPaths;  // classes by object path (/Script/Engine.Brush), else the short name
    // Output units a map unit at --scale 1: a 56-unit Quake player as tall as the first
    // generation's (1.35) or as the newer editors' 180-unit mannequin (3.2).
    float unit;
};

inline constexpr EditorTraits kEditorTraits[] = {
    {"UE1", "ue1", false, 16, false, false, 1.35f},
    {"UE4", "ue4", true, 255, true, false, 3.2f},
    {"UE5", "ue5", true, 255, true, true, 3.2f},
};

constexpr const EditorTraits& editorTraits(EditorGeneration generation) {
    return kEditorTraits[static_cast<std::size_t>(generation)];
}

// The generation of an --editor value ("ue5", "ue4", "ue1"); none for any other text.
std::optional<EditorGeneration> editorGenerationNamed(std::string_view option);

// A class as the generation names it: Brush, or /Script/Engine.Brush.
std::string editorClass(EditorGeneration generation, std::string_view name);
