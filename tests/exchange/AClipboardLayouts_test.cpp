// Clipboard layouts and the address text of a selection: the built-in layout, a stored layout
// read for every record in list order, the default when the section is empty, record values
// that look like tags staying plain text, and a selection too large for the limit that says
// how far it got instead of stopping silently.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "exchange/AClipboardLayouts.h"
#include "printing/LayoutText.h"
#include "tests/phonebook/ListTestSupport.h"

namespace {

// The expected layout has no spaces inside [FIRST][MIDDLE][LAST] or [STATE][ZIP/POSTAL CODE]. The
// expansion puts a space between neighbouring tags that both have a value, as "Zoë Ä. Ångström" in
// the first of the kLayoutTexts shows, so a space added to the layout here would change what is
// pasted.
TEST(ClipboardLayouts, DefaultLayoutAndSectionNames) {
    MString text;
    BuildDefaultClipboardLayout(text);
    EXPECT_EQ(text.ToStdString(),
              "[FIRST][MIDDLE][LAST]\r\n[COMPANY]\r\n[ADDRESS]\r\n[CITY], [STATE][ZIP/POSTAL CODE]\r\n"
              "[COUNTRY]\r\n[BLANKLINE]\r\nDear [FIRST],\r\n[BLANKLINE]\r\n");
    EXPECT_EQ(PasteLayoutSection("Letter").ToStdString(), "Paste Filters-Letter");
    // An empty name is not refused: the result is the bare prefix, which is itself a usable
    // section name.
    EXPECT_EQ(PasteLayoutSection("").ToStdString(), "Paste Filters-");
}

// Three records in a list ordered by last name, so row 0 is Adams, row 1 Baker and row 2 Clark;
// the tests choose records by these row numbers. Clark's first name is the literal text "[LAST]",
// which looks like a tag on purpose.
class AddressTextTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        // theIniFile outlives a single test, so a layout left in this section by an earlier run
        // would be picked up instead of the default text. The section is removed here as well as
        // in TearDown, because a run that broke off may not have reached TearDown.
        theIniFile.DeleteSection("Paste Filters-Names");
        OpenWith({{"Adams", "Ann", "", {}, 0}, {"Baker", "Bob", "", {}, 0}, {"Clark", "[LAST]", "", {}, 0}});
    }
    void TearDown() override {
        theIniFile.DeleteSection("Paste Filters-Names");
        ListTest::TearDown();
    }
    // Replaces the selection instead of adding to it: row -1 stands for the whole list, which is
    // cleared before the given rows are set. An empty list of rows therefore leaves nothing
    // selected.
    void Select(std::initializer_list<int> rows) {
        ADatabaseListBox& list = view->GetListBox();
        list.SetSel(-1, false);
        for (int row : rows) list.SetSel(row, true);
    }
};

// One selection goes through the three ways a layout can be found. The stored layout ends without
// a line break, yet its expected text has one after each record, while the default texts "[LAST];"
// and "[FIRST]/" are used exactly as given, with nothing added between records.
TEST_F(AddressTextTest, StoredLayoutDefaultAndListOrder) {
    ASSERT_TRUE(WriteLayoutText(theIniFile, "Paste Filters-Names", "<[FIRST] [LAST]>"));
    struct Case {
        const char* section;
        const char* defaultText;
        std::string expected;
    } cases[] = {
        // The stored layout, each selected record in list order (not in the order chosen).
        {"Paste Filters-Names", "unused", "<Ann Adams>\r\n<Bob Baker>\r\n"},
        // A section with no lines falls back to the default text.
        {"Paste Filters-Empty", "[LAST];", "Adams;Baker;"},
        // No section: the default text is the layout itself (the scripting picker's way).
        {nullptr, "[FIRST]/", "Ann/Bob/"},
    };
    for (const Case& c : cases) {
        // Baker is selected before Adams, so a text built in the order of selection would start
        // with Bob and fail the comparison.
        Select({1, 0});
        AAddressText out;
        BuildAddressText(view->GetListBox(), c.section, c.defaultText, out);
        EXPECT_EQ(out.text, c.expected) << (c.section ? c.section : "(none)");
        EXPECT_EQ(out.merged, 2);
        EXPECT_TRUE(out.IsComplete());
    }
}

