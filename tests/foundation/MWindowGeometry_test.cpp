#include <gtest/gtest.h>

#include "foundation/MWindowGeometry.h"

TEST(MWindowGeometry, CentresOverTheParentInsideTheScreen) {
    MRect parent{100, 100, 500, 400};
    auto p = CenterWindowPosition(&parent, 200, 100, 1024, 768);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 200);
    EXPECT_EQ(p->y, 200);
    // Pulled back to end at the right and bottom screen edges, and to 0 at the left and top.
    MRect right{900, 700, 1000, 760};
    p = CenterWindowPosition(&right, 300, 200, 1024, 768);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 1024 - 300);
    EXPECT_EQ(p->y, 768 - 200);
    MRect left{-500, -500, -400, -400};
    p = CenterWindowPosition(&left, 300, 200, 1024, 768);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 0);
    EXPECT_EQ(p->y, 0);
    // No visible parent: the middle of the screen.
    p = CenterWindowPosition(nullptr, 200, 100, 1024, 768);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 412);
    EXPECT_EQ(p->y, 334);
    // Larger than the screen: stays where it is.
    EXPECT_FALSE(CenterWindowPosition(nullptr, 2000, 100, 1024, 768));
    EXPECT_FALSE(CenterWindowPosition(&parent, 2000, 100, 1024, 768));
}

TEST(MWindowGeometry, DialogUnitsScaleWithTheFont) {
    EXPECT_EQ(DialogUnitsToPixelsX(4, 6), 6);
    EXPECT_EQ(DialogUnitsToPixelsY(8, 13), 13);
    EXPECT_EQ(DialogUnitsToPixelsX(195, 6), 293);  // 292.5 rounds up
    EXPECT_EQ(DialogUnitsToPixelsY(106, 13), 172);
    EXPECT_EQ(DialogUnitsToPixelsX(0, 7), 0);
}
