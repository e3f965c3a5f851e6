/*
 * Checks the calendar time library from several sides: writing and reading dates by format
 * directives, converting date pictures, moving dates by spans, comparing them across zones and
 * turning them to and from epoch seconds. The fixture routes the library's error reports into a
 * shared log and empties the [Intl] settings, so a test can assert a result together with the
 * report that goes with it. Dates are mostly compared as text built from the getters, which keeps
 * the arithmetic tests independent of Format. Some checks run under a scripted clock for one
 * block, and the daylight saving tests set TZ for their own duration.
 */
#include "foundation/CalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "platform/ScriptedServices.h"
#include "resources/TimeStrings.h"

namespace {

// The log is static because the handler is called without an object. It therefore outlives a test,
// and SetUp clears it; a test that counts errors case by case must clear it again itself.
struct ErrorLog {
    static std::vector<std::pair<int, long>>& Items() {
        static std::vector<std::pair<int, long>> v;
        return v;
    }
    static void Handler(int code, long value) { Items().push_back({code, value}); }
};

// Installs a handler that records the library's error reports, and default settings.
class CalTimeTest : public testing::Test {
protected:
    void SetUp() override {
        ErrorLog::Items().clear();
        // The handler goes in before the settings change, so a report caused by that change would
        // land in the log too. The previous handler is kept for TearDown to put back.
        m_old = SetCalTimeErrorHandler(&ErrorLog::Handler);
        UseIntl({});
    }
    void TearDown() override {
        SetCalTimeErrorHandler(m_old);
        theWinIni.DeleteSection("Intl");
    }
    // Makes WIN.INI [Intl] hold exactly these keys, through theWinIni (which sends the change
    // notice itself).
    static void UseIntl(std::map<std::string, std::string> keys) {
        // Deleting the section first drops the keys of an earlier call, so two calls in one test
        // replace each other and do not add up.
        theWinIni.DeleteSection("Intl");
        // A failed ASSERT leaves only this function: the calling test goes on, with the failure
        // recorded.
        for (auto& [k, v] : keys) ASSERT_TRUE(theWinIni.WriteString("Intl", k.c_str(), v.c_str()));
    }
    static const std::vector<std::pair<int, long>>& Errors() { return ErrorLog::Items(); }
    CalTimeErrorHandler m_old = nullptr;
};

// Takes the parts from the largest down, while the constructor takes seconds first. The daylight
// flag is fixed at 0, and a year below 100 still passes through the two-digit window.
CalTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int zone = 0) {
    return CalTime(s, mi, h, d, mo, y, zone, 0);
}

// Reads the value through its getters and not through Format, so a fault in the directives cannot
// hide or imitate a fault in the date.
std::string Ymd(const CalTime& c) {
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", c.GetYear(), c.GetMonth(), c.GetDay(), c.GetHour(),
                  c.GetMinute(), c.GetSecond());
    return b;
}

