// The polygon writer on tables set up in memory: the arithmetic of the numbers, face
// selection and vertex order, checked against text worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bsp/bsp_file.h"
#include "cli/options.h"
#include "engine/t3d/t3d_stream.h"
#include "t3d/writer.h"

namespace {

// T must be trivially copyable, since the rows are moved in as raw bytes. An empty vector still
// yields one zeroed row, so the table pointer is valid while count is 0.
template <class T>
Table<T> tableOf(const std::vector<T>& rows, std::int32_t& count) {
    auto table = makeTable<T>(rows.size() ? rows.size() : 1);
    // Clearing the first row is enough: with rows to copy, the memcpy below overwrites all of
    // them, and without rows this is the only one there is.
    std::memset(table.get(), 0, sizeof(T));
    if (!rows.empty()) std::memcpy(table.get(), rows.data(), rows.size() * sizeof(T));
    count = static_cast<std::int32_t>(rows.size());
    return table;
}

// Value-initialised first, so a field not set here is zero. The index mipTex picks an entry of the
// current texture directory; with the names from SetUp, 1 is sky4 and 2 is *water0.
BspTexInfo projection(Vector3 s, float s0, Vector3 t, float t0, std::int32_t mipTex = 0, std::int32_t flags = 0) {
    BspTexInfo ti{};
    ti.sAxis = s;
    ti.sOffset = s0;
    ti.tAxis = t;
    ti.tOffset = t0;
    ti.mipTex = mipTex;
    ti.flags = flags;
    return ti;
}

// A texture directory whose entries point at 16-byte names.
std::vector<std::uint8_t> directory(const std::vector<std::string>& names) {
    // Layout: a 4-byte count, one 4-byte offset per name, then the names. Five names make a header
    // of 4 + 20 = 24 bytes, so the first name starts at 24 and the second at 40.
    std::vector<std::uint8_t> bytes(4 + 4 * names.size());
    const std::uint32_t count = static_cast<std::uint32_t>(names.size());
    std::memcpy(bytes.data(), &count, 4);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Taken before the insert below, while the current size is still the place where this name
        // will begin.
        const std::int32_t at = static_cast<std::int32_t>(bytes.size());
        std::memcpy(bytes.data() + 4 + 4 * i, &at, 4);
        std::string padded = names[i];
        // Pads a short name with NULs and would cut a longer one. A name of exactly 16 characters
        // fills its field and has no terminator.
        padded.resize(16, '\0');
        bytes.insert(bytes.end(), padded.begin(), padded.end());
    }
    return bytes;
}

