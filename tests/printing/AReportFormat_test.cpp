/*
 * Checks how a record is turned into the text lines of a report: which lines appear, in what
 * order, and with which labels and tabs. The ReportTest cases fill an MRecord, run it through
 * Format with a report type, sort index and flags, and compare the whole list, so an extra,
 * missing or moved line fails. The types in m_db decide which telephones and user fields are
 * printed and in what order. Dial codes and hidden fields are set before the Format calls they
 * should affect and stay in force for the later ones in that test. The display name and the
 * appending of a single line are tested apart from the reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printing/AReportFormat.h"
#include "tests/printing/PrintingTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

class ReportTest : public PrintingTest {
protected:
    // Builds a new request and an empty line list for each call, so one record can be formatted
    // repeatedly without lines piling up. The return value is checked here too: 1 for a known
    // report type, while tests of unknown types pass 0 as expectedResult.
    Lines Format(MRecord& r, int32_t type, int32_t sortIndex = 0, int32_t flags = 0,
                 int expectedResult = 1) {
        MStringArray lines;
        lines.SetRefCount(0);
        AReportRequest request;
        request.reportType = type;
        request.flags = flags;
        request.index = 1;
        request.lines = &lines;
        EXPECT_EQ(FormatReportRecord(request, r, m_db, sortIndex), expectedResult);
        Lines out;
        // The lines are copied into plain strings because the array they belong to ends with this
        // method.
        for (int i = 0; i < lines.GetSize(); ++i) out.push_back(lines.GetStringAt(i)->ToStdString());
        return out;
    }
    static std::string DisplayName(MRecord& r) {
        // The text starts with "> " to show that AppendRecordDisplayName adds to what is there and
        // does not replace it.
        MString text("> ");
        AppendRecordDisplayName(r, text);
        return text.ToStdString();
    }

    // The order of these types is the order of the printed lines, whatever order a record holds
    // its entries in. Entries of types not listed here, such as "Pager" and "Shoe size" below, are
    // left out.
    ATestTypes m_db{{"Office", "Home", "Fax"}, {"Birthday", "Spouse"}};
};

TEST_F(ReportTest, NameLinesFollowSortOrderAndFlags) {
    struct Case {
        const char* name;
        const char* first;
        const char* company;
        int32_t sortIndex;
        int32_t flags;
        int32_t type;
        Lines lines;
    } cases[] = {
        {"last first", "John", "Acme", 0, 0, kReportAllInformation, {"Smith, John", "Acme", " "}},
        {"first last", "John", "Acme", 0, kReportFirstLast, kReportAllInformation, {"John Smith", "Acme", " "}},
        {"by company", "John", "Acme", kSortByCompany, kReportFirstLast, kReportAllInformation,
         {"Acme", "John Smith", " "}},
        {"by company without one", "John", "", kSortByCompany, 0, kReportAllInformation, {"Smith, John", " "}},
        {"labels", "John", "Acme", 0, 0, kReportAllInformationLabels,
         {"Name:\tSmith, John", "Company:\tAcme", " "}},
        {"labels by company", "John", "Acme", kSortByCompany, 0, kReportAllInformationLabels,
         {"Company:\tAcme", "Name:\tSmith, John", " "}},
        {"labels without company", "John", "", 0, 0, kReportAllInformationLabels, {"Name:\tSmith, John", " "}},
        {"phone book", "John", "Acme", 0, 0, kReportPhoneBook, {"Smith, John", "Acme", " "}},
        {"address book", "John", "Acme", 0, 0, kReportAddressBook, {"Smith, John", "Acme", " "}},
    };
    // Every record closes with a line of one blank. Sorting by company swaps the company and name
    // lines, and an empty company gives no line at all, not even its label. kReportFirstLast
    // changes only the form of the name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MRecord r;
        NameOnly(r, c.first, "", "Smith");
        r.SetCompany(c.company);
        EXPECT_EQ(Format(r, c.type, c.sortIndex, c.flags), c.lines);
    }

    // Only a company: one line, labelled when labels are on, whatever the sort order.
    MRecord company;
    company.SetCompany("Acme");
    for (int32_t sortIndex : {0, kSortByCompany}) {
        EXPECT_EQ(Format(company, kReportAllInformation, sortIndex), (Lines{"Acme", " "}));
        EXPECT_EQ(Format(company, kReportAllInformationLabels, sortIndex), (Lines{"Company:\tAcme", " "}));
    }
    MRecord middle;
    NameOnly(middle, "John", "Q", "Smith");
    // The middle name follows the first name in both forms: "Smith, John Q" and "John Q Smith".
    EXPECT_EQ(Format(middle, kReportPhoneBook, 0, 0), (Lines{"Smith, John Q", " "}));
    EXPECT_EQ(Format(middle, kReportPhoneBook, 0, kReportFirstLast), (Lines{"John Q Smith", " "}));
}

TEST_F(ReportTest, AddressLines) {
    MRecord r;
    NameOnly(r);
    // The street is split at its line breaks, trailing blanks are cut and the empty line is
    // dropped, so four lines become three.
    r.SetAddress(0, "1 Main St  \r\nSuite 2  \r\n\r\nFloor 3");
    r.SetCity(0, "Springfield");
    r.SetState(0, "IL");
    r.SetZip(0, "62701");
    EXPECT_EQ(Format(r, kReportAllInformation),
              (Lines{"Smith, John", "1 Main St", "Suite 2", "Floor 3", "Springfield IL 62701", " "}));
    // Only the first line of an address carries the label. The others open with a tab, which keeps
    // their text in the same column.
    EXPECT_EQ(Format(r, kReportAllInformationLabels),
              (Lines{"Name:\tSmith, John", "Address:\t1 Main St", "\tSuite 2", "\tFloor 3",
                     "\tSpringfield IL 62701", " "}));

    // A city without a street gives an empty first line (or the bare label).
    MRecord cityOnly;
    NameOnly(cityOnly);
    cityOnly.SetCity(0, "Springfield");
    cityOnly.SetCountry(0, "USA");
    EXPECT_EQ(Format(cityOnly, kReportAllInformation), (Lines{"Smith, John", "", "Springfield", "USA", " "}));
    EXPECT_EQ(Format(cityOnly, kReportAllInformationLabels),
              (Lines{"Name:\tSmith, John", "Address:\t", "\tSpringfield", "\tUSA", " "}));

    // Second and third addresses: blank line between without labels, the description as the
    // label with them; the address book puts the description on a line of its own. City,
    // state and zip are joined by single blanks, so a zip alone keeps the blank before it.
    MRecord three;
    NameOnly(three);
    three.SetAddress(0, "1 Main");
    three.SetAddress(1, "2 Elm");
    // Description 0 belongs to the second address, as the first is always labelled "Address:". The
    // third has none here, so its label is empty and its first line is a bare tab.
    three.SetAddressDescription(0, "Home");
    three.SetCity(1, "Shelbyville");
    three.SetZip(2, "97000");
    EXPECT_EQ(Format(three, kReportAllInformation),
              (Lines{"Smith, John", "1 Main", "", "2 Elm", "Shelbyville", "", "", " 97000", " "}));
    EXPECT_EQ(Format(three, kReportAllInformationLabels),
              (Lines{"Name:\tSmith, John", "Address:\t1 Main", "Home:\t2 Elm", "\tShelbyville", "\t",
                     "\t 97000", " "}));
    // "Home:" gets its own line only because there is a description. The third address has none,
    // so after "Shelbyville" come just the separating line, the empty street and the zip.
    EXPECT_EQ(Format(three, kReportAddressBook),
              (Lines{"Smith, John", "1 Main", "", "Home:", "2 Elm", "Shelbyville", "", "", " 97000", " "}));
    // The phone book leaves addresses out altogether.
    EXPECT_EQ(Format(three, kReportPhoneBook), (Lines{"Smith, John", " "}));
}

TEST_F(ReportTest, TelephoneColumnBesideTheLeftColumn) {
    MRecord r;
    NameOnly(r);
    r.SetCompany("Acme");
    r.SetTitle("CEO");
    AddPhone(r, "Home", "+1 555-2000");
    AddPhone(r, "Office", "555-1000", "12");
    AddPhone(r, "Pager", "555-9000");  // a type the database no longer has
    // Only the code itself is removed: "+1 555-2000" becomes " 555-2000" and keeps the blank that
    // followed it.
    SetDialCodes({{"+1", "1"}});

    // Database order (Office before Home), dial codes stripped, extensions with " x".
    EXPECT_EQ(Format(r, kReportAllInformation),
              (Lines{"Smith, John\tOffice:\t555-1000 x12", "Acme\tHome:\t 555-2000", "CEO", " "}));
    // Telephones are joined to the left lines one by one, after a tab. With two printable numbers
    // and three left lines, the title line gets no tab at the end.
    EXPECT_EQ(Format(r, kReportAllInformationLabels),
              (Lines{"Name:\tSmith, John\tOffice:\t555-1000 x12", "Company:\tAcme\tHome:\t 555-2000",
                     "Title:\tCEO", " "}));

    // More telephone lines than left lines.
    MRecord one;
    one.SetCompany("Acme");
    AddPhone(one, "Office", "555-1000");
    AddPhone(one, "Fax", "555-1001");
    // Once the left lines run out, tabs stand in for the left column: two in the all-information
    // report, but one in the address book and the phone book. Changing one of these must not
    // change the other.
    EXPECT_EQ(Format(one, kReportAllInformation), (Lines{"Acme\tOffice:\t555-1000", "\t\tFax:\t555-1001", " "}));
    EXPECT_EQ(Format(one, kReportAddressBook), (Lines{"Acme\tOffice:\t555-1000", "\tFax:\t555-1001", " "}));
    EXPECT_EQ(Format(one, kReportPhoneBook), (Lines{"Acme\tOffice:\t555-1000", "\tFax:\t555-1001", " "}));

    // With the numbers hidden, the left line is also free of the tab that would lead to them.
    HideField(kRightPhoneNumbers);
    EXPECT_EQ(Format(one, kReportPhoneBook), (Lines{"Acme", " "}));
}

TEST_F(ReportTest, UserFieldsCategoriesAndNotes) {
    MRecord r;
    NameOnly(r);
    AddField(r, "Spouse", "Jane");
    AddField(r, "Birthday", "May 1");
    AddField(r, "Shoe size", "9");  // not a type of the database
    // Categories are added as C, A, B and printed in alphabetical order on one line.
    r.AddCategory("C");
    r.AddCategory("A");
    r.AddCategory("B");
    r.SetFirstNote("Line 1\r\nLine 2");
    r.SetSecondNote("Second");
    // Each group is set off by a line of one blank. A note stays a single entry with its line
    // break inside, unlike a street, which is split into lines.
    EXPECT_EQ(Format(r, kReportAllInformation),
              (Lines{"Smith, John", " ", "Birthday:\tMay 1", "Spouse:\tJane", " ", "A, B, C", " ",
                     "Line 1\r\nLine 2", " ", "Second", " "}));
    EXPECT_EQ(Format(r, kReportAllInformationLabels),
              (Lines{"Name:\tSmith, John", " ", "Birthday:\tMay 1", "Spouse:\tJane", " ", "Categories:",
                     "A, B, C", " ", "First Note:", "Line 1\r\nLine 2", " ", "Second Note:", "Second", " "}));
    // The short reports leave them out.
    EXPECT_EQ(Format(r, kReportAddressBook), (Lines{"Smith, John", " "}));

    // Hidden user fields and categories vanish together with their headings and separating lines.
    // The second note behaves differently and keeps its heading.
    HideField(kRightUserFields);
    HideField(kRightCategory);
    HideField(kRightSecondNote);
    // A hidden note that holds text still gets its place, empty.
    EXPECT_EQ(Format(r, kReportAllInformationLabels),
              (Lines{"Name:\tSmith, John", " ", "First Note:", "Line 1\r\nLine 2", " ", "Second Note:", "", " "}));
}

TEST_F(ReportTest, UnknownReportTypeAppendsNothing) {
    MRecord r;
    NameOnly(r);
    // Nothing is added for an unknown type, not even the closing blank line that known reports end
    // with.
    EXPECT_EQ(Format(r, 434, 0, 0, 0), Lines{});
    EXPECT_EQ(Format(r, 0, 0, 0, 0), Lines{});
}

TEST_F(ReportTest, DisplayName) {
    struct Case {
        const char* first;
        const char* middle;
        const char* last;
        const char* company;
        const char* name;
    } cases[] = {
        {"Ann", "", "Lee", "Acme", "> Lee, Ann - Acme"},
        {"Ann", "", "Lee", "", "> Lee, Ann"},
        {"Ann", "B", "Lee", "Acme", "> Lee, Ann B - Acme"},
        {"", "", "", "Acme", "> Acme"},
        {"", "Q", "", "", "> , Q"},
        {"", "", "Lee", "Acme", "> Lee - Acme"},
        {"", "", "", "", "> "},
    };
    // The comma appears as soon as there is a first or middle name, even with no last name, so "Q"
    // alone gives ", Q". The " - " is written only between a name and a company, so a company
    // alone stands without it.
    for (const Case& c : cases) {
        MRecord r;
        NameOnly(r, c.first, c.middle, c.last);
        r.SetCompany(c.company);
        EXPECT_EQ(DisplayName(r), c.name);
    }
}

TEST(ReportLines, AddTextLineAppends) {
    MStringArray lines;
    lines.SetRefCount(0);
    // The result is the index of the new line, counting from 0. An empty text still takes a line
    // of its own, which the reports rely on for empty street lines.
    EXPECT_EQ(AddTextLine(lines, "a"), 0);
    EXPECT_EQ(AddTextLine(lines, ""), 1);
    EXPECT_EQ(*lines.GetStringAt(0), "a");
    EXPECT_EQ(*lines.GetStringAt(1), "");
}

}  // namespace
