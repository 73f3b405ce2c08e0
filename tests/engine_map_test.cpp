// The engine on maps it is handed: loaded from memory into the kit's wide records, checked,
// and written by writers that each belong to one map and one settings value.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "engine/map/extent.h"
#include "engine/map/map_check.h"
#include "engine/map/map_load.h"
#include "engine/t3d/poly_writer.h"
#include "engine/t3d/t3d_stream.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

BspImage boxMap(float size, const std::string& texture) {
    MapBuilder b;
    b.addBox(b.addModel(), {0, 0, 0}, {size, size, size}, texture);
    b.addBox(b.addModel(), {size, 0, 0}, {2 * size, 8, 8}, texture);
    return b.build();
}

MapLoadFault loaded(const BspImage& image, Map& map) {
    MapSource source(image.bytes().data(), image.bytes().size());
    return loadMapTables(source, map);
}

std::string written(PolyListWriter<MapRecords>& writer, std::int32_t model) {
    T3dStream out;
    writer.writeModel(out, model);
    return std::string(out.text());
}

ExportSettings textured() {
    ExportSettings s;
    s.textureCoords = true;
    return s;
}

// Every line a writer copies from its cache was formed from its own map: two maps that share
// indices but not coordinates, written in one process with both writers alive, come out as
// each does alone.
TEST(EngineWriter, TwoMapsInOneProcessEachWriteTheirOwnLines) {
    Map a{}, b{};
    ASSERT_EQ(loaded(boxMap(64, "wall"), a), MapLoadFault::none);
    ASSERT_EQ(loaded(boxMap(96, "wall"), b), MapLoadFault::none);
    ASSERT_TRUE(checkMap(a).sound);
    ASSERT_TRUE(checkMap(b).sound);

    std::string aloneA, aloneB;
    {
        PolyListWriter<MapRecords> writer(a, textured());
        aloneA = written(writer, 0) + written(writer, 1);
    }
    {
        PolyListWriter<MapRecords> writer(b, textured());
        aloneB = written(writer, 0) + written(writer, 1);
    }
    ASSERT_NE(aloneA, aloneB);
    EXPECT_NE(aloneB.find("    Vertex   -00129.600002,"), std::string::npos);  // 96 x 1.35, mirrored

    PolyListWriter<MapRecords> writerA(a, textured());
    PolyListWriter<MapRecords> writerB(b, textured());
    const std::string firstA = written(writerA, 0);
    const std::string firstB = written(writerB, 0);
    EXPECT_EQ(firstA + written(writerA, 1), aloneA);
    EXPECT_EQ(firstB + written(writerB, 1), aloneB);
}

// Model 0 is written last vertex first, the others in stored order; inside-out turns both.
TEST(EngineWriter, TheVertexOrderFollowsTheModelAndTheSettings) {
    Map map{};
    ASSERT_EQ(loaded(boxMap(64, "wall"), map), MapLoadFault::none);
    for (const bool insideOut : {false, true}) {
        SCOPED_TRACE(insideOut);
        ExportSettings s;
        s.insideOut = insideOut;
        PolyListWriter<MapRecords> byModel(map, s), byHand(map, s);
        for (std::int32_t m = 0; m < 2; ++m) {
            T3dStream out;
            byHand.writePolyList(out, map.models[m], (m == 0) != insideOut);
            EXPECT_EQ(written(byModel, m), out.text());
        }
        T3dStream forward, backward;
        byHand.writePolyList(forward, map.models[1], false);
        byHand.writePolyList(backward, map.models[1], true);
        EXPECT_NE(forward.text(), backward.text());
    }
}

// Every text of the exact Origin lines over a map: one element per Polygon that has one.
std::vector<std::string> originLines(const std::string& t3d) {
    std::vector<std::string> lines;
    for (std::size_t at = t3d.find("    Origin "); at != std::string::npos; at = t3d.find("    Origin ", at + 1))
        lines.push_back(t3d.substr(at, t3d.find('\r', at) - at));
    return lines;
}