TEST_F(AddressTextTest, RecordValuesAreNeverReadAsTags) {
    Select({2});
    AAddressText out;
    BuildAddressText(view->GetListBox(), nullptr, "[FIRST] [LAST]", out);
    // The first name's value "[LAST]" goes into the result as it is. If the finished text were
    // searched for tags again, or the tags were replaced one after another over the whole text,
    // this would read "Clark Clark".
    EXPECT_EQ(out.text, "[LAST] Clark");
}

TEST_F(AddressTextTest, ASelectionLargerThanTheLimitSaysHowManyWereCopied) {
    Select({0, 1, 2});
    AAddressText out;
    // Room for two names of the layout "[LAST]\r\n" (7 characters each) but not three.
    BuildAddressText(view->GetListBox(), nullptr, "[LAST]\r\n", out, 15);
    // Records are taken whole or not at all: two use 14 of the 15 characters, a third would need
    // 21, and the one character left over is not filled with the start of "Clark".
    EXPECT_EQ(out.text, "Adams\r\nBaker\r\n");
    EXPECT_EQ(out.merged, 2);
    // records counts what was selected and merged what reached the text; 3 against 2 is what makes
    // IsComplete false.
    EXPECT_EQ(out.records, 3);
    EXPECT_FALSE(out.IsComplete());

    // Nothing selected: an empty text, nothing missing.
    Select({});
    // The same out is passed again while it still holds two names and the counts 2 and 3, so this
    // also checks that a call starts from a cleared result.
    BuildAddressText(view->GetListBox(), nullptr, "[LAST]", out);
    EXPECT_TRUE(out.text.empty());
    EXPECT_TRUE(out.IsComplete());
}

// The single-record way shares the fallback of the list: a section that does not exist gives the
// default text. It reports a text over the limit through its return value, as there is no count of
// merged records to look at.
TEST_F(AddressTextTest, OneRecordForTheRecordWindow) {
    ADatabase* db = doc->GetListDatabase();
    ASSERT_NE(db, nullptr);
    MRecord record;
    ASSERT_TRUE(db->ReadRecord(record, ids["Baker"]));
    MString text;
    EXPECT_TRUE(BuildRecordAddressText(*db, record, "Paste Filters-Missing", "[FIRST] [LAST]", text));
    EXPECT_EQ(text.ToStdString(), "Bob Baker");
    // "Bob Baker" has 9 characters and the limit is 5, so the call fails. The caller's string must
    // still hold the whole name afterwards, neither cut to "Bob B" nor emptied.
    EXPECT_FALSE(BuildRecordAddressText(*db, record, nullptr, "[FIRST] [LAST]", text, 5));
    EXPECT_EQ(text.ToStdString(), "Bob Baker");
}

}  // namespace

namespace {

// Records of every kind a layout meets: letters beyond ASCII, several telephone types (one
// primary, one with an extension only), user fields, categories, both notes, the second and
// third addresses, a street of two lines, a company without a name, a name without anything
// else, call data.
void FillRich(MRecord& r) {
    r.SetSalutation("Frau");
    r.SetFirstName("Zoë");
    r.SetMiddleName("Ä.");
    r.SetLastName("Ångström");
    r.SetSuffix("Jr.");
    r.SetTitle("Geschäftsführerin");
    r.SetCompany("Müller & Söhne");
    r.SetAddress(0, "Straße 1\r\nHinterhaus");
    r.SetCity(0, "Köln");
    r.SetZip(0, "50667");
    r.SetCountry(0, "Deutschland");
    // Descriptions are numbered one lower than addresses: description 0 comes out as "2nd Addr
    // Description", next to the second address, which is address 1.
    r.SetAddressDescription(0, "Ferienhaus");
    r.SetAddress(1, "Ōsaka-dōri 3");
    r.SetCity(1, "Ōsaka");
    r.SetState(1, "Kansai");
    r.SetCountry(1, "日本");
    r.SetAddress(2, "Third street");
    r.SetZip(2, "99");
    r.SetFirstNote("Erste Notiz\r\nzweite Zeile");
    r.SetSecondNote("Second");
    // A call count of zero prints as "0", not as an empty value, so a line holding this tag stays
    // in the text even for records without call data.
    r.SetCallCount(7);
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 0, 0, 0, "0221 123", "45"));
    // The primary flag decides, not the position: the primary number is expected to be 0221 999
    // although the office number was added first.
    r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", APhoneRecord::kPrimary, 0, 0, "0221 999", ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(5, "Mobile", 0, 0, 0, "0170 555", ""));
    // An extension without a number. [PHONE: FAX EXT] must still give "12", so an empty number may
    // not make the whole entry count as missing.
    r.GetPhoneList().AddOrReplace(APhoneRecord(2, "FAX", 0, 0, 0, "", "12"));
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 Mai"));
    r.GetFieldList().AddOrReplace(AFieldRecord(2, "Internet", 0, "zoe@example.org"));
    // Two categories serve two tests: the category tag joins them as "FREUNDE,WORK", and in the
    // categories list this record appears under both.
    r.AddCategory("FREUNDE");
    r.AddCategory("WORK");
}

