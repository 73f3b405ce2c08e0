#include "sample_maps.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Hull 0's tree of the sample room, by hand, as a compiler would cut it: the walls' inner
// planes, the floor and the ceiling, then the pool's box inside the room. The sky slab above the
// ceiling is a sky leaf; everything else solid. Records as version 29 stores them: planes of 20
// bytes (normal, dist, type), nodes of 24 (plane, two 16-bit children, box and faces left 0),
// leaves of 28 (contents, then what the carver does not read).
void addSampleTree(BspImage& image) {
    struct Plane {
        int axis;
        float dist;
    };
    struct Node {
        int plane;
        std::int32_t front, back;  // >= 0 a node, < 0 the leaf -1 - child
    };
    constexpr std::int32_t kSolid = -2, kEmpty = -1, kWater = -3, kSky = -6;
    const Plane planes[] = {{0, 0}, {0, 512}, {1, 0}, {1, 512}, {2, 0}, {2, 256}, {2, 272},
                            {0, 128}, {0, 256}, {1, 128}, {1, 256}, {2, 48}};
    // Leaf 0 is the solid leaf every compiler puts first; each other leaf is reached once.
    const std::int32_t leaves[] = {kSolid, kSky, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kWater};
    const auto leaf = [](std::int32_t n) { return -1 - n; };
    const Node nodes[] = {
        {0, 1, leaf(0)},        // x = 0: the west wall behind
        {1, leaf(0), 2},        // x = 512: the east wall in front
        {2, 3, leaf(0)},        // y = 0
        {3, leaf(0), 4},        // y = 512
        {4, 5, leaf(0)},        // z = 0: the floor below
        {5, 6, 7},              // z = 256: the ceiling
        {6, leaf(0), leaf(1)},  // z = 272: the sky slab below, the outside above
        {7, 8, leaf(2)},        // x = 128: the pool's box from here
        {8, leaf(3), 9},        // x = 256
        {9, 10, leaf(4)},       // y = 128
        {10, leaf(5), 11},      // y = 256
        {11, leaf(6), leaf(7)}, // z = 48: the water below its surface
    };
    std::size_t at = image.reserveLump(1, 20 * std::size(planes));
    for (const Plane& p : planes) {
        for (int a = 0; a < 3; ++a) image.putF32(at + 4 * std::size_t(a), a == p.axis ? 1.0f : 0.0f);
        image.putF32(at + 12, p.dist).putI32(at + 16, p.axis);
        at += 20;
    }
    at = image.reserveLump(5, 24 * std::size(nodes));
    for (const Node& n : nodes) {
        image.putI32(at, n.plane).putU16(at + 4, std::uint16_t(std::int16_t(n.front)));
        image.putU16(at + 6, std::uint16_t(std::int16_t(n.back)));
        at += 24;
    }
    at = image.reserveLump(10, 28 * std::size(leaves));
    for (const std::int32_t contents : leaves) {
        image.putI32(at, contents).putI32(at + 4, -1);  // no visibility data
        at += 28;
    }
    image.putI32(std::size_t(image.lumpOffset(14)) + 36, 0);  // model 0's root: node 0
}

}  // namespace