// A line the cache copies is the line the face would have formed: equal faces of one projection
// on one plane share an Origin line, a face on a parallel plane between them (the same normal)
// has its own, and the faces after it are not given the wrong one; another shape on the same
// plane is formed afresh. The corpus maps, all of their models, the same.
TEST(EngineWriter, ExactLinesCopiedAreTheLinesFormedAfresh) {
    MapBuilder b;
    const int world = b.addModel();
    const std::vector<std::array<float, 3>> square = {{0, 0, 0}, {0, 32, 0}, {32, 32, 0}, {32, 0, 0}};
    for (const float z : {0.0f, 0.0f, 16.0f, 0.0f, 16.0f}) {
        std::vector<std::array<float, 3>> face = square;
        for (std::array<float, 3>& p : face) p[2] = z;
        b.addFace(world, face, "wall");
    }
    b.addFace(world, {{0, 0, 0}, {8, 40, 0}, {40, 40, 0}, {40, 8, 0}}, "wall");  // the same plane, another shape
    Map fixture{};
    ASSERT_EQ(loaded(b.build(), fixture), MapLoadFault::none);
    const ExportSettings s = kitExportSettings();
    const auto both = [&](const Map& map, std::string& cached, std::string& fresh) {
        PolyListWriter<MapRecords> on(map, s), off(map, s, PolyListWriter<MapRecords>::Caching::off);
        for (std::int32_t m = 0; m < map.modelCount; ++m) {
            cached += written(on, m);
            fresh += written(off, m);
        }
    };
    std::string cached, fresh;
    both(fixture, cached, fresh);
    EXPECT_EQ(cached, fresh);
    // Model 0 is written in stored order of its faces: z = 0, 0, 16, 0, 16, then the other shape.
    const std::vector<std::string> origins = originLines(fresh);
    ASSERT_EQ(origins.size(), 6u);
    EXPECT_EQ(origins[1], origins[0]);
    EXPECT_NE(origins[2], origins[0]);
    EXPECT_EQ(origins[3], origins[0]);
    EXPECT_EQ(origins[4], origins[2]);

    const std::vector<fs::path> maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no maps in ../shared/corpus beside the project: the fixture alone was written";
    for (const fs::path& path : maps) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Map map{};
        MapSource source(bytes.data(), bytes.size());
        ASSERT_EQ(loadMapTables(source, map), MapLoadFault::none);
        ASSERT_TRUE(checkMap(map).sound);
        std::string mapCached, mapFresh;
        both(map, mapCached, mapFresh);
        EXPECT_TRUE(mapCached == mapFresh) << "the cached text differs";
    }
}

// A writer keeps the corners of the face before: a face after a longer one is given the
// exact Origin line of its own corners, as a writer that sees it first forms it, whole or cut
// into pieces, forward and backward.
TEST(EngineWriter, AFaceAfterALongerOneHasTheExactLinesOfItsOwnCorners) {
    MapBuilder b;
    const int world = b.addModel();
    std::vector<std::array<float, 3>> ring;  // a tilted 12-gon far from the origin
    for (int i = 0; i < 12; ++i) {
        const double angle = -2 * 3.14159265358979323846 * i / 12;
        const float x = 3000 + float(64 * std::cos(angle)), y = -2000 + float(64 * std::sin(angle));
        ring.push_back({x, y, 0.25f * x - 0.5f * y});
    }
    b.addFace(world, ring, "wall");
    b.addFace(world, {{0, 0, 8}, {0, 32, 8}, {32, 32, 8}, {32, 0, 8}}, "wall");
    b.addFace(world, {{100, 0, 40}, {100, 48, 52}, {100, 48, 0}}, "wall");
    b.addFace(world, {{0, 0, -8}, {0, 16, -8}, {16, 16, -8}, {24, 8, -8}, {16, 0, -8}}, "wall");
    Map map{};
    ASSERT_EQ(loaded(b.build(), map), MapLoadFault::none);
    for (const int limit : {0, 5}) {
        ExportSettings s = kitExportSettings();
        s.style.maxVertices = limit;
        for (const bool reverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << (reverse ? ", backward" : ", forward"));
            PolyListWriter<MapRecords> together(map, s);
            std::string inTurn, alone;
            for (std::int32_t f = 0; f < map.faceCount; ++f) {
                T3dStream one, first;
                together.writePolygon(one, map.faces[f], reverse);
                PolyListWriter<MapRecords> fresh(map, s);
                fresh.writePolygon(first, map.faces[f], reverse);
                inTurn += one.text();
                alone += first.text();
            }
            // Every face has a line; the 12-gon cut into pieces, one for each piece.
            if (limit == 0) EXPECT_EQ(originLines(inTurn).size(), 4u);
            else EXPECT_GT(originLines(inTurn).size(), 4u);
            EXPECT_EQ(inTurn, alone);
        }
    }
}

