// tarvelon-kit convert end to end: the built program on maps made here and on the shared
// real maps; its arguments, messages, exit status, the files it makes and where.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "sample_maps.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Model 0: a room box, a 64-unit floor patch of 20 vertices (16 of them T-junction points on
// its edges) and a 40-sided ceiling rose with no collinear point; model 1: a door box.
// Polygons with the editor's limit of 16: 6 + 1 + 3 and 6.
BspImage fixtureMap() {
    // The first model added is the world, number 0, and the second the door, number 1; the tests'
    // -m 0 and -m 1 and the file names start000 and start001 rely on this order.
    MapBuilder b;
    const int world = b.addModel();
    const int door = b.addModel();
    b.addBox(world, {0, 0, 0}, {256, 256, 128}, "wall");
    const std::array<float, 3> corners[4] = {{32, 32, 8}, {32, 96, 8}, {96, 96, 8}, {96, 32, 8}};
    // Offsets along a 64-unit edge. Divided by 64 they stay exact in a float, so the added points
    // lie exactly on the edge: on the first one 41.5 gives (32, 73.5, 8).
    const float along[4] = {3, 20, 41.5f, 63};
    std::vector<std::array<float, 3>> patch;
    for (int c = 0; c < 4; ++c) {
        const auto& a = corners[c];
        // The remainder closes the loop, as the fourth edge runs back to corner 0. A pass adds its
        // start corner and leaves the end corner to the next pass, so no corner appears twice.
        const auto& e = corners[(c + 1) % 4];
        patch.push_back(a);
        for (const float t : along)
            patch.push_back({a[0] + (e[0] - a[0]) * t / 64, a[1] + (e[1] - a[1]) * t / 64, a[2]});
    }
    b.addFace(world, patch, "floor");
    std::vector<std::array<float, 3>> rose;
    for (int i = 0; i < 40; ++i) {
        // Steps of 9 degrees, starting at (228, 128). With radius 100 round the room's middle the
        // rose spans 28 to 228, inside the 256-unit room and 8 units under its ceiling.
        const double angle = 2 * kPi * i / 40;
        rose.push_back({float(128 + 100 * std::cos(angle)), float(128 + 100 * std::sin(angle)), 120});
    }
    b.addFace(world, rose, "rose");
    b.addBox(door, {300, 0, 0}, {316, 64, 96}, "door");
    return b.build();
}

const std::string kUsageStart = "usage: tarvelon-kit convert [options] MAP.bsp\n";

// A failed ASSERT returns from this helper only; the calling test runs on and fails later for want
// of the map.
void writeFixture(const fs::path& path) { ASSERT_TRUE(fixtureMap().writeTo(path.string())) << path; }

// Every entry below dir, relative, directories ending in "/".
std::set<std::string> entries(const fs::path& dir) {
    // The iterator gives its entries in no fixed order; the set sorts them, so that a test can
    // compare against a plain list.
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // Names are taken relative to dir, because the scratch directory's own path is of no use
        // in an expected value.
        const std::string name = fs::relative(e.path(), dir).string();
        names.insert(e.is_directory() ? name + "/" : name);
    }
    return names;
}

