#pragma once
// The library's month sheet ("ORLOCALENDAR32"): six rows of seven day cells in which the user
// picks a day with the mouse or the arrow keys, and its digital clock ("ORLOCLOCK32"): green
// digits on black, whose hour or minute half has the keyboard focus and moves with the up
// and down arrows. The arithmetic is MCalendarGrid / MClockFace (foundation/MCalendarGrid.h).
#include "foundation/MCalendarGrid.h"
#include "foundation/ui/MStatic.h"

class MCalendar : public MStatic {
    Q_OBJECT
public:
    explicit MCalendar(QWidget* parent = nullptr);
    MCalendar(const MDialogItemTemplate& item, QWidget* parent);

    // Shows the value's month with its day selected; the parent is not told.
    void SetDate(const CalTime& date);
    const CalTime& GetDate() const { return m_grid.GetDate(); }
    // Selects the cell and tells the parent (its command with the control's id, code 0).
    void Select(int cell);
    int GetSelectedDay() const { return m_grid.GetSelectedDay(); }
    const MCalendarGrid& Grid() const { return m_grid; }

signals:
    void daySelected(int day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    MCalendarGrid m_grid;
};

class MClock : public MStatic {
    Q_OBJECT
public:
    explicit MClock(QWidget* parent = nullptr);
    MClock(const MDialogItemTemplate& item, QWidget* parent);

    // Shows the time; the parent is not told.
    void SetTime(const CalTime& time);
    const CalTime& GetTime() const { return m_face.GetTime(); }
    const MClockFace& Face() const { return m_face; }
    // The text shown, with the separator of the user's settings.
    QString Text() const;

signals:
    // The user moved the time with the arrow keys.
    void timeChanged(const CalTime& time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    MClockFace m_face;
};

// Arrow keys of Qt as the controls' key codes (0 for other keys).
int ArrowKeyCode(int qtKey);
