#pragma once
// The arithmetic of the library's month sheet and digital clock, without their windows.
//
// The month sheet has six rows of seven day cells, Sunday first, numbered 1 to 42 row by row;
// day d of the month lies in cell first + d - 1, where first is the weekday of the 1st + 1.
// The clock shows a time's hour and minute; one half has the keyboard focus and the up and
// down arrows move it.
#include <string>

#include "foundation/CalTime.h"

// Arrow keys as the controls receive them.
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;

struct MCellRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const MCellRect&) const = default;
};

class MCalendarGrid {
public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 6;

    MCalendarGrid();
    explicit MCalendarGrid(const CalTime& date) { SetDate(date); }

    // The month shown and the day selected.
    void SetDate(const CalTime& date);
    const CalTime& GetDate() const { return m_date; }

    int FirstCell() const { return m_firstCell; }
    int LastCell() const { return m_lastCell; }
    int SelectedCell() const { return m_selectedCell; }
    void SetSelectedCell(int cell) { m_selectedCell = cell; }
    int GetSelectedDay() const { return m_selectedCell - m_firstCell + 1; }
    // The day shown in a cell, or 0 for an empty cell.
    int DayOfCell(int cell) const;
    // Rows that hold a day of the month.
    int RowsUsed() const { return (m_lastCell - 1) / kColumns + 1; }

    // The cell an arrow key leads to, kept within the month; 0 when nothing changes (another
    // key, or already at that end).
    int CellForKey(int key) const;

    // The cell under a point of a client area of width x height, clamped into the sheet (a
    // point in the few pixels right of or below the last cell belongs to it); 0 when the area
    // is too small to hold a cell or the point lies outside the area.
    static int CellAt(int x, int y, int width, int height);
    // The cell a click selects: a day of the month other than the selected one; 0 otherwise.
    int CellForClick(int x, int y, int width, int height) const;

    // The highlight rectangle of a cell for cells of cw x ch pixels.
    static MCellRect HighlightRect(int cell, int cellWidth, int cellHeight);

private:
    CalTime m_date;
    int m_firstCell = 1;
    int m_lastCell = 1;
    int m_selectedCell = 1;
};

class MClockFace {
public:
    // The current local time with second 0; the 24-hour setting from the user's settings.
    MClockFace();
    MClockFace(const CalTime& time, bool hour24) : m_time(time), m_hour24(hour24) {}

    void SetTime(const CalTime& time) { m_time = time; }
    const CalTime& GetTime() const { return m_time; }
    bool Is24Hour() const { return m_hour24; }
    void Set24Hour(bool on) { m_hour24 = on; }
    bool HourHasFocus() const { return m_hourFocus; }
    void SetHourFocus(bool hour) { m_hourFocus = hour; }

    // Up adds an hour (hour half) or a minute, down subtracts it (the date follows past
    // midnight); left and right switch the half. True when the key is one of the four.
    bool KeyDown(int key);
    // A click left of the middle gives the hour half the focus, else the minute half.
    void Click(int x, int width) { m_hourFocus = x < width / 2; }

    // Two-digit hour and minute with the separator between, 00-23 or 01-12 by the setting;
    // empty when the separator is too long for the clock's five characters.
    std::string Text(const std::string& separator) const;

private:
    CalTime m_time;
    bool m_hour24 = false;
    bool m_hourFocus = true;
};
