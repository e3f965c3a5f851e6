// Envelope address layouts in their file, without a printer: what a saved layout reads back as,
// what the run reads of the layouts chosen last, and the layouts that are refused.
#include <gtest/gtest.h>

#include <string>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "printing/AEnvelopeLayout.h"
#include "printing/APrintReport.h"
#include "resources/resource_ids.h"

namespace {

// The layouts live in a profile file that outlasts a test, so each test starts by removing the
// sections that its predecessors may have left. The section "ORLO Telvan" holds the names chosen
// last; the other two hold one layout each, named by side and layout name.
class EnvelopeLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        const std::string path = theEnvelopeIni.GetFullPath();
        // A test that saves under another name needs its section added here, or it reads what an
        // earlier run stored.
        for (const char* s : {"ORLO Telvan", "To Addresses-Biz", "From Addresses-Home"}) DeleteProfileSection(path, s);
    }
    // The measures are left, top, width and height in that order, kept as typed text; only the
    // name and the text vary between tests.
    static AEnvelopeLayoutInput Layout(const char* name, const char* text) {
        return {name, text, "Inches", "4", "2", "3.5", "1.25", "CENTER"};
    }
};

TEST_F(EnvelopeLayoutTest, ASavedLayoutReadsBackAndBecomesTheOnePrinted) {
    // Saving does two things: it stores the layout and notes "Biz" as the To layout chosen last.
    // ReadEnvelopeBlock below is given no name and finds the layout through that note.
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, Layout("Biz", "[FIRST] [LAST]\r\n\tSuite\r\n[CITY]"), ""));
    AEnvelopeLayoutInput back = LoadEnvelopeLayout(AEnvelopeSide::kTo, "Biz");
    EXPECT_EQ(back.text, "[FIRST] [LAST]\r\n\tSuite\r\n[CITY]");
    EXPECT_EQ(back.width, "3.5");
    EXPECT_EQ(back.justification, "CENTER");

    AEnvelopeBlock block = ReadEnvelopeBlock(AEnvelopeSide::kTo);
    EXPECT_EQ(block.text, "[FIRST] [LAST]\r\n\tSuite\r\n[CITY]");
    // The block holds hundredths of an inch, so "4" becomes 400 and "1.25" becomes 125.
    EXPECT_EQ(block.left, 400);
    EXPECT_EQ(block.top, 200);
    EXPECT_EQ(block.width, 350);
    EXPECT_EQ(block.height, 125);
    EXPECT_EQ(block.justification, 1);
    EXPECT_FALSE(block.hasFont);
    // Nothing chosen on the From side: an empty block.
    AEnvelopeBlock from = ReadEnvelopeBlock(AEnvelopeSide::kFrom);
    EXPECT_TRUE(from.text.empty());
    EXPECT_EQ(from.width, 0);

    // A tab stored as the old byte 0xFE reads as a tab; centimetres become hundredths of an inch.
    const std::string path = theEnvelopeIni.GetFullPath();
    // The literal is split because B is a hexadecimal digit: written as one, the escape would
    // swallow it. Key "0" holds the first line of the text.
    WriteProfileString(path, "From Addresses-Home", "0", "A\xFE" "B");
    WriteProfileString(path, "From Addresses-Home", "Units", "Centimeters");
    // 2.54 cm is 254 hundredths of a centimetre and comes out as 100 hundredths of an inch.
    WriteProfileString(path, "From Addresses-Home", "Left", "2.54");
    WriteProfileString(path, "From Addresses-Home", "Justification", "right");
    // The section was written directly, not through SaveEnvelopeLayout, so the name of the last
    // From layout has to be set by hand.
    WriteProfileString(path, "ORLO Telvan", "LastFromAddress", "Home");
    from = ReadEnvelopeBlock(AEnvelopeSide::kFrom);
    EXPECT_EQ(from.text, "A\tB");
    EXPECT_EQ(from.left, 100);
    EXPECT_EQ(from.justification, 0);  // only the exact words count
}

TEST_F(EnvelopeLayoutTest, SavingRewritesTheTextLinesAndKeepsTheOtherKeys) {
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, Layout("Biz", "one\ntwo\nthree"), "Serif,0,0"));
    // The second text is shorter, so the keys "1" and "2" of the first save must go; otherwise the
    // layout would read back with old lines at its end.
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, Layout("Biz", "only"), "Serif,0,0"));
    const std::string path = theEnvelopeIni.GetFullPath();
    EXPECT_EQ(ReadProfileString(path, "To Addresses-Biz", "0", ""), "only");
    // The default "gone" comes back only when the key is absent, which tells a removed line from
    // one stored empty.
    EXPECT_EQ(ReadProfileString(path, "To Addresses-Biz", "1", "gone"), "gone");
    EXPECT_EQ(ReadProfileString(path, "To Addresses-Biz", "Width", ""), "3.5");
    // An empty text removes the lines; the measures stay, unchecked.
    AEnvelopeLayoutInput empty = Layout("Biz", "");
    // A zero width is refused when there is text, as RefusedLayouts shows, but here it passes the
    // check and is stored as it stands.
    empty.width = "0";
    EXPECT_EQ(CheckEnvelopeLayout(AEnvelopeSide::kTo, empty).messageId, 0);
    ASSERT_TRUE(SaveEnvelopeLayout(AEnvelopeSide::kTo, empty, ""));
    EXPECT_EQ(ReadProfileString(path, "To Addresses-Biz", "0", "gone"), "gone");
    EXPECT_EQ(ReadProfileString(path, "To Addresses-Biz", "Width", ""), "0");
    // Saving without text still leaves "Biz" as the To layout chosen last.
    EXPECT_EQ(ReadProfileString(path, "ORLO Telvan", "LastToAddress", ""), "Biz");
}

