// tarvelon-kit check end to end: the classic program's own output checked as the editor
// would import it, a corpus map with faces over the editor's vertex limit, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_maps.h"
#include "support/newer_lights.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

// The help test at the end compares standard output with this whole text, so a change to the
// wording or a line break of the command's help must be made here as well. The default limit of 16
// named in it appears again in the expected summary lines as "past 16".
const std::string kCheckUsage =
    "usage: tarvelon-kit check [--max-vertices N] FILE.t3d...\n"
    "\n"
    "Reads T3D brush text as the Unreal editor's brush import does and reports what the editor\n"
    "would lose or read differently: Vertex lines past its limit, vertices it welds, polygons it\n"
    "discards, lines it ignores, cuts short or misreads, and texture axes that are zero or not\n"
    "finite. A map file (one that begins with 'Begin Map') is read actor by actor: every brush's\n"
    "PolyList so, and each subtractive brush checked for being convex with its polygons facing\n"
    "out, and closed. The summary names the editor the file is for: UE5 by its class paths\n"
    "(/Script/Engine.Brush), UE4 by BrushType lines with short classes, else UE1. A UE4 or UE5\n"
    "file is read by their rules: BrushType makes a brush subtractive and one without it is\n"
    "destroyed, only equal neighbouring points merge, a polygon of fewer than 3 crashes the\n"
    "editor, and Texture= must be an object path. Their lights are counted by class, and a light\n"
    "component block not named as the engine names it (LightComponent0, SkyLightComponent0) is a\n"
    "fault: the editor makes it an extra, unused component.\n"
    "\n"
    "options:\n"
    "  --max-vertices N  the editor's most vertices per polygon (default 16, for UE4 and UE5\n"
    "                    files 255; 0: no limit)\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 nothing would be lost or misread (no vertex dropped or welded, no polygon\n"
    "discarded, every line read as written), 1 something would, 2 a file cannot be read or is\n"
    "not T3D text (named by its first bytes), or a usage error.\n";

// Builds the summary line of a plain brush file whose only possible loss is dropped vertices:
// every other count is fixed at 0. The word "polygons" is fixed in the plural and the limit is
// always part of the line, so tests with one polygon, or with a map file, whose summary names no
// limit, spell their lines out instead. The caller passes another limit as the words to print,
// such as "past 20" or "(no limit)".
std::string summary(const std::string& file, int polygons, int dropped, const std::string& limit = "past 16") {
    return file + ": " + std::to_string(polygons) + " polygons, " + std::to_string(dropped) + " vertices dropped " + limit +
           ", 0 vertices welded, 0 polygons discarded (0 without area), 0 lines ignored or misread\n";
}

