/*
 * Turns the texts typed for a label run into checked numbers and run settings, and supplies the
 * callbacks that give each label its text. CheckPrintLabelsInput finds missing or non-positive
 * entries, and CheckStartPosition compares the start with the stored sheet. BuildLabelRunSettings
 * then translates the count, whose meaning depends on the mode, into copies, labels per record and
 * a request limit. It leaves justification, font and colour at their defaults; separate readers
 * here fetch those from a layout's section.
 */
#include "printing/APrintLabels.h"

#include <algorithm>
#include <climits>

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "printing/LayoutText.h"
#include "resources/resource_ids.h"
#include "platform/TextCase.h"

namespace {

constexpr int kCtlCount = 815, kCtlTextCount = 816, kCtlCopies = 813, kCtlLayout = 801, kCtlText = 820,
              kCtlStartRow = 802, kCtlStartColumn = 803, kCtlSheet = 800;

bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// Reads a leading number and ignores what follows: "12 pcs" gives 12, "-3" gives -3, and a text
// without a leading number gives 0, which the checks refuse.
int GetWindowTextInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    // Capped at every digit, so a long number cannot overflow 64 bits. The cap is one above
    // INT_MAX so that INT_MIN can still be reached after the sign is applied.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT_MAX} + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The first problem found is returned with the control it concerns; the printer has no control
// number and gives 0.
ACheckResult CheckPrintLabelsInput(const APrintLabelsInput& in) {
    if (in.addressMode) {
        if (GetWindowTextInt(in.count) <= 0) return {IDS_ENTER_NUMBER, kCtlCount};
        if (Blank(in.layout)) return {IDS_SELECT_LAYOUT, kCtlLayout};
    } else {
        if (GetWindowTextInt(in.copies) <= 0) return {IDS_ENTER_NUMBER, kCtlCopies};
        if (GetWindowTextInt(in.count) <= 0) return {IDS_ENTER_NUMBER, kCtlTextCount};
        if (Blank(in.layout)) return {IDS_SELECT_LABEL_TEXT, kCtlText};
    }
    if (GetWindowTextInt(in.startRow) <= 0) return {IDS_ENTER_ROW, kCtlStartRow};
    if (GetWindowTextInt(in.startColumn) <= 0) return {IDS_ENTER_COLUMN, kCtlStartColumn};
    if (Blank(in.sheet)) return {IDS_SELECT_LABEL_TYPE, kCtlSheet};
    if (Blank(in.printer)) return {IDS_SELECT_PRINTER, 0};
    return {};
}

ACheckResult CheckStartPosition(const APrintLabelsInput& in) {
    // A sheet without stored rows or columns reads as 0 here, so even position 1 is refused.
    const int rows = theLabelIni.GetInt(in.sheet.c_str(), "Rows", 0);
    const int columns = theLabelIni.GetInt(in.sheet.c_str(), "Columns", 0);
    const int row = std::max(1, GetWindowTextInt(in.startRow));
    const int column = std::max(1, GetWindowTextInt(in.startColumn));
    if (row > rows) return {IDS_START_ROW_TOO_BIG, kCtlStartRow};
    if (column > columns) return {IDS_START_COLUMN_TOO_BIG, kCtlStartColumn};
    return {};
}

int FullPagesLabelCount(int pages, int rows, int columns, int startRow, int startColumn) {
    // Takes the positions before the start off the full sheets. For 2 pages of 10 rows by 3
    // columns starting at row 2, column 2: 60 - 3 - 2 + 1 = 56, as 4 positions are skipped. A
    // start beyond the labels gives 0.
    int64_t n = int64_t{pages} * rows * columns + int64_t{1 - startRow} * columns - startColumn + 1;
    return static_cast<int>(std::clamp<int64_t>(n, 0, INT_MAX));
}

MString LabelLayoutSection(const std::string& name) { return MString("LabelLayouts-") + MString(name); }
MString LabelTextSection(const std::string& name) { return MString("CreateLayouts-") + MString(name); }

int ReadLabelJustification(const MString& section) {
    MStringHandle value(theIniFile.GetString(section.GetText(), "Justification", ""));
    std::string j = value ? value->ToStdString() : std::string();
    // The match is exact; other values mean left.
    return j == "CENTER" ? 1 : j == "RIGHT" ? 2 : 0;
}

MString ReadLabelText(const MString& section) {
    MString text;
    ReadLayoutText(theIniFile, section.GetText(), text, "");
    return text;
}

bool ReadLabelFont(const MString& section, APrintFont& font, uint32_t& color) {
    // The layout's own font wins over the product-wide one. A setting without a face name is
    // passed over, and when neither serves, font and color stay untouched.
    for (MString s : {section, MString(IDS_PRODUCT_NAME)}) {
        MProfileFont setting(&theIniFile, s.GetText(), "LastLabelFont");
        if (setting.IsSet() && *setting.GetFaceName()) {
            font = APrintFont::FromSetting(setting);
            color = setting.GetColor();
            return true;
        }
    }
    return false;
}

ALabelRunSettings BuildLabelRunSettings(const APrintLabelsInput& in, bool test, int listCount) {
    ALabelRunSettings s;
    s.sheetName = in.sheet;
    s.startRow = std::max(1, GetWindowTextInt(in.startRow));
    s.startColumn = std::max(1, GetWindowTextInt(in.startColumn));
    s.outline = test;
    const int64_t sheetSize = int64_t{std::max(1, theLabelIni.GetInt(in.sheet.c_str(), "Rows", 0))} *
                              std::max(1, theLabelIni.GetInt(in.sheet.c_str(), "Columns", 0));
    const int onePage = static_cast<int>(std::min<int64_t>(sheetSize, INT_MAX));
    int n = GetWindowTextInt(in.count);
    if (in.addressMode) {
        // A count of 3 means three labels in a row for each record in a single copy; without
        // perRecord it means three copies of the whole list.
        if (in.perRecord) {
            s.labelsPerRecord = std::max(1, n);
            n = 1;
        }
        if (!test) s.copies = std::max(1, n);
        // A negative listCount leaves the limit at 0, and the run then lasts until the callback
        // returns below 0. A test takes at most one sheet's worth of requests.
        if (listCount >= 0) s.requestLimit = test ? std::min(listCount, onePage) : listCount;
    } else {
        if (in.fullPages) {
            const int rows = theLabelIni.GetInt(in.sheet.c_str(), "Rows", 0);
            const int columns = theLabelIni.GetInt(in.sheet.c_str(), "Columns", 0);
            // Here the count was a number of pages and becomes a number of labels, each of them
            // one request.
            n = FullPagesLabelCount(n, rows, columns, s.startRow, s.startColumn);
        }
        if (!test) s.copies = std::max(1, GetWindowTextInt(in.copies));
        s.requestLimit = test ? std::min(n, onePage) : n;
    }
    return s;
}

ALabelTextCallback AddressLabelCallback(ADatabaseDoc* document, bool selections) {
    return [document, selections](int n, MString& text, int size) {
        ADatabaseView* view = document ? document->GetListView() : nullptr;
        if (!view) return -1;
        return view->FormatLabelRecord(selections, n, size, text);
    };
}

// Gives the same text for every request, so the run's end must come from requestLimit; only an
// empty text ends it from here.
ALabelTextCallback TextLabelCallback(const MString& text) {
    return [text](int, MString& out, int size) {
        if (text.IsEmpty()) return -1;
        out = text;
        // A negative size is raised to 0 first, as the conversion to size_t would make it
        // enormous.
        out.Truncate(static_cast<int>(Utf8PrefixBytes(out.View(), static_cast<size_t>(std::max(size, 0)))));
        return 1;
    };
}
