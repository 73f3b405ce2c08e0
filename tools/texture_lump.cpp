/*
 * Lays out a texture lump as a directory followed by packed records, and predicts where each
 * record starts. textureLump() appends to the vector and takes each offset from its current size,
 * while textureHeaderAt() reaches the same offsets by adding up textureSize(), so the two must
 * change together. Both agree only if a stored texture's pixels number width * height.
 */
#include "texture_lump.h"

#include <algorithm>

namespace {

std::size_t textureSize(const LumpTexture& t) {
    if (t.kind == LumpTexture::Kind::absent) return 0;
    if (t.kind == LumpTexture::Kind::inWad) return 40;
    std::size_t size = 40;
    for (unsigned m = 0; m < 4; ++m) size += std::size_t(t.width >> m) * (t.height >> m);
    // Counts the colours really written, not paletteCount, which may differ. A 16 x 16 texture
    // takes 380 bytes, or 1,150 with 256 colours.
    if (t.ownPalette) size += 2 + 3 * t.colours.size();
    return size;
}

}  // namespace

void putLumpU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> 8 * i);
}

std::size_t textureHeaderAt(const std::vector<LumpTexture>& textures, std::size_t k) {
    std::size_t at = 4 + 4 * textures.size();
    // For an absent texture k this is where the next record would start, as it has no header.
    for (std::size_t i = 0; i < k; ++i) at += textureSize(textures[i]);
    return at;
}

std::vector<std::uint8_t> textureLump(const std::vector<LumpTexture>& textures) {
    std::vector<std::uint8_t> out(4 + 4 * textures.size(), 0);
    putLumpU32(out, 0, std::uint32_t(textures.size()));
    for (std::size_t k = 0; k < textures.size(); ++k) {
        const LumpTexture& t = textures[k];
        if (t.kind == LumpTexture::Kind::absent) {
            putLumpU32(out, 4 + 4 * k, 0xFFFFFFFFu);
            continue;
        }
        const std::size_t at = out.size();
        putLumpU32(out, 4 + 4 * k, std::uint32_t(at));
        out.resize(at + 40, 0);
        // The header is already zeroed, so short names are padded; a 16-byte name has no NUL.
        std::copy_n(t.name.begin(), std::min<std::size_t>(t.name.size(), 16), out.begin() + std::ptrdiff_t(at));
        putLumpU32(out, at + 16, t.width);
        putLumpU32(out, at + 20, t.height);
        if (t.kind == LumpTexture::Kind::inWad) continue;  // mip offsets stay 0
        // Mip offsets count from the texture's own header, not the lump: 40, 296, 360 and 376 for
        // 16 x 16.
        std::uint32_t level = 40;
        for (unsigned m = 0; m < 4; ++m) {
            putLumpU32(out, at + 24 + 4 * m, level);
            level += (t.width >> m) * (t.height >> m);
        }
        out.insert(out.end(), t.pixels.begin(), t.pixels.end());
        for (unsigned m = 1; m < 4; ++m) out.insert(out.end(), std::size_t(t.width >> m) * (t.height >> m), std::uint8_t(m));
        if (t.ownPalette) {
            // Low byte first; going through uint16 lets a negative count keep its bit pattern, -1
            // becoming FF FF.
            out.push_back(std::uint8_t(std::uint16_t(t.paletteCount)));
            out.push_back(std::uint8_t(std::uint16_t(t.paletteCount) >> 8));
            for (const auto& c : t.colours) out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}

LumpTexture patternTexture(const std::string& name, std::uint32_t width, std::uint32_t height, int seed) {
    LumpTexture t;
    t.name = name;
    t.width = width;
    t.height = height;
    t.pixels.resize(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            t.pixels[std::size_t(y) * width + x] = std::uint8_t((x * 7 + y * 13 + unsigned(seed)) & 255);
    return t;
}