// Ties the two programs together: the classic program writes its T3D files from a generated map,
// and check must then find nothing to report in them. A change to the classic output that the
// editor would read differently shows up here as a status of 1 or a message.
TEST(CheckCommand, TheSampleMapsClassicOutputImportsWhole) {
    struct Case {
        std::vector<std::string> options;
        int worldPolygons;  // -w adds the pool's six faces
    };
    // The two cases differ by exactly the water faces, 36 + 6 = 42, so -t must not change the
    // number of polygons. The second file holds 6 polygons in both cases.
    for (const Case& c : {Case{{"-a"}, 36}, Case{{"-a", "-t", "-w"}, 42}}) {
        SCOPED_TRACE(joined(c.options));
        // Declared inside the loop so that each case works in its own directory; both cases write
        // the same file names, and output left from the first must not be taken for that of the
        // second.
        ScratchDir dir;
        ASSERT_TRUE(sampleMap().writeTo((dir / "start.bsp").string()));
        std::vector<std::string> args = c.options;
        args.push_back("start.bsp");
        // A run of the classic program that writes its files is expected to end with 255 here, not
        // 0. The assertion stops the test at this point, since check would otherwise report on
        // files that may not be there.
        ASSERT_EQ(runProgram(args, dir.path()).status, 255);
        const KitResult r = runKit({"check", "start000.t3d", "start001.t3d"}, dir.path());
        EXPECT_EQ(r.out, kitConsoleText(summary("start000.t3d", c.worldPolygons, 0) + summary("start001.t3d", 6, 0)));
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(CheckCommand, NamesThePolygonsOverTheLimitOfACorpusMap) {
    const fs::path dirOfMaps = corpusDir();
    // The test for an empty path has to be there: an empty path joined with the file name gives
    // just the file name, which would be looked up in the current directory.
    if (dirOfMaps.empty() || !fs::exists(dirOfMaps / "pd_breakables.bsp"))
        GTEST_SKIP() << "pd_breakables.bsp not in ../shared/corpus/progs_dump beside the project";
    ScratchDir dir;
    // A relative link target is resolved from the directory of the link, not from the current one,
    // so corpusDir() has to give an absolute path for this to reach the map.
    fs::create_symlink(dirOfMaps / "pd_breakables.bsp", dir / "pd_breakables.bsp");  // output lands here
    ASSERT_EQ(runProgram({"-a", "pd_breakables.bsp"}, dir.path()).status, 255);

    // Model 0 has two faces of 20 vertices and one of 18; model 1 none.
    const std::vector<std::string> files = {"pd_breakables000.t3d", "pd_breakables001.t3d"};
    KitResult r = runKit({"check", files[0], files[1]}, dir.path());
    // The 10 dropped vertices are the sum of the three messages below: 20 - 16 = 4 twice, and 18 -
    // 16 = 2. The second file loses nothing, yet the run as a whole ends with 1.
    EXPECT_EQ(r.out, kitConsoleText(summary(files[0], 237, 10) + summary(files[1], 6, 0)));
    // The line numbers step by 22 because a polygon of 20 vertices takes 20 Vertex lines plus its
    // Begin and End: 415 + 22 = 437, and 437 + 22 = 459.
    EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: pd_breakables000.t3d:415: polygon 62 has 20 vertices; the editor keeps 16 and drops 4\n"
                                    "tarvelon-kit: pd_breakables000.t3d:437: polygon 63 has 20 vertices; the editor keeps 16 and drops 4\n"
                                    "tarvelon-kit: pd_breakables000.t3d:459: polygon 64 has 18 vertices; the editor keeps 16 and drops 2\n"));
    EXPECT_EQ(r.status, 1);

    // With a higher limit, or none, nothing is lost.
    r = runKit({"check", "--max-vertices", "20", files[0]}, dir.path());
    // The limit is inclusive: the largest polygons have exactly 20 vertices, so a limit of 20
    // drops none of them.
    EXPECT_EQ(r.out, kitConsoleText(summary(files[0], 237, 0, "past 20")));
    EXPECT_EQ(r.status, 0);
    // Also covers the form of the option with its value joined by an equals sign; the run above
    // gives the value as a separate argument.
    r = runKit({"check", "--max-vertices=0", files[0]}, dir.path());
    EXPECT_EQ(r.out, kitConsoleText(summary(files[0], 237, 0, "(no limit)")));
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
}

TEST(CheckCommand, ReportsEachProblemWithFileAndLine) {
    ScratchDir dir;
    writeFile(dir / "cut.t3d",
              "Begin PolyList\r\n  Begin Polygon\r\n    Vertex 0,0,0 | Vertex 9,9,9\r\n    Vertex 1,0,0\r\n"
              "    Vertex 1,1\r\n  End Polygon\r\nEnd PolyList\r\n");
    // A Polygon block with no PolyList around it is accepted, and three vertices are the fewest
    // that are not discarded.
    writeFile(dir / "good.t3d", "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nEnd Polygon\n");
    const KitResult r = runKit({"check", "good.t3d", "cut.t3d"}, dir.path());
    // The misread 'Vertex 1,1' still counts as a vertex: cut.t3d has only three Vertex lines, and
    // its polygon is not discarded as one of fewer than 3.
    EXPECT_EQ(r.out, kitConsoleText("good.t3d: 1 polygon, 0 vertices dropped past 16, 0 vertices welded, 0 polygons discarded (0 without area), "
                                 "0 lines ignored or misread\n"
                                 "cut.t3d: 1 polygon, 0 vertices dropped past 16, 0 vertices welded, 0 polygons discarded (0 without area), "
                                 "2 lines ignored or misread\n"));
    EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: cut.t3d:3: polygon 1: the line ends at '|'; 'Vertex 9,9,9' after it is not read\n"
                                    "tarvelon-kit: cut.t3d:5: polygon 1: Vertex '1,1' is not read as written: two numbers, not three\n"));
    EXPECT_EQ(r.status, 1);
}

