/*
 * Turns the bytes of a BMP or PCX file into RGB pixels, refusing anything outside one exact
 * layout. Both readers check the length first, since le() and the fixed offsets index without
 * bounds checks, then the header fields, then load the palette into a table and map each pixel
 * index through it. The output is filled before the row padding is checked, so it counts only when
 * the reader returns true.
 */
#include "image_readback.h"

namespace {

// Assembles up to four bytes, lowest first: 0x36 0x04 gives 0x0436, or 1078. The caller must have
// checked that the bytes exist.
std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, std::size_t bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + i]) << 8 * i;
    return v;
}

bool fail(std::string& error, const std::string& what) {
    error = what;
    return false;
}

}  // namespace

bool readBmp(std::span<const std::uint8_t> file, RgbPixels& out, std::string& error) {
    // 1078 is the 14-byte file header, the 40-byte info header and 256 colour entries of 4 bytes.
    if (file.size() < 1078) return fail(error, "shorter than the headers and colour table");
    if (file[0] != 'B' || file[1] != 'M') return fail(error, "no BM signature");
    if (le(file, 2, 4) != file.size()) return fail(error, "file size field " + std::to_string(le(file, 2, 4)));
    if (le(file, 6, 4) != 0) return fail(error, "reserved field not 0");
    if (le(file, 10, 4) != 1078) return fail(error, "pixel offset " + std::to_string(le(file, 10, 4)));
    if (le(file, 14, 4) != 40) return fail(error, "info header size");
    // Read as signed because a top-down BMP stores a negative height, which the next check then
    // refuses.
    const std::int32_t width = std::int32_t(le(file, 18, 4)), height = std::int32_t(le(file, 22, 4));
    if (width <= 0 || height <= 0) return fail(error, "width or height not positive (bottom-up expected)");
    if (le(file, 26, 2) != 1 || le(file, 28, 2) != 8) return fail(error, "planes or bit count");
    if (le(file, 30, 4) != 0) return fail(error, "compressed");
    // Rows are padded to a multiple of 4 bytes, so a width of 5 takes 8. The 64-bit type keeps
    // stride times height from wrapping.
    const std::uint64_t stride = (std::uint64_t(width) + 3) / 4 * 4;
    const std::uint64_t pixelBytes = stride * std::uint64_t(height);
    if (le(file, 34, 4) != pixelBytes) return fail(error, "image size field");
    if (le(file, 46, 4) != 0 && le(file, 46, 4) != 256) return fail(error, "colours used");
    // Ties the claimed dimensions to the real length, which keeps the pixel loop inside the file
    // and the allocation in proportion to it.
    if (file.size() != 1078 + pixelBytes) return fail(error, "file length is not headers + rows");
    std::array<std::array<std::uint8_t, 3>, 256> table{};
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t at = 54 + 4 * i;
        if (file[at + 3] != 0) return fail(error, "colour table reserved byte");
        // Entries are stored blue, green, red, so the order is reversed here.
        table[i] = {file[at + 2], file[at + 1], file[at]};
    }
    out.width = std::uint32_t(width);
    out.height = std::uint32_t(height);
    out.pixels.assign(std::size_t(width) * std::size_t(height), {});
    for (std::uint32_t row = 0; row < out.height; ++row) {  // file row 0 is the bottom one
        const std::size_t at = 1078 + std::size_t(stride) * row;
        const std::size_t y = out.height - 1 - row;
        for (std::uint32_t x = 0; x < out.width; ++x) out.pixels[y * out.width + x] = table[file[at + x]];
        for (std::uint64_t x = out.width; x < stride; ++x)
            if (file[at + x] != 0) return fail(error, "row padding not 0");
    }
    return true;
}

bool readPcx(std::span<const std::uint8_t> file, RgbPixels& out, std::string& error) {
    if (file.size() < 128 + 769) return fail(error, "shorter than header and palette");
    if (file[0] != 0x0A || file[1] != 5 || file[2] != 1 || file[3] != 8)
        return fail(error, "manufacturer, version, encoding or bits per pixel");
    if (le(file, 4, 2) != 0 || le(file, 6, 2) != 0) return fail(error, "window does not start at 0, 0");
    // The header holds the last column and row, not the size: 319 means a width of 320.
    const std::uint32_t width = le(file, 8, 2) + 1, height = le(file, 10, 2) + 1;
    if (file[64] != 0) return fail(error, "reserved byte");
    if (file[65] != 1) return fail(error, "planes");
    const std::uint32_t lineBytes = le(file, 66, 2);
    // The line length must be even, so a width of 5 needs at least 6 bytes.
    if (lineBytes % 2 != 0 || lineBytes < width) return fail(error, "bytes per line " + std::to_string(lineBytes));
    const std::size_t marker = file.size() - 769;
    if (file[marker] != 0x0C) return fail(error, "no 0x0C before the last 768 bytes");
    std::array<std::array<std::uint8_t, 3>, 256> table{};
    for (std::size_t i = 0; i < 256; ++i)
        table[i] = {file[marker + 1 + 3 * i], file[marker + 2 + 3 * i], file[marker + 3 + 3 * i]};
    std::vector<std::uint8_t> indices;
    const std::size_t total = std::size_t(lineBytes) * height;
    indices.reserve(total);
    std::size_t at = 128;
    // A byte of 0xC0 or more is a run count in its low six bits, followed by the value: 0xC5 0x07
    // gives five 7s. Runs are measured against the whole image, so one may cross a row end.
    while (indices.size() < total) {
        if (at >= marker) return fail(error, "pixel data ends early");
        std::size_t run = 1;
        std::uint8_t value = file[at++];
        if (value >= 0xC0) {
            run = value & 0x3F;
            if (run == 0) return fail(error, "run of 0");
            if (at >= marker) return fail(error, "run without its value");
            value = file[at++];
        }
        if (indices.size() + run > total) return fail(error, "run past the last row");
        indices.insert(indices.end(), run, value);
    }
    // The loop never reads at or past the marker, so a mismatch here means unused bytes were left
    // before it.
    if (at != marker) return fail(error, "bytes between the pixels and the palette marker");
    out.width = width;
    out.height = height;
    out.pixels.assign(std::size_t(width) * height, {});
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            out.pixels[std::size_t(y) * width + x] = table[indices[std::size_t(y) * lineBytes + x]];
        for (std::uint32_t x = width; x < lineBytes; ++x)
            if (indices[std::size_t(y) * lineBytes + x] != 0) return fail(error, "row padding not index 0");
    }
    return true;
}
