/*
 * Scans the command line into the global options up to the first argument without a leading dash,
 * and converts the numbers that -e and -s take. An option overwrites only its own fields, so a run
 * needs fresh options to start from, and the last of two conflicting options wins.
 */
#include "cli/options.h"

#include <cstdio>

#include "cli/console.h"

Options gOptions;

std::int32_t atoiSaturated(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::int64_t value = 0;  // magnitude, held just past the int32 range once it gets there
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Clamping after each digit keeps the next multiplication far inside int64, however long
        // the text: 99999999999 settles at 2147483648.
        if (value > std::int64_t(INT32_MAX) + 1) value = std::int64_t(INT32_MAX) + 1;
    }
    // The magnitude is at most 2147483648, whose negation is exactly INT32_MIN, so this side needs
    // no clamp.
    if (negative) return static_cast<std::int32_t>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

int parseScale(const char* text, float& scale) {
    // Text that holds no number is refused like zero, rather than keeping the old value.
    if (std::sscanf(text, "%f", &scale) != 1) return 0;
    // Written as a negation so that a NaN, which sscanf accepts, is refused together with zero and
    // negative numbers.
    if (!(scale > 0)) return 0;
    scale = scale * 1.35f;
    return 1;
}

ScanResult scanOptions(int argc, char** argv, int& next) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        switch (argv[i][1]) {  // only the letter after the dash counts: -list is -l
        case '?':
        case 'h': next = i; return ScanResult::help;
        // Resetting the number undoes an earlier -e, so all models are converted.
        case 'a': gOptions.mode = 2; gOptions.modelNumber = -1; break;
        case 'e':
            if (i + 1 >= argc) { lineWrite("-e requires an argument.\n"); return ScanResult::error; }
            gOptions.mode = 2;
            gOptions.modelNumber = atoiSaturated(argv[++i]);
            break;
        case 'f': gOptions.mirrorX = 0; break;
        case 'i': gOptions.insideOut = 1; break;
        case 'l': gOptions.mode = 1; break;
        case 's':
            if (i + 1 >= argc) { lineWrite("-s requires an argument.\n"); return ScanResult::error; }
            if (!parseScale(argv[++i], gOptions.scale)) {
                lineWrite("Scale factor should be a positive number, eg. '2.500'.\n");
                return ScanResult::error;
            }
            break;
        case 't': gOptions.textureCoords = 1; break;
        case 'w': gOptions.includeWater = 1; break;
        default: lineWrite("Huh?\n"); return ScanResult::error;
        }
    }
    next = i;
    return ScanResult::done;
}