TEST_F(CalTimeTest, EveryDirectiveWritesItsPart) {
    // Monday 7 March 2005, 14:05:09, US Eastern.
    CalTime t = At(2005, 3, 7, 14, 5, 9, 5);
    // The numbers follow from 7 March 2005. It is day 31 + 28 + 7 = 66, so %w gives (66 - 1) / 7 +
    // 1 = 10, and %j gives 2005 - 1988 = 17. The "l" modifier pads a number or picks the long
    // text, and a second "l" changes nothing. The "o" modifier adds an ordinal ending to numbers
    // and has no effect on texts.
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"%H", "14"}, {"%lH", "14"}, {"%h", "2"}, {"%lh", "02"}, {"%n", "5"}, {"%ln", "05"},
        {"%s", "9"}, {"%ls", "09"}, {"%d", "7"}, {"%ld", "07"}, {"%m", "3"}, {"%lm", "03"},
        {"%w", "10"}, {"%j", "17"}, {"%lj", "17"}, {"%J", "\xE5\xB9\xB3\xE6\x88\x90"},
        {"%y", "05"}, {"%ly", "2005"}, {"%M", "Mar"}, {"%lM", "March"}, {"%W", "Mon"},
        {"%lW", "Monday"}, {"%Z", "Eastern"}, {"%p", "PM"}, {"%lp", " PM"}, {"%%", "%"},
        {"%D", "3/7/05"}, {"%lD", "Monday, March 7, 2005"}, {"%T", "2:05"}, {"%lT", "2:05:09"},
        {"%T %p", "2:05 PM"}, {"%D %T %p\r\n", "3/7/05 2:05 PM\r\n"}, {"%lM, %ly", "March, 2005"},
        {"%lH:%ln:%ls", "14:05:09"}, {"%od of %lM", "7th of March"}, {"%oy", "05th"},
        {"%om", "3rd"}, {"%llm", "03"}, {"%oM %oW %oZ %o%", "Mar Mon Eastern %"}, {"", ""},
        {"plain text", "plain text"},
    };
    for (const Case& c : cases) {
        char buf[80];
        int n = t.Format(buf, sizeof buf, c.format);
        EXPECT_STREQ(buf, c.text) << c.format;
        // The return value counts the characters without the terminator, so an empty format gives
        // 0 although nothing failed.
        EXPECT_EQ(n, static_cast<int>(std::string(c.text).size())) << c.format;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CalTimeTest, NumbersOrdinalsAndHours) {
    // The ending follows the last digit except for 11, 12 and 13, which take "th"; 21, 22 and 23
    // show that the exception does not reach further.
    for (auto [day, text] : std::vector<std::pair<int, const char*>>{
             {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"},
             {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {30, "30th"}, {31, "31st"}}) {
        EXPECT_EQ(At(2001, 1, day).Format("%od"), text);
    }
    // The ordinal of a year is built on its two-digit, zero-padded form: 2011 gives "11th" and
    // 2001 gives "01st".
    EXPECT_EQ(At(2011, 1, 1).Format("%oy"), "11th");
    EXPECT_EQ(At(2001, 1, 1).Format("%oy"), "01st");
    EXPECT_EQ(At(1996, 1, 1).Format("%ly %y"), "1996 96");
    // %j counts from 1988 as zero, and earlier years go negative without an error: 1980 - 1988 =
    // -8.
    EXPECT_EQ(At(1988, 1, 1).Format("%j %lj"), "0 00");
    EXPECT_EQ(At(1980, 1, 1).Format("%j"), "-8");

    struct HourCase {
        int hour;
        const char* text;
    } hours[] = {{0, "12 AM"}, {1, "1 AM"}, {11, "11 AM"}, {12, "12 PM"}, {13, "1 PM"}, {23, "11 PM"}};
    // Hours 0 and 12 both print as 12, so only the AM/PM text tells midnight from noon.
    for (const HourCase& h : hours) EXPECT_EQ(At(2000, 6, 1, h.hour).Format("%h %p"), h.text);
}

TEST_F(CalTimeTest, InvalidDirectivesFailWhole) {
    CalTime t = At(2005, 3, 7);
    // The reported value is the character that could not be taken, or 0 when the format ends
    // inside a directive. Modifiers do not mix: in "%lob" the "o" after "l" is the bad character,
    // in "%old" the "l" after "o".
    struct Case {
        const char* format;
        long badChar;
    } cases[] = {{"a%lob", 'o'}, {"a%old", 'l'}, {"%x", 'x'}, {"date %", 0}, {"%l", 0}, {"%d %q", 'q'}};
    for (const Case& c : cases) {
        // Each case expects exactly one report, so those of the case before must go.
        ErrorLog::Items().clear();
        // The buffer starts with text so that the empty result proves Format cleared it, also
        // where good directives came before the bad one, as in "%d %q".
        char buf[40] = "junk";
        EXPECT_EQ(t.Format(buf, sizeof buf, c.format), 0) << c.format;
        EXPECT_STREQ(buf, "") << c.format;
        ASSERT_EQ(Errors().size(), 1u) << c.format;
        EXPECT_EQ(Errors()[0], std::make_pair(int(kCalErrDirective), c.badChar)) << c.format;
    }
}

TEST_F(CalTimeTest, TextThatDoesNotFitFailsWhole) {
    CalTime t = At(2005, 3, 7, 9, 5, 0);
    char buf[16];
    // "03/07/2005" needs 10 characters and the terminator.
    EXPECT_EQ(t.Format(buf, 11, "%lm/%ld/%ly"), 10);
    EXPECT_STREQ(buf, "03/07/2005");
    // With 10 bytes there is room for 9 characters. "03/07/" takes 6, and the 4 of the year would
    // make 10.
    EXPECT_EQ(t.Format(buf, 10, "%lm/%ld/%ly"), 0);
    EXPECT_STREQ(buf, "");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].first, kCalErrOverflow);
    EXPECT_EQ(Errors()[0].second, 6);  // characters written before the year did not fit

    // A directive's text is never cut to the room left: "Marc" is not a month.
    EXPECT_EQ(t.Format(buf, 5, "%lM"), 0);
    // "March" needs 5 characters and the terminator, one byte more than the 5 given.
    EXPECT_STREQ(buf, "");
    // A nested expansion that fails fails the whole format.
    EXPECT_EQ(t.Format(buf, 12, "%lD"), 0);
    EXPECT_STREQ(buf, "");
    // The long date "Monday, March 7, 2005" has 21 characters, so it fails inside the brackets,
    // and the "[" already written is dropped with it.
    EXPECT_EQ(t.Format(buf, 16, "[%lD]"), 0);
    EXPECT_STREQ(buf, "");
    // No room at all.
    EXPECT_EQ(t.Format(buf, 1, "x"), 0);
    // The empty text does fit into one byte. Its length is 0 as well, so the return value alone
    // does not tell this case from the failure before it.
    EXPECT_EQ(t.Format(buf, 1, ""), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(CalTimeTest, TwentyFourHourClockAndAmPmTexts) {
    CalTime t = At(2005, 3, 7, 14, 5, 9);
    CalTime morning = At(2005, 3, 7, 9, 5, 9);

    UseIntl({{"iTime", "1"}});
    EXPECT_EQ(t.Format("%T"), "14:05");
    EXPECT_EQ(morning.Format("%T%lp|%p|"), "9:05||");  // no AM/PM texts, and no space either
    EXPECT_EQ(morning.Format("%lT"), "9:05:09");

    // Here iTLZero pads the hour, sTime replaces the colon and s2359 gives the text. The morning
    // hour 9 shows that the 24-hour clock does not choose between two texts.
    UseIntl({{"iTime", "1"}, {"iTLZero", "1"}, {"sTime", "."}, {"s2359", "Uhr"}});
    EXPECT_EQ(morning.Format("%T %p"), "09.05 Uhr");  // 24-hour: always the PM text
    EXPECT_EQ(morning.Format("%lT%lp"), "09.05.09 Uhr");

    // iTime is no longer among the keys, so the 12-hour clock is back: 14:05 prints as 2:05 with
    // the afternoon text.
    UseIntl({{"s1159", "vorm."}, {"s2359", "nachm."}});
    EXPECT_EQ(morning.Format("%T %p"), "9:05 vorm.");
    EXPECT_EQ(t.Format("%T%lp"), "2:05 nachm.");

    UseIntl({{"s1159", "morning-text-of-twenty"}});  // cut to 14 characters
    EXPECT_EQ(GetCalTimeIntl().am, "morning-text-o");
}

TEST_F(CalTimeTest, DatePicturesConvertToDirectives) {
    // The room counts characters of the result without a terminator: "%ly-%lm-%ld" has 11 and
    // passes with 11 but not with 10. A directive that does not fit empties the result, while
    // plain text is merely cut. The length of a run picks the form: "d" and "dd" are the day,
    // "ddd" and "dddd" the weekday. A single "G" gives %J, "GG" gives nothing, and a doubled quote
    // inside quoted text disappears.
    struct Case {
        const char* picture;
        int room;
        const char* directives;
    } cases[] = {
        {"M/d/yy", 15, "%m/%d/%y"},
        {"dddd, MMMM d, yyyy", 31, "%lW, %lM %d, %ly"},
        {"dd.MM.yyyy", 15, "%ld.%lm.%ly"},
        {"d 'de' MMMM", 31, "%d de %lM"},
        {"ddd d MMM yyy", 31, "%W %d %M %y"},
        {"w W ww", 31, "%W %W %lW"},
        {"GG nn G", 31, " %lj %J"},
        {"yyyy-MM-dd", 11, "%ly-%lm-%ld"},
        {"yyyy-MM-dd", 10, ""},              // the last directive does not fit: nothing
        {"d-M 'is the day'", 15, "%d-%m is the da"},  // text past the room is dropped
        {"'%D' d", 15, "%%D %d"},            // a percent sign stays text
        {"'it''s' d", 15, "its %d"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertDatePicture(c.picture, c.room), c.directives) << c.picture;

    UseIntl({{"sShortDate", "dd.MM.yyyy"}, {"sLongDate", "d. MMMM yyyy"}});
    CalTime t = At(2005, 3, 7);
    EXPECT_EQ(t.Format("%D|%lD"), "07.03.2005|7. March 2005");
    // The quoted percent signs are doubled in the conversion, so the expansion prints them. Left
    // single, the %D in the picture would be read as a directive naming the very picture it stands
    // in.
    UseIntl({{"sShortDate", "'%D%T' d"}});
    EXPECT_EQ(t.Format("%D"), "%D%T 7");
}

TEST_F(CalTimeTest, ChangeNoticeRereadsOnlyForIntl) {
    CalTime t = At(2005, 3, 7, 14, 5);
    EXPECT_EQ(t.Format("%D"), "3/7/05");
    // Another program changes WIN.INI: the settings are read once, not at every format.
    std::string winIni = theWinIni.GetFullPath();
    // Writes to the file by its path, past theWinIni, so no change notice goes out and the
    // settings already read stay in force until CalTimeIniChanged is called.
    ASSERT_TRUE(WriteProfileString(winIni, "Intl", "sShortDate", "yyyy-MM-dd"));
    EXPECT_EQ(t.Format("%D"), "3/7/05");
    CalTimeIniChanged("Extensions");
    EXPECT_EQ(t.Format("%D"), "3/7/05");
    // The section name is matched without regard to case. A notice for another section, as above,
    // causes no new reading.
    CalTimeIniChanged("intl");
    EXPECT_EQ(t.Format("%D"), "2005-03-07");
    ASSERT_TRUE(WriteProfileString(winIni, "Intl", "sShortDate", "d.M.yy"));
    // A null section stands for a change anywhere, so it must reread as well.
    CalTimeIniChanged(nullptr);
    EXPECT_EQ(t.Format("%D"), "7.3.05");
    // A write through theWinIni takes effect at once.
    ASSERT_TRUE(theWinIni.WriteString("intl", "sShortDate", "d/M/yyyy"));
    EXPECT_EQ(t.Format("%D"), "7/3/2005");
    // Initializing again must leave the settings of WIN.INI in force and not fall back to the
    // defaults.
    InitCalTimeLibrary();
    EXPECT_EQ(GetCalTimeIntl().shortDate, "%d/%m/%ly");
}

TEST_F(CalTimeTest, ArithmeticAcrossMonthEndsAndYears) {
    // A span of months alone clamps to the end of the month: 31 January plus one month is 28
    // February 1997. With an hour added, 31 February stays 3 days past the 28th and becomes 3
    // March. 60 weeks are 420 days, that is the 366 of 2000 and 54 more, which ends on 24 February
    // 2001. The 36524 days back to 1900 are 100 times 365 plus 24 leap days, as 1900 has none.
    struct Case {
        CalTime start;
        RelTime span;
        const char* expected;
    } cases[] = {
        {At(1997, 1, 15), RelTime(kUnitYears, -1), "1996-01-15 00:00:00"},
        {At(1997, 3, 31), RelTime(kUnitMonths, -1), "1997-02-28 00:00:00"},
        {At(1996, 3, 31), RelTime(kUnitMonths, -1), "1996-02-29 00:00:00"},
        {At(1997, 1, 31), RelTime(kUnitMonths, 1), "1997-02-28 00:00:00"},
        {At(1996, 2, 29), RelTime(kUnitYears, 1), "1997-02-28 00:00:00"},
        {At(1996, 2, 29), RelTime(kUnitYears, 4), "2000-02-29 00:00:00"},
        {At(1996, 2, 29), RelTime(kUnitYears, 104), "2100-02-28 00:00:00"},
        {At(1997, 1, 15), RelTime(kUnitMonths, -12), "1996-01-15 00:00:00"},
        {At(1997, 1, 15), RelTime(kUnitMonths, -13), "1995-12-15 00:00:00"},
        {At(1997, 12, 15), RelTime(kUnitMonths, 1), "1998-01-15 00:00:00"},
        {At(1997, 12, 31, 23, 59, 59), RelTime(1), "1998-01-01 00:00:00"},
        {At(1998, 1, 1), RelTime(-1), "1997-12-31 23:59:59"},
        {At(2000, 2, 28, 12), RelTime(kUnitDays, 1), "2000-02-29 12:00:00"},
        {At(1900, 2, 28, 12), RelTime(kUnitDays, 1), "1900-03-01 12:00:00"},
        {At(2000, 3, 1), RelTime(kUnitHours, -1), "2000-02-29 23:00:00"},
        {At(2000, 1, 1), RelTime(kUnitWeeks, 60), "2001-02-24 00:00:00"},
        {At(2000, 1, 1), RelTime(kUnitDays, -36524), "1900-01-01 00:00:00"},
        {At(2000, 1, 1), RelTime(kUnitMinutes, 90), "2000-01-01 01:30:00"},
        {At(2000, 1, 1), RelTime(kUnitSeconds, -3601), "1999-12-31 22:59:59"},
        // Months and hours together do not clamp: the days past February carry into March.
        {At(1997, 1, 31), RelTime(kUnitMonths, 1) + RelTime(kUnitHours, 1), "1997-03-03 01:00:00"},
        {At(1996, 1, 31), RelTime(kUnitMonths, 1) + RelTime(kUnitHours, 1), "1996-03-02 01:00:00"},
    };
    for (Case& c : cases) {
        CalTime before = c.start;
        CalTime moved = c.start + c.span;
        EXPECT_EQ(Ymd(moved), c.expected) << Ymd(before);
        EXPECT_EQ(Ymd(c.start), Ymd(before));  // operator+ leaves the operand
    }
    CalTime t = At(2000, 1, 31);
    // Add and Subtract change the value itself and can be chained: 31 January clamps to 29
    // February 2000, and 29 days back is 31 January again.
    t.Add(RelTime(kUnitMonths, 1)).Subtract(RelTime(kUnitDays, 29));
    EXPECT_EQ(Ymd(t), "2000-01-31 00:00:00");
    CalTime same = At(2000, 5, 5, 5, 5, 5);
    same.Add(RelTime());
    EXPECT_EQ(Ymd(same), "2000-05-05 05:05:05");
}

TEST_F(CalTimeTest, WeekdaysAndDayCounts) {
    struct Case {
        // Weekdays run from 0 for Sunday, and the day of the year starts at 1. Dates before the
        // calendar reform are counted by Gregorian rules too: 14 September 1752 is 244 + 14 = 258.
        int y, m, d, weekday, dayOfYear;
    } cases[] = {
        {1970, 1, 1, 4, 1},   {1900, 1, 1, 1, 1},   {2000, 1, 1, 6, 1},
        {2000, 2, 29, 2, 60}, {2000, 3, 1, 3, 61},  {2000, 12, 31, 0, 366},
        {1999, 12, 31, 5, 365}, {2024, 2, 29, 4, 60}, {1600, 3, 1, 3, 61},
        {2100, 3, 1, 1, 60},  {1752, 9, 14, 4, 258},
    };
    for (const Case& c : cases) {
        CalTime t = At(c.y, c.m, c.d);
        EXPECT_EQ(t.GetWeekday(), c.weekday) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(t.GetDayOfYear(), c.dayOfYear) << c.y << "-" << c.m << "-" << c.d;
    }
    // Every day of two centuries follows the one before it.
    CalTime t = At(1900, 1, 1, 12);
    int weekday = t.GetWeekday();
    // The two centuries from 1900 have 200 times 365 days and 49 leap days, 73049 in all. The
    // remaining 51 steps lead from 1 January to 21 February 2100, across the century year 2000,
    // which is a leap year.
    for (int i = 0; i < 73100; ++i) {
        t.Add(RelTime(kUnitDays, 1));
        weekday = (weekday + 1) % 7;
        ASSERT_EQ(t.GetWeekday(), weekday) << Ymd(t);
    }
    EXPECT_EQ(Ymd(t), "2100-02-21 12:00:00");

    // Weeks are counted from 1 January whatever its weekday: day 7 is still in week 1, day 8 opens
    // week 2, and day 365 falls in week 364 / 7 + 1 = 53.
    CalTime week = At(2005, 1, 7);
    EXPECT_EQ(week.GetWeekOfYear(), 1);
    EXPECT_EQ(At(2005, 1, 8).GetWeekOfYear(), 2);
    EXPECT_EQ(At(2005, 12, 31).GetWeekOfYear(), 53);
}

TEST_F(CalTimeTest, LeapYearsAndMonthLengths) {
    CalTime t = At(2004, 6, 1);
    struct Case {
        int year, leap, days;
    } cases[] = {{1900, 0, 365}, {2000, 1, 366}, {2004, 1, 366}, {2100, 0, 365}, {2400, 1, 366}, {1997, 0, 365}};
    for (const Case& c : cases) {
        EXPECT_EQ(t.IsLeapYear(c.year), c.leap) << c.year;
        EXPECT_EQ(t.GetDaysInYear(c.year), c.days) << c.year;
        EXPECT_EQ(t.GetDaysInMonth(2, c.year), c.leap ? 29 : 28) << c.year;
    }
    // Without arguments the value's own month and year count, here June 2004. With a month alone
    // the year is still its own, so February has 29 days.
    EXPECT_EQ(t.IsLeapYear(), 1);
    EXPECT_EQ(t.GetDaysInMonth(), 30);
    EXPECT_EQ(t.GetDaysInMonth(1), 31);
    EXPECT_EQ(t.GetDaysInMonth(2), 29);
    EXPECT_TRUE(Errors().empty());

    // A bad argument gives -1 and one report carrying that argument. The reports keep the order of
    // the calls.
    EXPECT_EQ(t.GetDaysInMonth(13), -1);
    EXPECT_EQ(t.IsLeapYear(-4), -1);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], std::make_pair(int(kCalErrMonth), 13L));
    EXPECT_EQ(Errors()[1], std::make_pair(int(kCalErrYear), -4L));
}

TEST_F(CalTimeTest, PartConstructionChecksEachPart) {
    // The day is checked against the length of its month, so it can only come after month and
    // year: day 40 in month 13 reports the month. Zones count hours west of Greenwich; 12 and -14
    // are refused, while -13 is accepted further down.
    struct Case {
        int s, mi, h, d, mo, y, zone, code;
        long value;
    } cases[] = {
        {60, 0, 0, 1, 1, 2000, 0, kCalErrSecond, 60}, {0, -1, 0, 1, 1, 2000, 0, kCalErrMinute, -1},
        {0, 0, 24, 1, 1, 2000, 0, kCalErrHour, 24},   {0, 0, 0, 1, 13, 2000, 0, kCalErrMonth, 13},
        {0, 0, 0, 1, 0, 2000, 0, kCalErrMonth, 0},    {0, 0, 0, 1, 1, -1, 0, kCalErrYear, -1},
        {0, 0, 0, 30, 2, 2000, 0, kCalErrDay, 30},    {0, 0, 0, 29, 2, 1900, 0, kCalErrDay, 29},
        {0, 0, 0, 0, 1, 2000, 0, kCalErrDay, 0},      {0, 0, 0, 31, 4, 2000, 0, kCalErrDay, 31},
        {0, 0, 0, 1, 1, 2000, 12, kCalErrZone, 12},   {0, 0, 0, 1, 1, 2000, -14, kCalErrZone, -14},
        // The first failing check is the one reported.
        {61, 61, 25, 40, 13, -1, 99, kCalErrSecond, 61},
        {0, 0, 0, 40, 13, 2000, 0, kCalErrMonth, 13},
    };
    for (const Case& c : cases) {
        ErrorLog::Items().clear();
        // A fresh value for each case, unlike any of the refused parts, shows that Set writes
        // nothing until all its checks have passed.
        CalTime t = At(1999, 7, 4, 1, 2, 3);
        EXPECT_FALSE(t.Set(c.s, c.mi, c.h, c.d, c.mo, c.y, c.zone, 0));
        EXPECT_EQ(Ymd(t), "1999-07-04 01:02:03");  // unchanged
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], std::make_pair(c.code, c.value));
    }
    CalTime t = At(1999, 7, 4);
    EXPECT_TRUE(t.Set(59, 59, 23, 29, 2, 2000, -13, 1));
    EXPECT_EQ(Ymd(t), "2000-02-29 23:59:59");
    EXPECT_EQ(t.GetZone(), -13);
    EXPECT_TRUE(t.IsDaylight());
    // The text has the opposite sign of the zone: -13 hours west reads as 13 hours ahead.
    EXPECT_EQ(t.Format("%Z"), "GMT+13");

    // Parts not given come from the current local time, the zone from the system's.
    {
        MScriptedClock clock(834796800 + 13 * 3600 + 7 * 60 + 9);  // 15 June 1996 13:07:09 UTC
        // The clock takes its offset in seconds east, CalTime in hours west, so -18000 becomes
        // zone 5 and 13:07:09 UTC becomes 08:07:09 local time.
        clock.SetZone(-5 * 3600, false);                          // 5 hours west
        CalTime partly(kCalTimeNotGiven, kCalTimeNotGiven, kCalTimeNotGiven, 1, 1, 2000);
        EXPECT_EQ(Ymd(partly), "2000-01-01 08:07:09");
        EXPECT_EQ(partly.GetZone(), 5);
        EXPECT_FALSE(partly.IsDaylight());
        // Only the month is left open, and it comes from the clock as June, which makes day 30 the
        // last one allowed.
        CalTime yearOnly(0, 0, 0, 30, kCalTimeNotGiven, 2001);
        EXPECT_EQ(Ymd(yearOnly), "2001-06-30 00:00:00");
        ErrorLog::Items().clear();
        CalTime refused(0, 0, 0, 31, kCalTimeNotGiven, 2001);  // June has 30 days
        EXPECT_EQ(Ymd(refused), "1996-06-15 08:07:09");          // a refused first setting holds now
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], std::make_pair(int(kCalErrDay), 31L));
    }

    // Julian dates move to the Gregorian calendar.
    CalTime julian(0, 0, 0, 5, 10, 1582, 0, 0, 1);
    EXPECT_EQ(Ymd(julian), "1582-10-15 00:00:00");
    CalTime julian2(0, 0, 0, 19, 2, 1900, 0, 0, 1);
    EXPECT_EQ(Ymd(julian2), "1900-03-03 00:00:00");
    CalTime julian3(0, 0, 0, 1, 3, 1900, 0, 0, 1);
    EXPECT_EQ(Ymd(julian3), "1900-03-14 00:00:00");
}