// The loader says what went wrong and prints nothing; a sound map loads into wide records
// that keep every index of the file.
TEST(EngineLoad, FaultsAreReturnedByName) {
    Map map{};
    BspImage other = BspImage::oneSquare();
    other.putI32(0, 38);
    EXPECT_EQ(loaded(other, map), MapLoadFault::otherVersion);
    EXPECT_EQ(map.version, 38);

    BspImage shortHeader = BspImage::oneSquare();
    shortHeader.truncate(100);
    Map empty{};
    EXPECT_EQ(loaded(shortHeader, empty), MapLoadFault::tooShort);

    BspImage outside = BspImage::oneSquare();
    outside.lumpEntry(12, outside.lumpOffset(12), 1 << 20);
    Map cut{};
    EXPECT_EQ(loaded(outside, cut), MapLoadFault::tableUnusable);

    Map square{};
    ASSERT_EQ(loaded(BspImage::oneSquare(), square), MapLoadFault::none);
    ASSERT_EQ(square.faceCount, 1);
    EXPECT_EQ(square.faces[0].numEdges, 4);
    EXPECT_EQ(square.surfEdges[0], 0);
    EXPECT_EQ(square.narrowEdges[1].vertex0, 1u);  // kept as stored: half the memory of wide records
    EXPECT_EQ(square.edges, nullptr);
}

// The readers of tables, archives and texture lumps all ask this one question; the rows near
// the edges are where a sum of offset and length would wrap and say yes.
TEST(EngineLoad, AnExtentIsInsideOnlyWhenItEndsAtOrBeforeTheEnd) {
    struct Case {
        std::int64_t offset;
        std::uint64_t bytes, size;
        bool inside;
    };
    const Case cases[] = {
        {0, 0, 0, true},         {0, 1, 0, false},           {10, 0, 10, true},
        {10, 1, 10, false},      {4, 6, 10, true},           {4, 7, 10, false},
        {11, 0, 10, false},      {-1, 0, 10, false},         {-1, 1, 10, false},
        {INT64_MIN, 0, UINT64_MAX, false},
        {1, UINT64_MAX, 10, false},                          // 1 + bytes wraps to 0
        {INT32_MAX, UINT64_MAX - INT32_MAX + 1, 1ull << 32, false},  // wraps to 0 as well
        {INT64_MAX, 1, UINT64_MAX, true},                    {0, UINT64_MAX, UINT64_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.bytes) + " in " + std::to_string(c.size));
        EXPECT_EQ(extentInside(c.offset, c.bytes, c.size), c.inside);
    }
}

