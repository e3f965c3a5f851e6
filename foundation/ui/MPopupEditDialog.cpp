#include "foundation/ui/MPopupEditDialog.h"

#include "foundation/ui/MEdit.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"

namespace {
constexpr int kEditId = 1001;
}

MPopupEditDialog::MPopupEditDialog(QWidget* windowToCover, const QString& initialText)
    : MDialog(windowToCover), m_covered(windowToCover), m_text(initialText) {}

int MPopupEditDialog::Run() {
    if (!CreateTemplate(WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT, 10, 10, 76, 14, "", "", 8,
                        theDefaultFaceName.toUtf8().constData(), ""))
        return 0;
    if (!AddTemplateItem("", kEditId, "Edit", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 1, 1, 74, 12))
        return 0;
    // A frame without a caption.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    return RunTemplate(true, m_covered);
}

bool MPopupEditDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    auto* edit = Item<MEdit>(kEditId);
    if (edit) {
        edit->setReadOnly(m_readOnly);
        edit->SetUpperCase(m_upperCase);
        if (m_textLimit > 0) edit->setMaxLength(m_textLimit);
        edit->setText(m_text);
        edit->end(false);
    }
    const MDialogUnits u = MDialogUnits::ForWidget(this);
    if (m_covered) {
        const QPoint corner = m_covered->mapToGlobal(QPoint(0, 0));
        move(corner.x() + 10 * u.baseX / 4, corner.y() + 10 * u.baseY / 8);
    } else {
        move(u.X(10), u.Y(10));
    }
    if (edit) edit->setFocus();
    return false;
}

void MPopupEditDialog::focusInEvent(QFocusEvent* event) {
    if (auto* edit = Item<MEdit>(kEditId)) {
        edit->setFocus();
        edit->end(false);
        return;
    }
    MDialog::focusInEvent(event);
}

void MPopupEditDialog::setVisible(bool visible) {
    MDialog::setVisible(visible);
    // The dialog selects the text of the field it focuses; here typing goes on after it.
    if (auto* edit = visible ? Item<MEdit>(kEditId) : nullptr) {
        edit->setFocus();
        edit->deselect();
        edit->end(false);
    }
}

void MPopupEditDialog::OnOK() {
    if (auto* edit = Item<MEdit>(kEditId)) m_text = edit->text();
    EndDialog(IDOK);
}
