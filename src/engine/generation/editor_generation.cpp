/*
 * Finds a generation by its option text and spells class names, both through kEditorTraits, whose
 * rows must follow the enum's order.
 */
#include "engine/generation/editor_generation.h"

std::optional<EditorGeneration> editorGenerationNamed(std::string_view option) {
    for (std::size_t g = 0; g < std::size(kEditorTraits); ++g)
        if (option == kEditorTraits[g].option) return static_cast<EditorGeneration>(g);
    return std::nullopt;
}

std::string editorClass(EditorGeneration generation, std::string_view name) {
    return editorTraits(generation).classPaths ? "/Script/Engine." + std::string(name) : std::string(name);
}
