#pragma once
// The "Dial Pad": a small window with a number box, a telephone keypad and a Dial button that
// hands the number to the Dial dialog. The number dialled last and the window's place are kept
// in section "Dialpad".
#include <QPointer>

#include "foundation/MIniFile.h"
#include "foundation/ui/MDialog.h"

class ADialPadDialog : public MDialog {
    Q_OBJECT
public:
    // `onClose` runs when the person closes the pad (the main window then forgets it).
    ADialPadDialog(QWidget* parent, const MIniFile& ini, std::function<void()> onClose = {});
    ~ADialPadDialog() override;

    // The keys in keypad order, row by row, and the command of the first (the others follow).
    static constexpr char kKeys[] = "123456789*0#";
    static constexpr int kFirstKeyCommand = 236;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MIniFile m_ini;
    std::function<void()> m_onClose;
};
