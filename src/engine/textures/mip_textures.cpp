/*
 * Parses a texture lump without trusting its numbers: each offset, count and size is tested
 * against the lump before the bytes behind it are read. The directory is checked once as a whole,
 * then each entry is classified on its own, so a damaged texture does not stop those after it.
 * Pixels are handed out as views, so the lump's bytes must outlive the entries. The palette is
 * read separately, from the offsets and sizes kept in an entry, and needs the same lump.
 */
#include "engine/textures/mip_textures.h"

#include <algorithm>

#include "engine/map/extent.h"

namespace {

constexpr std::uint64_t kHeaderSize = 40;  // name[16], width, height, mipoffset[4]
constexpr std::size_t kNameSize = 16;

// Little-endian whatever the host; the caller has checked that 4 bytes are there.
std::uint32_t u32At(std::span<const std::uint8_t> b, std::uint64_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

MipTexture readEntry(std::span<const std::uint8_t> lump, std::int32_t offset) {
    MipTexture t;
    if (offset == -1) return t;  // noTexture
    // The signed offset is tested before it is made unsigned below.
    if (!extentInside(offset, kHeaderSize, lump.size())) {
        t.state = MipTextureState::headerOutside;
        return t;
    }
    const std::uint64_t at = std::uint64_t(offset);
    // From here the header fields are filled in whatever the state turns out to be, so a damaged
    // texture can still be reported by name and size.
    t.named = true;
    t.offset = std::uint32_t(offset);
    const std::uint8_t* name = lump.data() + at;
    t.name.assign(reinterpret_cast<const char*>(name),
                  std::size_t(std::find(name, name + kNameSize, std::uint8_t(0)) - name));
    t.width = u32At(lump, at + 16);
    t.height = u32At(lump, at + 20);
    for (std::size_t m = 0; m < 4; ++m) t.mipOffsets[m] = u32At(lump, at + 24 + 4 * m);
    // The order of these tests matters: a texture without stored pixels is settled before its
    // sides are looked at, so a zero size there does not count as damage. The side limit comes
    // before the multiplication and bounds the product.
    if (t.mipOffsets[0] == 0) {
        t.state = MipTextureState::inWad;
    } else if (t.width == 0 || t.height == 0) {
        t.state = MipTextureState::zeroSide;
    } else if (t.width > kMaxTextureSide || t.height > kMaxTextureSide) {
        t.state = MipTextureState::tooLarge;
    } else {
        const std::uint64_t count = std::uint64_t(t.width) * t.height;  // at most 2^22
        const std::uint64_t start = at + t.mipOffsets[0];               // below 2^33: no wrap
        if (!extentInside(std::int64_t(start), count, lump.size())) {
            t.state = MipTextureState::pixelsOutside;
        } else {
            t.state = MipTextureState::stored;
            t.pixels = lump.subspan(std::size_t(start), std::size_t(count));
        }
    }
    return t;
}

}  // namespace

bool isDamaged(MipTextureState state) {
    return state != MipTextureState::stored && state != MipTextureState::noTexture &&
           state != MipTextureState::inWad;
}

const char* describe(MipTextureState state) {
    switch (state) {
        case MipTextureState::stored: return "stored in the map";
        case MipTextureState::noTexture: return "no texture";
        case MipTextureState::inWad: return "kept in an external WAD";
        case MipTextureState::headerOutside: return "header outside the texture lump";
        case MipTextureState::zeroSide: return "width or height 0";
        case MipTextureState::tooLarge: return "a side longer than 2048";
        case MipTextureState::pixelsOutside: return "pixels outside the texture lump";
    }
    return "unknown";
}

const char* describe(TextureLumpState state) {
    switch (state) {
        case TextureLumpState::ok: return "ok";
        case TextureLumpState::truncatedCount: return "texture lump shorter than its count";
        case TextureLumpState::negativeCount: return "negative texture count";
        case TextureLumpState::directoryOutside: return "texture directory longer than its lump";
    }
    return "unknown";
}

// The result speaks for the directory alone; damage to a single texture shows only in the state
// passed to `visit`.
TextureLumpState visitTextureLump(std::span<const std::uint8_t> lump,
                                  const std::function<void(std::size_t count, const MipTexture&)>& visit) {
    if (lump.empty()) return TextureLumpState::ok;
    if (lump.size() < 4) return TextureLumpState::truncatedCount;
    const std::int32_t count = std::int32_t(u32At(lump, 0));
    if (count < 0) return TextureLumpState::negativeCount;
    // The directory has to fit before anything is allocated for it.
    if (!extentInside(4, 4 * std::uint64_t(count), lump.size())) return TextureLumpState::directoryOutside;
    for (std::int32_t i = 0; i < count; ++i)
        visit(std::size_t(count), readEntry(lump, std::int32_t(u32At(lump, 4 + 4 * std::uint64_t(i)))));
    return TextureLumpState::ok;
}

TextureLumpState readTextureLump(std::span<const std::uint8_t> lump, std::vector<MipTexture>& out) {
    out.clear();
    return visitTextureLump(lump, [&](std::size_t count, const MipTexture& t) {
        // The count is first known inside the callback; after the first call the reserve changes
        // nothing.
        out.reserve(count);
        out.push_back(t);
    });
}

// Mip level 3 has an eighth of each side, so for a 64 x 32 texture its pixels take 8 * 4 = 32
// bytes and the colour count starts 32 bytes after mipOffsets[3].
TexturePaletteState readTexturePalette(std::span<const std::uint8_t> lump, const MipTexture& texture,
                                       Palette& out) {
    if (!texture.named) return TexturePaletteState::notNamed;
    if (texture.mipOffsets[0] == 0) return TexturePaletteState::noMipLevels;
    // Every term is below 2^32 and there are three of them: the sum cannot wrap in 64 bits.
    const std::uint64_t at = std::uint64_t(texture.offset) + texture.mipOffsets[3] +
                             std::uint64_t(texture.width / 8) * (texture.height / 8);
    if (!extentInside(std::int64_t(at), 2, lump.size())) return TexturePaletteState::outside;
    // Low byte first: 0x00 0x01 reads as 256, the largest count accepted. Values with the top bit
    // set become negative and fail the range test.
    const std::int16_t count = std::int16_t(std::uint16_t(lump[at] | lump[at + 1] << 8));
    if (count < 1 || count > 256) return TexturePaletteState::badCount;
    if (!extentInside(std::int64_t(at) + 2, 3 * std::uint64_t(count), lump.size())) return TexturePaletteState::outside;
    Palette p;
    const std::uint8_t* rgb = lump.data() + at + 2;
    for (std::int16_t i = 0; i < count; ++i) p.colours[std::size_t(i)] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    // `out` is assigned only here, so a failed read leaves the caller's palette as it was.
    out = p;
    return TexturePaletteState::found;
}
