// The pieces of label printing that need no printer: the label sheets' file form with its
// refusals, and the Print Labels dialog's checks and counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "printing/ALabelSheet.h"
#include "printing/APrintLabels.h"
#include "printing/LayoutText.h"
#include "resources/resource_ids.h"

namespace {

// Each test starts with the "Labels" section removed, so no sheet names carry over. The section of
// each sheet is not removed here, and theIniFile is left as it is, so a test that writes a shared
// key there has to delete it itself.
class LabelFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        DeleteProfileSection(theLabelIni.GetFullPath(), "Labels");
    }
    // Fills the nine values in their stored order: rows, columns, unit, left margin, width, one
    // spacing, top margin, height, and the other spacing left empty. The position of a value
    // matters, because CheckLabelSheetValues reports a bad one by its index.
    static ALabelSheetValues Values(const char* rows, const char* columns, const char* width, const char* height) {
        return {rows, columns, "Inches", "0.5", width, "0.1", "0.75", height, ""};
    }
};

TEST_F(LabelFileTest, SheetGeometryDefaultsAndCentimetres) {
    // Nothing stored: ten rows of one label, each 100 by 100 inches, at the corner.
    ALabelGeometry g = ALabelGeometry::Read(theLabelIni, "Nowhere");
    // Sizes are whole hundredths of an inch, so the default of 100 inches reads as 10000.
    EXPECT_EQ(g.rows, 10);
    EXPECT_EQ(g.columns, 1);
    EXPECT_EQ(g.width, 10000);
    EXPECT_EQ(g.height, 10000);
    EXPECT_EQ(g.leftMargin + g.topMargin + g.horizontalSpacing + g.verticalSpacing, 0);
    // 6.35 centimetres is 2.5 inches; a damaged row count does not make a sheet of no rows.
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Metric", {"0", "3", "Centimeters", "1", "6.35", "", "", "2.54", ""}, {}));
    g = ALabelGeometry::Read(theLabelIni, "Metric");
    // The stored text is centimetres: 6.35 / 2.54 * 100 = 250 for the width and 2.54 / 2.54 * 100
    // = 100 for the height. The left margin of 1 cm is 39.37 hundredths and is read as 39.
    EXPECT_EQ(g.width, 250);
    EXPECT_EQ(g.height, 100);
    EXPECT_EQ(g.leftMargin, 39);
    // SaveLabelSheet stored the row count "0" without complaint, since checking the values is the
    // separate job of CheckLabelSheetValues. The reader therefore has to raise it to 1 itself.
    EXPECT_EQ(g.rows, 1);
    EXPECT_EQ(g.columns, 3);
}

TEST_F(LabelFileTest, NamesThatWouldOverwriteOtherSectionsAreRefused) {
    struct Case {
        const char* name;
        int message;
    } cases[] = {
        {"Avery 5160", 0},
        {"Labels", IDS_LABEL_NAME_RESERVED},
        {"labels  ", IDS_LABEL_NAME_RESERVED},
        {"ORLO TELVAN", IDS_LABEL_NAME_RESERVED},
        {"", IDS_LABEL_NAME_UNSTORABLE},
        {"   ", IDS_LABEL_NAME_UNSTORABLE},
        {"two\nlines", IDS_LABEL_NAME_UNSTORABLE},
        {"a]b", 0},
    };
    // Reserved names match whatever their case and with trailing blanks ignored, so "labels  "
    // counts as "Labels". A name that is empty, all blanks or broken over lines gets the other
    // message, while a closing bracket inside a name is accepted.
    for (const Case& c : cases) EXPECT_EQ(CheckLabelSheetName(c.name), c.message) << c.name;

    // Saving or deleting under such a name changes nothing.
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Small", Values("10", "3", "2.5", "1"), {}));
    // A setting in the product's own section acts as a witness: the last check reads it back with
    // false as the default, so it would fail if a refused save or delete had removed the section.
    theLabelIni.WriteString("ORLO Telvan", "Selections", "Yes");
    EXPECT_FALSE(SaveLabelSheet(theLabelIni, "Labels", Values("1", "1", "1", "1"), {"Small"}));
    EXPECT_FALSE(SaveLabelSheet(theLabelIni, "orlo telvan", Values("1", "1", "1", "1"), {"Small"}));
    EXPECT_FALSE(DeleteLabelSheet(theLabelIni, "Labels", {}));
    EXPECT_FALSE(DeleteLabelSheet(theLabelIni, "ORLO Telvan", {"Small"}));
    EXPECT_EQ(ReadLabelSheetNames(theLabelIni), std::vector<std::string>{"Small"});
    EXPECT_TRUE(theLabelIni.GetBool("ORLO Telvan", "Selections", false));
}

