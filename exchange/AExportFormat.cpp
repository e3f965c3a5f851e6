/*
 * Keeps the table of export formats and prepares values and column names for the line or cell they
 * go into. A combo text leads to a code, the code to its table row, and the row's library name
 * decides whether a value is treated as delimited text or handed on bare. Preparing depends only
 * on the arguments and the constant table, so it needs no order of calls. The byte blocks and the
 * field table at the end are plain data for the export job, which writes the blocks unchanged and
 * looks up columns by the field table's names.
 */
#include "exchange/AExportFormat.h"

#include <algorithm>

#include "foundation/MString.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {

std::string Text(int id) { return MString(id).ToStdString(); }

// In the order the Export dialog offers them.
constexpr AExportFormatInfo kFormats[] = {
    {kExportCsv, IDS_IMPORT_FMT_CSV, nullptr, 0, IDS_FILTER_CSV},
    {kExportTab, IDS_IMPORT_FMT_TXT, nullptr, 0, IDS_FILTER_TXT},
    {kExportMerge, IDS_EXPORT_FMT_MRG, nullptr, 0, IDS_FILTER_MRG},
    {kExportDbf, IDS_EXPORT_FMT_DBF, "DBF4", 254, IDS_FILTER_DBF},
    {kExportDif, IDS_IMPORT_FMT_DIF, "DIF", 10, IDS_FILTER_DIF},
    {kExportSylk, IDS_IMPORT_FMT_SLK, "SYLK", 10, IDS_FILTER_SLK},
    {kExportWkq, IDS_IMPORT_FMT_WKQ, "WKQ", 10, IDS_FILTER_WKQ},
    {kExportWks, IDS_EXPORT_FMT_WKS, "WKS", 10, IDS_FILTER_WK},
    {kExportWk1, IDS_EXPORT_FMT_WK1, "WK1", 10, IDS_FILTER_WK},
    {kExportWk3, IDS_EXPORT_FMT_WK3, "WK3", 10, IDS_FILTER_WK},
    {kExportWk4, IDS_EXPORT_FMT_WK4, "WK4", 10, IDS_FILTER_WK},
    // Lotus 5.x files are written as 4.x files: the two share one file layout.
    {kExportWk5, IDS_EXPORT_FMT_WK5, "WK4", 10, IDS_FILTER_WK},
    {kExportWr1, IDS_IMPORT_FMT_WR1, "WR1", 10, IDS_FILTER_WR1},
    {kExportXls2, IDS_EXPORT_FMT_XLS2, "XLS2", 10, IDS_FILTER_XLS},
    {kExportXls3, IDS_EXPORT_FMT_XLS3, "XLS3", 10, IDS_FILTER_XLS},
    {kExportXls4, IDS_EXPORT_FMT_XLS4, "XLS4", 10, IDS_FILTER_XLS},
    {kExportXls5, IDS_EXPORT_FMT_XLS5, "XLS5", 10, IDS_FILTER_XLS},
};

