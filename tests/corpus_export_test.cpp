// Every shared real map converted end to end, checked against the map as read here, byte by
// byte, without the program's loader or records.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";

struct Vec { float x, y, z; };
struct Face { std::int32_t firstEdge; std::uint16_t numEdges, texInfo; };
// Only the three direction components of each axis are kept; readMap steps over the float after
// each, because no compared output line uses it. mipTex indexes the texture directory that isSky
// walks.
struct TexInfo { Vec s, t; std::int32_t mipTex, flags; };
struct Model { std::int32_t firstFace, numFaces; };

// The lumps the conversion reads: 2 textures, 3 vertices, 6 projections, 7 faces,
// 12 edges, 13 surface edges, 14 models.
struct Map {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> textures;
    std::vector<Vec> vertices;
    std::vector<TexInfo> texInfos;
    std::vector<Face> faces;
    std::vector<std::array<std::uint16_t, 2>> edges;
    std::vector<std::int32_t> surfEdges;
    std::vector<Model> models;

    // Puts the number together from low byte to high, whatever the host's byte order: 1D 00 00 00
    // gives 29.
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(bytes.at(at + i)) << 8 * i;
        return v;
    }
    std::int32_t i32(std::size_t at) const { return std::int32_t(u32(at)); }
    std::uint16_t u16(std::size_t at) const { return std::uint16_t(bytes.at(at) | bytes.at(at + 1) << 8); }
    float f32(std::size_t at) const {
        const std::uint32_t bits = u32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Vec vec(std::size_t at) const { return {f32(at), f32(at + 4), f32(at + 8)}; }
    // Start and record count of lump k for records of `size` bytes.
    std::pair<std::size_t, std::size_t> lump(int k, std::size_t size) const {
        // The header is a 4-byte version and then an 8-byte entry per lump, offset before length,
        // so lump 3 has its offset at byte 28 and its length at 32. The division drops a trailing
        // partial record.
        return {std::size_t(i32(4 + 8 * std::size_t(k))), std::size_t(i32(8 + 8 * std::size_t(k))) / size};
    }

    // Sky: a special face whose texture name, found through the directory, starts with
    // lower-case "sky". A directory entry or name outside the lump is not sky.
    bool isSky(const TexInfo& ti) const {
        // Going through unsigned 32 bits turns a negative index into a huge one, and the 64-bit
        // sum cannot wrap: -1 gives entry 17179869184, which the size test refuses. The leading 4
        // steps over the directory's count.
        const std::uint64_t entry = 4 + 4 * std::uint64_t(std::uint32_t(ti.mipTex));
        if (entry + 4 > textures.size()) return false;
        std::int32_t at = 0;
        for (std::size_t i = 0; i < 4; ++i) at |= std::int32_t(std::uint32_t(textures[entry + i]) << 8 * i);
        // The negative test has to come first. An offset of -1 cast to 64 unsigned bits and raised
        // by 3 would wrap to 2 and pass the size test.
        if (at < 0 || std::uint64_t(at) + 3 > textures.size()) return false;
        return textures[std::size_t(at)] == 's' && textures[std::size_t(at) + 1] == 'k' &&
               textures[std::size_t(at) + 2] == 'y';
    }
    std::uint16_t startVertex(std::int32_t ref) const {
        // A positive reference walks the edge from its first vertex, any other from its second: -5
        // means edge 5 started at e[1]. Negating in 64 bits keeps the lowest 32-bit value from
        // overflowing.
        const auto& e = edges.at(ref > 0 ? std::size_t(ref) : std::size_t(-std::int64_t(ref)));
        return ref > 0 ? e[0] : e[1];
    }
};