void FillGreek(MRecord& r) {
    r.SetFirstName("Νίκος");
    r.SetLastName("Παπαδόπουλος");
    r.SetCity(0, "Αθήνα");
    r.SetState(0, "Αττική");
    // This number is not flagged as primary, yet the expected texts give it and its extension 7
    // for the primary phone tags: a record's sole telephone stands in when none is flagged.
    r.GetPhoneList().AddOrReplace(APhoneRecord(5, "Mobile", 0, 0, 0, "+30 69 1234", "7"));
    r.AddCategory("WORK");
}

// With no name the record is sorted by its company, which puts it first in the expected texts. It
// also shows how lines vanish: the name line has nothing but empty tags and is dropped, while the
// city line keeps its literal ", ".
void FillCompany(MRecord& r) {
    r.SetCompany("Acme Überseehandel");
    r.SetAddress(0, "Hafen 2");
    r.SetCountry(0, "Österreich");
    r.GetFieldList().AddOrReplace(AFieldRecord(2, "Internet", 0, "info@acme.example"));
}

void FillBare(MRecord& r) { r.SetLastName("Ödegaard"); }

// Writes the four records to a new database, then opens it through a document and a view as the
// program would. The tests depend on the list showing each record once, in name order.
class AddressTextLayouts : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        path = Create();
        {
            // The inner block ends the life of the database and its file set before the document
            // below opens the same path.
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            // The records are added in an order different from the expected one, so the texts also
            // prove that the list sorts them: Acme, Ångström, Ödegaard, then the Greek name.
            for (auto fill : {FillRich, FillGreek, FillCompany, FillBare}) {
                MRecord r;
                r.SetIgnoreRights(1);
                fill(r);
                ASSERT_TRUE(db.AddRecord(r));
            }
        }
        // The section and the list type are set before the document opens the database, so that
        // the first list built is already the one of all records.
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        SetDatabaseInt(kListViewType, kListAll);
        doc = std::make_unique<ADatabaseDoc>();
        view = std::make_unique<ADatabaseView>();
        view->SetHost(&host);
        view->OnInitialUpdate(doc.get());
        ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    }
};

