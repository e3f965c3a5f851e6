/*
 * Checks how a stored number becomes the string sent to the modem. ComposeDialString applies the
 * dial codes first, then works out from the country and area codes whether the call is local, long
 * distance or international, and adds the matching prefixes and the suffix. The two helpers it is
 * tested beside, LettersToDigits and NormalizeNumber, change a number in place and are checked on
 * their own.
 */
#include <gtest/gtest.h>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "telephony/ADialCodeTable.h"
#include "telephony/ADialString.h"

namespace {

class DialString : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        DeleteProfileSection(theIniFile.GetFullPath(), GetDialCodeSectionName().ToStdString());
        // Needed after the delete, or codes cached by an earlier test would still be applied.
        InvalidateDialCodeCache();
        settings.prefix = "9,";
        settings.longDistance = "1";
        settings.international = "011";
        settings.countryCode = "1";
        settings.areaCode = "303";
    }
    void TearDown() override { InvalidateDialCodeCache(); }

    std::string Compose(const char* number) {
        return ComposeDialString(theIniFile, settings, number).ToStdString();
    }

    ADialSettings settings;
};

TEST_F(DialString, StoredNumbersBecomeWhatTheModemDials) {
    // For "+1 (212) 555-1212" the own country code 1 is dropped, 212 differs from the own area
    // code 303, so the long distance "1" and then the prefix "9," go in front. A leading "=" is
    // removed and switches all of this off, even the folding of double commas.
    struct Case {
        const char* number;
        const char* dialled;
    } cases[] = {
        {"(303) 555-1212", "9,555-1212"},              // own area code removed, local
        {"(212) 555-1212", "9,1(212) 555-1212"},       // long distance
        {"+44 171 555 1234", "9,011+44 171 555 1234"}, // international
        {"9,555-1212", "9,555-1212"},                  // the prefix is already there
        {"=555,,1234", "555,,1234"},                   // dialled as written
        {"+1 (212) 555-1212", "9,1(212) 555-1212"},    // own country code removed
        {"", ""},
        {"555--1212", "9,555-1212"},
        {"3035", "9,3035"},  // a short number keeps digits that look like the area code
    };
    for (const Case& c : cases) EXPECT_EQ(Compose(c.number), c.dialled) << c.number;
}

TEST_F(DialString, TheSuffixIsAddedOnce) {
    settings.suffix = "#";
    EXPECT_EQ(Compose("555-1212"), "9,555-1212#");
    EXPECT_EQ(Compose("555-1212#"), "9,555-1212#");
    EXPECT_EQ(Compose("=555#"), "555#");  // a number dialled as written gets nothing added
}

TEST_F(DialString, DialCodesAreAppliedFirst) {
    ASSERT_TRUE(WriteProfileString(theIniFile.GetFullPath(), GetDialCodeSectionName().ToStdString(),
                                   "+", "011"));
    InvalidateDialCodeCache();
    // The code has already turned "+44" into "01144", so no plus is left to mark the number as
    // international and only "9," is added. Without the code the same number gives "9,011+44".
    settings.countryCode = "";
    EXPECT_EQ(Compose("+44 171 555 1234"), "9,01144 171 555 1234");
}

TEST(DialLetters, LettersBecomeKeypadDigits) {
    struct Case {
        const char* in;
        // Q and Z have no digit here and stay as they are, in either case; other letters are
        // converted in both cases.
        const char* out;
    } cases[] = {{"555-CAB", "555-222"}, {"1-800-flowers", "1-800-3569377"},
                 {"QZ-q", "QZ-q"},       {"PRS TUV WXY", "777 888 999"}};
    for (const Case& c : cases) {
        MString n(c.in);
        LettersToDigits(n);
        EXPECT_EQ(n, c.out) << c.in;
    }
}

TEST(DialNormalize, BracketsDashesAndBlanksAreFolded) {
    struct Case {
        const char* in;
        // Empty brackets go from the inside out: "(())" loses its inner pair, which leaves an
        // empty outer pair to be removed too. A leading dash is dropped, and runs of dashes or
        // blanks shrink to one.
        const char* out;
    } cases[] = {{"(()) 555", "555"}, {"-555--1212", "555-1212"}, {"  5   5  ", "5 5"},
                 {"[[]]x", "x"},      {"", ""}};
    for (const Case& c : cases) {
        MString n(c.in);
        NormalizeNumber(n);
        EXPECT_EQ(n, c.out) << c.in;
    }
}

}  // namespace