BspImage sampleMap() {
    MapBuilder map;
    const int world = map.addModel();
    // A 512 x 512 x 256 room inside 16-unit slabs.
    map.addBox(world, {-16, -16, -16}, {528, 528, 0}, "ground1_6");
    map.addBox(world, {-16, 0, 0}, {0, 512, 256}, "wall14_5");
    map.addBox(world, {512, 0, 0}, {528, 512, 256}, "wall14_5");
    map.addBox(world, {0, -16, 0}, {512, 0, 256}, "wall14_5");
    map.addBox(world, {0, 512, 0}, {512, 528, 256}, "wall14_5");
    map.addBox(world, {-16, -16, 256}, {528, 528, 272}, "sky1");
    map.addBox(world, {128, 128, 0}, {256, 256, 48}, "*water0");
    const int door = map.addModel();
    map.addBox(door, {384, 240, 0}, {392, 304, 112},
               {"door02_1", "door02_1", "metal1_2", "metal1_2", "metal1_2", "metal1_2"});
    // The tables the classic program reads come first, as they were before the tree and the
    // entities were added after them: its output on the sample stays what it was.
    BspImage image = map.build();
    addSampleTree(image);
    const std::string entities =
        "{\n\"classname\" \"worldspawn\"\n\"message\" \"The sample room\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"64 64 24\"\n\"angle\" \"45\"\n}\n"
        "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n\"angle\" \"90\"\n}\n"
        "{\n\"classname\" \"light\"\n\"origin\" \"256 256 200\"\n\"light\" \"300\"\n}\n";
    std::vector<std::uint8_t> text(entities.begin(), entities.end());
    text.push_back(0);
    image.rawLump(0, text);
    return image;
}

namespace {

constexpr int kGridSide = 256;  // 65,536 vertices: every index a uint16 edge can hold
constexpr float kGridStep = 16;
// A convex pentagon on the grid, wound clockwise seen from above, so it faces up.
constexpr int kPentagon[5][2] = {{1, 0}, {0, 2}, {2, 3}, {4, 2}, {3, 0}};
// The pentagon is 4 steps wide and 3 deep, so these are the base positions that keep it on the
// grid: the last base, (251, 252), reaches vertex (255, 255). That gives 63,756 distinct places.
constexpr int kBasesX = kGridSide - 4, kBasesY = kGridSide - 3;

// The first three cases must stay in step with the `mip % 8 < 3` test in limitMap, which sets the
// flag for sky and liquid textures. The number on the end keeps every name different.
std::string textureName(std::size_t k) {
    switch (k % 8) {
    case 0: return "sky" + std::to_string(k);
    case 1: return "*water" + std::to_string(k);
    case 2: return "*lava" + std::to_string(k);
    default: return "wall" + std::to_string(k);
    }
}

}  // namespace

