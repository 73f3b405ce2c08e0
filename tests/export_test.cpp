// -a and -e end to end: the built program converts maps made here into .t3d files in a
// scratch directory; the files, their names and the console text are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bsp_image.h"
#include "support/run_binary.h"

namespace fs = std::filesystem;

namespace {

// Runs the built converter as a separate process on maps assembled in memory and judges it from
// outside, by its console text, exit status, file names and file contents. A test builds a
// BspImage, writes it into a ScratchDir, starts the program with that directory's path, then reads
// the results back before the directory object goes out of scope. Some tests compare whole files
// byte for byte, while the option test parses the output and compares it with values worked out
// from the same polygons that made the map. The runs whose status is checked expect 255, on
// success and on failure alike, so the console text is what tells the two apart.
const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";
// The float lies slightly above 1.35, and the expected digits depend on it: 64 x 1.35000002384 =
// 86.4000015, printed as 86.400002, where a double 1.35 would give 86.400000.
constexpr float kDefaultScale = 1.35f;  // 1.35000002384185791015625

// Console text between the empty first line and the banner.
std::string console(const std::string& middle) { return consoleText("\n" + middle + kBanner); }

// ASSERT_TRUE needs a function returning void, which is why this is a helper of its own. A failure
// leaves only this function; the calling test carries on and is reported as failed.
void writeMap(const fs::path& path, const BspImage& image) { ASSERT_TRUE(image.writeTo(path.string())) << path; }

// The map written as start.bsp in dir, then the program run with the options and that name.
RunResult convertStart(const ScratchDir& dir, const BspImage& image, std::vector<std::string> options) {
    // The name written here must match the one appended to the options below. The caller owns dir,
    // so the output files can still be read after the return.
    writeMap(dir / "start.bsp", image);
    options.push_back("start.bsp");
    return runProgram(options, dir.path());
}

// Every entry of the directory but the input map, by name; directories end in "/".
std::set<std::string> entriesBesides(const fs::path& dir, const std::string& input) {
    // A set makes the comparison independent of the order in which the system lists a directory.
    // The listing does not descend into subdirectories, and the "/" suffix keeps a directory from
    // passing for an output file of the same name.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != input) names.insert(e.is_directory() ? name + "/" : name);
    }
    return names;
}

// Model 0 a triangle, model 1 a quad, edges walked both ways; numbers chosen so that the
// single-precision 1.35 shows in the sixth decimal and one value outgrows the 13 columns.
BspImage triangleAndQuad() {
    // Edge 0 is a filler, because the sign of a surfEdge gives the direction and 0 has no
    // negative. Reference -2 walks edge {2, 1} backward and so starts at vertex 1; -7 walks {3, 6}
    // backward and starts at 6.
    BspImage image;
    image.textures({"wall", "door"})
        .vertices({{0, 0, 0}, {64, 0, 16}, {0, 100, -2.5f},
                   {-32, 0, 8}, {-32, 1000, 8}, {100000, 1000, 8}, {100000, 0, 8}})
        .texInfos({{{1, 0, 0}, 16, {0, -1, 0}, 8, 0, 0}, {{0, 1, 0}, 8, {0, 0, -1}, -4, 1, 0}})
        .faces({{0, 3, 0}, {3, 4, 1}})
        .edges({{0, 0}, {0, 1}, {2, 1}, {2, 0}, {3, 4}, {4, 5}, {6, 5}, {3, 6}})
        .surfEdges({1, -2, 3, 4, 5, -6, -7})  // start vertices 0 1 2 and 3 4 5 6
        .models({{{0, 0, -2.5f}, {64, 100, 16}, 0, 1}, {{-32, 0, 8}, {100000, 1000, 8}, 1, 1}});
    return image;
}

