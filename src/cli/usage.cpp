/*
 * Holds the usage text and the closing banner and writes both through the shared console
 * functions.
 */
#include "cli/usage.h"

#include "cli/console.h"

namespace {

constexpr double kVersion = 1.0;

// The last line carries no newline of its own because lineWrite adds one.
constexpr const char* kUsage =
    "Usage:  Tarvelon [options] <input file>\n"
    "Options:  -l      List individual models only\n"
    "          -a      Extract all models\n"
    "          -e #    Extract model number only\n"
    "          -f      Flip the model horizontally\n"
    "          -s ###  Scale the model by the given factor\n"
    "          -i      Turn faces inside-out\n"
    "          -w      Include water surfaces\n"
    "          -t      Include texture co-ordinates";

}  // namespace

void printUsage() { lineWrite(kUsage); }

// The leading newline sets the banner apart from whatever was written before it.
void printBanner() { formattedWrite("\nQuake BSP to Unreal brush converter version %.1f, by Vennaby\n", kVersion); }
