// `tarvelon-kit map --editor ue5|ue4` and `textures --editor ue5` end to end: a small grid map
// written for the newer editors and read back by this file's own reader of their rules (the box
// first and around model 0, BrushType on every brush, no polygon under 3 distinct points or
// without area, at most 255 points, each facing out of its brush, u = s / w and v = t / h at
// every vertex), its Python script compiled, and the corpus through both editors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "grid_map.h"
#include "support/run_binary.h"
#include "support/test_points.h"
#include "texture_lump.h"

namespace fs = std::filesystem;

namespace {


// What the newer editors read of a file: actors, their BrushType and their polygons, every
// number as a float as atof gives it, equal neighbours merged.
struct Polygon {
    std::string texture;  // Texture= of the Begin Polygon line
    bool textureLines = false;
    P origin{}, u{}, v{};
    std::vector<P> points;  // as written
    std::vector<P> merged;  // consecutive equal points (last and first too) merged
};
struct Actor {
    std::string cls, name, brushType;
    bool hasBrush = false;
    std::vector<std::string> lines;  // its own lines outside the brush, trimmed
    std::vector<Polygon> polygons;
};

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t;") - a + 1);
}

P floats(const std::string& text) {
    P p{};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        p[std::size_t(i)] = double(float(std::atof(text.c_str() + at)));
        at = text.find(',', at);
        if (at == std::string::npos) break;
        ++at;
    }
    return p;
}

std::vector<Actor> readNewer(const std::string& text) {
    std::vector<Actor> actors;
    std::size_t at = 0;
    bool inBrush = false, inPolygon = false;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(at, end - at));
        at = end + 2;
        if (line.rfind("Begin Actor", 0) == 0) {
            Actor a;
            const std::size_t c = line.find("Class="), n = line.find(" Name=");
            a.cls = line.substr(c + 6, n - c - 6);
            a.name = line.substr(n + 6);
            actors.push_back(a);
        } else if (actors.empty()) {
            continue;
        } else if (line.rfind("Begin Brush", 0) == 0) {
            inBrush = actors.back().hasBrush = true;
        } else if (line.rfind("End Brush", 0) == 0) {
            inBrush = false;
        } else if (line.rfind("Begin Polygon", 0) == 0) {
            Polygon p;
            if (const std::size_t t = line.find("Texture="); t != std::string::npos)
                p.texture = line.substr(t + 8, line.find(' ', t) - t - 8);
            actors.back().polygons.push_back(p);
            inPolygon = true;
        } else if (line.rfind("End Polygon", 0) == 0) {
            Polygon& p = actors.back().polygons.back();
            for (const P& q : p.points)
                if (p.merged.empty() || p.merged.back() != q) p.merged.push_back(q);
            while (p.merged.size() > 1 && p.merged.back() == p.merged.front()) p.merged.pop_back();
            inPolygon = false;
        } else if (inPolygon) {
            Polygon& p = actors.back().polygons.back();
            const std::string numbers = trimmed(line.substr(line.find(' ') == std::string::npos ? 0 : line.find(' ')));
            if (line.rfind("Vertex", 0) == 0) p.points.push_back(floats(numbers));
            else if (line.rfind("Origin", 0) == 0) p.origin = floats(numbers), p.textureLines = true;
            else if (line.rfind("TextureU", 0) == 0) p.u = floats(numbers);
            else if (line.rfind("TextureV", 0) == 0) p.v = floats(numbers);
            else ADD_FAILURE() << "a polygon line the editors do not read: " << line;
        } else if (!inBrush) {
            if (line.rfind("BrushType=", 0) == 0) actors.back().brushType = line.substr(10);
            else if (line.rfind("End Actor", 0) != 0) actors.back().lines.push_back(line);
        }
    }
    return actors;
}