// A usage error ends with status 2, nothing on standard output and no file made, where a map that
// cannot be converted ends with 1. The message repeats the option as it was spelled and the value
// as it was given.
TEST(KitConvertUsage, BadArgumentsGiveTheMessageAndAPointerToTheHelp) {
    ScratchDir dir;
    writeFixture(dir / "start.bsp");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Some values guard the number parsing: ' 2' begins with a space that strtod would skip, and
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38. For an option given
    // in two spellings, the message names the second one.
    const Case cases[] = {
        {{}, "convert: no map given"},
        {{"--textures"}, "convert: no map given"},
        {{"start.bsp", "other.bsp"}, "convert: one map at a time, 'other.bsp' is a second"},
        {{"--bogus", "start.bsp"}, "convert: unknown option '--bogus'"},
        {{"-t", "start.bsp"}, "convert: unknown option '-t'"},
        {{"--water=1", "start.bsp"}, "convert: option '--water' takes no value"},
        {{"start.bsp", "-o"}, "convert: option '-o' needs a value"},
        {{"start.bsp", "--model"}, "convert: option '--model' needs a value"},
        {{"--output-dir=", "start.bsp"}, "convert: option '--output-dir' needs a directory, not an empty name"},
        {{"-m", "abc", "start.bsp"}, "convert: option '-m' takes model numbers (0, 1, ... or a list such as 1,3,5), not 'abc'"},
        {{"--model=-1", "start.bsp"}, "convert: option '--model' takes model numbers (0, 1, ... or a list such as 1,3,5), not '-1'"},
        {{"--scale", "2x", "start.bsp"}, "convert: option '--scale' takes a positive number such as 2.5, not '2x'"},
        {{"--scale", "0", "start.bsp"}, "convert: option '--scale' takes a positive number such as 2.5, not '0'"},
        {{"--scale", "-3", "start.bsp"}, "convert: option '--scale' takes a positive number such as 2.5, not '-3'"},
        {{"--scale", " 2", "start.bsp"}, "convert: option '--scale' takes a positive number such as 2.5, not ' 2'"},
        {{"--scale", "inf", "start.bsp"}, "convert: option '--scale' takes a positive number such as 2.5, not 'inf'"},
        {{"--scale", "1e39", "start.bsp"}, "convert: option '--scale' takes a positive number such as 2.5, not '1e39'"},
        {{"--max-vertices", "1", "start.bsp"},
         "convert: option '--max-vertices' of 1 is too few: a polygon needs 3 vertices (0: no limit)"},
        {{"--max-vertices=2", "start.bsp"},
         "convert: option '--max-vertices' of 2 is too few: a polygon needs 3 vertices (0: no limit)"},
        {{"--max-vertices", "many", "start.bsp"}, "convert: option '--max-vertices' takes a count (0 for no limit), not 'many'"},
        {{"--scale", "2", "--scale=3", "start.bsp"}, "convert: option '--scale' is given more than once"},
        {{"-o", "a", "--output-dir", "b", "start.bsp"}, "convert: option '--output-dir' is given more than once"},
        {{"--package", "e1 m1", "start.bsp"},
         "convert: option '--package' takes a name of letters, digits and '_' (at most 63, not CON, NUL or the like), not 'e1 m1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // The command goes in front here, so the cases list only what follows "convert"; an empty
        // list is the command alone.
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const KitResult r = runKit(args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: " + c.message + "\nTry 'tarvelon-kit convert --help'.\n"));
        // The cases share one directory and this check does not stop the loop, so a file made by
        // one case fails the later ones too. The first failure reported is the one to look at.
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"start.bsp"}) << "a file was made";
    }
}

TEST(KitUsage, AMissingOrUnknownCommandPointsToTheKitsHelp) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The Case names are needed because a range-for cannot deduce a type from bare nested braces.
    // The list lives as long as the loop, so binding c by reference is fine.
    for (const Case& c : {Case{{}, "no command given"}, Case{{"frobnicate", "start.bsp"}, "'frobnicate' is not a command"},
                          Case{{"--convert"}, "'--convert' is not a command"}}) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: " + c.message + "\nTry 'tarvelon-kit --help'.\n"));
    }
    const KitResult help = runKit({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the help begins with the usage line and leaves the rest of the text open.
    EXPECT_EQ(help.out.rfind(kitConsoleText("usage: tarvelon-kit <command> [options] [arguments]\n"), 0), 0u);
}

// The commands read their arguments through one table each; a slip in one command's table
// (a value option declared as a flag, a second operand let through) shows here.
TEST(KitUsage, EveryCommandWordsItsUsageErrorsAlike) {
    ScratchDir dir;
    writeFixture(dir / "start.bsp");
    struct Case {
        std::vector<std::string> args;
        std::string message;  // after "tarvelon-kit: COMMAND: "
    };
    // The first argument of a case must be the command, since the expected message and its help
    // hint are built from it. Inputs such as a.pak and a.t3d do not exist here: the usage error
    // has to come before any attempt to open them.
    const Case cases[] = {
        {{"map", "start.bsp", "other.bsp"}, "one map at a time, 'other.bsp' is a second"},
        {{"textures", "start.bsp", "other.bsp"}, "one map at a time, 'other.bsp' is a second"},
        {{"pak", "a.pak", "b.pak"}, "one archive at a time, 'b.pak' is a second"},
        {{"map"}, "no map given"},
        {{"textures", "--"}, "no map given"},
        {{"pak", "--all"}, "no archive given"},
        {{"map", "--json", "start.bsp"}, "unknown option '--json'"},
        {{"textures", "-m", "1", "start.bsp"}, "unknown option '-m'"},
        {{"pak", "--all=yes", "a.pak"}, "option '--all' takes no value"},
        {{"models", "--json=1", "start.bsp"}, "option '--json' takes no value"},
        {{"sheet", "--same-scale=1", "start.bsp"}, "option '--same-scale' takes no value"},
        {{"map", "start.bsp", "--scale"}, "option '--scale' needs a value"},
        {{"textures", "start.bsp", "--format"}, "option '--format' needs a value"},
        {{"map", "--output=", "start.bsp"}, "option '--output' needs a file or a directory, not an empty name"},
        {{"textures", "-o", "", "start.bsp"}, "option '-o' needs a directory, not an empty name"},
        {{"textures", "--palette=", "start.bsp"}, "option '--palette' needs a file, not an empty name"},
        {{"map", "--scale", "x", "start.bsp"}, "option '--scale' takes a positive number such as 2.5, not 'x'"},
        {{"map", "--package", "a-b", "start.bsp"},
         "option '--package' takes a name of letters, digits and '_' (at most 63, not CON, NUL or the like), not 'a-b'"},
        {{"textures", "--format", "tga", "start.bsp"}, "option '--format' takes bmp or pcx, not 'tga'"},
        {{"map", "-o", "a.t3d", "--output", "b.t3d", "start.bsp"}, "option '--output' is given more than once"},
        {{"sheet", "-o", "a.svg", "-o", "b.svg", "start.bsp"}, "option '-o' is given more than once"},
        {{"check", "--max-vertices", "8", "--max-vertices=9", "a.t3d"}, "option '--max-vertices' is given more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The hint names the command's own help, unlike the one for a missing or unknown command,
        // which points to the help of the whole kit.
        EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: " + c.args[0] + ": " + c.message + "\nTry 'tarvelon-kit " +
                                           c.args[0] + " --help'.\n"));
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"start.bsp"}) << "a file was made";
    }
}

