#pragma once
// A one-line text entry dialog with a caption, a label, an edit, OK and Cancel; OK is enabled
// while the edit holds text.
#include <QString>

#include "foundation/ui/MDialog.h"

class ATextEntryDialog : public MDialog {
    Q_OBJECT
public:
    ATextEntryDialog(const QString& caption, const QString& label, const QString& text, QWidget* parent);
    void SetReadOnly(bool on) { m_readOnly = on; }
    void SetUpperCase(bool on) { m_upperCase = on; }
    void SetLimit(int limit) { m_limit = limit; }
    QString GetText() const { return m_text; }

    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnChangeText();
    QString m_caption, m_label, m_text;
    bool m_readOnly = false;
    bool m_upperCase = true;
    int m_limit = 0;
};
