// `tarvelon-kit map` end to end on grid maps built byte by byte: the written brushes against the
// grid's own open cubes, their shape read back from the file, the actors' values, the wide
// layouts, a broken tree, and the corpus.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "grid_map.h"
#include "sample_maps.h"
#include "support/run_binary.h"
#include "support/test_points.h"

namespace fs = std::filesystem;

namespace {


// One polygon as parseMap reads it back. The points keep the order of the file, so a normal
// computed from them has the winding that was written, turned once by the mirrored X.
struct Polygon {
    std::string start;  // the Begin Polygon line
    std::vector<P> points;  // back in map units: X / (k M), Y / k, Z / k
    // Set by a TextureU line alone; parseMap does not look for the other texture lines.
    bool textureLines = false;
};
// The head and the properties are whole lines without their CR. A property keeps its one leading
// space, so text compared with it must begin with that space.
struct Actor {
    std::string head;
    std::vector<std::string> properties;
    std::vector<Polygon> polygons;
};

// Binary mode keeps CR LF as written, which the line ending check needs. A file that cannot be
// opened gives an empty string, so two missing files compare equal; the tests that compare outputs
// also check that one has content.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sorts lines by their indentation and keyword and hangs each on the last actor or polygon begun.
// k is the scale and m the sign put on X when the map was written. A Vertex or TextureU line must
// follow a Begin Polygon of the same actor, because back() on an empty vector is undefined.
std::vector<Actor> parseMap(const std::string& text, double k, double m) {
    std::vector<Actor> actors;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at LF and leaves the CR, which would spoil every whole-line comparison
        // made later.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // that does not search the rest.
        if (line.rfind("Begin Actor", 0) == 0) {
            actors.push_back({line, {}, {}});
        } else if (actors.empty()) {
            // Lines before the first actor, such as Begin Map, have nothing to hang on; the
            // branches below call actors.back() and need an actor to be there.
            continue;
        } else if (line.rfind("  Begin Polygon", 0) == 0) actors.back().polygons.push_back({line, {}, false});
        else if (line.rfind("    Vertex", 0) == 0) {
            P v{};
            // The 13 characters skipped are the 10 of the indented keyword and three after it; %lf
            // itself passes over any further spaces. A number that fails to parse leaves its
            // coordinate at the 0 set above.
            std::sscanf(line.c_str() + 13, "%lf,%lf,%lf", &v[0], &v[1], &v[2]);
            // Undoes scale and mirror: with k 1.35 and m -1 a written X of -86.4 comes back as 64,
            // and a Y of 129.6 as 96.
            actors.back().polygons.back().points.push_back({v[0] / (k * m), v[1] / k, v[2] / k});
        } else if (line.rfind("    TextureU", 0) == 0) {
            actors.back().polygons.back().textureLines = true;
        } else if (line.size() > 1 && line[0] == ' ' && line[1] != ' ') {
            // Exactly one leading space marks a property of the actor itself; lines indented
            // deeper belong to the brush inside it and are dropped unless matched above.
            actors.back().properties.push_back(line);
        }
    }
    return actors;
}

// Compares whole lines, so " LightRadius=4" is not satisfied by " LightRadius=44".
bool hasProperty(const Actor& a, const std::string& p) {
    for (const std::string& q : a.properties)
        if (q == p) return true;
    return false;
}

