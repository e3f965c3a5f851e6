#pragma once
// A one-line editor in a small frame without caption that pops up just inside the top-left
// corner of a window (type-ahead search in lists): it shows the current text with the caret
// at its end, types in capitals and gives the text back on OK (Enter).
//
// Lists open it from the first key of a run that is typed on: every key that follows reaches
// it, however fast, also before the window manager has given it the keyboard. While it is up
// it is the program's modal window as any dialog is: clicks and shortcuts elsewhere do nothing,
// and keys typed into any other window of the program go on into its field.
#include <QPointer>
#include <QString>

#include "foundation/ui/MDialog.h"

class MEdit;

class MPopupEditDialog : public MDialog {
    Q_OBJECT
public:
    MPopupEditDialog(QWidget* windowToCover, const QString& initialText = QString());

    // Runs the editor modally over the covered window: IDOK or IDCANCEL (0 when it could not
    // be made).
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
    void paintEvent(QPaintEvent* event) override;

private:
    class InputCatcher;
    QPointer<QWidget> m_covered;
    QString m_text;
    bool m_readOnly = false;
    bool m_upperCase = true;
    int m_textLimit = 0;
};
