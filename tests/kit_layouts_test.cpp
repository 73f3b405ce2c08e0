// The kit on the map files users have beyond version 29: Half-Life's version 30, BSP2 and
// 2PSB maps, maps inside PAK archives, and files of other kinds named in the message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "pak_image.h"
#include "sample_maps.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;

// The "*1" in the door's "model" key ties the second entity to model 1, so both models of the
// sample have a class name for the commands to report.
BspImage sampleWithEntities() {
    BspImage image = sampleMap();
    const std::string text = "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n";
    image.rawLump(0, std::vector<std::uint8_t>(text.begin(), text.end()));
    return image;
}

// Every file the kit made in `dir`, by name, with its bytes.
std::vector<std::pair<std::string, std::string>> filesIn(const fs::path& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    // The .bsp input lies in the same folder as the output and has to be left out, or a run that
    // wrote nothing would still show a file. The walk does not enter subfolders, so files under a
    // folder such as "out" are not seen.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() != ".bsp")
            files.emplace_back(e.path().filename().string(), readFile(e.path()));
    // A directory is listed in no defined order. Sorting by name lets two runs be compared as
    // whole vectors.
    std::sort(files.begin(), files.end());
    return files;
}

struct Outcome {
    KitResult convert, models, json, sheet;
    std::vector<std::pair<std::string, std::string>> files;
};

// Each image gets a scratch folder of its own but the same file name, start.bsp, so neither
// messages nor output names can differ because of the path. The files are collected once, after
// the fourth command, and so hold what all of them left behind.
Outcome runAll(const BspImage& image) {
    ScratchDir dir;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns an Outcome.
    EXPECT_TRUE(image.writeTo((dir / "start.bsp").string()));
    Outcome o;
    o.convert = runKit({"convert", "--water", "start.bsp"}, dir.path());
    o.models = runKit({"models", "start.bsp"}, dir.path());
    o.json = runKit({"models", "--json", "start.bsp"}, dir.path());
    o.sheet = runKit({"sheet", "start.bsp"}, dir.path());
    o.files = filesIn(dir.path());
    return o;
}

// Past the reader nothing knows the layout: every command writes the same bytes.
TEST(KitLayouts, EveryLayoutOfTheSampleMapGivesTheVersion29Output) {
    const BspImage v29 = sampleWithEntities();
    BspImage v30 = v29;
    // Version 30 is made by changing only the number at the start of the file; the lumps stay byte
    // for byte those of the version 29 image.
    v30.putI32(0, 30);
    const Outcome expected = runAll(v29);
    // The baseline has to be a real success. Without this check and the file count below, a kit
    // that failed in the same way on all four layouts would pass the comparisons.
    ASSERT_EQ(expected.convert.status, 0) << expected.convert.errors;
    ASSERT_EQ(expected.files.size(), 3u);  // two brushes and the sheet
    struct Case {
        const char* name;
        BspImage image;
    };
    // The other two layouts are built by widened() from the same version 29 image, so a difference
    // in the output can only come from how the layout is read.
    for (const Case& c : {Case{"30", v30}, Case{"BSP2", v29.widened(844124994)}, Case{"2PSB", v29.widened(1112756274)}}) {
        SCOPED_TRACE(c.name);
        const Outcome o = runAll(c.image);
        // The first pair is spelled out to fix the element type of the list; the bare braces after
        // it are converted to that type. Pointers keep the results from being copied.
        for (const auto& [got, want] : {std::pair{&o.convert, &expected.convert}, {&o.models, &expected.models},
                                        {&o.json, &expected.json}, {&o.sheet, &expected.sheet}}) {
            EXPECT_EQ(got->status, want->status);
            EXPECT_EQ(got->out, want->out);
            EXPECT_EQ(got->errors, want->errors);
        }
        // Compares names and contents together, so a missing, extra or renamed file fails as well
        // as a changed byte.
        EXPECT_EQ(o.files, expected.files);
    }
}