// One quad on vertices 0..3, walked through edges 1..4 with mixed directions, and one
// texture projection per test.
class WriterTest : public ::testing::Test {
protected:
    // The options, the mirror, the vertex order and the tables are globals that outlive a test, so
    // they are put back here before each one. Tests change them freely and restore nothing. A
    // global not set here, such as the face table, keeps what an earlier test in the same process
    // left in it.
    void SetUp() override {
        gOptions = Options();
        mirrorFactor = -1.0f;
        reverseVertexOrder = 0;
        setVertices({{0, 0, 0}, {64, 0, 0}, {64, 100, 0}, {0, 100, 0}});
        std::int32_t n;
        // Edge 0 is a placeholder: an edge reference carries its direction in its sign, and zero
        // has none.
        gBsp.edges = tableOf<BspEdge>({{0, 0}, {0, 1}, {2, 1}, {2, 3}, {0, 3}}, n);
        gBsp.edgeCount = n;
        // A positive reference takes the edge's first vertex as its start, a negative one the
        // second: 1 gives 0 of {0, 1}, -2 gives 1 of {2, 1}, 3 gives 2 of {2, 3}, and -4 gives 3
        // of {0, 3}. The walk is therefore 0, 1, 2, 3.
        gBsp.surfEdges = tableOf<std::int32_t>({1, -2, 3, -4}, n);
        gBsp.surfEdgeCount = n;
        setTextures({"wall", "sky4", "*water0", "Sky1", "xsky"});
        setProjection(projection({1, 0, 0}, 0, {0, -1, 0}, 0));
    }
    void setVertices(const std::vector<Vector3>& v) { gBsp.vertices = tableOf(v, gBsp.vertexCount); }
    // Replaces the whole table with a single row, which is why quad() can use texInfo 0 whatever
    // the test sets up.
    void setProjection(const BspTexInfo& ti) { gBsp.texInfos = tableOf<BspTexInfo>({ti}, gBsp.texInfoCount); }
    void setTextures(const std::vector<std::string>& names) { setTextureBytes(directory(names)); }
    void setTextureBytes(const std::vector<std::uint8_t>& bytes) {
        std::int32_t n;
        gBsp.textureData = tableOf(bytes, n);
        // The lump length has to follow the bytes. The tests with names cut off by the end of the
        // lump depend on it as the limit for reading.
        gBsp.lumps[kTextureLump].length = n;
    }
    static BspFace quad() {
        BspFace f{};
        f.firstEdge = 0;
        f.numEdges = 4;
        f.texInfo = 0;
        return f;
    }
    // Takes no settings of its own: the scale, mirror, order and texture options are whatever the
    // globals hold at the moment of the call, so a test must set them first.
    static std::string polygon(const BspFace& f = quad()) {
        T3dStream out;
        f.writePolygon(out);
        return std::string(out.text());
    }
    // The face written by a writer of the classic settings in another style, as the kit does.
    static std::string styledPolygon(const PolygonStyle& style, WriterCounts* counts = nullptr,
                                     const BspFace& f = quad()) {
        ExportSettings settings = classicSettings();
        settings.style = style;
        ClassicWriter writer(gBsp, settings);
        T3dStream out;
        // The vertex order is an argument of the call and not part of the settings, so the global
        // has to be passed on by hand.
        writer.writePolygon(out, f, reverseVertexOrder != 0);
        // Read after the write, from a writer used for this one face, so the counts cover that
        // face and nothing else.
        if (counts) *counts = writer.counts();
        return std::string(out.text());
    }
    // Gives just the three numbers and the line end; the "Vertex" label in front of them is not
    // part of this text.
    static std::string vertexLine(Vector3 p) {
        char text[T3dStream::kTripleRoom];
        return std::string(text, writeVertexLine(text, p));
    }
};

// The float nearest to 1.35 is about 1.3500000238. Times 64 that is 86.4000015, printed as
// 86.400002, and times 100 it is 135.0000024, printed as 135.000002. For 1 and 0.5 the excess is
// too small to reach the sixth decimal.
TEST_F(WriterTest, DefaultScaleShowsInTheSixthDecimal) {
    EXPECT_EQ(vertexLine({64, 100, 0}), "-00086.400002,+00135.000002,+00000.000000\r\n");
    // The mirror turns an X of zero into a negative zero, and the format shows its sign.
    EXPECT_EQ(vertexLine({0, -1, 0.5f}), "-00000.000000,-00001.350000,+00000.675000\r\n");
    mirrorFactor = 1.0f;
    EXPECT_EQ(vertexLine({0, 0, -0.0f}), "+00000.000000,+00000.000000,-00000.000000\r\n");
    gOptions.scale = 2.0f * 1.35f;
    // The scale is about 2.7000000477, and 123456 times that is 333331.205887. Floats of this size
    // are 0.03125 apart, so these decimals appear only if the product is kept in double precision.
    // The last number, 2.7e-7, rounds to zero but keeps its plus sign.
    EXPECT_EQ(vertexLine({123456, -1, 1e-7f}), "+333331.205887,-00002.700000,+00000.000000\r\n");
}