// After "--" everything is an operand, and "-" is one anywhere; a flag said twice is harmless.
TEST(KitUsage, OperandsAfterTheEndOfTheOptions) {
    ScratchDir dir;
    // A map whose name starts with a dash can be told from an option only by its place after "--".
    writeFixture(dir / "-m.bsp");
    // Repeating --json is accepted, in contrast to options with a value, where a second one is an
    // error because the two could disagree.
    const KitResult r = runKit({"models", "--json", "--json", "--", "-m.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    // Only the opening bracket of the JSON list is checked. On empty output substr gives an empty
    // string, so the comparison fails rather than throws.
    EXPECT_EQ(r.out.substr(0, 1), "[");
    // Here "-" counts as the first operand, which makes the real map the second; were it ignored
    // or taken for an option, this message would not appear.
    const KitResult second = runKit({"models", "-", "--", "-m.bsp"}, dir.path());
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.errors, kitConsoleText("tarvelon-kit: models: one map at a time, '-m.bsp' is a second\n"
                                            "Try 'tarvelon-kit models --help'.\n"));
}

TEST(KitConvertUsage, HelpGoesToStandardOutput) {
    ScratchDir dir;
    for (const char* help : {"--help", "-h"}) {
        // Help stands between a good flag and an unknown option: it has to win over the error that
        // --bogus would otherwise give, and it needs no map.
        const KitResult r = runKit({"convert", "--textures", help, "--bogus"}, dir.path());
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.substr(0, kitConsoleText(kUsageStart).size()), kitConsoleText(kUsageStart)) << help;
        EXPECT_NE(r.out.find("--max-vertices N"), std::string::npos) << help;
        EXPECT_EQ(r.errors, "") << help;
    }
}

