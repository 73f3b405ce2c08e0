// The texture lump reader on lumps built byte by byte (tools/texture_lump.h) and on the real
// maps of the shared corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/textures/mip_textures.h"
#include "support/run_binary.h"
#include "texture_lump.h"

namespace {

using State = MipTextureState;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The textures
// returned hold views into the lump, so the lump must outlive any use of their pixels.
std::vector<MipTexture> read(const std::vector<std::uint8_t>& lump, TextureLumpState expected = TextureLumpState::ok) {
    std::vector<MipTexture> out;
    EXPECT_EQ(readTextureLump(lump, out), expected);
    return out;
}

// A texture with a header but no pixels in the lump. Its sides are in range, so the state expected
// of it cannot come from the size checks.
LumpTexture inWad(const std::string& name) {
    LumpTexture t;
    t.kind = LumpTexture::Kind::inWad;
    t.name = name;
    t.width = t.height = 64;
    return t;
}

TEST(MipTextures, ReadsEveryKindOfDirectoryEntry) {
    LumpTexture absent;
    absent.kind = LumpTexture::Kind::absent;
    // The order here is the order of the directory, so t[0] to t[3] below answer to these entries,
    // the absent one included.
    const std::vector<LumpTexture> textures = {patternTexture("+0button", 48, 80), absent, inWad("wadtex"),
                                               patternTexture("exactly16bytes__", 16, 16, 3)};
    const std::vector<std::uint8_t> lump = textureLump(textures);
    const std::vector<MipTexture> t = read(lump);
    ASSERT_EQ(t.size(), 4u);

    EXPECT_EQ(t[0].state, State::stored);
    EXPECT_EQ(t[0].name, "+0button");
    EXPECT_EQ(t[0].width, 48u);
    EXPECT_EQ(t[0].height, 80u);
    // Asserted because the pixel read below would otherwise run past a short view.
    ASSERT_EQ(t[0].pixels.size(), 48u * 80u);
    EXPECT_EQ(t[0].pixels.data(), lump.data() + textureHeaderAt(textures, 0) + 40);  // a view, not a copy
    // The last pixel of level 0, at index 3839: 47 x 7 + 79 x 13 = 1356, whose low byte is 76.
    EXPECT_EQ(t[0].pixels[79 * 48 + 47], std::uint8_t((47 * 7 + 79 * 13) & 255));

    EXPECT_EQ(t[1].state, State::noTexture);
    // An entry without a texture has no name, while one kept in a wad has; neither counts as
    // damage.
    EXPECT_FALSE(t[1].named);
    EXPECT_FALSE(isDamaged(t[1].state));

    EXPECT_EQ(t[2].state, State::inWad);
    EXPECT_TRUE(t[2].named);
    EXPECT_EQ(t[2].name, "wadtex");
    EXPECT_TRUE(t[2].pixels.empty());
    EXPECT_FALSE(isDamaged(t[2].state));

    EXPECT_EQ(t[3].state, State::stored);
    EXPECT_EQ(t[3].name, "exactly16bytes__");  // no NUL: the name stops at 16 bytes
    EXPECT_EQ(t[3].pixels[0], 3);
}

TEST(MipTextures, NameStopsAtItsFirstNul) {
    // With one texture its header starts at byte 8, after the count and one offset.
    std::vector<std::uint8_t> lump = textureLump({patternTexture("wall", 16, 16)});
    lump[8 + 5] = 'x';  // "wall\0x...": what follows the NUL is padding
    // The name fills bytes 8 to 11 and its NUL is at 12, so the x at 13 must not show up in the
    // result.
    EXPECT_EQ(read(lump)[0].name, "wall");
}

// Damages one field of the first texture at a time and requires the second to read as stored, so
// one bad entry does not cost the others.
TEST(MipTextures, MarksDamagedTexturesAndKeepsTheRest) {
    struct Case { const char* what; std::size_t field; std::uint32_t value; State expected; };
    // Texture 0 starts at 12 (count and two offsets); its fields: 16 width, 20 height, 24 mip 0.
    const Case cases[] = {
        {"offset past the lump", 4, 1u << 30, State::headerOutside},
        {"negative offset other than -1", 4, 0xFFFFFFFEu, State::headerOutside},
        {"width 0", 12 + 16, 0, State::zeroSide},
        {"height 0", 12 + 20, 0, State::zeroSide},
        {"width 2049", 12 + 16, 2049, State::tooLarge},
        {"height 4 G", 12 + 20, 0xFFFFFFFFu, State::tooLarge},
        {"mip 0 past the lump", 12 + 24, 1u << 31, State::pixelsOutside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<LumpTexture> textures = {patternTexture("broken", 32, 32), patternTexture("fine", 16, 16)};
        // Built anew for each case, so that one damaged field does not carry over into the next.
        std::vector<std::uint8_t> lump = textureLump(textures);
        putLumpU32(lump, c.field, c.value);
        const std::vector<MipTexture> t = read(lump);
        EXPECT_EQ(t[0].state, c.expected);
        EXPECT_TRUE(isDamaged(t[0].state));
        EXPECT_TRUE(t[0].pixels.empty());
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[1].state, State::stored);
    }
}

// Level 0 is the only one that must be present. The lump is 8 + 40 + 1024 = 1072 bytes and passes;
// at 1071 the last pixel is gone.
TEST(MipTextures, PixelsEndingAtTheLumpsEndAreInside) {
    std::vector<std::uint8_t> lump = textureLump({patternTexture("edge", 32, 32)});
    lump.resize(8 + 40 + 32 * 32);  // mip levels 1 to 3 cut off: level 0 ends at the last byte
    EXPECT_EQ(read(lump)[0].state, State::stored);
    lump.pop_back();
    EXPECT_EQ(read(lump)[0].state, State::pixelsOutside);
}

// The other half of the limit: 2048 is taken on either side, where 2049 is refused above.
TEST(MipTextures, AcceptsTheLargestSide) {
    EXPECT_EQ(read(textureLump({patternTexture("big", 2048, 16)}))[0].state, State::stored);
    EXPECT_EQ(read(textureLump({patternTexture("big", 16, 2048)}))[0].state, State::stored);
}

TEST(MipTextures, RefusesADirectoryThatDoesNotFit) {
    struct Case { std::vector<std::uint8_t> lump; TextureLumpState expected; };
    std::vector<std::uint8_t> huge = textureLump({patternTexture("a", 16, 16)});
    // In 32 bit arithmetic 4 + 4 x 0x7FFFFFFF wraps round to 0 and would seem to fit any lump, so
    // the size check must not wrap.
    putLumpU32(huge, 0, 0x7FFFFFFF);  // 8 GB of directory in a lump of a few hundred bytes
    std::vector<std::uint8_t> negative = huge;
    // The sign bit alone, which is the lowest value of a signed count.
    putLumpU32(negative, 0, 0x80000000u);
    // Three offsets and the count need 16 bytes and this has 15, the nearest miss.
    std::vector<std::uint8_t> oneShort(4 + 4 * 3 - 1, 0);
    putLumpU32(oneShort, 0, 3);
    // An empty lump is a map without textures and not an error, just like a count of 0; one to
    // three bytes cannot hold the count.
    const Case cases[] = {{{}, TextureLumpState::ok},
                          {{1, 0, 0}, TextureLumpState::truncatedCount},
                          {negative, TextureLumpState::negativeCount},
                          {huge, TextureLumpState::directoryOutside},
                          {oneShort, TextureLumpState::directoryOutside},
                          {{0, 0, 0, 0}, TextureLumpState::ok}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lump.size());
        // Starts with two entries to show that the reader clears what it was given, on refusal as
        // well as on success.
        std::vector<MipTexture> out(2);
        EXPECT_EQ(readTextureLump(c.lump, out), c.expected);
        EXPECT_TRUE(out.empty());
    }
}

