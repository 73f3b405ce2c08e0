// Small maps, each breaking or stretching one thing: the fuzzers' seeds (make_seeds writes
// them) and a unit test that runs each through the program and checks the outcome it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bsp_image.h"

struct SeedMap {
    enum class Outcome {
        readError,     // load refuses the file
        wrongVersion,  // load's version line, then the read error
        messedUp,      // loads, but validation refuses it
        converts       // every model is written
    };
    std::string name;  // file name stem, also the test's trace
    std::vector<std::uint8_t> bytes;
    Outcome outcome;
    std::int32_t modelCount;  // what a conversion reports; 0 unless it converts
};

std::vector<SeedMap> seedMaps();

// Argument vectors for the command-line fuzz target, arguments joined by NUL bytes. They name
// the files cliScratchFiles() lays out, so a run finds them in its working directory.
std::vector<std::string> cliSeeds();

struct ScratchFile {
    std::string name;
    enum class Kind { file, directory, symlink } kind;
    std::vector<std::uint8_t> bytes;  // file contents, or the symlink's target
};
std::vector<ScratchFile> cliScratchFiles();