// A scale is refused before anything is made, with status 1 and the nearest scale that works. The
// limit depends on the models chosen: the door alone may be ten times larger than the world.
TEST(KitConvertErrors, AScaleThatLeavesTheEditorsWorldMakesNothing) {
    // The world reaches 1000 units from the centre, the door 100: at N x 1.35 the editor's
    // +-262,144 allow N up to 194.18 and 1941.8; the unit axes divided by k stay a float down
    // to N = 1 / (FLT_MAX x 1.35) = 2.177e-39.
    MapBuilder b;
    const int world = b.addModel();
    const int door = b.addModel();
    b.addBox(world, {-1000, 0, 0}, {256, 256, 128}, "wall");
    b.addBox(door, {0, 0, 0}, {100, 64, 96}, "door");
    MapBuilder far;
    far.addBox(far.addModel(), {0, 0, 0}, {64, 64, 64}, "wall");
    // The box before it is sound, so one infinite vertex among good ones has to be enough to
    // refuse the model.
    far.addFace(0, {{0, 0, INFINITY}, {64, 0, INFINITY}, {64, 64, INFINITY}}, "wall");
    // A model left out does not count, not even one whose vertex is not a number.
    MapBuilder apart;
    apart.addBox(apart.addModel(), {0, 0, 0}, {64, 64, 64}, "wall");
    // This face belongs to the second model, so the same map converts with -m 0 and is refused
    // with -m 1.
    apart.addFace(apart.addModel(), {{0, 0, NAN}, {64, 0, INFINITY}, {64, 64, 1e30f}}, "wall");
    ScratchDir dir;
    ASSERT_TRUE(b.build().writeTo((dir / "big.bsp").string()));
    ASSERT_TRUE(far.build().writeTo((dir / "far.bsp").string()));
    ASSERT_TRUE(apart.build().writeTo((dir / "apart.bsp").string()));
    // The three gaps take, in order, the scale as typed, the distance of the farthest vertex and
    // the largest scale that works.
    const std::string tooFar = "tarvelon-kit: big.bsp: at --scale %s a vertex lies %s units out, past the editor's world "
                               "(+-262,144 units on each axis); the largest --scale for these models is %s\n";
    // Each value replaces the first gap still left, so they fill from left to right. The text is
    // taken by value, which keeps tooFar whole for the next case. More values than gaps would make
    // find return npos and replace throw.
    auto filled = [](std::string text, std::initializer_list<std::string> values) {
        for (const std::string& v : values) text.replace(text.find("%s"), 2, v);
        return text;
    };
    struct Case {
        std::vector<std::string> args;
        std::string errors;  // empty: converted
    };
    // The suggested scale has three digits, rounded towards the side that works: 194.18 becomes
    // 194, 1941.8 becomes 1940, but the lower limit 2.177e-39 goes up to 2.18e-39. The cases with
    // 194, 1940 and 2.18e-39 show that the suggestion itself is accepted. At 195 the farthest
    // vertex is at 1000 x 1.35 x 195 = 263250. Without texture lines there are no axes to
    // overflow, so 2e-39 passes.
    const Case cases[] = {
        {{"--scale", "194", "big.bsp"}, ""},
        {{"--scale", "195", "big.bsp"}, filled(tooFar, {"195", "263250", "194"})},
        {{"--scale=1000000000", "big.bsp"}, filled(tooFar, {"1000000000", "1.35e+12", "194"})},
        {{"--scale", "1940", "-m", "1", "big.bsp"}, ""},
        {{"--scale", "1950", "-m", "1", "big.bsp"}, filled(tooFar, {"1950", "263250", "1940"})},
        {{"--scale", "2.18e-39", "big.bsp"}, ""},
        {{"--scale", "2e-39", "big.bsp"},
         "tarvelon-kit: big.bsp: at --scale 2e-39 the texture axes, divided by the scale, grow past what a 32-bit float "
         "holds; the smallest --scale for these models is 2.18e-39\n"},
        {{"--scale", "2e-39", "--no-textures", "big.bsp"}, ""},
        {{"far.bsp"},
         "tarvelon-kit: far.bsp: a vertex or a texture axis of the models to write is not a finite number; no scale "
         "keeps it in the editor's world\n"},
        {{"-m", "0", "apart.bsp"}, ""},
        {{"-m", "1", "apart.bsp"},
         "tarvelon-kit: apart.bsp: a vertex or a texture axis of the models to write is not a finite number; no scale "
         "keeps it in the editor's world\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> args{"convert", "-o", "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const KitResult r = runKit(args, dir.path());
        EXPECT_EQ(r.errors, kitConsoleText(c.errors));
        // These are faults of the map and scale together, not of the command line, hence 1 and not
        // the 2 of a usage error.
        EXPECT_EQ(r.status, c.errors.empty() ? 0 : 1);
        EXPECT_EQ(fs::exists(dir / "out"), c.errors.empty()) << "the output directory";
        // A directory left by a successful case would make the next refusal look as if it had
        // created one. Removing it when it is absent is no error.
        fs::remove_all(dir / "out");
    }
}

// Whatever the reason for refusing, the directory must look exactly as before, without even the
// requested output directory.
TEST(KitConvertErrors, MapOrModelThatCannotBeConvertedMakesNothing) {
    ScratchDir dir;
    writeFixture(dir / "start.bsp");
    writeFile(dir / "junk.bsp", std::string(200, 'x'));
    BspImage version31 = fixtureMap();
    // The version is the first four bytes of a BSP file, so only that number is wrong and the rest
    // of the map stays whole.
    version31.putI32(0, 31);
    ASSERT_TRUE(version31.writeTo((dir / "v31.bsp").string()));
    fs::create_directory(dir / "maps.bsp");
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the system's own words at the end left out
    };
    // Model 2 is one past the last of two models. 99999999999 does not fit in 32 bits and has to
    // come back in full, neither wrapped to a valid number nor turned into a usage error. The last
    // case names an existing plain file as the output directory.
    const Case cases[] = {
        {{"-o", "out", "absent.bsp"}, "tarvelon-kit: absent.bsp: cannot open: No such file or directory\n"},
        {{"-o", "out", "maps.bsp"}, "tarvelon-kit: maps.bsp: is a directory, not a map\n"},
        {{"-o", "out", "v31.bsp"}, "tarvelon-kit: v31.bsp: a map of BSP version 31, not a map the kit reads (it reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB)\n"},
        {{"-o", "out", "junk.bsp"}, "tarvelon-kit: junk.bsp: a file of unknown kind (first bytes \"xxxxxxxx\"), not a map the kit reads (it reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB)\n"},
        {{"-o", "out", "-m", "2", "start.bsp"}, "tarvelon-kit: start.bsp: there is no model 2: the map's models are 0 to 1\n"},
        {{"-o", "out", "--model=99999999999", "start.bsp"},
         "tarvelon-kit: start.bsp: there is no model 99999999999: the map's models are 0 to 1\n"},
        {{"-o", "junk.bsp", "start.bsp"},
         "tarvelon-kit: junk.bsp: cannot make the output directory: "},
    };
    // Taken once all the inputs are in place, so it includes the directory named maps.bsp.
    const std::set<std::string> before = entries(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const KitResult r = runKit(args, dir.path());
        EXPECT_EQ(r.status, 1);
        const std::string message = kitConsoleText(c.message);
        // A message that ends in a newline is complete and compared whole; one without it stops
        // before the system's words and is compared as a prefix. An empty message is not allowed
        // here, as back() needs a character.
        if (c.message.back() == '\n') EXPECT_EQ(r.errors, message);
        else EXPECT_EQ(r.errors.substr(0, message.size()), message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(entries(dir.path()), before) << "made a file or the output directory";
    }
}

// Three runs build on each other: the first makes several levels of directories at once, the
// second writes into an existing one, the third has no -o and writes to the current directory. The
// single listing at the end checks all three, so a stray file from any of them shows.
TEST(KitConvertFiles, OutputDirectoryIsMadeAndTheNamesAreTheClassicOnes) {
    ScratchDir dir;
    writeFixture(dir / "start.bsp");
    const KitResult deep = runKit({"convert", "-o", "out/deeper/still", "start.bsp"}, dir.path());
    EXPECT_EQ(deep.status, 0) << deep.errors;
    EXPECT_EQ(deep.errors, "");
    const KitResult one = runKit({"convert", "--output-dir=out", "-m", "1", "start.bsp"}, dir.path());
    EXPECT_EQ(one.status, 0) << one.errors;
    const KitResult here = runKit({"convert", "--model", "0", "start.bsp"}, dir.path());
    EXPECT_EQ(here.status, 0) << here.errors;
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"start.bsp", "start000.t3d", "out/", "out/start001.t3d", "out/deeper/",
                                     "out/deeper/still/", "out/deeper/still/start000.t3d",
                                     "out/deeper/still/start001.t3d"}));
}

