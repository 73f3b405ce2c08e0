// A texture's mip level 0 through its palette as an 8-bit RGB PNG, in memory, for the images the
// glTF file holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/textures/palette.h"

// `pixels`: width * height palette indices, rows top first. Empty when the encoder failed.
std::string encodePng(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                      const Palette& palette);
