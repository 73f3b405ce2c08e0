/*
 * Converts 768 bytes of RGB triples into a Palette, with one helper serving both the caller's
 * bytes and the built-in table.
 */
#include "engine/textures/palette.h"

extern const std::uint8_t kBuiltinPaletteBytes[kPaletteFileSize];  // builtin_palette.cpp

namespace {

// Takes no length and reads 768 bytes, so the caller must have made sure of them, as readPalette
// does.
Palette paletteFrom(const std::uint8_t* bytes) {
    Palette p;
    for (std::size_t i = 0; i < p.colours.size(); ++i)
        p.colours[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return p;
}

}  // namespace

bool readPalette(std::span<const std::uint8_t> bytes, Palette& out) {
    if (bytes.size() != kPaletteFileSize) return false;
    out = paletteFrom(bytes.data());
    return true;
}

std::string paletteSizeProblem(std::size_t size) {
    if (size == kPaletteFileSize) return {};
    return "is " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
           "; a palette holds 256 RGB triples, 768 bytes";
}

Palette builtinPalette() { return paletteFrom(kBuiltinPaletteBytes); }
