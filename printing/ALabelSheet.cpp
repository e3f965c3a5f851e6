/*
 * Turns stored sheet sizes into label rectangles, draws labels into them, and maintains the sheet
 * definitions in the INI file. PrintLabel works from the current geometry and position, then
 * advances the position, so successive calls walk along a row, down the sheet and on to a new
 * page. The page flag links it with EndOpenPage, which a caller uses for a partly filled sheet.
 * The saving functions keep two things in step: the list of names and one section per sheet.
 * Callers check the values before saving, as SaveLabelSheet itself checks only the name.
 */
#include "printing/ALabelSheet.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"
#include "printing/APrintSurface.h"
#include "printing/DrawWrappedText.h"
#include "printing/LayoutText.h"
#include "resources/resource_ids.h"

namespace {

std::string ReadText(const MIniFile& file, const char* section, const char* key, const char* defaultText) {
    MStringHandle value(file.GetString(section, key, defaultText));
    return value ? value->ToStdString() : std::string();
}

// A quarter of the int range leaves room for later arithmetic: the difference between two clamped
// edges still fits an int.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN / 4, INT_MAX / 4)); }

std::string TrimRight(std::string_view s) {
    size_t end = s.size();
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return std::string(s.substr(0, end));
}

}  // namespace

ALabelGeometry ALabelGeometry::Read(const MIniFile& file, const char* name) {
    ALabelGeometry g;
    const char* section = name ? name : "";
    g.rows = std::max(1, file.GetInt(section, "Rows", 10));
    g.columns = std::max(1, file.GetInt(section, "Columns", 1));
    // The comparison is exact, so a missing unit or another spelling is read as inches.
    const bool metric = ReadText(file, section, "Units", kUnitsInches) == kUnitsCentimeters;
    auto size = [&](const char* key, const char* defaultText) {
        int32_t v = ParseDecimal(ReadText(file, section, key, defaultText).c_str(), 100);
        return metric ? CentimetersToInches(v) : v;
    };
    g.leftMargin = size("LeftMargin", "");
    g.width = size("Width", "100");
    g.horizontalSpacing = size("RightMargin", "");
    g.topMargin = size("TopMargin", "");
    g.height = size("Height", "100");
    g.verticalSpacing = size("BottomMargin", "");
    return g;
}

ALabelSheet::~ALabelSheet() {
    if (!m_trace) return;
    // A fresh section per run, next to the other INI files.
    std::vector<MProfileEntry> entries;
    // The keys are the line indexes, so the rectangles stay in printing order.
    for (size_t i = 0; i < m_traceLines.size(); ++i) entries.emplace_back(std::to_string(i), m_traceLines[i]);
    ReplaceProfileSection("orlotvn.out", "Label Debug", entries);
}

void ALabelSheet::SetPosition(int row, int column) {
    m_row = std::max(1, row);
    m_column = std::max(1, column);
}

bool ALabelSheet::PrintLabel(APrintSurface& surface, const APrintFont* font, uint32_t textColor, std::string_view text,
                             long labelNumber) {
    // The first label of a run opens a page wherever it stands; after that a page opens at
    // row 1, column 1, where the previous one was ended.
    (void)labelNumber;
    // The open flag decides, not the label number, so a copy restarted in the middle of a sheet
    // also gets its own page.
    if (!m_pageOpen) {
        m_pageOpen = true;
        if (!surface.StartPage()) return false;
        // Set once for each page, after it starts; 0 leaves the surface's own colour.
        if (textColor != 0) surface.SetTextColor(textColor);
        ++m_pageCount;
    }
    const ALabelGeometry& g = m_geometry;
    // Worked out in 64 bits: a hostile sheet's sizes cannot overflow into another place.
    int64_t left = (int64_t{g.horizontalSpacing} + g.width) * (m_column - 1) + g.leftMargin;
    // Y grows upward, so tops are negative and the bottom is the lower number. With height 100,
    // gap 10 and top margin 50, row 3 has its top at -(110 * 2 + 50) = -270 and its bottom at
    // -370.
    int64_t top = -((int64_t{g.verticalSpacing} + g.height) * (m_row - 1) + g.topMargin);
    m_left = Clamp(left);
    m_top = Clamp(top);
    // The far edges are worked out from the unclamped values and then clamped themselves, so no
    // addition is done in int.
    m_right = Clamp(left + g.width);
    m_bottom = Clamp(top - g.height);
    if (m_outline) surface.DrawRectangle(m_left, m_top, m_right, m_bottom);
    surface.SelectFont(font);
    if (m_trace) {
        char line[96];
        std::snprintf(line, sizeof line, "rect %d %d %d %d", m_left, m_top, m_right, m_bottom);
        m_traceLines.emplace_back(line);
    }
    if (!text.empty()) DrawWrappedText(surface, text, m_left, m_top, m_right, m_bottom, m_format);
    surface.SelectFont(nullptr);

    // On a sheet of 10 rows and 3 columns, row 2, column 3 is followed by row 3, column 1, and row
    // 10, column 3 by row 1, column 1.
    if (++m_column > g.columns) {
        m_column = 1;
        if (++m_row > g.rows) m_row = 1;
    }
    // Being back at the first position means the sheet is full. The page ends now and the next one
    // opens only with another label, so a run that exactly fills a sheet leaves no blank page
    // behind.
    if (m_column == 1 && m_row == 1) return EndOpenPage(surface);
    return true;
}