TEST_F(CalTimeTest, TwoDigitYearWindow) {
    // The window moves with the current year, so the limits are computed from it. It spans exactly
    // 100 years, from Y - 50 to Y + 49, and each two-digit year therefore has one place in it.
    int Y = CalTime().GetYear();
    for (int y = 0; y < 100; ++y) {
        int w = CalTime::WindowYear(y);
        EXPECT_EQ(w % 100, y);
        EXPECT_GE(w, Y - 50) << y;
        EXPECT_LE(w, Y + 49) << y;
    }
    {
        MScriptedClock clock(834796800);  // 15 June 1996
        struct Case {
            int year, windowed;
        } cases[] = {{46, 1946}, {45, 2045}, {99, 1999}, {0, 2000}, {96, 1996}, {100, 100}, {1996, 1996}, {2070, 2070}};
        // In 1996 the window runs from 1946 to 2045, so 46 and 45 lie at its two ends. Years from
        // 100 up are taken as they stand.
        for (const Case& c : cases) EXPECT_EQ(CalTime::WindowYear(c.year), c.windowed) << c.year;
        EXPECT_EQ(At(45, 1, 1).GetYear(), 2045);
        EXPECT_EQ(At(46, 1, 1).GetYear(), 1946);
        CalTime t = At(2000, 1, 1);
        EXPECT_EQ(t.IsLeapYear(0), 1);   // 2000
        EXPECT_EQ(t.IsLeapYear(0), 1);
        EXPECT_EQ(t.GetDaysInMonth(2, 0), 29);
        // The window applies to the year argument of these queries as well: 47 means 1947, which
        // is no leap year.
        EXPECT_EQ(t.GetDaysInMonth(2, 47), 28);
        EXPECT_EQ(t.GetDaysInMonth(2, 48), 29);  // 1948
        CalTime now;
        EXPECT_EQ(Ymd(now), "1996-06-15 00:00:00");
    }
    EXPECT_EQ(CalTime::WindowYear(100), 100);
    EXPECT_EQ(CalTime::WindowYear(1996), 1996);
    EXPECT_EQ(At(Y % 100, 1, 1).GetYear(), Y);
}

