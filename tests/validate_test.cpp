// BspFile::validate on maps broken one way each from a sound one: every index a face or a
// model holds, the edge chain of each face, and which faces are looked at at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bsp/bsp_file.h"
#include "bsp_image.h"
#include "support/load_image.h"

namespace {

// The tables of a map, sound as built: the 64x64 square of BspImage::oneSquare(), whose
// loop 0 -> 1 -> 2 -> 3 -> 0 walks edge 0 backward (reference 0), edge 1 forward, edge 2
// backward (-2) and edge 3 forward.
struct Map {
    // The corners run round the square, so the face's loop visits the vertices in the order of
    // their indices.
    std::vector<std::array<float, 3>> vertices{{0, 0, 0}, {0, 64, 0}, {64, 64, 0}, {64, 0, 0}};
    std::vector<std::array<std::uint16_t, 2>> edges{{1, 0}, {1, 2}, {3, 2}, {3, 0}};
    // As start and end vertices these give 0 to 1 from {1, 0} reversed, 1 to 2, 2 to 3 from {3, 2}
    // reversed, and 3 to 0. Only references above zero walk an edge forward.
    std::vector<std::int32_t> surfEdges{0, 1, -2, 3};
    // The fields are the first surfEdge, the number of edges and the texInfo.
    std::vector<BspImage::Face> faces{{0, 4, 0}};
    // The mipTex is 0, the only valid index while the texture directory holds one name.
    std::vector<BspImage::TexInfo> texInfos{{{1, 0, 0}, 0, {0, -1, 0}, 0, 0, 0}};
    std::vector<std::uint8_t> textureLump = BspImage::textureDirectory({"wall"});
    // After the bounds come the first face and the number of faces.
    std::vector<BspImage::Model> models{{{0, 0, 0}, {64, 64, 0}, 0, 1}};
};

constexpr BspImage::Face kSquare{0, 4, 0};
constexpr BspImage::Face kTwoEdges{0, 2, 0};  // too few edges: invalid wherever it stands

// validate() on the map, loaded as a run would; -1 when it did not even load.
int validated(const Map& m) {
    BspImage image;
    image.rawLump(2, m.textureLump)
        .vertices(m.vertices)
        .texInfos(m.texInfos)
        .faces(m.faces)
        .edges(m.edges)
        .surfEdges(m.surfEdges)
        .models(m.models);
    // A failed load gets its own value, so that it cannot pass for the 0 of a map that validate()
    // refused.
    if (!loadBytes(image.bytes())) return -1;
    return gBsp.validate();
}

struct Case {
    const char* what;
    // It gets a fresh sound map, so a case states just what it breaks.
    std::function<void(Map&)> change;
    // This is the result expected from validated(): 1 for a sound map, 0 for a refused one.
    int valid;
};

void expectValidity(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map m;
        c.change(m);
        EXPECT_EQ(validated(m), c.valid);
    }
}

// Lowest byte first, the order in which the map file stores its integers.
std::vector<std::uint8_t> u32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

