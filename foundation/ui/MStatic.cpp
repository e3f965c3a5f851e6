/*
 * Shows a dialog's fixed text and times clicks by its own timer. The template constructor turns
 * the SS_ style bits into alignment, wrapping, text format and frame. With forwarding on, each
 * release restarts the timer, and a press or release that follows soon enough reaches the parent
 * as a made-up event at position 0,0.
 */
#include "foundation/ui/MStatic.h"

#include <QApplication>
#include <QMouseEvent>

MStatic::MStatic(QWidget* parent) : QLabel(parent) { m_clickTimer.start(); }

MStatic::MStatic(const MDialogItemTemplate& item, QWidget* parent) : MStatic(parent) {
    setText(QString::fromStdString(item.text));
    // A type other than left, centre or right is shown left-aligned and without wrapping.
    unsigned type = item.style & SS_TYPEMASK;
    Qt::Alignment h = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    setAlignment(h | Qt::AlignTop);
    setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
    if (item.style & SS_NOPREFIX) setTextFormat(Qt::PlainText);
    if (item.style & SS_SUNKEN) setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

bool MStatic::IsSecondClick() const { return m_clickTimer.elapsed() < QApplication::doubleClickInterval(); }

void MStatic::mousePressEvent(QMouseEvent* event) {
    // Qt reports a quick second press as a double click, whose default handler calls this method.
    if (m_forwardClicks && parentWidget() && IsSecondClick()) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(parentWidget(), &press);
    }
    QLabel::mousePressEvent(event);
    event->accept();  // a label's clicks are its own, not its parent's
}

void MStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (m_forwardClicks) {
        if (parentWidget() && IsSecondClick()) {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(parentWidget(), &dbl);
        }
        m_clickTimer.restart();
    }
    QLabel::mouseReleaseEvent(event);
    event->accept();
}
