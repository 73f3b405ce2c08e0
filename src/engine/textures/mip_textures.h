// The textures a map stores in its texture lump (lump 2), read from the lump's bytes alone:
// for the textures command, which writes one image per stored texture from mip level 0.
//
// Lump layout: int32 count; int32 offset[count] from the lump's start (-1: no texture); at
// each offset `char name[16]; uint32 width, height; uint32 mipoffset[4]` (mip offsets from
// the texture's start), then the pixels, one palette index a byte, rows top first. A
// Half-Life (version 30) texture has its own palette after mip level 3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/textures/palette.h"

// A side longer than this is refused, not scaled down. 2048 is the longest side the newer
// editor imports (the older one takes 1024), so every texture within it can be stretched to a
// power of two and imported without losing a texel; scaling down would change the image and
// the texel size the brushes' texture lines rest on. Real Quake textures are multiples of 16
// up to a few hundred texels; a side past 2048 is far more likely damage than art, and the
// limit bounds one image at 4 M pixels however large the lump.
constexpr std::uint32_t kMaxTextureSide = 2048;

enum class MipTextureState {
    stored,         // level 0 pixels are in the lump
    noTexture,      // directory offset -1: the compiler found no such texture
    inWad,          // mipoffset[0] == 0: the pixels are in an external WAD
    headerOutside,  // the 40-byte header is not inside the lump (or a negative offset not -1)
    zeroSide,       // width or height 0
    tooLarge,       // a side past kMaxTextureSide
    pixelsOutside   // the w*h level 0 pixels are not inside the lump
};

// True for the states that mean the map itself is damaged (not merely a texture kept elsewhere).
bool isDamaged(MipTextureState state);
// A short lower-case phrase for messages ("pixels outside the texture lump").
const char* describe(MipTextureState state);

struct MipTexture {
    MipTextureState state = MipTextureState::noTexture;
    bool named = false;     // the header lies in the lump, so name, sizes and mip offsets are read
    std::string name;       // raw bytes up to the first NUL, at most 16
    std::uint32_t width = 0, height = 0;
    std::uint32_t offset = 0;  // where the header starts in the lump
    std::array<std::uint32_t, 4> mipOffsets{};
    std::span<const std::uint8_t> pixels;  // width * height indices when stored, else empty
};

enum class TextureLumpState {
    ok,                // possibly with zero textures (an empty lump holds none)
    truncatedCount,    // 1 to 3 bytes: no room for the count
    negativeCount,
    directoryOutside   // 4 + 4 * count bytes do not fit in the lump
};
const char* describe(TextureLumpState state);

// Reads every directory entry into `out` (one element per entry, in directory order; cleared
// first). The directory must fit in the lump, so `out` never holds more than length / 4
// entries whatever the count says. The pixel views point into `lump`.
TextureLumpState readTextureLump(std::span<const std::uint8_t> lump, std::vector<MipTexture>& out);
// The same entries one at a time, in directory order, with the directory's entry count: for a
// caller that keeps little of each.
TextureLumpState visitTextureLump(std::span<const std::uint8_t> lump,
                                  const std::function<void(std::size_t count, const MipTexture&)>& visit);

enum class TexturePaletteState {
    found,
    notNamed,        // the texture's header was not read
    noMipLevels,     // the texture keeps no pixels in the map (mipoffset[0] == 0)
    outside,         // the colour count or its triples run past the lump
    badCount         // the colour count is not 1 to 256
};

// A Half-Life texture's own palette: int16 colour count at mipoffset[3] + (w/8)*(h/8) from the
// texture's start, then that many RGB triples. Entries past the count are black.
TexturePaletteState readTexturePalette(std::span<const std::uint8_t> lump, const MipTexture& texture,
                                       Palette& out);
