// textures_bench: the engine side of the textures command on one map, in memory: read the
// texture lump, then stretch every stored texture to power-of-two sides and encode it as BMP
// and as PCX. Prints the best of N runs of each step in milliseconds.
//
//   textures_bench [--reps N] [MAP.bsp ...]
//
// Without maps it takes, of the shared corpus (../shared/corpus/ beside the sources), the map
// with the largest texture lump.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/textures/image_files.h"
#include "engine/textures/mip_textures.h"
#include "engine/textures/palette.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Holds each map file in memory and finds its texture lump as a view into those bytes, then times
// reading, stretching and the two encodings as separate steps, followed by one pass that does all
// of them. The separate steps feed each other: stretching works on the textures last read, and
// both encoders work on the images last stretched. The byte vector must therefore outlive the lump
// view, and the textures must stay put while pointers to them are in use.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lump 2 of a map, or empty when the header does not hold it.
std::span<const std::uint8_t> textureLumpOf(const std::vector<std::uint8_t>& map) {
    // The header is a 4-byte version and 15 entries of 8 bytes, 124 in all; entry 2 starts at 4 +
    // 2 * 8 = 20 with its offset, and its length follows at 24.
    if (map.size() < 124) return {};
    std::uint32_t offset = 0, length = 0;
    std::memcpy(&offset, map.data() + 20, 4);
    std::memcpy(&length, map.data() + 24, 4);
    // Comparing length with the bytes left avoids offset + length, which could wrap in 32 bits. In
    // a map of 1000 bytes, offset 900 with length 200 is refused, since only 100 remain.
    if (offset > map.size() || length > map.size() - offset) return {};
    return {map.data() + offset, length};
}

// Needs reps of at least 1, as main ensures; otherwise the starting value 1e300 would be returned.
template <class Step>
double bestMs(int reps, Step step) {
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const Clock::time_point start = Clock::now();
        step();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 10;
    std::vector<fs::path> maps;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else maps.emplace_back(argv[i]);
    }
    if (maps.empty()) {
        const fs::path corpus = fs::path(TARVELON_SOURCE_DIR) / ".." / "shared" / "corpus";
        std::error_code ec;
        fs::path largest;
        std::size_t largestLump = 0;
        // The loop ends at the first directory error and keeps the largest map found until then.
        for (fs::recursive_directory_iterator it(corpus, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".bsp") continue;
            // The temporary vector lives until the end of this statement, so only the size may be
            // kept, not the span.
            const std::size_t size = textureLumpOf(readBytes(it->path())).size();
            // Starting from 0 with a strict comparison, a map with an empty or unreadable lump is
            // never chosen, and of equal lumps the first one met stays.
            if (size > largestLump) { largestLump = size; largest = it->path(); }
        }
        if (largest.empty()) {
            std::printf("textures_bench: no maps given and none found in %s\n", corpus.string().c_str());
            return 1;
        }
        maps.push_back(largest);
    }
    const Palette palette = builtinPalette();
    for (const fs::path& path : maps) {
        const std::vector<std::uint8_t> map = readBytes(path);
        const std::span<const std::uint8_t> lump = textureLumpOf(map);
        std::vector<MipTexture> textures;
        if (readTextureLump(lump, textures) != TextureLumpState::ok) {
            std::printf("%s: texture lump refused\n", path.string().c_str());
            continue;
        }
        std::vector<const MipTexture*> stored;
        std::uint64_t sourcePixels = 0;
        for (const MipTexture& t : textures)
            if (t.state == MipTextureState::stored) { stored.push_back(&t); sourcePixels += t.pixels.size(); }
        std::vector<IndexedImage> images(stored.size());
        std::uint64_t bmpBytes = 0, pcxBytes = 0, imagePixels = 0;

        const double readMs = bestMs(reps, [&] { readTextureLump(lump, textures); });
        // The timed reads have filled textures again, so the earlier pointers may no longer be
        // valid and are collected anew. The same lump gives the same number of stored textures, so
        // images still has the right size.
        stored.clear();
        for (const MipTexture& t : textures)
            if (t.state == MipTextureState::stored) stored.push_back(&t);
        const double stretchMs = bestMs(reps, [&] {
            for (std::size_t i = 0; i < stored.size(); ++i)
                images[i] = stretchToPowerOfTwo(stored[i]->pixels, stored[i]->width, stored[i]->height);
        });
        for (const IndexedImage& image : images) imagePixels += image.pixels.size();
        const double bmpMs = bestMs(reps, [&] {
            // Reset in each run, so that the printed total is that of one run and not of all
            // repetitions.
            bmpBytes = 0;
            for (const IndexedImage& image : images) bmpBytes += encodeBmp(image, palette).size();
        });
        const double pcxMs = bestMs(reps, [&] {
            pcxBytes = 0;
            for (const IndexedImage& image : images) pcxBytes += encodePcx(image, palette).size();
        });
        std::uint64_t allBytes = 0;
        // Here each image is encoded and dropped before the next is made, while the separate steps
        // keep all of them. Reading again may invalidate the pointers in stored; after this only
        // its size is used.
        const double allMs = bestMs(reps, [&] {
            allBytes = 0;
            readTextureLump(lump, textures);
            for (const MipTexture& t : textures) {
                if (t.state != MipTextureState::stored) continue;
                const IndexedImage image = stretchToPowerOfTwo(t.pixels, t.width, t.height);
                allBytes += encodeBmp(image, palette).size() + encodePcx(image, palette).size();
            }
        });
        std::printf("%s: texture lump %zu bytes, %zu textures stored (%llu pixels, %llu once stretched), best of %d\n",
                    path.filename().string().c_str(), lump.size(), stored.size(), (unsigned long long)sourcePixels,
                    (unsigned long long)imagePixels, reps);
        std::printf("  read %.3f ms, stretch %.3f ms, BMP %.3f ms (%llu bytes), PCX %.3f ms (%llu bytes)\n", readMs,
                    stretchMs, bmpMs, (unsigned long long)bmpBytes, pcxMs, (unsigned long long)pcxBytes);
        std::printf("  all together (read, stretch, both encodings): %.3f ms (%llu bytes)\n", allMs,
                    (unsigned long long)allBytes);
    }
    return 0;
}