TEST_F(WriterTest, WritesEachEdgesStartVertexInStoredOrReversedOrder) {
    gOptions.scale = 1.0f;
    mirrorFactor = 1.0f;
    const std::string begin = "  Begin Polygon\r\n", end = "  End Polygon\r\n";
    const std::string a = "    Vertex   +00000.000000,+00000.000000,+00000.000000\r\n";
    const std::string b = "    Vertex   +00064.000000,+00000.000000,+00000.000000\r\n";
    const std::string c = "    Vertex   +00064.000000,+00100.000000,+00000.000000\r\n";
    const std::string d = "    Vertex   +00000.000000,+00100.000000,+00000.000000\r\n";
    EXPECT_EQ(polygon(), begin + a + b + c + d + end);
    reverseVertexOrder = 1;
    // Reversal runs from the last edge to the first, so the polygon starts at d; it does not keep
    // a as its first vertex.
    EXPECT_EQ(polygon(), begin + d + c + b + a + end);
}

TEST_F(WriterTest, AFaceWithManyEdgesIsWrittenWhole) {
    gOptions.scale = 1.0f;
    mirrorFactor = 1.0f;
    std::vector<std::int32_t> refs;
    // Repeats the quad's references 1, -2, 3, -4. As 70 is 17 * 4 + 2, the walk ends on a, b, and
    // the reversed one therefore starts b, a, d, c. An order that restarted or dropped edges part
    // of the way would show.
    for (int k = 0; k < 70; ++k) refs.push_back(k % 4 % 2 == 0 ? k % 4 + 1 : -(k % 4 + 1));
    std::int32_t n;
    gBsp.surfEdges = tableOf(refs, n);
    gBsp.surfEdgeCount = n;
    BspFace f = quad();
    f.numEdges = 70;
    const std::string a = "    Vertex   +00000.000000,+00000.000000,+00000.000000\r\n";
    const std::string b = "    Vertex   +00064.000000,+00000.000000,+00000.000000\r\n";
    const std::string c = "    Vertex   +00064.000000,+00100.000000,+00000.000000\r\n";
    const std::string d = "    Vertex   +00000.000000,+00100.000000,+00000.000000\r\n";
    std::string forward = "  Begin Polygon\r\n", backward = "  Begin Polygon\r\n";
    for (int k = 0; k < 70; ++k) forward += k % 4 == 0 ? a : k % 4 == 1 ? b : k % 4 == 2 ? c : d;
    for (int k = 69; k >= 0; --k) backward += k % 4 == 0 ? a : k % 4 == 1 ? b : k % 4 == 2 ? c : d;
    EXPECT_EQ(polygon(f), forward + "  End Polygon\r\n");
    reverseVertexOrder = 1;
    EXPECT_EQ(polygon(f), backward + "  End Polygon\r\n");
}

