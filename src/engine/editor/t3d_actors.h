// The actors of a T3D map file, walked once as the editor's map import walks them: an actor
// from `Begin Actor` to `End Actor`, its component blocks (`Begin Object ... End Object`), its
// property lines and its PolyLists. The map check and the kit's plan both read a file so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/geometry/vec3.h"

struct T3dLine {
    std::string_view text;
    std::size_t begin, end;  // the line's bytes in the file, its end past the line break
};
// CR LF, a lone CR and a lone LF each end a line.
std::vector<T3dLine> splitT3dLines(std::string_view text);

// The line without its leading blanks and tabs.
std::string_view withoutLeadingBlanks(std::string_view s);
// Whether `s` begins with `word`, in any case, as the import compares its keywords.
bool beginsWithWord(std::string_view s, std::string_view word);
// The value of `key` (as "Class=") on a line, up to the next blank, when the key begins a word.
std::optional<std::string_view> lineValue(std::string_view s, std::string_view key);
// A value without the quotes around it: "LightComponent0" for "\"LightComponent0\"".
std::string_view unquoted(std::string_view v);

struct T3dProperty {
    std::string_view key, value;  // the text before and after the first '=', as written
    std::size_t line;             // index into T3dActorText::lines
    int object;                   // the component block it lies in; -1: the actor's own
};

struct T3dObject {
    std::string_view name;  // unquoted
    std::string_view cls;   // as declared, empty on a block that only sets properties
    std::size_t line;
};

struct T3dActor {
    std::string_view cls;        // as written: /Script/Engine.Brush, or Brush
    std::string_view className;  // after the last '.' of a class path
    std::string_view name;       // the rest of the Begin Actor line after Name=
    std::size_t line;            // of Begin Actor
    std::vector<T3dProperty> properties;
    std::vector<T3dObject> objects;
    // Begin PolyList to its End PolyList, or the last line when it has none (lines indices).
    std::vector<std::pair<std::size_t, std::size_t>> polyLists;

    // The first value of `key` (any case) on the actor's own lines, or in component block
    // `object`.
    std::optional<std::string_view> property(std::string_view key, int object = -1) const;
    // The index of the component block named `wanted`, the one that declares its class first; -1.
    int objectNamed(std::string_view wanted) const;
};

struct T3dActorText {
    std::vector<T3dLine> lines;
    std::vector<T3dActor> actors;
};

// Any bytes: lines outside an actor are passed over; a Begin Actor inside one begins the next;
// nothing inside a PolyList is read as an actor's line. Linear in the text's length.
T3dActorText walkT3dActors(std::string_view text);

// The polygons of a PolyList as the importer keeps them: the Vertex lines of each (at most
// `vertexLimit`, 0: no limit), the polygons of fewer than 3 left out.
std::vector<std::vector<Vec3>> polyListPolygons(const T3dActorText& text, std::pair<std::size_t, std::size_t> polyList,
                                                std::uint32_t vertexLimit);