TEST_F(CalTimeTest, ComparisonsWorkInGreenwichTime) {
    // GMT is the local hour plus the zone: 12 + 5, 17 + 0 and 18 - 1 all give 17:00.
    CalTime eastern = At(2000, 1, 1, 12, 0, 0, 5);
    CalTime london = At(2000, 1, 1, 17, 0, 0, 0);
    CalTime berlin = At(2000, 1, 1, 18, 0, 0, -1);
    EXPECT_TRUE(eastern.IsEqual(london));
    EXPECT_TRUE(berlin.IsEqual(eastern));
    EXPECT_FALSE(eastern.IsBefore(london));
    EXPECT_TRUE(At(2000, 1, 1, 12, 0, 1, 5).IsBefore(At(2000, 1, 1, 17, 0, 2, 0)));
    EXPECT_TRUE(At(1999, 12, 31, 23).IsBefore(At(2000, 1, 1)));
    EXPECT_FALSE(At(2000, 1, 1).IsBefore(At(1999, 12, 31, 23)));
    CalTime gmt = At(1999, 12, 31, 22, 0, 0, -5).ToGMT();
    EXPECT_EQ(Ymd(gmt), "1999-12-31 17:00:00");

    // The result is this value minus the argument. From 28 February 06:00 to 1 March 12:00 in a
    // leap year it is 2 days and 6 hours, 54 hours.
    RelTime d = At(2000, 3, 1, 12).Difference(At(2000, 2, 28, 6));
    EXPECT_EQ(d.GetValue(kUnitHours), 54.0);
    EXPECT_EQ(At(2001, 1, 1).Difference(At(2000, 1, 1)).GetValue(kUnitDays), 366.0);
    EXPECT_EQ(At(2000, 1, 1).Difference(At(2001, 1, 1, 0, 0, 30)).GetValue(kUnitSeconds), -366.0 * 86400 - 30);
}