TEST(FaceValidity, SoundLoopsInEitherDirection) {
    const std::vector<std::array<float, 3>> triangle{{0, 0, 0}, {0, 64, 0}, {64, 0, 0}};
    expectValidity({
        {"the square as built: reference 0 is edge 0 backward", [](Map&) {}, 1},
        {"the square starting at its third edge", [](Map& m) { m.surfEdges = {-2, 3, 0, 1}; }, 1},
        {"triangle, every edge forward", [&](Map& m) {
             m.vertices = triangle;
             // Edge 0 is a filler that no reference uses, because reference 0 would walk it
             // backward and this case wants forward edges alone.
             m.edges = {{0, 0}, {0, 1}, {1, 2}, {2, 0}};
             m.surfEdges = {1, 2, 3};
             m.faces = {{0, 3, 0}};
         }, 1},
        {"triangle, every edge backward", [&](Map& m) {
             m.vertices = triangle;
             m.edges = {{0, 0}, {0, 1}, {1, 2}, {2, 0}};
             // Reversed edges in reversed order: -3 goes from 0 to 2, -2 from 2 to 1 and -1 from 1
             // to 0.
             m.surfEdges = {-3, -2, -1};
             m.faces = {{0, 3, 0}};
         }, 1},
        {"triangle, mixed, reference 0 walks edge 0 backward", [&](Map& m) {
             m.vertices = triangle;
             m.edges = {{1, 0}, {2, 1}, {2, 0}};  // 0 -> 1 only if edge 0 is walked backward
             // The loop is 0 to 1 by edge 0 reversed, 1 to 2 by edge 1 reversed, and 2 to 0 by
             // edge 2 forward.
             m.surfEdges = {0, -1, 2};
             m.faces = {{0, 3, 0}};
         }, 1},
        {"a face after spare references", [](Map& m) {
             // Both spare references would be invalid in a face. The face's range starts behind
             // them, so the map stays sound: references outside a face's range are not judged.
             m.surfEdges.insert(m.surfEdges.begin(), {INT32_MIN, 99});
             m.faces = {{2, 4, 0}};
         }, 1},
    });
}

// The sums must not be trusted in 32 bits: INT32_MAX - 1 plus 4 would wrap to a negative number
// and slip under an upper bound.
TEST(FaceValidity, IndexRangesOfTheFaceItself) {
    expectValidity({
        {"firstEdge -1", [](Map& m) { m.faces = {{-1, 4, 0}}; }, 0},
        {"firstEdge INT32_MIN", [](Map& m) { m.faces = {{INT32_MIN, 4, 0}}; }, 0},
        {"no edges", [](Map& m) { m.faces = {{0, 0, 0}}; }, 0},
        {"one edge that closes on itself", [](Map& m) {
             // This edge chains and closes perfectly, which leaves the minimum of three edges as
             // the only reason to refuse the face.
             m.edges.push_back({0, 0});
             m.surfEdges.push_back(4);
             m.faces = {{4, 1, 0}};
         }, 0},
        {"two edges, there and back", [](Map& m) {
             // The references go from 1 to 2 and back to 1, a closed chain, so again only the
             // number of edges is wrong.
             m.surfEdges.insert(m.surfEdges.end(), {1, -1});
             m.faces = {{4, 2, 0}};
         }, 0},
        {"range one past the surfEdges", [](Map& m) { m.faces = {{1, 4, 0}}; }, 0},
        {"firstEdge + numEdges wraps past INT32_MAX", [](Map& m) { m.faces = {{INT32_MAX - 1, 4, 0}}; }, 0},
        {"firstEdge INT32_MAX", [](Map& m) { m.faces = {{INT32_MAX, 3, 0}}; }, 0},
        {"numEdges 65535", [](Map& m) { m.faces = {{0, 0xFFFF, 0}}; }, 0},
        {"texInfo equal to texInfoCount", [](Map& m) { m.faces = {{0, 4, 1}}; }, 0},
        {"texInfo 65535", [](Map& m) { m.faces = {{0, 4, 0xFFFF}}; }, 0},
        {"texInfo 1 of two, itself sound", [](Map& m) {
             // With a second entry, index 1 becomes valid; the same index is refused above when
             // there is one entry.
             m.texInfos.push_back(m.texInfos[0]);
             m.faces = {{0, 4, 1}};
         }, 1},
    });
}