// What Copy Address(es) gave for each layout below, the records in name order.
const char* const kLayoutTexts[] = {
    "Acme Überseehandel\r\n"
    "Hafen 2\r\n"
    ", \r\n"
    "Österreich\r\n"
    "\r\n"
    "Dear ,\r\n"
    "\r\n"
    "Zoë Ä. Ångström\r\n"
    "Müller & Söhne\r\n"
    "Straße 1\r\n"
    "Hinterhaus\r\n"
    "Köln, 50667\r\n"
    "Deutschland\r\n"
    "\r\n"
    "Dear Zoë,\r\n"
    "\r\n"
    "Ödegaard\r\n"
    ", \r\n"
    "\r\n"
    "Dear ,\r\n"
    "\r\n"
    "Νίκος Παπαδόπουλος\r\n"
    "Αθήνα, Αττική\r\n"
    "\r\n"
    "Dear Νίκος,\r\n"
    "\r\n"
    "",
    "newline=NEWLINE\r\n"
    "BlankLine=\r\n"
    ",=,\r\n"
    ",(space)=, \r\n"
    "Salutation=\r\n"
    "First=\r\n"
    "Middle=\r\n"
    "Last=\r\n"
    "Suffix=\r\n"
    ", Suffix=\r\n"
    "Title=\r\n"
    "Company=Acme Überseehandel\r\n"
    "Address=Hafen 2\r\n"
    "Address line 1=Hafen 2\r\n"
    "Address line 2=\r\n"
    "Address line 3=\r\n"
    "City=\r\n"
    "State=\r\n"
    "Zip/Postal Code=\r\n"
    "Country=Österreich\r\n"
    "2nd Addr Description=\r\n"
    "2nd Address=\r\n"
    "2nd City=\r\n"
    "2nd State=\r\n"
    "2nd Zip/Postal Code=\r\n"
    "2nd Country=\r\n"
    "3rd Addr Description=\r\n"
    "3rd Address=\r\n"
    "3rd City=\r\n"
    "3rd State=\r\n"
    "3rd Zip/Postal Code=\r\n"
    "3rd Country=\r\n"
    "First Note=\r\n"
    "Second Note=\r\n"
    "Call Count=0\r\n"
    "Last Call Date=\r\n"
    "Last Call Time=\r\n"
    "Next Call Date=\r\n"
    "Next Call Time=\r\n"
    "Category=\r\n"
    "Primary Phone Number=\r\n"
    "Primary Phone Extension=\r\n"
    "newline=NEWLINE\r\n"
    "BlankLine=\r\n"
    ",=,\r\n"
    ",(space)=, \r\n"
    "Salutation=Frau\r\n"
    "First=Zoë\r\n"
    "Middle=Ä.\r\n"
    "Last=Ångström\r\n"
    "Suffix=Jr.\r\n"
    ", Suffix=, Jr.\r\n"
    "Title=Geschäftsführerin\r\n"
    "Company=Müller & Söhne\r\n"
    "Address=Straße 1\r\n"
    "Hinterhaus\r\n"
    "Address line 1=Straße 1\r\n"
    "Address line 2=Hinterhaus\r\n"
    "Address line 3=\r\n"
    "City=Köln\r\n"
    "State=\r\n"
    "Zip/Postal Code=50667\r\n"
    "Country=Deutschland\r\n"
    "2nd Addr Description=Ferienhaus\r\n"
    "2nd Address=Ōsaka-dōri 3\r\n"
    "2nd City=Ōsaka\r\n"
    "2nd State=Kansai\r\n"
    "2nd Zip/Postal Code=\r\n"
    "2nd Country=日本\r\n"
    "3rd Addr Description=\r\n"
    "3rd Address=Third street\r\n"
    "3rd City=\r\n"
    "3rd State=\r\n"
    "3rd Zip/Postal Code=99\r\n"
    "3rd Country=\r\n"
    "First Note=Erste Notiz\r\n"
    "zweite Zeile\r\n"
    "Second Note=Second\r\n"
    "Call Count=7\r\n"
    "Last Call Date=\r\n"
    "Last Call Time=\r\n"
    "Next Call Date=\r\n"
    "Next Call Time=\r\n"
    "Category=FREUNDE,WORK\r\n"
    "Primary Phone Number=0221 999\r\n"
    "Primary Phone Extension=\r\n"
    "newline=NEWLINE\r\n"
    "BlankLine=\r\n"
    ",=,\r\n"
    ",(space)=, \r\n"
    "Salutation=\r\n"
    "First=\r\n"
    "Middle=\r\n"
    "Last=Ödegaard\r\n"
    "Suffix=\r\n"
    ", Suffix=\r\n"
    "Title=\r\n"
    "Company=\r\n"
    "Address=\r\n"
    "Address line 1=\r\n"
    "Address line 2=\r\n"
    "Address line 3=\r\n"
    "City=\r\n"
    "State=\r\n"
    "Zip/Postal Code=\r\n"
    "Country=\r\n"
    "2nd Addr Description=\r\n"
    "2nd Address=\r\n"
    "2nd City=\r\n"
    "2nd State=\r\n"
    "2nd Zip/Postal Code=\r\n"
    "2nd Country=\r\n"
    "3rd Addr Description=\r\n"
    "3rd Address=\r\n"
    "3rd City=\r\n"
    "3rd State=\r\n"
    "3rd Zip/Postal Code=\r\n"
    "3rd Country=\r\n"
    "First Note=\r\n"
    "Second Note=\r\n"
    "Call Count=0\r\n"
    "Last Call Date=\r\n"
    "Last Call Time=\r\n"
    "Next Call Date=\r\n"
    "Next Call Time=\r\n"
    "Category=\r\n"
    "Primary Phone Number=\r\n"
    "Primary Phone Extension=\r\n"
    "newline=NEWLINE\r\n"
    "BlankLine=\r\n"
    ",=,\r\n"
    ",(space)=, \r\n"
    "Salutation=\r\n"
    "First=Νίκος\r\n"
    "Middle=\r\n"
    "Last=Παπαδόπουλος\r\n"
    "Suffix=\r\n"
    ", Suffix=\r\n"
    "Title=\r\n"
    "Company=\r\n"
    "Address=\r\n"
    "Address line 1=\r\n"
    "Address line 2=\r\n"
    "Address line 3=\r\n"
    "City=Αθήνα\r\n"
    "State=Αττική\r\n"
    "Zip/Postal Code=\r\n"
    "Country=\r\n"
    "2nd Addr Description=\r\n"
    "2nd Address=\r\n"
    "2nd City=\r\n"
    "2nd State=\r\n"
    "2nd Zip/Postal Code=\r\n"
    "2nd Country=\r\n"
    "3rd Addr Description=\r\n"
    "3rd Address=\r\n"
    "3rd City=\r\n"
    "3rd State=\r\n"
    "3rd Zip/Postal Code=\r\n"
    "3rd Country=\r\n"
    "First Note=\r\n"
    "Second Note=\r\n"
    "Call Count=0\r\n"
    "Last Call Date=\r\n"
    "Last Call Time=\r\n"
    "Next Call Date=\r\n"
    "Next Call Time=\r\n"
    "Category=WORK\r\n"
    "Primary Phone Number=+30 69 1234\r\n"
    "Primary Phone Extension=7\r\n"
    "",
    " x; ; ; ; |||info@acme.example||0221 123 x45; 0221 999; 0170 555; 12; |0221 999|1 Mai|zoe@example.org||FREUNDE,WORK x; ; ; ; ||||| x; ; +30 69 1234 7; ; |+30 69 1234||||WORK",
    ", \r\n"
    " FIRST   x\r\n"
    "\r\n"
    "Ångström, Jr., Zoë\r\n"
    "Köln, 50667\r\n"
    "Zoë FIRSTÅngström   x\r\n"
    "\r\n"
    "Ödegaard, \r\n"
    " FIRSTÖdegaard   x\r\n"
    "\r\n"
    "Παπαδόπουλος, Νίκος\r\n"
    "Αθήνα,Αττική\r\n"
    "Νίκος FIRSTΠαπαδόπουλος   x\r\n"
    "\r\n"
    "",
    ": \r\n"
    ",  \r\n"
    " \r\n"
    "0Ferienhaus: Ōsaka-dōri 3\r\n"
    "Ōsaka, Kansai 日本\r\n"
    "Third street 99\r\n"
    "Erste Notiz\r\n"
    "zweite Zeile\r\n"
    "Second 7: \r\n"
    ",  \r\n"
    " \r\n"
    "0: \r\n"
    ",  \r\n"
    " \r\n"
    "0"
};

