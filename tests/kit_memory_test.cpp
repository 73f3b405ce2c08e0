// The kit when memory runs out: under every address-space limit from the lowest at which the
// program starts to one where everything fits, each command that reads a map either does its
// work or says, in one line, that memory ran out. Never a crash, never another reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "sample_maps.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

// The sample map with its texture lump and its entity text each 19,000,000 bytes long (below
// the limit every lump has): the texture lump moved to the end and the entity text after it,
// the bytes past the real ones left as a hole in the file. The loader allocates for both, so
// that a limit between the program's start and the map's needs falls in each of its steps.
void writeLargeLumpMap(const fs::path& path) {
    BspImage image = sampleMap();
    const std::vector<std::uint8_t>& bytes = image.bytes();
    const auto textures = bytes.begin() + image.lumpOffset(2);
    image.rawLump(2, std::vector<std::uint8_t>(textures, textures + image.lumpLength(2)));
    constexpr std::int32_t kLength = 19000000;
    const std::int32_t end = std::int32_t(image.bytes().size());
    image.lumpEntry(2, image.lumpOffset(2), kLength).lumpEntry(0, end, kLength);
    ASSERT_TRUE(image.writeTo(path.string()));
    fs::resize_file(path, std::uintmax_t(end) + kLength);
}

int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

TEST(KitMemory, EveryCommandThatRunsOutOfMemorySaysSo) {
#if defined(TARVELON_SANITIZED)
    GTEST_SKIP() << "a sanitized program reserves far more address space than these limits leave";
#endif
    if (windowsProgram()) GTEST_SKIP() << "wine cannot start under a small address-space limit";
    ScratchDir dir;
    writeLargeLumpMap(dir / "in.bsp");
    const auto limited = [&](int kb, const std::vector<std::string>& args) {
        return runKit(args, dir.path(), "ulimit -v " + std::to_string(kb) + ";");
    };
    // The lowest limit, to 256 KB, at which the program starts and prints its version.
    int fails = 1000, starts = 400000;
    ASSERT_EQ(limited(starts, {"--version"}).status, 0);
    while (starts - fails > 256) {
        const int mid = fails + (starts - fails) / 2;
        (limited(mid, {"--version"}).status == 0 ? starts : fails) = mid;
    }

    const std::vector<std::vector<std::string>> commands = {
        {"convert", "--skip-class", "none", "-o", "out", "in.bsp"}, {"models", "in.bsp"}, {"sheet", "in.bsp"},
        {"map", "in.bsp"},  {"textures", "in.bsp"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(joined(args));
        const KitResult unlimited = runKit(args, dir.path());
        ASSERT_EQ(unlimited.status, 0) << unlimited.errors;
        int ranOut = 0;
        for (int kb = starts + 1024; kb < starts + 48 * 1024; kb += 2048) {
            SCOPED_TRACE("ulimit -v " + std::to_string(kb));
            const KitResult r = limited(kb, args);
            if (r.status == unlimited.status && r.errors == unlimited.errors) continue;
            ++ranOut;
            EXPECT_EQ(r.status, 1);  // 134 would be an abort
            EXPECT_EQ(lines(r.errors), 1) << r.errors;
            const std::string tail = "out of memory\n";
            EXPECT_TRUE(r.errors.size() >= tail.size() && r.errors.compare(r.errors.size() - tail.size(), tail.size(), tail) == 0)
                << r.errors;
        }
        EXPECT_GT(ranOut, 0) << "no limit tried left too little memory";
    }
}

}  // namespace