// A file for the newer editors with lights: the summary counts them by class, and a light
// component block the engine would not use is named with its line and fails the file.
TEST(CheckCommand, CountsTheNewerEditorsLightsAndNamesAMisnamedComponent) {
    ScratchDir dir;
    const std::string text = newerLightsMap();
    writeFile(dir / "lights.t3d", text);
    const KitResult r = runKit({"check", "lights.t3d"}, dir.path());
    // The figures must add up: 6 actors are 1 brush and 5 lights, and 5 lights are 2 + 1 + 1 + 1
    // by class. The misnamed component has a count of its own and is not among the lines ignored
    // or misread, but it alone brings the status to 1.
    EXPECT_EQ(r.out, kitConsoleText("lights.t3d: UE5 map of 6 actors, 1 brush (0 subtractive: 0 not convex, 0 not closed), "
                                    "6 polygons, 0 vertices dropped, 0 vertices welded, 0 polygons discarded (0 without "
                                    "area), 0 lines ignored or misread, 5 lights (2 PointLight, 1 SpotLight, 1 "
                                    "DirectionalLight, 1 SkyLight), 1 light component not named as the engine names it\n"));
    const std::size_t line = std::size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(text.find("\"PointLightComponent0\"")), '\n')) + 1;
    EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: lights.t3d:" + std::to_string(line) +
                                       ": PointLight PointLight_2: its component block \"PointLightComponent0\" is not "
                                       "named as the engine names it (LightComponent0); the editor makes it an extra, "
                                       "unused component\n"));
    EXPECT_EQ(r.status, 1);
}

// Eight polygons with a vertex the editor welds, two lines it misreads: five weld notes, both
// misreads, and one line for the three welds not listed.
TEST(CheckCommand, RepeatedNotesOfOneKindAreSummarisedAfterTheFirstFive) {
    ScratchDir dir;
    std::string text = "Begin PolyList\r\n";
    for (int i = 0; i < 8; ++i)
        text += "  Begin Polygon\r\n    Vertex 0,0,0\r\n    Vertex 0.001,0,0\r\n    Vertex 64,0,0\r\n"
                "    Vertex 0,64,0\r\n  End Polygon\r\n";
    text += "  Begin Polygon\r\n    Vertex 0,0,0\r\n    Vertex 1,1\r\n    Vertex 2,2\r\n    Vertex 0,9,0\r\n"
            "  End Polygon\r\nEnd PolyList\r\n";
    writeFile(dir / "welds.t3d", text);
    const KitResult r = runKit({"check", "welds.t3d"}, dir.path());
    std::string want;
    for (int i = 0; i < 5; ++i)
        want += "tarvelon-kit: welds.t3d:" + std::to_string(4 + 6 * i) + ": polygon " + std::to_string(i + 1) +
                ": vertex 2 lies within 0.002 of vertex 1; the editor welds them\n";
    want += "tarvelon-kit: welds.t3d:52: polygon 9: Vertex '1,1' is not read as written: two numbers, not three\n"
            "tarvelon-kit: welds.t3d:53: polygon 9: Vertex '2,2' is not read as written: two numbers, not three\n"
            "tarvelon-kit: welds.t3d: 3 more like the one at line 4 not listed\n";
    EXPECT_EQ(r.errors, kitConsoleText(want));
}

