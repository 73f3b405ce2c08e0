// Run settings from the command line, and the scan that fills them.
#pragma once

#include <cstdint>

class Options {
public:
    std::int32_t mode = 0;          // 0 nothing chosen, 1 list, 2 convert
    std::int32_t modelNumber = -1;  // -1: every model
    const char* inputPath = nullptr;  // the argument itself, not a copy
    float scale = 1.35f;            // 0x3FACCCCD
    std::int32_t mirrorX = 1;
    std::int32_t insideOut = 0;
    std::int32_t textureCoords = 0;
    std::int32_t includeWater = 0;
};

extern Options gOptions;

// How the scan ended.
enum class ScanResult {
    done,  // options read; `next` is the first argument that is not an option (or argc)
    help,  // -h or -?
    error  // a message was written; the usage text is still due
};

// Reads options from argv[1] on into gOptions and sets next to the index where it stopped.
ScanResult scanOptions(int argc, char** argv, int& next);

// Decimal conversion with atoi's rules, but saturating at the int32 limits instead of wrapping.
std::int32_t atoiSaturated(const char* text);

// Scale factor of "-s": 1 and stores scale x 1.35 when the text reads as a positive number.
int parseScale(const char* text, float& scale);