TEST(KitConvertFiles, NamesComeFromTheFileNameAfterEitherSlash) {
    if (windowsProgram()) GTEST_SKIP() << "a backslash inside a file name exists only on POSIX systems";
    ScratchDir dir;
    fs::create_directory(dir / "a");
    // The C++ literal holds one backslash, so this is a single file named b\c.bsp; the kit still
    // cuts at the backslash and calls its output c000 and c001.
    writeFixture(dir / "a" / "b\\c.bsp");
    // A file name without a dot leaves nothing in front of the model number: the expected output
    // is 001.t3d, not nodot001.t3d.
    writeFixture(dir / "a" / "nodot");
    const KitResult r = runKit({"convert", "a/b\\c.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    const KitResult r2 = runKit({"convert", "-o", "a", "-m", "1", "a/nodot"}, dir.path());
    EXPECT_EQ(r2.status, 0) << r2.errors;
    // Never beside the map: into the output directory, the current one by default.
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"a/", "a/b\\c.bsp", "a/nodot", "a/001.t3d", "c000.t3d", "c001.t3d"}));
}

// An existing target has to survive a write that fails half-way, with no temporary file left over,
// and the remaining models are not tried after the failure.
TEST(KitConvertFiles, FailedWriteLeavesTheTargetAsItWasAndStops) {
    // SIGXFSZ ignored by the shell, and at its default: the kit ignores it itself, so that the
    // limit is a write failure either way, not a death that leaves the temporary behind.
    // A Windows build run through wine cannot ignore the POSIX signal for itself: wine's own
    // process takes it, so there only the shell's trap applies.
    std::vector<std::string> limits = {"trap '' XFSZ; ulimit -f 1;"};
    if (!windowsProgram()) limits.push_back("ulimit -f 1;");
    for (const std::string& limit : limits) {
        SCOPED_TRACE(limit);
        ScratchDir dir;
        writeFixture(dir / "start.bsp");
        // Text that no conversion would produce, so that a changed or truncated target cannot be
        // mistaken for the old one.
        writeFile(dir / "start000.t3d", "an earlier conversion\r\n");
        // Model 0's text is several kilobytes; one block of file size is not enough for it.
        const KitResult r = runKit({"convert", "--textures", "start.bsp"}, dir.path(), limit);
        EXPECT_EQ(r.status, 1);
        const std::string failed = "tarvelon-kit: start000.t3d: cannot write: ";
        EXPECT_EQ(r.errors.substr(0, failed.size()), failed);
        // The reason is the system's: wine names the file-size limit its own way.
        if (!windowsProgram()) {
            // Both files count as not written: the first failed and the second was never begun.
            EXPECT_EQ(r.errors, failed + "File too large\n" +
                                    "tarvelon-kit: not written: start000.t3d and 1 more file (0 of 2 files written)\n");
        }
        // The summary is printed for a finished conversion only, so a failed run leaves standard
        // output empty.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(dir / "start000.t3d"), "an earlier conversion\r\n");
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"start.bsp", "start000.t3d"})) << "a temporary or model 1";

        // Without the limit the same run replaces it.
        const KitResult ok = runKit({"convert", "--textures", "start.bsp"}, dir.path());
        EXPECT_EQ(ok.status, 0) << ok.errors;
        // 16 is the length of the opening line, 14 characters and its CR LF.
        EXPECT_EQ(readFile(dir / "start000.t3d").substr(0, 16), "Begin PolyList\r\n");
    }
}

