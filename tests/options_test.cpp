/*
 * Checks the command-line scan and the number parsing under it by running argument lists through
 * scanOptions and comparing the options it leaves behind. The scan writes to the global gOptions,
 * so a helper resets that global, mutes the console, runs one scan and returns a copy for the test
 * to examine. Later cases therefore never inherit settings from earlier ones. Scales are compared
 * by bit pattern, so a product computed in another precision and rounded differently would show.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"

namespace {

std::string joined(const std::vector<const char*>& args) {
    std::string s;
    for (const char* a : args) s += std::string(s.empty() ? "" : " ") + "[" + a + "]";
    return s;
}

// Fresh defaults, the program name put in front, console output discarded.
struct Scan {
    Options options;
    ScanResult result;
    int next;
};
// The pointers in argv lead to string literals, so the scan must not write through them. The array
// also has no closing null pointer, so a missing argument can be noticed only from the count.
Scan scanned(std::vector<const char*> args) {
    std::vector<char*> argv{const_cast<char*>("tarvelon")};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    static std::FILE* const muted = std::tmpfile();  // the scan's messages are the end-to-end tests' job
    setConsole(muted);
    gOptions = Options();
    int next = -1;
    const ScanResult r = scanOptions(static_cast<int>(argv.size()), argv.data(), next);
    setConsole(nullptr);
    return {gOptions, r, next};
}

// memcpy reads the representation without breaking the aliasing rules a pointer cast would break.
std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(OptionDefaults, MirrorAndScaleAreOnBeforeAnyOption) {
    const Options o;
    EXPECT_EQ(o.mode, 0);
    EXPECT_EQ(o.modelNumber, -1);
    EXPECT_EQ(o.inputPath, nullptr);
    // These are the bits of 1.35f, the factor that the scale tests below multiply by.
    EXPECT_EQ(bitsOf(o.scale), 0x3FACCCCDu);
    EXPECT_EQ(o.mirrorX, 1);
    EXPECT_EQ(o.insideOut, 0);
    EXPECT_EQ(o.textureCoords, 0);
    EXPECT_EQ(o.includeWater, 0);
}

TEST(OptionScan, LaterOptionsOverrideEarlierOnes) {
    struct Case { std::vector<const char*> args; int mode, modelNumber; };
    // The option -e takes a number and sets mode 2, -a sets mode 2 and puts the number back to -1,
    // and -l changes the mode alone. So "-e 3 -a" ends with -1 but "-e 3 -l" keeps 3. Only the
    // first letter counts, which makes -list act as -l and -axe as -a.
    const Case cases[] = {
        {{"-e", "3", "-a", "m.bsp"}, 2, -1}, {{"-a", "-e", "3", "m.bsp"}, 2, 3},
        {{"-e", "3", "-l", "m.bsp"}, 1, 3},  {{"-e", "abc", "m.bsp"}, 2, 0},
        {{"-e", "-1", "m.bsp"}, 2, -1},      {{"-list", "m.bsp"}, 1, -1},
        {{"-axe", "m.bsp"}, 2, -1},          {{"m.bsp", "-l"}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Scan s = scanned(c.args);
        EXPECT_EQ(s.result, ScanResult::done);
        EXPECT_EQ(s.options.mode, c.mode);
        EXPECT_EQ(s.options.modelNumber, c.modelNumber);
    }
}

TEST(OptionScan, FlagsAndWhereTheScanStops) {
    const Scan s = scanned({"-f", "-i", "-t", "-w", "map.bsp", "-x"});
    EXPECT_EQ(s.result, ScanResult::done);
    // Index 0 is the program name and the four flags take 1 to 4.
    EXPECT_EQ(s.next, 5);  // the file name ends the scan; -x after it is never looked at
    EXPECT_EQ(s.options.mirrorX, 0);
    EXPECT_EQ(s.options.insideOut, 1);
    EXPECT_EQ(s.options.textureCoords, 1);
    EXPECT_EQ(s.options.includeWater, 1);
}

TEST(OptionScan, HelpEndsTheScanBeforeLaterErrors) {
    for (const char* help : {"-h", "-?", "-help"}) {
        SCOPED_TRACE(help);
        // Both -x and an -s without its number are errors by themselves, so reaching either would
        // change the result.
        EXPECT_EQ(scanned({"-l", help, "-x", "-s"}).result, ScanResult::help);
    }
}

TEST(OptionScan, RefusesBadOptionsAndMissingArguments) {
    const std::vector<std::vector<const char*>> cases = {
        {"-x", "m.bsp"}, {"-", "m.bsp"}, {"-H", "m.bsp"}, {"-e"}, {"-s"},
        {"-s", "0", "m.bsp"}, {"-s", "-3", "m.bsp"}, {"-s", "nan", "m.bsp"},
        {"-s", "abc", "m.bsp"}, {"-s", "", "m.bsp"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(joined(args));
        EXPECT_EQ(scanned(args).result, ScanResult::error);
    }
}

TEST(ScaleOption, MultipliesTheReadValueByTheSinglePrecisionDefault) {
    struct Case { std::vector<const char*> args; float scale; };
    // Repeated options don't accumulate: "-s 2 -s 4" gives 4 * 1.35, not 8 * 1.35.
    const Case cases[] = {
        {{"-s", "2", "m"}, 2.0f * 1.35f},
        {{"-s", "2", "-s", "4", "m"}, 4.0f * 1.35f},  // the second read overwrites, then multiplies
        {{"-s", "2.5x", "m"}, 2.5f * 1.35f},          // a readable prefix counts
        {{"-s", " 1e-3", "m"}, 0.001f * 1.35f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const Scan s = scanned(c.args);
        ASSERT_EQ(s.result, ScanResult::done);
        EXPECT_EQ(bitsOf(s.options.scale), bitsOf(c.scale));
    }
}

TEST(ModelNumber, FollowsAtoiButSaturatesAtTheInt32Limits) {
    struct Case { const char* text; std::int32_t value; };
    // 4294967296 is 2 to the power 32, which would wrap to 0 in 32 bits; the zeros before it must
    // not hide the overflow.
    const Case cases[] = {
        {"7", 7}, {"  +12", 12}, {"\t-4", -4}, {"3abc", 3}, {"abc", 0}, {"", 0}, {"-", 0},
        {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"99999999999999999999", 2147483647},
        {"-2147483648", INT32_MIN}, {"-2147483649", INT32_MIN}, {"-99999999999999999999", INT32_MIN},
        {"0004294967296", 2147483647}, {"1 2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        EXPECT_EQ(atoiSaturated(c.text), c.value);
    }
}

}  // namespace
