/*
 * Turns the report settings stored in the INI file into the run settings and callbacks that a
 * report job works with. ReportSection joins the database section and the report name, and the
 * page settings and the font are read under that key. StoredReportSettings and
 * RecordReportSettings fill an AReportRunSettings from them, and ListReportCallback and
 * RecordReportCallback then supply the entries. A callback finds the record of an index, has
 * FormatReportRecord add its lines, and answers 0 to go on without this entry or -1 to end the
 * run. A report type is also the string id of its name, so MString(type) gives the text that is
 * stored and compared.
 */
#include "printing/APrintReport.h"

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ARecordView.h"
#include "printing/AReportFormat.h"
#include "printing/LayoutText.h"
#include "resources/resource_ids.h"

namespace {

// The fallback is used twice: GetString gets it for a missing key, and it also replaces a null
// handle, so callers need no null check.
std::string ReadReportKey(const MString& section, const char* key, const char* fallback) {
    MStringHandle value(theIniFile.GetString(section.GetText(), key, fallback));
    return value ? value->ToStdString() : std::string(fallback);
}

}  // namespace

MString ReportSection(const MString& databaseSection, const std::string& reportName) {
    return databaseSection + MString("-") + MString(reportName);
}

// The comparison is exact and case matters. kReportAllInformation is left out of the loop because
// it is the answer for a name that matches none of the others.
int32_t ReportTypeOfName(const std::string& name) {
    for (int32_t type : {kReportAllInformationLabels, kReportAddressBook, kReportPhoneBook})
        if (name == MString(type).View()) return type;
    return kReportAllInformation;
}

// Margins stay text here so that the dialog can show them as typed; MarginInHundredths converts
// them when a run is set up. The key names must stay the same as in Store.
AReportPageSettings AReportPageSettings::Load(const MString& section) {
    AReportPageSettings s;
    s.header = ReadReportKey(section, "Header", "");
    s.leftMargin = ReadReportKey(section, "LeftMargin", "0");
    s.topMargin = ReadReportKey(section, "TopMargin", "0");
    s.rightMargin = ReadReportKey(section, "RightMargin", "0");
    s.bottomMargin = ReadReportKey(section, "BottomMargin", "0");
    s.units = ReadReportKey(section, "Units", "");
    s.pageNumbers = theIniFile.GetBool(section.GetText(), "PageNumbers", false);
    s.separator = theIniFile.GetBool(section.GetText(), "Separator", false);
    return s;
}

void AReportPageSettings::Store(const MString& section) const {
    const char* s = section.GetText();
    theIniFile.WriteString(s, "Header", header.c_str());
    theIniFile.WriteString(s, "LeftMargin", leftMargin.c_str());
    theIniFile.WriteString(s, "TopMargin", topMargin.c_str());
    theIniFile.WriteString(s, "RightMargin", rightMargin.c_str());
    theIniFile.WriteString(s, "BottomMargin", bottomMargin.c_str());
    theIniFile.WriteString(s, "Units", units.c_str());
    theIniFile.WriteBool(s, "PageNumbers", pageNumbers);
    theIniFile.WriteBool(s, "Separator", separator);
}

// The factor 100 keeps two decimals in an integer: "1.5" becomes 150. With "Centimeters", "2.54"
// is first 254 hundredths of a centimetre and then 100 hundredths of an inch. The unit must match
// exactly; other texts count as inches.
int MarginInHundredths(const std::string& text, const std::string& units) {
    const int32_t value = ParseDecimal(text.c_str(), 100);
    return units == "Centimeters" ? CentimetersToInches(value) : value;
}

// Sets just these seven fields, so a title, report type, value or font already in the run is kept.
void ApplyPageSettings(const AReportPageSettings& page, AReportRunSettings& run) {
    run.leftMargin = MarginInHundredths(page.leftMargin, page.units);
    run.topMargin = MarginInHundredths(page.topMargin, page.units);
    run.rightMargin = MarginInHundredths(page.rightMargin, page.units);
    run.bottomMargin = MarginInHundredths(page.bottomMargin, page.units);
    run.header = page.header;
    run.pageNumbers = page.pageNumbers;
    run.separator = page.separator;
}

// A setting with an empty face name counts as not stored. On false, font and color are untouched;
// the callers below ignore the result and so keep the defaults of their run settings.
bool ReadReportFont(const MString& section, APrintFont& font, uint32_t& color) {
    MProfileFont setting(&theIniFile, section.GetText(), "Font");
    if (!setting.IsSet() || !*setting.GetFaceName()) return false;
    font = APrintFont::FromSetting(setting);
    color = setting.GetColor();
    return true;
}

bool ReportFirstLast() { return theIniFile.GetBool(MString(IDS_PRODUCT_NAME).GetText(), "ReportFirstLast", false); }