// A list forms a vertex or texture line once and repeats it; face by face it must still write
// what each polygon writes on its own, in the next list with the other mirror too.
TEST_F(WriterTest, AListWritesWhatItsPolygonsWriteAlone) {
    gOptions.textureCoords = 1;
    gOptions.scale = 1.0f;
    // At 1e7 the X needs eight digits before the point where the usual format has five, so this
    // line has a different length from its neighbours.
    setVertices({{0, 0, 0}, {64, 0, 0}, {1e7f, 100, 0}, {0, 100, 0}});  // one line wider than usual
    const std::vector<BspTexInfo> projections = {
        projection({1, 0, 0}, 16, {0, -1, 0}, 8),
        projection({1, 0, 0}, 0, {0, 1, 0}, 0, 1, 1),  // sky4
        projection({1, 0, 0}, 0, {0, 1, 0}, 0, 2, 1),  // *water0
        projection({1, 0, 0}, 0, {2, 0, 0}, 0),        // D = 0: no texture lines
        projection({1e6f, 0, 0}, 3, {0, 1e6f, 0}, 5),  // numbers wider than usual
        projection({1, 0, 0}, 3, {0, -1, 0}, 9),       // the axes of the first, another origin
        projection({-0.0f, 1, 0}, 0, {0, 0, 1}, 0),    // axes equal to the next as numbers,
        projection({0, 1, 0}, 0, {0, 0, 1}, 0),        // but not as text
    };
    gBsp.texInfos = tableOf(projections, gBsp.texInfoCount);
    std::vector<BspFace> faces;
    for (int i = 0; i < 24; ++i) {
        BspFace f = quad();
        // Each of the eight projections comes up three times with the seven others in between, so
        // a line kept from an earlier face has to be matched to the right projection.
        f.texInfo = static_cast<std::uint16_t>(i % 8);
        faces.push_back(f);
    }
    gBsp.faces = tableOf(faces, gBsp.faceCount);
    BspModel model{};
    model.numFaces = 24;
    // Lists on their own, and lists of one export whose caches carry over from list to list,
    // through changes of setting that the carried lines must not survive.
    for (const bool shared : {false, true}) {
        // The scope lives through all the settings below and ends with this pass of the outer
        // loop. In the first pass it stays empty, and each list stands alone.
        std::optional<ClassicExport> scope;
        if (shared) scope.emplace();
        for (const int water : {0, 1}) {
            // The repeated 1.0f here and in the scales below gives neighbouring lists with equal
            // settings, where carried lines may be reused, as well as lists where the mirror or
            // the scale has just changed and they may not.
            for (const float mirror : {-1.0f, 1.0f, 1.0f}) {
                for (const float scale : {1.0f, 1.0f, 2.0f}) {
                    SCOPED_TRACE(testing::Message() << "shared " << shared << " water " << water << " mirror "
                                                    << mirror << " scale " << scale);
                    gOptions.includeWater = water;
                    gOptions.scale = scale;
                    mirrorFactor = mirror;
                    // Mirroring one axis turns a polygon's winding round; reversing the vertices
                    // along with it turns it back.
                    reverseVertexOrder = mirror < 0;
                    std::string expected = "Begin PolyList\r\n";
                    // With water off, the *water0 faces add an empty string here, so the list must
                    // leave them out as well.
                    for (const BspFace& f : faces) expected += polygon(f);
                    expected += "End PolyList\r\n";
                    T3dStream out;
                    model.writePolyList(out);
                    EXPECT_EQ(out.text(), expected);
                    // The wide lines are there to be formed afresh each time.
                    EXPECT_NE(expected.find("0000000.000000,+00"), std::string::npos);
                    // The 1e6 axis gives a TextureU of seven digits before the point. The search
                    // leaves out the leading sign and digit, so it matches for both mirrors and
                    // both scales.
                    EXPECT_NE(expected.find("000000.000000,+00000.000000,+00000.000000\r\n    TextureV "),
                              std::string::npos);
                }
            }
        }
    }
}

TEST_F(WriterTest, TextureOriginOfUnitAxes) {
    gOptions.scale = 1.0f;
    gOptions.textureCoords = 1;
    mirrorFactor = 1.0f;
    // With perpendicular unit axes the offsets pass straight into the origin: X is -16 * 1 and Y
    // is 8 * -1 = -8.
    setProjection(projection({1, 0, 0}, 16, {0, -1, 0}, 8));
    const std::string text = polygon();
    EXPECT_EQ(text.substr(0, text.find("    Vertex")),
              "  Begin Polygon\r\n"
              "    Origin   -00016.000000,-00008.000000,+00000.000000\r\n"
              "    TextureU +00001.000000,+00000.000000,+00000.000000\r\n"
              "    TextureV +00000.000000,-00001.000000,+00000.000000\r\n");
}

