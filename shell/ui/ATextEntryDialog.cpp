/*
 * The constructor and the setters only store values in members; OnInitDialog puts them into the
 * controls, so a setter called after that changes nothing on screen. GetText gives the starting
 * text until OnOK copies the edit's content back.
 */
#include "shell/ui/ATextEntryDialog.h"

#include <QLabel>
#include <QLineEdit>

#include "foundation/ui/MEdit.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

ATextEntryDialog::ATextEntryDialog(const QString& caption, const QString& label, const QString& text, QWidget* parent)
    : MDialog(IDD_TEXT_ENTRY, parent, 0, 1), m_caption(caption), m_label(label), m_text(text) {}

bool ATextEntryDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (!m_caption.isEmpty()) setWindowTitle(m_caption);
    if (auto* label = Item<QLabel>(IDC_TEXT_ENTRY_LABEL)) label->setText(m_label);
    auto* edit = Item<QLineEdit>(IDC_TEXT_ENTRY_EDIT);
    if (edit) {
        connect(edit, &QLineEdit::textChanged, this, [this] { OnChangeText(); });
        if (m_limit > 0) SetCharacterLimit(edit, m_limit);
        if (auto* medit = qobject_cast<MEdit*>(edit)) medit->SetUpperCase(m_upperCase);
        edit->setText(m_text);
        edit->setReadOnly(m_readOnly);
    }
    // Sets the OK button for the starting text as well: setting an empty text in an empty edit
    // emits no textChanged, so the connection above would not run.
    OnChangeText();
    CenterWindowOverParent(this, true);
    return true;
}

void ATextEntryDialog::OnChangeText() {
    auto* edit = Item<QLineEdit>(IDC_TEXT_ENTRY_EDIT);
    EnableItem(IDOK, edit && !edit->text().isEmpty());
}

void ATextEntryDialog::OnOK() {
    if (auto* edit = Item<QLineEdit>(IDC_TEXT_ENTRY_EDIT)) m_text = edit->text();
    EndDialog(IDOK);
}