// The entries match kLayoutTexts by position, so a layout added, removed or moved here needs the
// same change there.
std::vector<std::string> Layouts() {
    MString defaultLayout;
    BuildDefaultClipboardLayout(defaultLayout);
    std::string everyTag;
    // The row with type 0 ends the table. Each row before it makes one line of label and tag, so
    // the city's row ends up as "City=Köln". The label keeps the line in the text when the value
    // is empty. A new row in the table changes the expected text of all four records.
    for (const AFieldTagEntry* row = theFieldTagTable; row->type != 0; ++row)
        everyTag += MString(static_cast<int>(row->id)).ToStdString() + "=" + GetFieldTag(row->id).ToStdString() + "\r\n";
    // The fourth layout holds malformed tags: for Zoë, "[[FIRST]]" gives "Zoë", "[FIRST[LAST]]"
    // gives "FIRSTÅngström", and "[]" and "[,][]" give nothing, leaving three spaces before the x.
    // Its plain empty lines are dropped and [BLANKLINE] gives the one that stays. "[,]" and "[, ]"
    // print just before a value, hence "Köln, 50667" without a state. The third and fifth layouts
    // end without a line break, so the next record follows directly, as in "0Ferienhaus: ".
    return {
        defaultLayout.ToStdString(),
        everyTag,
        "[PHONE: OFFICE] x[PHONE: OFFICE EXT]; [PHONE: HOME]; [PHONE: MOBILE][PHONE: MOBILE EXT]; [PHONE: FAX EXT]; "
        "[PHONE: PAGER]|[PRIMARY PHONE NUMBER]|[FIELD: BIRTHDAY]|[FIELD: INTERNET]|[FIELD: COMPUSERVE]|[CATEGORY]",
        "[LAST][, SUFFIX], [FIRST]\r\n[CITY][,][STATE][, ][ZIP/POSTAL CODE]\r\n[[FIRST]] [FIRST[LAST]] [] [,][] x\r\n\r\n\r\n"
        "[BLANKLINE]\r\n",
        "\r\n[2ND ADDR DESCRIPTION]: [2ND ADDRESS]\r\n[2ND CITY], [2ND STATE][2ND ZIP/POSTAL CODE] [2ND COUNTRY]\r\n"
        "[3RD ADDRESS] [3RD ZIP/POSTAL CODE]\r\n[FIRST NOTE]\r\n[SECOND NOTE][CALL COUNT]",
    };
}