BspImage limitMap(std::int32_t lumpLimit, int modelCount) {
    // A lump must stay below the limit, so one byte less is the most it can hold. A limit of
    // 20,000,000 gives 1,666,666 vertices, 4,999,999 edges and 999,999 faces.
    const std::size_t longest = std::size_t(lumpLimit) - 1;
    const std::size_t vertexCount = longest / 12, edgeCount = longest / 4, surfEdgeCount = longest / 4;
    const std::size_t texInfoCount = longest / 40;
    // Each face has five edges of its own after the dummy edge 0.
    const std::size_t faceCount = std::min({longest / 20, surfEdgeCount / 5, (edgeCount - 1) / 5});
    const std::size_t textureCount = (longest - 4) / (4 + 380);
    // A face stores its texInfo as a uint16, so only indices 0 to 65,535 can be named; face 65,536
    // goes back to texInfo 0.
    const std::size_t usableTexInfos = std::min<std::size_t>(texInfoCount, 65536);

    BspImage image;
    std::vector<std::string> names(textureCount);
    for (std::size_t k = 0; k < textureCount; ++k) names[k] = textureName(k);
    std::vector<std::uint8_t> directory = BspImage::textureDirectory(names);
    directory.resize(longest, 0);  // trailing zeros after the last record
    image.rawLump(2, directory);

    std::size_t at = image.reserveLump(3, 12 * vertexCount);  // vertices past the grid stay 0
    // x runs fastest, so vertex (i, j) has index j * 256 + i, the formula the edges use below. The
    // limit must be at least 786,433, or the 65,536 grid vertices would not fit in the reserved
    // records.
    for (int j = 0; j < kGridSide; ++j)
        for (int i = 0; i < kGridSide; ++i, at += 12)
            image.putF32(at, kGridStep * float(i)).putF32(at + 4, kGridStep * float(j));

    at = image.reserveLump(6, 40 * texInfoCount);
    for (std::size_t t = 0; t < texInfoCount; ++t, at += 40) {
        const std::size_t mip = t % textureCount;
        const int special = mip % 8 < 3;
        // The two offsets count like digits in base 64, so 4,096 texInfos pass before a pair
        // repeats: t = 130 gets offsets 2 and 2.
        image.putTexInfo(at, {{1, 0, 0}, float(t % 64), {0, -1, 0}, float(t / 64 % 64),
                              std::int32_t(mip), special});
    }

    at = image.reserveLump(7, 20 * faceCount);
    for (std::size_t f = 0; f < faceCount; ++f, at += 20)
        image.putFace(at, {std::int32_t(5 * f), 5, std::uint16_t(f % usableTexInfos)});

    // Odd sides are stored the other way round and referenced negatively, so every loop
    // mixes both directions.
    std::size_t edgeAt = image.reserveLump(12, 4 * edgeCount) + 4;  // edge 0 stays (0, 0)
    std::size_t refAt = image.reserveLump(13, 4 * surfEdgeCount);
    for (std::size_t f = 0; f < faceCount; ++f) {
        // Past 63,756 faces the positions start again, so later faces lie exactly on earlier ones
        // but still have edges of their own.
        const std::size_t base = f % (kBasesX * kBasesY);
        const int bi = int(base % kBasesX), bj = int(base / kBasesX);
        for (int k = 0; k < 5; ++k, edgeAt += 4, refAt += 4) {
            const int n = (k + 1) % 5;
            const auto from = std::uint16_t((bj + kPentagon[k][1]) * kGridSide + bi + kPentagon[k][0]);
            const auto to = std::uint16_t((bj + kPentagon[n][1]) * kGridSide + bi + kPentagon[n][0]);
            // Numbering starts at 1 because a reference to edge 0 could not carry a minus sign.
            // For face 0, edge 1 is stored as (1, 512) and referenced as 1; edge 2 is stored as
            // (770, 512) and referenced as -2, which walks it from 512 to 770.
            const auto edge = std::int32_t(1 + 5 * f + std::size_t(k));
            if (k % 2 == 0) {
                image.putU16(edgeAt, from).putU16(edgeAt + 2, to).putI32(refAt, edge);
            } else {
                image.putU16(edgeAt, to).putU16(edgeAt + 2, from).putI32(refAt, -edge);
            }
        }
    }

    std::vector<BspImage::Model> models(static_cast<std::size_t>(modelCount));
    for (std::size_t m = 0; m < models.size(); ++m) {
        // Both ends use the same rounded division, so the ranges join without gaps or overlaps and
        // differ by at most one face. With 999,999 faces and 1,000 models, model 0 gets 999 faces
        // and model 1 gets 1,000.
        const std::size_t first = m * faceCount / models.size();
        const std::size_t last = (m + 1) * faceCount / models.size();
        int loX = kGridSide, loY = kGridSide, hiX = 0, hiY = 0;
        for (std::size_t f = first; f < last; ++f) {
            const std::size_t base = f % (kBasesX * kBasesY);
            loX = std::min(loX, int(base % kBasesX));
            hiX = std::max(hiX, int(base % kBasesX) + 4);
            loY = std::min(loY, int(base / kBasesX));
            hiY = std::max(hiY, int(base / kBasesX) + 3);
        }
        // With more models than faces some ranges are empty; without this their boxes would keep
        // the inverted start values, 256 down to 0.
        if (first == last) loX = loY = hiX = hiY = 0;
        models[m] = {{kGridStep * float(loX), kGridStep * float(loY), 0},
                     {kGridStep * float(hiX), kGridStep * float(hiY), 0},
                     std::int32_t(first), std::int32_t(last - first)};
    }
    image.models(models);
    return image;
}

