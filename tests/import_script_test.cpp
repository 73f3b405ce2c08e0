// The editor script of the textures command (engine/textures/import_script.h).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/textures/import_script.h"

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// kRoot builds the input paths and kPath the expected text, so both must name the same directory.
// Each platform needs its own form because scriptablePath refuses relative paths, and "/tmp/tex"
// without a drive is not absolute on Windows.
const fs::path kRoot = "C:\\tex";
constexpr const char* kPath = "C:\\tex\\";
#else
const fs::path kRoot = "/tmp/tex";
constexpr const char* kPath = "/tmp/tex/";
#endif

TEST(ImportScript, FlagsFollowTheQuakeName) {
    struct Case { const char* name; std::uint32_t flags; };
    // Case never matters. "clip" must match as a whole name, so "clipper" gives 0, while "sky" and
    // "*" match as prefixes; "sk" and "" are shorter than the "sky" prefix.
    const Case cases[] = {{"sky1", 128},        {"SKY4", 128},     {"Sky_cursegreen", 128}, {"*water0", 4202496},
                          {"*lava1", 4202496},  {"*tele01", 4202496}, {"clip", 1},          {"CLIP", 1},
                          {"trigger", 1},       {"clipper", 0},    {"trig", 0},             {"+0button", 0},
                          {"{blood_02", 0},     {"wall", 0},       {"sk", 0},               {"", 0},
                          {"skip", 1},          {"SKIP", 1},       {"hint", 1},             {"null", 1},
                          {"Null", 1},          {"skipper", 0},    {"hintskip2", 0},        {"nul", 0}};
    for (const Case& c : cases) EXPECT_EQ(texturePolyFlags(c.name), c.flags) << c.name;
}

// A chain of four frames, one without an image, between two other textures.
TEST(ImportScript, ChainsAreWrittenLastFrameFirstWithCrLf) {
    // Chains refer to textures by their position here. An empty path means no image, so lift_A02
    // and gone get no line.
    const std::vector<ScriptTexture> textures = {
        {"wall", kRoot / "wall.bmp", 0},          {"lift_A01", kRoot / "lift_A01.bmp", 0},
        {"water0", kRoot / "water0.bmp", 4202496}, {"lift_A00", kRoot / "lift_A00.bmp", 0},
        {"lift_A02", {}, 0},                        {"lift_A03", kRoot / "." / "lift_A03.bmp", 0},
        {"gone", {}, 0}};
    // In play order this is A00, A01, A02, A03. With A02 left out, A01 links straight to A03.
    const std::vector<std::vector<std::size_t>> chains = {{3, 1, 4, 5}};
    const std::string p = kPath;
    // The chain stands where its earliest listed member does, lift_A01 at index 1, hence before
    // water0. Last frame first means that each NEXT names a texture already imported above it. The
    // "." in lift_A03's path is gone.
    const std::string expected =
        "TEXTURE IMPORT FILE=" + p + "wall.bmp NAME=wall PACKAGE=pd_test MIPS=1 FLAGS=0\r\n"
        "TEXTURE IMPORT FILE=" + p + "lift_A03.bmp NAME=lift_A03 PACKAGE=pd_test MIPS=1 FLAGS=0\r\n"
        "TEXTURE IMPORT FILE=" + p + "lift_A01.bmp NAME=lift_A01 PACKAGE=pd_test MIPS=1 FLAGS=0 NEXT=lift_A03\r\n"
        "TEXTURE IMPORT FILE=" + p + "lift_A00.bmp NAME=lift_A00 PACKAGE=pd_test MIPS=1 FLAGS=0 NEXT=lift_A01\r\n"
        "TEXTURE IMPORT FILE=" + p + "water0.bmp NAME=water0 PACKAGE=pd_test MIPS=1 FLAGS=4202496\r\n";
    EXPECT_EQ(importScript(textures, chains, "pd_test"), expected);
}

TEST(ImportScript, OddChainsAndPaths) {
    const std::vector<ScriptTexture> textures = {{"b_A00", kRoot / "my textures" / "b_A00.pcx", 0},
                                                 {"b_A01", kRoot / "b_A01.pcx", 0}};
    const std::string p = kPath;
    // An index past the end and a frame listed twice change nothing; a blank puts the path in quotes.
    const std::vector<std::vector<std::size_t>> chains = {{0, 7, 1, 0}};
#if defined(_WIN32)
    const std::string quoted = "\"C:\\tex\\my textures\\b_A00.pcx\"";
#else
    const std::string quoted = "\"/tmp/tex/my textures/b_A00.pcx\"";
#endif
    // The chain 0, 7, 1, 0 shrinks to 0, 1, so b_A01 ends it without a NEXT.
    EXPECT_EQ(importScript(textures, chains, "pkg"),
              "TEXTURE IMPORT FILE=" + p + "b_A01.pcx NAME=b_A01 PACKAGE=pkg MIPS=1 FLAGS=0\r\n"
              "TEXTURE IMPORT FILE=" + quoted + " NAME=b_A00 PACKAGE=pkg MIPS=1 FLAGS=0 NEXT=b_A01\r\n");
    // Without textures, every index is past the end.
    EXPECT_EQ(importScript({}, chains, "pkg"), "");

    EXPECT_TRUE(scriptablePath(kRoot / "a.bmp"));
    EXPECT_FALSE(scriptablePath(fs::path("tex") / "a.bmp"));
    // A quote would end a quoted path early, and a newline would split the command.
    EXPECT_FALSE(scriptablePath(kRoot / "a\"b.bmp"));
    EXPECT_FALSE(scriptablePath(kRoot / "a\nb.bmp"));
}

}  // namespace
