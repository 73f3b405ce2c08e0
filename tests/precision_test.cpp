// The sixth decimal end to end: which values the program rounds to single precision and which
// it keeps in double. Every expected line was worked out by hand from that rule (Python's float
// for double, struct rounding for single); a program computing in all double or all single
// precision writes other digits in every line below that names a scale or an origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp_image.h"
#include "support/run_binary.h"

namespace {

const std::string kBanner = "\nQuake BSP to Unreal brush converter version 1.0, by Vennaby\n";

// One model, two quads on the same four vertices, walked in opposite directions: face 0 starts
// at vertices 0 1 2 3, face 1 at 0 3 2 1. The coordinates are large enough that a scale one
// single-precision step away moves the sixth decimal. The projections have offsets large
// enough that rounding A, B and A x S to single precision shows in every Origin value.
BspImage twoQuads() {
    BspImage image;
    image.textures({"wall"})
        .vertices({{10000, -3000, 250}, {10000, 7000, 250.5f}, {-1234.5f, 7000, 0}, {-1234.5f, -3000, 0.25f}})
        .texInfos({{{0.8f, 0.6f, 0.1f}, 1234.567f, {-0.6f, 0.8f, 0.3f}, -987.654f, 0, 0},
                   {{0.5f, 0.3333f, 0}, 4000.37f, {0.1f, -0.25f, 2}, -3000.71f, 0, 0}})
        .faces({{0, 4, 0}, {4, 4, 1}})
        .edges({{0, 0}, {0, 1}, {2, 1}, {2, 3}, {0, 3}})
        .surfEdges({1, -2, 3, -4, 4, -3, 2, -1})
        .models({{{-1234.5f, -3000, 0}, {10000, 7000, 250.5f}, 0, 2}});
    return image;
}

std::string convertTwoQuads(const std::vector<std::string>& options) {
    ScratchDir dir;
    EXPECT_TRUE(twoQuads().writeTo((dir / "q.bsp").string()));
    std::vector<std::string> args = options;
    args.push_back("q.bsp");
    const RunResult r = runProgram(args, dir.path());
    EXPECT_EQ(r.console, consoleText("\nConverted 1 model(s).\n" + kBanner));
    EXPECT_EQ(r.status, 255);
    return readFile(dir / "q000.t3d");
}

// With S, T the axes and s0, t0 the offsets: SS, TT, ST summed in double, then rounded to
// single; A = ST t0 - TT s0 and B = SS t0 - ST s0 formed in double and rounded to single; each
// A x S component rounded to single; B x T and the sum in double. Origin = that point mirrored
// and scaled by the single-precision 1.35 in double. For the first face: SS = 1.00999999,
// TT = 1.09000003, ST = 0.0300000012, A = -1375.30774, B = -1034.5675, A x S.x = -1100.24622, so
// Origin X = -1.35 x (-1034.5675 x -0.6 - 1100.24622) = 647.332691 (each value the single
// nearest). All-double arithmetic gives +00647.332607, A and B kept in double
// +00647.332625, the A x S products in double +00647.332680, the origin stored as a single
// +00647.332674, every step in single +00647.332674.
TEST(PrecisionGolden, TextureOriginRoundsAAndBAndEachAxisProductToSingle) {
    EXPECT_EQ(convertTwoQuads({"-t", "-a"}),
              "Begin PolyList\r\n"
              "  Begin Polygon\r\n"
              "    Origin   +00647.332691,-02231.332296,-00604.666416\r\n"
              "    TextureU -00001.080000,+00000.810000,+00000.135000\r\n"
              "    TextureV +00000.810000,+00001.080000,+00000.405000\r\n"
              "    Vertex   +01666.575029,-04050.000072,+00000.337500\r\n"
              "    Vertex   +01666.575029,+09450.000167,+00000.000000\r\n"
              "    Vertex   -13500.000238,+09450.000167,+00338.175006\r\n"
              "    Vertex   -13500.000238,-04050.000072,+00337.500006\r\n"
              "  End Polygon\r\n"
              "  Begin Polygon\r\n"
              "    Origin   +11057.547724,-06964.754376,-02565.568753\r\n"
              "    TextureU -00000.675000,+00000.449955,+00000.000000\r\n"
              "    TextureV -00000.135000,-00000.337500,+00002.700000\r\n"
              "    Vertex   -13500.000238,+09450.000167,+00338.175006\r\n"
              "    Vertex   +01666.575029,+09450.000167,+00000.000000\r\n"
              "    Vertex   +01666.575029,-04050.000072,+00000.337500\r\n"
              "    Vertex   -13500.000238,-04050.000072,+00337.500006\r\n"
              "  End Polygon\r\n"
              "End PolyList\r\n");
}

// -s N scales by the single-precision product of the single N and the single 1.35. For these N
// the double product rounded to single is one step lower: -s 0.01 gives 0.0135000004 (bits
// 0x3C5D2F1B), the double product 0.0134999994 (0x3C5D2F1A), and Vertex X of vertex 0 would
// read +00134.999994 instead of +00135.000004.
TEST(PrecisionGolden, ScaleIsTheSingleProductOfTheReadNumberAndTheDefault) {
    struct Case {
        std::string scale;
        std::string vertex[4];  // the Vertex triple of vertices 0 to 3, with -f
    };
    const Case cases[] = {
        {"0.01",  // 0x3C5D2F1B
         {"+00135.000004,-00040.500001,+00003.375000", "+00135.000004,+00094.500002,+00003.381750",
          "-00016.665750,+00094.500002,+00000.000000", "-00016.665750,-00040.500001,+00000.003375"}},
        {"13",  // 17.5500011 (0x418C6667), not 17.5499992
         {"+175500.011444,-52650.003433,+04387.500286", "+175500.011444,+122850.008011,+04396.275287",
          "-21665.476413,+122850.008011,+00000.000000", "-21665.476413,-52650.003433,+00004.387500"}},
        {"0.67",  // 0.904500067 (0x3F678D51)
         {"+09045.000672,-02713.500202,+00226.125017", "+09045.000672,+06331.500471,+00226.577267",
          "-01116.605333,+06331.500471,+00000.000000", "-01116.605333,-02713.500202,+00000.226125"}},
        {"333",  // 449.550018 (0x43E0C667)
         {"+4495500.183105,-1348650.054932,+112387.504578", "+4495500.183105,+3146850.128174,+112612.279587",
          "-554969.497604,+3146850.128174,+00000.000000", "-554969.497604,-1348650.054932,+00112.387505"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("-s " + c.scale);
        auto v = [&](int k) { return "    Vertex   " + c.vertex[k] + "\r\n"; };
        // Model 0: each face's vertices last to first.
        EXPECT_EQ(convertTwoQuads({"-f", "-s", c.scale, "-a"}),
                  "Begin PolyList\r\n  Begin Polygon\r\n" + v(3) + v(2) + v(1) + v(0) +
                      "  End Polygon\r\n  Begin Polygon\r\n" + v(1) + v(2) + v(3) + v(0) +
                      "  End Polygon\r\nEnd PolyList\r\n");
    }
}

}  // namespace