namespace {

// 0..3, scattered: a texel's grain, so that a surface is not flat colour.
int grain(int x, int y, int salt) { return int((std::uint32_t(x * 131 + y * 197 + salt * 71) * 2654435761u) >> 30); }

// The playable map's textures as patterns over the game palette's rows (16 shades each, dark
// to light, but for the browns at 96 and 112), so that a picture shows each one arrives:
// bricks, floor tiles, sky, water, lava, a teleporter's rings, planks, plates, stripes.
std::uint8_t playableTexel(const std::string& name, int x, int y) {
    const auto index = [](int i) { return std::uint8_t(i); };
    if (name == "wall") {  // bricks 8 x 4, every other course shifted half a brick
        const int course = y / 4, along = x + 4 * (course & 1);
        if (y % 4 == 3 || along % 8 == 7) return index(6);
        return index(99 + (along / 8 + course * 3) % 3 + grain(x, y, 1) / 2);
    }
    if (name == "floor") {  // 8 x 8 tiles in two shades, grout between
        if (x % 8 == 0 || y % 8 == 0) return index(3);
        return index(((x / 8 + y / 8) & 1 ? 165 : 169) + grain(x, y, 2) / 2);
    }
    if (name == "sky1") {  // blue, lighter to the top, with streaks of cloud
        if ((x + y * y / 4) % 16 < 3) return index(46 + grain(x, y, 3) / 2);
        return index(43 - y / 4 + grain(x, y, 4) / 3);
    }
    if (name == "*water") {  // blue-green with wave crests running across
        const int crest = (x + 2 * (y % 8 < 4 ? y % 8 : 8 - y % 8)) % 8;
        return index(crest == 0 ? 181 : crest == 1 ? 183 : 186 + grain(x, y, 5) / 2);
    }
    if (name == "*lava") return index((x * 3 + y * 5) % 11 < 2 ? 236 + grain(x, y, 6) / 2 : 226 + grain(x, y, 7));
    if (name == "*teleport") {  // rings about the centre
        const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        return index((d / 8) % 2 ? 145 + grain(x, y, 8) / 2 : 254);
    }
    if (name == "door") {  // planks 4 wide with a band across
        if (y == 7 || y == 8) return index(6);
        if (x % 4 == 0) return index(112);
        return index(117 + (x / 4) % 3 + ((x + y * 3) % 5 == 0 ? 1 : 0));
    }
    if (name == "metal") {  // a plate, lit from the top left, a rivet in each corner
        if ((x == 3 || x == 12) && (y == 3 || y == 12)) return index(10);
        if (x == 0 || y == 0) return index(8);
        if (x == 15 || y == 15) return index(2);
        return index(5 + grain(x, y, 9) / 2);
    }
    if (name == "plat") return index((x + y) / 4 % 2 ? 194 : 2);  // hazard stripes
    if (name == "button") {
        const bool rim = x < 2 || y < 2 || x > 13 || y > 13;
        return index(rim ? 67 : 76 + (x > 5 && x < 10 && y > 5 && y < 10 ? 3 : 0));
    }
    return index((x - y) & 4 ? 234 : 96);  // anything else, as a tool's: stripes
}

}  // namespace