Map readMap(const fs::path& path) {
    Map m;
    const std::string raw = readFile(path);
    m.bytes.assign(raw.begin(), raw.end());
    auto [at, n] = m.lump(2, 1);
    m.textures.assign(m.bytes.begin() + std::ptrdiff_t(at), m.bytes.begin() + std::ptrdiff_t(at + n));
    std::tie(at, n) = m.lump(3, 12);
    for (std::size_t i = 0; i < n; ++i) m.vertices.push_back(m.vec(at + 12 * i));
    std::tie(at, n) = m.lump(6, 40);
    for (std::size_t i = 0, r = at; i < n; ++i, r += 40)
        m.texInfos.push_back({m.vec(r), m.vec(r + 16), m.i32(r + 32), m.i32(r + 36)});
    std::tie(at, n) = m.lump(7, 20);
    for (std::size_t i = 0, r = at; i < n; ++i, r += 20) m.faces.push_back({m.i32(r + 4), m.u16(r + 8), m.u16(r + 10)});
    std::tie(at, n) = m.lump(12, 4);
    for (std::size_t i = 0; i < n; ++i) m.edges.push_back({m.u16(at + 4 * i), m.u16(at + 4 * i + 2)});
    std::tie(at, n) = m.lump(13, 4);
    for (std::size_t i = 0; i < n; ++i) m.surfEdges.push_back(m.i32(at + 4 * i));
    std::tie(at, n) = m.lump(14, 64);
    for (std::size_t i = 0, r = at; i < n; ++i, r += 64) m.models.push_back({m.i32(r + 56), m.i32(r + 60)});
    return m;
}

// Sign, zero padding to 13 characters and six decimals make the comparison exact to the character:
// 64 scaled by 1.35f becomes +00086.400002. Longer numbers widen the field and are not cut.
std::string triple(double x, double y, double z) {
    char text[1024];
    std::snprintf(text, sizeof text, "%+013.6f,%+013.6f,%+013.6f", x, y, z);
    return text;
}

// Axes clearly apart in direction give a nonzero D whatever the rounding; nearly parallel
// ones may go either way.
bool clearlyNotParallel(const Vec& s, const Vec& t) {
    const double cx = double(s.y) * t.z - double(s.z) * t.y, cy = double(s.z) * t.x - double(s.x) * t.z,
                 cz = double(s.x) * t.y - double(s.y) * t.x;
    const double ls = std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z);
    const double lt = std::sqrt(double(t.x) * t.x + double(t.y) * t.y + double(t.z) * t.z);
    // The cross product's length is both axis lengths times the sine of their angle, so the bound
    // means about 0.06 degrees at any scale. A zero axis compares 0 with 0 and counts as not
    // clearly apart.
    return std::sqrt(cx * cx + cy * cy + cz * cz) > 1e-3 * ls * lt;
}

struct Counts { std::size_t polygons = 0, textured = 0, vertices = 0; };

// One model's file against its faces: the block structure, CR LF line ends, which faces are
// there, their vertices in the model's order and, when written, the texture axes.
void checkModelFile(const Map& map, std::size_t index, const std::string& text, bool textures, Counts& counts) {
    ASSERT_GE(text.size(), 2u);
    // The splitting loop relies on this ending. Without it the last find would return npos, npos +
    // 2 would wrap to 1, and the loop would start over without end.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "last line";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    for (const std::string& l : lines) ASSERT_EQ(l.find_first_of("\r\n"), std::string::npos) << "a bare line end";

    // The factor is rounded to float before it is widened, which shows in the sixth decimal: 96
    // becomes 129.600002, where a double 1.35 would give 129.600000.
    const double scale = double(1.35f);
    const Model& model = map.models[index];
    std::size_t line = 0;
    // Past the last line this keeps returning a text that matches no expected line, so a short
    // file fails a comparison. The text is static because a reference to it leaves the lambda.
    auto next = [&]() -> const std::string& {
        static const std::string past = "<past the end>";
        return line < lines.size() ? lines[line++] : past;
    };
    ASSERT_EQ(next(), "Begin PolyList");
    for (std::int32_t f = model.firstFace; f < model.firstFace + model.numFaces; ++f) {
        const Face& face = map.faces.at(std::size_t(f));
        const TexInfo& ti = map.texInfos.at(face.texInfo);
        const bool sky = ti.flags != 0 && map.isSky(ti);
        if (ti.flags != 0 && !sky && !textures) continue;  // -w comes with -t in these runs
        SCOPED_TRACE("face " + std::to_string(f));
        ++counts.polygons;
        ASSERT_EQ(next(), "  Begin Polygon");
        // Looks at the line without taking it, since nearly parallel axes let the converter go
        // either way and the output itself decides the branch. The Origin numbers are stepped over
        // unchecked.
        if (line < lines.size() && lines[line].rfind("    Origin   ", 0) == 0) {
            EXPECT_TRUE(textures && !sky) << "texture lines on a sky face or without -t";
            ++counts.textured;
            ++line;
            EXPECT_EQ(next(), "    TextureU " + triple(-scale * ti.s.x, scale * ti.s.y, scale * ti.s.z));
            EXPECT_EQ(next(), "    TextureV " + triple(-scale * ti.t.x, scale * ti.t.y, scale * ti.t.z));
        } else {
            EXPECT_FALSE(textures && !sky && clearlyNotParallel(ti.s, ti.t)) << "texture lines missing";
        }
        for (int i = 0; i < face.numEdges; ++i) {
            const int k = index == 0 ? face.numEdges - 1 - i : i;  // model 0 last to first
            // Surface edge, edge, start vertex, coordinates: a bad index at any of these steps
            // throws from at(). With four edges model 0 visits k as 3, 2, 1, 0.
            const Vec& v = map.vertices.at(map.startVertex(map.surfEdges.at(std::size_t(face.firstEdge + k))));
            ASSERT_EQ(next(), "    Vertex   " + triple(-scale * v.x, scale * v.y, scale * v.z)) << "vertex " << i;
        }
        counts.vertices += face.numEdges;
        ASSERT_EQ(next(), "  End Polygon");
    }
    ASSERT_EQ(next(), "End PolyList");
    EXPECT_EQ(line, lines.size()) << "lines after the list";
}

