#include "foundation/MDilText.h"

#include <gtest/gtest.h>

#include "foundation/MIniFile.h"

namespace {

class DilTextTest : public testing::Test {
protected:
    // The default international settings: WIN.INI without [Intl].
    void SetUp() override { theWinIni.DeleteSection("Intl"); }
    // A frame of `chars` characters: a text fits when it is narrower.
    static MTextFits Width(size_t chars) {
        return [chars](const std::string& text) { return text.size() < chars; };
    }
};

TEST_F(DilTextTest, DateShortensStepByStepAsFarAsNeeded) {
    CalTime sunday(0, 0, 0, 13, 12, 1998, 0, 0);
    struct Case {
        size_t width;
        const char* text;
    } cases[] = {
        {100, "Sunday, December 13, 1998"},
        {26, "Sunday, December 13, 1998"},
        {25, "Sun, December 13, 1998"},  // exactly as wide as the frame: shortened too
        {22, "Sun, Dec 13, 1998"},
        {17, "Sun, Dec 13, 98"},
        {3, "Sun, Dec 13, 98"},          // nothing shorter to give
    };
    for (const auto& c : cases) EXPECT_EQ(DilDateText(sunday, Width(c.width)), c.text) << c.width;
}

TEST_F(DilTextTest, ShortenStepLeavesTextWithoutTheLongFormAlone) {
    CalTime may(0, 0, 0, 1, 5, 2003, 0, 0);  // "May" is both the long and the short name
    EXPECT_EQ(ShortenDateText(may, "1 May 2003", "%lM", "%M"), "1 May 2003");
    EXPECT_EQ(ShortenDateText(may, "no date here", "%lW", "%W"), "no date here");
    EXPECT_EQ(ShortenDateText(may, "2003-2003", "%ly", "%y"), "03-2003");
}

TEST_F(DilTextTest, TimeDropsAmPmWhenTooNarrow) {
    CalTime t(0, 5, 14, 1, 1, 2000, 0, 0);
    EXPECT_EQ(DilTimeText(t, Width(100)), "2:05 PM");
    EXPECT_EQ(DilTimeText(t, Width(7)), "2:05");
}

TEST_F(DilTextTest, TimerCountsHoursMinutesSecondsAndWrapsAtADay) {
    EXPECT_EQ(DilTimerText(5 * 60 + 23, Width(100)), "00:05:23");
    EXPECT_EQ(DilTimerText(5 * 60 + 23, Width(8)), "05:23");
    EXPECT_EQ(DilTimerText(24 * 3600 + 61, Width(100)), "00:01:01");
    EXPECT_EQ(DilTimerText(23 * 3600 + 59 * 60 + 59, Width(100)), "23:59:59");
}

}  // namespace