TEST(KitConvertFiles, SummaryCountsModelsFilesPolygonsAndFittedFaces) {
    ScratchDir dir;
    writeFixture(dir / "start.bsp");
    struct Case {
        std::vector<std::string> args;
        std::string summary;
    };
    // With the default limit of 16, the patch is trimmed from 20 points to its 4 corners, and the
    // rose takes ceil(38 / 14) = 3 pieces, as a piece of n vertices covers n - 2 of its 38
    // triangles. That makes 6 + 1 + 3 + 6 = 16. With a limit of 8 it is 6 + 1 + 7 + 6 = 20; with 0
    // nothing is trimmed or split, leaving 14. The directory is shown with one slash at its end,
    // whether typed or not.
    const Case cases[] = {
        {{}, "converted 2 models into 2 files in ./: 16 polygons, 1 face trimmed of collinear points, 1 face split\n"},
        // The rose needs ceil(38 / 6) = 7 pieces of at most 8.
        {{"--max-vertices", "8", "-o", "eight"},
         "converted 2 models into 2 files in eight/: 20 polygons, 1 face trimmed of collinear points, 1 face split\n"},
        {{"--max-vertices=0", "-o", "all/"},
         "converted 2 models into 2 files in all/: 14 polygons, 0 faces trimmed of collinear points, 0 faces split\n"},
        {{"-m", "1", "-o", "door"},
         "converted 1 model into 1 file in door/: 6 polygons, 0 faces trimmed of collinear points, 0 faces split\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> args{"convert", "--textures"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("start.bsp");
        const KitResult r = runKit(args, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.out, kitConsoleText(c.summary));
    }
}

// Each Polygon block's lines, CR LF taken off.
std::vector<std::vector<std::string>> polygonBlocks(const std::string& text) {
    std::vector<std::vector<std::string>> blocks;
    bool inside = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        // A last line without CR LF runs to the end of the text; the next position then lies past
        // the end and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        // Matched as a prefix, because the line may go on with a texture name.
        if (line.rfind("  Begin Polygon", 0) == 0) {
            blocks.emplace_back();
            inside = true;
        }
        // Stored after the begin test and before the end test, so a block holds both of its border
        // lines; the style test reads the begin line as front().
        if (inside) blocks.back().push_back(line);
        if (line == "  End Polygon") inside = false;
    }
    return blocks;
}

// Keeps the lines as text and in file order, so that comparing them compares every printed digit
// and the winding too.
std::vector<std::string> vertexLines(const std::vector<std::string>& block) {
    std::vector<std::string> v;
    for (const std::string& l : block)
        if (l.rfind("    Vertex   ", 0) == 0) v.push_back(l);
    return v;
}

