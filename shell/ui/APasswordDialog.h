#pragma once
// Asks for the password of a secured phone database. The edit masks what is typed and turns
// letters into capitals, so a password matches however its letters were typed; OK is enabled
// while something is typed. The typed text is wiped when the dialog goes.
#include <string>

#include "foundation/ui/MDialog.h"

class APasswordDialog : public MDialog {
    Q_OBJECT
public:
    explicit APasswordDialog(QWidget* parent);
    ~APasswordDialog() override;

    bool OnInitDialog() override;
    void OnOK() override;
    // The entered text (after IDOK).
    const std::string& Password() const { return m_password; }

private:
    void OnChangePassword();
    std::string m_password;
};
