#pragma once
// Asks for the password of a secured phone database. The edit masks what is typed; OK is
// enabled while something is typed. The text is handed on as typed: the password check itself
// lets letters match in either case (and still knows a password stored in small letters). The
// typed text is wiped when the dialog goes.
#include <string>

#include "foundation/ui/MDialog.h"

class APasswordDialog : public MDialog {
    Q_OBJECT
public:
    explicit APasswordDialog(QWidget* parent);
    ~APasswordDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    // The entered text as typed (after IDOK).
    const std::string& Password() const { return m_password; }

private:
    void OnChangePassword();
    std::string m_password;
};
