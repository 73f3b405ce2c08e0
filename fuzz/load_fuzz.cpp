// libFuzzer target: the bytes of a map through load, validate, listing and conversion.
// Whatever validate() accepts must convert inside the tables (the sanitizers watch that) into
// text of the shape checkPolyList() describes. Some inputs also take the real file path,
// where a failed export must leave no partial file behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/console.h"
#include "cli/options.h"
#include "fuzz_paths.h"
#include "map_input.h"
#include "output_check.h"
#include "engine/t3d/t3d_stream.h"
#include "t3d/writer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kFileModelLimit = 8;  // models exported through real files per input

fs::path gScratch;

void fail(const std::string& what) {
    std::fprintf(stderr, "load_fuzz: %s\n", what.c_str());
    std::abort();
}

void require(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const char* name) {
    struct stat st;
    return ::lstat(name, &st) == 0;
}

// f000.t3d fails every write; dir001.t3d cannot be opened for writing.
void layOutTraps() {
    if (!exists("full000.t3d")) require(::symlink("/dev/full", "full000.t3d") == 0, "cannot link full000.t3d");
    if (!exists("dir001.t3d")) require(::mkdir("dir001.t3d", 0755) == 0, "cannot make dir001.t3d");
}

std::string modelText(std::int32_t m) {
    mirrorFactor = gOptions.mirrorX ? -1.0f : 1.0f;  // as exportModel sets them
    reverseVertexOrder = (m == 0) != (gOptions.insideOut != 0);
    T3dStream out;
    gBsp.models[m].writePolyList(out);
    require(out.flush() == 1, "memory stream reports a failed write");
    const std::string problem = checkPolyList(out.text(), gBsp.models[m], mirrorFactor, reverseVertexOrder);
    if (!problem.empty()) fail("model " + std::to_string(m) + ": " + problem);
    return std::string(out.text());
}

std::string outputFile(const char* base, std::int32_t m) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d.t3d", base, int(m));
    return name;
}

// The real export into the scratch directory, one of four ways chosen by the input.
void convertThroughFiles(const std::vector<std::string>& texts, std::size_t choice) {
    const auto count = gBsp.modelCount;
    switch (choice % 4) {
    case 0: {  // every model written, byte for byte the text of the memory stream
        gOptions.inputPath = "in.bsp";
        gOptions.modelNumber = -1;
        require(gBsp.convertModels() == 1, "-a into files failed");
        for (std::int32_t m = 0; m < count; ++m) {
            const std::string name = outputFile("in", m);
            require(fileText(name) == texts[std::size_t(m)], name + " differs from the memory text");
            fs::remove(name);
        }
        break;
    }
    case 1: {  // a full disk: the file that could not be written is removed
        gOptions.inputPath = "full.bsp";
        gOptions.modelNumber = -1;
        const int converted = gBsp.convertModels();
        require(converted == (count == 0), "-a onto a full disk gave the wrong result");
        require(count == 0 ? exists("full000.t3d") : !exists("full000.t3d"),
                "a failed write left full000.t3d behind");
        break;
    }
    case 2: {  // model 1's name is a directory: model 0 stays written, nothing after it
        gOptions.inputPath = "dir.bsp";
        gOptions.modelNumber = -1;
        const int converted = gBsp.convertModels();
        require(converted == (count < 2), "-a with an unopenable second file gave the wrong result");
        if (count > 0) {
            require(fileText("dir000.t3d") == texts[0], "dir000.t3d differs from the memory text");
            fs::remove("dir000.t3d");
        }
        require(!exists("dir002.t3d"), "export went on after the failed open");
        require(fs::is_directory("dir001.t3d"), "the directory in the way of dir001.t3d is gone");
        break;
    }
    default: {  // -e with a number from -1 to count: out of range writes nothing
        const std::int32_t number = std::int32_t(choice / 4 % std::size_t(count + 2)) - 1;
        gOptions.inputPath = "one.bsp";
        gOptions.modelNumber = number;
        const int converted = gBsp.convertModels();
        require(converted == (number < count), "-e gave the wrong result");
        for (std::int32_t m = 0; m < count; ++m) {
            const std::string name = outputFile("one", m);
            if (number == -1 || m == number) {
                require(fileText(name) == texts[std::size_t(m)], name + " differs from the memory text");
                fs::remove(name);
            } else {
                require(!exists(name.c_str()), "-e wrote a model it was not asked for");
            }
        }
        break;
    }
    }
    layOutTraps();
    for (const auto& entry : fs::directory_iterator(gScratch)) {
        const std::string name = entry.path().filename().string();
        require(name == "full000.t3d" || name == "dir001.t3d", "stray file " + name + " in the scratch directory");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    makePathArgumentsAbsolute(argc, argv);
    gScratch = enterScratchDirectory("/tmp/tarvelon-load-fuzz-XXXXXX");
    require(!gScratch.empty(), "cannot make or enter the scratch directory");
    layOutTraps();
    std::FILE* muted = std::fopen("/dev/null", "w");
    require(muted != nullptr, "cannot open /dev/null");
    setConsole(muted);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FreshMap fresh;
    gOptions = Options();
    gOptions.mode = 2;
    gOptions.textureCoords = 1;
    gOptions.includeWater = 1;

    const std::vector<std::uint8_t> bytes(data, data + size);  // ends where the input ends, for ASan
    std::FILE* in = openMapInput(bytes);
    require(in != nullptr, "no stream for the input");
    const int loaded = gBsp.load(in);
    std::fclose(in);
    if (!loaded) return 0;
    if (edgeSteps() > kEdgeStepLimit) return -1;  // too costly to be worth a run; keep it out of the corpus
    if (!gBsp.validate()) return 0;
    gBsp.listModels();

    std::vector<std::string> texts;
    const bool throughFiles = gBsp.modelCount <= kFileModelLimit;
    for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
        std::string text = modelText(m);
        if (throughFiles) texts.push_back(std::move(text));
    }
    if (throughFiles) convertThroughFiles(texts, size);
    return 0;
}
