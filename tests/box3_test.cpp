// The one box type: grown from empty, made from corners either way round, sides inside.
#include <gtest/gtest.h>

#include "engine/geometry/box3.h"

TEST(Box3, GrowsFromEmptyAndTakesCornersEitherWayRound) {
    Box3 grown;
    EXPECT_FALSE(grown.contains({0, 0, 0}));  // empty: holds nothing, not even the origin
    for (const Vec3 p : {Vec3{4, -1, 2}, Vec3{-2, 3, 2}, Vec3{0, 0, 6}}) grown.expand(p);
    EXPECT_EQ(grown.mins, (Vec3{-2, -1, 2}));
    EXPECT_EQ(grown.maxs, (Vec3{4, 3, 6}));
    EXPECT_EQ(grown.centre(), (Vec3{1, 1, 4}));
    // A model one unit thin comes with its z sides swapped.
    const Box3 thin = Box3::around({-2, 3, 6}, {4, -1, 2});
    EXPECT_EQ(thin.mins, grown.mins);
    EXPECT_EQ(thin.maxs, grown.maxs);
}

TEST(Box3, CountsItsSidesAndTheSlackAsInside) {
    const Box3 box{{0, 0, 0}, {10, 10, 10}};
    struct Case { Vec3 p; double slack; bool inside; };
    const Case cases[] = {{{10, 5, 0}, 0, true},       {{10.05, 5, 5}, 0, false}, {{10.05, 5, 5}, 0.1, true},
                          {{5, -0.2, 5}, 0.1, false}, {{5, 5, 5}, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z << " slack " << c.slack);
        EXPECT_EQ(box.contains(c.p, c.slack), c.inside);
        // A box of one point meets the box exactly where the point lies in it.
        EXPECT_EQ(box.meets(Box3::around(c.p, c.p), c.slack), c.inside);
    }
    EXPECT_TRUE(box.meets(Box3{{10, 10, 10}, {20, 20, 20}}));  // touching at a corner
}