TEST_F(WriterTest, TextureOriginIsNotDividedAndAxesAreScaled) {
    gOptions.textureCoords = 1;
    gOptions.mirrorX = 0;
    mirrorFactor = 1.0f;
    // Both axes have squared length 4. X is -4 * 4 * 2 = -32 and Y is 6 * 4 * 2 = 48; times the
    // default scale that prints as -43.200001 and +64.800001. The determinant, 4 * 4 = 16, does
    // not divide them. The axes are just 2 * 1.35.
    setProjection(projection({2, 0, 0}, 4, {0, 2, 0}, 6));
    const std::string text = polygon();
    EXPECT_EQ(text.substr(0, text.find("    Vertex")),
              "  Begin Polygon\r\n"
              "    Origin   -00043.200001,+00064.800001,+00000.000000\r\n"
              "    TextureU +00002.700000,+00000.000000,+00000.000000\r\n"
              "    TextureV +00000.000000,+00002.700000,+00000.000000\r\n");
    // Only the factor changes and mirrorX stays 0, so the written signs follow mirrorFactor. It
    // negates the X of the origin and of both axes, which makes the zero X of TextureV a negative
    // zero.
    mirrorFactor = -1.0f;
    const std::string mirrored = polygon();
    EXPECT_NE(mirrored.find("    Origin   +00043.200001,+00064.800001,+00000.000000\r\n"), std::string::npos);
    EXPECT_NE(mirrored.find("    TextureU -00002.700000,+00000.000000,+00000.000000\r\n"), std::string::npos);
    EXPECT_NE(mirrored.find("    TextureV -00000.000000,+00002.700000,+00000.000000\r\n"), std::string::npos);
}

