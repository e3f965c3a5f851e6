// What the readers share: the in-memory sheet, text decoding and the
// comma separated text that some converters hand back.
#include <cstdio>
#include <string>

#include "exchange/cellfile/CellFormat.h"
#include "platform/CodePage.h"

namespace cellfile {

// A position outside the limits is refused before anything changes. Otherwise the area grows
// first, so an empty text at row 4, column 2 still makes it at least 5 by 3.
bool ACellGrid::Set(int32_t row, int32_t column, std::string text) {
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns) return false;
    if (row >= m_rowCount) m_rowCount = row + 1;
    if (column >= m_columns) m_columns = column + 1;
    if (text.empty()) {
        // An empty cell still widens the area, but costs nothing.
        auto r = m_rows.find(row);
        // Setting an empty text must remove an earlier one at the same place; the row's map may be
        // left empty.
        if (r != m_rows.end()) r->second.erase(column);
        return true;
    }
    m_rows[row][column] = std::move(text);
    return true;
}

bool ACellGrid::ReadRow(int32_t row, std::vector<std::string>& cells) const {
    cells.clear();
    if (row < 0 || row >= m_rowCount) return false;
    auto r = m_rows.find(row);
    // A row whose texts were all erased still has a map, and rbegin() on an empty one is
    // undefined.
    if (r == m_rows.end() || r->second.empty()) return true;
    // The result ends at the row's last stored text, not at the sheet's width: texts in columns 0
    // and 3 give four strings, two of them empty.
    cells.resize(static_cast<size_t>(r->second.rbegin()->first) + 1);
    for (const auto& [column, text] : r->second) cells[static_cast<size_t>(column)] = text;
    return true;
}

std::string TextCell(std::string_view bytes) { return DecodeTextBytes(bytes); }

// Stops with false at the first cell the grid refuses, keeping those already set. An unclosed
// quote takes the rest of the text into its cell.
bool ParseCsvInto(std::string_view text, char separator, ACellGrid& grid,
                  std::string (*cellText)(std::string_view)) {
    int32_t row = 0;
    int32_t column = 0;
    std::string cell;
    bool quoted = false;  // inside a quoted part of the cell
    bool any = false;     // the row has begun
    size_t i = 0;
    const size_t n = text.size();
    auto put = [&] {
        bool ok = grid.Set(row, column, cellText(cell));
        cell.clear();
        return ok;
    };
    while (i < n) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote inside quotes is one literal quote: "a""b" gives a"b.
                if (i + 1 < n && text[i + 1] == '"') {
                    cell += '"';
                    i += 2;
                    continue;
                }
                quoted = false;
                ++i;
                continue;
            }
            cell += c;
            ++i;
            continue;
        }
        if (c == '"') {
            quoted = true;
            // Makes a row holding only "" count as begun, though its cell is empty.
            any = true;
            ++i;
            continue;
        }
        if (c == separator) {
            if (!put()) return false;
            ++column;
            any = true;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++i;
            // A blank line still takes a row: "a", a blank line and "b" put b in row 2.
            if (any || !cell.empty()) {
                if (!put()) return false;
            } else if (!grid.Set(row, 0, std::string())) {
                return false;
            }
            ++row;
            column = 0;
            any = false;
            continue;
        }
        cell += c;
        any = true;
        ++i;
    }
    // Stores a last line without a line break; a text ending in one adds no extra row.
    if (any || !cell.empty()) return put();
    return true;
}

}  // namespace cellfile
