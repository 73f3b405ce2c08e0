// tarvelon-kit textures end to end, and the names and stretched axes convert gives the same
// textures: a small map whose texture lump is built byte by byte, images read back pixel by
// pixel, the import script line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "pak_image.h"
#include "sample_maps.h"
#include "image_readback.h"
#include "support/run_binary.h"
#include "texture_lump.h"

namespace {

namespace fs = std::filesystem;

// A box whose six sides use, in first-use order: wall (64x64), the two frames of an
// animation, a texture kept in a WAD, odd (48x80, stretched to 64x128) and a sky.
const std::array<std::string, 6> kSides = {"wall", "+0slip", "+1slip", "wad_only", "odd", "sky1"};

// The list stands in the order of kSides, so an index here is also a slot number in the texture
// lump: 3 is the WAD texture, 4 is odd. The numbers 1 to 5 give each image a pattern of its own. A
// caller passing 64 and 128 gets the same set with odd already at its stretched size.
std::vector<LumpTexture> boxTextures(std::uint32_t oddWidth = 48, std::uint32_t oddHeight = 80) {
    LumpTexture wad;
    // Name and size are filled in but no pixels: the textures command has nothing to write for
    // this one, while convert can still name it.
    wad.kind = LumpTexture::Kind::inWad;
    wad.name = "wad_only";
    wad.width = wad.height = 32;
    return {patternTexture("wall", 64, 64, 1), patternTexture("+0slip", 16, 16, 2), patternTexture("+1slip", 16, 16, 3),
            wad, patternTexture("odd", oddWidth, oddHeight, 4), patternTexture("sky1", 32, 32, 5)};
}

// One model holding one box. The faces refer to textures by slot number, so the given list must
// follow the first-use order of kSides; a list in another order would dress the sides wrongly.
BspImage boxMap(const std::vector<LumpTexture>& textures) {
    MapBuilder builder;
    const int world = builder.addModel();
    builder.addBox(world, {0, 0, 0}, {128, 128, 128}, kSides);
    BspImage image = builder.build();
    // Lump 2 is the texture lump. It is set after build, so the given textures stand in for
    // whatever build put there.
    image.rawLump(2, textureLump(textures));
    return image;
}

// Colour i: (i, 255 - i, 3i mod 256), unlike any game palette.
std::string testPalette() {
    // 256 colours of three bytes make 768. Colour 100, for example, is (100, 155, 44), since 300 &
    // 255 is 44. Values above 127 may turn negative as char, which is why the pixel check casts
    // them back to uint8_t.
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
        bytes += char(255 - i);
        bytes += char((3 * i) & 255);
    }
    return bytes;
}

// Splits at end, which must not be empty or the position would not advance. An end closing the
// text adds no empty last line, a last line without one is kept, and empty lines between others
// stay. With the default, a bare LF does not split, so two lines joined that way show up as one
// and fail a comparison.
std::vector<std::string> linesOf(const std::string& text, const char* end = "\r\n") {
    std::vector<std::string> lines;
    std::size_t at = 0;
    const std::string sep = end;
    while (at < text.size()) {
        const std::size_t next = text.find(sep, at);
        if (next == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, next - at));
        at = next + sep.size();
    }
    return lines;
}

