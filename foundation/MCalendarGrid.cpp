/*
 * Supplies the arithmetic behind a month calendar and a clock face, without any drawing. The grid
 * numbers its cells from 1, row by row; SetDate() derives the first, last and selected cells, and
 * the key and click lookups depend on them. Those lookups return a cell, or 0 for no change, and
 * leave the selection alone, so the caller has to set the new date. The clock instead changes its
 * own time on a key.
 */
#include "foundation/MCalendarGrid.h"

#include <algorithm>

MCalendarGrid::MCalendarGrid() {
    CalTime now;
    SetDate(CalTime(0, now.GetMinute(), now.GetHour(), now.GetDay(), now.GetMonth(), now.GetYear()));
}

void MCalendarGrid::SetDate(const CalTime& date) {
    m_date = date;
    CalTime first(0, 0, 0, 1, date.GetMonth(), date.GetYear());
    // If the first falls on weekday 3 of a 30-day month, the days take cells 4 to 33, and day 10
    // is cell 13.
    m_firstCell = first.GetWeekday() + 1;
    m_lastCell = m_firstCell + date.GetDaysInMonth() - 1;
    m_selectedCell = m_firstCell + date.GetDay() - 1;
}

int MCalendarGrid::DayOfCell(int cell) const {
    return cell >= m_firstCell && cell <= m_lastCell ? cell - m_firstCell + 1 : 0;
}

int MCalendarGrid::CellForKey(int key) const {
    int cell = m_selectedCell;
    switch (key) {
        case kVkLeft: cell -= 1; break;
        case kVkUp: cell -= kColumns; break;
        case kVkRight: cell += 1; break;
        case kVkDown: cell += kColumns; break;
        default: return 0;
    }
    // A move past either end of the month stops at its first or last day; if that is already
    // selected, the result is 0.
    cell = std::clamp(cell, m_firstCell, m_lastCell);
    return cell != m_selectedCell ? cell : 0;
}

int MCalendarGrid::CellAt(int x, int y, int width, int height) {
    int cellWidth = width / kColumns;
    int cellHeight = height / kRows;
    if (cellWidth <= 0 || cellHeight <= 0) return 0;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Integer division can leave spare pixels at the right and bottom edges, which are counted to
    // the last column and row.
    int column = std::min(x / cellWidth, kColumns - 1);
    int row = std::min(y / cellHeight, kRows - 1);
    return row * kColumns + column + 1;
}

int MCalendarGrid::CellForClick(int x, int y, int width, int height) const {
    int cell = CellAt(x, y, width, height);
    if (cell < m_firstCell || cell > m_lastCell || cell == m_selectedCell) return 0;
    return cell;
}

MCellRect MCalendarGrid::HighlightRect(int cell, int cellWidth, int cellHeight) {
    MCellRect r;
    // Cells count from 1, so one is taken off before splitting into column and row. Cell 1 at
    // width 20 spans 2 to 21.
    r.left = cellWidth * ((cell - 1) % kColumns) + 2;
    r.top = cellHeight * ((cell - 1) / kColumns) + 2;
    r.right = r.left + cellWidth - 1;
    r.bottom = r.top + cellHeight - 1;
    return r;
}

// ---------------------------------------------------------------------------------------------

MClockFace::MClockFace() : m_hour24(GetCalTimeIntl().hour24) {
    CalTime now;
    m_time = CalTime(0, now.GetMinute(), now.GetHour(), now.GetDay(), now.GetMonth(), now.GetYear());
}

bool MClockFace::KeyDown(int key) {
    // One step of the focused unit; Left and Right both toggle the focus, as there are just two
    // fields.
    RelTime step(m_hourFocus ? kUnitHours : kUnitMinutes, 1);
    switch (key) {
        case kVkUp: m_time.Add(step); return true;
        case kVkDown: m_time.Subtract(step); return true;
        case kVkLeft:
        case kVkRight: m_hourFocus = !m_hourFocus; return true;
        default: return false;
    }
}

std::string MClockFace::Text(const std::string& separator) const {
    std::string format = m_hour24 ? "%lH" : "%lh";
    for (char c : separator) {
        format += c;
        // The separator becomes part of a format string, so a percent sign is doubled to come out
        // literally.
        if (c == '%') format += '%';
    }
    format += "%ln";
    // Room for five characters and the terminator; a Format() result of zero or less gives an
    // empty string.
    char buffer[6] = {};
    if (m_time.Format(buffer, sizeof buffer, format.c_str()) <= 0) return {};
    return buffer;
}
