/*
 * Two owner-drawn controls, a month sheet and a digital clock, turn mouse clicks and arrow keys
 * into changes of the grid or clock face object each one holds. An input handler changes that
 * object first and then asks for a repaint, and paintEvent reads everything back from it. A day
 * the user picks goes through Select, which emits daySelected and then notifies the parent; the
 * clock emits timeChanged for the up and down keys. SetDate and SetTime emit nothing, so an owner
 * may call them while handling those signals without starting a loop.
 */
#include "foundation/ui/MCalendar.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/MIniFile.h"
#include "foundation/ui/MDialog.h"
#include "foundation/ui/MIntlWatcher.h"
#include "foundation/ui/MPaintUtil.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/TextCase.h"

int ArrowKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left: return kVkLeft;
        case Qt::Key_Up: return kVkUp;
        case Qt::Key_Right: return kVkRight;
        case Qt::Key_Down: return kVkDown;
        default: return 0;
    }
}

namespace {

// A focus rectangle inside `r`, drawn dotted.
void DrawFocus(QPainter& p, QRect r) {
    r.adjust(2, 2, -2, -2);
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so the right and bottom edges are pulled in to stay inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

MCalendar::MCalendar(QWidget* parent) : MStatic(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background under this attribute, so paintEvent has to cover the whole
    // widget; its first filled rectangle does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MCalendar::MCalendar(const MDialogItemTemplate& item, QWidget* parent) : MCalendar(parent) { Q_UNUSED(item); }

void MCalendar::SetDate(const CalTime& date) {
    m_grid.SetDate(date);
    update();
}

void MCalendar::Select(int cell) {
    // The cell is stored before anything is sent, because the parent's command carries no day and
    // its handler asks GetSelectedDay for it.
    m_grid.SetSelectedCell(cell);
    update();
    emit daySelected(m_grid.GetSelectedDay());
    NotifyParent(this, 0);
}

void MCalendar::keyPressEvent(QKeyEvent* event) {
    int key = ArrowKeyCode(event->key());
    if (!key) {
        MStatic::keyPressEvent(event);
        return;
    }
    // A cell of 0 means the arrow leads nowhere: the key is still consumed, but nothing is
    // selected or reported.
    if (int cell = m_grid.CellForKey(key)) Select(cell);
}

void MCalendar::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QPoint p = event->position().toPoint();
    if (int cell = m_grid.CellForClick(p.x(), p.y(), width(), height())) Select(cell);
}

void MCalendar::focusInEvent(QFocusEvent* event) {
    MStatic::focusInEvent(event);
    update();
}

void MCalendar::focusOutEvent(QFocusEvent* event) {
    MStatic::focusOutEvent(event);
    update();
}

void MCalendar::paintEvent(QPaintEvent*) {
    MOffscreenPaint off(this);
    QPainter& p = off.painter();
    // Whole pixels per cell: a width of 200 over 7 columns gives 28, and the 4 pixels left over
    // stay as a plain strip at the right edge. The same happens at the bottom.
    const int cw = width() / MCalendarGrid::kColumns, ch = height() / MCalendarGrid::kRows;
    p.setPen(Qt::black);
    p.setBrush(GetSysColorCached(COLOR_BTNFACE));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A control too small for one pixel per cell gets the bare frame only.
    if (cw <= 0 || ch <= 0) return;
    for (int i = 1; i < MCalendarGrid::kColumns; ++i) p.drawLine(i * cw + 1, 0, i * cw + 1, height() - 2);
    for (int i = 1; i < MCalendarGrid::kRows; ++i) p.drawLine(0, i * ch + 1, width() - 2, i * ch + 1);

    QFont f(theDefaultFaceName);
    f.setPixelSize(std::max(1, ch / 2));
    f.setBold(true);
    p.setFont(f);
    const int frameX = 3, frameY = 3;
    for (int cell = m_grid.FirstCell(); cell <= m_grid.LastCell(); ++cell) {
        // Cells count from 1, row by row: with 7 columns, cell 10 is column 9 % 7 = 2 and row 9 /
        // 7 = 1, both counted from 0.
        const int column = (cell - 1) % MCalendarGrid::kColumns, row = (cell - 1) / MCalendarGrid::kColumns;
        const int d = 1 + column * cw, top = 1 + row * ch;
        const MCellRect h = MCalendarGrid::HighlightRect(cell, cw, ch);
        // QRect takes both corners as inside the rectangle, while right and bottom of the cell
        // rectangle lie one past it, hence the - 1.
        const QRect highlight(QPoint(h.left, h.top), QPoint(h.right - 1, h.bottom - 1));
        const bool selected = cell == m_grid.SelectedCell();
        if (selected) p.fillRect(highlight, QColor(0xFF, 0xFF, 0xC0));
        p.setPen(GetSysColorCached(COLOR_BTNTEXT));
        p.drawText(QRect(QPoint(d, top + frameY), QPoint(d + cw - frameX - 1, top + ch - 1)),
                   Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, QString::number(m_grid.DayOfCell(cell)));
        if (selected && hasFocus()) DrawFocus(p, highlight);
    }
}

// ---------------------------------------------------------------------------------------------

MClock::MClock(QWidget* parent) : MStatic(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The 12- or 24-hour setting and the separator follow a change of the settings at once.
    FollowIntlChanges(this, [this] {
        m_face.Set24Hour(GetCalTimeIntl().hour24);
        // Needed even when the hour setting is unchanged, since Text reads the separator afresh at
        // each paint.
        update();
    });
}

MClock::MClock(const MDialogItemTemplate& item, QWidget* parent) : MClock(parent) { Q_UNUSED(item); }

void MClock::SetTime(const CalTime& time) {
    m_face.SetTime(time);
    update();
}

QString MClock::Text() const {
    MStringHandle separator(theWinIni.GetString("intl", "sTime", ":"));
    // The view may point into the string that separator holds, so the handle must live until sep
    // has copied the text. Without a string a colon is used.
    const std::string_view given = separator.Get() ? separator.Get()->View() : std::string_view(":");
    const std::string sep(given.substr(0, Utf8FitBytes(given, 6)));
    return QString::fromStdString(m_face.Text(sep));
}

void MClock::keyPressEvent(QKeyEvent* event) {
    int key = ArrowKeyCode(event->key());
    if (!key) {
        MStatic::keyPressEvent(event);
        return;
    }
    // Left and right also go to the clock face but are not reported as a new time.
    const bool moves = key == kVkUp || key == kVkDown;
    m_face.KeyDown(key);
    update();
    if (moves) emit timeChanged(m_face.GetTime());
}

void MClock::mousePressEvent(QMouseEvent* event) {
    m_face.Click(static_cast<int>(event->position().x()), width());
    update();
    setFocus(Qt::MouseFocusReason);
}

void MClock::focusInEvent(QFocusEvent* event) {
    MStatic::focusInEvent(event);
    update();
}

void MClock::focusOutEvent(QFocusEvent* event) {
    MStatic::focusOutEvent(event);
    update();
}

void MClock::paintEvent(QPaintEvent*) {
    MOffscreenPaint off(this);
    QPainter& p = off.painter();
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    p.fillRect(inner, Qt::black);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    // Starts at four fifths of the inner height (30 gives 24 pixels) and is then narrowed to fit
    // the width. The lower bound of 1 matters because Qt rejects a pixel size of 0 or less.
    f.setPixelSize(std::max(1, inner.height() * 4 / 5));
    // Keep the five characters inside the face.
    while (f.pixelSize() > 4 && QFontMetrics(f).horizontalAdvance(QStringLiteral("00:00")) > inner.width() - 4)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(QColor(0, 0xFF, 0));
    p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, Text());
    if (hasFocus()) {
        QRect half = inner;
        // The centre column belongs to neither half: for an inner rectangle from x = 2 to 81 the
        // centre is 41, so the hour half ends at 40 and the minute half starts at 42.
        if (m_face.HourHasFocus()) half.setRight(inner.center().x() - 1);
        else half.setLeft(inner.center().x() + 1);
        QPen pen(Qt::white);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(half.adjusted(2, 2, -3, -3));
    }
}