// The sum of (v[i-1] - v0) x (v[i] - v0): the editors' normal, twice the area long.
P editorNormal(const std::vector<P>& v) {
    P n{0, 0, 0};
    for (std::size_t i = 2; i < v.size(); ++i) {
        const P c = crossP(sub(v[i - 1], v[0]), sub(v[i], v[0]));
        for (int a = 0; a < 3; ++a) n[std::size_t(a)] += c[std::size_t(a)];
    }
    return n;
}

bool has(const Actor& a, const std::string& line) {
    for (const std::string& l : a.lines)
        if (l == line) return true;
    return false;
}

// The rules every file for the newer editors keeps; `k` and `m` undo the output frame. Facing out
// is checked by convexity where brushes are convex (the box, the carved cells, the volumes, and
// the brush entities when `entitiesConvex`), else by the sign of the volume the polygons enclose.
void expectNewerRules(const std::vector<Actor>& actors, bool ue4, P worldMins, P worldMaxs, double k, double m,
                      bool entitiesConvex) {
    ASSERT_FALSE(actors.empty());
    const Actor& box = actors[0];
    EXPECT_EQ(box.brushType, "Brush_Add") << "the first actor is the additive box";
    EXPECT_EQ(box.polygons.size(), 6u);
    P lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const Polygon& p : box.polygons)
        for (const P& q : p.points)
            for (int a = 0; a < 3; ++a) lo[std::size_t(a)] = std::min(lo[std::size_t(a)], q[std::size_t(a)]), hi[std::size_t(a)] = std::max(hi[std::size_t(a)], q[std::size_t(a)]);
    // Model 0's box in the file's frame lies strictly inside.
    for (int a = 0; a < 3; ++a) {
        const double f = a == 0 ? k * m : k;
        const double x0 = f * worldMins[std::size_t(a)], x1 = f * worldMaxs[std::size_t(a)];
        EXPECT_LT(lo[std::size_t(a)], std::min(x0, x1)) << "axis " << a;
        EXPECT_GT(hi[std::size_t(a)], std::max(x0, x1)) << "axis " << a;
    }
    std::size_t lastSubtractive = 0;
    for (std::size_t i = 0; i < actors.size(); ++i) {
        const Actor& a = actors[i];
        SCOPED_TRACE(a.cls + " " + a.name);
        if (ue4) EXPECT_EQ(a.cls.find('/'), std::string::npos);
        else EXPECT_EQ(a.cls.rfind("/Script/Engine.", 0), 0u);
        if (!a.hasBrush) continue;
        EXPECT_FALSE(a.polygons.empty()) << "an empty brush";
        EXPECT_TRUE(a.brushType == "Brush_Add" || a.brushType == "Brush_Subtract") << "BrushType '" << a.brushType << "'";
        if (a.brushType == "Brush_Subtract") lastSubtractive = i;
        const bool convex = i == 0 || a.brushType == "Brush_Subtract" || a.cls.find("Volume") != std::string::npos ||
                            entitiesConvex;
        double volume = 0;  // six times what the polygons enclose, positive when they face out
        for (const Polygon& p : a.polygons) {
            ASSERT_GE(p.merged.size(), 3u) << "fewer than 3 distinct points";
            EXPECT_LE(p.points.size(), 255u);
            const P n = editorNormal(p.merged);
            ASSERT_GE(dotP(n, n), 1e-4) << "no area";
            const double len = std::sqrt(dotP(n, n));
            volume += dotP(p.merged[0], n);
            if (convex) {  // every point of the brush behind the polygon's plane
                for (const Polygon& other : a.polygons)
                    for (const P& q : other.points) EXPECT_LE(dotP(n, sub(q, p.merged[0])) / len, 0.1);
            }
        }
        EXPECT_GT(volume, 0) << "the polygons face into the brush";
    }
    EXPECT_GT(lastSubtractive, 0u);
    // Subtractive brushes cut only what was added before them: no additive brush among them.
    for (std::size_t i = 1; i < lastSubtractive; ++i) {
        EXPECT_EQ(actors[i].brushType, "Brush_Subtract") << actors[i].name;
    }
}

