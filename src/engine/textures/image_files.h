// 8-bit palettized images for the editor's texture import: the power-of-two stretch and the
// BMP and PCX encoders, all into memory. The textures command calls them once per texture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/textures/palette.h"

struct IndexedImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * height palette indices, rows top first
};

// The smallest power of two >= n (1 for 0); n at most 2^31.
std::uint32_t powerOfTwoAtLeast(std::uint32_t n);

// The editor takes only power-of-two sides: each side becomes the next power of two (at
// least `minimumSide`, a power of two: the newer editor wants 32). Nearest neighbour, so no
// colour is invented and the image still tiles: pixel (X, Y) of the W x H result is source
// pixel (floor(X * w / W), floor(Y * h / H)). `pixels` holds w * h indices; 1 <= w, h <= 2^31.
IndexedImage stretchToPowerOfTwo(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t minimumSide = 1);

// Uncompressed 8-bit BMP: BITMAPFILEHEADER, BITMAPINFOHEADER (positive height: rows bottom
// up), 256 colour-table entries (B, G, R, 0), rows padded to 4 bytes. Sides from 1 and small
// enough that the file stays below 4 GB.
std::vector<std::uint8_t> encodeBmp(const IndexedImage& image, const Palette& palette);

// PCX version 5, RLE, 8 bits, one plane, each row encoded on its own and padded to an even
// byte count with index 0, then 0x0C and the 768-byte palette. Sides 1 to 65536.
std::vector<std::uint8_t> encodePcx(const IndexedImage& image, const Palette& palette);
