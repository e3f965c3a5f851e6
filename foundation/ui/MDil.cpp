/*
 * Draws a control whose text and percentage are plain state, written by the setters and read back
 * only when painting. A setter stores the new value first, then either paints at once or leaves
 * the paint to a one-shot timer. SetProgress, SetPercentPump and SetPercent form a chain, each
 * adding one step: working out the percentage, letting events through, storing and painting.
 * Whichever way a paint comes about, it cancels the pending one, since it already shows the latest
 * values.
 */
#include "foundation/ui/MDil.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

#include "foundation/MProgressMath.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MWindowUtil.h"

MDil::MDil(QWidget* parent) : MStatic(parent) {
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(1000);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { update(); });
    // Qt does not clear the background first, so paintEvent must fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MDil::MDil(const MDialogItemTemplate& item, QWidget* parent) : MDil(parent) {
    SetControlStyle(this, item.style);
    m_text = QString::fromStdString(item.text);
}

void MDil::SetText(const QString& text) {
    m_text = text;
    RepaintNow();
}

void MDil::RepaintNow() {
    m_repaintTimer.stop();
    // While hidden, only the stored values change; the paint that comes with showing picks them
    // up.
    if (isVisible()) PaintNow(this);
}

void MDil::SetPercent(unsigned percent, bool setText, bool defer) {
    // Decided against the old percentage, so this must come before m_percent is overwritten. On
    // kNone the text stays as it is too, even with setText.
    MPercentRepaint action = PercentRepaintFor(m_percent, percent, defer);
    if (action == MPercentRepaint::kNone) return;
    m_percent = static_cast<std::uint16_t>(std::min(percent, 100u));
    if (setText) m_text = QStringLiteral("%1%").arg(m_percent);
    if (action == MPercentRepaint::kDeferred) {
        // A running timer is not restarted: otherwise rises arriving faster than its interval
        // would put the paint off again and again.
        if (!m_repaintTimer.isActive()) m_repaintTimer.start();
        return;
    }
    RepaintNow();
}

void MDil::SetPercentPump(unsigned percent, bool pump) {
    SetPercent(percent, true, pump);
    if (pump) PumpPendingMessages();
}

void MDil::SetProgress(std::uint32_t done, std::uint32_t total, bool pump, std::uint32_t scale) {
    SetPercentPump(ProgressPercent(done, total, scale), pump);
}

void MDil::paintEvent(QPaintEvent*) {
    m_repaintTimer.stop();
    ++m_paints;
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, m_backgroundColor.isValid() ? m_backgroundColor : palette().color(QPalette::Button));
    if (m_frame3D) {
        const QColor shadow = palette().color(QPalette::Dark);
        // Dark top and left edges, white bottom and right edges.
        p.fillRect(QRect(QPoint(client.left() + m_hMargin, client.top() + m_vMargin),
                         QPoint(client.right() - m_hMargin - m_shadowWidth + 1, client.top() + m_vMargin + m_shadowWidth - 1)),
                   shadow);
        p.fillRect(QRect(QPoint(client.left() + m_hMargin, client.top() + m_vMargin + m_shadowWidth),
                         QPoint(client.left() + m_hMargin + m_shadowWidth - 1, client.bottom() - m_vMargin)),
                   shadow);
        p.setPen(Qt::white);
        for (int i = 0; i < m_lightWidth; ++i) {
            int y = client.bottom() - m_vMargin - i;
            int x = client.right() - m_hMargin - i;
            p.drawLine(client.left() + m_hMargin + i, y, x, y);
            p.drawLine(x, y, x, client.top() + m_vMargin);
        }
    }
    // The margins are taken off even without the frame. With the default widths a control 100 wide
    // leaves 92 here and 89 for the text, the 11 pixels that MDilClockBase::Fits counts on.
    const QRect inner = client.adjusted(m_hMargin + m_shadowWidth, m_vMargin + m_shadowWidth,
                                        -(m_hMargin + m_lightWidth), -(m_vMargin + m_lightWidth));
    const QRect textRect = inner.adjusted(1, 0, -2, 0);
    const std::uint32_t style = GetControlStyle(this);
    int flags = (style & SS_TYPEMASK) == SS_RIGHT ? Qt::AlignRight
                : (style & SS_TYPEMASK) == SS_CENTER ? Qt::AlignHCenter
                                                     : Qt::AlignLeft;
    const QFont textFont = parentWidget() ? parentWidget()->font() : font();
    // A text with line breaks, or one in a box with room for more lines (an explanation in a
    // dialog), wraps at words; a one-line box keeps one centred line (panes, progress bars).
    if (m_text.contains('\n') || m_text.contains('\r') || textRect.height() >= 2 * QFontMetrics(textFont).lineSpacing())
        flags |= Qt::TextWordWrap | Qt::AlignTop;
    else
        flags |= Qt::AlignVCenter | Qt::TextSingleLine;
    p.setFont(textFont);
    if (m_percent > 0) {
        // Multiplied before dividing, and rounded down: 42% of 92 pixels is 3864 / 100 = 38.
        const int barWidth = inner.width() * m_percent / 100;
        const QRect bar(inner.left(), inner.top(), barWidth, inner.height());
        p.setPen(Qt::black);
        // The order matters: black text, the bar over it, then the same text in white clipped to
        // the bar, so a letter across the bar's edge changes colour partway.
        p.drawText(textRect, flags, m_text);
        p.fillRect(bar, m_barColor);
        p.save();
        p.setClipRect(bar);
        p.setPen(Qt::white);
        p.drawText(textRect, flags, m_text);
        p.restore();
    } else if (!m_text.isEmpty()) {
        p.setPen(m_textColor.isValid() ? m_textColor : palette().color(QPalette::ButtonText));
        p.drawText(textRect, flags, m_text);
    }
}
