// The -l report on every real map of the shared corpus, checked line by line against the
// map's model table as read here from the file's own bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";

std::uint32_t u32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(b[at + i])) << 8 * i;
    return v;
}
std::int32_t i32At(const std::string& b, std::size_t at) { return std::int32_t(u32At(b, at)); }
float f32At(const std::string& b, std::size_t at) {
    const std::uint32_t bits = u32At(b, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The console text -l must print for this map: header entry of lump 14 at byte 116, then
// 64-byte models with mins at 0, maxs at 12 and the face count at 60.
std::string expectedListing(const std::string& map) {
    const std::int32_t offset = i32At(map, 4 + 8 * 14), length = i32At(map, 8 + 8 * 14);
    const std::int32_t count = length / 64;
    std::string text = "\nDump of models in this BSP...\n";
    char line[256];
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t at = std::size_t(offset) + 64 * std::size_t(i);
        double extent[3];
        for (std::size_t c = 0; c < 3; ++c)
            extent[c] = double(f32At(map, at + 12 + 4 * c)) - double(f32At(map, at + 4 * c));
        std::snprintf(line, sizeof line, "# %d: \tFaces: %d  \tApprox. size: %.2f x %.2f x %.2f\n", int(i),
                      int(i32At(map, at + 60)), extent[0], extent[1], extent[2]);
        text += line;
    }
    std::snprintf(line, sizeof line, "-- %d models total.\n", int(count));
    return text + line + kBanner;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(Corpus, ListingOfEveryRealMapMatchesItsModelTable) {
    const std::vector<fs::path> maps = corpusMaps();
    if (maps.empty())
        GTEST_SKIP() << "no real maps: ../shared/corpus/progs_dump (next to the project root) is absent or empty";
    ScratchDir dir;
    for (const fs::path& map : maps) {
        const std::string name = map.filename().string();
        SCOPED_TRACE(name);
        const std::string bytes = readFile(map);
        ASSERT_GE(bytes.size(), 124u);
        ASSERT_EQ(i32At(bytes, 0), 29);
        const std::int64_t offset = i32At(bytes, 116), length = i32At(bytes, 120);
        ASSERT_TRUE(offset >= 0 && length >= 0 && offset + length <= std::int64_t(bytes.size()))
            << "model lump outside the file";

        fs::create_symlink(map, dir / name);  // run on a plain name: nothing is written next to the corpus
        const RunResult r = runProgram({"-l", name}, dir.path());
        EXPECT_EQ(r.status, 255);
        const std::vector<std::string> got = linesOf(r.console);
        const std::vector<std::string> want = linesOf(consoleText(expectedListing(bytes)));
        EXPECT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "line " << i + 1 << " differs:\n  got  " << got[i] << "\n  want " << want[i];
                break;
            }
    }
}

}  // namespace
