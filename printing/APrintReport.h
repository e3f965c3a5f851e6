#pragma once
// What the Print Report dialog and the Record window's Print record decide before a report run,
// kept apart from their windows: each report type's page settings per database in the program
// INI file, the report type of a report name, the margins in hundredths of an inch, and the
// report callback over the List window.
#include <cstdint>
#include <string>

#include "foundation/MString.h"
#include "printing/AReportJob.h"

class ADatabaseDoc;

// The report names in the order the dialog lists them.
inline constexpr int32_t kReportTypesInListOrder[] = {431, 432, 430, 433};

// "<database section>-<report name>".
MString ReportSection(const MString& databaseSection, const std::string& reportName);
// 432, 430 and 433 for their exact names, 431 for anything else.
int32_t ReportTypeOfName(const std::string& reportName);

// The stored page settings of one report of one database, as typed.
struct AReportPageSettings {
    std::string header;
    std::string leftMargin = "0", topMargin = "0", rightMargin = "0", bottomMargin = "0";
    std::string units;  // "Inches" or "Centimeters"; empty counts as inches
    bool pageNumbers = false;
    bool separator = false;

    static AReportPageSettings Load(const MString& section);
    void Store(const MString& section) const;
};

// A margin text in hundredths of an inch: a decimal number in the units, centimetres converted.
int MarginInHundredths(const std::string& text, const std::string& units);
// The run settings of the page settings: the margins, header, page numbers and separator.
void ApplyPageSettings(const AReportPageSettings& page, AReportRunSettings& run);
// The report font of a section ("Font") with its colour; false when none is stored.
bool ReadReportFont(const MString& section, APrintFont& font, uint32_t& color);

// "ReportFirstLast" of the product section: names First Middle Last.
bool ReportFirstLast();

// The report callback over the document's List window: entries of the whole list, or of the
// selection when the run's value is 1. -1 without a document or List window.
AReportCallback ListReportCallback(ADatabaseDoc* document);

// The run of one record from the Record window: report 432 with that report's stored margins
// and font of the open database, the record's name as title.
AReportRunSettings RecordReportSettings(const std::string& title);

class ARecordView;
// The Record window's report callback: the shown record, its page's edits included, as entry 1;
// the run ends after it.
AReportCallback RecordReportCallback(ARecordView& view);

// The report the Print Report dialog would print now without a change: the last printed report
// type ("LastReport", matched as the dialog does), its stored page settings and font, the
// selection when "Selections" is Yes and the List window has one. Print Preview shows it.
AReportRunSettings StoredReportSettings(ADatabaseDoc* document);
// The report name "LastReport" selects: the first name it begins (ignoring case), else the
// first name of the list.
std::string LastReportName();
