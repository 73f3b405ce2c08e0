// The command line end to end: the built program, its console text and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp_image.h"
#include "support/run_binary.h"

namespace {

// The expected usage text, shared by the help cases and by the scan errors, which print it after
// their own message.
const std::string kUsage =
    "Usage:  Tarvelon [options] <input file>\n"
    "Options:  -l      List individual models only\n"
    "          -a      Extract all models\n"
    "          -e #    Extract model number only\n"
    "          -f      Flip the model horizontally\n"
    "          -s ###  Scale the model by the given factor\n"
    "          -i      Turn faces inside-out\n"
    "          -w      Include water surfaces\n"
    "          -t      Include texture co-ordinates\n";
// Closes the output of successful and failed runs alike. Its leading newline makes the empty line
// between the text before it and the banner.
const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";

struct Case {
    std::vector<std::string> args;
    std::string console;  // everything between the empty first line and the banner
    int status;
};

// Runs each case in one scratch directory that holds nothing but an empty empty.bsp. Names such as
// m.bsp therefore do not exist there, and a case that expects an option error also shows that the
// program stopped before it tried to open the file.
void expectRuns(const std::vector<Case>& cases) {
    ScratchDir dir;
    writeFile(dir / "empty.bsp", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const RunResult r = runProgram(c.args, dir.path());
        EXPECT_EQ(r.console, consoleText("\n" + c.console + kBanner));
        EXPECT_EQ(r.status, c.status);
    }
}

// The extra arguments after -help would otherwise bring the one-file error, and -x would be
// refused.
TEST(CommandLine, HelpPrintsUsageAndSucceedsWithoutLookingFurther) {
    expectRuns({
        {{"-h"}, kUsage, 0},
        {{"-?"}, kUsage, 0},
        {{"-l", "-h", "-x", "missing.bsp"}, kUsage, 0},  // nothing after the help option is examined
        {{"-help", "a", "b"}, kUsage, 0},
    });
}

// Option letters are case-sensitive, so -L is refused although -l is valid, and a lone dash counts
// as an unknown option and not as a file name.
TEST(CommandLine, ScanErrorsAreFollowedByTheUsageText) {
    const std::string huh = "Huh?\n\n" + kUsage;
    expectRuns({
        {{}, "You must specify exactly one input file.\n\n" + kUsage, 255},
        {{"-x", "m.bsp"}, huh, 255},
        {{"-", "m.bsp"}, huh, 255},
        {{"-L", "m.bsp"}, huh, 255},
        {{"-e"}, "-e requires an argument.\n\n" + kUsage, 255},
        {{"-s"}, "-s requires an argument.\n\n" + kUsage, 255},
        {{"-l", "-s"}, "-s requires an argument.\n\n" + kUsage, 255},
    });
}

// The word after -s is taken as its value even when it begins with a dash, so -3 is refused as a
// scale and not as an option. A valid scale earlier does not excuse a bad one later.
TEST(CommandLine, RefusesScalesThatAreNotPositiveNumbers) {
    const std::string refused = "Scale factor should be a positive number, eg. '2.500'.\n\n" + kUsage;
    expectRuns({
        {{"-s", "0", "-l", "m.bsp"}, refused, 255},
        {{"-s", "-3", "-l", "m.bsp"}, refused, 255},
        {{"-s", "nan", "-l", "m.bsp"}, refused, 255},
        {{"-s", "abc", "-l", "m.bsp"}, refused, 255},
        {{"-s", "", "-l", "m.bsp"}, refused, 255},
        {{"-s", "2", "-s", "0", "-l", "m.bsp"}, refused, 255},
    });
}

// Options end at the first file name, so the -l in "map.bsp -l" counts as a second file. The last
// case names a file that exists but is empty; the missing action is reported before any attempt to
// read it.
TEST(CommandLine, NeedsExactlyOneFileAfterTheOptions) {
    const std::string one = "You must specify exactly one input file.\n\n" + kUsage;
    expectRuns({
        {{"-l"}, one, 255},
        {{"-l", "map.bsp", "extra"}, one, 255},
        {{"map.bsp", "-l"}, one, 255},
        {{"-e", "map.bsp"}, one, 255},  // the file name became the model number
        {{"map.bsp"}, "Specify -l, -e or -a for something to do.\n\n" + kUsage, 255},
        {{"-f", "-t", "empty.bsp"}, "Specify -l, -e or -a for something to do.\n\n" + kUsage, 255},
    });
}

TEST(CommandLine, OpenAndReadFailuresComeWithoutUsage) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "folder.bsp");
    writeFile(dir / "empty.bsp", "");
    // One byte short of a BSP header: a 4-byte version and 15 lump entries of 8 bytes make 124.
    writeFile(dir / "short.bsp", std::string(123, '\0'));
    const Case cases[] = {
        {{"-l", "missing.bsp"}, "Couldn't open \"missing.bsp\" for read.\n", 255},
        {{"-a", "folder.bsp"}, "Couldn't open \"folder.bsp\" for read.\n", 255},
        {{"-l", "empty.bsp"}, "Error while trying to read the BSP.\n\n", 255},
        {{"-e", "0", "short.bsp"}, "Error while trying to read the BSP.\n\n", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const RunResult r = runProgram(c.args, dir.path());
        EXPECT_EQ(r.console, consoleText("\n" + c.console + kBanner));
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(CommandLine, RunningOutOfMemoryIsAReadError) {
#if defined(TARVELON_SANITIZED)
    GTEST_SKIP() << "a sanitized program needs far more address space than the limit leaves";
#endif
    if (windowsProgram()) GTEST_SKIP() << "wine cannot start under a small address-space limit";
    ScratchDir dir;
    BspImage image;
    image.rawLump(2, std::vector<std::uint8_t>(19999999, 0));  // one 20 MB table
    ASSERT_EQ(image.writeTo((dir / "big.bsp").string()), 1);
    // The shell counts this limit in units of 1024 bytes: 16000 of them are 16,384,000 bytes, less
    // than the 19,999,999 of the table alone, so the table cannot fit in memory whatever else the
    // program uses.
    const RunResult r = runProgramAfter("ulimit -v 16000;", {"-l", "big.bsp"}, dir.path());
    EXPECT_EQ(r.console, consoleText("\nError while trying to read the BSP.\n\n" + kBanner));
    EXPECT_EQ(r.status, 255);
    // The same file loads when memory is there: the limit, not the file, made it fail.
    EXPECT_EQ(runProgram({"-l", "big.bsp"}, dir.path()).console,
              consoleText("\nDump of models in this BSP...\n-- 0 models total.\n" + kBanner));
}

}  // namespace
