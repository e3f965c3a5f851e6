/*
 * Shows a message in a modal dialog built from a resource layout. The constructor only stores the
 * arguments, OnInitDialog puts them into the window title and the text control, and paintEvent
 * draws the icon straight onto the dialog. Show keeps the dialog on the stack, so it is gone once
 * DoModal has returned.
 */
#include "foundation/ui/MMessageDialog.h"

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>

#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "platform/ui/HelpService.h"
#include "resources/resource_ids.h"

// The two flags keep null apart from "", since both become an empty QString: an empty caption
// clears the layout's title, a null one leaves it.
MMessageDialog::MMessageDialog(QWidget* parent, const char* caption, const char* text, std::uint32_t helpContext,
                               int icon)
    : MDialog(IDD_MESSAGE_DIALOG, parent),
      m_caption(QString::fromUtf8(caption ? caption : "")),
      m_text(QString::fromUtf8(text ? text : "")),
      m_hasCaption(caption != nullptr),
      m_hasText(text != nullptr),
      m_helpContext(helpContext),
      m_icon(icon == 0 ? IDI_EXCLAMATION : icon) {}

int MMessageDialog::Show(QWidget* parent, const char* caption, const char* text, std::uint32_t helpContext,
                         int icon) {
    MMessageDialog dialog(parent, caption, text, helpContext, icon);
    return dialog.DoModal();
}

bool MMessageDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (m_hasCaption) setWindowTitle(m_caption);
    if (m_hasText) {
        if (auto* edit = Item<QPlainTextEdit>(IDC_MESSAGE_TEXT)) {
            // Line breaks of any convention show as lines.
            QString t = m_text;
            // Pairs go first; replacing the lone '\r' first would turn one "\r\n" into two line
            // breaks.
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
            edit->setPlainText(t);
        }
    }
    SetHelp(m_helpContext, 0, HELP_CONTEXT);
    // Shown as a child inside another widget, the dialog keeps its place.
    if (isWindow()) CenterWindowOverParent(this, true);
    return true;
}

QIcon MMessageDialog::StockIcon(int iconId) {
    QStyle* s = QApplication::style();
    switch (iconId) {
        case IDI_HAND: return s->standardIcon(QStyle::SP_MessageBoxCritical);
        case IDI_QUESTION: return s->standardIcon(QStyle::SP_MessageBoxQuestion);
        case IDI_ASTERISK: return s->standardIcon(QStyle::SP_MessageBoxInformation);
        case IDI_APPLICATION: return QApplication::windowIcon().isNull() ? s->standardIcon(QStyle::SP_ComputerIcon)
                                                                         : QApplication::windowIcon();
        default: return s->standardIcon(QStyle::SP_MessageBoxWarning);
    }
}

void MMessageDialog::paintEvent(QPaintEvent* event) {
    MDialog::paintEvent(event);
    MDialogUnits u = MDialogUnits::ForWidget(this);
    // The icon sits 5 units from the left and 10 from the top, 20 units wide at most.
    int side = std::min(u.X(20), 32);
    QPainter p(this);
    // The square is never more than 32 pixels a side, however large the dialog's font.
    StockIcon(m_icon).paint(&p, QRect(u.baseX / 4 * 5, u.baseY / 8 * 10, side, side));
}
