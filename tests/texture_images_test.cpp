// Palettes, the power-of-two stretch and the BMP and PCX encoders, read back by the strict
// readers of fuzz/image_readback.h.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/textures/image_files.h"
#include "engine/textures/palette.h"
#include "image_readback.h"
#include "support/run_binary.h"

namespace {

// Bytes from 0x80 up keep their bit pattern even where char is signed, because the conversion to
// uint8_t is modulo 256.
std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A palette no two entries of which are alike, so that a wrong index shows as a wrong colour.
Palette distinctPalette() {
    Palette p;
    // Red is the index itself, which alone makes the entries differ; green wraps modulo 256. Entry
    // 100 is 100, 301 - 256 = 45, 155.
    for (int i = 0; i < 256; ++i) p.colours[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i * 3 + 1), std::uint8_t(255 - i)};
    return p;
}

TEST(Palette, ReadsExactly768Bytes) {
    std::vector<std::uint8_t> lmp(768);
    // The values wrap modulo 256, but neighbouring bytes still differ by 5, so a reader that is
    // off by one byte or swaps channels is caught. Entry 255 starts at byte 765 and holds 241,
    // 246, 251.
    for (std::size_t i = 0; i < lmp.size(); ++i) lmp[i] = std::uint8_t(i * 5);
    Palette p;
    ASSERT_TRUE(readPalette(lmp, p));
    EXPECT_EQ(p.colours[0], (Rgb{0, 5, 10}));
    EXPECT_EQ(p.colours[255], (Rgb{std::uint8_t(765 * 5), std::uint8_t(766 * 5), std::uint8_t(767 * 5)}));
    // An empty text means that the size is right.
    EXPECT_EQ(paletteSizeProblem(768), "");

    struct Case { std::size_t size; const char* problem; };
    const Case cases[] = {{0, "is 0 bytes; a palette holds 256 RGB triples, 768 bytes"},
                          {1, "is 1 byte; a palette holds 256 RGB triples, 768 bytes"},
                          {767, "is 767 bytes; a palette holds 256 RGB triples, 768 bytes"},
                          {769, "is 769 bytes; a palette holds 256 RGB triples, 768 bytes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The target starts with known colours, so that a refused read which had already written
        // something would show: entry 7 is 7, 22, 248 here, while the input would make it 9, 9, 9.
        Palette q = distinctPalette();
        EXPECT_FALSE(readPalette(std::vector<std::uint8_t>(c.size, 9), q));
        EXPECT_EQ(q.colours[7], distinctPalette().colours[7]);  // untouched
        EXPECT_EQ(paletteSizeProblem(c.size), c.problem);
    }
}

// The generated source carries data/palette.lmp byte for byte.
TEST(Palette, BuiltInPaletteIsTheDataFile) {
    // The path starts at the source directory set by the build, so the test does not depend on the
    // directory it is run from.
    const std::vector<std::uint8_t> lmp = bytesOf(readFile(std::filesystem::path(TARVELON_SOURCE_DIR) / "data" / "palette.lmp"));
    Palette fromFile;
    ASSERT_TRUE(readPalette(lmp, fromFile));
    const Palette builtIn = builtinPalette();
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(builtIn.colours[i], fromFile.colours[i]) << "entry " << i;
    // The loop above would still pass if the data file and the generated source changed together;
    // this line pins the last entry by value.
    EXPECT_EQ(builtIn.colours[255], (Rgb{0, 0, 0}));
}

TEST(ImageFiles, PowerOfTwoSides) {
    struct Case { std::uint32_t n, expected; };
    // Zero gives 1, exact powers stay as they are, and 0x80000000 is the largest power of two in
    // 32 bits: one more doubling would wrap to 0.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {16, 16}, {48, 64}, {80, 128}, {1024, 1024}, {1025, 2048},
                          {0x80000000u, 0x80000000u}};
    for (const Case& c : cases) EXPECT_EQ(powerOfTwoAtLeast(c.n), c.expected) << c.n;
}

// A source whose pixels differ in both directions, with long runs and indices from 0xC0 up
// (the bytes PCX must escape) in its lower half.
std::vector<std::uint8_t> sourcePixels(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> p(std::size_t(w) * h);
    // Runs in the lower half are 70 pixels long, more than the 63 one PCX run can count. With a
    // height of 1, h / 2 is 0 and the only row belongs to the lower half: a width of 200 gives 70
    // times 0xC0, 70 times 0xC1 and 60 times 0xC2.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = y < h / 2 ? std::uint8_t((x * 7 + y * 13) & 255) : std::uint8_t(0xC0 + (x / 70) % 64);
    return p;
}

