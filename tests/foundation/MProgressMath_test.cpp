/*
 * Pins how done and total become a whole percentage, with a zero total giving 0, and when a
 * changed percentage is repainted.
 */
#include <gtest/gtest.h>

#include "foundation/MProgressMath.h"

TEST(MProgressMath, PercentagesDoNotWrapOrPassAHundred) {
    EXPECT_EQ(ProgressPercent(0, 0), 0);
    EXPECT_EQ(ProgressPercent(5, 0), 0);
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(3, 3), 100);
    // done * 100 does not fit 32 bits here.
    EXPECT_EQ(ProgressPercent(3000000000u, 4000000000u), 75);
    EXPECT_EQ(ProgressPercent(4000000000u, 1000u), 100);
    EXPECT_EQ(ProgressPercent(1, 2, 1000), 100);
}

TEST(MProgressMath, SmallRisesAreDeferredBigStepsAndTheEndShowAtOnce) {
    using R = MPercentRepaint;
    // From 10, the rise to 15 may wait but 16 repaints at once. The step from 99 to 100 is
    // immediate although it is only 1, and 100 to 150 needs no repaint because 150 is capped at
    // 100.
    struct Case {
        int current;
        unsigned next;
        bool defer;
        R want;
    } cases[] = {
        {10, 10, true, R::kNone},     {10, 11, true, R::kDeferred}, {10, 15, true, R::kDeferred},
        {10, 16, true, R::kNow},      {10, 20, true, R::kNow},      {99, 100, true, R::kNow},
        {100, 98, true, R::kDeferred}, {10, 11, false, R::kNow},    {100, 150, true, R::kNone},
        {50, 150, true, R::kNow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentRepaintFor(static_cast<uint16_t>(c.current), c.next, c.defer), c.want)
            << c.current << " -> " << c.next;
}