// Pins complete files, line ends and zero padding included, so a change of format shows here
// first. The expected text is written out by hand instead of being computed with the scale.
TEST(ExportGolden, WholeFilesOfATriangleAndAQuad) {
    struct Case {
        std::vector<std::string> args;
        std::string console;
        std::map<std::string, std::string> files;
    };
    // Tracing one vertex: (100000, 1000, 8) becomes X = -1 x 100000 x 1.35000002384 =
    // -135000.002384, one column wider than the padded fields, and Y = +01350.000024. With -t the
    // three texture lines stand before the vertices of their polygon.
    const Case cases[] = {
        {{"-a"}, "Converted 2 model(s).\n",
         {{"start000.t3d",  // model 0: last vertex first, X mirrored (0 becomes -0)
           "Begin PolyList\r\n"
           "  Begin Polygon\r\n"
           "    Vertex   -00000.000000,+00135.000002,-00003.375000\r\n"
           "    Vertex   -00086.400002,+00000.000000,+00021.600000\r\n"
           "    Vertex   -00000.000000,+00000.000000,+00000.000000\r\n"
           "  End Polygon\r\n"
           "End PolyList\r\n"},
          {"start001.t3d",  // model 1: stored order
           "Begin PolyList\r\n"
           "  Begin Polygon\r\n"
           "    Vertex   +00043.200001,+00000.000000,+00010.800000\r\n"
           "    Vertex   +00043.200001,+01350.000024,+00010.800000\r\n"
           "    Vertex   -135000.002384,+01350.000024,+00010.800000\r\n"
           "    Vertex   -135000.002384,+00000.000000,+00010.800000\r\n"
           "  End Polygon\r\n"
           "End PolyList\r\n"}}},
        // Origins: (-16, -8, 0) and (-0, -8, 4) before the mirror and the scale.
        {{"-a", "-t"}, "Converted 2 model(s).\n",
         {{"start000.t3d",
           "Begin PolyList\r\n"
           "  Begin Polygon\r\n"
           "    Origin   +00021.600000,-00010.800000,+00000.000000\r\n"
           "    TextureU -00001.350000,+00000.000000,+00000.000000\r\n"
           "    TextureV -00000.000000,-00001.350000,+00000.000000\r\n"
           "    Vertex   -00000.000000,+00135.000002,-00003.375000\r\n"
           "    Vertex   -00086.400002,+00000.000000,+00021.600000\r\n"
           "    Vertex   -00000.000000,+00000.000000,+00000.000000\r\n"
           "  End Polygon\r\n"
           "End PolyList\r\n"},
          {"start001.t3d",
           "Begin PolyList\r\n"
           "  Begin Polygon\r\n"
           "    Origin   +00000.000000,-00010.800000,+00005.400000\r\n"
           "    TextureU -00000.000000,+00001.350000,+00000.000000\r\n"
           "    TextureV -00000.000000,+00000.000000,-00001.350000\r\n"
           "    Vertex   +00043.200001,+00000.000000,+00010.800000\r\n"
           "    Vertex   +00043.200001,+01350.000024,+00010.800000\r\n"
           "    Vertex   -135000.002384,+01350.000024,+00010.800000\r\n"
           "    Vertex   -135000.002384,+00000.000000,+00010.800000\r\n"
           "  End Polygon\r\n"
           "End PolyList\r\n"}}},
        // Scale 2 x 1.35 = 2.7000000476837158203125, no mirror, model 1 inside out.
        {{"-f", "-i", "-s", "2", "-e", "1"}, "Converted model #1.\n",
         {{"start001.t3d",
           "Begin PolyList\r\n"
           "  Begin Polygon\r\n"
           "    Vertex   +270000.004768,+00000.000000,+00021.600000\r\n"
           "    Vertex   +270000.004768,+02700.000048,+00021.600000\r\n"
           "    Vertex   -00086.400002,+02700.000048,+00021.600000\r\n"
           "    Vertex   -00086.400002,+00000.000000,+00021.600000\r\n"
           "  End Polygon\r\n"
           "End PolyList\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // A fresh directory for each case, so that a file left by an earlier case cannot satisfy a
        // later one.
        ScratchDir dir;
        const RunResult r = convertStart(dir, triangleAndQuad(), c.args);
        EXPECT_EQ(r.console, console(c.console));
        // 255 is the expected status of a successful conversion too.
        EXPECT_EQ(r.status, 255);
        std::set<std::string> expectedNames;
        for (const auto& [name, text] : c.files) {
            expectedNames.insert(name);
            EXPECT_EQ(readFile(dir / name), text) << name;
        }
        // The name check catches files that should not be there: with "-e 1" a start000.t3d beside
        // start001.t3d would fail here, though the loop above would not look at it.
        EXPECT_EQ(entriesBesides(dir.path(), "start.bsp"), expectedNames);
    }
}

// A map made of polygons, each with vertices and edges of its own; even sides are stored
// forward, odd sides backward, so every face mixes both edge directions.
struct Poly {
    std::vector<std::array<float, 3>> points;  // in the order the face walks them
    // Index into the texInfos list handed to polygonMap, not a texture number.
    std::uint16_t texInfo;
};

// Flattens nested polygons into the map's index-linked tables. Faces of one model lie next to each
// other, as a model record holds just a first face and a count. Vertices are not shared between
// polygons, so a polygon can be changed without touching its neighbours.
BspImage polygonMap(const std::vector<std::string>& textures, const std::vector<BspImage::TexInfo>& texInfos,
                    const std::vector<std::vector<Poly>>& models) {
    std::vector<std::array<float, 3>> vertices;
    // The filler edge makes real edges start at index 1, so that the negated references below are
    // distinct from the forward ones.
    std::vector<std::array<std::uint16_t, 2>> edges = {{0, 0}};
    std::vector<std::int32_t> refs;
    std::vector<BspImage::Face> faces;
    std::vector<BspImage::Model> modelRecords;
    for (const std::vector<Poly>& model : models) {
        // Must run before the model's faces are added, since faces.size() is then the index of its
        // first face. An empty model gets a count of 0. The bounds are left at zero.
        modelRecords.push_back({{0, 0, 0}, {0, 0, 0}, std::int32_t(faces.size()), std::int32_t(model.size())});
        for (const Poly& p : model) {
            // Vertex and edge indices are 16 bits wide in the edge records, so a map built here
            // must stay within 65536 vertices. The largest one in these tests has 163.
            const auto first = std::uint16_t(vertices.size());
            const std::size_t n = p.points.size();
            vertices.insert(vertices.end(), p.points.begin(), p.points.end());
            faces.push_back({std::int32_t(refs.size()), std::uint16_t(n), p.texInfo});
            for (std::size_t i = 0; i < n; ++i) {
                // The modulo closes the outline: in a quad, side 3 runs from first + 3 back to
                // first + 0.
                const auto a = std::uint16_t(first + i), b = std::uint16_t(first + (i + 1) % n);
                const auto e = std::int32_t(edges.size());
                // For a first quad on vertices 0 to 3 this gives edges 1 {0, 1}, 2 {2, 1}, 3 {2,
                // 3}, 4 {0, 3} and references 1, -2, 3, -4. The program has to take the second
                // vertex of edges 2 and 4 to get back the walk 0, 1, 2, 3.
                if (i % 2 == 0) {
                    edges.push_back({a, b});
                    refs.push_back(e);
                } else {
                    edges.push_back({b, a});
                    refs.push_back(-e);
                }
            }
        }
    }
    BspImage image;
    image.textures(textures).vertices(vertices).texInfos(texInfos).faces(faces).edges(edges).surfEdges(refs).models(modelRecords);
    return image;
}

// Model 0: a wall quad, then special faces sky1, *water0, Sky1 and xsky; model 1 a wall
// triangle; model 2 empty. Every X is positive, so the mirror shows in each vertex.
const std::vector<std::string> kSelectionTextures = {"wall", "sky1", "*water0", "Sky1", "xsky"};
// Parallel to kSelectionTextures and to the faces of model 0: entry k belongs to face k. The 4 is
// there beside the 1s because the tests expect any nonzero value to make a face special.
constexpr std::int32_t kSelectionFlags[] = {0, 1, 1, 1, 4};

std::vector<std::vector<Poly>> selectionPolys() {
    std::vector<Poly> world;
    for (std::uint16_t k = 0; k < 5; ++k) {
        // Position and height differ from face to face (face 2 starts at x = 208, z = 8), so a
        // face that is missing, repeated or out of order gives wrong coordinates and not just a
        // wrong count. These values are exact in a float.
        const float x = 8 + 100.0f * k, z = 4.0f * k;
        world.push_back({{{x, 16, z}, {x, 48, z}, {x + 32, 48, z}, {x + 32, 16, z}}, k});
    }
    // The triangle uses texInfo 0, whose flags are 0, so model 1 is written in full with or
    // without -w. The last, empty list is model 2.
    return {world, {{{{600, 8, 2}, {632, 8, 2}, {600, 40, 2}}, 0}}, {}};
}

BspImage selectionMap() {
    std::vector<BspImage::TexInfo> texInfos;
    // Texture k and flags k go together, and the S axis is (1, 0, 0) throughout, so the U axis
    // expected in the output is simply the mirror times the scale.
    for (std::int32_t k = 0; k < 5; ++k) texInfos.push_back({{1, 0, 0}, 0, {0, -1, 0}, 0, k, kSelectionFlags[k]});
    return polygonMap(kSelectionTextures, texInfos, selectionPolys());
}

// A .t3d file read back: per polygon its texture U axis (when written) and its vertices.
struct ParsedPolygon {
    // Counts the Origin, TextureU and TextureV lines read so far, and so also tells parseT3d which
    // label must come next.
    int textureLines = 0;
    // Stays all zero when the polygon has no texture lines; check textureLines before using it.
    std::array<double, 3> textureU{};
    std::vector<std::array<double, 3>> vertices;
};

// Reads three numbers separated by single commas. strtod takes the plus sign and the leading zeros
// of the padded fields as plain decimal.
std::array<double, 3> triple(const std::string& text) {
    std::array<double, 3> v{};
    char* end = nullptr;
    const char* p = text.c_str();
    for (double& c : v) {
        c = std::strtod(p, &end);
        // After the third number this points one past the string's terminator, which is allowed as
        // long as it is not read; the loop ends there.
        p = end + 1;  // past the comma
    }
    return v;
}

// The order is the order required in the file, because parseT3d indexes this array by the number
// of texture lines already seen. Each label is 13 characters long, the length parseT3d cuts off a
// line.
const char* const kTextureLabels[] = {"    Origin   ", "    TextureU ", "    TextureV "};

// Fails the test on any line outside the block structure or without CR LF.
std::vector<ParsedPolygon> parseT3d(const std::string& text) {
    // Works in two passes: the text is first cut into lines at CR LF, then the lines between the
    // first and the last go through a small state machine that is either inside a polygon or not.
    // Problems are recorded as test failures and parsing goes on where it can, so the caller must
    // still check the number of polygons.
    std::vector<ParsedPolygon> polys;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "text after the last CR LF";
            return polys;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_GE(lines.size(), 2u);
    // An explicit return, since gtest's ASSERT macros cannot be used in a function that returns a
    // value. front() and back() below need at least one line.
    if (lines.size() < 2) return polys;
    EXPECT_EQ(lines.front(), "Begin PolyList");
    EXPECT_EQ(lines.back(), "End PolyList");
    bool inside = false;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        // substr(0, 13) accepts a shorter line, but substr(13) throws when the line has fewer than
        // 13 characters, hence the size test.
        const std::string label = l.substr(0, 13), rest = l.size() > 13 ? l.substr(13) : "";
        // The state is part of the condition, so a Begin inside an open polygon, or an End outside
        // one, falls through to the failure at the bottom.
        if (l == "  Begin Polygon" && !inside) {
            inside = true;
            polys.emplace_back();
        } else if (l == "  End Polygon" && inside) {
            inside = false;
        } else if (inside && label == "    Vertex   ") {
            polys.back().vertices.push_back(triple(rest));
        } else if (inside && polys.back().vertices.empty() && polys.back().textureLines < 3 &&
                   label == kTextureLabels[std::size_t(polys.back().textureLines)]) {
            // A count of 1 means that Origin has been read and this line is TextureU. The numbers
            // of the other two are not kept.
            if (polys.back().textureLines == 1) polys.back().textureU = triple(rest);
            ++polys.back().textureLines;
        } else {
            ADD_FAILURE() << "unexpected line " << i << ": " << l;
        }
    }
    // Catches a last polygon that was opened but not closed.
    EXPECT_FALSE(inside);
    return polys;
}

// Checks what each option does alone and in combination. The expected geometry is recomputed from
// selectionPolys(), the source of the map itself, so the polygons can be changed in one place.
TEST(ExportOptions, SelectOrderMirrorScaleAndTextureLinesPerModel) {
    struct Case {
        std::vector<std::string> args;
        // One entry stands for a run with -e and a single model, which also decides the summary
        // line expected below; three entries stand for -a.
        std::vector<int> models;  // the files expected
        double mirror, scale;
        bool insideOut, texture, water;
    };
    // The product with the option's value is taken in single precision and only then widened. For
    // "-s 2" that gives 2.7000000476837158, not 2.7.
    const double s = kDefaultScale, s2 = double(2 * kDefaultScale);
    const Case cases[] = {
        {{"-a"}, {0, 1, 2}, -1, s, false, false, false},
        {{"-e", "0"}, {0}, -1, s, false, false, false},
        {{"-e", "1"}, {1}, -1, s, false, false, false},
        {{"-f", "-a"}, {0, 1, 2}, 1, s, false, false, false},
        {{"-i", "-a"}, {0, 1, 2}, -1, s, true, false, false},
        {{"-f", "-i", "-a"}, {0, 1, 2}, 1, s, true, false, false},
        {{"-i", "-e", "1"}, {1}, -1, s, true, false, false},
        {{"-s", "2", "-a"}, {0, 1, 2}, -1, s2, false, false, false},
        {{"-t", "-a"}, {0, 1, 2}, -1, s, false, true, false},
        {{"-w", "-a"}, {0, 1, 2}, -1, s, false, false, true},
        {{"-t", "-w", "-a"}, {0, 1, 2}, -1, s, false, true, true},
        {{"-t", "-w", "-f", "-i", "-s", "0.5", "-a"}, {0, 1, 2}, 1, double(0.5f * kDefaultScale), true, true, true},
    };
    const std::vector<std::vector<Poly>> polys = selectionPolys();
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        ScratchDir dir;
        const RunResult r = convertStart(dir, selectionMap(), c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.console, console(c.models.size() == 1 ? "Converted model #" + std::to_string(c.models[0]) + ".\n"
                                                          : "Converted 3 model(s).\n"));
        std::set<std::string> names;
        for (int m : c.models) names.insert("start00" + std::to_string(m) + ".t3d");
        EXPECT_EQ(entriesBesides(dir.path(), "start.bsp"), names);

        for (int m : c.models) {
            SCOPED_TRACE("model " + std::to_string(m));
            const std::vector<ParsedPolygon> got = parseT3d(readFile(dir / ("start00" + std::to_string(m) + ".t3d")));
            std::vector<std::size_t> written;  // faces of the model expected in the file
            for (std::size_t f = 0; f < polys[std::size_t(m)].size(); ++f) {
                // The flags table describes the faces of model 0 alone, so the model is tested
                // before f is used as an index into it.
                const int special = m == 0 && kSelectionFlags[f] != 0;
                // Without -w model 0 keeps faces 0 and 1, the wall and sky1. Sky1 and xsky count
                // as special but not as sky, so they come only with -w, which gives all five.
                if (!special || f == 1 || c.water) written.push_back(f);  // face 1 is the sky
            }
            // Has to stop the test on a mismatch, because the loop below indexes got by the
            // positions in written.
            ASSERT_EQ(got.size(), written.size());
            // Model 0 is written last vertex first and the others in stored order; -i swaps both.
            // So model 0 with -i is in stored order and model 1 with -i is reversed.
            const bool reversed = (m == 0) != c.insideOut;
            for (std::size_t i = 0; i < written.size(); ++i) {
                const std::size_t f = written[i];
                SCOPED_TRACE("face " + std::to_string(f));
                const bool sky = m == 0 && f == 1;
                // The sky face has no texture lines even under -t, while the water, Sky1 and xsky
                // faces have all three when -t and -w are combined.
                EXPECT_EQ(got[i].textureLines, c.texture && !sky ? 3 : 0);
                if (got[i].textureLines == 3) {  // S = (1, 0, 0)
                    EXPECT_NEAR(got[i].textureU[0], c.mirror * c.scale, 1e-6);
                    // The mirrored zero may be printed as -00000.000000; -0.0 compares equal to
                    // 0.0, so the exact comparison holds.
                    EXPECT_EQ(got[i].textureU[1], 0.0);
                }
                std::vector<std::array<float, 3>> points = polys[std::size_t(m)][f].points;
                if (reversed) std::reverse(points.begin(), points.end());
                ASSERT_EQ(got[i].vertices.size(), points.size());
                for (std::size_t k = 0; k < points.size(); ++k) {
                    // Six printed decimals can be off by up to 0.0000005 from the exact product,
                    // which the tolerance of 1e-6 covers.
                    EXPECT_NEAR(got[i].vertices[k][0], c.mirror * c.scale * points[k][0], 1e-6) << "vertex " << k;
                    EXPECT_NEAR(got[i].vertices[k][1], c.scale * points[k][1], 1e-6) << "vertex " << k;
                    EXPECT_NEAR(got[i].vertices[k][2], c.scale * points[k][2], 1e-6) << "vertex " << k;
                }
            }
        }
        // A model without faces still gets its file, made of just the opening and the closing
        // line.
        if (std::find(c.models.begin(), c.models.end(), 2) != c.models.end()) {
            EXPECT_EQ(readFile(dir / "start002.t3d"), "Begin PolyList\r\nEnd PolyList\r\n");
        }
    }
}

// What oneSquare() gives with default settings: model 0, so the vertices last to first.
const std::string kOneSquare =
    "Begin PolyList\r\n"
    "  Begin Polygon\r\n"
    "    Vertex   -00086.400002,+00000.000000,+00000.000000\r\n"
    "    Vertex   -00086.400002,+00086.400002,+00000.000000\r\n"
    "    Vertex   -00000.000000,+00086.400002,+00000.000000\r\n"
    "    Vertex   -00000.000000,+00000.000000,+00000.000000\r\n"
    "  End Polygon\r\n"
    "End PolyList\r\n";

TEST(ExportNaming, OutputIsNamedAfterTheInputUpToItsLastDotAndBackslash) {
    struct Case { std::string input, output; };
    // 248 characters plus "000.t3d" make 255; the input with ".bsp" is 252.
    const std::string long248(248, 'n');
    const Case cases[] = {
        {"start.bsp", "start000.t3d"},
        {"my.map.bsp", "my.map000.t3d"},
        {"start", "000.t3d"},                // no dot: empty base name
        {"maps\\start.bsp", "start000.t3d"},  // the backslash ends the directory, even here
        {"maps.v2\\start", "000.t3d"},        // a dot before the last backslash is not the name's
        {"sub/start.bsp", "sub/start000.t3d"},  // "/" is an ordinary character of the base name
        {long248 + ".bsp", long248 + "000.t3d"},  // 255 characters, as long as a name can be here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size() > 40 ? "long name" : c.input);
        ScratchDir dir;
        if (c.input.find('/') != std::string::npos) fs::create_directory(dir / "sub");
        // For a Windows program the backslash is a separator too: the map lies in that folder.
        const std::size_t backslash = windowsProgram() ? c.input.find('\\') : std::string::npos;
        const std::string folder = backslash != std::string::npos ? c.input.substr(0, backslash) : "";
        if (!folder.empty()) fs::create_directory(dir / folder);
        // substr(backslash + 1) is evaluated only when there is a folder, that is, when backslash
        // is a real position.
        writeMap(folder.empty() ? dir / c.input : dir / folder / c.input.substr(backslash + 1), BspImage::oneSquare());
        const RunResult r = runProgram({"-a", c.input}, dir.path());
        EXPECT_EQ(r.console, console("Converted 1 model(s).\n"));
        EXPECT_EQ(r.status, 255);
        // The part up to the backslash is dropped from the output name, so the file lands in the
        // program's working directory and not beside a map taken from a folder.
        EXPECT_EQ(readFile(dir / c.output), kOneSquare);
        std::set<std::string> expected = {c.output};
        if (!folder.empty()) {
            expected.insert(folder + "/");
            EXPECT_TRUE(entriesBesides(dir / folder, c.input.substr(backslash + 1)).empty());
        }
        // With "/" the directory stays part of the output name, so the top level holds only sub/
        // and the new file lies next to its map.
        if (c.input.find('/') != std::string::npos) {
            expected = {"sub/"};
            EXPECT_EQ(entriesBesides(dir / "sub", "start.bsp"), std::set<std::string>{"start000.t3d"});
        }
        EXPECT_EQ(entriesBesides(dir.path(), c.input), expected);
    }
}

TEST(ExportNaming, ReplacesAnExistingLongerFile) {
    ScratchDir dir;
    writeMap(dir / "start.bsp", BspImage::oneSquare());
    // Much longer than the new text, so a file that was overwritten without being emptied first
    // would show a tail of x.
    writeFile(dir / "start000.t3d", std::string(5000, 'x'));
    const RunResult r = runProgram({"-e", "0", "start.bsp"}, dir.path());
    EXPECT_EQ(r.console, console("Converted model #0.\n"));
    EXPECT_EQ(readFile(dir / "start000.t3d"), kOneSquare);
}

TEST(ExportNaming, ModelNumbersPastThreeDigitsPrintInFull) {
    ScratchDir dir;
    BspImage image = BspImage::oneSquare();
    // 1001 models numbered 0 to 1000, all pointing at the same single face. The last one is the
    // first to need four digits.
    image.models(std::vector<BspImage::Model>(1001, {{0, 0, 0}, {64, 64, 0}, 0, 1}));
    writeMap(dir / "start.bsp", image);

    RunResult r = runProgram({"-e", "1000", "start.bsp"}, dir.path());
    EXPECT_EQ(r.console, console("Converted model #1000.\n"));
    EXPECT_EQ(entriesBesides(dir.path(), "start.bsp"), std::set<std::string>{"start1000.t3d"});
    // Not model 0: the vertices in stored order.
    EXPECT_EQ(readFile(dir / "start1000.t3d"),
              "Begin PolyList\r\n"
              "  Begin Polygon\r\n"
              "    Vertex   -00000.000000,+00000.000000,+00000.000000\r\n"
              "    Vertex   -00000.000000,+00086.400002,+00000.000000\r\n"
              "    Vertex   -00086.400002,+00086.400002,+00000.000000\r\n"
              "    Vertex   -00086.400002,+00000.000000,+00000.000000\r\n"
              "  End Polygon\r\n"
              "End PolyList\r\n");

    r = runProgram({"-a", "start.bsp"}, dir.path());
    EXPECT_EQ(r.console, console("Converted 1001 model(s).\n"));
    const std::set<std::string> names = entriesBesides(dir.path(), "start.bsp");
    // start1000.t3d is still there from the first run and is written again, so the count is 1001
    // and not 1002.
    EXPECT_EQ(names.size(), 1001u);
    // The set sorts names as text, where start000.t3d comes first; start1000.t3d stands between
    // start100.t3d and start101.t3d.
    EXPECT_EQ(*names.begin(), "start000.t3d");
    EXPECT_TRUE(names.count("start999.t3d") && names.count("start1000.t3d"));
}

TEST(ExportMessages, ModelSelectionAndSummaries) {
    struct Case {
        std::vector<std::string> args;
        std::string console;
        std::set<std::string> files;
    };
    // selectionMap() has models 0 to 2, so 3 is the first number past the end. -1 is not out of
    // range but selects all models, just like -a, and text that is not a number selects model 0.
    const std::string outOfRange = "Model number out of range.\n";
    const Case cases[] = {
        {{"-e", "3"}, outOfRange, {}},
        {{"-e", "-5"}, outOfRange, {}},
        {{"-e", "2147483647"}, outOfRange, {}},
        {{"-e", "-1"}, "Converted 3 model(s).\n", {"start000.t3d", "start001.t3d", "start002.t3d"}},
        {{"-e", "2"}, "Converted model #2.\n", {"start002.t3d"}},
        {{"-e", "abc"}, "Converted model #0.\n", {"start000.t3d"}},
        {{"-e", "3", "-a"}, "Converted 3 model(s).\n", {"start000.t3d", "start001.t3d", "start002.t3d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        ScratchDir dir;
        const RunResult r = convertStart(dir, selectionMap(), c.args);
        EXPECT_EQ(r.console, console(c.console));
        EXPECT_EQ(r.status, 255);
        // An out-of-range number must leave no file behind, not even an empty one.
        EXPECT_EQ(entriesBesides(dir.path(), "start.bsp"), c.files);
    }
}

TEST(ExportMessages, MapWithoutModels) {
    ScratchDir dir;
    writeMap(dir / "none.bsp", BspImage());  // every lump empty
    RunResult r = runProgram({"-a", "none.bsp"}, dir.path());
    // Converting all of zero models is a normal run with its usual summary, while asking for model
    // 0 of the same map below is out of range.
    EXPECT_EQ(r.console, console("Converted 0 model(s).\n"));
    EXPECT_EQ(r.status, 255);
    r = runProgram({"-e", "0", "none.bsp"}, dir.path());
    EXPECT_EQ(r.console, console("Model number out of range.\n"));
    EXPECT_TRUE(entriesBesides(dir.path(), "none.bsp").empty());
}

TEST(ExportMessages, AnOutputThatCannotBeCreatedStopsTheRun) {
    {
        SCOPED_TRACE("a directory in the way of model 1");
        ScratchDir dir;
        writeMap(dir / "start.bsp", selectionMap());
        // A directory that bears the output's name cannot be opened for writing, which forces the
        // failure without relying on file permissions.
        fs::create_directory(dir / "start001.t3d");
        RunResult r = runProgram({"-a", "start.bsp"}, dir.path());
        EXPECT_EQ(r.console, console("Couldn't open output file 'start001.t3d'.\n"));
        EXPECT_EQ(r.status, 255);
        // Model 0 stays written, model 2 is not tried.
        EXPECT_EQ(entriesBesides(dir.path(), "start.bsp"), (std::set<std::string>{"start000.t3d", "start001.t3d/"}));
        // Reaching the closing line shows that model 0 was finished before model 1 failed.
        EXPECT_NE(readFile(dir / "start000.t3d").find("End PolyList\r\n"), std::string::npos);

        r = runProgram({"-e", "1", "start.bsp"}, dir.path());
        EXPECT_EQ(r.console, console("Couldn't open output file 'start001.t3d'.\n"));
    }
    {
        SCOPED_TRACE("an output name longer than the system takes");
        ScratchDir dir;
        const std::string base(250, 'a');  // the input name fits, the output name (257) does not
        writeMap(dir / (base + ".b"), selectionMap());
        const RunResult r = runProgram({"-a", base + ".b"}, dir.path());
        EXPECT_EQ(r.console, console("Couldn't open output file '" + base + "000.t3d'.\n"));
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(entriesBesides(dir.path(), base + ".b").empty());
    }
}

TEST(ExportMessages, AWriteFailureRemovesTheIncompleteFile) {
    // Model 0 a triangle (well below 512 bytes of text), model 1 forty quads (several
    // kilobytes), model 2 empty. The shell's "ulimit -f 1" allows 512 bytes a file.
    std::vector<Poly> many;
    // Each quad lies at its own height k, and all use texInfo 0.
    for (int k = 0; k < 40; ++k) many.push_back({{{0, 0, float(k)}, {0, 64, float(k)}, {64, 64, float(k)}, {64, 0, float(k)}}, 0});
    const BspImage image = polygonMap({"wall"}, {{{1, 0, 0}, 0, {0, -1, 0}, 0, 0, 0}},
                                      {{{{{0, 0, 0}, {0, 64, 0}, {64, 0, 0}}, 0}}, many, {}});
    ScratchDir reference;
    writeMap(reference / "x.bsp", image);
    // This run without a limit supplies the expected text of model 0. The two size checks after it
    // make sure that the limit falls between the models; otherwise the cases below would test
    // nothing.
    ASSERT_EQ(runProgram({"-a", "x.bsp"}, reference.path()).console, console("Converted 3 model(s).\n"));
    const std::string model0 = readFile(reference / "x000.t3d");
    ASSERT_LT(model0.size(), 512u);
    ASSERT_GT(readFile(reference / "x001.t3d").size(), 2048u);

    // With SIGXFSZ ignored by the shell, and at its default: the program ignores it itself, so
    // that the limit is a write failure either way and not a death that leaves a cut file.
    // A Windows build run through wine cannot ignore the POSIX signal for itself: wine's own
    // process takes it, so there only the shell's trap applies.
    std::vector<std::string> limits = {"trap '' XFSZ; ulimit -f 1;"};
    if (!windowsProgram()) limits.push_back("ulimit -f 1;");
    for (const std::string& limit : limits) {
        SCOPED_TRACE(limit);
        {
            SCOPED_TRACE("-a");
            ScratchDir dir;
            writeMap(dir / "x.bsp", image);
            // The limit applies to the shell that starts the program. The map is written by the
            // test itself beforehand and may be larger than 512 bytes.
            const RunResult r = runProgramAfter(limit, {"-a", "x.bsp"}, dir.path());
            EXPECT_EQ(r.console, console("Couldn't write output file 'x001.t3d'.\n"));
            EXPECT_EQ(r.status, 255);
            // x001.t3d was begun and must be gone; x002.t3d is missing because the run stops at
            // the failure, although an empty model would have fitted.
            EXPECT_EQ(entriesBesides(dir.path(), "x.bsp"), std::set<std::string>{"x000.t3d"});
            EXPECT_EQ(readFile(dir / "x000.t3d"), model0);
        }
        {
            SCOPED_TRACE("-e 1 over an existing file");
            ScratchDir dir;
            writeMap(dir / "x.bsp", image);
            // Opening the output destroys the old content, so after the failure neither the old
            // text nor a cut new one remains.
            writeFile(dir / "x001.t3d", "old");
            const RunResult r = runProgramAfter(limit, {"-e", "1", "x.bsp"}, dir.path());
            EXPECT_EQ(r.console, console("Couldn't write output file 'x001.t3d'.\n"));
            EXPECT_EQ(r.status, 255);
            EXPECT_TRUE(entriesBesides(dir.path(), "x.bsp").empty());
        }
    }
}

// Gives the sign, zero padding to 13 columns and six decimals: 86.4 becomes +00086.400000.
// Infinities and NaNs are padded with spaces, as the zero flag does not apply to them. The largest
// double needs 309 digits, 317 characters in all, so the buffer holds any value.
std::string fixed6(double v) {
    char text[400];
    std::snprintf(text, sizeof text, "%+013.6f", v);
    return text;
}

TEST(ExportValues, NonFiniteAndHugeNumbersAreWrittenAsTheCLibraryFormatsThem) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // FLT_MAX x 1.35 is beyond the range of a float, so the expected digits come out only if the
    // scaling is done in double precision. 1e-45f is rounded to the smallest positive float and
    // prints as zero.
    const std::vector<std::array<float, 3>> face0 = {{inf, -inf, nan}, {FLT_MAX, -FLT_MAX, -nan}, {1e30f, 0, 1e-45f}};
    const std::vector<std::array<float, 3>> face1 = {{nan, 1, 2}, {3, inf, 4}, {5, 6, -inf}};
    const std::vector<BspImage::TexInfo> texInfos = {
        {{1, 0, 0}, inf, {0, -1, 0}, 0, 0, 0},    // D = 1, the origin not a number
        {{inf, 0, 0}, 0, {0, 1, 0}, 0, 0, 0},     // S.T = inf x 0: D not a number, no lines
        {{1, 0, 0}, -3e38f, {0, 1, 0}, 0, 0, 0},  // origin (3e38, 0, 0), 39 integer digits scaled
    };
    ScratchDir dir;
    writeMap(dir / "nf.bsp", polygonMap({"wall"}, texInfos, {{{face0, 0}, {face1, 1}, {face1, 2}}}));
    const RunResult r = runProgram({"-t", "-a", "nf.bsp"}, dir.path());
    EXPECT_EQ(r.console, console("Converted 1 model(s).\n"));
    EXPECT_EQ(r.status, 255);

    const double s = kDefaultScale;
    // Builds the expected vertex lines with the same double products and the same printf format,
    // the mirror being the -1.0 on X. The points are taken by value and walked backward.
    auto vertices = [&](std::vector<std::array<float, 3>> points) {
        std::string text;
        for (auto p = points.rbegin(); p != points.rend(); ++p)  // model 0: last to first
            text += "    Vertex   " + fixed6(-1.0 * s * (*p)[0]) + "," + fixed6(s * (*p)[1]) + "," + fixed6(s * (*p)[2]) + "\r\n";
        return text;
    };
    const std::string text = readFile(dir / "nf000.t3d");
    // The sign of a NaN made by arithmetic is the processor's; either is what printf writes.
    const std::string head = "Begin PolyList\r\n  Begin Polygon\r\n    Origin   ";
    // The origin has to be cut out and checked apart, as its text is not fixed; the positions used
    // below are meaningful only if this beginning matches.
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    const std::size_t originEnd = text.find("\r\n", head.size());
    const std::string origin = text.substr(head.size(), originEnd - head.size());
    for (std::size_t at = 0, comma; at <= origin.size(); at = comma + 1) {
        // When no comma is left, find gives npos and min turns it into the end of the text. The
        // next start is then past the end and the loop stops after the last field.
        comma = std::min(origin.find(',', at), origin.size());
        const std::string field = origin.substr(at, comma - at);
        EXPECT_TRUE(field == fixed6(nan) || field == fixed6(-nan)) << "[" << field << "]";
    }
    const std::string axisU = "    TextureU -00001.350000,+00000.000000,+00000.000000\r\n";
    // 3e38 x 1.35 is about 4.05e38, a number of 39 integer digits: 1 + 39 + 1 + 6 = 47. This makes
    // sure the expected text really exercises a field far wider than 13 columns.
    EXPECT_EQ(fixed6(-1.0 * s * double(3e38f)).size(), 47u);  // sign, 39 digits, point, 6 decimals
    // Everything after the first origin is compared byte for byte. The second polygon goes
    // straight from Begin Polygon to its vertices, since its texture axes give no usable D, and
    // the third has its texture lines again.
    EXPECT_EQ(text.substr(originEnd + 2),
              axisU + "    TextureV -00000.000000,-00001.350000,+00000.000000\r\n" + vertices(face0) +
              "  End Polygon\r\n"
              "  Begin Polygon\r\n" + vertices(face1) +
              "  End Polygon\r\n"
              "  Begin Polygon\r\n"
              "    Origin   " + fixed6(-1.0 * s * double(3e38f)) + ",+00000.000000,+00000.000000\r\n" + axisU +
              "    TextureV -00000.000000,+00001.350000,+00000.000000\r\n" + vertices(face1) +
              "  End Polygon\r\n"
              "End PolyList\r\n");
    EXPECT_NE(text.find("         -inf,"), std::string::npos);  // the spaces of printf, not zeros
}

}  // namespace