TEST(FaceValidity, TextureIndexIsComparedUnsignedWithTheStoredCount) {
    // The value is captured by copy, because the returned function runs after this call has ended.
    auto mip = [](std::int32_t v) { return [v](Map& m) { m.texInfos[0].mipTex = v; }; };
    // As unsigned numbers, mipTex -1 is 0xFFFFFFFF and -2 is 0xFFFFFFFE. Against a count of
    // 0xFFFFFFFF the first is equal and refused, the second is below and accepted. A signed
    // comparison would read that count as -1 and refuse even mipTex 0.
    auto countAndMip = [](std::uint32_t count, std::int32_t v) {
        return [count, v](Map& m) {
            m.textureLump = u32(count);  // the count field alone: test 5 reads nothing else
            m.texInfos[0].mipTex = v;
        };
    };
    expectValidity({
        {"mipTex equal to the texture count", mip(1), 0},
        {"mipTex -1", mip(-1), 0},
        {"mipTex INT32_MIN", mip(INT32_MIN), 0},
        {"mipTex of another texInfo is not the face's", [](Map& m) {
             m.texInfos.push_back(m.texInfos[0]);
             m.texInfos[1].mipTex = 7;
         }, 1},
        {"the face's own texInfo has the bad mipTex", [](Map& m) {
             // The tables match the previous case; the one difference is that the face now uses
             // texInfo 1.
             m.texInfos.push_back(m.texInfos[0]);
             m.texInfos[1].mipTex = 7;
             m.faces = {{0, 4, 1}};
         }, 0},
        {"count 0", countAndMip(0, 0), 0},
        {"count 5, mipTex -1", countAndMip(5, -1), 0},
        {"count 0xFFFFFFFF, mipTex 0", countAndMip(0xFFFFFFFFu, 0), 1},
        {"count 0xFFFFFFFF, mipTex -2", countAndMip(0xFFFFFFFFu, -2), 1},
        {"count 0xFFFFFFFF, mipTex -1", countAndMip(0xFFFFFFFFu, -1), 0},
        {"count 0x80000000, mipTex INT32_MAX", countAndMip(0x80000000u, INT32_MAX), 1},
    });
}

TEST(FaceValidity, ATextureLumpTooShortForItsCountHasNoTextures) {
    // Below 4 bytes there is no whole count, so the number of textures is 0 and even mipTex 0 is
    // out of range. At 4 bytes the count reads as 0xFFFFFFFF and the square is valid.
    for (std::size_t size = 0; size <= 4; ++size) {
        SCOPED_TRACE(std::to_string(size) + " bytes of texture lump");
        Map m;
        // 0xFF bytes: read as a count they would allow every mipTex the square can have.
        m.textureLump.assign(size, 0xFF);
        EXPECT_EQ(validated(m), size == 4 ? 1 : 0);
    }
}

// Each case leaves the other rules intact where it can. Vertex 65535 is used by two edges that
// still chain, so only the vertex range refuses it. Dropping the last reference ends the walk at
// vertex 3 and not at 0. With four edges, 4 and -4 are both one past the end, and INT32_MIN has no
// positive counterpart in 32 bits, so a plain negation cannot turn it into an edge index.
TEST(FaceValidity, TheEdgeLoopMustChainCloseAndStayInsideTheTables) {
    expectValidity({
        {"an end vertex equal to vertexCount", [](Map& m) { m.vertices.pop_back(); }, 0},
        {"the first edge ends at vertexCount", [](Map& m) {
             m.vertices.pop_back();
             m.surfEdges = {-2, 3, 0, 1};  // the loop from 2: 2 -> 3 first
         }, 0},
        {"vertex 65535 in a closed loop", [](Map& m) { m.edges = {{1, 0}, {1, 2}, {0xFFFF, 2}, {0xFFFF, 0}}; }, 0},
        {"an edge that does not start where the last ended", [](Map& m) { m.surfEdges = {0, 1, 3, -2}; }, 0},
        {"chained but not closed", [](Map& m) { m.faces = {{0, 3, 0}}; }, 0},
        {"one edge walked the wrong way", [](Map& m) { m.surfEdges = {0, 1, 2, 3}; }, 0},
        {"edge 4 of 4, forward", [](Map& m) { m.surfEdges = {0, 1, -2, 4}; }, 0},
        {"edge 4 of 4, backward", [](Map& m) { m.surfEdges = {0, 1, -4, 3}; }, 0},
        {"edge 4 of 4 first", [](Map& m) { m.surfEdges = {4, 1, -2, 3}; }, 0},
        {"reference INT32_MIN last", [](Map& m) { m.surfEdges = {0, 1, -2, INT32_MIN}; }, 0},
        {"reference INT32_MIN first", [](Map& m) { m.surfEdges = {INT32_MIN, 1, -2, 3}; }, 0},
        {"reference INT32_MAX", [](Map& m) { m.surfEdges = {0, INT32_MAX, -2, 3}; }, 0},
    });
}