TEST_F(CalTimeTest, RelTimeUnitsAndSums) {
    struct Case {
        // A span keeps months apart from hours and seconds. Seconds beyond whole hours are carried
        // and the rest has the same sign: 7322 is 2 hours and 122 seconds, -61 minutes is -1 hour
        // and -60 seconds. Two billion years are 24 billion months, which would not fit in 32
        // bits.
        int unit;
        int32_t count;
        int32_t seconds;
        int64_t hours, months;
    } cases[] = {
        {kUnitSeconds, 7322, 122, 2, 0}, {kUnitSeconds, -7322, -122, -2, 0}, {kUnitMinutes, 125, 300, 2, 0},
        {kUnitMinutes, -61, -60, -1, 0}, {kUnitHours, 5, 0, 5, 0},          {kUnitDays, 3, 0, 72, 0},
        {kUnitWeeks, -2, 0, -336, 0},    {kUnitMonths, 14, 0, 0, 14},        {kUnitYears, -2, 0, 0, -24},
        {kUnitYears, 2000000000, 0, 0, 24000000000LL},
    };
    for (const Case& c : cases) {
        RelTime r(c.unit, c.count);
        EXPECT_EQ(r.GetSeconds(), c.seconds) << c.unit << " " << c.count;
        EXPECT_EQ(r.GetHours(), c.hours) << c.unit << " " << c.count;
        EXPECT_EQ(r.GetMonths(), c.months) << c.unit << " " << c.count;
    }
    EXPECT_TRUE(Errors().empty());
    // An unknown unit leaves a zero span, and GetValue answers a unit it refuses with -1. Both
    // report, hence two errors.
    RelTime bad(7, 5);
    EXPECT_TRUE(bad.IsZero());
    EXPECT_EQ(bad.GetValue(5), -1);
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], std::make_pair(int(kCalErrUnit), 7L));

    RelTime a(kUnitSeconds, 3000);
    // Sums carry as well: 3000 + 1000 = 4000 seconds, that is one hour and 400 seconds.
    a.Add(RelTime(kUnitSeconds, 1000));
    EXPECT_EQ(a.GetHours(), 1);
    EXPECT_EQ(a.GetSeconds(), 400);
    EXPECT_TRUE((a - RelTime(4000)).IsZero());
    EXPECT_TRUE(a.Negate().IsEqual(RelTime(-4000)));
    EXPECT_TRUE((RelTime(kUnitDays, 1) + RelTime(kUnitMonths, 2)).IsEqual(RelTime(kUnitMonths, 2) + RelTime(kUnitHours, 24)));
    EXPECT_EQ(RelTime(kUnitDays, 3).GetValue(kUnitWeeks), 3.0 / 7);
    // A month has no fixed number of days, so the months of a span add nothing when it is read in
    // days.
    EXPECT_EQ(RelTime(kUnitMonths, 3).GetValue(kUnitDays), 0.0);
    EXPECT_EQ(RelTime(90).GetValue(kUnitMinutes), 1.5);
}

