/*
 * Checks the text of option values and turns it into numbers, editor choices and package names.
 * The take functions return an empty string on success and otherwise the end of an error message;
 * the parse functions return 1 or 0. An output is written only on success, so a rejected value
 * leaves it as it was. A scale is judged first by itself, then against the reach of the models to
 * write.
 */
#include "kit/option_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/t3d/export_settings.h"
#include "engine/t3d/output_frame.h"
#include "engine/t3d/scale_limits.h"
#include "engine/textures/texture_names.h"
#include "kit/kit_messages.h"

int parseCount(const std::string& text, std::int64_t minimum, std::int64_t maximum, std::int64_t& out) {
    // Eighteen digits stay below the 64-bit limit of about 9.2e18, so the loop cannot overflow.
    // Leading zeros count towards the 18.
    if (text.empty() || text.size() > 18) return 0;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    if (v < minimum || v > maximum) return 0;
    out = v;
    return 1;
}

int parseKitScale(const std::string& text, float& n) {
    // Keeps out forms strtof would accept: leading spaces, hexadecimal, inf and nan.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return 0;
    char* end = nullptr;
    const float factor = std::strtof(text.c_str(), &end);
    // The end check refuses leftovers such as the last sign of 2.5-. Zero, negative numbers and
    // values that underflow to zero fail the second test.
    if (end != text.c_str() + text.size() || !(factor > 0)) return 0;
    // Also catches 1e39, which strtof turns into infinity.
    if (!std::isfinite(factor * kScaleUnit)) return 0;
    n = factor;
    return 1;
}

std::string takeScale(const std::string& value, float& n) {
    if (parseKitScale(value, n)) return {};
    return "takes a positive number such as 2.5, not '" + value + "'";
}

int scaleInsideTheWorld(const char* mapPath, const std::string& scaleText, const OutputFrame& frame, const ScaleReach& reach,
                        bool axes) {
    const float k = frame.k, unit = frame.unit();
    if (scaleFits(frame.n, reach, axes, unit)) return 1;
    const std::string shownMap = inputName(mapPath);
    const char* scale = scaleText.c_str();
    // Tested before the limits, because no other scale could help here. The axis counts only when
    // axes are asked for.
    if (!std::isfinite(reach.coordinate) || (axes && !std::isfinite(reach.axis))) {
        kitError("%s: a vertex or a texture axis of the models to write is not a finite number; no scale keeps it in the editor's world",
                 shownMap.c_str());
        return 0;
    }
    if (!(reach.coordinate * double(k) <= kEditorWorldLimit)) {
        const std::string largest = largestFittingScale(reach, axes, unit);
        const double out = reach.coordinate * double(k);
        char distance[32];
        // Whole units below 1e9, a short form above: 2.5e12 prints as 2.5e+12.
        std::snprintf(distance, sizeof distance, out < 1e9 ? "%.0f" : "%.3g", out);
        kitError("%s: at --scale %s a vertex lies %s units out, past the editor's world (+-262,144 units on each axis); the largest --scale for these models is %s",
                 shownMap.c_str(), scale, distance, largest.empty() ? "none" : largest.c_str());
        return 0;
    }
    // The vertices fit, so the axes are what failed. They are divided by the scale, hence a
    // smallest value rather than a largest.
    const std::string smallest = smallestFittingScale(reach, axes, unit);
    kitError("%s: at --scale %s the texture axes, divided by the scale, grow past what a 32-bit float holds; the smallest --scale for these models is %s",
             shownMap.c_str(), scale, smallest.empty() ? "none" : smallest.c_str());
    return 0;
}

std::string takeEditor(const std::string& value, EditorGeneration& editor) {
    const std::optional<EditorGeneration> named = editorGenerationNamed(value);
    if (!named) return "takes ue5, ue4 or ue1, not '" + value + "'";
    editor = *named;
    return {};
}

std::string takePackage(const std::string& value, std::string& package) {
    // A name is accepted only if packageName leaves it unchanged, so a typed name is refused
    // rather than quietly altered.
    if (value.empty() || packageName(value) != value)
        return "takes a name of letters, digits and '_' (at most 63, not CON, NUL or the like), not '" + value + "'";
    package = value;
    return {};
}

std::string packageFor(const std::string& given, const char* mapPath) {
    // Empty means no name was given, as takePackage never stores an empty one.
    return given.empty() ? packageName(mapBaseName(mapPath)) : given;
}

std::string mapBaseName(std::string_view path) {
    if (path == "-") return "stdin";
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Searched after the directory is cut off, so a dot in a folder name does not count.
    // maps/a.b.bsp gives a.b, and a name without a dot gives an empty string.
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}