// Every prefix of a sound lump: either the directory is refused, or each texture is stored
// exactly when its header and pixels lie in the prefix. Each prefix is a vector of its own,
// so that AddressSanitizer sees a read past it.
TEST(MipTextures, EveryPrefixReadsInsideItself) {
    // The wad entry in the middle has only a header, so its end is not that of a texture with
    // pixels.
    const std::vector<LumpTexture> textures = {patternTexture("one", 16, 32), inWad("two"), patternTexture("three", 32, 16)};
    const std::vector<std::uint8_t> whole = textureLump(textures);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        std::vector<MipTexture> out;
        const TextureLumpState s = readTextureLump(prefix, out);
        if (n < 16) {  // count, then three offsets
            EXPECT_EQ(s, n == 0 ? TextureLumpState::ok
                         : n < 4 ? TextureLumpState::truncatedCount
                                 : TextureLumpState::directoryOutside);
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(s, TextureLumpState::ok);
        for (std::size_t k = 0; k < textures.size(); ++k) {
            const std::size_t header = textureHeaderAt(textures, k);
            // The first byte past what the texture needs: the 40 byte header, then level 0 where
            // there is one. The smaller levels are not counted.
            const std::size_t end = textures[k].kind == LumpTexture::Kind::inWad
                                        ? header + 40
                                        : header + 40 + textures[k].pixels.size();
            // The header is judged before anything else. Texture "one" has its header at 16, so it
            // is headerOutside up to n = 55, pixelsOutside from 56 to 567 and stored from 568.
            const State expected = n < header + 40 ? State::headerOutside
                                   : k == 1        ? State::inWad
                                   : n < end       ? State::pixelsOutside
                                                   : State::stored;
            EXPECT_EQ(out[k].state, expected) << "texture " << k;
        }
    }
}

