/*
 * Resizes palettized images and encodes them as BMP or PCX bytes in memory. The stretch first
 * works out a source column for each target column and a source row for each target row, then
 * copies indices through those two tables. The encoders take the image as it stands, so its pixel
 * count must agree with its sides. Both start from a zeroed buffer and leave fields and padding
 * that are zero unwritten.
 */
#include "engine/textures/image_files.h"

#include <algorithm>

namespace {

// Header fields are little-endian in both formats; writing them byte by byte gives the same file
// on any host. Bits above the low 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> 8 * i);
}

// floor(i * from / to) for each i below `to`, once per side instead of once per pixel.
std::vector<std::uint32_t> sourceIndices(std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> map(to);
    // From 3 to 4 this gives 0, 0, 1, 2. The product is taken in 64 bits because it can pass 2^32,
    // and as i stays below `to`, the result stays below `from`.
    for (std::uint32_t i = 0; i < to; ++i) map[i] = std::uint32_t(std::uint64_t(i) * from / to);
    return map;
}

}  // namespace

std::uint32_t powerOfTwoAtLeast(std::uint32_t n) {
    // Above 2^31 the shift would bring p to 0 and the loop would not end, hence the bound on n.
    std::uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

IndexedImage stretchToPowerOfTwo(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t minimumSide) {
    IndexedImage image;
    // With a minimum of 32, width 100 gives 128 and width 20 gives 32. The larger of two powers of
    // two is again a power of two.
    image.width = std::max(powerOfTwoAtLeast(width), minimumSide);
    image.height = std::max(powerOfTwoAtLeast(height), minimumSide);
    image.pixels.resize(std::size_t(image.width) * image.height);
    const std::vector<std::uint32_t> columns = sourceIndices(width, image.width);
    const std::vector<std::uint32_t> rows = sourceIndices(height, image.height);
    std::uint8_t* to = image.pixels.data();
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* from = pixels.data() + std::size_t(rows[y]) * width;
        for (std::uint32_t x = 0; x < image.width; ++x) *to++ = from[columns[x]];
    }
    return image;
}

std::vector<std::uint8_t> encodeBmp(const IndexedImage& image, const Palette& palette) {
    constexpr std::size_t kFileHeader = 14, kInfoHeader = 40, kColourTable = 256 * 4;
    constexpr std::size_t kPixelsAt = kFileHeader + kInfoHeader + kColourTable;
    // Rounds up to a multiple of 4: width 5 gives 8, width 8 stays 8.
    const std::size_t stride = (std::size_t(image.width) + 3) & ~std::size_t(3);
    const std::size_t pixelBytes = stride * image.height;
    std::vector<std::uint8_t> out(kPixelsAt + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, std::uint32_t(out.size()));
    put32(out, 10, kPixelsAt);
    put32(out, 14, kInfoHeader);
    put32(out, 18, image.width);
    put32(out, 22, image.height);
    put16(out, 26, 1);   // planes
    put16(out, 28, 8);   // bits per pixel; compression (30) stays 0, BI_RGB
    put32(out, 34, std::uint32_t(pixelBytes));
    put32(out, 38, 2835);  // 72 dots per inch, in dots per metre
    put32(out, 42, 2835);
    put32(out, 46, 256);   // colours used
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb c = palette.colours[i];
        out[kFileHeader + kInfoHeader + 4 * i] = c.b;
        out[kFileHeader + kInfoHeader + 4 * i + 1] = c.g;
        out[kFileHeader + kInfoHeader + 4 * i + 2] = c.r;
    }
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // With height 4, file row 0 takes image row 3. Only the width is copied, so the padding
        // after it keeps its zeros.
        const std::uint8_t* row = image.pixels.data() + std::size_t(image.height - 1 - y) * image.width;
        std::copy_n(row, image.width, out.begin() + std::ptrdiff_t(kPixelsAt + stride * y));
    }
    return out;
}

std::vector<std::uint8_t> encodePcx(const IndexedImage& image, const Palette& palette) {
    constexpr std::size_t kHeader = 128;
    const std::uint32_t lineBytes = image.width + (image.width & 1);
    // RLE at its worst doubles each byte; the file is cut to what was written.
    std::vector<std::uint8_t> out(kHeader + std::size_t(lineBytes) * image.height * 2 + 769, 0);
    out[0] = 0x0A;  // manufacturer
    out[1] = 5;     // version: 256-colour palette at the end
    out[2] = 1;     // RLE
    out[3] = 8;     // bits per pixel and plane
    put16(out, 8, image.width - 1);   // xmin = ymin = 0, inclusive maxima
    put16(out, 10, image.height - 1);
    put16(out, 12, 72);
    put16(out, 14, 72);
    out[65] = 1;  // planes
    put16(out, 66, lineBytes);
    put16(out, 68, 1);  // colour palette
    // For an odd width the copy below does not reach the last byte, so the padding index stays 0
    // in every row.
    std::vector<std::uint8_t> line(lineBytes, 0);
    std::uint8_t* to = out.data() + kHeader;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        std::copy_n(image.pixels.data() + std::size_t(y) * image.width, image.width, line.begin());
        const std::uint8_t* p = line.data();
        const std::uint8_t* const end = p + lineBytes;
        while (p < end) {
            const std::uint8_t v = *p;
            const std::uint8_t* runEnd = p + 1;
            // The count has six bits, so a run stops at 63: 100 equal bytes become 0xFF v, then
            // 0xE5 v for the other 37. Stopping at `end` keeps a run within its row.
            const std::uint8_t* const limit = std::min(end, p + 63);
            while (runEnd < limit && *runEnd == v) ++runEnd;
            const std::ptrdiff_t run = runEnd - p;
            // A byte with both top bits set would read as a count: it goes in a run of its own.
            if (run > 1 || v >= 0xC0) *to++ = std::uint8_t(0xC0 | run);
            *to++ = v;
            p = runEnd;
        }
    }
    // Shrinking keeps the capacity, so the 769 bytes pushed below fit in the first allocation.
    out.resize(std::size_t(to - out.data()));
    out.push_back(0x0C);
    for (const Rgb& c : palette.colours) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}