// A map inside an archive is named as if the archive were a folder, with either separator and
// whatever case; the listing shows the names to use.
TEST(KitLayouts, MapsInsideAPakArchive) {
    ScratchDir dir;
    const BspImage sample = sampleWithEntities();
    ASSERT_TRUE(sample.writeTo((dir / "start.bsp").string()));
    fs::create_directories(dir / "id1");
    PakImage pak;
    // The map is stored with a leading "./", yet it is asked for and listed below as
    // maps/start.bsp. The palette is a member that is no map, there to be left out of the plain
    // listing.
    pak.member("./maps/start.bsp", sample.bytes()).member("gfx/palette.lmp", std::vector<std::uint8_t>(768, 3));
    // The length 8 is given because the literal holds NUL bytes and would otherwise end at the
    // first. With 192 zeros the member is 200 bytes long, the size the listing must show.
    pak.member("maps/E1M2.BSP", std::string("IBSP\x26\0\0\0", 8) + std::string(192, '\0')).finish();
    ASSERT_TRUE(pak.writeTo((dir / "id1" / "pak0.pak").string()));

    // Converting the same map from a plain file gives the bytes that both archive paths must
    // reproduce.
    const KitResult plain = runKit({"convert", "start.bsp"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.errors;
    const std::string plainModel = readFile(dir / "start000.t3d");
    fs::remove(dir / "start000.t3d");
    fs::remove(dir / "start001.t3d");
    // Output files are named after the path as given, as for any map.
    for (const auto& [path, output] : {std::pair{"id1/pak0.pak/maps/start.bsp", "start000.t3d"},
                                       {"id1/pak0.pak/MAPS/START.BSP", "START000.t3d"}}) {
        SCOPED_TRACE(path);
        // The second path differs only in case: the member is still found, but the output takes
        // its name from the path as typed, START000.t3d, while its contents must stay equal to the
        // plain run's.
        const KitResult r = runKit({"convert", "--package", "start", "-o", "out", path}, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(readFile(dir / "out" / output), plainModel);
        // Cleared so that the next path cannot pass on a file left by this one.
        fs::remove_all(dir / "out");
    }
    if (!windowsProgram()) {
        const KitResult back = runKit({"models", "id1\\pak0.pak\\maps\\start.bsp"}, dir.path());
        EXPECT_EQ(back.status, 0) << back.errors;
    }

    const KitResult list = runKit({"pak", "id1/pak0.pak"}, dir.path());
    EXPECT_EQ(list.status, 0);
    // Sizes are right-aligned in ten columns: "200" has seven spaces before it. The six spaces
    // here therefore fit a sample map of four digits, 1,000 to 9,999 bytes, and have to change if
    // it grows beyond that. Comparing the whole text also proves that the palette is not listed
    // without --all.
    EXPECT_EQ(kitConsoleLines(list.out), "      " + std::to_string(sample.bytes().size()) +
                                             "  id1/pak0.pak/maps/start.bsp\n       200  id1/pak0.pak/maps/E1M2.BSP\n");
    const KitResult everything = runKit({"pak", "--all", "id1/pak0.pak"}, dir.path());
    EXPECT_NE(everything.out.find("       768  id1/pak0.pak/gfx/palette.lmp"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In order: a misspelt member, answered with the close name as it is stored; a member found in
    // spite of its case and then refused for its kind; the archive given without a member; and a
    // plain map given to the pak command.
    const Case failures[] = {
        {{"models", "id1/pak0.pak/maps/strat.bsp"},
         "tarvelon-kit: id1/pak0.pak/maps/strat.bsp: the archive id1/pak0.pak holds no maps/strat.bsp (close names: "
         "./maps/start.bsp)\n"},
        {{"models", "id1/pak0.pak/maps/e1m2.bsp"},
         "tarvelon-kit: id1/pak0.pak/maps/e1m2.bsp: a Quake II map (IBSP version 38), not a map the kit reads (it "
         "reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB)\n"},
        {{"models", "id1/pak0.pak"},
         "tarvelon-kit: id1/pak0.pak: a PAK archive (PACK) (name a map inside it as ARCHIVE.pak/maps/NAME.bsp), not a "
         "map the kit reads (it reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB)\n"},
        {{"pak", "start.bsp"}, "tarvelon-kit: start.bsp: not a PAK archive the kit reads: it does not begin with \"PACK\"\n"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(kitConsoleLines(r.errors), c.message);
        // A refusal goes to the error stream alone, so a script reading the output gets nothing
        // from a failed run.
        EXPECT_EQ(r.out, "");
    }
}

// Files of other kinds are named, not shown as a number; nothing is written.
TEST(KitLayouts, OtherKindsOfFileAreNamed) {
    struct Case {
        std::string head;
        const char* kind;
    };
    const Case cases[] = {
        {std::string("IBSP\x26\0\0\0", 8), "a Quake II map (IBSP version 38)"},
        {std::string("IBSP\x2e\0\0\0", 8), "a Quake III map (IBSP version 46)"},
        {std::string("VBSP\x14\0\0\0", 8), "a Source map (VBSP version 20)"},
        {"IDPO\x06\0\0\0", "a Quake model file (IDPO)"},
        {"IDP2\x08\0\0\0", "a Quake II model file (IDP2)"},
        {"IDP3\x0f\0\0\0", "a Quake III model file (IDP3)"},
        {"WAD2\x01\0\0\0", "a WAD2 texture archive"},
        {"WAD3\x01\0\0\0", "a WAD3 texture archive (Half-Life)"},
        {"PK\x03\x04\x14\0\0\0", "a zip archive (ZIP or PK3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir dir;
        // Heads written as plain literals end at their first NUL, so "IDPO\x06" arrives as five
        // bytes; the zeros added here supply the rest of the number. That file is 205 bytes long,
        // and one whose head has an explicit length of 8 is 208.
        writeFile(dir / "in.bsp", c.head + std::string(200, '\0'));
        const KitResult r = runKit({"convert", "in.bsp"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(kitConsoleLines(r.errors), std::string("tarvelon-kit: in.bsp: ") + c.kind +
                                                 ", not a map the kit reads (it reads Quake maps of BSP versions 29 and "
                                                 "30, BSP2 and 2PSB)\n");
        // filesIn skips the .bsp input, so zero means that convert left no output behind.
        EXPECT_EQ(filesIn(dir.path()).size(), 0u);
    }
}

// The kind is told from the first bytes before any size is looked at: a small model or WAD is
// named, not called a short map; T3D text and compiled maps handed to the wrong command say
// which command reads them. Only a map of the family itself is ever "shorter than a header".
TEST(KitLayouts, TheKindComesFromTheFirstBytesWhateverTheSize) {
    const std::string notRead = ", not a map the kit reads (it reads Quake maps of BSP versions 29 and 30, BSP2 and 2PSB)\n";
    const BspImage sample = sampleMap();
    // The sample as a string, to hand a valid compiled map to check, which expects T3D text.
    const std::string map(sample.bytes().begin(), sample.bytes().end());
    struct Case {
        const char* command;
        std::string bytes;
        // The map commands end with 1 on a file of the wrong kind, check with 2.
        int status;
        std::string message;
    };
    // The sizes run from 0 bytes to a whole map. The "map" case has the version 29 number and 96
    // zeros, 100 bytes in all, which is less than the 124 of a header; it is the one case refused
    // for its size, because its first bytes already name the right family.
    const Case cases[] = {
        {"convert", "IDPO" + std::string(84, '\0'), 1, "a Quake model file (IDPO)" + notRead},
        {"models", std::string("WAD2\x01\0\0\0\x0c\0\0\0", 12), 1, "a WAD2 texture archive" + notRead},
        {"sheet", "", 1, "an empty file" + notRead},
        {"textures", "PK", 1, "a file of only 2 bytes" + notRead},
        {"map", std::string("\x1d\0\0\0", 4) + std::string(96, '\0'), 1,
         "cannot be read as a map: shorter than a map's header\n"},
        {"convert", "Begin Map\r\nBegin Actor Class=Brush Name=Brush0\r\n", 1,
         "T3D text, not a compiled map; 'tarvelon-kit check' reads T3D files as the editor does\n"},
        {"check", map, 2,
         "a Quake map (BSP version 29), not T3D text; 'tarvelon-kit convert' or 'tarvelon-kit map' writes T3D from it\n"},
        {"check", "IDPO" + std::string(84, '\0'), 2, "a Quake model file (IDPO), not T3D text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " on " + c.message);
        ScratchDir dir;
        writeFile(dir / "in.bsp", c.bytes);
        const KitResult r = runKit({c.command, "in.bsp"}, dir.path());
        EXPECT_EQ(r.status, c.status);
        // The message is compared whole, so a second line or an added warning fails too.
        EXPECT_EQ(kitConsoleLines(r.errors), "tarvelon-kit: in.bsp: " + c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(filesIn(dir.path()).size(), 0u);
    }
}

}  // namespace
