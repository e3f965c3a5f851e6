#pragma once
// A one-line editor in a small frame without caption that pops up just inside the top-left
// corner of a window (type-ahead search in lists): it shows the current text with the caret
// at its end, types in capitals and gives the text back on OK (Enter).
#include <QPointer>
#include <QString>

#include "foundation/ui/MDialog.h"

class MEdit;

class MPopupEditDialog : public MDialog {
    Q_OBJECT
public:
    MPopupEditDialog(QWidget* windowToCover, const QString& initialText = QString());

    // Runs the editor modally over the covered window: IDOK or IDCANCEL.
    int Run();
    // The edited text after IDOK; the initial text otherwise.
    const QString& GetText() const { return m_text; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    void SetTextLimit(int characters) { m_textLimit = characters; }

    bool OnInitDialog() override;
    void OnOK() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void setVisible(bool visible) override;

private:
    QPointer<QWidget> m_covered;
    QString m_text;
    bool m_readOnly = false;
    bool m_upperCase = true;
    int m_textLimit = 0;
};