// Two rooms with a corridor, water in one, lava in the other, a door and a trigger.
GridMap roomsMap() {
    GridMap g(16, 8, 8);
    g.fill({1, 1, 1}, {6, 7, 5}, GridMap::kEmpty);
    g.fill({1, 1, 1}, {6, 7, 2}, GridMap::kWater);
    g.fill({6, 3, 2}, {10, 5, 4}, GridMap::kEmpty);
    g.fill({10, 1, 1}, {15, 7, 5}, GridMap::kEmpty);
    g.fill({11, 2, 1}, {13, 4, 2}, -5);  // lava
    const int door = g.addBoxModel({192, 96, 64}, {200, 160, 128}, "door");
    const int trigger = g.addBoxModel({32, 32, 32}, {64, 64, 64}, "trigger");
    g.entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 96 80\"\n\"angle\" \"30\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"400 100 120\"\n}\n"
                 "{\n\"classname\" \"func_door\"\n\"model\" \"*" + std::to_string(door) + "\"\n\"targetname\" \"door 1\"\n}\n"
                 "{\n\"classname\" \"trigger_once\"\n\"model\" \"*" + std::to_string(trigger) + "\"\n}\n";
    return g;
}

float floatAt(const BspImage& image, std::size_t at) {
    float f;
    std::memcpy(&f, image.bytes().data() + at, 4);
    return f;
}
std::uint32_t u32At(const BspImage& image, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, image.bytes().data() + at, 4);
    return v;
}

// The texture sizes of the test: none square and one not a power of two, so that a swap of w
// and h or the power-of-two stretch shows.
std::map<std::string, std::array<double, 2>> kSizes = {
    {"wall", {64, 32}}, {"floor", {32, 128}}, {"*water", {48, 80}}, {"door", {16, 64}}, {"trigger", {16, 16}}, {"sky1", {32, 32}},
    {"*lava", {64, 16}}, {"*slime", {16, 32}}};

// The grid map with its texture lump rebuilt at those sizes, names as the builder made them
// or as `renamed` gives them.
BspImage roomsImage(const std::map<std::string, std::string>& renamed = {}) {
    BspImage image = roomsMap().build();
    const std::size_t lump = std::size_t(image.lumpOffset(2));
    const std::uint32_t count = u32At(image, lump);
    std::vector<LumpTexture> textures;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = lump + u32At(image, lump + 4 + 4 * i);
        const std::string name(reinterpret_cast<const char*>(image.bytes().data() + at));
        const auto size = kSizes.at(name);
        const auto to = renamed.find(name);
        textures.push_back(patternTexture(to == renamed.end() ? name : to->second, std::uint32_t(size[0]),
                                          std::uint32_t(size[1]), int(i)));
    }
    image.rawLump(2, textureLump(textures));
    return image;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// u = ((P - Origin) . TextureU) / S = s / w at every vertex, s from the builder's projection