TEST(ImageFiles, StretchRoundTripsThroughBothFormats) {
    struct Case { std::uint32_t w, h, minimum, outW, outH; };
    // The minimum applies to both sides: 16 x 48 with minimum 32 gives 32 x 64, the width raised
    // by the minimum and the height by rounding up.
    const Case cases[] = {{48, 80, 1, 64, 128}, {16, 16, 1, 16, 16}, {1, 1, 1, 1, 1}, {3, 5, 1, 4, 8},
                          {1024, 48, 1, 1024, 64}, {16, 48, 32, 32, 64}, {200, 1, 1, 256, 1}};
    const Palette palette = distinctPalette();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at least " + std::to_string(c.minimum));
        const std::vector<std::uint8_t> source = sourcePixels(c.w, c.h);
        const IndexedImage image = stretchToPowerOfTwo(source, c.w, c.h, c.minimum);
        ASSERT_EQ(image.width, c.outW);
        ASSERT_EQ(image.height, c.outH);
        RgbPixels bmp, pcx;
        std::string error;
        ASSERT_TRUE(readBmp(encodeBmp(image, palette), bmp, error)) << "BMP: " << error;
        ASSERT_TRUE(readPcx(encodePcx(image, palette), pcx, error)) << "PCX: " << error;
        for (const RgbPixels* read : {&bmp, &pcx}) {
            ASSERT_EQ(read->width, c.outW);
            ASSERT_EQ(read->height, c.outH);
            // Wrong pixels are counted and checked once per format, so a broken encoder gives one
            // message and not one for each pixel.
            std::size_t wrong = 0;
            for (std::uint32_t y = 0; y < c.outH; ++y)
                for (std::uint32_t x = 0; x < c.outW; ++x) {
                    // Rounding down keeps the source column below the source width: from 48 to 64,
                    // the last column 63 takes 63 * 48 / 64 = 47. The product is formed in 64 bits
                    // so that it cannot wrap for large sides.
                    const std::uint32_t sx = std::uint32_t(std::uint64_t(x) * c.w / c.outW);
                    const std::uint32_t sy = std::uint32_t(std::uint64_t(y) * c.h / c.outH);
                    const Rgb want = palette.colours[source[std::size_t(sy) * c.w + sx]];
                    const auto& got = read->pixels[std::size_t(y) * c.outW + x];
                    wrong += got != std::array<std::uint8_t, 3>{want.r, want.g, want.b};
                }
            EXPECT_EQ(wrong, 0u) << (read == &bmp ? "BMP" : "PCX");
        }
    }
}

// Stretching by a whole factor repeats every source pixel that many times.
TEST(ImageFiles, StretchRepeatsPixelsByWholeFactors) {
    const std::vector<std::uint8_t> source = {1, 2, 3, 4};  // 2 x 2
    const IndexedImage image = stretchToPowerOfTwo(source, 2, 2, 4);
    EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    const std::vector<std::uint8_t> row = {10, 20, 30};  // 3 x 1 -> 4 x 1: x * 3 / 4 = 0, 0, 1, 2
    EXPECT_EQ(stretchToPowerOfTwo(row, 3, 1).pixels, (std::vector<std::uint8_t>{10, 10, 20, 30}));
}

// The headers byte for byte, for a 3 x 2 image: independent of the readers' view of the format.
TEST(ImageFiles, HeadersAreAsTheFormatsLayThemOut) {
    // A width of 3 makes both formats pad their rows, and 0xC5 is a pixel value that PCX cannot
    // store without a count.
    IndexedImage image{3, 2, {1, 2, 3, 0xC5, 0xC5, 7}};
    Palette palette;
    // Three different channel values reveal the order in which each format stores them.
    palette.colours[1] = {10, 20, 30};
    const std::vector<std::uint8_t> bmp = encodeBmp(image, palette);
    // The pixels start after 14 + 40 header bytes and 256 palette entries of 4 bytes, 1078 in all;
    // two rows of 4 bytes make 1086.
    const std::vector<std::uint8_t> bmpHead = {
        'B', 'M', 0x3E, 0x04, 0, 0, 0, 0, 0, 0, 0x36, 0x04, 0, 0,  // 1086 bytes, pixels at 1078
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,           // 3 x 2, 1 plane, 8 bits
        0, 0, 0, 0, 8, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(bmp.size(), 1086u);
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 54), bmpHead);
    // Entry 1 lies 4 bytes into the palette that starts at 54, and is stored as blue, green, red
    // and a zero.
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 58, bmp.begin() + 62), (std::vector<std::uint8_t>{30, 20, 10, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 1078, bmp.end()),
              (std::vector<std::uint8_t>{0xC5, 0xC5, 7, 0, 1, 2, 3, 0}));  // bottom row first, padded

    const std::vector<std::uint8_t> pcx = encodePcx(image, palette);
    std::vector<std::uint8_t> pcxHead(128, 0);
    // The 2 and the 1 are the last column and row, not the width and height, so they are one less
    // than 3 and 2.
    const std::vector<std::uint8_t> start = {0x0A, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 72, 0, 72, 0};
    std::copy(start.begin(), start.end(), pcxHead.begin());
    pcxHead[65] = 1;  // planes
    pcxHead[66] = 4;  // bytes per line: 3 made even
    pcxHead[68] = 1;  // colour palette
    // The trailer of 769 bytes is one marker byte and 256 RGB triples.
    ASSERT_EQ(pcx.size(), 128u + 8 + 769);
    EXPECT_EQ(std::vector<std::uint8_t>(pcx.begin(), pcx.begin() + 128), pcxHead);
    // Row 1 2 3 +pad 0; row C5 C5 7 +pad 0: C5 needs a count even alone.
    EXPECT_EQ(std::vector<std::uint8_t>(pcx.begin() + 128, pcx.begin() + 136),
              (std::vector<std::uint8_t>{1, 2, 3, 0, 0xC2, 0xC5, 7, 0}));
    // The marker follows the 128 + 8 bytes before it; the triples start at 137, which puts entry 1
    // at 140.
    EXPECT_EQ(pcx[136], 0x0C);
    EXPECT_EQ(std::vector<std::uint8_t>(pcx.begin() + 140, pcx.begin() + 143), (std::vector<std::uint8_t>{10, 20, 30}));
}

TEST(ImageFiles, PcxRunsStopAt63) {
    // The width is even, so no pad byte joins or ends the run. In the expected bytes the first and
    // third 0xFF are counts, 0xC0 + 63, and the second and fourth are the pixel value.
    IndexedImage image{130, 1, std::vector<std::uint8_t>(130, 0xFF)};
    const std::vector<std::uint8_t> pcx = encodePcx(image, Palette{});
    EXPECT_EQ(std::vector<std::uint8_t>(pcx.begin() + 128, pcx.end() - 769),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xC4, 0xFF}));  // 63 + 63 + 4
}

}  // namespace