// Two rooms joined by a corridor; a pool of water in the first; the second open to the sky.
GridMap roomsMap() {
    // Cubes are 32 units wide, so the grid spans 512 x 256 x 256 units. The fills leave the
    // outermost layer of cubes alone, and later fills go over earlier ones, so their order
    // matters.
    GridMap g(16, 8, 8);
    g.fill({1, 1, 1}, {6, 7, 5}, GridMap::kEmpty);   // room A
    g.fill({1, 1, 1}, {6, 7, 2}, GridMap::kWater);   // its pool
    // Begins at x 6, where room A's box ends, and ends at x 10, where room B's begins, so the
    // three spaces join.
    g.fill({6, 3, 2}, {10, 5, 4}, GridMap::kEmpty);  // corridor
    g.fill({10, 1, 1}, {15, 7, 5}, GridMap::kEmpty); // room B
    g.fill({10, 1, 5}, {15, 7, 7}, GridMap::kSky);   // sky above it
    // Takes the lower layer of the sky back as open air, leaving sky only from z 6 to 7. Swapped
    // with the line above, this fill would be lost under the sky.
    g.fill({10, 1, 5}, {15, 7, 6}, GridMap::kEmpty);
    // In map units, not cubes: 192 / 32 is cube x 6, and y 96 to 160 and z 64 to 128 are cubes 3
    // to 5 and 2 to 4, so the door fills the mouth of the corridor.
    const int door = g.addBoxModel({192, 96, 64}, {200, 160, 128}, "door");
    const int trigger = g.addBoxModel({32, 32, 32}, {64, 64, 64}, "trigger");
    // The indices returned by addBoxModel are spliced in as "*n", so both models must be added
    // before this text is put together.
    g.entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                 "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 96 80\"\n\"angle\" \"90\"\n}\n"
                 "{\n\"classname\" \"light\"\n\"origin\" \"400 100 120\"\n\"light\" \"200\"\n\"wait\" \"2\"\n\"_color\" \"255 0 0\"\n}\n"
                 "{\n\"classname\" \"func_door\"\n\"model\" \"*" + std::to_string(door) + "\"\n\"targetname\" \"door 1\"\n}\n"
                 "{\n\"classname\" \"trigger_once\"\n\"model\" \"*" + std::to_string(trigger) + "\"\n}\n"
                 "{\n\"classname\" \"monster_army\"\n\"origin\" \"100 100 60\"\n}\n";
    return g;
}

// Tests the point against the plane of each polygon in turn, which is right only for a convex
// brush; the rooms test asserts convexity before it calls this. A point on a plane counts as
// inside, and a brush without polygons would hold every point.
bool insideBrush(const Actor& brush, P p) {
    for (const Polygon& poly : brush.polygons) {
        P n{0, 0, 0};
        // Sums the cross products of a fan from point 0, giving a normal as long as twice the
        // area. Three points in a line add nothing to the sum, so they cannot spoil it as they
        // would a normal taken from one corner.
        for (std::size_t i = 1; i + 1 < poly.points.size(); ++i) {
            const P c = crossP(sub(poly.points[i], poly.points[0]), sub(poly.points[i + 1], poly.points[0]));
            for (int a = 0; a < 3; ++a) n[std::size_t(a)] += c[std::size_t(a)];
        }
        // Map units and the mirror undone: the written front is -n here (the mirror turns it once).
        if (dotP(n, sub(p, poly.points[0])) < 0) return false;
    }
    return true;
}

