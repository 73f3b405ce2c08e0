// Where the kit's commands write, end to end: -o in each command, a write that fails under a
// file-size limit, the archive listing from standard input, and the import script's paths for
// an editor on another machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "grid_map.h"
#include "pak_image.h"
#include "sample_maps.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

// Every entry below dir, relative with '/', directories ending in "/".
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).generic_string();
        names.insert(e.is_directory() ? name + "/" : name);
    }
    return names;
}

// One room, enough for the map command; sample.bsp (the sample map) has models, textures and
// entities for the others; maps.pak holds it 20 times; flat.bsp has no tree, which map refuses.
void writeMaps(const fs::path& dir) {
    GridMap room(4, 4, 4);
    room.fill({1, 1, 1}, {3, 3, 3}, GridMap::kEmpty);
    ASSERT_TRUE(room.build().writeTo((dir / "room.bsp").string()));
    ASSERT_TRUE(BspImage::oneSquare().writeTo((dir / "flat.bsp").string()));
    // A long message, so that the model listing is more than one block of file size.
    const std::string entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"" + std::string(600, 'm') + "\"\n}\n";
    BspImage sample = sampleMap();
    sample.rawLump(0, std::vector<std::uint8_t>(entities.begin(), entities.end()));
    ASSERT_TRUE(sample.writeTo((dir / "sample.bsp").string()));
    PakImage pak;
    for (int i = 0; i < 20; ++i) pak.member("maps/sample" + std::to_string(i) + ".bsp", sample.bytes());
    pak.finish();
    ASSERT_TRUE(pak.writeTo((dir / "maps.pak").string()));
}

const std::set<std::string> kMaps = {"room.bsp", "sample.bsp", "maps.pak", "flat.bsp"};

}  // namespace