TEST_F(LabelFileTest, ZeroOrNegativeSizesAreRefusedBeforeTheyAreStored) {
    // badKey is the index into the nine values of the first one refused: 0 rows, 1 columns, 3 left
    // margin, 4 width, 7 height, 8 the last spacing. It is -1 when all are accepted. Empty text is
    // refused for rows, columns, width and height but passes for margins and spacings. A negative
    // width gets the size message, not the one for negative margins.
    struct Case {
        ALabelSheetValues values;
        int message;
        int badKey;
    } cases[] = {
        {Values("10", "3", "2.5", "1"), 0, -1},
        {Values("0", "3", "2.5", "1"), IDS_LABEL_ROWS_COLUMNS, 0},
        {Values("10", "", "2.5", "1"), IDS_LABEL_ROWS_COLUMNS, 1},
        {Values("-2", "3", "2.5", "1"), IDS_LABEL_ROWS_COLUMNS, 0},
        {Values("10", "3", "0", "1"), IDS_LABEL_SIZE_ZERO, 4},
        {Values("10", "3", "2.5", ""), IDS_LABEL_SIZE_ZERO, 7},
        {Values("10", "3", "-2.5", "1"), IDS_LABEL_SIZE_ZERO, 4},
        {{"10", "3", "Inches", "-1", "2", "", "", "1", ""}, IDS_LABEL_NEGATIVE, 3},
        {{"10", "3", "Inches", "", "2", "", "", "1", "-0.1"}, IDS_LABEL_NEGATIVE, 8},
    };
    for (const Case& c : cases) {
        // Starting at 99, a value that is never reported, shows that the check writes the index
        // even on success, where -1 is expected.
        int bad = 99;
        EXPECT_EQ(CheckLabelSheetValues(c.values, &bad), c.message) << c.values[0] << " " << c.values[4];
        EXPECT_EQ(bad, c.badKey);
    }
}

TEST_F(LabelFileTest, SavingPutsTheNameFirstAndDeletingKeepsTheOthers) {
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "One", Values("10", "3", "2.5", "1"), {}));
    // The last argument lists names already known. "Two  " loses its trailing blanks, and since
    // "Two" is in that list as well, the result must hold it once, at the front, with "One" after
    // it.
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Two  ", Values("5", "2", "4", "2"), {"One", "Two"}));
    EXPECT_EQ(ReadLabelSheetNames(theLabelIni), (std::vector<std::string>{"Two", "One"}));
    EXPECT_EQ(ReadLabelSheetValues(theLabelIni, "Two"), Values("5", "2", "4", "2"));
    // Here the list names the sheets that remain. The section of "Two" goes as a whole, while the
    // values of "One" and its place in the list stay.
    ASSERT_TRUE(DeleteLabelSheet(theLabelIni, "Two", {"One"}));
    EXPECT_FALSE(ProfileSectionExists(theLabelIni.GetFullPath(), "Two"));
    EXPECT_EQ(ReadLabelSheetValues(theLabelIni, "One")[0], "10");
    EXPECT_EQ(ReadLabelSheetNames(theLabelIni), std::vector<std::string>{"One"});
}

TEST(PrintLabelsInput, NumbersAndFullPages) {
    struct Case {
        const char* text;
        int value;
    } numbers[] = {{"", 0}, {"  12x", 12}, {"-3", -3}, {"+7", 7}, {"abc", 0}, {"99999999999", 2147483647}};
    // Leading blanks are skipped, one sign is taken and reading stops at the first character that
    // is no digit, so "  12x" gives 12. Text without a number gives 0, and a number too large is
    // held at the largest int instead of wrapping.
    for (const Case& c : numbers) EXPECT_EQ(GetWindowTextInt(c.text), c.value) << c.text;
    // Two full pages of a 10 x 3 sheet from row 2, column 3: the rest of page 1 and page 2.
    EXPECT_EQ(FullPagesLabelCount(2, 10, 3, 2, 3), 55);
    // Positions are counted row by row. Starting at row 2, column 3 skips (2 - 1) * 3 + (3 - 1) =
    // 5 labels, so two pages give 2 * 30 - 5 = 55. A start at the first label skips none and gives
    // all 30.
    EXPECT_EQ(FullPagesLabelCount(1, 10, 3, 1, 1), 30);
    EXPECT_EQ(FullPagesLabelCount(1, 0, 0, 5, 5), 0);
}

