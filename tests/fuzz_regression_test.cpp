// The fuzz targets' seed maps (fuzz/seed_maps.cpp; an input a fuzzer finds to break the
// program joins them as a seed of its own), run through the whole program in-process: each
// must end with the message its case calls for, and whatever it converts must be well-formed
// text, in the classic program's settings and in each of the kit's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/console.h"
#include "cli/options.h"
#include "cli/run.h"
#include "kit_output_check.h"
#include "output_check.h"
#include "seed_maps.h"
#include "support/load_image.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";

struct InProcessRun {
    std::string console;
    int status;
};

// One run as main() makes it, in `dir`, with fresh settings; gBsp keeps what it loaded.
InProcessRun runInProcess(std::vector<std::string> args, const fs::path& dir) {
    std::vector<char*> argv;
    std::string program = "tarvelon";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const fs::path back = fs::current_path();
    fs::current_path(dir);
    std::FILE* console = std::tmpfile();
    setConsole(console);
    gOptions = Options();
    const int status = runTarvelon(int(argv.size()) - 1, argv.data());
    gOptions.inputPath = nullptr;  // it pointed into args
    setConsole(nullptr);
    fs::current_path(back);

    std::string text;
    std::rewind(console);
    for (int c; (c = std::fgetc(console)) != EOF;) text += char(c);
    std::fclose(console);
    return {text, status};
}

std::vector<std::string> outputFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".t3d") names.push_back(entry.path().filename().string());
    return names;
}

std::string modelFile(const fs::path& dir, const std::string& base, std::int32_t m) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d.t3d", int(m));
    return readFile(dir / (base + name));
}

// Every model of the loaded map, as -a -t -w wrote it with the default mirror and order.
void expectWellFormedOutputs(const fs::path& dir, const std::string& base) {
    ASSERT_EQ(outputFiles(dir).size(), std::size_t(gBsp.modelCount));
    for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
        SCOPED_TRACE("model " + std::to_string(m));
        EXPECT_EQ(checkPolyList(modelFile(dir, base, m), gBsp.models[m], -1.0f, m == 0), "");
    }
}

TEST(FuzzSeeds, EachMapEndsWithItsMessageAndConvertsToWellFormedText) {
    using Outcome = SeedMap::Outcome;
    for (const SeedMap& seed : seedMaps()) {
        SCOPED_TRACE(seed.name);
        ScratchDir dir;
        writeFile(dir / "seed.bsp", std::string(seed.bytes.begin(), seed.bytes.end()));
        std::string message;
        switch (seed.outcome) {
        case Outcome::readError: message = "Error while trying to read the BSP.\n\n"; break;
        case Outcome::wrongVersion:
            message = "I only work with BSP version 0x1D files.\nError while trying to read the BSP.\n\n";
            break;
        case Outcome::messedUp: message = "This BSP is messed up.\n"; break;
        case Outcome::converts: message = "Converted " + std::to_string(seed.modelCount) + " model(s).\n"; break;
        }
        const InProcessRun converted = runInProcess({"-a", "-t", "-w", "seed.bsp"}, dir.path());
        EXPECT_EQ(converted.console, "\n" + message + kBanner);
        EXPECT_EQ(converted.status, -1);
        if (seed.outcome == Outcome::converts) {
            expectWellFormedOutputs(dir.path(), "seed");
        } else {
            EXPECT_TRUE(outputFiles(dir.path()).empty());
        }

        const InProcessRun listed = runInProcess({"-l", "seed.bsp"}, dir.path());
        if (seed.outcome == Outcome::converts) {
            const std::string head = "\nDump of models in this BSP...\n";
            const std::string tail = "-- " + std::to_string(seed.modelCount) + " models total.\n" + kBanner;
            EXPECT_EQ(listed.console.substr(0, head.size()), head);
            ASSERT_GE(listed.console.size(), tail.size());
            EXPECT_EQ(listed.console.substr(listed.console.size() - tail.size()), tail);
        } else {
            EXPECT_EQ(listed.console, "\n" + message + kBanner);
        }
        EXPECT_EQ(listed.status, -1);
    }
}

TEST(FuzzSeeds, EachConvertingMapPassesTheKitCheckInEverySetting) {
    int maps = 0;
    for (const SeedMap& seed : seedMaps()) {
        if (seed.outcome != SeedMap::Outcome::converts) continue;
        SCOPED_TRACE(seed.name);
        ASSERT_EQ(loadBytes(seed.bytes), 1);
        ASSERT_EQ(gBsp.validate(), 1);
        ++maps;
        for (std::uint32_t choice = 0; choice < kKitChoices; ++choice) {
            gOptions = Options();
            const PolygonStyle style = chooseKitSettings(choice);
            EXPECT_EQ(checkKitConversion(style), "") << describeKitSettings(style);
        }
    }
    EXPECT_GT(maps, 10);
}

}  // namespace