AReportCallback ListReportCallback(ADatabaseDoc* document) {
    // Read once when the callback is made, so one run keeps one name order even if the setting
    // changes meanwhile. The document is held as a plain pointer and must outlive the callback.
    const int32_t flags = ReportFirstLast() ? kReportFirstLast : 0;
    return [document, flags](int32_t reportType, int32_t value, int index, MStringArray& lines) {
        // View and database are looked up again on each call, so a List window that has gone ends
        // the run with -1.
        ADatabaseView* view = document ? document->GetListView() : nullptr;
        ADatabase* database = view ? view->GetListDatabase() : nullptr;
        if (!database) return -1;
        const double id = view->GetRecordIdAt(value != 0, index);
        // Must come before the next test, which would take the negative id of a caption row for
        // the end of the list.
        if (id < 0.0 && view->GetListType() == kListCategories) return 0;  // a caption row
        if (id <= 0.0) return -1;
        MRecord record;
        if (!database->ReadRecord(record, id)) return 0;  // gone meanwhile: the run goes on
        // The formatter finds telephone numbers and user fields by type name, so the names must be
        // loaded before it runs.
        record.LoadTypeNames(*database);
        AReportRequest request;
        request.reportType = reportType;
        request.value = value;
        request.flags = flags;
        request.index = index;
        request.lines = &lines;
        // FormatReportRecord gives 0 for an unknown report type. Passed on, that would mean "go
        // on" for entry after entry; -1 ends the run at once.
        return FormatReportRecord(request, record, *database, database->GetSortIndex()) > 0 ? 1 : -1;
    };
}

AReportRunSettings RecordReportSettings(const std::string& title) {
    AReportRunSettings run;
    run.title = title;
    run.reportType = kReportAllInformationLabels;
    const MString section = ReportSection(theDatabaseSection, MString(kReportAllInformationLabels).ToStdString());
    AReportPageSettings page = AReportPageSettings::Load(section);
    // Only the margins and the font come from the report's settings; header, page numbers and
    // separator stay off for one record.
    run.leftMargin = MarginInHundredths(page.leftMargin, page.units);
    run.topMargin = MarginInHundredths(page.topMargin, page.units);
    run.rightMargin = MarginInHundredths(page.rightMargin, page.units);
    run.bottomMargin = MarginInHundredths(page.bottomMargin, page.units);
    ReadReportFont(section, run.font, run.textColor);
    return run;
}

// The view is captured by reference and must outlive the callback.
AReportCallback RecordReportCallback(ARecordView& view) {
    const int32_t flags = ReportFirstLast() ? kReportFirstLast : 0;
    return [&view, flags](int32_t reportType, int32_t value, int index, MStringArray& lines) {
        ADatabase* database = view.GetDatabase();
        if (!database || index > 1) return -1;
        // Has to come before GetRecord below, so that what was typed on the current page is in the
        // record that prints.
        view.SaveControls();
        AReportRequest request;
        request.reportType = reportType;
        request.value = value;
        request.flags = flags;
        request.index = index;
        request.lines = &lines;
        return FormatReportRecord(request, view.GetRecord(), *database, database->GetSortIndex());
    };
}

// Only A to Z are folded; other letters must match as stored. If the stored text begins several
// names, the one listed first wins.
std::string LastReportName() {
    const std::string last = ReadReportKey(MString(IDS_PRODUCT_NAME), "LastReport", MString(kReportAllInformation).GetText());
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    };
    const std::string prefix = lower(last);
    if (!prefix.empty())
        for (int32_t type : kReportTypesInListOrder) {
            std::string name = MString(type).ToStdString();
            if (lower(name).rfind(prefix, 0) == 0) return name;
        }
    return MString(kReportTypesInListOrder[0]).ToStdString();
}

AReportRunSettings StoredReportSettings(ADatabaseDoc* document) {
    AReportRunSettings run;
    const std::string name = LastReportName();
    const MString section = ReportSection(theDatabaseSection, name);
    run.title = name;
    run.reportType = ReportTypeOfName(name);
    // "Selections" counts only while something is selected; otherwise the run covers the whole
    // list. The resulting value is what ListReportCallback hands to GetRecordIdAt.
    const bool selections = document && document->GetListSelCount() > 0 &&
                            theIniFile.GetBool(MString(IDS_PRODUCT_NAME).GetText(), "Selections", false);
    run.value = selections ? 1 : 0;
    ApplyPageSettings(AReportPageSettings::Load(section), run);
    ReadReportFont(section, run.font, run.textColor);
    if (document) run.expectedEntries = selections ? document->GetListSelCount() : document->GetListItemCount();
    return run;
}