TEST_F(AddressTextLayouts, EveryKindOfLayoutAndRecordGivesTheTextItAlwaysGave) {
    const std::vector<std::string> layouts = Layouts();
    // Stops the test here on a mismatch, since the loop uses the same index for both and would
    // read past the end of kLayoutTexts.
    ASSERT_EQ(layouts.size(), std::size(kLayoutTexts));
    ADatabaseListBox& list = view->GetListBox();
    list.SetSel(-1, true);
    for (size_t i = 0; i < layouts.size(); ++i) {
        AAddressText out;
        // With no section, the layout passed as default text is used itself, so stored settings
        // cannot influence the result.
        BuildAddressText(list, nullptr, layouts[i].c_str(), out);
        EXPECT_EQ(out.text, kLayoutTexts[i]) << "layout " << i;
        EXPECT_EQ(out.merged, 4);
        EXPECT_TRUE(out.IsComplete());
    }
}

TEST_F(AddressTextLayouts, AListOfRecordsGivesEachRecordTheTextOfTheWholeList) {
    // Each record's text alone, from the list of every record (read in the order's runs, the
    // columns a layout shows in one scan where one scan takes them), and from a list of records
    // (read by their ids, whole); with the layouts above and some that read a few parts each.
    std::vector<std::string> layouts = Layouts();
    for (const char* more : {"[FIRST NOTE]|[SECOND NOTE]|[CALL COUNT]|[LAST CALL DATE]|[NEXT CALL TIME]|[LAST]",
                             "[ADDRESS LINE 2]|[3RD ZIP/POSTAL CODE]|[SECOND NOTE]|[CATEGORY]|[SALUTATION] [TITLE]",
                             "[FIELD: INTERNET]|[PHONE: MOBILE EXT]|[PRIMARY PHONE EXTENSION]|[COMPANY]"})
        layouts.push_back(more);
    ADatabaseListBox& list = view->GetListBox();
    // One map for each layout, keyed by record id and not by row, because the categories list
    // below has other row numbers and repeats a record.
    std::vector<std::map<double, std::string>> alone(layouts.size());
    for (int row = 0; row < list.GetRowCount(); ++row) {
        // The previous row must be cleared first, otherwise the text kept for this record would
        // contain the earlier ones too.
        list.SetSel(-1, false);
        list.SetSel(row, true);
        for (size_t i = 0; i < layouts.size(); ++i) {
            AAddressText out;
            BuildAddressText(list, nullptr, layouts[i].c_str(), out);
            alone[i][list.GetItemRecordId(row)] = out.text;
        }
    }
    // The categories list: records under their categories (one of them twice), in another
    // order; every row but the first record's selected.
    SetDatabaseInt(kListViewType, kListCategories);
    // The single texts have to be complete before this point: the reload rebuilds the same list
    // box, and its rows then mean other records.
    doc->ReloadListView(kHintListChanged);
    // The four records alone would make four rows; more of them show that the captions and the
    // repeated record are there, so the comparison below really tests the other list.
    ASSERT_GT(list.GetRowCount(), 4);
    list.SetSel(-1, true);
    // Row 0 may be a caption, and deselecting that would leave every record selected. The search
    // has no upper bound and relies on the list holding at least one record row.
    int first = 0;
    while (list.IsCaption(first)) ++first;
    list.SetSel(first, false);
    for (size_t i = 0; i < layouts.size(); ++i) {
        std::string expected;
        int records = 0;
        for (int row = 0; row < list.GetRowCount(); ++row) {
            // Selecting the whole list may include captions, which have no record and must add
            // nothing to the text or the count.
            if (!list.GetSel(row) || list.IsCaption(row)) continue;
            // An id that was not met in the first list would give an empty string here, and the
            // comparison below would then fail.
            expected += alone[i][list.GetItemRecordId(row)];
            ++records;
        }
        AAddressText out;
        BuildAddressText(list, nullptr, layouts[i].c_str(), out);
        EXPECT_EQ(out.text, expected) << "layout " << i;
        // A record selected under two categories counts twice and must appear twice, so the
        // reading by ids may not fold repeated ids into one.
        EXPECT_EQ(out.merged, records);
    }
}

}  // namespace