// As a scale of 1e9 wrote them: axes divided by k came out as zeros. A map file's brushes count
// them too, at the file's own line.
TEST(CheckCommand, TextureAxesOfZeroAreAFinding) {
    // Zeros in the signed, padded form of the other numbers of the block, so the axes are
    // well-formed lines with an unusable value; they are not counted as misread.
    const std::string zero = "+00000.000000,+00000.000000,+00000.000000";
    const std::string polyList = "Begin PolyList\r\n  Begin Polygon\r\n    Origin +1000000000.000000,+00000.000000,+00000.000000\r\n"
                                 "    TextureU " + zero + "\r\n    TextureV " + zero + "\r\n    Vertex 0,0,0\r\n    Vertex 64,0,0\r\n"
                                 "    Vertex 64,64,0\r\n  End Polygon\r\nEnd PolyList\r\n";
    struct Case {
        const char* name;
        std::string text, out;
        int line;
    };
    const Case cases[] = {
        {"a brush file", polyList,
         "flat.t3d: 1 polygon, 0 vertices dropped past 16, 0 vertices welded, 0 polygons discarded (0 without area), "
         "0 lines ignored or misread, 1 polygon with unusable texture axes\n", 4},
        {"a map file",
         "Begin Map\r\nBegin Actor Class=Brush Name=B\r\nBegin Brush Name=M\r\n" + polyList +
             "End Brush\r\nEnd Actor\r\nEnd Map\r\n",
         "flat.t3d: UE1 map of 1 actor, 1 brush (0 subtractive: 0 not convex, 0 not closed), 1 polygon, 0 vertices "
         "dropped, 0 vertices welded, 0 polygons discarded (0 without area), 0 lines ignored or misread, 1 polygon "
         "with unusable texture axes\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir / "flat.t3d", c.text);
        const KitResult r = runKit({"check", "flat.t3d"}, dir.path());
        EXPECT_EQ(r.out, kitConsoleText(c.out));
        EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: flat.t3d:" + std::to_string(c.line) +
                                           ": polygon 1: TextureU and TextureV are both zero; the editor makes up "
                                           "its own axes and the texturing written is lost\n"));
        // The polygon is neither discarded nor short of a vertex; the lost texturing alone is
        // enough for a status of 1.
        EXPECT_EQ(r.status, 1);
    }
}

TEST(CheckCommand, AFileThatCannotBeReadFailsWithTwoAndTheOthersAreStillChecked) {
    ScratchDir dir;
    writeFile(dir / "good.t3d", "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nEnd Polygon\n");
    writeFile(dir / "bad.t3d", "Begin Polygon\nVertex 0,0,0\nEnd Polygon\n");
    fs::create_directory(dir / "folder.t3d");
    // The two names that cannot be read come first and third, each followed by a file that can, so
    // stopping at either failure would lose a summary expected below.
    const KitResult r = runKit({"check", "missing.t3d", "bad.t3d", "folder.t3d", "good.t3d"}, dir.path());
    EXPECT_EQ(r.out, kitConsoleText("bad.t3d: 1 polygon, 0 vertices dropped past 16, 0 vertices welded, 1 polygon discarded (0 without area, 1 of fewer than 3 vertices), "
                                 "0 lines ignored or misread\n"
                                 "good.t3d: 1 polygon, 0 vertices dropped past 16, 0 vertices welded, 0 polygons discarded (0 without area), "
                                 "0 lines ignored or misread\n"));
    EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: missing.t3d: cannot open: No such file or directory\n"
                                    "tarvelon-kit: bad.t3d:1: polygon 1 has 1 vertex; the editor discards a polygon of fewer than 3\n"
                                    "tarvelon-kit: folder.t3d: is a directory, not a T3D file\n"));
    // The highest status wins: bad.t3d alone would give 1, and a good file checked last does not
    // bring the result back down.
    EXPECT_EQ(r.status, 2);
}