TEST(ModelValidity, FaceRangeMustLieInTheFaceTable) {
    // The table holds one face. An empty range may start at 1, the end of the table, but not at 2.
    // Start 1 with count -1 sums to 0, so the count's sign needs its own check; INT32_MAX twice
    // would wrap to -2 in 32 bits, so the sum alone cannot decide.
    auto model = [](std::int32_t first, std::int32_t count) {
        return [first, count](Map& m) { m.models = {{{0, 0, 0}, {64, 64, 0}, first, count}}; };
    };
    expectValidity({
        {"no models at all", [](Map& m) { m.models.clear(); }, 1},
        {"no faces, firstFace equal to faceCount", model(1, 0), 1},
        {"no faces, firstFace one past faceCount", model(2, 0), 0},
        {"range one past faceCount", model(0, 2), 0},
        {"range starting at faceCount", model(1, 1), 0},
        {"firstFace -1", model(-1, 1), 0},
        {"firstFace -1, no faces", model(-1, 0), 0},
        {"numFaces -1", model(0, -1), 0},
        {"numFaces -1 from face 1: the sum is in range", model(1, -1), 0},
        {"firstFace INT32_MAX", model(INT32_MAX, 1), 0},
        {"numFaces INT32_MAX", model(1, INT32_MAX), 0},
        {"both INT32_MAX", model(INT32_MAX, INT32_MAX), 0},
        {"firstFace INT32_MIN, numFaces INT32_MAX", model(INT32_MIN, INT32_MAX), 0},
    });
}

TEST(ModelValidity, OnlyFacesInsideSomeModelAreExamined) {
    auto layout = [](std::vector<BspImage::Face> faces, std::vector<std::array<std::int32_t, 2>> ranges) {
        // Both lists are copied into the returned function, which outlives the arguments of this
        // call.
        return [faces, ranges](Map& m) {
            m.faces = faces;
            // The built-in model covers face 0 and would have it examined in each layout, so it
            // has to go first.
            m.models.clear();
            for (const auto& r : ranges) m.models.push_back({{0, 0, 0}, {64, 64, 0}, r[0], r[1]});
        };
    };
    // One refused model settles the result: the range {0, 2} over a single face is followed by a
    // sound model, which must not turn the answer back to 1. Faces may be shared between models,
    // and a model without faces examines none.
    expectValidity({
        {"a bad face after the only model", layout({kSquare, kTwoEdges}, {{0, 1}}), 1},
        {"a bad face before the only model", layout({kTwoEdges, kSquare}, {{1, 1}}), 1},
        {"a bad face between two models", layout({kSquare, kTwoEdges, kSquare}, {{0, 1}, {2, 1}}), 1},
        {"a bad face in no model and an empty model", layout({kTwoEdges}, {{0, 0}, {1, 0}}), 1},
        {"the bad face in the second model", layout({kSquare, kTwoEdges}, {{0, 1}, {1, 1}}), 0},
        {"the bad face last of a model's range", layout({kSquare, kSquare, kTwoEdges}, {{0, 3}}), 0},
        {"the bad face in the first model only", layout({kTwoEdges, kSquare}, {{0, 1}, {1, 1}}), 0},
        {"sound models after a bad range", layout({kSquare}, {{0, 1}, {0, 2}, {0, 1}}), 0},
        {"two models sharing one face", layout({kSquare}, {{0, 1}, {0, 1}}), 1},
    });
}

}  // namespace