// Plain names, not recursive, with subfolders listed like files. A missing folder gives an empty
// set, so a run that wrote nothing fails its comparison instead of throwing.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    if (!fs::is_directory(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(KitTextures, ImagesReadBackAndTheScriptImportsThemInOrder) {
    if (windowsProgram()) GTEST_SKIP() << "the script's paths are checked in the Linux form";
    ScratchDir dir;
    const std::vector<LumpTexture> textures = boxTextures();
    ASSERT_TRUE(boxMap(textures).writeTo((dir / "start.bsp").string()));
    writeFile(dir / "colours.lmp", testPalette());

    // Both readers share one signature, so a single loop body checks either format.
    struct Format {
        const char* option;
        const char* extension;
        bool (*read)(std::span<const std::uint8_t>, RgbPixels&, std::string&);
    };
    for (const Format& f : {Format{"bmp", ".bmp", readBmp}, Format{"pcx", ".pcx", readPcx}}) {
        SCOPED_TRACE(f.option);
        // One folder for each format, so the files of the first run cannot turn up in the listing
        // of the second. The same path is expected again in the console line and in the script's
        // FILE= values.
        const fs::path out = dir / (std::string("out_") + f.option);
        const KitResult r = runKit({"textures", "-o", out.string(), "--palette", "colours.lmp", "--format", f.option, "start.bsp"},
                                   dir.path());
        EXPECT_EQ(r.status, 0) << r.errors;
        // A texture without pixels is reported by name but is no failure: the status stays 0. The
        // next check makes sure a texture that was written is not reported too.
        EXPECT_NE(r.errors.find("'wad_only'"), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find("'wall'"), std::string::npos) << r.errors;
        const std::string e = f.extension;
        // The set is exact: the frames +0slip and +1slip become slip_A00 and slip_A01, and a file
        // for wad_only would fail here.
        EXPECT_EQ(filesIn(out), (std::set<std::string>{"wall" + e, "slip_A00" + e, "slip_A01" + e, "odd" + e, "sky1" + e,
                                                        "start-import.txt"}));
        EXPECT_EQ(r.out, kitConsoleText("wrote 5 images into " + out.string() + ", 1 texture skipped, import script " +
                                        (out / "start-import.txt").string() + "\n"));

        // Pixel (X, Y) of the W x H image is texel (X * w / W, Y * h / H) in the given palette.
        const std::string colours = testPalette();
        // The second column is the index into textures; 3 is passed over because no image exists
        // for it. Of the four, odd alone changes size, from 48 x 80 to 64 x 128.
        const struct {
            const char* name;
            std::size_t texture;
            std::uint32_t width, height;
        } images[] = {{"wall", 0, 64, 64}, {"slip_A00", 1, 16, 16}, {"slip_A01", 2, 16, 16}, {"odd", 4, 64, 128}};
        for (const auto& image : images) {
            SCOPED_TRACE(image.name);
            const std::string bytes = readFile(out / (std::string(image.name) + e));
            RgbPixels pixels;
            std::string error;
            // The readers take unsigned bytes while the file was read into a string, hence the
            // cast; bytes must outlive the view made of it.
            ASSERT_TRUE(f.read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, pixels, error)) << error;
            // These stop the test on a wrong size, because the loop below indexes the decoded
            // pixels by the expected width and height and could run past a smaller image.
            ASSERT_EQ(pixels.width, image.width);
            ASSERT_EQ(pixels.height, image.height);
            const LumpTexture& source = textures[image.texture];
            // Mismatches are counted and checked once, so a wrong 64 x 128 image gives one failure
            // and not up to 8192.
            int wrong = 0;
            for (std::uint32_t y = 0; y < image.height; ++y)
                for (std::uint32_t x = 0; x < image.width; ++x) {
                    // Multiplying before the integer division matters. For odd, columns 0 to 4
                    // take texels 0, 0, 1, 2, 3, so one texel in three is doubled; column 63 takes
                    // 3024 / 64 = 47 and row 127 takes 10160 / 128 = 79, the last ones of the
                    // source.
                    const std::uint32_t sx = x * source.width / image.width, sy = y * source.height / image.height;
                    const std::uint8_t index = source.pixels[sy * source.width + sx];
                    const std::array<std::uint8_t, 3> want = {std::uint8_t(colours[3 * index]),
                                                              std::uint8_t(colours[3 * index + 1]),
                                                              std::uint8_t(colours[3 * index + 2])};
                    if (pixels.pixels[y * image.width + x] != want) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }

        // The chain's last frame first, so that each NEXT= names a texture already imported.
        const std::string a = out.string() + "/";
        // The whole script is compared, so an extra line for wad_only would fail as much as a
        // wrong order. The sky alone carries FLAGS=128, and the last frame has no NEXT= back to
        // the first.
        EXPECT_EQ(linesOf(readFile(out / "start-import.txt")),
                  (std::vector<std::string>{
                      "TEXTURE IMPORT FILE=" + a + "wall" + e + " NAME=wall PACKAGE=start MIPS=1 FLAGS=0",
                      "TEXTURE IMPORT FILE=" + a + "slip_A01" + e + " NAME=slip_A01 PACKAGE=start MIPS=1 FLAGS=0",
                      "TEXTURE IMPORT FILE=" + a + "slip_A00" + e + " NAME=slip_A00 PACKAGE=start MIPS=1 FLAGS=0 NEXT=slip_A01",
                      "TEXTURE IMPORT FILE=" + a + "odd" + e + " NAME=odd PACKAGE=start MIPS=1 FLAGS=0",
                      "TEXTURE IMPORT FILE=" + a + "sky1" + e + " NAME=sky1 PACKAGE=start MIPS=1 FLAGS=128"}));
    }

    // The default folder is the package's, here; --package names both.
    const KitResult named = runKit({"textures", "--package", "Base_1", "start.bsp"}, dir.path());
    EXPECT_EQ(named.status, 0) << named.errors;
    EXPECT_EQ(filesIn(dir / "Base_1"), (std::set<std::string>{"wall.bmp", "slip_A00.bmp", "slip_A01.bmp", "odd.bmp",
                                                               "sky1.bmp", "Base_1-import.txt"}));
    EXPECT_NE(readFile(dir / "Base_1" / "Base_1-import.txt").find(" NAME=wall PACKAGE=Base_1 "), std::string::npos);
}