// What the editor would change is a loss, even a weld or a polygon that had no area as written
// (a scale so small that the brush collapsed); bytes that are no text are named, not read line by
// line, while text that does not open with Begin is read as the editor reads it.
TEST(CheckCommand, AWeldOrADiscardedPolygonIsALossAndBytesThatAreNoTextAreNamed) {
    // Three vertices, so in fact a triangle. The cases that end with it differ only in what comes
    // before it, which makes that prefix the sole cause of their result.
    const std::string square = "Begin Polygon\nVertex 0,0,0\nVertex 64,0,0\nVertex 64,64,0\nEnd Polygon\n";
    std::string palette;
    // Gives 768 bytes, three equal ones for each value, so the first eight are 00 00 00 01 01 01
    // 02 02, as the message for this case quotes them. Appending a list of characters keeps the
    // zero bytes, which a C string would end at.
    for (int i = 0; i < 256; ++i) palette += {char(i), char(i), char(i)};
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string errors;  // after "tarvelon-kit: in.t3d"
    };
    // The PACK bytes are given with their length because the text would otherwise stop at its
    // first zero. The byte order mark is a literal of its own because the "Be" of Begin are
    // hexadecimal digits and would be taken into the escape before them. Note the two neighbours
    // at the edge: an empty file is refused with 2, while one of blank lines passes with 0.
    const Case cases[] = {
        {"a square", square, 0, ""},
        {"a comment before Begin", "// by hand\n" + square, 0, ""},
        {"a weld", "Begin Polygon\nVertex 0,0,0\nVertex 0.001,0,0\nVertex 64,0,0\nVertex 64,64,0\nEnd Polygon\n", 1,
         ":3: polygon 1: vertex 2 lies within 0.002 of vertex 1; the editor welds them\n"},
        {"a polygon without area as written", "Begin Polygon\nVertex 0,0,0\nVertex 1e-30,0,0\nVertex 0,1e-30,0\nEnd Polygon\n", 1,
         ":1: polygon 1 has 3 vertices, 0 after welding; the editor discards a polygon of fewer than 3; it has no area as "
         "written either\n"},
        {"a palette", palette, 2, ": a file of unknown kind (first bytes 00 00 00 01 01 01 02 02), not T3D text\n"},
        {"random bytes after a printable start", "Begin" + std::string("\x9c\x01\x02\x88", 4), 2,
         ": a file of unknown kind (first bytes 42 65 67 69 6e 9c 01 02), not T3D text\n"},
        {"a PAK archive", std::string("PACK\x0c\0\0\0\0\0\0\0", 12), 2, ": a PAK archive (PACK), not T3D text\n"},
        {"three bytes", std::string("\x01\x02\x03", 3), 2, ": a file of only 3 bytes, not T3D text\n"},
        {"an empty file", "", 2, ": an empty file, not T3D text\n"},
        {"blank lines", "\r\n\n", 0, ""},
        {"a byte order mark", "\xEF\xBB\xBF" "Begin PolyList\n" + square, 1,
         ":1: 'Begin PolyList' follows a UTF-8 byte order mark (EF BB BF), which the editor reads as text before it; "
         "the editor ignores the line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir / "in.t3d", c.bytes);
        const KitResult r = runKit({"check", "in.t3d"}, dir.path());
        EXPECT_EQ(r.status, c.status);
        // An empty field means that nothing at all may be printed as an error. The other texts
        // start with a colon, with or without a line number after it, because the program and file
        // name are put in front here.
        EXPECT_EQ(kitConsoleLines(r.errors), c.errors.empty() ? "" : "tarvelon-kit: in.t3d" + c.errors);
        // A file refused as no T3D text gets no summary line, while each file that was read gets
        // one, even where it has no polygon.
        EXPECT_EQ(r.out.empty(), c.status == 2);
    }
}

TEST(CheckCommand, UsageErrorsPrintTheMessageAndTheUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Options are recognised after a file name too, and "--" alone does not stand in for a file.
    // The number cases lie just outside the range on both sides, 65536 and -1, besides a word and
    // an empty value.
    const Case cases[] = {
        {{"check"}, "check: no T3D file given"},
        {{"check", "--"}, "check: no T3D file given"},
        {{"check", "--strict", "a.t3d"}, "check: unknown option '--strict'"},
        {{"check", "a.t3d", "-x"}, "check: unknown option '-x'"},
        {{"check", "a.t3d", "--max-vertices"}, "check: option '--max-vertices' needs a value"},
        {{"check", "--max-vertices", "sixteen", "a.t3d"}, "check: option '--max-vertices' takes a number from 0 to 65535 (0: no limit), not 'sixteen'"},
        {{"check", "--max-vertices", "65536", "a.t3d"}, "check: option '--max-vertices' takes a number from 0 to 65535 (0: no limit), not '65536'"},
        {{"check", "--max-vertices=-1", "a.t3d"}, "check: option '--max-vertices' takes a number from 0 to 65535 (0: no limit), not '-1'"},
        {{"check", "--max-vertices=", "a.t3d"}, "check: option '--max-vertices' takes a number from 0 to 65535 (0: no limit), not ''"},
    };
    // One directory serves all cases because no file is needed: a.t3d is never created, and the
    // expected errors hold no word about opening it, so the arguments must be judged before a file
    // is read.
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: " + c.message + "\nTry 'tarvelon-kit check --help'.\n"));
        EXPECT_EQ(r.status, 2);
    }
    // Help takes precedence over the work: missing.t3d does not exist and would otherwise end the
    // run with 2. The text goes to standard output, unlike the usage errors above.
    for (const std::string help : {"--help", "-h"}) {
        const KitResult r = runKit({"check", "--max-vertices", "8", help, "missing.t3d"}, dir.path());
        EXPECT_EQ(r.out, kitConsoleText(kCheckUsage));
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
