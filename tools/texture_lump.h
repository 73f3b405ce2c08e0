// Builds texture lumps (lump 2) byte by byte for the tests, the fuzz seeds and the benchmark,
// without the program's reader, so that a layout mistake there cannot cancel out here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LumpTexture {
    enum class Kind { stored, inWad, absent } kind = Kind::stored;
    std::string name;                   // cut to 16 bytes, NUL-padded
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;   // level 0, width * height, rows top first (stored only)
    // Half-Life: after mip level 3, int16 count then count RGB triples (stored only).
    bool ownPalette = false;
    std::int16_t paletteCount = 256;
    std::vector<std::array<std::uint8_t, 3>> colours;  // written as given, whatever the count
};

// Directory (int32 count, int32 offsets; -1 for an absent texture), then each texture's
// 40-byte header and its four mip levels (level m (w >> m) * (h >> m) bytes, level 0 the
// given pixels, the others filled with the level's number), packed end to end in order.
std::vector<std::uint8_t> textureLump(const std::vector<LumpTexture>& textures);

// Offsets into what textureLump built: where texture k's header starts.
std::size_t textureHeaderAt(const std::vector<LumpTexture>& textures, std::size_t k);

// A stored texture whose pixel (x, y) is (x * 7 + y * 13 + seed) & 255.
LumpTexture patternTexture(const std::string& name, std::uint32_t width, std::uint32_t height, int seed = 0);

void putLumpU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v);