TEST_F(EnvelopeLayoutTest, RefusedLayouts) {
    struct Case {
        AEnvelopeSide side;
        const char* name;
        const char* width;
        const char* height;
        // The long texts probe the limit: a lone "\n" counts as two characters. With
        // kEnvelopeTextSize - 2 letters the total is exactly the limit and passes; one letter more
        // makes it limit + 1 and is refused.
        std::string text;
        int message;
        AEnvelopeRefusal::Field field;
    } cases[] = {
        {AEnvelopeSide::kFrom, "Home", "0", "1", "x", IDS_WIDTH_NOT_ZERO, AEnvelopeRefusal::kWidth},
        {AEnvelopeSide::kFrom, "Home", "wide", "1", "x", IDS_WIDTH_NOT_ZERO, AEnvelopeRefusal::kWidth},
        {AEnvelopeSide::kTo, "Biz", "3", "0.00", "x", IDS_HEIGHT_NOT_ZERO, AEnvelopeRefusal::kHeight},
        {AEnvelopeSide::kTo, "Two\nlines", "3", "1", "x", IDS_LAYOUT_NAME_UNSTORABLE, AEnvelopeRefusal::kName},
        // A To text the run could not hand over whole; the same text is fine as a return address.
        {AEnvelopeSide::kTo, "Biz", "3", "1", std::string(kEnvelopeTextSize + 1, 'x'), IDS_ENVELOPE_TEXT_TOO_LONG,
         AEnvelopeRefusal::kText},
        {AEnvelopeSide::kTo, "Biz", "3", "1", std::string(kEnvelopeTextSize - 2, 'x') + "\n", 0, AEnvelopeRefusal::kNone},
        {AEnvelopeSide::kTo, "Biz", "3", "1", std::string(kEnvelopeTextSize - 1, 'x') + "\n", IDS_ENVELOPE_TEXT_TOO_LONG,
         AEnvelopeRefusal::kText},
        {AEnvelopeSide::kFrom, "Home", "3", "1", std::string(kEnvelopeTextSize + 1, 'x'), 0, AEnvelopeRefusal::kNone},
        {AEnvelopeSide::kTo, "Biz", "3", "1", "fine", 0, AEnvelopeRefusal::kNone},
    };
    // Message 0 together with kNone means the layout is accepted.
    for (const Case& c : cases) {
        AEnvelopeLayoutInput in{c.name, c.text, "Inches", "1", "1", c.width, c.height, "LEFT"};
        AEnvelopeRefusal r = CheckEnvelopeLayout(c.side, in);
        EXPECT_EQ(r.messageId, c.message) << c.name << " " << c.width << " " << c.height << " " << c.text.size();
        EXPECT_EQ(r.field, c.field) << c.name;
    }
}

// No fixture is used, so the test locates the ini files itself.
TEST(ReportSettings, ReportNamesSectionsAndMargins) {
    LocateIniFiles();
    struct Case {
        const char* name;
        int32_t type;
    } names[] = {{"All information with field labels", 432}, {"Address Book", 430}, {"Phone Book", 433},
                 {"All information", 431}, {"phone book", 431}, {"", 431}};
    // Names must match exactly: "phone book" in lower case gets 431, the type of "All
    // information", just as an unknown name does.
    for (const Case& c : names) EXPECT_EQ(ReportTypeOfName(c.name), c.type) << c.name;

    EXPECT_EQ(ReportSection(MString("/data/work.db"), "Phone Book"), MString("/data/work.db-Phone Book"));
    struct Margin {
        const char* text;
        const char* units;
        int hundredths;
    } margins[] = {{"1", "Inches", 100}, {"0.5", "", 50}, {"2.54", "Centimeters", 100}, {"-1", "Inches", 0},
                   {"x", "Inches", 0}, {"1.25", "centimeters", 125}};
    // Negative and unreadable measures give 0. Only the exact word "Centimeters" converts: "1.25"
    // with "centimeters" is taken as inches and gives 125.
    for (const Margin& m : margins) EXPECT_EQ(MarginInHundredths(m.text, m.units), m.hundredths) << m.text;

    // "LastReport" selects the first name it begins, ignoring case; anything else the first.
    struct Last {
        const char* stored;
        const char* name;
    } lasts[] = {{"Phone", "Phone Book"}, {"all information w", "All information with field labels"},
                 {"All", "All information"}, {"Nothing", "All information"}};
    // "All" begins two of the names and gets "All information", while "all information w" is long
    // enough to fit only the one with field labels.
    for (const Last& l : lasts) {
        theIniFile.WriteString("ORLO Telvan", "LastReport", l.stored);
        EXPECT_EQ(LastReportName(), l.name) << l.stored;
    }
    // Removing the key clears up after the loop and also covers the case where nothing is stored.
    theIniFile.DeleteKey("ORLO Telvan", "LastReport");
    EXPECT_EQ(LastReportName(), "All information");
}

}  // namespace