TEST_F(LabelFileTest, ChecksComeInOrderAndStartsBeyondTheSheetAreRefused) {
    // An input that passes every check. Each case below changes a copy of it, so the expected
    // message can only come from the fields that case touches.
    APrintLabelsInput ok;
    ok.count = "1";
    ok.copies = "1";
    ok.layout = "Home";
    ok.startRow = "1";
    ok.startColumn = "1";
    ok.sheet = "Small";
    ok.printer = "p,CUPS,p";
    struct Case {
        void (*change)(APrintLabelsInput&);
        int message;
        int focus;
    } cases[] = {
        {[](APrintLabelsInput&) {}, 0, 0},
        {[](APrintLabelsInput& i) { i.count = ""; }, IDS_ENTER_NUMBER, 815},
        {[](APrintLabelsInput& i) { i.count = "-1"; }, IDS_ENTER_NUMBER, 815},
        {[](APrintLabelsInput& i) { i.layout = ""; }, IDS_SELECT_LAYOUT, 801},
        {[](APrintLabelsInput& i) { i.startRow = "0"; }, IDS_ENTER_ROW, 802},
        {[](APrintLabelsInput& i) { i.startColumn = ""; }, IDS_ENTER_COLUMN, 803},
        {[](APrintLabelsInput& i) { i.sheet = ""; }, IDS_SELECT_LABEL_TYPE, 800},
        {[](APrintLabelsInput& i) { i.printer = ""; }, IDS_SELECT_PRINTER, 0},
        {[](APrintLabelsInput& i) { i.addressMode = false; i.copies = "0"; }, IDS_ENTER_NUMBER, 813},
        {[](APrintLabelsInput& i) { i.addressMode = false; i.count = ""; }, IDS_ENTER_NUMBER, 816},
        {[](APrintLabelsInput& i) { i.addressMode = false; i.layout = ""; }, IDS_SELECT_LABEL_TEXT, 820},
    };
    // The field to focus depends on the mode: a bad count gives 815 for address labels but 816 for
    // text labels, and a missing layout gives 801 or 820. The missing printer has a message but no
    // field, so its focus is 0.
    for (const Case& c : cases) {
        APrintLabelsInput in = ok;
        c.change(in);
        ACheckResult r = CheckPrintLabelsInput(in);
        EXPECT_EQ(r.messageId, c.message);
        EXPECT_EQ(r.focusId, c.focus);
    }
    // CheckStartPosition looks the sheet up by name in theLabelIni, so "Small" must be stored
    // before the check is called.
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Small", Values("10", "3", "2.5", "1"), {}));
    APrintLabelsInput in = ok;
    EXPECT_EQ(CheckStartPosition(in).messageId, 0);
    in.startRow = "11";
    EXPECT_EQ(CheckStartPosition(in).messageId, IDS_START_ROW_TOO_BIG);
    // Row 10 is the last row of the sheet and is accepted. Going back to it lets the check reach
    // the column, where 4 is beyond the 3 columns.
    in.startRow = "10";
    in.startColumn = "4";
    EXPECT_EQ(CheckStartPosition(in).messageId, IDS_START_COLUMN_TOO_BIG);
    // A sheet without "Rows" refuses every start.
    theLabelIni.DeleteKey("Small", "Rows");
    // Even row 1 is too big now: the missing count is not replaced by the ten rows that
    // ALabelGeometry::Read falls back to.
    in.startRow = in.startColumn = "1";
    EXPECT_EQ(CheckStartPosition(in).messageId, IDS_START_ROW_TOO_BIG);
}

TEST_F(LabelFileTest, CountsBecomeCopiesLabelsPerRecordOrLimits) {
    ASSERT_TRUE(SaveLabelSheet(theLabelIni, "Small", Values("10", "3", "2.5", "1"), {}));
    APrintLabelsInput in;
    in.count = "3";
    in.startRow = "2";
    in.startColumn = "3";
    in.sheet = "Small";
    // Address labels: "per Record" gives three labels of each record, "Copies" three copies.
    ALabelRunSettings s = BuildLabelRunSettings(in, false, 500);
    // The count of 3 goes to labelsPerRecord and copies stays at 1. The limit of 500 is passed
    // through, as full pages are not asked for.
    EXPECT_EQ(s.labelsPerRecord, 3);
    EXPECT_EQ(s.copies, 1);
    EXPECT_EQ(s.requestLimit, 500);
    in.perRecord = false;
    s = BuildLabelRunSettings(in, false, 500);
    EXPECT_EQ(s.labelsPerRecord, 1);
    EXPECT_EQ(s.copies, 3);
    // The Test Page prints one sheet at most, once, outlined.
    s = BuildLabelRunSettings(in, true, 500);
    // The whole sheet, 10 * 3 = 30, replaces the limit of 500. The start at row 2, column 3 does
    // not reduce it.
    EXPECT_EQ(s.requestLimit, 30);
    // The count of 3 would mean three copies with perRecord off, but the test page overrides it.
    EXPECT_EQ(s.copies, 1);
    EXPECT_TRUE(s.outline);
    // Text labels: two full pages from row 2, column 3 are 55 labels.
    in.addressMode = false;
    in.count = "2";
    in.fullPages = true;
    in.copies = "4";
    // For text labels the count is a number of pages and the copies come from their own field. The
    // limit follows from the sheet and the start position, not from the -1 passed in.
    s = BuildLabelRunSettings(in, false, -1);
    EXPECT_EQ(s.requestLimit, 55);
    EXPECT_EQ(s.copies, 4);
    EXPECT_EQ(s.startRow, 2);
    EXPECT_EQ(s.startColumn, 3);
}

