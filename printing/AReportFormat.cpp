/*
 * Formats one record as the text lines of a report. FormatReportRecord picks the layout by report
 * type; each layout collects a left column (names, title, addresses) and a right column (telephone
 * numbers), which MergeColumns joins row by row with tabs. The all-information layouts then add
 * user fields, categories and notes below the columns. Throughout, ARecordStoredTexts decides
 * whether a label, comma or blank is due, while the printed text comes from the record's own
 * accessors, which check the user's rights. AppendRecordDisplayName builds a one-line name by the
 * same rule.
 */
#include "printing/AReportFormat.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "database/ARecordLookup.h"
#include "database/MRecord.h"
#include "printing/ARecordStoredTexts.h"
#include "resources/resource_ids.h"
#include "telephony/ADialCodeTable.h"

namespace {

MString Label(int id, const char* after) { return MString(id) + after; }

// First "Ann", middle "May", last "Lee" give "Lee, Ann May", or "Ann May Lee" with
// kReportFirstLast. Without a middle name the first form ends in a blank, "Lee, Ann ", which the
// caller trims. A record without name parts gets its company here, with no label.
void AppendReportName(MRecord& record, const ARecordStoredTexts& stored, MString& text,
                      bool withLabels, int32_t flags) {
    if (!stored.HasNameParts()) {
        text += record.GetCompany();
        return;
    }
    if (withLabels) text += Label(IDS_REPORT_LABEL_NAME, ":\t");
    if ((flags & kReportFirstLast) == 0) {
        text += record.GetLastName();
        if (!stored.first.IsEmpty() || !stored.middle.IsEmpty()) text += ", ";
        if (!stored.first.IsEmpty()) {
            text += record.GetFirstName();
            text += ' ';
        }
        text += record.GetMiddleName();
    } else {
        if (!stored.first.IsEmpty()) {
            text += record.GetFirstName();
            text += ' ';
        }
        text += record.GetMiddleName();
        if (!stored.middle.IsEmpty()) text += ' ';
        text += record.GetLastName();
    }
}

// The label depends on the stored company, so a record without one leaves the text empty and the
// caller drops the line.
void AppendCompany(MRecord& record, const ARecordStoredTexts& stored, MString& text,
                   bool withLabels) {
    if (withLabels && !stored.company.IsEmpty()) text += Label(IDS_REPORT_LABEL_COMPANY, ":\t");
    text += record.GetCompany();
}

// The name and company lines, in the order the sort index asks for; each added when it is not
// empty once trailing blanks are gone.
void AppendReportNameLines(MRecord& record, const ARecordStoredTexts& stored, MStringArray& lines,
                           int32_t sortIndex, bool withLabels, int32_t flags) {
    MString first, second;
    // Sorted by company, the company leads and the name follows; a record without a company starts
    // with its name.
    if (sortIndex == kSortByCompany) {
        if (!stored.company.IsEmpty()) {
            AppendCompany(record, stored, first, withLabels);
            if (stored.HasNameParts()) AppendReportName(record, stored, second, withLabels, flags);
        } else {
            AppendReportName(record, stored, first, withLabels, flags);
        }
    } else if (!stored.HasNameParts()) {
        // Calls AppendCompany rather than AppendReportName, which would also give the company but
        // without its label.
        AppendCompany(record, stored, first, withLabels);
    } else {
        AppendReportName(record, stored, first, withLabels, flags);
        AppendCompany(record, stored, second, withLabels);
    }
    // Trimming comes before the tests for empty, so a line of blanks alone is not added.
    first.TrimRight(' ');
    second.TrimRight(' ');
    if (!first.IsEmpty()) AddTextLine(lines, first.GetText());
    if (!second.IsEmpty()) AddTextLine(lines, second.GetText());
}

// Adds address `a` (0 to 2): the street lines, then city, state and zip on one line, then the
// country. If GetAddressLength is 0 nothing is added, not even the city or country. With labels,
// the first line carries the label and a tab, and the later lines start with a tab to stand below
// the text.
void AppendAddressLines(MRecord& record, const ARecordStoredTexts& stored, int a,
                        MStringArray& lines, bool withLabels) {
    if (record.GetAddressLength(a) == 0) return;
    std::string_view street(record.GetAddress(a));
    // Without a line break breakAt is npos: substr then takes the whole street as the first line
    // and `rest` stays empty.
    size_t breakAt = street.find("\r\n");
    MString firstLine(street.substr(0, breakAt));
    std::string_view rest =
        breakAt == std::string_view::npos ? std::string_view() : street.substr(breakAt + 2);
    firstLine.TrimRight(' ');

    MString line;
    if (withLabels) {
        if (a == 0) {
            line = Label(IDS_REPORT_LABEL_ADDRESS, ":\t");
        } else {
            line = record.GetAddressDescription(a - 1);
            // An address without a description still gets the tab, so its text keeps its column.
            if (!line.IsEmpty()) line += ':';
            line += '\t';
        }
    }
    line += firstLine;
    AddTextLine(lines, line.GetText());

    // Splits at LF and takes out a CR, so both kinds of line end work. Blank lines are dropped:
    // "Box 1", an empty line and "Rear" add two lines.
    while (!rest.empty()) {
        size_t lf = rest.find('\n');
        MString piece(rest.substr(0, lf));
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        int cr = piece.Find('\r');
        if (cr >= 0) piece = piece.Left(cr) + piece.Mid(cr + 1);
        piece.TrimRight(' ');
        if (piece.IsEmpty()) continue;
        AddTextLine(lines, ((withLabels ? MString("\t") : MString()) + piece).GetText());
    }

    // The stored texts decide on the blanks between the parts, as in "Salem OR 97301". With no
    // city the line begins with a blank, since only the right end is trimmed.
    if (!stored.city[a].IsEmpty() || !stored.state[a].IsEmpty() || !stored.zip[a].IsEmpty()) {
        MString place(record.GetCity(a));
        if (!stored.state[a].IsEmpty()) {
            place += ' ';
            place += record.GetState(a);
        }
        if (!stored.zip[a].IsEmpty()) {
            place += ' ';
            place += record.GetZip(a);
        }
        place.TrimRight(' ');
        if (!place.IsEmpty())
            AddTextLine(lines, ((withLabels ? MString("\t") : MString()) + place).GetText());
    }

    // ARecordStoredTexts holds no country, so the test is made on the accessor's own text. The
    // country prints even when the place line is missing.
    MString country(record.GetCountry(a));
    country.TrimRight(' ');
    if (!country.IsEmpty())
        AddTextLine(lines, ((withLabels ? MString("\t") : MString()) + country).GetText());
}

// One line per telephone type of the database that the record has a number of, in the
// database's display order, without the number's dial codes.
void AppendPhoneLines(MRecord& record, ARecordLookup& database, MStringArray& lines,
                      bool leadingTab) {
    if (record.GetPhoneCount() == 0) return;
    MStringArray types;
    types.SetRefCount(0);
    database.GetPhoneTypeNames(types);
    const APhoneRecordList& phones = record.GetPhoneList();
    // Looping over the database's types, not the record's numbers, is what gives the display
    // order. FindByName returns a negative index for a type the record lacks.
    for (int t = 0; t < types.GetSize(); ++t) {
        const MString* type = types.GetStringAt(t);
        int n = type ? phones.FindByName(type->GetText()) : -1;
        if (n < 0) continue;
        MString number = record.GetPhoneNumber(n);
        ApplyDialCodes(theIniFile, number, "");
        // The leading tab parts this column from the left one. A finished line is tab, "Home:",
        // tab, "555-0100 x12"; the " x12" is there only with an extension.
        MString line(leadingTab ? "\t" : "");
        line += phones.GetAt(n)->m_typeName;
        line += ":\t";
        line += number;
        MString extension = record.GetPhoneExtension(n);
        if (!extension.IsEmpty()) {
            line += " x";
            line += extension;
        }
        AddTextLine(lines, line.GetText());
    }
}

// Works like AppendPhoneLines: the database's type order decides, and types the record lacks are
// skipped. There is no leading tab, because these lines stand below the columns and not beside
// them.
void AppendUserFieldLines(MRecord& record, ARecordLookup& database, MStringArray& lines) {
    if (record.GetUserFieldCount() == 0) return;
    MStringArray types;
    types.SetRefCount(0);
    database.GetFieldTypeNames(types);
    const AFieldRecordList& fields = record.GetFieldList();
    for (int t = 0; t < types.GetSize(); ++t) {
        const MString* type = types.GetStringAt(t);
        int n = type ? fields.FindByName(type->GetText()) : -1;
        if (n < 0) continue;
        MString line(fields.GetAt(n)->m_typeName);
        line += ":\t";
        line += record.GetUserFieldText(n);
        AddTextLine(lines, line.GetText());
    }
}

// Puts the left and the right column side by side. A row without a left line gets a tab for
// it when `tabForMissingLeft`, else the right line alone (which starts with its own tab).
void MergeColumns(const MStringArray& left, const MStringArray& right, MStringArray& lines,
                  bool tabForMissingLeft) {
    // With two left and three right lines there are three rows. The third is the right line alone,
    // or has one more tab in front when `tabForMissingLeft` is set. A labelled left line such as
    // "Name:", tab, "Lee" holds a tab of its own, and the extra tab makes up for it.
    int rows = std::max(left.GetSize(), right.GetSize());
    for (int i = 0; i < rows; ++i) {
        MString line;
        if (i < left.GetSize()) line = *left.GetStringAt(i);
        else if (tabForMissingLeft) line = "\t";
        if (i < right.GetSize()) line += *right.GetStringAt(i);
        AddTextLine(lines, line.GetText());
    }
}

// Builds both all-information reports; `withLabels` tells them apart. The columns must be merged
// before the remaining parts are added, since those go straight into the request's lines.
void FormatAllInformation(AReportRequest& request, MRecord& record, ARecordLookup& database,
                          int32_t sortIndex, bool withLabels) {
    ARecordStoredTexts stored(record);
    MStringArray left, right;
    left.SetRefCount(0);
    right.SetRefCount(0);
    AppendReportNameLines(record, stored, left, sortIndex, withLabels, request.flags);
    if (!stored.title.IsEmpty()) {
        MString title = withLabels ? Label(IDS_REPORT_LABEL_TITLE, ":\t") : MString();
        title += record.GetTitle();
        AddTextLine(left, title.GetText());
    }
    for (int a = 0; a < 3; ++a) {
        // Without labels an empty line parts the second and third address from what is above; with
        // labels the description does that.
        if (a > 0 && !withLabels && record.GetAddressLength(a) != 0) AddTextLine(left, "");
        AppendAddressLines(record, stored, a, left, withLabels);
    }
    AppendPhoneLines(record, database, right, true);
    MStringArray& lines = *request.lines;
    MergeColumns(left, right, lines, true);

    if (record.GetUserFieldCount() != 0) {
        AddTextLine(lines, " ");
        AppendUserFieldLines(record, database, lines);
    }
    if (record.GetCategoryCount() != 0) {
        AddTextLine(lines, " ");
        if (withLabels) AddTextLine(lines, Label(IDS_REPORT_LABEL_CATEGORIES, ":").GetText());
        MString names;
        for (int i = 0; i < record.GetCategoryCount(); ++i) {
            if (i) names += ", ";
            names += record.GetCategory(i);
        }
        AddTextLine(lines, names.GetText());
    }
    // The entries borrow from `stored` and hold text pointers taken from the record, so neither
    // may change until the loop is done.
    struct Note {
        const MString& stored;
        int labelId;
        const char* text;
    } notes[] = {{stored.firstNote, IDS_FIELD_FIRST_NOTE, record.GetFirstNote()},
                 {stored.secondNote, IDS_FIELD_SECOND_NOTE, record.GetSecondNote()}};
    for (const Note& note : notes) {
        if (note.stored.IsEmpty()) continue;
        AddTextLine(lines, " ");
        if (withLabels) AddTextLine(lines, Label(note.labelId, ":").GetText());
        // A note is added as one entry even if it contains line breaks; it is not split like a
        // street.
        AddTextLine(lines, note.text);
    }
    // The closing blank line parts this record from the next one.
    AddTextLine(lines, " ");
}

// An unlabelled layout without user fields, categories or notes. The description of the second and
// third address stands on its own line above the street.
void FormatAddressBook(AReportRequest& request, MRecord& record, ARecordLookup& database,
                       int32_t sortIndex) {
    ARecordStoredTexts stored(record);
    MStringArray left, right;
    left.SetRefCount(0);
    right.SetRefCount(0);
    AppendReportNameLines(record, stored, left, sortIndex, false, request.flags);
    if (!stored.title.IsEmpty()) AddTextLine(left, record.GetTitle());
    AppendAddressLines(record, stored, 0, left, false);
    // Starts at 1 because the first address has no description; description a - 1 heads address a.
    for (int a = 1; a < 3; ++a) {
        if (record.GetAddressLength(a) != 0) AddTextLine(left, "");
        if (!stored.description[a - 1].IsEmpty())
            AddTextLine(left, (MString(record.GetAddressDescription(a - 1)) + ":").GetText());
        AppendAddressLines(record, stored, a, left, false);
    }
    AppendPhoneLines(record, database, right, true);
    MergeColumns(left, right, *request.lines, false);
    AddTextLine(*request.lines, " ");
}

// The first telephone line shares the row of the name, as "Lee, Ann", tab, "Home:", tab, number.
// Further numbers stand on rows of their own that begin with their tab.
void FormatPhoneBook(AReportRequest& request, MRecord& record, ARecordLookup& database,
                     int32_t sortIndex) {
    ARecordStoredTexts stored(record);
    MStringArray left, right;
    left.SetRefCount(0);
    right.SetRefCount(0);
    AppendReportNameLines(record, stored, left, sortIndex, false, request.flags);
    AppendPhoneLines(record, database, right, true);
    MergeColumns(left, right, *request.lines, false);
    AddTextLine(*request.lines, " ");
}

}  // namespace

