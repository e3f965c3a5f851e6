/*
 * Runs three controls: a push button that keeps clicking while held, a button that paints its own
 * face and icon, and a bar that resizes the widgets beside it. The repeat button keeps the left
 * mouse button and Space from QPushButton, so those clicks come from StartHold and the timer. The
 * bar stays put during a drag while an overlay shows the new place; Finish then moves the bar and
 * its neighbours on release.
 */
#include "foundation/ui/MButtons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "foundation/ui/MDialog.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MPaintUtil.h"
#include "foundation/ui/MWindowUtil.h"

// ---------------------------------------------------------------------------------------------
// Repeat button

MRepeatButton::MRepeatButton(QWidget* parent) : QPushButton(parent) {
    // The first timeout ends the long initial delay; from then on the timer runs at the repeat
    // interval until EndHold stops it.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timer.setInterval(kRepeatMs);
        emit clicked();
    });
}

MRepeatButton::MRepeatButton(const MDialogItemTemplate& item, QWidget* parent) : MRepeatButton(parent) {
    setText(QString::fromStdString(item.text));
}

void MRepeatButton::StartHold(bool clickNow) {
    setDown(true);
    setFocus(Qt::MouseFocusReason);
    PaintNow(this);
    // The previous hold may have left the repeat interval here, so each hold sets the first delay
    // again.
    m_timer.setInterval(kFirstDelayMs);
    m_timer.start();
    if (clickNow) emit clicked();
}

// Lowering the button with setDown emits no click, so letting go adds none to those already sent.
void MRepeatButton::EndHold() {
    m_timer.stop();
    setDown(false);
}

void MRepeatButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return QPushButton::mousePressEvent(event);
    // A press inside the button clicks at once, and the timer adds the further clicks.
    StartHold(rect().contains(event->position().toPoint()));
}

// Qt delivers the second of two quick presses as a double click; it starts a hold like the first.
void MRepeatButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void MRepeatButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QPushButton::mouseReleaseEvent(event);
    EndHold();
}

void MRepeatButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return QPushButton::keyPressEvent(event);
    // The keyboard's own repeats are dropped, since each would start the first delay over. With
    // Space even the first click comes from the timer.
    if (!event->isAutoRepeat()) StartHold(false);
}

void MRepeatButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return QPushButton::keyReleaseEvent(event);
    if (!event->isAutoRepeat()) EndHold();
}

// ---------------------------------------------------------------------------------------------
// Icon button

bool MIconButton::ReplaceDialogControl(int id, QWidget* dialog, const QFont* font) {
    if (id == 0 || !dialog) return false;
    QWidget* old = FindControl(dialog, id);
    if (!old) return false;
    // Reached only when the old control was found, so a failed lookup leaves this button's parent
    // and font as they were.
    setParent(dialog);
    if (font) setFont(*font);
    return ReplaceControl(old, this);
}

void MIconButton::paintEvent(QPaintEvent*) {
    MOffscreenPaint off(this);
    QPainter& p = off.painter();
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Window));
    p.setPen(Qt::black);
    const bool down = isDown() || isChecked();
    // Disabled is tested first: a checked button that is disabled gets the plain face, though its
    // contents are still shifted.
    if (!isEnabled()) DrawButtonFace(p, r);
    else if (down) DrawSunkenButtonFace(p, r);
    else DrawRaisedButtonFace(p, r, 3, 3);
    const int shift = down ? 1 : 0;
    if (hasFocus()) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A button of 40 by 20 passes the corners (4, 4) and (36, 16), each one further when down;
        // drawRect with this pen reaches one pixel beyond the second corner.
        p.drawRect(QRect(QPoint(r.left() + 4 + shift, r.top() + 4 + shift), QPoint(r.right() - 3 + shift, r.bottom() - 3 + shift)));
    }
    if (!icon().isNull()) {
        const QSize size = iconSize();
        QRect target(QPoint(0, 0), size);
        target.moveCenter(r.center() + QPoint(2 * shift, 2 * shift));
        icon().paint(&p, target);
    }
    // Comes last so that it covers the icon as well; the three outer pixels keep the face's edge.
    if (!isEnabled()) DimButtonArea(p, r.adjusted(3, 3, -3, -3));
}

// ---------------------------------------------------------------------------------------------
// Divider

namespace {

// Where the dragged bar would go: its outline drawn in the inverse of what lies under it, so
// that it shows on any colour (with kDividerInvert the whole place is inverted).
class MDividerFeedback : public QWidget {
public:
    MDividerFeedback(QWidget* parent, bool fill) : QWidget(parent), m_fill(fill) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own the widget leaves the parent's pixels in place for the
        // inversion.
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("dividerFeedback"));
    }
    void SetFill(bool fill) {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // This mode inverts the destination and ignores the source colour, so the black below only
        // selects pixels.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        if (m_fill) {
            p.fillRect(rect(), Qt::black);
            return;
        }
        // A dotted frame, as a focus rectangle is drawn: every other pixel of its edge.
        const QRect r = rect();
        for (int x = r.left(); x <= r.right(); x += 2) {
            p.fillRect(x, r.top(), 1, 1, Qt::black);
            // In a frame one pixel high both edges are the same row, and a second inversion would
            // undo the first.
            if (r.bottom() != r.top()) p.fillRect(x, r.bottom(), 1, 1, Qt::black);
        }
        // Starting at top + 2 and stopping before the bottom keeps the corners from being inverted
        // twice. A 5 by 5 frame gets columns 0, 2 and 4 in its top and bottom rows, and only row 2
        // at the sides.
        for (int y = r.top() + 2; y < r.bottom(); y += 2) {
            p.fillRect(r.left(), y, 1, 1, Qt::black);
            if (r.right() != r.left()) p.fillRect(r.right(), y, 1, 1, Qt::black);
        }
    }