// The area of the polygon the Vertex lines spell, from Newell's normal.
double area(const std::vector<std::string>& lines) {
    std::vector<std::array<double, 3>> p;
    for (const std::string& l : lines) {
        std::array<double, 3> v{};
        // 13 is the length of the prefix that vertexLines matches; the two must change together.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value;
        // coordinates that could not be read stay 0.
        EXPECT_EQ(std::sscanf(l.c_str() + 13, "%lf,%lf,%lf", &v[0], &v[1], &v[2]), 3) << l;
        p.push_back(v);
    }
    double n[3] = {0, 0, 0};
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        // The remainder joins the last vertex to the first; without that edge the sum would not
        // describe a closed polygon.
        const auto& b = p[(i + 1) % p.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

// The kit's polygons against the classic ones, face by face: a face within the limit has the
// same Vertex lines, byte for byte; a larger one is the polygons, made of its lines, that
// follow until their areas add up to its own.
void compareWithClassic(const std::string& classic, const std::string& kit, std::size_t& facesCompared) {
    const auto faces = polygonBlocks(classic);
    const auto polygons = polygonBlocks(kit);
    std::size_t p = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        const std::vector<std::string> expected = vertexLines(faces[f]);
        ASSERT_LT(p, polygons.size()) << "the kit wrote fewer polygons";
        // 16 is the kit's default limit, so the option pairs must not set --max-vertices. Lines
        // are counted before trimming: the fixture's floor patch has 20 and takes the area path,
        // though the kit writes it as one polygon of 4.
        if (expected.size() <= 16) {
            ASSERT_EQ(vertexLines(polygons[p]), expected);
            ++p;
            ++facesCompared;
            continue;
        }
        // The lines are compared as text, so a piece may use only vertices of the face, printed
        // just as the classic program prints them, and no new point made by a cut.
        const std::set<std::string> own(expected.begin(), expected.end());
        const double whole = area(expected);
        double sum = 0;
        // At least one polygon is taken even when the face has no area, which keeps p moving along
        // with f.
        do {
            ASSERT_LT(p, polygons.size()) << "the kit wrote fewer polygons";
            const std::vector<std::string> piece = vertexLines(polygons[p++]);
            for (const std::string& l : piece) ASSERT_EQ(own.count(l), 1u) << l << " is not the face's";
            // The slack absorbs the rounding of the printed coordinates: a face of area 4096
            // counts as complete from about 4095.995. Without it a sum a hair short would swallow
            // the next face's polygon.
            sum += area(piece);
        } while (sum < whole * (1 - 1e-6) - 1e-3);
        // The loop only makes sure that the sum is large enough; this also catches pieces that
        // overlap or belong to another face.
        EXPECT_NEAR(sum, whole, whole * 1e-6 + 1e-3);
    }
    EXPECT_EQ(p, polygons.size()) << "the kit wrote more polygons";
}

// The same conversion in each program's own options, without the map and the output directory,
// which convertBoth adds.
struct OptionPair {
    std::vector<std::string> kit, classic;
};

// Both programs on the map, every model, each in a scratch directory of its own.
void convertBoth(const fs::path& map, const OptionPair& pair, std::size_t models, std::size_t& facesCompared) {
    SCOPED_TRACE(joined(pair.kit));
    // Both programs give their files the same names, so a shared directory would let one overwrite
    // the other and a file be compared with itself.
    ScratchDir kitDir, classicDir;
    const std::string name = map.filename().string();
    // The classic program gets a bare file name and its output is looked for in its working
    // directory; the link puts the map there without a copy. The target is absolute, as a relative
    // one would be resolved from the link's own directory.
    fs::create_symlink(fs::absolute(map), classicDir / name);
    std::vector<std::string> kitArgs{"convert", "-o", kitDir.path().string()};
    kitArgs.insert(kitArgs.end(), pair.kit.begin(), pair.kit.end());
    kitArgs.push_back(fs::absolute(map).string());
    const KitResult k = runKit(kitArgs, classicDir.path());
    ASSERT_EQ(k.status, 0) << k.errors;
    std::vector<std::string> classicArgs = pair.classic;
    classicArgs.push_back(name);
    // 255 is the status expected of the classic program for a normal run here, so it must not be
    // read as a failure.
    ASSERT_EQ(runProgram(classicArgs, classicDir.path()).status, 255);
    const std::string base = map.stem().string();
    for (std::size_t m = 0; m < models; ++m) {
        char file[32];
        // Three digits with leading zeros, so model 1 is looked for as 001.t3d after the map's
        // name.
        std::snprintf(file, sizeof file, "%03zu.t3d", m);
        SCOPED_TRACE(base + file);
        // A single model is recognised only when -m is the first kit option and its number the
        // second; a pair written in another order would be compared for all the models.
        const bool one = pair.kit.size() >= 2 && pair.kit[0] == "-m";
        if (one && pair.kit[1] != std::to_string(m)) continue;
        compareWithClassic(readFile(classicDir / (base + file)), readFile(kitDir / (base + file)), facesCompared);
        // A fatal failure inside compareWithClassic returns only from that function, so it is
        // passed on by hand here and again in the tests that call this one.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(KitConvertClassic, FacesWithinTheLimitHaveTheClassicVertexLines) {
    ScratchDir dir;
    writeFixture(dir / "start.bsp");
    const OptionPair pairs[] = {
        {{}, {"-a"}},
        {{"--no-mirror"}, {"-a", "-f"}},
        {{"--inside-out", "--scale", "2"}, {"-a", "-i", "-s", "2"}},
        {{"--water", "--textures", "--scale=0.5"}, {"-a", "-w", "-t", "-s", "0.5"}},
        {{"-m", "1", "--no-mirror", "--inside-out"}, {"-e", "1", "-f", "-i"}},
    };
    std::size_t compared = 0;
    for (const OptionPair& pair : pairs) {
        convertBoth(dir / "start.bsp", pair, 2, compared);
        if (HasFatalFailure()) return;
    }
    // The four pairs that convert everything compare 12 box faces each, 6 of the room and 6 of the
    // door, and the last pair the door's 6: 54 in all. The patch and the rose are over the limit
    // and not counted. The exact number shows that no face was skipped.
    EXPECT_EQ(compared, 4 * 12u + 6) << "faces within the limit compared";
}

TEST(KitConvertClassic, RealMapFacesWithinTheLimitHaveTheClassicVertexLines) {
    const std::vector<fs::path> maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no maps in ../shared/corpus/progs_dump beside the project";
    const OptionPair pairs[] = {
        {{"--textures"}, {"-a", "-t"}},
        {{"--no-mirror", "--inside-out", "--water", "--scale", "1.5"}, {"-a", "-f", "-i", "-w", "-s", "1.5"}},
    };
    std::size_t compared = 0;
    for (const fs::path& map : maps) {
        SCOPED_TRACE(map.filename().string());
        // The model count is the model lump's length over 64.
        const std::string bytes = readFile(map);
        // The header is the version and 15 lump entries of 8 bytes, 4 + 15 x 8 = 124; a shorter
        // file would be read past its end below.
        ASSERT_GE(bytes.size(), 124u);
        std::uint32_t length = 0;
        // Entry 14 starts at byte 116 with its offset, and its length follows at 120, lowest byte
        // first. Going through uint8_t matters where char is signed: a byte of 0x80 would
        // otherwise spread ones over the higher bits.
        for (int i = 0; i < 4; ++i) length |= std::uint32_t(std::uint8_t(bytes[4 + 8 * 14 + 4 + i])) << 8 * i;
        for (const OptionPair& pair : pairs) {
            convertBoth(map, pair, length / 64, compared);
            if (HasFatalFailure()) return;
        }
    }
    // Guards against a pass in which hardly anything was compared, for instance because the blocks
    // were no longer recognised.
    EXPECT_GT(compared, 1000u);
    std::printf("%zu maps: %zu faces within the limit compared\n", maps.size(), compared);
}

TEST(KitConvertStyle, TexturesAndNamesAreOnByDefault) {
    ScratchDir dir;
    writeFixture(dir / "start.bsp");
    struct Case {
        std::vector<std::string> options;
        const char* folder;
        const char* firstLine;
        bool textureLines;
    };
    // The texture lines and the name on the begin line are switched separately. --no-textures
    // alone drops both, but --texture-names brings the name back without the lines.
    const Case cases[] = {
        {{}, "default", "  Begin Polygon Texture=start.door", true},
        {{"--no-texture-names"}, "unnamed", "  Begin Polygon", true},
        {{"--no-textures"}, "bare", "  Begin Polygon", false},
        {{"--no-textures", "--texture-names"}, "names", "  Begin Polygon Texture=start.door", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = {"convert", "-m", "1", "-o", c.folder, "start.bsp"};
        // The options go right after the command, ahead of -m and the map.
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        const KitResult r = runKit(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string text = readFile(dir / c.folder / "start001.t3d");
        const auto blocks = polygonBlocks(text);
        ASSERT_EQ(blocks.size(), 6u);
        // Compared whole, so the cases without names also show that nothing follows "Begin
        // Polygon". The ASSERT above makes the six accesses valid.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(blocks[i].front(), c.firstLine) << i;
        EXPECT_EQ(text.find("TextureU ") != std::string::npos, c.textureLines);
    }
}

// Several -m, lists, and models chosen by their entity's classname.
TEST(KitConvertSelection, ModelsByNumberListAndClass) {
    ScratchDir dir;
    BspImage image = sampleMap();
    // Lump 0 holds the entity text. The worldspawn entity stands for model 0 and "*1" ties
    // func_door to model 1, which gives both models a classname to choose by.
    image.rawLump(0, [] {
        const std::string text = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }());
    ASSERT_TRUE(image.writeTo((dir / "s.bsp").string()));
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> files;
        int status;
    };
    // Order and repetition in -m do not matter, so 1,0,1 gives two files. Several --class patterns
    // add up, while -m and --class must both hold: model 0 is not a func_ entity, so nothing is
    // left. In 0,2 one missing model refuses the whole run, and model 0 is not written either.
    const Case cases[] = {
        {{"-m", "1", "-m", "0"}, {"s000.t3d", "s001.t3d"}, 0},
        {{"-m", "1,0,1"}, {"s000.t3d", "s001.t3d"}, 0},
        {{"--class", "func_*"}, {"s001.t3d"}, 0},
        {{"--skip-class", "func_*"}, {"s000.t3d"}, 0},
        {{"--class", "world*", "--class", "func_door"}, {"s000.t3d", "s001.t3d"}, 0},
        {{"-m", "0", "--class", "func_*"}, {}, 1},
        {{"-m", "0,2"}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.options));
        // A new directory for each case, so files of an earlier one cannot count. It exists before
        // the run, which lets the listing below work even when the kit makes nothing.
        ScratchDir out;
        std::vector<std::string> args = {"convert", "-o", out.path().string(), "s.bsp"};
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        const KitResult r = runKit(args, dir.path());
        EXPECT_EQ(r.status, c.status) << r.errors;
        std::set<std::string> files;
        for (const auto& e : fs::directory_iterator(out.path())) files.insert(e.path().filename().string());
        EXPECT_EQ(files, c.files);
    }
    // The table above checks only the status of an empty selection; this run checks that the
    // message blames the class filters and not a missing model.
    const KitResult none = runKit({"convert", "-m", "0", "--class", "func_*", "s.bsp"}, dir.path());
    EXPECT_EQ(kitConsoleLines(none.errors),
              "tarvelon-kit: s.bsp: no model is left to convert: none of those chosen has a classname "
              "that --class takes and --skip-class leaves\n");
}

}  // namespace