// A zone with daylight saving, given as a rule so that no zone database is needed.
class CalTimeZoneTest : public CalTimeTest {
protected:
    void SetUp() override {
        CalTimeTest::SetUp();
        const char* tz = std::getenv("TZ");
        // Remembers whether TZ was set at all, since an empty TZ and a missing one are different
        // states to restore. The text is copied before setenv, which may invalidate the pointer
        // from getenv.
        m_hadTz = tz != nullptr;
        if (tz) m_tz = tz;
        // The rule means five hours west, with daylight saving from the second Sunday of March to
        // the first Sunday of November. The C library applies it to any year, and tzset makes it
        // take notice.
        setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz) setenv("TZ", m_tz.c_str(), 1);
        else unsetenv("TZ");
        // The C library must see the restored zone before other tests convert local times.
        tzset();
        CalTimeTest::TearDown();
    }
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(CalTimeZoneTest, EpochValuesRoundTripInLocalTime) {
    struct Case {
        time_t epoch;
        const char* local;
        bool daylight;
    } cases[] = {
        {0, "1969-12-31 19:00:00", false},
        {962409600, "2000-06-30 20:00:00", true},        // 2000-07-01 00:00 UTC
        {4102444800LL, "2099-12-31 19:00:00", false},     // past 2038
        {-2208988800LL, "1899-12-31 19:00:00", false},
    };
    for (const Case& c : cases) {
        CalTime t(c.epoch);
        EXPECT_EQ(Ymd(t), c.local);
        EXPECT_EQ(t.IsDaylight(), c.daylight);
        // The zone stays 5 in summer too; the extra hour is carried by the daylight flag alone. 1
        // July 2000 00:00 UTC is therefore 20:00 local time and not 19:00.
        EXPECT_EQ(t.GetZone(), 5);
        EXPECT_EQ(t.GetTime(), c.epoch) << c.local;
    }
    // A summer date given without daylight saving (or moved there from winter) still converts
    // to its own local time, not one hour off.
    CalTime summer(0, 0, 20, 30, 6, 2000, 5, 0);
    EXPECT_EQ(summer.GetTime(), 962409600);
    CalTime winter(962409600 - 180 * 86400);
    winter.Add(RelTime(kUnitDays, 180));  // 19:00 of a winter day to 19:00 of a summer one
    EXPECT_EQ(Ymd(winter), "2000-06-30 19:00:00");
    // The added days keep the clock reading at 19:00, but in June that is 23:00 UTC, one hour
    // before the epoch value the test started from.
    EXPECT_EQ(winter.GetTime(), 962409600 - 3600);
    // In the hour that occurs twice the flag decides.
    CalTime first(0, 30, 1, 5, 11, 2000, 5, 1), second(0, 30, 1, 5, 11, 2000, 5, 0);
    // 5 November 2000 is the day the clocks go back. 01:30 with the flag is 05:30 UTC and without
    // it 06:30 UTC.
    EXPECT_EQ(second.GetTime() - first.GetTime(), 3600);
}