// Returns 1 when a layout ran and 0 for a null `lines` or an unknown report type. Lines are
// appended, so whatever the array already holds stays in front.
int FormatReportRecord(AReportRequest& request, MRecord& record, ARecordLookup& database,
                       int32_t sortIndex) {
    if (!request.lines) return 0;
    switch (request.reportType) {
    case kReportAddressBook: FormatAddressBook(request, record, database, sortIndex); return 1;
    case kReportAllInformation:
        FormatAllInformation(request, record, database, sortIndex, false);
        return 1;
    case kReportAllInformationLabels:
        FormatAllInformation(request, record, database, sortIndex, true);
        return 1;
    case kReportPhoneBook: FormatPhoneBook(request, record, database, sortIndex); return 1;
    default: return 0;
    }
}

void AppendRecordDisplayName(MRecord& record, MString& text) {
    ARecordStoredTexts stored(record);
    // Built apart from `text`, so that trimming the name cannot cut blanks the caller already has
    // there.
    MString name;
    if (stored.HasNameParts()) {
        name = record.GetLastName();
        if (!stored.first.IsEmpty() || !stored.middle.IsEmpty()) name += ", ";
        if (!stored.first.IsEmpty()) {
            name += record.GetFirstName();
            name += ' ';
        }
        name += record.GetMiddleName();
        // "Lee, Ann " without a middle name: the blank before the dash (or the end) goes.
        name.TrimRight(' ');
        // Gives "Lee, Ann - Bakery". A record without name parts shows its company alone, without
        // the dash.
        if (!stored.company.IsEmpty()) {
            name += " - ";
            name += record.GetCompany();
        }
    } else {
        name = record.GetCompany();
    }
    text += name;
}

// Makes a new MString for the line, so callers can pass the GetText of a temporary. The result is
// what Add returns.
int AddTextLine(MStringArray& lines, const char* text) {
    MStringHandle line(new MString(text));
    return lines.Add(line.Get());
}