private:
    bool m_fill;
};

}  // namespace

MDivider::MDivider(QWidget* parent) : QWidget(parent) {}

// The feedback is a child of the divider's parent, so it would not go away with the divider by
// itself.
MDivider::~MDivider() { delete m_feedback.data(); }

bool MDivider::Create(int style, const QRect& rect, QWidget* parent, int id, QWidget* notify) {
    if (!parent) return false;
    setParent(parent);
    m_notify = notify ? notify : parent;
    SetControlId(this, id);
    SetStyle(style);
    setGeometry(rect);
    m_last = rect.topLeft();
    show();
    return true;
}

void MDivider::SetStyle(int style) {
    m_style = style;
    setCursor(IsHorizontal() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    // An overlay that already exists is kept for later drags, so it has to learn of a new fill
    // style here.
    if (m_feedback) static_cast<MDividerFeedback*>(m_feedback.data())->SetFill(m_style & kDividerInvert);
    update();
}

void MDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (IsHorizontal()) {
        // Each fill starts one pixel further in and covers the rest: a bar 4 pixels thick shows
        // one white line, one face line and two shadow lines.
        p.fillRect(rect().adjusted(0, 1, 0, 0), GetSysColorCached(COLOR_BTNFACE));
        p.fillRect(rect().adjusted(0, 2, 0, 0), GetSysColorCached(COLOR_BTNSHADOW));
    } else {
        p.fillRect(rect().adjusted(1, 0, 0, 0), GetSysColorCached(COLOR_BTNFACE));
        p.fillRect(rect().adjusted(2, 0, 0, 0), GetSysColorCached(COLOR_BTNSHADOW));
    }
}

QRect MDivider::DragRect(int offset) const {
    QRect r = geometry();
    if (!parentWidget()) return r;
    // The limits are in the parent's coordinates, so both neighbours must be its children as the
    // divider is. They are the neighbours' outer edges, or the parent's own where a neighbour is
    // not set.
    QRect limits = parentWidget()->rect();
    if (IsHorizontal()) {
        if (m_first) limits.setTop(m_first->geometry().top());
        if (m_second) limits.setBottom(m_second->geometry().bottom());
        r.translate(0, offset);
        if (r.top() < limits.top()) r.moveTop(limits.top());
        if (r.bottom() > limits.bottom()) r.moveBottom(limits.bottom());
    } else {
        if (m_first) limits.setLeft(m_first->geometry().left());
        if (m_second) limits.setRight(m_second->geometry().right());
        r.translate(offset, 0);
        // With a first widget starting at 20, a bar at 100 dragged by -150 would land at -50 and
        // is put at 20. If the limits are narrower than the bar, the later check wins.
        if (r.left() < limits.left()) r.moveLeft(limits.left());
        if (r.right() > limits.right()) r.moveRight(limits.right());
    }
    return r;
}

void MDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_dragging) return;
    m_dragging = true;
    const QPoint p = event->position().toPoint();
    m_pressOffset = IsHorizontal() ? p.y() : p.x();
    m_dragRect = DragRect(0);
    if (!m_feedback && parentWidget()) m_feedback = new MDividerFeedback(parentWidget(), m_style & kDividerInvert);
    if (m_feedback) {
        m_feedback->setGeometry(m_dragRect);
        m_feedback->show();
        m_feedback->raise();
    }
}

void MDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const QPoint p = event->position().toPoint();
    // The event position is relative to the bar, which has not moved, so the difference is the
    // whole distance from the press: pressed at 2 and now at 42 gives 40, with no adding up
    // between moves.
    m_dragRect = DragRect((IsHorizontal() ? p.y() : p.x()) - m_pressOffset);
    if (m_feedback) m_feedback->setGeometry(m_dragRect);
}

void MDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    // Cleared before Finish, so that handlers it calls find the drag ended.
    m_dragging = false;
    if (m_feedback) m_feedback->hide();
    Finish(m_dragRect);
}

void MDivider::Finish(const QRect& target) {
    if (!parentWidget()) return;
    if (m_first) {
        QRect g = m_first->geometry();
        // QRect edges are inclusive: a bar from 50 to 53 ends the first widget at 49 and starts
        // the second at 54. Their far edges stay where they are.
        if (IsHorizontal()) g.setBottom(target.top() - 1);
        else g.setRight(target.left() - 1);
        m_first->setGeometry(g);
    }
    // With no neighbour set the bar does not move; the target is only kept in m_last, and the
    // notices still go out.
    if (m_first || m_second) setGeometry(target);
    if (m_second) {
        QRect g = m_second->geometry();
        if (IsHorizontal()) g.setTop(target.bottom() + 1);
        else g.setLeft(target.right() + 1);
        m_second->setGeometry(g);
    }
    m_last = target.topLeft();
    // Sent after all geometry and m_last are set, so that handlers read the new layout.
    emit dragged(GetControlId(this));
    NotifyParentOrTarget(this, m_notify, 1);
}
