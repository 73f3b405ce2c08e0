// A 256-colour RGB palette: read from a palette.lmp, or the one built into the program, for
// the textures command's images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Palette {
    std::array<Rgb, 256> colours{};
};

constexpr std::size_t kPaletteFileSize = 768;  // 256 RGB triples, nothing else

// Fills `out` from a palette.lmp's bytes; false (and `out` untouched) when there are not
// exactly 768 of them.
bool readPalette(std::span<const std::uint8_t> bytes, Palette& out);
// Why `size` bytes are no palette, for the caller's message: empty when the size is right.
std::string paletteSizeProblem(std::size_t size);

// The LibreQuake palette (BSD-3-Clause, data/COPYING-palette), the same as the original
// game's in every entry but 255, which is black here.
Palette builtinPalette();
