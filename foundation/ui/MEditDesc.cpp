/*
 * Paints a hint over an edit while its text is empty. Each template constructor moves the
 * control's starting text into the description and clears the field. The base class paints first,
 * then the paint handlers test the text again, so no separate flag has to be kept in step.
 */
#include "foundation/ui/MEditDesc.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MWindowUtil.h"

namespace {

// Draws the description of an empty edit over its own painting.
void PaintDescription(QWidget* surface, const QString& description, bool enabled, std::uint32_t style,
                      QRect area) {
    if (description.isEmpty()) return;
    QPainter p(surface);
    // Insets the text from the edges: a 100 by 20 area leaves 91 by 17, starting at (3, 1).
    area.adjust(3, 1, -6, -2);
    int flags = Qt::AlignVCenter;
    if (style & ES_RIGHT)
        flags |= Qt::AlignRight;
    else if (style & ES_CENTER)
        flags |= Qt::AlignHCenter;
    else if (style & ES_MULTILINE)
        flags = Qt::AlignTop | Qt::TextWordWrap;
    p.setFont(DescriptionFont());
    p.setPen(enabled ? QColor(0, 0, 255) : surface->palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(area, flags, description);
}

}  // namespace

QFont DescriptionFont() {
    QFont f = DialogFont(theDefaultFaceName, 0);
    // Replaces whatever size DialogFont chose, so descriptions are 10 pixels high.
    f.setPixelSize(10);
    f.setWeight(QFont::Normal);
    return f;
}

MEditDesc::MEditDesc(const MDialogItemTemplate& item, QWidget* parent) : MEdit(item, parent) {
    TakeTextAsDescription();
}

void MEditDesc::SetDescription(const QString& description) {
    m_description = description;
    update();
}

void MEditDesc::TakeTextAsDescription() {
    // Must be read before clear(), which would leave an empty description.
    m_description = text();
    clear();
    update();
}

void MEditDesc::paintEvent(QPaintEvent* event) {
    MEdit::paintEvent(event);
    if (text().isEmpty()) PaintDescription(this, m_description, isEnabled(), GetControlStyle(this), rect());
}

void MEditDesc::keyReleaseEvent(QKeyEvent* event) {
    MEdit::keyReleaseEvent(event);
    if (text().isEmpty()) update();
}

void MEditDesc::focusInEvent(QFocusEvent* event) {
    MEdit::focusInEvent(event);
    if (text().isEmpty()) update();
}

MEditDescMLE::MEditDescMLE(const MDialogItemTemplate& item, QWidget* parent) : MEditMLE(item, parent) {
    TakeTextAsDescription();
}

void MEditDescMLE::SetDescription(const QString& description) {
    m_description = description;
    // A QPlainTextEdit paints its content on the viewport, so that is the widget to update and to
    // open the painter on.
    viewport()->update();
}

void MEditDescMLE::TakeTextAsDescription() {
    m_description = toPlainText();
    clear();
    viewport()->update();
    // Repaints the whole viewport when text comes or goes; UniqueConnection keeps repeated calls
    // from adding further connections.
    connect(this, &QPlainTextEdit::textChanged, viewport(), qOverload<>(&QWidget::update), Qt::UniqueConnection);
}

void MEditDescMLE::paintEvent(QPaintEvent* event) {
    MEditMLE::paintEvent(event);
    if (toPlainText().isEmpty())
        PaintDescription(viewport(), m_description, isEnabled(), GetControlStyle(this) | ES_MULTILINE,
                         viewport()->rect());
}
