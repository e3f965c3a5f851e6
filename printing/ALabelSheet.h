#pragma once
// Label sheets: the geometry of one sheet type of ORLOTVN.LBL (rows and columns of labels, the
// size of a label, the margins to the first row and column and the gaps between labels) and
// the placing of labels on it, row by row, page after page. Lengths are hundredths of an inch.
//
// The file: section "Labels" lists the sheet names (keys "0", "1", ...); each sheet has a
// section of its own name with "Rows", "Columns", "Units" ("Inches" or "Centimeters") and the
// six sizes "LeftMargin", "Width", "RightMargin" (gap to the next label on the right),
// "TopMargin", "Height", "BottomMargin" (gap to the next label below), each the decimal text
// as typed. The product section of the file holds the Print Labels dialog's own settings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class APrintSurface;
struct APrintFont;

// The keys of a sheet section, in the order the Label dialog writes them.
inline constexpr const char* kLabelSheetKeys[9] = {"Rows",  "Columns",     "Units",  "LeftMargin",  "Width",
                                                   "RightMargin", "TopMargin", "Height", "BottomMargin"};
inline constexpr char kLabelListSection[] = "Labels";
inline constexpr char kUnitsInches[] = "Inches";
inline constexpr char kUnitsCentimeters[] = "Centimeters";

struct ALabelGeometry {
    int32_t rows = 1;
    int32_t columns = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t leftMargin = 0;
    int32_t topMargin = 0;
    int32_t horizontalSpacing = 0;
    int32_t verticalSpacing = 0;

    // The sheet `name` as the label run reads it: 10 rows and 1 column, labels 100 by 100
    // units, no margins, for keys that are missing; sizes converted from centimetres for a
    // "Centimeters" sheet. Rows and columns below 1 count as 1, so a damaged file cannot stop
    // the placing of labels.
    static ALabelGeometry Read(const MIniFile& file, const char* name);
};

class ALabelSheet {
public:
    ALabelSheet() = default;
    // Writes the trace, when one was collected.
    ~ALabelSheet();
    ALabelSheet(const ALabelSheet&) = delete;
    ALabelSheet& operator=(const ALabelSheet&) = delete;

    void SetGeometry(const ALabelGeometry& geometry) { m_geometry = geometry; }
    const ALabelGeometry& Geometry() const { return m_geometry; }
    // The position of the next label, counted from 1.
    void SetPosition(int row, int column);
    int Row() const { return m_row; }
    int Column() const { return m_column; }
    void SetTextFormat(unsigned flags) { m_format = flags; }
    void SetOutline(bool on) { m_outline = on; }
    // Collects "rect left top right bottom" per label; written to "orlotvn.out", section
    // "Label Debug", when the sheet ends.
    void SetTrace(bool on) { m_trace = on; }
    const std::vector<std::string>& TraceLines() const { return m_traceLines; }

    // Places and draws one label; a page starts before the first label of a run (`labelNumber`
    // 1) and whenever the position is back at row 1, column 1, and ends after the last label
    // of a sheet. False when a page could not be started or ended.
    bool PrintLabel(APrintSurface& surface, const APrintFont* font, uint32_t textColor, std::string_view text,
                    long labelNumber);
    bool PageOpen() const { return m_pageOpen; }
    // Ends the open page (at the end of a run, or before a copy starts again on a new page).
    bool EndOpenPage(APrintSurface& surface);
    int PageCount() const { return m_pageCount; }
    // The rectangle of the label last placed (y upward).
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Right() const { return m_right; }
    int Bottom() const { return m_bottom; }

private:
    ALabelGeometry m_geometry;
    int m_row = 1;
    int m_column = 1;
    unsigned m_format = 0xB50;
    bool m_outline = false;
    bool m_trace = false;
    bool m_pageOpen = false;
    int m_pageCount = 0;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    std::vector<std::string> m_traceLines;
};

// ---- the sheet types as the Label dialog keeps them ----

// The nine texts of a sheet section, in kLabelSheetKeys order.
using ALabelSheetValues = std::vector<std::string>;

// 0 when `name` (trailing blanks removed) can name a sheet; else the string id of the message
// that refuses it: a name that the INI file cannot keep as a section (empty, a line break or
// another control character), or one that is the file's list section or its product section
// (saving it would overwrite them, deleting it would wipe them).
int CheckLabelSheetName(std::string_view name);
// 0 when the values may be stored; else the message's string id, and in `badKey` the index of
// the value at fault: rows and columns must be whole numbers of at least 1, the width and the
// height above 0, margins and spacings not negative.
int CheckLabelSheetValues(const ALabelSheetValues& values, int* badKey);

// The sheet's stored texts (missing keys empty).
ALabelSheetValues ReadLabelSheetValues(const MIniFile& file, const char* name);
// Saves the sheet: its name first in the list, then `otherNames` each once; then its nine
// keys. The checks above must have passed. False when the file cannot be written.
bool SaveLabelSheet(const MIniFile& file, const std::string& name, const ALabelSheetValues& values,
                    const std::vector<std::string>& otherNames);
// Removes the sheet's section (only a name that CheckLabelSheetName accepts) and rewrites the
// list as `remainingNames`.
bool DeleteLabelSheet(const MIniFile& file, const std::string& name, const std::vector<std::string>& remainingNames);
// The names of the "Labels" list in file order (trailing blanks removed, empty ones skipped).
std::vector<std::string> ReadLabelSheetNames(const MIniFile& file);