GridMap playableMap() {
    GridMap g(22, 10, 8);
    g.texel = playableTexel;
    g.fill({1, 1, 2}, {9, 9, 6}, GridMap::kEmpty);                   // room A
    g.fill({2, 2, 1}, {5, 5, 2}, GridMap::kWater);                   // its pool
    g.fill({6, 6, 1}, {8, 8, 2}, GridMap::kLava);                    // its pit
    g.fill({9, 4, 2}, {11, 6, 4}, GridMap::kEmpty);                  // corridor
    g.fill({11, 1, 2}, {20, 9, 6}, GridMap::kEmpty);                 // room B
    g.fill({11, 1, 6}, {20, 9, 7}, GridMap::kSky);                   // its sky
    g.fill({12, 2, 1}, {14, 4, 2}, GridMap::kWater, "*teleport");    // a teleporter field
    const auto model = [&](std::array<float, 3> lo, std::array<float, 3> hi, const char* tex) {
        return "\"model\" \"*" + std::to_string(g.addBoxModel(lo, hi, tex)) + "\"\n";
    };
    std::string e = "{\n\"classname\" \"worldspawn\"\n}\n";
    e += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"100 150 88\"\n\"angle\" \"90\"\n}\n";
    e += "{\n\"classname\" \"func_door\"\n" + model({312, 128, 64}, {320, 192, 128}, "door") +
         "\"targetname\" \"door1\"\n\"angle\" \"90\"\n}\n";
    e += "{\n\"classname\" \"trigger_once\"\n" + model({256, 128, 64}, {288, 192, 128}, "trigger") +
         "\"target\" \"door1\"\n\"message\" \"The door opens\"\n}\n";
    e += "{\n\"classname\" \"trigger_teleport\"\n" + model({224, 224, 64}, {256, 256, 128}, "trigger") +
         "\"target\" \"dest1\"\n}\n";
    e += "{\n\"classname\" \"info_teleport_destination\"\n\"targetname\" \"dest1\"\n\"origin\" \"500 100 88\"\n\"angle\" \"180\"\n}\n";
    e += "{\n\"classname\" \"func_train\"\n" + model({400, 200, 128}, {432, 232, 144}, "metal") +
         "\"target\" \"c1\"\n\"speed\" \"50\"\n}\n";
    e += "{\n\"classname\" \"path_corner\"\n\"targetname\" \"c1\"\n\"target\" \"c2\"\n\"origin\" \"400 200 128\"\n}\n";
    e += "{\n\"classname\" \"path_corner\"\n\"targetname\" \"c2\"\n\"target\" \"c3\"\n\"origin\" \"560 200 128\"\n}\n";
    e += "{\n\"classname\" \"path_corner\"\n\"targetname\" \"c3\"\n\"target\" \"c1\"\n\"origin\" \"560 250 128\"\n}\n";
    e += "{\n\"classname\" \"func_plat\"\n" + model({600, 40, 64}, {632, 72, 112}, "plat") + "\"targetname\" \"plat 1\"\n}\n";
    e += "{\n\"classname\" \"trigger_multiple\"\n" + model({560, 40, 64}, {592, 72, 112}, "trigger") +
         "\"target\" \"plat 1\"\n\"wait\" \"1.5\"\n}\n";
    e += "{\n\"classname\" \"func_button\"\n" + model({352, 280, 80}, {368, 288, 96}, "button") +
         "\"target\" \"relay1\"\n\"angle\" \"270\"\n}\n";
    e += "{\n\"classname\" \"trigger_relay\"\n\"targetname\" \"relay1\"\n\"target\" \"light1\"\n\"origin\" \"400 250 100\"\n}\n";
    e += "{\n\"classname\" \"light\"\n\"targetname\" \"light1\"\n\"origin\" \"450 150 150\"\n}\n";
    e += "{\n\"classname\" \"light\"\n\"origin\" \"100 100 150\"\n\"style\" \"1\"\n}\n";
    e += "{\n\"classname\" \"light_torch_small_walltorch\"\n\"origin\" \"150 200 150\"\n\"style\" \"5\"\n}\n";
    e += "{\n\"classname\" \"func_wall\"\n" + model({460, 100, 64}, {480, 120, 100}, "wall") + "}\n";
    e += "{\n\"classname\" \"func_illusionary\"\n" + model({500, 100, 64}, {520, 120, 100}, "wall") + "}\n";
    e += "{\n\"classname\" \"func_door_secret\"\n" + model({620, 150, 64}, {640, 200, 128}, "wall") + "\"angle\" \"180\"\n\"target\" \"tele2\"\n}\n";
    e += "{\n\"classname\" \"trigger_changelevel\"\n" + model({600, 250, 64}, {632, 280, 128}, "trigger") + "\"map\" \"e1m2\"\n}\n";
    e += "{\n\"classname\" \"func_button\"\n" + model({352, 40, 80}, {368, 48, 96}, "button") + "\"target\" \"nowhere\"\n}\n";
    e += "{\n\"classname\" \"func_train\"\n" + model({460, 250, 150}, {470, 260, 160}, "metal") + "\"target\" \"missing\"\n}\n";
    // What the level's own script must set going: a lift, a door resting open, a shot button
    // through a counter of brush to a gate that sinks by its pitch and lights a lamp, a
    // trigger of several cylinders, a targeted teleporter the secret door turns on.
    e += "{\n\"classname\" \"func_plat\"\n" + model({520, 40, 64}, {552, 72, 112}, "plat") + "}\n";
    e += "{\n\"classname\" \"func_door\"\n" + model({200, 40, 64}, {208, 100, 128}, "door") +
         "\"angle\" \"90\"\n\"spawnflags\" \"1\"\n\"wait\" \"2\"\n}\n";
    e += "{\n\"classname\" \"func_button\"\n" + model({630, 100, 80}, {638, 116, 96}, "button") +
         "\"target\" \"count1\"\n\"health\" \"10\"\n\"angle\" \"0\"\n\"wait\" \"-1\"\n}\n";
    e += "{\n\"classname\" \"trigger_counter\"\n" + model({440, 260, 64}, {448, 268, 72}, "trigger") +
         "\"targetname\" \"count1\"\n\"target\" \"gate\"\n\"count\" \"2\"\n}\n";
    e += "{\n\"classname\" \"trigger_once\"\n" + model({400, 40, 64}, {496, 64, 128}, "trigger") +
         "\"target\" \"count1\"\n}\n";
    e += "{\n\"classname\" \"func_door\"\n" + model({420, 120, 64}, {428, 180, 128}, "door") +
         "\"targetname\" \"gate\"\n\"target\" \"lamp\"\n\"angles\" \"90 0 0\"\n\"wait\" \"-1\"\n\"dmg\" \"5\"\n}\n";
    e += "{\n\"classname\" \"light\"\n\"targetname\" \"lamp\"\n\"origin\" \"430 150 160\"\n\"spawnflags\" \"1\"\n"
         "\"light\" \"200\"\n}\n";
    e += "{\n\"classname\" \"trigger_teleport\"\n" + model({560, 120, 64}, {592, 152, 128}, "trigger") +
         "\"target\" \"dest2\"\n\"targetname\" \"tele2\"\n}\n";
    e += "{\n\"classname\" \"info_teleport_destination\"\n\"targetname\" \"dest2\"\n\"origin\" \"100 250 88\"\n"
         "\"mangle\" \"0 270 0\"\n}\n";
    // A named train, set going by a trigger it would be untriggered by.
    e += "{\n\"classname\" \"func_train\"\n" + model({40, 200, 100}, {56, 216, 116}, "metal") +
         "\"target\" \"d1\"\n\"targetname\" \"train2\"\n}\n";
    e += "{\n\"classname\" \"path_corner\"\n\"targetname\" \"d1\"\n\"target\" \"d2\"\n\"origin\" \"40 200 100\"\n}\n";
    e += "{\n\"classname\" \"path_corner\"\n\"targetname\" \"d2\"\n\"target\" \"d1\"\n\"origin\" \"120 200 100\"\n}\n";
    e += "{\n\"classname\" \"trigger_once\"\n" + model({40, 40, 64}, {72, 72, 128}, "trigger") + "\"target\" \"train2\"\n}\n";
    // A trigger_multiple with no wait left fires once, as trigger_once does.
    e += "{\n\"classname\" \"trigger_multiple\"\n" + model({256, 40, 64}, {352, 64, 128}, "trigger") +
         "\"target\" \"door1\"\n\"wait\" \"-1\"\n}\n";
    e += "{\n\"classname\" \"monster_army\"\n\"origin\" \"120 120 88\"\n\"targetname\" \"guard\"\n}\n";
    e += "{\n\"classname\" \"item_health\"\n\"origin\" \"130 130 72\"\n}\n";
    g.entities = e;
    return g;
}