TEST_F(LabelFileTest, LabelTextsFontsAndJustificationFromTheirSections) {
    WriteLayoutText(theIniFile, "CreateLayouts-Note", "Fragile\tglass\r\n[FIRST]");
    theIniFile.WriteString("CreateLayouts-Note", "Justification", "center");
    EXPECT_EQ(ReadLabelText(LabelTextSection("Note")).ToStdString(), "Fragile\tglass\r\n[FIRST]\r\n");
    // Only the exact upper-case words count when printing.
    EXPECT_EQ(ReadLabelJustification(LabelTextSection("Note")), 0);
    // The lower-case "center" above was read as 0, the same as no known word, whereas "RIGHT"
    // gives 2.
    theIniFile.WriteString("CreateLayouts-Note", "Justification", "RIGHT");
    EXPECT_EQ(ReadLabelJustification(LabelTextSection("Note")), 2);
    // The section's font, else the product section's, else none.
    APrintFont font;
    uint32_t color = 7;
    // This holds only while "LastLabelFont" is absent from the product section too, which is why
    // the test deletes that key at its end.
    EXPECT_FALSE(ReadLabelFont(LabelTextSection("Note"), font, color));
    EXPECT_TRUE(font.IsDefault());
    MLogFont log;
    std::strcpy(log.lfFaceName, "DejaVu Serif");
    log.lfWeight = 700;
    MProfileFont(&theIniFile, "ORLO Telvan", "LastLabelFont").Set(log, 0x0000FF, "Bold", 14);
    ASSERT_TRUE(ReadLabelFont(LabelTextSection("Note"), font, color));
    EXPECT_EQ(font.face, "DejaVu Serif");
    EXPECT_EQ(font.pointSize, 14);
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(color, 0x0000FFu);
    theIniFile.DeleteKey("ORLO Telvan", "LastLabelFont");
}

TEST_F(LabelFileTest, LayoutLinesAreKeptWholeHoweverLong) {
    const std::string longLine(1500, 'x');
    const std::string text = "[FIRST] [LAST]\r\n" + longLine + "\r\nend";
    // The text ends without a line break, but reading closes every line with one, so the expected
    // result has one more "\r\n" than was written.
    ASSERT_TRUE(WriteLayoutText(theIniFile, "LabelLayouts-Long", text.c_str()));
    MString back;
    ASSERT_TRUE(ReadLayoutText(theIniFile, "LabelLayouts-Long", back, nullptr));
    EXPECT_EQ(back.ToStdString(), text + "\r\n");
}

}  // namespace

// The text of a text label is cut to the room of a label in characters, whole: three letters of
// two bytes each are three letters, not one and a half.
TEST(PrintLabelsInput, ATextLabelIsCutToWholeCharacters) {
    // The text has seven characters in 18 bytes: four of two bytes, two of three and one of four.
    // A size of 5 keeps 11 bytes, and a size of 7 keeps the last character whole.
    const ALabelTextCallback callback = TextLabelCallback(MString("ЖЖЖЖ東京😀"));
    const std::pair<int, const char*> cuts[] = {{3, "ЖЖЖ"}, {5, "ЖЖЖЖ東"}, {7, "ЖЖЖЖ東京😀"}, {99, "ЖЖЖЖ東京😀"}, {0, ""}};
    for (const auto& [size, kept] : cuts) {
        MString out;
        EXPECT_EQ(callback(1, out, size), 1);
        EXPECT_EQ(out, kept) << size;
    }
    MString none;
    // An empty text returns -1, unlike a size of 0 with a real text, which still returns 1 and
    // hands back an empty string.
    EXPECT_EQ(TextLabelCallback(MString())(1, none, 5), -1);
}