// The structural check names the first model and face that fail, and why.
// The classic rule takes lower-case "sky" alone; the whole map also takes "Sky_..." names, which
// compilers file under sky leaves. A name outside the lump is never sky.
TEST(EngineWriter, SkyIsTheNamesFirstThreeLettersInTheCaseTheRuleAsks) {
    struct Case {
        const char* name;
        bool classic, anyCase;
    };
    const Case cases[] = {{"sky1", true, true},     {"Sky_cursegreen", false, true}, {"SKY4", false, true},
                          {"xsky", false, false},   {"sk", false, false},            {"*water0", false, false},
                          {"skz", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of one entry whose name starts right after it.
        std::uint8_t lump[4 + 4 + 16] = {1, 0, 0, 0, 8, 0, 0, 0};
        std::memcpy(lump + 8, c.name, std::strlen(c.name));
        BspTexInfo ti{};
        ti.mipTex = 0;
        EXPECT_EQ(isSkyProjection(lump, sizeof lump, ti) != 0, c.classic);
        EXPECT_EQ(isSkyProjection(lump, sizeof lump, ti, true) != 0, c.anyCase);
    }
    std::uint8_t shortLump[8] = {1, 0, 0, 0, 6, 0, 0, 0};  // the name would start past the end
    BspTexInfo ti{};
    EXPECT_EQ(isSkyProjection(shortLump, sizeof shortLump, ti, true), 0);
}

TEST(EngineCheck, TheFirstFaultIsNamed) {
    Map map{};
    ASSERT_EQ(loaded(BspImage::oneSquare(), map), MapLoadFault::none);
    ASSERT_TRUE(checkMap(map).sound);
    map.faces[0].texInfo = 7;
    MapCheck check = checkMap(map);
    EXPECT_FALSE(check.sound);
    EXPECT_EQ(check.model, 0);
    EXPECT_EQ(check.face, 0);
    EXPECT_EQ(check.fault, MapFault::projection);
    map.faces[0].texInfo = 0;
    map.models[0].numFaces = 2;
    check = checkMap(map);
    EXPECT_EQ(check.fault, MapFault::faceRange);
    EXPECT_EQ(check.face, -1);
}

}  // namespace

namespace {

// Past the reader nothing knows the layout: the same geometry in every layout of the family
// loads into the same tables and writes the same bytes.
TEST(EngineLoad, EveryLayoutOfTheSameMapWritesTheSameBytes) {
    MapBuilder b;
    const int world = b.addModel();
    b.addBox(world, {0, 0, 0}, {256, 128, 96}, "wall");
    b.addFace(world, {{0, 0, 95}, {0, 128, 95}, {256, 128, 95}, {256, 0, 95}}, "sky1");
    b.addBox(b.addModel(), {16, 16, 0}, {48, 24, 64}, "+0door");
    const BspImage v29 = b.build();
    BspImage v30 = v29;
    v30.putI32(0, 30);
    struct Case {
        const char* name;
        BspImage image;
    };
    const Case cases[] = {{"30", v30}, {"BSP2", v29.widened(844124994)}, {"2PSB", v29.widened(1112756274)}};
    ExportSettings s = textured();
    s.includeWater = true;
    s.style = {TextureLines::exact, 16, true};
    const auto all = [&](const Map& map) {
        PolyListWriter<MapRecords> writer(map, s);
        return written(writer, 0) + written(writer, 1);
    };
    Map reference{};
    ASSERT_EQ(loaded(v29, reference), MapLoadFault::none);
    const std::string expected = all(reference);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map map{};
        ASSERT_EQ(loaded(c.image, map), MapLoadFault::none);
        ASSERT_TRUE(checkMap(map).sound);
        EXPECT_EQ(map.faceCount, reference.faceCount);
        EXPECT_EQ(map.edgeCount, reference.edgeCount);
        EXPECT_EQ(all(map), expected);
        EXPECT_EQ(map.texturePalettes, std::string(c.name) == "30");
    }
}

// A wide map's 32-bit indices are checked as a narrow map's are: a face naming a vertex past
// the table is refused, never followed.
TEST(EngineLoad, WideIndicesAreCheckedAgainstTheTables) {
    BspImage wide = BspImage::oneSquare().widened(844124994);
    wide.putI32(std::size_t(wide.lumpOffset(12)) + 8, 70000);  // edge 1's first vertex
    Map map{};
    ASSERT_EQ(loaded(wide, map), MapLoadFault::none);
    EXPECT_FALSE(checkMap(map).sound);

    BspImage huge = BspImage::oneSquare().widened(844124994);
    huge.lumpEntry(7, huge.lumpOffset(7), 0x7FFFFFF0);
    Map refused{};
    EXPECT_EQ(loaded(huge, refused), MapLoadFault::tableUnusable);
}

}  // namespace