TEST_F(WriterTest, TextureLinesNeedANonzeroDeterminant) {
    gOptions.textureCoords = 1;
    // The square of 1 + 2^-12 is 1 + 2^-11 + 2^-24, one bit more than a float holds. The products
    // round differently, and the determinant of two parallel axes does not cancel to exactly zero.
    const float nearOne = 1.0f + std::ldexp(1.0f, -12);
    struct Case { const char* name; Vector3 s, t; bool written; };
    // The determinant is compared with zero exactly, without a tolerance, which is why the inexact
    // parallel pair still gets its lines. For NaN a plain "not equal to zero" would be true, so
    // that row needs a test that NaN fails. The perpendicular pair gives 9 * 25 - 0 = 225.
    const Case cases[] = {
        {"parallel, exact in single precision", {1, 0, 0}, {2, 0, 0}, false},
        {"parallel, inexact squares give a tiny nonzero D", {nearOne, 0, 0}, {3 * nearOne, 0, 0}, true},
        {"zero axes", {0, 0, 0}, {0, 0, 0}, false},
        {"not a number", {NAN, 0, 0}, {0, 1, 0}, false},
        {"perpendicular", {0, 0, 3}, {0, 5, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setProjection(projection(c.s, 1, c.t, 2));
        const std::string text = polygon();
        EXPECT_EQ(text.find("    Origin   ") != std::string::npos, c.written);
        EXPECT_EQ(text.find("    TextureU ") != std::string::npos, c.written);
        EXPECT_EQ(text.find("    TextureV ") != std::string::npos, c.written);
        // Losing the texture lines must not cost the face its vertices.
        EXPECT_NE(text.find("    Vertex   "), std::string::npos);
    }
}

TEST_F(WriterTest, SpecialFacesAreSkyOnlyByTheLowerCasePrefix) {
    // The three outcomes are told apart by the text alone: none is empty, bare has a polygon
    // without an Origin line, and textured has one with it.
    struct Case { std::int32_t mipTex, flags; bool includeWater; enum { none, bare, textured } expect; };
    const Case cases[] = {
        {0, 0, false, Case::textured},  // an ordinary face
        {1, 1, false, Case::bare},      // sky4: written, never with texture lines
        {1, 1, true, Case::bare},
        {2, 1, false, Case::none},      // *water0: only with -w
        {2, 1, true, Case::textured},
        {3, 1, false, Case::none},      // Sky1 and xsky are not sky
        {4, 7, true, Case::textured},
    };
    gOptions.textureCoords = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mipTex " << c.mipTex << " flags " << c.flags << " water " << c.includeWater);
        gOptions.includeWater = c.includeWater;
        setProjection(projection({1, 0, 0}, 0, {0, 1, 0}, 0, c.mipTex, c.flags));
        const std::string text = polygon();
        EXPECT_EQ(text.empty(), c.expect == Case::none);
        EXPECT_EQ(text.find("Origin") != std::string::npos, c.expect == Case::textured);
    }
}

TEST_F(WriterTest, TextureNamesOutsideTheLumpAreNotSky) {
    // With water off, a flagged face is written only if its name counts as sky. Empty text below
    // therefore means that the name was not taken for sky.
    gOptions.includeWater = 0;
    setProjection(projection({1, 0, 0}, 0, {0, 1, 0}, 0, 0, 1));
    struct Case { const char* name; std::vector<std::uint8_t> bytes; };
    std::vector<std::uint8_t> missing = directory({"sky1"});
    // Bytes 4 to 7 are the first entry of the directory; all bits set reads as -1 in a signed
    // offset.
    std::memset(missing.data() + 4, 0xFF, 4);  // offset -1: a texture the compiler did not find
    std::vector<std::uint8_t> pastEnd = directory({"sky1"});
    // The directory is 4 + 4 + 16 = 24 bytes, so the name would start at 22 with two bytes left,
    // one short of the prefix.
    const std::int32_t nearEnd = static_cast<std::int32_t>(pastEnd.size()) - 2;
    std::memcpy(pastEnd.data() + 4, &nearEnd, 4);  // "sky" would run past the lump
    const std::vector<std::uint8_t> noEntry = {1, 0, 0, 0, 's', 'k', 'y'};  // entry ends outside
    const Case cases[] = {{"offset -1", missing}, {"name past the end", pastEnd}, {"entry past the end", noEntry}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTextureBytes(c.bytes);
        EXPECT_EQ(polygon(), "");
    }
    std::vector<std::uint8_t> lastBytes = directory({"sky1"});
    // Taken before the three bytes are added: the name starts at 24 and the lump then ends at 27.
    // The face must be written, so a prefix that ends exactly with the lump counts, and a full
    // 16-byte field is not required.
    const std::int32_t threeLeft = static_cast<std::int32_t>(lastBytes.size());
    lastBytes.insert(lastBytes.end(), {'s', 'k', 'y'});
    std::memcpy(lastBytes.data() + 4, &threeLeft, 4);  // the name's three bytes end the lump
    setTextureBytes(lastBytes);
    EXPECT_NE(polygon(), "");
}

TEST_F(WriterTest, NonFiniteValuesPrintAsTheCLibraryPrintsThem) {
    gOptions.scale = 1.0f;
    mirrorFactor = 1.0f;
    char expected[128];
    // Compared with the library's own output and not with fixed text, because the spelling of
    // infinities and NaN differs between C libraries.
    std::snprintf(expected, sizeof expected, "%+013.6f,%+013.6f,%+013.6f\r\n", double(INFINITY),
                  double(-INFINITY), double(NAN));
    EXPECT_EQ(vertexLine({INFINITY, -INFINITY, NAN}), expected);
}

// No face table is set up for this test, so the list has to come out without a face being read.
TEST_F(WriterTest, ModelWithoutFacesIsAnEmptyList) {
    BspModel m{};
    m.firstFace = 0;
    m.numFaces = 0;
    T3dStream out;
    m.writePolyList(out);
    EXPECT_EQ(out.text(), "Begin PolyList\r\nEnd PolyList\r\n");
}

TEST_F(WriterTest, TextureNamesAreWrittenWithBytesTheEditorWouldMisreadReplaced) {
    // The name ends at its NUL or after 16 bytes; a name that cannot be read gives no suffix.
    struct Case { std::string name; const char* suffix; };
    // Each unsuitable byte becomes one underscore, so the length stays the same: the space, comma,
    // quote, bar and slash, but also the control bytes and those above ASCII. The * and + of
    // special texture names stay. The 16-character name has no NUL and ends with the lump, so
    // reading must stop at the field's width.
    const Case cases[] = {
        {"wall", " Texture=wall"},
        {"*water0", " Texture=*water0"},
        {"+0button", " Texture=+0button"},
        {"a b,c\"d|e/f", " Texture=a_b_c_d_e_f"},
        {std::string("x\x01\x7f\xe9y"), " Texture=x___y"},
        {"sixteen_bytes_ok", " Texture=sixteen_bytes_ok"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTextures({c.name});
        // The last value of the style turns the texture name on; only the polygon's first line is
        // compared.
        const std::string written = styledPolygon({TextureLines::classic, 0, true});
        EXPECT_EQ(written.substr(0, written.find("\r\n")), std::string("  Begin Polygon") + c.suffix);
    }
    std::vector<std::uint8_t> missing = directory({"wall"});
    std::memset(missing.data() + 4, 0xFF, 4);
    setTextureBytes(missing);
    const PolygonStyle named{TextureLines::classic, 0, true};
    EXPECT_EQ(styledPolygon(named).substr(0, 17), "  Begin Polygon\r\n");
    std::vector<std::uint8_t> cut = directory({"wall"});
    // The lump shrinks from 24 to 10 bytes while the name still starts at 8, which leaves "wa". A
    // name cut short by the lump is written as far as it goes, unlike one whose offset is bad.
    cut.resize(cut.size() - 14);  // the lump ends two bytes into the name
    setTextureBytes(cut);
    EXPECT_EQ(styledPolygon(named).substr(0, 28), "  Begin Polygon Texture=wa\r\n");
}

// Each piece of a split face repeats the face's texture lines; a face without any must not
// copy them from the empty buffer (the sanitizer builds caught a null pointer there).
TEST_F(WriterTest, PiecesOfAFaceWithoutTextureLinesHaveNone) {
    // Split at three vertices, the quad a, b, c, d becomes the triangles a, b, c and c, d, a. The
    // numbers carry the default scale and the mirror from SetUp, so an X of zero shows as negative
    // zero.
    const std::string pieces =
        "  Begin Polygon\r\n"
        "    Vertex   -00000.000000,+00000.000000,+00000.000000\r\n"
        "    Vertex   -00086.400002,+00000.000000,+00000.000000\r\n"
        "    Vertex   -00086.400002,+00135.000002,+00000.000000\r\n"
        "  End Polygon\r\n"
        "  Begin Polygon\r\n"
        "    Vertex   -00086.400002,+00135.000002,+00000.000000\r\n"
        "    Vertex   -00000.000000,+00135.000002,+00000.000000\r\n"
        "    Vertex   -00000.000000,+00000.000000,+00000.000000\r\n"
        "  End Polygon\r\n";
    struct Case { const char* name; BspTexInfo ti; int textureCoords; };
    const Case cases[] = {
        {"sky", projection({1, 0, 0}, 0, {0, 1, 0}, 0, 1, 1), 1},
        {"axes parallel: no texture base", projection({1, 0, 0}, 3, {2, 0, 0}, 4), 1},
        {"texture lines off", projection({1, 0, 0}, 0, {0, 1, 0}, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gOptions.textureCoords = c.textureCoords;
        setProjection(c.ti);
        WriterCounts counts;
        EXPECT_EQ(styledPolygon({TextureLines::exact, 3, false}, &counts), pieces);
        // Pieces count as polygons, while the face they came from counts once as split.
        EXPECT_EQ(counts.polygons, 2u);
        EXPECT_EQ(counts.facesSplit, 1u);
    }
}

TEST(T3dStreamReservation, ACommitPastTheReservationIsCaught) {
    if (!kCheckReservations) GTEST_SKIP() << "reservations are checked in debug and sanitizer builds only";
    T3dStream out;
    char* p = out.reserve(8);
    // The argument is the end of what was written, not a length. The eight bytes are never filled
    // in, so only the size of the text is checked.
    out.commit(p + 8);  // exactly the reservation is fine
    EXPECT_EQ(out.text().size(), 8u);
    // The block runs in a child process, so the failed commit ends that process and leaves this
    // stream as it was. The string is matched against what the child prints to stderr.
    EXPECT_DEATH(
        {
            char* q = out.reserve(4);
            out.commit(q + 5);
        },
        "outside the reservation");
}

}  // namespace
