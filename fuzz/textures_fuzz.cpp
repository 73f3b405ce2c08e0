// libFuzzer target: the input is a texture lump. Whatever the reader accepts as stored must
// lie inside the input (the sanitizers watch every view), be stretched to power-of-two sides
// and come back from both encoders, read by the strict readers of image_readback.h, with every
// pixel the palette's colour of the source pixel at its stretched position. The names of all
// textures the reader found a header for must be usable editor names, and the import script
// over them one line per image.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/textures/image_files.h"
#include "engine/textures/import_script.h"
#include "engine/textures/mip_textures.h"
#include "engine/textures/texture_names.h"
#include "image_readback.h"

namespace {

// Stretched pixels encoded per input: directory entries may all point at one large texture.
constexpr std::uint64_t kPixelBudget = std::uint64_t(1) << 22;

void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "textures_fuzz: %s\n", what.c_str());
    std::abort();
}

// No two entries alike, so that a wrong index always shows as a wrong colour.
Palette distinctPalette() {
    Palette p;
    for (int i = 0; i < 256; ++i) p.colours[std::size_t(i)] = {std::uint8_t(i * 5), std::uint8_t(i ^ 0x5A), std::uint8_t(255 - i)};
    return p;
}

void checkImage(const MipTexture& t, const Palette& palette, std::uint32_t minimumSide) {
    const IndexedImage image = stretchToPowerOfTwo(t.pixels, t.width, t.height, minimumSide);
    require(image.width >= t.width && image.width < 2 * std::max(t.width, minimumSide) &&
                (image.width & (image.width - 1)) == 0,
            "stretched width");
    require(image.height >= t.height && image.height < 2 * std::max(t.height, minimumSide) &&
                (image.height & (image.height - 1)) == 0,
            "stretched height");
    RgbPixels bmp, pcx;
    std::string error;
    require(readBmp(encodeBmp(image, palette), bmp, error), "BMP does not read back: " + error);
    require(readPcx(encodePcx(image, palette), pcx, error), "PCX does not read back: " + error);
    for (const RgbPixels* read : {&bmp, &pcx}) {
        require(read->width == image.width && read->height == image.height, "read-back size");
        for (std::uint32_t y = 0; y < image.height; ++y) {
            const std::uint64_t sy = std::uint64_t(y) * t.height / image.height;
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint64_t sx = std::uint64_t(x) * t.width / image.width;
                const Rgb c = palette.colours[t.pixels[sy * t.width + sx]];
                const auto& got = read->pixels[std::size_t(y) * image.width + x];
                if (got[0] != c.r || got[1] != c.g || got[2] != c.b)
                    require(false, std::string(read == &bmp ? "BMP" : "PCX") + " pixel " + std::to_string(x) + "," +
                                       std::to_string(y) + " is not the palette colour of its source pixel");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> lump(data, size);
    std::vector<MipTexture> textures;
    const TextureLumpState state = readTextureLump(lump, textures);
    require(textures.size() <= size / 4, "more directory entries than the lump has room for");
    if (state != TextureLumpState::ok) {
        require(textures.empty(), "entries kept from a refused directory");
        return 0;
    }
    const Palette palette = distinctPalette();
    std::uint64_t budget = kPixelBudget;
    std::vector<std::string> names;
    std::vector<std::size_t> named;  // directory index of each name
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const MipTexture& t = textures[i];
        require(t.name.size() <= 16, "name longer than 16 bytes");
        require((t.state == MipTextureState::stored) == !t.pixels.empty(), "pixels without a stored state");
        if (t.named) {
            names.push_back(t.name);
            named.push_back(i);
            Palette own;
            (void)readTexturePalette(lump, t, own);
        }
        if (t.state != MipTextureState::stored) continue;
        require(t.width >= 1 && t.height >= 1 && t.width <= kMaxTextureSide && t.height <= kMaxTextureSide,
                "stored texture of a refused size");
        require(t.pixels.size() == std::size_t(t.width) * t.height && t.pixels.data() >= data &&
                    t.pixels.data() + t.pixels.size() <= data + size,
                "pixels outside the input");
        // Half the inputs stretch to at least 32, as for the newer editor.
        const std::uint32_t minimumSide = (size & 1) ? 32 : 1;
        const std::uint64_t stretched = std::uint64_t(std::max(powerOfTwoAtLeast(t.width), minimumSide)) *
                                        std::max(powerOfTwoAtLeast(t.height), minimumSide);
        if (stretched > budget) continue;
        budget -= stretched;
        checkImage(t, palette, minimumSide);
    }

    const TextureNaming naming = nameTextures(names);
    require(naming.names.size() == names.size(), "one editor name per texture");
    std::set<std::string> seen;
    for (const std::string& n : naming.names) {
        require(!n.empty() && n.size() <= 63, "editor name length");
        std::string lower;
        for (const char c : n) {
            const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            require(ok, "editor name outside the alphabet: " + n);
            lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        }
        require(seen.insert(lower).second, "editor name given twice: " + n);
    }
    std::vector<ScriptTexture> script;
    std::size_t images = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const MipTexture& t = textures[named[k]];
        const bool image = t.state == MipTextureState::stored;
        images += image;
        script.push_back({naming.names[k], image ? "/tmp/textures/" + naming.names[k] + ".bmp" : "",
                          texturePolyFlags(t.name)});
    }
    const std::string text = importScript(script, naming.chains, "fuzz");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    require(lines == images, "one script line per image");
    return 0;
}