// A command that writes one file takes a file or a folder for it, and every command makes the
// folders that are missing.
TEST(KitOutputPlaces, MinusOMeansOneThingInEveryCommand) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> made;  // besides the maps and the folder "out", made first
    };
    const Case cases[] = {
        {{"map", "-o", ".", "room.bsp"}, {"room.t3d"}},
        {{"map", "-o", "out", "room.bsp"}, {"out/room.t3d"}},
        {{"map", "--output=new/", "room.bsp"}, {"new/", "new/room.t3d"}},
        {{"map", "-o", "new/deeper/x.t3d", "room.bsp"}, {"new/", "new/deeper/", "new/deeper/x.t3d"}},
        {{"map", "-o", "out/x.t3d", "room.bsp"}, {"out/x.t3d"}},
        {{"sheet", "-o", ".", "sample.bsp"}, {"sample.svg"}},
        {{"sheet", "-o", "out", "sample.bsp"}, {"out/sample.svg"}},
        {{"sheet", "-o", "new/x.svg", "sample.bsp"}, {"new/", "new/x.svg"}},
        {{"convert", "-o", "new/deeper", "-m", "0", "sample.bsp"}, {"new/", "new/deeper/", "new/deeper/sample000.t3d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        ScratchDir dir;
        writeMaps(dir.path());
        fs::create_directory(dir / "out");
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        std::set<std::string> expected = kMaps;
        expected.insert("out/");
        expected.insert(c.made.begin(), c.made.end());
        EXPECT_EQ(entries(dir.path()), expected);
    }
}

// The place is made and tried before the work: a place that cannot be written is said first,
// even for a map the work would refuse, and a refused map leaves no folder behind.
TEST(KitOutputPlaces, ThePlaceIsTriedBeforeTheWork) {
    ScratchDir dir;
    writeMaps(dir.path());
    std::ofstream(dir / "file.txt") << "in the way";
    struct Case {
        std::vector<std::string> args;
        std::string errors;
    };
    const Case cases[] = {
        {{"map", "-o", "file.txt/x.t3d", "flat.bsp"},
         "tarvelon-kit: file.txt: cannot make the output directory: Not a directory\n"},
        {{"sheet", "-o", "file.txt/", "sample.bsp"},
         "tarvelon-kit: file.txt: cannot make the output directory: Not a directory\n"},
        {{"map", "-o", "new/deeper/", "flat.bsp"},
         "tarvelon-kit: flat.bsp: the map has no tree (its node table is empty), so there is no open space to carve; "
         "nothing written\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        if (!windowsProgram()) {
            EXPECT_EQ(r.errors, kitConsoleText(c.errors));
        }
        std::set<std::string> expected = kMaps;
        expected.insert("file.txt");
        EXPECT_EQ(entries(dir.path()), expected);
    }
}

// Under a file-size limit every command names the system's reason, and one that writes several
// files says what it did not write; nothing half-written is left.
TEST(KitOutputPlaces, AFailedWriteIsNamedWithWhatWasNotWritten) {
    if (windowsProgram()) GTEST_SKIP() << "wine names the file-size limit its own way";
    struct Case {
        std::vector<std::string> args;
        std::string errors;  // "DIR/" stands for the work folder's absolute path
        std::vector<std::string> made;
    };
    const Case cases[] = {
        {{"convert", "sample.bsp"},
         "tarvelon-kit: sample000.t3d: cannot write: File too large\n"
         "tarvelon-kit: not written: sample000.t3d and 1 more file (0 of 2 files written)\n",
         {}},
        {{"convert", "-m", "1,0", "-o", "out", "sample.bsp"},
         "tarvelon-kit: out/sample000.t3d: cannot write: File too large\n"
         "tarvelon-kit: not written: out/sample000.t3d and 1 more file (0 of 2 files written)\n",
         {}},
        {{"map", "-o", "new/", "room.bsp"}, "tarvelon-kit: new/room.t3d: cannot write: File too large\n", {}},
        {{"sheet", "sample.bsp"}, "tarvelon-kit: sample.svg: cannot write: File too large\n", {}},
        {{"textures", "sample.bsp"},
         "tarvelon-kit: DIR/sample/ground1_6.bmp: cannot write: File too large\n"
         "tarvelon-kit: not written: DIR/sample/ground1_6.bmp, 5 more images and the import script (0 of 6 images "
         "written)\n",
         {}},
        {{"models", "--json", "sample.bsp"}, "tarvelon-kit: models: cannot write to standard output: File too large\n", {}},
        {{"pak", "maps.pak"}, "tarvelon-kit: pak: cannot write to standard output: File too large\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        ScratchDir dir;
        writeMaps(dir.path());
        const KitResult r = runKit(c.args, dir.path(), "trap '' XFSZ; ulimit -f 1;");  // 512 bytes a file
        EXPECT_EQ(r.status, 1);
        std::string errors = c.errors;
        const std::string root = fs::absolute(dir.path()).lexically_normal().string() + "/";
        for (std::size_t at; (at = errors.find("DIR/")) != std::string::npos;) errors.replace(at, 4, root);
        EXPECT_EQ(r.errors, errors);
        std::set<std::string> expected = kMaps;
        expected.insert(c.made.begin(), c.made.end());
        EXPECT_EQ(entries(dir.path()), expected);
    }
}

// The archive listing reads standard input as every other command does: through a pipe, and
// from a file put there; a member is named as stored, since there is no path to put before it.
TEST(KitOutputPlaces, TheArchiveListingReadsStandardInput) {
    if (windowsProgram()) GTEST_SKIP() << "wine does not hand a pipe to the Windows program as standard input";
    ScratchDir dir;
    PakImage pak;
    pak.member("maps/start.bsp", sampleMap().bytes()).member("gfx/palette.lmp", std::vector<std::uint8_t>(768, 3)).finish();
    ASSERT_TRUE(pak.writeTo((dir / "pak0.pak").string()));
    const std::string size = std::to_string(sampleMap().bytes().size());
    const std::string listed = std::string(10 - size.size(), ' ') + size + "  maps/start.bsp\n";
    for (const char* prefix : {"cat pak0.pak |", "exec <pak0.pak;"}) {
        SCOPED_TRACE(prefix);
        const KitResult r = runKit({"pak", "-"}, dir.path(), prefix);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.out, listed);
    }
    const KitResult all = runKit({"pak", "--all", "-"}, dir.path(), "cat pak0.pak |");
    EXPECT_EQ(all.out, listed + "       768  gfx/palette.lmp\n");
    const KitResult notPak = runKit({"pak", "-"}, dir.path(), "echo 'not an archive' |");
    EXPECT_EQ(notPak.status, 1);
    EXPECT_EQ(notPak.errors, "tarvelon-kit: standard input: not a PAK archive the kit reads: it does not begin with "
                             "\"PACK\"\n");
}

// --import-root writes each file as the folder given, in its own form, and the file's name.
TEST(KitOutputPlaces, TheImportRootNamesTheFilesAsTheEditorsMachineDoes) {
    ScratchDir dir;
    writeMaps(dir.path());
    struct Case {
        std::string root;
        std::string file;  // FILE= of ground1_6.bmp, the sample's first texture
        bool posixForm;    // a Windows build writes '/' as '\' in any path
    };
    const Case cases[] = {
        {"C:\\Maps\\e1m1", "C:\\Maps\\e1m1\\ground1_6.bmp", false},
        {"C:\\Maps\\e1m1\\", "C:\\Maps\\e1m1\\ground1_6.bmp", false},
        {"D:\\My Maps", "\"D:\\My Maps\\ground1_6.bmp\"", false},
        {"textures", "textures\\ground1_6.bmp", false},
        {"C:/Maps/e1m1", "C:/Maps/e1m1/ground1_6.bmp", true},
        {"/mnt/maps/", "/mnt/maps/ground1_6.bmp", true},
        {"Z:\\home/me", "Z:\\home/me/ground1_6.bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        if (c.posixForm && windowsProgram()) continue;
        const KitResult r = runKit({"textures", "--import-root", c.root, "-o", "tex", "sample.bsp"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string script = readFile(dir / "tex" / "sample-import.txt");
        const std::string line = "TEXTURE IMPORT FILE=" + c.file + " NAME=ground1_6 PACKAGE=sample MIPS=1 FLAGS=0\r\n";
        EXPECT_EQ(script.substr(0, line.size()), line) << script;
        // Every line names its image under the root, not where it was written.
        EXPECT_EQ(script.find(dir.path().string()), std::string::npos);
    }
    for (const auto& [root, message] :
         {std::pair<std::string, std::string>{"", "option '--import-root' needs a directory, not an empty name"},
          {"C:\\a\"b", "option '--import-root' takes a directory without a '\"' or a line break, which the import "
                       "script cannot hold, not 'C:\\\\a\"b'"},
          {"C:\\a\nb", "option '--import-root' takes a directory without a '\"' or a line break, which the import "
                       "script cannot hold, not 'C:\\\\a\\x0ab'"}}) {
        SCOPED_TRACE(joined({root}));
        const KitResult r = runKit({"textures", "--import-root", root, "-o", "refused", "sample.bsp"}, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, kitConsoleText("tarvelon-kit: textures: " + message + "\nTry 'tarvelon-kit textures --help'.\n"));
        EXPECT_FALSE(fs::exists(dir / "refused"));
    }
}
