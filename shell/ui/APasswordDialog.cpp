#include "shell/ui/APasswordDialog.h"

#include <QLineEdit>
#include <cstring>

#include "platform/Services.h"
#include "resources/resource_ids.h"

APasswordDialog::APasswordDialog(QWidget* parent) : MDialog(IDD_PASSWORD, parent, 0, 0) {}

APasswordDialog::~APasswordDialog() {
    if (!m_password.empty()) explicit_bzero(m_password.data(), m_password.size());
}

bool APasswordDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* edit = Item<QLineEdit>(IDC_PASSWORD_EDIT)) {
        edit->setEchoMode(QLineEdit::Password);
        connect(edit, &QLineEdit::textChanged, this, [this] { OnChangePassword(); });
    }
    OnChangePassword();
    return true;
}

void APasswordDialog::OnChangePassword() {
    auto* edit = Item<QLineEdit>(IDC_PASSWORD_EDIT);
    EnableItem(IDOK, edit && !edit->text().isEmpty());
}

void APasswordDialog::OnOK() {
    auto* edit = Item<QLineEdit>(IDC_PASSWORD_EDIT);
    if (!edit || edit->text().isEmpty()) return;
    m_password = edit->text().toStdString();
    edit->clear();
    EndDialog(IDOK);
}
