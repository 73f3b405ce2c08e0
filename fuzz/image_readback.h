// Minimal, strict readers of the two image formats the textures command writes, for the round
// trip checks of the tests and the textures fuzz target. They know nothing of the encoders:
// each reads the file as the format describes it and says what it found wrong.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct RgbPixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // R, G, B; rows top first
};

// 8-bit BI_RGB BMP with a 40-byte info header and a 256-entry colour table. False with the
// reason in `error` for anything else, or for padding bytes that are not 0.
bool readBmp(std::span<const std::uint8_t> file, RgbPixels& out, std::string& error);

// PCX version 5, RLE, 8 bits, one plane, followed by 0x0C and a 768-byte palette; each row's
// padding byte must be index 0 and the RLE must end exactly at the palette marker.
bool readPcx(std::span<const std::uint8_t> file, RgbPixels& out, std::string& error);