bool ALabelSheet::EndOpenPage(APrintSurface& surface) {
    if (!m_pageOpen) return true;
    // Cleared before EndPage, so a page whose ending failed is not ended a second time.
    m_pageOpen = false;
    return surface.EndPage();
}

// ---- the sheet types ----

int CheckLabelSheetName(std::string_view name) {
    std::string trimmed = TrimRight(name);
    size_t start = trimmed.find_first_not_of(" \t");
    if (start == std::string::npos) return IDS_LABEL_NAME_UNSTORABLE;
    // Unsigned, because the bytes of non-ASCII UTF-8 letters could be negative as plain char and
    // would then count as control characters.
    for (unsigned char c : trimmed)
        if (c < 0x20 || c == 0x7F) return IDS_LABEL_NAME_UNSTORABLE;
    // Leading blanks are ignored for this comparison, as is case, so "  labels" is refused too.
    std::string_view core = std::string_view(trimmed).substr(start);
    const MString product(IDS_PRODUCT_NAME);
    if (Utf8CompareNoCase(core, kLabelListSection) == 0 || Utf8CompareNoCase(core, product.View()) == 0)
        return IDS_LABEL_NAME_RESERVED;
    return 0;
}

int CheckLabelSheetValues(const ALabelSheetValues& values, int* badKey) {
    auto text = [&](int i) { return i < static_cast<int>(values.size()) ? values[i] : std::string(); };
    auto fail = [&](int key, int message) {
        if (badKey) *badKey = key;
        return message;
    };
    // The numbers index kLabelSheetKeys: 0 and 1 are the rows and columns, 3, 5, 6 and 8 the
    // margins and gaps, 4 and 7 the width and height. The unit at 2 is not checked. The first
    // fault found is the one reported, and a value absent from a short list counts as empty.
    for (int i : {0, 1}) {
        std::string t = TrimRight(text(i));
        // Digits are required throughout, so "3x", "+3" and an empty text are refused before any
        // conversion.
        bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || ProfileTextToInt(t) < 1) return fail(i, IDS_LABEL_ROWS_COLUMNS);
    }
    for (int i : {3, 5, 6, 8}) {
        std::string t = text(i);
        // Only a minus sign is refused here; an empty margin or gap passes.
        if (t.find('-') != std::string::npos) return fail(i, IDS_LABEL_NEGATIVE);
    }
    for (int i : {4, 7}) {
        std::string t = text(i);
        if (t.find('-') != std::string::npos || ParseDecimal(t.c_str(), 100) <= 0) return fail(i, IDS_LABEL_SIZE_ZERO);
    }
    if (badKey) *badKey = -1;
    return 0;
}

ALabelSheetValues ReadLabelSheetValues(const MIniFile& file, const char* name) {
    ALabelSheetValues values;
    for (const char* key : kLabelSheetKeys) values.push_back(ReadText(file, name, key, ""));
    return values;
}

namespace {

bool WriteNames(const MIniFile& file, const std::vector<std::string>& names) {
    std::vector<MProfileEntry> entries;
    // The key is the count so far, so the names are renumbered from "0" without holes.
    for (const std::string& n : names) entries.emplace_back(std::to_string(entries.size()), n);
    return ReplaceProfileSection(file.GetFullPath(), kLabelListSection, entries);
}

}  // namespace

bool SaveLabelSheet(const MIniFile& file, const std::string& name, const ALabelSheetValues& values,
                    const std::vector<std::string>& otherNames) {
    const std::string stored = TrimRight(name);
    if (CheckLabelSheetName(stored) != 0) return false;
    std::vector<std::string> names{stored};
    for (const std::string& other : otherNames) {
        std::string n = TrimRight(other);
        if (n.empty()) continue;
        // Names are compared exactly, after trimming. Saving "B" with the others "A", "B " and "A"
        // lists B, A; names that differ only in case both stay.
        if (std::none_of(names.begin(), names.end(), [&](const std::string& x) { return x == n; })) names.push_back(n);
    }
    // The list goes first: if it cannot be written, the sheet's section is left as it was.
    if (!WriteNames(file, names)) return false;
    std::vector<MProfileEntry> entries;
    for (size_t i = 0; i < 9; ++i) entries.emplace_back(kLabelSheetKeys[i], i < values.size() ? values[i] : std::string());
    return ReplaceProfileSection(file.GetFullPath(), stored, entries);
}

bool DeleteLabelSheet(const MIniFile& file, const std::string& name, const std::vector<std::string>& remainingNames) {
    const std::string stored = TrimRight(name);
    if (CheckLabelSheetName(stored) != 0) return false;
    bool removed = DeleteProfileSection(file.GetFullPath(), stored);
    // The list is rewritten even when the section could not be removed, but the result is then
    // false. The remaining names are stored as given.
    return WriteNames(file, remainingNames) && removed;
}

std::vector<std::string> ReadLabelSheetNames(const MIniFile& file) {
    std::vector<std::string> names;
    MStringArrayHandle values(file.GetValues(kLabelListSection, nullptr, true));
    for (int i = 0; values && i < values->GetSize(); ++i) {
        const MString* v = values->GetStringAt(i);
        std::string n = v ? TrimRight(v->View()) : std::string();
        if (!n.empty()) names.push_back(n);
    }
    return names;
}
