#pragma once
// The export formats: their codes, the texts the Export dialog offers them by, the library's
// format names and column widths, the file dialog's filters, and how a value is prepared for
// a line or a cell.
#include <cstdint>
#include <string>
#include <vector>

enum AExportFormatCode : int {
    kExportCsv = 0,
    kExportDbf = 1,
    kExportDif = 2,
    kExportSylk = 3,
    kExportTab = 4,
    kExportWkq = 5,
    kExportWks = 6,
    kExportWk1 = 7,
    kExportWk3 = 8,
    kExportWk4 = 9,
    kExportWk5 = 10,
    kExportWr1 = 11,
    kExportXls2 = 12,
    kExportXls3 = 13,
    kExportXls4 = 14,
    kExportXls5 = 15,
    kExportMerge = 16,
};

// Option bits of a run.
inline constexpr uint16_t kExportFieldNames = 0x01;
inline constexpr uint16_t kExportRemoveCrLf = 0x02;
inline constexpr uint16_t kExportCrLfToCr = 0x04;
inline constexpr uint16_t kExportKeepCrLf = 0x08;
inline constexpr uint16_t kExportQuotes = 0x10;

struct AExportFormatInfo {
    int code;
    int textId;               // the combo text
    const char* library;      // the library's format name; null for the program's own
    int16_t width;            // the column width given to the library
    int filterId;             // the file dialog's filter
};

// The format of a code; null for an unknown code.
const AExportFormatInfo* FindExportFormat(int code);
// The code of a combo text; -1 when no format has it.
int ExportFormatCode(const std::string& text);
// The combo texts in the order offered: the program's own three, then, when the library is
// loaded, those of its formats that it writes (a format it has no writer for is left out).
std::vector<std::string> ExportFormatNames(bool libraryLoaded, const std::vector<std::string>& libraryFormats);
// The library's format names that the program offers (those its library writes).
const std::vector<std::string>& LibraryExportFormats();
// The file dialog's filter for a combo text.
std::string ExportFormatFilter(const std::string& text);
// Only the delimited formats can be appended to.
inline bool ExportCanAppend(int code) { return code == kExportCsv || code == kExportTab; }

// A value as it goes into a line or cell: line breaks as the options say, then, in delimited
// text and the merge file, enclosed in double quotes (inner quotes doubled) when the options,
// the format's separator, a quote or a line break ask for it. A library format's cell is never
// quoted.
std::string PrepareExportValue(const std::string& text, int format, uint16_t options);
// A column name in the names row of delimited text.
std::string PrepareExportName(const std::string& name, int format, uint16_t options);
// A dBase column name with "DBF4Upper": upper case, blanks as "_", the first "PHONE:_" gone.
std::string UpperDbfColumnName(const std::string& name);

// The merge file's fixed parts.
extern const unsigned char kMergePrefix[94];
extern const unsigned char kMergeNamesCode[8];
extern const unsigned char kMergeFieldEnd[8];
extern const unsigned char kMergeRecordEnd[10];

// The database fields the Export dialog offers, in order: field type number and the string id
// of the name; a row of two zeros ends it.
struct AExportFieldEntry {
    int32_t type;
    int32_t id;
};
inline constexpr int kExportFieldCount = 46;
extern const AExportFieldEntry theExportFieldTable[kExportFieldCount + 1];