TEST_F(CalTimeTest, ParseReadsWhatFormatWrites) {
    // Parts that the format does not name keep the value's own (here 1980-06-06 06:06:06).
    struct Case {
        const char* format;
        CalTime value;
        const char* expected;
    } cases[] = {
        {"%D", At(2005, 3, 7), "2005-03-07 06:06:06"},
        {"%lD", At(1999, 12, 31), "1999-12-31 06:06:06"},
        {"%D %T %p", At(2005, 3, 7, 23, 59), "2005-03-07 23:59:06"},
        {"%D %T %p", At(2005, 3, 7, 0, 1), "2005-03-07 00:01:06"},
        {"%D %T %p", At(2005, 3, 7, 12, 30), "2005-03-07 12:30:06"},
        {"%lm/%ld/%ly %lH:%ln:%ls", At(1970, 1, 1, 0, 0, 0), "1970-01-01 00:00:00"},
        {"%od %lM %ly, %lT%lp", At(2021, 11, 22, 18, 7, 45), "2021-11-22 18:07:45"},
        {"%W %M %d %ly %H:%ln:%ls %Z", At(2012, 2, 29, 13, 14, 15, 5), "2012-02-29 13:14:15"},
        {"%j %J %m-%d", At(2010, 10, 10), "2010-10-10 06:06:06"},
    };
    for (const Case& c : cases) {
        std::string text = c.value.Format(c.format);
        // The target differs from the written values in its parts, so a part that Parse fails to
        // set shows up as a 6 or 1980. With %j the year comes back as 1988 + 22 = 2010.
        CalTime back = At(1980, 6, 6, 6, 6, 6);
        ASSERT_TRUE(back.Parse(text, c.format)) << c.format << " " << text;
        EXPECT_EQ(Ymd(back), c.expected) << c.format << " " << text;
    }
    CalTime zoned = At(1980, 6, 6);
    // The second "GMT+3" is plain text in the format and must only match; the zone comes from
    // "Pacific" alone.
    ASSERT_TRUE(zoned.Parse("Pacific GMT+3", "%Z GMT+3"));
    EXPECT_EQ(zoned.GetZone(), 8);
    // Reading reverses the sign just as writing does: three hours behind Greenwich is zone 3.
    ASSERT_TRUE(zoned.Parse("GMT-3", "%Z"));
    EXPECT_EQ(zoned.GetZone(), 3);
}

