// The -l report end to end: small maps written into a scratch folder, the built program
// run on them by plain file name, the whole console text and the exit status compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "sample_maps.h"
#include "support/run_binary.h"

namespace {

const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";
const std::string kDump = "Dump of models in this BSP...\n";

struct Case {
    const char* file;
    BspImage image;
    std::vector<std::string> options;  // the file name goes after them
    std::string console;               // everything between the empty first line and the banner
};

// Runs every case in one folder and checks that none of them wrote a file.
void expectListings(const std::vector<Case>& cases) {
    ScratchDir dir;
    for (const Case& c : cases) {
        ASSERT_EQ(c.image.writeTo((dir / c.file).string()), 1) << c.file;
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(c.file);
        SCOPED_TRACE(joined(args));
        const RunResult r = runProgram(args, dir.path());
        EXPECT_EQ(r.console, consoleText("\n" + c.console + kBanner));
        EXPECT_EQ(r.status, 255);
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".bsp") << entry.path();
    }
    EXPECT_EQ(files, cases.size());
}

BspImage withModels(const std::vector<BspImage::Model>& models) {
    BspImage image = BspImage::oneSquare();
    image.models(models);  // re-points lump 14 at the new table
    return image;
}

TEST(Listing, OneLinePerModelWithFacesAndExtents) {
    expectListings({
        {"square.bsp", BspImage::oneSquare(), {"-l"},
         kDump + "# 0: \tFaces: 1  \tApprox. size: 64.00 x 64.00 x 0.00\n"
                 "-- 1 models total.\n"},
        {"sample.bsp", sampleMap(), {"-l"},
         kDump + "# 0: \tFaces: 42  \tApprox. size: 544.00 x 544.00 x 288.00\n"
                 "# 1: \tFaces: 6  \tApprox. size: 8.00 x 64.00 x 112.00\n"
                 "-- 2 models total.\n"},
        {"none.bsp", BspImage(), {"-l"}, kDump + "-- 0 models total.\n"},
        {"empty_model.bsp",
         withModels({{{0, 0, 0}, {64, 64, 0}, 0, 1}, {{-8, -8, -8}, {8, 8, 8}, 1, 0}}), {"-l"},
         kDump + "# 0: \tFaces: 1  \tApprox. size: 64.00 x 64.00 x 0.00\n"
                 "# 1: \tFaces: 0  \tApprox. size: 16.00 x 16.00 x 16.00\n"
                 "-- 2 models total.\n"},
    });
}

TEST(Listing, ExtentsAreBoundDifferencesAsStoredInDoublePrecision) {
    // 1.005f is 1.00499999523..., 2.675f is 2.67499995..., 0.995f is 0.99500000476...;
    // in single precision 1e7f - 0.1f and 3e7f - 0.3f would be 10000000 and 30000000, in
    // double they are 9999999.8999999985... and 29999999.699999988...; 0 - 0.005f is
    // -0.00499999988..., which prints with its sign.
    expectListings({
        {"inverted.bsp", withModels({{{64, 0.005f, 10}, {0, 0, -22.5f}, 0, 1}}), {"-l"},
         kDump + "# 0: \tFaces: 1  \tApprox. size: -64.00 x -0.00 x -32.50\n"
                 "-- 1 models total.\n"},
        {"rounding.bsp",
         withModels({{{0.1f, 0, 0.3f}, {1e7f, 1.005f, 3e7f}, 0, 1}, {{0, 0.1f, 0}, {2.675f, 1e7f, 0.995f}, 0, 1}}),
         {"-l"},
         kDump + "# 0: \tFaces: 1  \tApprox. size: 9999999.90 x 1.00 x 29999999.70\n"
                 "# 1: \tFaces: 1  \tApprox. size: 2.67 x 9999999.90 x 1.00\n"
                 "-- 2 models total.\n"},
    });
}

TEST(Listing, ScaleAndMirrorOptionsDoNotApplyAndLaterOptionsDecideTheAction) {
    const std::string square = kDump + "# 0: \tFaces: 1  \tApprox. size: 64.00 x 64.00 x 0.00\n"
                                       "-- 1 models total.\n";
    expectListings({
        {"a.bsp", BspImage::oneSquare(), {"-s", "2", "-l"}, square},
        {"b.bsp", BspImage::oneSquare(), {"-l", "-f"}, square},
        {"c.bsp", BspImage::oneSquare(), {"-f", "-s", "0.5", "-i", "-t", "-w", "-l"}, square},
        {"d.bsp", BspImage::oneSquare(), {"-e", "3", "-l"}, square},
        {"e.bsp", BspImage::oneSquare(), {"-a", "-list"}, square},
    });
}

TEST(Listing, AnUnsoundOrUnreadableFileGetsItsMessageAndNoListingOrOutput) {
    BspImage messedUp = BspImage::oneSquare();
    messedUp.faces({{0, 2, 0}});  // two edges: not a face
    BspImage secondModelBad = BspImage::oneSquare();
    secondModelBad.faces({{0, 4, 0}, {0, 4, 1}})  // texInfo 1 of 1
        .models({{{0, 0, 0}, {64, 64, 0}, 0, 1}, {{0, 0, 0}, {64, 64, 0}, 1, 1}});
    const std::string notSound = "This BSP is messed up.\n";
    const std::string wrongVersion = "I only work with BSP version 0x1D files.\n"
                                     "Error while trying to read the BSP.\n\n";
    expectListings({
        {"bad.bsp", messedUp, {"-l"}, notSound},
        {"bad2.bsp", secondModelBad, {"-l"}, notSound},
        {"bad3.bsp", secondModelBad, {"-a"}, notSound},
        {"bad4.bsp", secondModelBad, {"-e", "0"}, notSound},
        {"v30.bsp", BspImage::oneSquare().putI32(0, 30), {"-l"}, wrongVersion},
        {"v28.bsp", BspImage::oneSquare().putI32(0, 28), {"-a"}, wrongVersion},
        {"cut.bsp", BspImage::oneSquare().truncate(BspImage::oneSquare().bytes().size() - 1), {"-l"},
         "Error while trying to read the BSP.\n\n"},
    });
}

}  // namespace
