// The scale bounds of the kit's convert: which N x 1.35 keeps points in the editor's world and
// axes divided by k in a float, and the 3-digit suggestions, each of which must fit itself.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/t3d/scale_limits.h"

namespace {

TEST(ScaleLimits, TheSuggestionsAreThreeDigitsOnTheSideThatFits) {
    struct Case {
        double coordinate, axis;
        const char* largest;
        const char* smallest;
    };
    const Case cases[] = {
        // 262,144 / (1000 x 1.35) = 194.18; 1 / (FLT_MAX x 1.35) = 2.177e-39.
        {1000, 1, "194", "2.18e-39"},
        // 262,144 / 1.35 = 194,180.7: at 1 unit out, N may be that large.
        {1, 1, "194000", "2.18e-39"},
        // A hostile map far out: the largest N is tiny, in the exponent spelling.
        {1e30, 1, "1.94e-25", "2.18e-39"},
        // 262,144 / (4096 x 1.35) = 47.407; axes of 1/16 allow N down to 1.3605e-40, up to 1.37e-40.
        {4096, 0.0625, "47.4", "1.37e-40"},
        {40000, 1, "4.85", "2.18e-39"},
        {4e6, 1, "0.0485", "2.18e-39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        const ScaleReach reach{c.coordinate, c.axis};
        const std::string largest = largestFittingScale(reach, true);
        const std::string smallest = smallestFittingScale(reach, true);
        EXPECT_EQ(largest, c.largest);
        EXPECT_EQ(smallest, c.smallest);
        EXPECT_TRUE(scaleFits(std::strtof(largest.c_str(), nullptr), reach, true));
        EXPECT_TRUE(scaleFits(std::strtof(smallest.c_str(), nullptr), reach, true));
    }
}

TEST(ScaleLimits, TheWorldsEdgeAndTheFloatRange) {
    // k = 200 x 1.35f; a point exactly at the edge fits, one a little past it does not.
    const double k = double(200.0f * 1.35f);
    EXPECT_TRUE(scaleFits(200, {262144 / k, 1}, true));
    EXPECT_FALSE(scaleFits(200, {262144 / k * (1 + 1e-12), 1}, true));
    // Axes only count with texture lines.
    EXPECT_FALSE(scaleFits(1e-40f, {1, 1}, true));
    EXPECT_TRUE(scaleFits(1e-40f, {1, 1}, false));
    // Nothing fits a vertex that is not a number or infinite; every N fits an empty model.
    for (const double bad : {double(NAN), double(INFINITY)}) {
        EXPECT_FALSE(scaleFits(1, {bad, 1}, true));
        EXPECT_EQ(largestFittingScale({bad, 1}, true), "");
    }
    EXPECT_TRUE(scaleFits(1e30f, {0, 0}, true));
    EXPECT_EQ(smallestFittingScale({0, 0}, true), "");
    EXPECT_EQ(smallestFittingScale({1000, 1}, false), "");
}

}  // namespace