TEST_F(CalTimeTest, ParseAcceptsWhatPeopleTypeAndRefusesTheRest) {
    CalTime t = At(1980, 6, 6, 6, 6, 6);
    ASSERT_TRUE(t.Parse(" 3/7/2005 ", "%D"));
    EXPECT_EQ(Ymd(t), "2005-03-07 06:06:06");  // the time is left as it was
    ASSERT_TRUE(t.Parse("12/25/97", "%D"));
    // Compared with the window and not with a fixed year, because the century for 97 depends on
    // the year in which the test runs.
    EXPECT_EQ(t.GetYear(), CalTime::WindowYear(97));
    ASSERT_TRUE(t.Parse("7 MARCH 2005", "%d %lM %ly"));
    EXPECT_EQ(t.GetMonth(), 3);
    // %lM accepts the short name as well as the long one, and case does not matter.
    ASSERT_TRUE(t.Parse("7 dec 2005", "%d %lM %ly"));
    EXPECT_EQ(t.GetMonth(), 12);
    ASSERT_TRUE(t.Parse("2:05 pm", "%T %p"));
    EXPECT_EQ(t.GetHour(), 14);
    ASSERT_TRUE(t.Parse("12:05 AM", "%T %p"));
    EXPECT_EQ(t.GetHour(), 0);
    ASSERT_TRUE(t.Parse("9:15", "%T %p"));  // no AM/PM typed: the hour as written
    EXPECT_EQ(t.GetHour(), 9);
    ASSERT_TRUE(t.Parse("22nd of May", "%od of %lM"));
    EXPECT_EQ(t.GetDay(), 22);

    CalTime keep = At(1980, 6, 6, 6, 6, 6);
    const char* bad[][2] = {
        {"2/30/2005", "%D"},   {"13/1/2005", "%D"}, {"3/7/2005 x", "%D"}, {"3-7-2005", "%D"},
        {"", "%D"},            {"Foo 7", "%M %d"},  {"25:00", "%H:%ln"},  {"13:00 PM", "%T %p"},
        {"3/7/2005", "%D %x"}, {"3/7", "%D"},       {"3/7/2005", "%"},
    };
    // One value serves all the cases, so a part stored before a refusal would show. "3/7/2005"
    // with "%D %x" is the sharpest one: a whole date is read before the bad directive is met.
    for (auto& b : bad) {
        EXPECT_FALSE(keep.Parse(b[0], b[1])) << b[0];
        EXPECT_EQ(Ymd(keep), "1980-06-06 06:06:06") << b[0];
    }

    UseIntl({{"sShortDate", "dd.MM.yyyy"}, {"iTime", "1"}});
    ASSERT_TRUE(t.Parse("07.03.2005 18:30", "%D %T"));
    // %T names no seconds, and no earlier text in this test did, so the 06 is still the one t
    // began with.
    EXPECT_EQ(Ymd(t), "2005-03-07 18:30:06");
}

TEST(TimeStringsTable, ImageHoldsTheTexts) {
    timestrings::Table table(timestrings::Image(), timestrings::kImageSize);
    ASSERT_TRUE(table.Valid());
    EXPECT_EQ(table.Text(0), "January");
    // The long month names come first and the short ones follow, so "Dec" is at 12 + 11 = 23.
    EXPECT_EQ(table.Text(23), "Dec");
    EXPECT_EQ(table.Text(30), "Saturday");
    // Zone names lie around index 80, which is offset by the zone: 80 + 5 for Eastern, 80 - 1 for
    // one hour east of Greenwich.
    EXPECT_EQ(table.Text(80 + 5), "Eastern");
    EXPECT_EQ(table.Text(80 - 1), "GMT+1");
    EXPECT_EQ(table.Text(92), "Calendar Time Library");
    EXPECT_EQ(table.Text(110), "Failure to initialize Calendar Time Library.");
    // Index 110 is the last text; an index past the end or below zero gives an empty string.
    EXPECT_EQ(table.Text(111), "");
    EXPECT_EQ(table.Text(-1), "");
    EXPECT_EQ(CalTimeErrorText(kCalErrOverflow), "Format buffer overflow after %ld characters.");

    // The damage is done to a copy, so the image that the library reads stays whole for other
    // tests.
    std::vector<unsigned char> bad(timestrings::Image(), timestrings::Image() + timestrings::kImageSize);
    bad[4] = 110;  // wrong count
    EXPECT_FALSE(timestrings::Table(bad.data(), bad.size()).Valid());
    // A correct image cut short must be refused as well, judged by the size passed in.
    EXPECT_FALSE(timestrings::Table(timestrings::Image(), 100).Valid());
}

}  // namespace