// (axes by the normal's dominant axis, offsets 0), P back in map units for s.
void expectRepeats(const Polygon& p, const std::string& folder, double k, double m, double texelScale) {
    const std::string prefix = folder + "/M_";
    ASSERT_EQ(p.texture.rfind(prefix, 0), 0u) << p.texture;
    const std::string material = p.texture.substr(folder.size() + 1, p.texture.find('.') - folder.size() - 1);
    EXPECT_EQ(p.texture, folder + "/" + material + "." + material);
    std::string name = material.substr(2);
    if (name == "water" || name == "lava" || name == "slime") name = "*" + name;  // the editor name drops the star
    ASSERT_TRUE(kSizes.count(name)) << name;
    const double w = kSizes[name][0], h = kSizes[name][1];
    static const P kS[3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    static const P kT[3] = {{0, 0, -1}, {0, 0, -1}, {0, -1, 0}};
    const P n = editorNormal(p.merged);
    const int axis = std::fabs(n[2]) >= std::fabs(n[0]) && std::fabs(n[2]) >= std::fabs(n[1]) ? 2
                     : std::fabs(n[0]) >= std::fabs(n[1])                                     ? 0
                                                                                              : 1;
    // Origin on the polygon's plane (the fixture's polygons are flat and axial: exactly).
    EXPECT_NEAR(dotP(n, sub(p.origin, p.merged[0])) / std::sqrt(dotP(n, n)), 0, 1e-3) << "Origin off the plane";
    for (const P& q : p.points) {
        const P map{q[0] / (k * m), q[1] / k, q[2] / k};
        const double s = dotP(map, kS[axis]), t = dotP(map, kT[axis]);
        EXPECT_NEAR(dotP(sub(q, p.origin), p.u) / texelScale, s / w, 1e-4) << p.texture;
        EXPECT_NEAR(dotP(sub(q, p.origin), p.v) / texelScale, t / h, 1e-4) << p.texture;
    }
}

TEST(NewerMap, RoomsReadBackByTheNewerRules) {
    ScratchDir dir;
    const BspImage image = roomsImage();
    ASSERT_TRUE(image.writeTo((dir / "rooms.bsp").string()));
    const std::size_t model0 = std::size_t(image.lumpOffset(14));
    const P mins{floatAt(image, model0), floatAt(image, model0 + 4), floatAt(image, model0 + 8)};
    const P maxs{floatAt(image, model0 + 12), floatAt(image, model0 + 16), floatAt(image, model0 + 20)};
    struct Case { std::vector<std::string> args; bool ue4; double k, m, texelScale; std::string folder; };
    const Case cases[] = {
        {{"--editor", "ue5"}, false, 3.2f, -1, 100, "/Game/Quake/rooms"},
        {{"--editor=ue4", "--texel-scale", "128", "--content-root", "Maps/Q1"}, true, 3.2f, -1, 128, "/Game/Maps/Q1/rooms"},
        {{"--editor", "ue5", "--scale", "2", "--no-mirror"}, false, 2 * 3.2f, 1, 100, "/Game/Quake/rooms"},
        // The scale is the editor's unit times N whichever comes first on the line.
        {{"--scale", "2", "--no-mirror", "--editor", "ue4"}, true, 2 * 3.2f, 1, 100, "/Game/Quake/rooms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::vector<std::string> args = {"map"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("rooms.bsp");
        const KitResult r = runKit(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.out.find(c.ue4 ? "wrote rooms.t3d for UE4: a box, " : "wrote rooms.t3d for UE5: a box, "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(", 1 additive brush, 2 volumes (0 teleporter fields left dry), 1 player start, 1 light (0 spot, 0 "
                             "styled, shining steady), no sky, so no sun, 1 entity left out; "),
                  std::string::npos) << r.out;
        const std::string text = readFile(dir / "rooms.t3d");
        ASSERT_EQ(text.rfind("Begin Map\r\nBegin Level\r\n", 0), 0u);
        EXPECT_EQ(text.substr(text.size() - 20), "End Level\r\nEnd Map\r\n");
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') {
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare LF at byte " << i;
            }
        EXPECT_EQ(text.find("Pan"), std::string::npos);
        const std::vector<Actor> actors = readNewer(text);
        expectNewerRules(actors, c.ue4, mins, maxs, c.k, c.m, true);

        int textured = 0, water = 0, lava = 0, starts = 0, doors = 0;
        const std::string cls = c.ue4 ? "" : "/Script/Engine.";
        for (const Actor& a : actors) {
            SCOPED_TRACE(a.name);
            for (const Polygon& p : a.polygons) {
                if (p.texture.empty()) {
                    EXPECT_FALSE(p.textureLines);
                    continue;
                }
                expectRepeats(p, c.folder, c.k, c.m, c.texelScale);
                ++textured;
            }
            if (a.cls == cls + "PhysicsVolume") {
                EXPECT_TRUE(has(a, "bWaterVolume=True"));
                ++water;
            }
            if (a.cls == cls + "PainCausingVolume") {
                EXPECT_TRUE(has(a, "bWaterVolume=True") && has(a, "bPainCausing=True") && has(a, "DamagePerSec=50.000000"));
                ++lava;
            }
            if (a.cls == cls + "PlayerStart") {
                P at{};
                bool located = false;
                for (const std::string& l : a.lines)
                    located = located || std::sscanf(l.c_str(), "Location=(X=%lf,Y=%lf,Z=%lf)", &at[0], &at[1], &at[2]) == 3;
                EXPECT_TRUE(located);
                EXPECT_NEAR(at[0], c.m * c.k * 64, 1e-3);  // k M origin
                EXPECT_NEAR(at[1], c.k * 96, 1e-3);
                EXPECT_NEAR(at[2], c.k * 80, 1e-3);
                // Degrees: 30 stays 30 unmirrored, becomes 180 - 30 mirrored.
                EXPECT_TRUE(has(a, c.m < 0 ? "Rotation=(Pitch=0,Yaw=150.000000,Roll=0)" : "Rotation=(Pitch=0,Yaw=30.000000,Roll=0)"));
                ++starts;
            }
            if (a.name == "door_1") {
                EXPECT_EQ(a.brushType, "Brush_Add");
                EXPECT_EQ(a.polygons.size(), 6u);
                ++doors;
            }
        }
        EXPECT_GT(textured, 20);
        EXPECT_EQ(water, 1);
        EXPECT_EQ(lava, 1);
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(doors, 1);

        const KitResult check = runKit({"check", "rooms.t3d"}, dir.path());
        EXPECT_EQ(check.status, 0) << check.out << check.errors;
        EXPECT_NE(check.out.find(c.ue4 ? "rooms.t3d: UE4 map of " : "rooms.t3d: UE5 map of "), std::string::npos) << check.out;
    }
}

// A path as the program under test names it: a Windows build under wine sees this machine's
// root as drive Z:.
std::string programPath(const fs::path& p) {
    return (windowsProgram() ? "Z:" : "") + fs::canonical(p).generic_string();
}

TEST(NewerMap, TheScriptImportsTheMaterialsTheMapNames) {
    ScratchDir dir;
    ASSERT_TRUE(roomsImage().writeTo((dir / "rooms.bsp").string()));
    ASSERT_EQ(runKit({"map", "--editor", "ue5", "rooms.bsp"}, dir.path()).status, 0);
    const KitResult r = runKit({"textures", "--editor", "ue5", "--map", "rooms.t3d", "-o", "tex", "rooms.bsp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "tex" / "rooms-import.txt"));
    const std::string script = readFile(dir / "tex" / "rooms-import.py");
    ASSERT_FALSE(script.empty());
    EXPECT_NE(script.find("FOLDER = \"/Game/Quake/rooms\"\n"), std::string::npos);
    EXPECT_NE(script.find("MAP_FILE = \"" + programPath(dir / "rooms.t3d") + "\"\n"), std::string::npos) << script;
    // Every material the map names has its texture in the script's list.
    const std::string map = readFile(dir / "rooms.t3d");
    std::set<std::string> named;
    for (std::size_t at = 0; (at = map.find("Texture=/Game/Quake/rooms/M_", at)) != std::string::npos;) {
        at += 28;
        named.insert(map.substr(at, map.find('.', at) - at));
    }
    EXPECT_GE(named.size(), 4u);
    for (const std::string& name : named)
        EXPECT_NE(script.find("    (\"" + name + "\", \"" + programPath(dir / "tex") + "/" + name + ".bmp\"),\n"),
                  std::string::npos) << name;
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not on the PATH: the script is not compiled here";
    EXPECT_EQ(std::system(("python3 -m py_compile '" + (dir / "tex" / "rooms-import.py").string() + "'").c_str()), 0);
}

// Two names that the stem rule makes one: each texture keeps a material of its own, named as
// the textures command names its image.
TEST(NewerMap, NamesAlikeOnceMadeStemsKeepAMaterialEach) {
    ScratchDir dir;
    ASSERT_TRUE(roomsImage({{"wall", "a_b_c"}, {"door", "a\"b\\c"}}).writeTo((dir / "rooms.bsp").string()));
    ASSERT_EQ(runKit({"map", "--editor", "ue5", "rooms.bsp"}, dir.path()).status, 0);
    ASSERT_EQ(runKit({"textures", "--editor", "ue5", "-o", "tex", "rooms.bsp"}, dir.path()).status, 0);
    const std::string map = readFile(dir / "rooms.t3d");
    std::set<std::string> named;
    for (std::size_t at = 0; (at = map.find("Texture=/Game/Quake/rooms/M_", at)) != std::string::npos;) {
        at += 28;
        named.insert(map.substr(at, map.find('.', at) - at));
    }
    EXPECT_TRUE(named.count("a_b_c") && named.count("a_b_c_2")) << joined({named.begin(), named.end()});
    const std::string script = readFile(dir / "tex" / "rooms-import.py");
    for (const std::string& name : named)
        EXPECT_NE(script.find("    (\"" + name + "\", "), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(dir / "tex" / "a_b_c.bmp") && fs::exists(dir / "tex" / "a_b_c_2.bmp"));
}

TEST(NewerMap, OptionsOfTheNewerEditorsAlone) {
    ScratchDir dir;
    ASSERT_TRUE(roomsImage().writeTo((dir / "rooms.bsp").string()));
    struct Case { std::vector<std::string> args; std::string error; };
    const Case cases[] = {
        {{"map", "--content-root", "Q", "rooms.bsp"}, "tarvelon-kit: map: option '--content-root' is for the newer editors: give --editor ue5 or ue4 with it\n"},
        {{"map", "--editor", "ue1", "--texel-scale", "128", "rooms.bsp"}, "tarvelon-kit: map: option '--texel-scale' is for the newer editors: give --editor ue5 or ue4 with it\n"},
        {{"map", "--editor", "ue5", "--texel-scale", "64", "rooms.bsp"}, "tarvelon-kit: map: option '--texel-scale' takes 100 or 128, not '64'\n"},
        {{"map", "--editor", "UE5", "rooms.bsp"}, "tarvelon-kit: map: option '--editor' takes ue5, ue4 or ue1, not 'UE5'\n"},
        {{"map", "--editor", "ue5", "--content-root", "/Game/Q", "rooms.bsp"},
         "tarvelon-kit: map: option '--content-root' takes folders of letters, digits and '_' joined by '/' (such as Quake or Maps/Quake), not '/Game/Q'\n"},
        {{"textures", "--map", "rooms.t3d", "rooms.bsp"}, "tarvelon-kit: textures: option '--map' is for the newer editors: give --editor ue5 or ue4 with it\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const KitResult r = runKit(c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors.substr(0, r.errors.find('\n') + 1), kitConsoleText(c.error));
        EXPECT_FALSE(fs::exists(dir / "rooms.t3d"));
    }
    // The newer factor meets the world's edge sooner: 3.2 k units a map unit.
    const KitResult far = runKit({"map", "--editor", "ue5", "--scale", "300", "rooms.bsp"}, dir.path());
    EXPECT_EQ(far.status, 1);
    EXPECT_NE(far.errors.find("at --scale 300 a vertex lies "), std::string::npos) << far.errors;
    EXPECT_FALSE(fs::exists(dir / "rooms.t3d"));
}

TEST(NewerMap, CorpusThroughBothEditors) {
    const fs::path progsDump = corpusDir();
    if (progsDump.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    const fs::path corpus = progsDump.parent_path();
    ScratchDir dir;
    int maps = 0;
    for (const auto& group : fs::directory_iterator(corpus)) {
        if (!group.is_directory()) continue;
        for (const auto& f : fs::directory_iterator(group.path())) {
            if (f.path().extension() != ".bsp") continue;
            for (const char* editor : {"ue5", "ue4"}) {
                SCOPED_TRACE(f.path().string() + " " + editor);
                const KitResult r = runKit({"map", "--editor", editor, "-o", "out.t3d", f.path().string()}, dir.path());
                ASSERT_EQ(r.status, 0) << r.errors;
                const KitResult c = runKit({"check", "out.t3d"}, dir.path());
                EXPECT_EQ(c.status, 0) << c.out << c.errors.substr(0, 2000);
                EXPECT_NE(c.out.find(std::string(editor) == "ue5" ? ": UE5 map of " : ": UE4 map of "), std::string::npos) << c.out;
                // Model 0's box as the file's own box tells it: the reader checks the rest.
                const std::vector<Actor> actors = readNewer(readFile(dir / "out.t3d"));
                P lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
                for (std::size_t i = 1; i < actors.size(); ++i)
                    if (actors[i].brushType == "Brush_Subtract")
                        for (const Polygon& p : actors[i].polygons)
                            for (const P& q : p.points)
                                for (int a = 0; a < 3; ++a) {
                                    const double x = q[std::size_t(a)] / (a == 0 ? -3.2f : 3.2f);
                                    lo[std::size_t(a)] = std::min(lo[std::size_t(a)], x);
                                    hi[std::size_t(a)] = std::max(hi[std::size_t(a)], x);
                                }
                expectNewerRules(actors, std::string(editor) == "ue4", lo, hi, 3.2f, -1, false);
                if (std::string(editor) == "ue5") std::printf("%s: %s", f.path().filename().string().c_str(), r.out.c_str());
                // At twice the scale the editor keeps a sliver of a carved corner it drops at the
                // default one, and reads its plane from floats: pd_change_dest's tilted past its brush.
                const KitResult big = runKit(
                    {"map", "--editor", editor, "--scale", "2", "--no-mirror", "-o", "big.t3d", f.path().string()}, dir.path());
                ASSERT_EQ(big.status, 0) << big.errors;
                const KitResult cb = runKit({"check", "big.t3d"}, dir.path());
                EXPECT_EQ(cb.status, 0) << cb.out << cb.errors.substr(0, 2000);
                EXPECT_NE(cb.out.find("subtractive: 0 not convex, 0 not closed"), std::string::npos) << cb.out;
            }
            ++maps;
        }
    }
    EXPECT_GT(maps, 0);
}

// Welding bends a carved cell's polygon a little; at twice the scale pd_meat's bend passed the
// editor's 0.10 and check found a brush not convex.
TEST(NewerMap, BentPolygonsStayConvexAtTwiceTheScale) {
    const fs::path progsDump = corpusDir();
    if (progsDump.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    const fs::path map = progsDump / "pd_meat.bsp";
    if (!fs::exists(map)) GTEST_SKIP() << map << " is not in the corpus";
    ScratchDir dir;
    for (const char* editor : {"ue5", "ue4"}) {
        SCOPED_TRACE(editor);
        const KitResult r = runKit({"map", "--editor", editor, "--scale", "2", "--no-mirror", "-o", "out.t3d", map.string()}, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
        const KitResult c = runKit({"check", "out.t3d"}, dir.path());
        EXPECT_EQ(c.status, 0) << c.out << c.errors.substr(0, 2000);
        EXPECT_NE(c.out.find("subtractive: 0 not convex, 0 not closed"), std::string::npos) << c.out;
        for (const Actor& a : readNewer(readFile(dir / "out.t3d"))) {
            if (a.brushType != "Brush_Subtract") continue;
            for (const Polygon& p : a.polygons) {
                const P n = editorNormal(p.merged);
                const double len = std::sqrt(dotP(n, n));
                for (const Polygon& other : a.polygons)
                    for (const P& q : other.points) EXPECT_LE(dotP(n, sub(q, p.merged[0])) / len, 0.1) << a.name;
            }
        }
    }
}

}  // namespace