TEST(CorpusExport, EveryModelOfEveryMapMatchesTheMap) {
    const std::vector<fs::path> maps = corpusMaps();
    if (maps.empty()) GTEST_SKIP() << "no maps in ../shared/corpus/progs_dump beside the project";
    Counts total;
    for (const fs::path& source : maps) {
        const std::string name = source.filename().string();
        SCOPED_TRACE(name);
        const Map map = readMap(source);
        const std::string base = source.stem().string();
        for (const bool textures : {false, true}) {
            SCOPED_TRACE(textures ? "-a -t -w" : "-a");
            // A new directory for each run, so files left by the run without -t cannot pass for
            // those of the run with it.
            ScratchDir dir;
            fs::create_symlink(source, dir / name);  // run on the plain name: output lands here
            const std::vector<std::string> args =
                textures ? std::vector<std::string>{"-a", "-t", "-w", name} : std::vector<std::string>{"-a", name};
            const RunResult r = runProgram(args, dir.path());
            EXPECT_EQ(r.console, consoleText("\nConverted " + std::to_string(map.models.size()) + " model(s).\n" + kBanner));
            EXPECT_EQ(r.status, 255);

            std::set<std::string> expected, found;
            for (std::size_t m = 0; m < map.models.size(); ++m) {
                char file[64];
                std::snprintf(file, sizeof file, "%03zu.t3d", m);
                expected.insert(base + file);
            }
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename() != name) found.insert(e.path().filename().string());
            // Comparing sets catches missing and surplus files alike, and it is fatal because the
            // loop below reads each expected name.
            ASSERT_EQ(found, expected);
            for (std::size_t m = 0; m < map.models.size(); ++m) {
                SCOPED_TRACE("model " + std::to_string(m));
                char file[64];
                std::snprintf(file, sizeof file, "%03zu.t3d", m);
                checkModelFile(map, m, readFile(dir / (base + file)), textures, total);
                // A fatal assertion leaves only checkModelFile, so the test has to stop itself
                // here.
                if (testing::Test::HasFatalFailure()) return;
            }
        }
    }
    // The runs went through real work: polygons, vertices and texture lines were all seen.
    EXPECT_GT(total.polygons, 0u);
    EXPECT_GT(total.vertices, total.polygons);
    EXPECT_GT(total.textured, 0u);
    std::printf("%zu maps: %zu polygons, %zu with texture lines, %zu vertices\n", maps.size(), total.polygons,
                total.textured, total.vertices);
}

}  // namespace