TEST(MipTextures, FindsAHalfLifeTexturesOwnPalette) {
    LumpTexture t = patternTexture("hl", 32, 16);
    t.ownPalette = true;
    // Colour i is (i, 255 - i, i / 2), so each entry is different and a palette read a byte or a
    // triple off shows at once: 200 gives 200, 55, 100.
    for (int i = 0; i < 256; ++i) t.colours.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
    std::vector<MipTexture> out;
    std::vector<std::uint8_t> lump = textureLump({t});
    ASSERT_EQ(readTextureLump(lump, out), TextureLumpState::ok);
    Palette p;
    ASSERT_EQ(readTexturePalette(lump, out[0], p), TexturePaletteState::found);
    EXPECT_EQ(p.colours[0], (Rgb{0, 255, 0}));
    EXPECT_EQ(p.colours[200], (Rgb{200, 55, 100}));
    EXPECT_EQ(p.colours[255], (Rgb{255, 0, 127}));

    struct Case { const char* what; std::int16_t count; std::size_t triples; TexturePaletteState expected; };
    // The count and the number of triples are set apart, so a count can promise more than the lump
    // holds: 256 promised with 255 present is outside.
    const Case cases[] = {{"count 0", 0, 0, TexturePaletteState::badCount},
                          {"count 257", 257, 257, TexturePaletteState::badCount},
                          {"negative count", -1, 0, TexturePaletteState::badCount},
                          {"triples cut short", 256, 255, TexturePaletteState::outside},
                          {"16 colours", 16, 16, TexturePaletteState::found}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LumpTexture u = t;
        u.paletteCount = c.count;
        u.colours.resize(c.triples);
        lump = textureLump({u});
        // Assigning a new lump leaves the views in out pointing at the old one, so the lump has to
        // be read again before out[0] is used.
        ASSERT_EQ(readTextureLump(lump, out), TextureLumpState::ok);
        Palette q;
        // A mark beyond the 16 colours of the last case, which shows whether the palette was
        // overwritten or left alone.
        q.colours[20] = {1, 2, 3};
        EXPECT_EQ(readTexturePalette(lump, out[0], q), c.expected);
        if (c.expected == TexturePaletteState::found) {
            EXPECT_EQ(q.colours[15], (Rgb{15, 240, 7}));
            EXPECT_EQ(q.colours[20], (Rgb{0, 0, 0}));  // past the count: black
        } else {
            EXPECT_EQ(q.colours[20], (Rgb{1, 2, 3}));  // untouched on failure
        }
    }
    // A Quake map's texture: no count after mip level 3, the lump ends there.
    lump = textureLump({patternTexture("q1", 16, 16)});
    ASSERT_EQ(readTextureLump(lump, out), TextureLumpState::ok);
    EXPECT_EQ(readTexturePalette(lump, out[0], p), TexturePaletteState::outside);
    // A hostile mip offset far past the lump.
    putLumpU32(lump, 8 + 36, 0xFFFFFFF0u);
    // Still ok: this result speaks of the directory, and the altered field is the offset of level
    // 3, the fourth one in the header. Only the palette reader needs it.
    ASSERT_EQ(readTextureLump(lump, out), TextureLumpState::ok);
    EXPECT_EQ(readTexturePalette(lump, out[0], p), TexturePaletteState::outside);

    lump = textureLump({inWad("wad")});
    ASSERT_EQ(readTextureLump(lump, out), TextureLumpState::ok);
    // The palette follows mip level 3, so a texture without levels in the lump has nowhere to look
    // for one.
    EXPECT_EQ(readTexturePalette(lump, out[0], p), TexturePaletteState::noMipLevels);
}

// The corpus maps keep all their textures in the map, every side a multiple of 16.
TEST(MipTextures, ReadsEveryCorpusMapsTextures) {
    const std::vector<std::filesystem::path> maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "shared corpus not found (../shared/corpus/progs_dump)";
    std::size_t stored = 0;
    for (const std::filesystem::path& path : maps) {
        SCOPED_TRACE(path.filename().string());
        const std::string map = readFile(path);
        std::uint32_t offset = 0, length = 0;
        // Lump entries of 8 bytes follow the 4 byte version. Entry 2 holds the textures, with its
        // offset at byte 20 and its length at 24; memcpy avoids a misaligned read.
        std::memcpy(&offset, map.data() + 4 + 8 * 2, 4);
        std::memcpy(&length, map.data() + 8 + 8 * 2, 4);
        // Added in 64 bits so that the sum cannot wrap, and asserted before the span is made from
        // it.
        ASSERT_LE(std::uint64_t(offset) + length, map.size());
        // The span and the textures read from it point into map, which must stay alive and
        // unchanged through the loop.
        const std::span<const std::uint8_t> lump(reinterpret_cast<const std::uint8_t*>(map.data()) + offset, length);
        std::vector<MipTexture> textures;
        ASSERT_EQ(readTextureLump(lump, textures), TextureLumpState::ok);
        for (const MipTexture& t : textures) {
            SCOPED_TRACE(t.name);
            EXPECT_TRUE(t.state == State::stored || t.state == State::noTexture) << describe(t.state);
            // An empty directory entry has no sides to check and does not count as stored.
            if (t.state != State::stored) continue;
            EXPECT_EQ(t.width % 16, 0u);
            EXPECT_EQ(t.height % 16, 0u);
            ++stored;
        }
    }
    EXPECT_GT(stored, 0u);
}

}  // namespace