bool Has(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// Encloses the text in quotes and doubles those inside it: the four characters a"bc become a""bc
// between two outer quotes. The reserve counts only the outer pair; doubled quotes make the string
// grow on their own.
std::string Quoted(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole program and is not
// the caller's to free.
const AExportFormatInfo* FindExportFormat(int code) {
    for (const AExportFormatInfo& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

// The comparison is exact, upper and lower case included, so the text has to be one that
// ExportFormatNames gave. No table row has the code -1, so FindExportFormat answers null for it.
int ExportFormatCode(const std::string& text) {
    for (const AExportFormatInfo& f : kFormats)
        if (text == Text(f.textId)) return f.code;
    return -1;
}

// Lotus 5 needs no entry of its own here: its table row carries the library name "WK4".
const std::vector<std::string>& LibraryExportFormats() {
    // The formats libvivode32.so writes correctly, each checked against an independent reader.
    static const std::vector<std::string> formats = {"DBF4", "DIF", "SYLK", "WKQ",  "WKS",  "WK1",  "WK3",
                                                     "WK4",  "WR1", "XLS2", "XLS3", "XLS4", "XLS5"};
    return formats;
}

std::vector<std::string> ExportFormatNames(bool libraryLoaded, const std::vector<std::string>& libraryFormats) {
    std::vector<std::string> names;
    for (const AExportFormatInfo& f : kFormats) {
        if (f.library) {
            if (!libraryLoaded) continue;
            // Names are matched without regard to case. Two rows share the name "WK4", so that one
            // entry in the library's list brings both the 4.x and the 5.x text into the combo.
            bool written = std::any_of(libraryFormats.begin(), libraryFormats.end(),
                                       [&](const std::string& n) { return Utf8CompareNoCase(n, f.library) == 0; });
            if (!written) continue;
        }
        names.push_back(Text(f.textId));
    }
    return names;
}

std::string ExportFormatFilter(const std::string& text) {
    int code = ExportFormatCode(text);
    // An unknown text gives -1 and so a null row, which ends in the filter for all files.
    const AExportFormatInfo* f = FindExportFormat(code);
    return Text(f ? f->filterId : IDS_FILTER_ALL);
}

std::string PrepareExportValue(const std::string& text, int format, uint16_t options) {
    // A line break is CR LF as the program stores it; a lone LF or CR counts as one too, so
    // that no value can end a line of delimited text early.
    std::string value;
    value.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The index is checked before the next character is read, so a CR at the very end of the
        // text counts as a lone one.
        bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        bool lineBreak = crlf || c == '\n' || c == '\r';
        // Keeping wins over the other options: both characters of a CR LF are then copied, each in
        // its own round.
        if (!lineBreak || (options & kExportKeepCrLf)) {
            value += c;
            continue;
        }
        // The LF of a pair is passed over so that the pair gives one replacement: "a", CR LF, "b"
        // becomes "a b", while two lone LFs give two blanks.
        if (crlf) ++i;
        value += (options & kExportCrLfToCr) ? '\r' : ' ';
    }
    // Quoting belongs to delimited text (and the merge file, read like it): a spreadsheet or
    // dBase cell holds the value itself, so there the value goes as it is.
    const AExportFormatInfo* info = FindExportFormat(format);
    if (info && info->library) return value;
    // The value is tested after its line breaks were replaced: a break turned into a blank asks
    // for no quotes, one turned into a CR does. A separator counts only in its own format, so
    // "Smith, J" is quoted in CSV and left bare in tab text.
    bool quote = (options & kExportQuotes) || (format == kExportTab && Has(value, '\t')) ||
                 (format == kExportCsv && Has(value, ',')) || Has(value, '"') || Has(value, '\r') ||
                 Has(value, '\n');
    return quote ? Quoted(value) : value;
}

// Unlike a value, a name is quoted for a comma in tab text too, since the format is not looked at.
std::string PrepareExportName(const std::string& name, int format, uint16_t options) {
    (void)format;
    // A quote inside a name is doubled like one inside a value, so a reader finds the name
    // whole.
    bool quote = (options & kExportQuotes) || Has(name, ',') || Has(name, '"');
    return quote ? Quoted(name) : name;
}

// The order matters: the search finds its text only once the letters are upper case and the blanks
// are underscores. "Phone: Home" becomes "PHONE:_HOME" and then "HOME".
std::string UpperDbfColumnName(const std::string& name) {
    std::string upper = Utf8ToUpper(name);
    std::replace(upper.begin(), upper.end(), ' ', '_');
    size_t at = upper.find("PHONE:_");
    if (at != std::string::npos) upper.erase(at, 7);
    return upper;
}

// The block holds zero bytes, so it has to be written by its size and never as a C string. The
// same goes for the three codes below.
const unsigned char kMergePrefix[94] = {
    0xFF, 0x57, 0x50, 0x43, 0x5E, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xFB, 0xFF, 0x05, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x08, 0x00, 0x00, 0x00,
    0x42, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x12, 0x00, 0x00, 0x00, 0x4C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x7C, 0x00, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x45, 0x43, 0x20,
    0x33, 0x31, 0x2C, 0x20, 0x31, 0x39, 0x39, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
const unsigned char kMergeNamesCode[8] = {0xDE, 0x62, 0x04, 0x00, 0x04, 0x00, 0x62, 0xDE};
// Stands between two fields of a record; after the last field kMergeRecordEnd takes its place.
const unsigned char kMergeFieldEnd[8] = {0xDE, 0x31, 0x04, 0x00, 0x04, 0x00, 0x31, 0xDE};
const unsigned char kMergeRecordEnd[10] = {0xDE, 0x34, 0x06, 0x00, 0x00, 0x00, 0x06, 0x00, 0x34, 0xDE};

// The order is that of the dialog, not of the type numbers. Readers stop at the zero type, so a
// new row goes before the last one and kExportFieldCount grows with it.
const AExportFieldEntry theExportFieldTable[kExportFieldCount + 1] = {
    {1, IDS_IMPORT_FIRST_MIDDLE_LAST},
    {60, IDS_IMPORT_FIRST_MIDDLE_LAST_SUFFIX},
    {2, IDS_IMPORT_LAST_FIRST_MIDDLE_COMMA},
    {55, IDS_IMPORT_LAST_FIRST_MIDDLE},
    {13, IDS_IMPORT_FIRST},
    {14, IDS_IMPORT_MIDDLE},
    {15, IDS_IMPORT_LAST},
    {18, IDS_IMPORT_FIRST_MIDDLE},
    {19, IDS_IMPORT_FIRST_LAST},
    {17, IDS_FIELD_SALUTATION},
    {59, IDS_FIELD_SUFFIX},
    {3, IDS_FIELD_TITLE},
    {4, IDS_FIELD_COMPANY},
    {5, IDS_FIELD_ADDRESS},
    {47, IDS_IMPORT_ADDRESS_LINE1},
    {48, IDS_IMPORT_ADDRESS_LINE2},
    {49, IDS_IMPORT_ADDRESS_LINE3},
    {6, IDS_IMPORT_CITY_STATE_ZIP},
    {7, IDS_FIELD_CITY},
    {8, IDS_FIELD_STATE},
    {9, IDS_FIELD_ZIP},
    {10, IDS_FIELD_COUNTRY},
    {11, IDS_FIELD_FIRST_NOTE},
    {26, IDS_FIELD_SECOND_NOTE},
    {23, IDS_IMPORT_CALL_COUNT},
    {24, IDS_IMPORT_LAST_CALL_DATE},
    {25, IDS_IMPORT_LAST_CALL_TIME},
    {29, IDS_IMPORT_NEXT_CALL_DATE},
    {30, IDS_IMPORT_NEXT_CALL_TIME},
    {12, IDS_FIELD_CATEGORY},
    {20, IDS_IMPORT_BLANK},
    {21, IDS_IMPORT_IGNORE},
    {45, IDS_FIELD_DESCRIPTION2},
    {33, IDS_FIELD_ADDRESS2},
    {34, IDS_IMPORT_CITY_STATE_ZIP2},
    {35, IDS_FIELD_CITY2},
    {36, IDS_FIELD_STATE2},
    {37, IDS_FIELD_ZIP2},
    {38, IDS_FIELD_COUNTRY2},
    {46, IDS_FIELD_DESCRIPTION3},
    {39, IDS_FIELD_ADDRESS3},
    {40, IDS_IMPORT_CITY_STATE_ZIP3},
    {41, IDS_FIELD_CITY3},
    {42, IDS_FIELD_STATE3},
    {43, IDS_FIELD_ZIP3},
    {44, IDS_FIELD_COUNTRY3},
    {0, 0},
};
