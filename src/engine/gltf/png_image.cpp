/*
 * Expands palette indices to RGB bytes and has stb_image_write encode them into a string.
 */
#include "engine/gltf/png_image.h"

#include <vector>

// The encoder into memory only: no file functions, none of them visible outside this file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

std::string encodePng(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                      const Palette& palette) {
    // Widened before multiplying, so the product is not taken in 32 bits.
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
        const Rgb c = palette.colours[pixels[i]];
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    std::string out;
    // The encoder hands its output to this callback, which adds each block to the string passed as
    // context.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
    };
    // The last argument is the row length in bytes, three per pixel without padding.
    if (!stbi_write_png_to_func(append, &out, int(width), int(height), 3, rgb.data(), int(width * 3))) return {};
    return out;
}