TEST(KitTextures, BadInputExitsOneAndWritesNothing) {
    ScratchDir dir;
    ASSERT_TRUE(boxMap(boxTextures()).writeTo((dir / "start.bsp").string()));
    // One byte less and one more than the 768 a palette needs, so that neither a short nor a long
    // file passes.
    writeFile(dir / "short.lmp", testPalette().substr(1));
    writeFile(dir / "long.lmp", testPalette() + "x");
    // Four bytes that start like an archive: the error expected below speaks of the PAK header,
    // not of a palette of the wrong length.
    writeFile(dir / "pak0.pak", "PACK");
    // The member has the right length for a palette but another name, so the search has to go by
    // name.
    ASSERT_TRUE(PakImage().member("gfx/colormap.lmp", testPalette()).finish().writeTo((dir / "pak1.pak").string()));
    // A plain file in the place of a parent folder keeps blocker/out from being created.
    writeFile(dir / "blocker", "a file where the folder would go");
    struct Case {
        std::vector<std::string> args;
        const char* message;  // part of the error
    };
    const Case cases[] = {
        {{"textures", "-o", "out", "--palette", "short.lmp", "start.bsp"}, "767 bytes"},
        {{"textures", "-o", "out", "--palette", "long.lmp", "start.bsp"}, "769 bytes"},
        {{"textures", "-o", "out", "--palette", "pak0.pak", "start.bsp"}, "too short for a PAK header"},
        {{"textures", "-o", "out", "--palette", "pak1.pak", "start.bsp"}, "pak1.pak: the archive holds no gfx/palette.lmp"},
        {{"textures", "-o", "out", "--palette", "missing.lmp", "start.bsp"}, "missing.lmp"},
        {{"textures", "-o", "blocker/out", "start.bsp"}, "cannot make the output directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // The cases share one folder, in which the plain file names are looked up. No case may
        // leave out behind, or the check at the end of the loop would also fail for those after
        // it.
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // A wrong command line gives 2, unlike the 1 of unusable input above. The dot is refused in a
    // package name; in the brushes it separates package and texture, as in pk.wall.
    const KitResult usage = runKit({"textures", "--format", "tga", "start.bsp"}, dir.path());
    EXPECT_EQ(usage.status, 2);
    const KitResult package = runKit({"textures", "--package", "no.dots", "start.bsp"}, dir.path());
    EXPECT_EQ(package.status, 2);
    // After all eight runs the folder holds just the six files set up above, so neither usage
    // error made a folder under a default or a given name.
    EXPECT_EQ(filesIn(dir.path()),
              (std::set<std::string>{"start.bsp", "short.lmp", "long.lmp", "pak0.pak", "pak1.pak", "blocker"}));
}

// The game's pak0.pak serves as the palette: its gfx/palette.lmp gives the images the
// palette.lmp file itself gives.
TEST(KitTextures, ThePaletteComesFromAPakArchive) {
    ScratchDir dir;
    ASSERT_TRUE(boxMap(boxTextures()).writeTo((dir / "start.bsp").string()));
    writeFile(dir / "colours.lmp", testPalette());
    // The palette is not the first member and its name starts with ./, so it is found only if the
    // whole directory is searched and that prefix is disregarded.
    ASSERT_TRUE(PakImage()
                    .member("maps/start.bsp", "x")
                    .member("./gfx/palette.lmp", testPalette())
                    .finish()
                    .writeTo((dir / "pak0.pak").string()));
    const KitResult file = runKit({"textures", "-o", "file", "--palette", "colours.lmp", "start.bsp"}, dir.path());
    const KitResult archive = runKit({"textures", "-o", "pak", "--palette", "pak0.pak", "start.bsp"}, dir.path());
    // Both runs must have succeeded before their images are compared, or two missing files might
    // pass for equal ones.
    ASSERT_EQ(file.status, 0) << file.errors;
    ASSERT_EQ(archive.status, 0) << archive.errors;
    EXPECT_EQ(readFile(dir / "pak" / "wall.bmp"), readFile(dir / "file" / "wall.bmp"));
    // and not by chance: the built-in palette draws other colours.
    ASSERT_EQ(runKit({"textures", "-o", "builtin", "start.bsp"}, dir.path()).status, 0);
    EXPECT_NE(readFile(dir / "pak" / "wall.bmp"), readFile(dir / "builtin" / "wall.bmp"));
}

// The Begin Polygon and TextureU/TextureV lines of every polygon of model 0.
struct PolygonLines {
    std::string start, u, v;
};
// A texture line belongs to the latest Begin Polygon, so one must have come before it: back() on
// an empty list is undefined. The prefixes include the exact indentation, and a polygon without
// texture lines keeps u and v empty.
std::vector<PolygonLines> polygonsOf(const std::string& t3d) {
    std::vector<PolygonLines> out;
    for (const std::string& line : linesOf(t3d)) {
        if (line.rfind("  Begin Polygon", 0) == 0) out.push_back({line, "", ""});
        else if (line.rfind("    TextureU ", 0) == 0) out.back().u = line;
        else if (line.rfind("    TextureV ", 0) == 0) out.back().v = line;
    }
    return out;
}

// Skips the 13 characters of the indented TextureU or TextureV and its space, then turns commas
// into spaces for the stream. A line ending in -00000.987654,+00000.000000,+00000.000000 gives
// -0.987654, 0, 0. A line shorter than 13 characters makes substr throw.
std::array<double, 3> numbersOf(const std::string& line) {
    std::array<double, 3> v{};
    std::string rest = line.substr(13);
    for (char& c : rest)
        if (c == ',') c = ' ';
    std::istringstream in(rest);
    in >> v[0] >> v[1] >> v[2];
    return v;
}

TEST(KitTextures, ConvertNamesTheImagesAndStretchesTheirAxes) {
    ScratchDir dir;
    ASSERT_TRUE(boxMap(boxTextures()).writeTo((dir / "start.bsp").string()));
    // The same map with odd already 64 x 128: its axes are the unstretched ones.
    ASSERT_TRUE(boxMap(boxTextures(64, 128)).writeTo((dir / "plain.bsp").string()));
    // The two runs differ in package as well: this one is given pk, the other falls back to the
    // map's name, plain.
    const KitResult r = runKit({"convert", "--package", "pk", "-o", "a", "start.bsp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    const KitResult p = runKit({"convert", "-o", "b", "plain.bsp"}, dir.path());
    ASSERT_EQ(p.status, 0) << p.errors;
    const std::string t3d = readFile(dir / "a" / "start000.t3d");
    const std::vector<PolygonLines> stretched = polygonsOf(t3d);
    const std::vector<PolygonLines> plain = polygonsOf(readFile(dir / "b" / "plain000.t3d"));
    // The checks below use fixed indices up to 4 and walk both lists in step, so both counts have
    // to be right first.
    ASSERT_EQ(stretched.size(), 6u);
    ASSERT_EQ(plain.size(), 6u);
    // Side -x (wall, 64 x 64): S = (0, 1, 0), T = (0, 0, -1) give M*S/k and M*T/k as ever;
    // side -z (odd, 48 x 80): S = (1, 0, 0) times 64/48, T = (0, -1, 0) times 128/80.
    EXPECT_EQ(stretched[0].start, "  Begin Polygon Texture=pk.wall");
    // With k = 1.35 and M = -1 on the X axis, 1 / 1.35 is 0.740741. The X part is 0 times -1, a
    // negative zero, and is printed with its sign.
    EXPECT_EQ(stretched[0].u, "    TextureU -00000.000000,+00000.740741,+00000.000000");
    EXPECT_EQ(stretched[0].v, "    TextureV -00000.000000,+00000.000000,-00000.740741");
    EXPECT_EQ(stretched[4].start, "  Begin Polygon Texture=pk.odd");
    EXPECT_EQ(stretched[4].u, "    TextureU -00000.987654,+00000.000000,+00000.000000");
    EXPECT_EQ(stretched[4].v, "    TextureV -00000.000000,-00001.185185,+00000.000000");

    // Box sides -x, +x, -y, +y, -z, +z; the world is written with every face, sky too.
    std::set<std::string> names;
    // Six different names from six sides. wad_only is among them although the textures command
    // writes no image for it.
    for (const PolygonLines& polygon : stretched) names.insert(polygon.start);
    EXPECT_EQ(names, (std::set<std::string>{"  Begin Polygon Texture=pk.wall", "  Begin Polygon Texture=pk.slip_A00",
                                            "  Begin Polygon Texture=pk.slip_A01", "  Begin Polygon Texture=pk.wad_only",
                                            "  Begin Polygon Texture=pk.odd", "  Begin Polygon Texture=pk.sky1"}));
    for (std::size_t i = 0; i < stretched.size(); ++i) {
        const PolygonLines& s = stretched[i];
        SCOPED_TRACE(s.start);
        // The package differs between the runs, so the text from the first dot on is carried over:
        // pk.wall must match plain.wall.
        ASSERT_EQ(plain[i].start, "  Begin Polygon Texture=plain" + s.start.substr(s.start.find('.')));
        if (s.start.ends_with(".odd")) {
            // 48 x 80 stretched to 64 x 128: U runs 64/48 and V 128/80 times as fast.
            const std::array<double, 3> u = numbersOf(s.u), v = numbersOf(s.v);
            const std::array<double, 3> u0 = numbersOf(plain[i].u), v0 = numbersOf(plain[i].v);
            for (int k = 0; k < 3; ++k) {
                // u0[k] is a double, so 64 / 48 is not cut down to 1. The file keeps six decimals,
                // so the match is not exact: 0.740741 * 64 / 48 is 0.98765467 against the written
                // 0.987654.
                EXPECT_NEAR(u[k], u0[k] * 64 / 48, 1e-6);
                EXPECT_NEAR(v[k], v0[k] * 128 / 80, 1e-6);
            }
            // Axes of all zeros would pass the ratio checks; this rules them out.
            EXPECT_NE(s.u, plain[i].u);
        } else {
            // Powers of two already (and the texture kept in a WAD): today's lines.
            EXPECT_EQ(s.u, plain[i].u);
            EXPECT_EQ(s.v, plain[i].v);
        }
    }
}

// Without names convert reads only the stretch of each image: the axes stay those of the named
// run, the stretched texture's as much as the others, whether one image is stretched or none.
TEST(KitTextures, ConvertWithoutNamesStretchesTheSameAxes) {
    ScratchDir dir;
    ASSERT_TRUE(boxMap(boxTextures()).writeTo((dir / "start.bsp").string()));
    ASSERT_TRUE(boxMap(boxTextures(64, 128)).writeTo((dir / "plain.bsp").string()));
    // start has one stretched texture and plain has none, so both the case with work to do and the
    // case without are covered.
    for (const char* map : {"start", "plain"}) {
        SCOPED_TRACE(map);
        const std::string bsp = std::string(map) + ".bsp", t3d = std::string(map) + "000.t3d";
        const KitResult named = runKit({"convert", "-o", "named", bsp}, dir.path());
        ASSERT_EQ(named.status, 0) << named.errors;
        const KitResult bare = runKit({"convert", "--no-texture-names", "-o", "bare", bsp}, dir.path());
        ASSERT_EQ(bare.status, 0) << bare.errors;
        const std::vector<PolygonLines> withNames = polygonsOf(readFile(dir / "named" / t3d));
        const std::vector<PolygonLines> without = polygonsOf(readFile(dir / "bare" / t3d));
        ASSERT_EQ(without.size(), 6u);
        ASSERT_EQ(withNames.size(), 6u);
        for (std::size_t i = 0; i < without.size(); ++i) {
            SCOPED_TRACE(withNames[i].start);
            // The whole line is compared: nothing may follow Begin Polygon, not even a package.
            // Polygons are matched by position, so both runs must write them in the same order.
            EXPECT_EQ(without[i].start, "  Begin Polygon");
            EXPECT_EQ(without[i].u, withNames[i].u);
            EXPECT_EQ(without[i].v, withNames[i].v);
        }
    }
}

TEST(KitTextures, ModelsListTheEditorNamesInFirstUseOrder) {
    ScratchDir dir;
    ASSERT_TRUE(boxMap(boxTextures()).writeTo((dir / "start.bsp").string()));
    const KitResult r = runKit({"models", "--json", "start.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    // The leading comma and the closing brace pin the list down completely, so a missing, extra or
    // reordered name fails. The texture kept in a WAD and the sky are listed too.
    EXPECT_NE(r.out.find(R"(, "textures": ["wall", "slip_A00", "slip_A01", "wad_only", "odd", "sky1"]})"), std::string::npos)
        << r.out;
}

}  // namespace

namespace {

// A slot the compiler left empty (offset -1: it found no image) is named with the faces that
// show the missing image, and the summary counts it among the skipped; nothing is damaged.
TEST(KitTextures, AnEmptySlotIsNamedWithTheFacesThatUseIt) {
    if (windowsProgram()) GTEST_SKIP() << "the summary's paths are checked in the Linux form";
    ScratchDir dir;
    std::vector<LumpTexture> textures = boxTextures();
    textures[3].kind = LumpTexture::Kind::absent;  // wad_only: faces 3, then 6 to 17
    LumpTexture unused;
    unused.kind = LumpTexture::Kind::absent;
    textures.push_back(unused);  // slot 6: no face names it
    MapBuilder builder;
    const int world = builder.addModel();
    // This box takes faces 0 to 5, one for each slot, so slot 3 is on face 3. The next two boxes
    // show it on all six sides, faces 6 to 11 and 12 to 17, which makes 13 faces in all.
    builder.addBox(world, {0, 0, 0}, {128, 128, 128}, kSides);
    builder.addBox(world, {200, 0, 0}, {264, 64, 64}, "wad_only");
    builder.addBox(world, {300, 0, 0}, {364, 64, 64}, "wad_only");
    BspImage image = builder.build();
    image.rawLump(2, textureLump(textures));
    ASSERT_TRUE(image.writeTo((dir / "start.bsp").string()));

    const KitResult r = runKit({"textures", "-o", "out", "start.bsp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.errors;
    // Eight faces are named and the rest counted: 3 and 6 to 12, then 13 - 8 = 5 more. A slot that
    // no face uses is reported as well.
    EXPECT_EQ(kitConsoleLines(r.errors),
              "tarvelon-kit: start.bsp: texture slot 3 is empty (the compiler found no image for it): no image for "
              "faces 3, 6, 7, 8, 9, 10, 11, 12 and 5 more\n"
              "tarvelon-kit: start.bsp: texture slot 6 is empty (the compiler found no image for it): no face uses it\n");
    // Seven slots less the two empty ones leave five images. This time the skipped textures are
    // the empty slots alone, as wad_only has become one of them.
    EXPECT_EQ(kitConsoleLines(r.out), "wrote 5 images into out, 2 textures skipped (2 empty slots), import script " +
                                          (dir / "out" / "start-import.txt").string() + "\n");

    // convert writes those faces without Texture=: one warning for the run, not one per slot;
    // none when it writes no texture names at all.
    const KitResult converted = runKit({"convert", "-o", "brushes", "start.bsp"}, dir.path());
    EXPECT_EQ(converted.status, 0);
    // Slots are listed together here, and the 13 faces all come from slot 3, since no face uses
    // slot 6.
    EXPECT_EQ(kitConsoleLines(converted.errors),
              "tarvelon-kit: start.bsp: 2 texture slots are empty (the compiler found no image for them): 3 and 6; "
              "13 faces show them, written without a texture\n");
    const KitResult bare = runKit({"convert", "--no-texture-names", "-o", "bare", "start.bsp"}, dir.path());
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.errors, "");
}

// convert with some models counts the faces of those it writes: the others' are not written.
TEST(KitTextures, ConvertCountsTheEmptySlotFacesOfTheModelsItWrites) {
    if (windowsProgram()) GTEST_SKIP() << "the messages' paths are checked in the Linux form";
    ScratchDir dir;
    std::vector<LumpTexture> textures = boxTextures();
    textures[3].kind = LumpTexture::Kind::absent;  // wad_only
    MapBuilder builder;
    const int world = builder.addModel();
    builder.addBox(world, {0, 0, 0}, {128, 128, 128}, kSides);  // the slots in their order: one face on 3
    builder.addBox(world, {200, 0, 0}, {264, 64, 64}, "wad_only");
    // A second model without a face on slot 3, so the count depends on which models are picked.
    const int door = builder.addModel();
    builder.addBox(door, {300, 0, 0}, {364, 64, 64}, "wall");
    BspImage image = builder.build();
    image.rawLump(2, textureLump(textures));
    ASSERT_TRUE(image.writeTo((dir / "start.bsp").string()));
    // The start is the same for each selection; what follows depends on the models written.
    const std::string slot = "tarvelon-kit: start.bsp: texture slot 3 is empty (the compiler found no image for it); ";
    const struct {
        const char* models;
        std::string said;
    } cases[] = {
        {"0,1", "7 faces show it, written without a texture"},
        {"0", "7 faces of the models written show it, written without a texture"},
        {"1", "no face of the models written shows it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.models);
        const KitResult r = runKit({"convert", "-m", c.models, "-o", "brushes", "start.bsp"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(kitConsoleLines(r.errors), slot + c.said + "\n");
    }
}

// Dozens of empty slots are one line for map and convert: the count and the first five.
TEST(KitTextures, MapAndConvertWarnOnceOfManyEmptySlots) {
    ScratchDir dir;
    BspImage image = playableMap().build();
    // The lump starts with a 32-bit count, followed by one 32-bit offset for each slot.
    const std::size_t lump = std::size_t(image.lumpOffset(2));
    std::int32_t count = 0;
    // Little-endian: the byte at i is shifted left by 8 * i bits, so 7, 0, 0, 0 reads as 7.
    for (int i = 0; i < 4; ++i) count |= std::int32_t(image.bytes()[lump + std::size_t(i)]) << (8 * i);
    // Five slots are named in the warning, so seven leave at least two for the part that counts
    // the rest.
    ASSERT_GE(count, 7);
    // The offsets start 4 bytes into the lump, so slot 2 is at lump + 12. Each is set to -1, the
    // mark of an empty slot, which leaves the map without a single image.
    for (std::int32_t slot = 0; slot < count; ++slot) image.putI32(lump + 4 + 4 * std::size_t(slot), -1);
    ASSERT_TRUE(image.writeTo((dir / "play.bsp").string()));
    // Stops before the number of faces, which depends on the sample map; the loop checks the words
    // after that number separately.
    const std::string warning = "tarvelon-kit: play.bsp: " + std::to_string(count) +
                                " texture slots are empty (the compiler found no image for them): 0, 1, 2, 3, 4 and " +
                                std::to_string(count - 5) + " more; ";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"map", "play.bsp"},
                                                 std::vector<std::string>{"map", "--editor", "ue5", "-o", "new/", "play.bsp"},
                                                 std::vector<std::string>{"convert", "-o", "brushes", "play.bsp"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const KitResult r = runKit(args, dir.path());
        EXPECT_EQ(r.status, 0);
        const std::string lines = kitConsoleLines(r.errors);
        // The warning must open the error output, and the newline count below shows that nothing
        // else was printed there, neither a second warning nor one for each slot.
        EXPECT_EQ(lines.rfind(warning, 0), 0u) << lines;
        EXPECT_NE(lines.find(" faces show them, written without a texture\n"), std::string::npos) << lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    }
}

}  // namespace
