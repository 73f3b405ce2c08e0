// make_seeds LOAD_DIR CLI_DIR [T3D_DIR [TEXTURE_DIR [PAK_DIR]]]: writes one map per seed case
// into LOAD_DIR, one argument vector per command-line case into CLI_DIR, given T3D_DIR T3D texts
// for the check reader: the sample map's models as the classic program writes them and a few
// small texts, each with one thing the editor's import loses, given TEXTURE_DIR a few small
// texture lumps, and given PAK_DIR, PAK archives for the directory reader (all directories must
// exist).
#include <cstdio>
#include <string>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/options.h"
#include "pak_image.h"
#include "sample_maps.h"
#include "seed_maps.h"
#include "texture_lump.h"
#include "engine/t3d/t3d_stream.h"
#include "t3d/writer.h"

namespace {

// Adjacent literals join, so only the commas separate the four texts. Each uses its own line ends:
// CR LF, bare CR, then LF twice. The second is one polygon of 17 vertices, one past the limit of
// 16. The third has vertices 0.001 apart, a point barely off a straight line and a block that
// never ends. The fourth has a vertex outside a polygon and numbers such as 1e39, which no finite
// float can hold.
const char* const kT3dTexts[] = {
    "Begin PolyList\r\n  Begin Polygon Texture=Wall Flags=32\r\n    Origin   +00000.000000,+00000.000000,+00000.000000\r\n"
    "    TextureU +00001.000000,+00000.000000,+00000.000000\r\n    Pan U=4 V=-2\r\n    Normal 0,0,1\r\n"
    "    Vertex 0,0,0\r\n    Vertex 64,0,0\r\n    Vertex 64,64,0\r\n    Vertex 0,64,0\r\n  End Polygon\r\nEnd PolyList\r\n",
    "begin polygon\rvertex 0,0,0\rvertex 1,0,0\rvertex 1,1,0\rvertex 1,2,0\rvertex 1,3,0\rvertex 1,4,0\rvertex 1,5,0\r"
    "vertex 1,6,0\rvertex 1,7,0\rvertex 1,8,0\rvertex 1,9,0\rvertex 0,9,0\rvertex 0,8,0\rvertex 0,7,0\rvertex 0,6,0\r"
    "vertex 0,5,0\rvertex 0,4,0\rend polygon\r",
    "Begin Polygon\nVertex 0,0,0\nVertex 0.001,0,0\nVertex 1,0,0\nVertex 2,0,0.0001\nEnd Polygon\n"
    "Begin Polygon\nVertex 0,0,0\nVertex 1,0,0 | Vertex 1,1,0\nVertex 0,1,0//x\n",
    "Vertex 1,2\nBegin Polygon Item=\"a|b\"\nOrigin 1e39,0x10,inf\nTextureV 1,,3 junk\nVertex -.5,+1.e2,7,8\n"
    "Texture=Stone\nEnd Polygon\nEnd Polygon\nEnd PolyList\nBegin Polygon\n",
};

// The sample map's models as `tarvelon -a -t -w` writes them.
std::vector<std::string> sampleTexts() {
    // An empty result is the failure signal that main tests for, so every early return here gives
    // back no texts at all.
    std::vector<std::string> texts;
    const std::vector<std::uint8_t> bytes = sampleMap().bytes();
    // The loader reads from a stdio stream, so the bytes built in memory go through a temporary
    // file that disappears when it is closed.
    std::FILE* in = std::tmpfile();
    if (!in || std::fwrite(bytes.data(), 1, bytes.size(), in) != bytes.size()) return texts;
    // C requires a reposition between writing and reading one stream, and the loader has to start
    // at the first byte.
    std::rewind(in);
    const int loaded = gBsp.load(in);
    std::fclose(in);
    if (!loaded || !gBsp.validate()) return texts;
    // The writer takes its options from globals, so they must be set before the first
    // writePolyList call.
    gOptions.textureCoords = 1;
    gOptions.includeWater = 1;
    for (std::int32_t m = 0; m < gBsp.modelCount; ++m) {
        // The mirror and the vertex order are globals as well, set here by hand for each model.
        // The order is reversed for model 0 only, the values load_fuzz computes when mirrorX is on
        // and insideOut is off.
        mirrorFactor = -1.0f;
        reverseVertexOrder = m == 0;
        T3dStream out;
        gBsp.models[m].writePolyList(out);
        // Drops the models already converted, so that a partial set is not mistaken for success.
        if (out.flush() != 1) return {};
        // Copies the text, because the stream goes away at the end of this pass.
        texts.emplace_back(out.text());
    }
    return texts;
}

// Small texture lumps: Quake sizes, odd sizes, an animation, a texture kept in a WAD, one
// without an entry, a Half-Life texture with its palette, and one with pixels cut short.
std::vector<std::vector<std::uint8_t>> textureSeeds() {
    LumpTexture absent, wad;
    absent.kind = LumpTexture::Kind::absent;
    wad.kind = LumpTexture::Kind::inWad;
    wad.name = "wadtex";
    wad.width = wad.height = 64;
    // A grey ramp: entry i has all three channels equal to i, so the palette holds 256 distinct
    // colours.
    LumpTexture own = patternTexture("hl_metal", 32, 16, 5);
    own.ownPalette = true;
    for (int i = 0; i < 256; ++i) own.colours.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    // The third lump holds sizes that are not multiples of 16: 1 by 1, 3 by 5 and 200 by 2.
    std::vector<std::vector<std::uint8_t>> lumps = {
        textureLump({patternTexture("wall", 48, 80), patternTexture("*water0", 16, 16, 1), patternTexture("sky1", 256, 128, 2)}),
        textureLump({patternTexture("+0button", 16, 16), patternTexture("+1button", 16, 16, 9), patternTexture("+abutton", 16, 16, 3),
                     absent, wad}),
        textureLump({patternTexture("dot", 1, 1), patternTexture("odd", 3, 5), patternTexture("run", 200, 2)}),
        textureLump({own}),
    };
    // Built whole and then halved, so whatever sizes and offsets the lump states still describe
    // the full texture.
    std::vector<std::uint8_t> cut = textureLump({patternTexture("cut", 32, 32)});
    cut.resize(cut.size() / 2);
    lumps.push_back(cut);
    return lumps;
}

// Archives the way tools write them and the ways they go wrong: stored names with "./", '\'
// and mixed case, duplicates, an empty directory, a ragged directory length, entries at the
// edges of the file, and a header or entry pointing outside.
std::vector<std::vector<std::uint8_t>> pakSeeds() {
    const std::vector<std::uint8_t> map = sampleMap().bytes();
    std::vector<std::vector<std::uint8_t>> seeds;
    // An archive with no members at all.
    seeds.push_back(PakImage().finish().bytes());
    seeds.push_back(PakImage()
                        .member("maps/start.bsp", map)
                        .member("./maps/e1m1.bsp", "not a map")
                        .member("MAPS\\E1M2.BSP", "x")
                        .member("maps/start.bsp", "second copy")
                        .member("maps/Amb.bsp", "a")
                        .member("maps/AMB.bsp", "b")
                        .member("gfx/palette.lmp", std::vector<std::uint8_t>(768, 7))
                        .member("progs.dat", "")
                        .finish()
                        .bytes());
    // Two members need 128 bytes of directory at 64 bytes an entry. The header claims 74, which is
    // one entry and 10 bytes of the next.
    PakImage ragged = PakImage().member("maps/a.bsp", "aaaa").member("b.wav", "bb").finish();
    ragged.header(std::int32_t(ragged.directoryOffset()), 64 + 10);
    seeds.push_back(ragged.bytes());
    PakImage edges = PakImage().member("whole", "w").member("last", "l").member("end", "").finish();
    // Taken after finish, so it covers the directory too. Entry 0 then spans the whole file, entry
    // 1 is its very last byte, and entry 2 is empty and starts exactly at the end.
    const std::int32_t size = std::int32_t(edges.bytes().size());
    edges.entry(0, 0, size).entry(1, size - 1, 1).entry(2, size, 0);
    seeds.push_back(edges.bytes());
    // The directory offset, 1048576, lies far past the end of this tiny file.
    seeds.push_back(PakImage().member("maps/x.bsp", "x").finish().header(1 << 20, 64).bytes());
    // The entry starts validly, right after the 12-byte header, but claims 1 GiB.
    seeds.push_back(PakImage().member("maps/x.bsp", "x").finish().entry(0, 12, 1 << 30).bytes());
    // A name field is 56 bytes, so 55 characters and a terminating zero just fill it.
    PakImage longName = PakImage().member(std::string(55, 'n'), "n").finish();
    seeds.push_back(longName.bytes());
    // Overwrites the terminator too, leaving a name that runs to the end of its field. The
    // terminated form was stored first, so both become seeds.
    longName.putBytes(longName.entryAt(0), std::vector<std::uint8_t>(56, 'n'));
    seeds.push_back(longName.bytes());
    return seeds;
}

// Returns nonzero only if opening, writing and closing all succeed. Empty data still creates an
// empty file.
int writeBytes(const std::string& path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    // Closing comes first in the test so that it happens even after a short write. It also flushes
    // the buffer, so a full disk may show up only here.
    return (std::fclose(f) == 0) && written;
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so this accepts two to five directories. They are positional:
    // a later one can be given only with all those before it.
    if (argc < 3 || argc > 6) {
        std::printf("usage: make_seeds LOAD_DIR CLI_DIR [T3D_DIR [TEXTURE_DIR [PAK_DIR]]]\n");
        return 1;
    }
    const std::string loadDir = argv[1], cliDir = argv[2];
    int written = 0;
    for (const SeedMap& seed : seedMaps()) {
        const std::string path = loadDir + "/" + seed.name + ".bsp";
        if (!writeBytes(path, seed.bytes.data(), seed.bytes.size())) {
            std::printf("make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    int n = 0;
    for (const std::string& args : cliSeeds()) {
        char name[32];
        // The old value of n names the file and the increment leaves n as the count for the
        // summary. The width is a minimum, so a hundredth case would become args100.
        std::snprintf(name, sizeof name, "/args%02d", n++);
        const std::string path = cliDir + name;
        if (!writeBytes(path, args.data(), args.size())) {
            std::printf("make_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    int texts = 0;
    if (argc >= 4) {
        std::vector<std::string> all = sampleTexts();
        if (all.empty()) {
            std::printf("make_seeds: the sample map did not convert\n");
            return 1;
        }
        // The handwritten texts follow the model texts, so their file numbers shift if the sample
        // map gains or loses a model.
        for (const char* t : kT3dTexts) all.emplace_back(t);
        for (const std::string& t : all) {
            char name[32];
            std::snprintf(name, sizeof name, "/text%02d.t3d", texts++);
            const std::string path = argv[3] + std::string(name);
            if (!writeBytes(path, t.data(), t.size())) {
                std::printf("make_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    int lumps = 0;
    if (argc >= 5) {
        for (const std::vector<std::uint8_t>& lump : textureSeeds()) {
            char name[32];
            std::snprintf(name, sizeof name, "/lump%02d", lumps++);
            const std::string path = argv[4] + std::string(name);
            if (!writeBytes(path, lump.data(), lump.size())) {
                std::printf("make_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    int paks = 0;
    if (argc == 6) {
        for (const std::vector<std::uint8_t>& pak : pakSeeds()) {
            char name[32];
            std::snprintf(name, sizeof name, "/archive%02d.pak", paks++);
            const std::string path = argv[5] + std::string(name);
            if (!writeBytes(path, pak.data(), pak.size())) {
                std::printf("make_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    // A kind whose directory was not given is reported as 0.
    std::printf("make_seeds: %d maps, %d argument vectors, %d T3D texts, %d texture lumps, %d archives\n", written, n,
                texts, lumps, paks);
    return 0;
}