TEST(MapCommand, RoomsCorridorWaterAndSkyBecomeTheOpenSpaceAndTheActors) {
    ScratchDir dir;
    GridMap g = roomsMap();
    ASSERT_TRUE(g.build().writeTo((dir / "rooms.bsp").string()));
    const KitResult r = runKit({"map", "rooms.bsp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.out.find("1 mover, 1 player start, 1 light, 1 entity left out"), std::string::npos) << r.out;
    const std::string text = readFile(dir / "rooms.t3d");
    ASSERT_EQ(text.rfind("Begin Map\r\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 9), "End Map\r\n");
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare LF at byte " << i;
        }
    }

    const double k = 1.35f, m = -1;
    const std::vector<Actor> actors = parseMap(text, k, m);
    ASSERT_FALSE(actors.empty());
    EXPECT_EQ(actors[0].head, "Begin Actor Class=Brush Name=Brush0");
    EXPECT_TRUE(hasProperty(actors[0], " CsgOper=CSG_Active"));
    std::vector<const Actor*> world;
    for (const Actor& a : actors)
        if (a.head.rfind("Begin Actor Class=Brush ", 0) == 0 && &a != &actors[0] && hasProperty(a, " CsgOper=CSG_Subtract"))
            world.push_back(&a);
    ASSERT_FALSE(world.empty());

    // Each brush convex with its written polygons facing out of it, and closed: its polygons'
    // area vectors sum to nothing (pieces may meet with T-junctions).
    int sky = 0, water = 0, textured = 0;
    for (const Actor* a : world) {
        P area{0, 0, 0};
        for (const Polygon& poly : a->polygons) {
            ASSERT_GE(poly.points.size(), 3u);
            ASSERT_LE(poly.points.size(), 16u);
            P n{0, 0, 0};
            for (std::size_t i = 1; i + 1 < poly.points.size(); ++i) {
                const P c = crossP(sub(poly.points[i], poly.points[0]), sub(poly.points[i + 1], poly.points[0]));
                for (int ax = 0; ax < 3; ++ax) n[std::size_t(ax)] += c[std::size_t(ax)];
            }
            // Written front in the file's frame is n mirrored back with a turn: outward in map
            // units is -n.
            const P out{-n[0], -n[1], -n[2]};
            for (const Polygon& other : a->polygons)
                for (const P& q : other.points)
                    ASSERT_LE(dotP(out, sub(q, poly.points[0])), 1e-6 * std::sqrt(dotP(n, n)) * 64) << a->head;
            for (int ax = 0; ax < 3; ++ax) area[std::size_t(ax)] += n[std::size_t(ax)];
            if (poly.start.find(" Flags=128") != std::string::npos) {
                EXPECT_NE(poly.start.find(" Texture=rooms.sky1"), std::string::npos) << poly.start;
                ++sky;
            }
            if (poly.start.find(" Texture=rooms.water") != std::string::npos) ++water;
            if (poly.start.find(" Texture=rooms.") != std::string::npos) {
                EXPECT_TRUE(poly.textureLines) << poly.start;
                ++textured;
            }
        }
        for (int ax = 0; ax < 3; ++ax) EXPECT_NEAR(area[std::size_t(ax)], 0, 1e-3) << a->head << " is not closed";
    }
    EXPECT_GT(sky, 0);
    EXPECT_GT(water, 0);
    EXPECT_GT(textured, 0);

    // Open space: points away from the cube sides are in some brush exactly when their cube is open.
    std::mt19937 random(21);
    std::uniform_real_distribution<double> offset(4, 28);
    int inside = 0;
    for (int z = 1; z < 7; ++z)
        for (int y = 1; y < 7; ++y)
            for (int x = 1; x < 15; ++x) {
                const P p{x * 32 + offset(random), y * 32 + offset(random), z * 32 + offset(random)};
                const std::int32_t c = g.at(x, y, z);
                const bool open = c == GridMap::kEmpty || c == GridMap::kWater;
                bool found = false;
                for (const Actor* a : world) found = found || insideBrush(*a, p);
                EXPECT_EQ(found, open) << "cube " << x << " " << y << " " << z;
                inside += found;
            }
    EXPECT_GT(inside, 100);

    // The actors after the world.
    const Actor* door = nullptr;
    const Actor* start = nullptr;
    const Actor* light = nullptr;
    for (const Actor& a : actors) {
        if (a.head == "Begin Actor Class=Mover Name=Mover0") door = &a;
        if (a.head == "Begin Actor Class=PlayerStart Name=PlayerStart0") start = &a;
        if (a.head == "Begin Actor Class=Light Name=Light0") light = &a;
    }
    ASSERT_TRUE(door && start && light);
    EXPECT_EQ(door->polygons.size(), 6u);
    EXPECT_TRUE(hasProperty(*door, " Tag=door_1"));  // the targetname made a name
    // The mover's textures are named as the world's and as convert names them.
    for (const Polygon& poly : door->polygons) EXPECT_EQ(poly.start, "  Begin Polygon Texture=rooms.door");
    // Raised so that the player's 39-unit half-height clears the floor 24 under the Quake start:
    // 1.35 (80 - 24) + 39, and a hundredth.
    bool raised = false;
    for (const std::string& q : start->properties)
        raised = raised || q.rfind(" Location=(X=-86.400002,Y=129.600002,Z=114.61", 0) == 0;
    EXPECT_TRUE(raised);
    EXPECT_TRUE(hasProperty(*start, " Rotation=(Yaw=16384)"));  // 90 degrees mirrored: 180 - 90
    EXPECT_TRUE(hasProperty(*light, " LightBrightness=170"));   // 200 x 255 / 300
    EXPECT_TRUE(hasProperty(*light, " LightRadius=4"));         // 1.35 x 200 / 2 / 25 - 1 = 4.4
    EXPECT_TRUE(hasProperty(*light, " LightHue=0"));
    EXPECT_TRUE(hasProperty(*light, " LightSaturation=0"));     // pure red: full colour

    // The kit's own check reads it back without a fault.
    const KitResult c = runKit({"check", "rooms.t3d"}, dir.path());
    EXPECT_EQ(c.status, 0) << c.out << c.errors;
    EXPECT_NE(c.out.find(" not convex, 0 not closed)"), std::string::npos) << c.out;
}

// The brush entities no role knows are listed where their model is, to be put in by hand.
TEST(MapCommand, LeftOutBrushEntitiesAreListedAtTheirModelsCentre) {
    ScratchDir dir;
    GridMap g = roomsMap();
    const struct {
        const char* classname;
        std::array<float, 3> mins, maxs;
        const char* listed;
    } cases[] = {
        {"trigger_hurt", {32, 32, 32}, {96, 64, 48}, "trigger_hurt\t64 48 40\t-"},
        {"trigger_push", {400, 96, 64}, {464, 160, 80}, "trigger_push\t432 128 72\t-"},
        {"trigger_setskill", {-16, 8, 0}, {16, 24, 4}, "trigger_setskill\t0 16 2\t-"},
        {"trigger_monsterjump", {200, 100, 60}, {201, 101, 61}, "trigger_monsterjump\t200.5 100.5 60.5\t-"},
    };
    for (const auto& c : cases)
        g.entities += "{\n\"classname\" \"" + std::string(c.classname) + "\"\n\"model\" \"*" +
                      std::to_string(g.addBoxModel(c.mins, c.maxs, "trigger")) + "\"\n}\n";
    ASSERT_TRUE(g.build().writeTo((dir / "rooms.bsp").string()));
    const KitResult r = runKit({"map", "--list-left-out", "rooms.bsp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.out.find(consoleText("\nmonster_army\t100 100 60\t-\n")), std::string::npos) << r.out;  // a point entity: its origin
    for (const auto& c : cases)
        EXPECT_NE(r.out.find(consoleText("\n" + std::string(c.listed) + "\n")), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\t0 0 0\t"), std::string::npos) << r.out;
}

// One map in three file layouts must give the same bytes, so a difference points at how a layout
// is read and not at the geometry.
TEST(MapCommand, WideLayoutsWriteTheSameFile) {
    ScratchDir dir;
    const BspImage narrow = roomsMap().build();
    ASSERT_TRUE(narrow.writeTo((dir / "v29.bsp").string()));
    ASSERT_TRUE(narrow.widened(844124994).writeTo((dir / "bsp2.bsp").string()));
    ASSERT_TRUE(narrow.widened(1112756274).writeTo((dir / "psb.bsp").string()));
    // The files have different stems, and without --package the texture names follow the stem, as
    // rooms.bsp gave "rooms." above. A shared package name keeps the outputs comparable.
    for (const char* name : {"v29", "bsp2", "psb"}) {
        const KitResult r = runKit({"map", "--package", "p", "-o", std::string(name) + ".t3d", std::string(name) + ".bsp"}, dir.path());
        ASSERT_EQ(r.status, 0) << name << r.errors;
    }
    const std::string v29 = readFile(dir / "v29.t3d");
    // readFile gives an empty string for a missing file, so without this the equalities below
    // would hold for files that were never written.
    EXPECT_GT(v29.size(), 1000u);
    EXPECT_EQ(readFile(dir / "bsp2.t3d"), v29);
    EXPECT_EQ(readFile(dir / "psb.t3d"), v29);
    // Through a pipe the same.
    const KitResult piped = runKit({"map", "--package", "p", "-o", "pipe.t3d", "-"}, dir.path(), "exec < v29.bsp;");
    ASSERT_EQ(piped.status, 0) << piped.errors;
    EXPECT_EQ(readFile(dir / "pipe.t3d"), v29);
}

// map writes every model with texture lines, as convert does by default: the same scales pass,
// the same are refused with the same message, and nothing is written then. At a large scale
// that passes, the brushes still read back convex and closed.
TEST(MapCommand, ScaleIsBoundedAsConvertBoundsIt) {
    ScratchDir dir;
    ASSERT_TRUE(roomsMap().build().writeTo((dir / "rooms.bsp").string()));
    struct Case {
        const char* scale;
        bool refused;
    };
    // Both refused scales come with an accepted one towards the same end: 1000 with 300, and 1e-45
    // with 0.01.
    for (const auto& [scale, refused] : {Case{"1000", true}, Case{"1e-45", true}, Case{"300", false}, Case{"0.01", false}}) {
        SCOPED_TRACE(scale);
        // convert runs on the same file at the same scale and serves as the reference for both the
        // status and the whole error text.
        const KitResult convert = runKit({"convert", "-o", "models", "--scale", scale, "rooms.bsp"}, dir.path());
        const KitResult map = runKit({"map", "-o", "out.t3d", "--scale", scale, "rooms.bsp"}, dir.path());
        EXPECT_EQ(map.status, refused ? 1 : 0);
        EXPECT_EQ(map.status, convert.status);
        EXPECT_EQ(map.errors, convert.errors);
        // The file must exist exactly when the run succeeded, so a refusal that leaves a partial
        // file fails too.
        EXPECT_EQ(fs::exists(dir / "out.t3d"), map.status == 0);
        if (map.status == 0) {
            const KitResult check = runKit({"check", "out.t3d"}, dir.path());
            EXPECT_NE(check.out.find(": 0 not convex, 0 not closed)"), std::string::npos) << check.out;
        } else {
            EXPECT_TRUE(map.errors.find("the largest --scale for these models is ") != std::string::npos ||
                        map.errors.find("the smallest --scale for these models is ") != std::string::npos)
                << map.errors;
        }
        // Both outputs go before the next scale. Otherwise the file written at 300 would satisfy
        // the existence check for 0.01 even if that run wrote nothing.
        fs::remove_all(dir / "models");
        fs::remove(dir / "out.t3d");
    }
}

// Faces are found by the plane they lie on: a map whose faces store their plane numbers and the
// same map storing filler give the same file.
TEST(MapCommand, FacesStoringNoPlaneNumberAreTexturedTheSame) {
    ScratchDir dir;
    GridMap stored = roomsMap(), filler = roomsMap();
    // Must be set before build(), which lays out the faces. It is the one difference between the
    // two maps.
    filler.storePlanes = false;
    ASSERT_TRUE(stored.build().writeTo((dir / "stored.bsp").string()));
    ASSERT_TRUE(filler.build().writeTo((dir / "filler.bsp").string()));
    for (const char* name : {"stored", "filler"}) {
        // Names the package because the stems differ and would otherwise show up in the texture
        // names.
        const KitResult r = runKit({"map", "--package", "rooms", std::string(name) + ".bsp"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.errors;
    }
    const std::string text = readFile(dir / "stored.t3d");
    // Proves that the file was written and its sky faces were found, so the equality below does
    // not compare two empty strings.
    EXPECT_NE(text.find(" Flags=128"), std::string::npos);
    EXPECT_EQ(text, readFile(dir / "filler.t3d"));
}

TEST(MapCommand, BrokenTreeIsRefusedAndNothingWritten) {
    ScratchDir dir;
    BspImage image = roomsMap().build();
    // Lump 5 holds the nodes, 24 bytes each: the plane number in bytes 0 to 3, then two signed 16
    // bit children at 4 and 6.
    const std::size_t nodes = std::size_t(image.lumpOffset(5));
    struct Case { const char* name; std::size_t at; std::uint16_t child; };
    // A negative child c means leaf -c - 1, so -30000 asks for leaf 29999. The cycle is made by
    // setting the first child of node 1, at 24 + 4, to 0, the root.
    const Case cases[] = {{"child node past the table", nodes + 4, 30000},
                          {"leaf past the table", nodes + 6, std::uint16_t(-30000)},
                          {"cycle", nodes + 24 + 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that only one child is wrong at a time.
        BspImage broken = image;
        broken.putU16(c.at, c.child);
        ASSERT_TRUE(broken.writeTo((dir / "broken.bsp").string()));
        const KitResult r = runKit({"map", "broken.bsp"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find("broken.bsp: the map's tree is broken: "), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(dir / "broken.t3d"));
    }
    BspImage cut = image;
    // The offset stays true while the length becomes 1 GiB, far more than the file holds.
    cut.lumpEntry(5, image.lumpOffset(5), 1 << 30);
    ASSERT_TRUE(cut.writeTo((dir / "cut.bsp").string()));
    const KitResult r = runKit({"map", "cut.bsp"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir / "cut.t3d"));
}

// A map without a tree is said to be one, not a broken tree; the tree's node table empty is
// what marks it.
TEST(MapCommand, AMapWithoutATreeIsSaidToHaveNone) {
    ScratchDir dir;
    BspImage image = roomsMap().build();
    image.lumpEntry(5, image.lumpOffset(5), 0);
    ASSERT_TRUE(image.writeTo((dir / "flat.bsp").string()));
    const KitResult r = runKit({"map", "flat.bsp"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(kitConsoleLines(r.errors), "tarvelon-kit: flat.bsp: the map has no tree (its node table is empty), so there "
                                         "is no open space to carve; nothing written\n");
    EXPECT_FALSE(fs::exists(dir / "flat.t3d"));
}

// The README's sample map: the room is carved into the open space it encloses (its pool a
// water zone, its ceiling under a sky box) and its door, model 1, is a func_door and a mover;
// what map writes the editor reads without a loss, for the first generation and the newer ones.
TEST(MapCommand, TheSampleMapPlaysWithItsDoorAsAMover) {
    ScratchDir dir;
    ASSERT_TRUE(sampleMap().writeTo((dir / "start.bsp").string()));
    const KitResult models = runKit({"models", "start.bsp"}, dir.path());
    EXPECT_EQ(models.status, 0);
    EXPECT_NE(models.out.find("    1      6  8.00 x 64.00 x 112.00     func_door   -"), std::string::npos) << models.out;
    const KitResult r = runKit({"map", "start.bsp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(r.out.find(", 1 mover, 1 player start, 1 light, 0 entities left out;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("zones: 3 in all (1 water, 0 slime, 0 lava, a sky box)"), std::string::npos) << r.out;
    const std::string text = readFile(dir / "start.t3d");
    EXPECT_NE(text.find("Class=Mover"), std::string::npos);
    EXPECT_NE(text.find("Class=WaterZone"), std::string::npos);
    const KitResult newer = runKit({"map", "--editor", "ue5", "-o", "ue5.t3d", "start.bsp"}, dir.path());
    ASSERT_EQ(newer.status, 0) << newer.errors;
    const KitResult checked = runKit({"check", "start.t3d", "ue5.t3d"}, dir.path());
    EXPECT_EQ(checked.status, 0) << checked.errors;
    EXPECT_NE(checked.out.find("start.t3d: UE1 map of "), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("ue5.t3d: UE5 map of "), std::string::npos) << checked.out;
}

// Feeds check a hand-written subtractive brush, each case changing only its last side.
TEST(MapCheck, SubtractiveBrushesMustBeConvexAndClosed) {
    ScratchDir dir;
    // Five sides of a unit cube, with z = 1 left open. The first runs 0,0,0 to 0,0,1 to 0,1,1,
    // whose cross product is -1,0,0, so it faces out; the others do too.
    const std::string cube =
        "Begin Polygon\r\nVertex 0,0,0\r\nVertex 0,0,1\r\nVertex 0,1,1\r\nVertex 0,1,0\r\nEnd Polygon\r\n"
        "Begin Polygon\r\nVertex 1,0,0\r\nVertex 1,1,0\r\nVertex 1,1,1\r\nVertex 1,0,1\r\nEnd Polygon\r\n"
        "Begin Polygon\r\nVertex 0,0,0\r\nVertex 1,0,0\r\nVertex 1,0,1\r\nVertex 0,0,1\r\nEnd Polygon\r\n"
        "Begin Polygon\r\nVertex 0,1,0\r\nVertex 0,1,1\r\nVertex 1,1,1\r\nVertex 1,1,0\r\nEnd Polygon\r\n"
        "Begin Polygon\r\nVertex 0,0,0\r\nVertex 0,1,0\r\nVertex 1,1,0\r\nVertex 1,0,0\r\nEnd Polygon\r\n";
    const std::string top = "Begin Polygon\r\nVertex 0,0,1\r\nVertex 1,0,1\r\nVertex 1,1,1\r\nVertex 0,1,1\r\nEnd Polygon\r\n";
    // The corners of top in the opposite order: the same square, with its normal turned to 0,0,-1,
    // into the cube.
    const std::string topIn = "Begin Polygon\r\nVertex 0,0,1\r\nVertex 0,1,1\r\nVertex 1,1,1\r\nVertex 1,0,1\r\nEnd Polygon\r\n";
    const auto map = [](const std::string& polys) {
        return "Begin Map\r\nBegin Actor Class=Brush Name=B\r\n CsgOper=CSG_Subtract\r\nBegin PolyList\r\n" + polys +
               "End PolyList\r\nEnd Actor\r\nEnd Map\r\n";
    };
    struct Case { const char* name; std::string text; int status; const char* out; };
    // The side facing in is reported only as not convex, the missing side only as not closed, so
    // each count is tested apart from the other.
    const Case cases[] = {
        {"closed cube", map(cube + top), 0, "(1 subtractive: 0 not convex, 0 not closed), 6 polygons"},
        {"a side facing in", map(cube + topIn), 1, "(1 subtractive: 1 not convex, 0 not closed)"},
        {"a side missing", map(cube), 1, "(1 subtractive: 0 not convex, 1 not closed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before check opens it. Opening it also empties what the last case left.
        std::ofstream(dir / "m.t3d", std::ios::binary) << c.text;
        const KitResult r = runKit({"check", "m.t3d"}, dir.path());
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
}

TEST(MapCommand, CorpusMapsAreWrittenAndReadBackClosed) {
    const fs::path progsDump = corpusDir();
    if (progsDump.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project";
    // corpusDir() is one group of maps; its parent holds the others beside it.
    const fs::path corpus = progsDump.parent_path();
    ScratchDir dir;
    int maps = 0;
    for (const auto& group : fs::directory_iterator(corpus)) {
        if (!group.is_directory()) continue;
        // Looks only at files directly inside each group. The order of a directory iterator is
        // unspecified, so the trace names the map that failed.
        for (const auto& f : fs::directory_iterator(group.path())) {
            if (f.path().extension() != ".bsp") continue;
            SCOPED_TRACE(f.path().string());
            const KitResult r = runKit({"map", "-o", "out.t3d", f.path().string()}, dir.path());
            // Stops at the first map that fails, so check does not read an out.t3d left over from
            // the map before.
            ASSERT_EQ(r.status, 0) << r.errors;
            const KitResult c = runKit({"check", "out.t3d"}, dir.path());
            EXPECT_NE(c.out.find(": 0 not convex, 0 not closed), "), std::string::npos) << c.out;
            EXPECT_NE(c.out.find(" 0 vertices dropped"), std::string::npos) << c.out;
            EXPECT_NE(c.out.find(" 0 lines ignored or misread"), std::string::npos) << c.out;
            std::printf("%s: %s", f.path().filename().string().c_str(), c.out.c_str());
            ++maps;
        }
    }
    // A corpus folder that exists but holds no .bsp fails here instead of passing with nothing
    // tested.
    EXPECT_GT(maps, 0);
}

}  // namespace
