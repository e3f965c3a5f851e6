#pragma once
// Report formatting: one contact record at a time becomes plain text lines for the report
// printer. A tab separates columns (a line may start with one); a line holding a single blank
// and an empty line both stand for a blank line; a note is one entry even when it holds
// several lines. The formatter knows nothing of pages or fonts.
//
// Record data comes through the record's rights-checked accessors, so a field the current user
// may not see prints empty; some rules look at the stored text to decide whether a label or a
// separator belongs.
#include <cstdint>

#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class ARecordLookup;
class MRecord;

// Report types: the string-table ids of their names.
inline constexpr int32_t kReportAddressBook = 430;
inline constexpr int32_t kReportAllInformation = 431;
inline constexpr int32_t kReportAllInformationLabels = 432;
inline constexpr int32_t kReportPhoneBook = 433;

// Request flags: names First Middle Last instead of Last, First Middle.
inline constexpr int32_t kReportFirstLast = 0x0001;

// The sort index under which a database lists records by company.
inline constexpr int32_t kSortByCompany = 3;

// What the report job hands the formatter for one record.
struct AReportRequest {
    int32_t reportType = 0;
    int32_t value = 0;   // the job's own (the Selections choice); not read here
    int32_t flags = 0;
    int32_t index = 0;   // the record's number in this run, from 1
    MStringArray* lines = nullptr;  // the formatter appends one string per line
};

// Appends the record's lines for the request's report type. 1 after formatting; 0 for any
// other report type (nothing appended). `database` is the list the record comes from (its
// telephone and user-field types in display order); `sortIndex` its sort order.
int FormatReportRecord(AReportRequest& request, MRecord& record, ARecordLookup& database,
                       int32_t sortIndex);

// Appends the record's one-line name: "Last, First Middle", or the company when it has no
// name, followed by " - " and the company when it has both.
void AppendRecordDisplayName(MRecord& record, MString& text);

// Appends a copy of `text` to `lines`; its index.
int AddTextLine(MStringArray& lines, const char* text);
