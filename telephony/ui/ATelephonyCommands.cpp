#include "telephony/ui/ATelephonyCommands.h"

#include "database/ADBFileSet.h"
#include "database/AUserRights.h"
#include "foundation/MString.h"
#include "phonebook/ui/ARecordPane.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "telephony/AModemWorker.h"
#include "telephony/ui/ACodesSheet.h"
#include "telephony/ui/ADialDialog.h"
#include "telephony/ui/ADialPadDialog.h"
#include "telephony/ui/AModemSettingsDialog.h"
#include "telephony/ui/APhoneMessagesDialog.h"
#include "shell/ASimpleMapi.h"

namespace {

constexpr int kCmdDialPad = 1205;
constexpr int kCmdModemSettings = 1233;
constexpr int kCmdDialCodes = 1309;
constexpr int kCmdPhoneMessages = 1277;
constexpr int kDialHelp = 2080;
// How long the program's end, from the main window's close, waits for a call still being hung
// up before it lets the line go by DTR alone: a modem that answers takes about two seconds, the
// guard times included. The rest of the five seconds the end may take is the windows' and the
// database's.
constexpr int kHangUpAtEndMs = 4000;

const char* DialPadSection() {
    static const MString section(IDS_SECTION_DIALPAD);
    return section.GetText();
}

}  // namespace

ATelephonyCommands::ATelephonyCommands(const MIniFile& ini) : m_ini(ini) { m_ini.SetRefCount(0); }

ATelephonyCommands::~ATelephonyCommands() {
    QObject::disconnect(m_frameClosing);
    ARecordPane::SetDialer(nullptr);
    // The pad's "Visible" stays as it is: a pad open at the end opens again at the next start.
    if (m_dialPad) delete m_dialPad.data();
    if (m_dialog) delete m_dialog.data();
    // The program ends: every call is hung up first, for a bounded time.
    if (m_waitForHangUps) FinishHangUps();
}

void ATelephonyCommands::FinishHangUps() { AModemWorker::FinishReleases(kHangUpAtEndMs); }

void ATelephonyCommands::Install(AMainFrame* frame) {
    m_frame = frame;
    ARecordPane::SetDialer([this](QWidget* parent, const QString& number, const QString& label) {
        ADialDialog dialog(parent, m_ini, number, label);
        dialog.SetHelp(kDialHelp, 0, 1);
        return dialog.DoModal() == IDOK && dialog.DialWasSent();
    });
    if (!frame) return;
    frame->SetDialRoutine([this](const QString& number) { return DialNumber(number); });
    frame->SetHangUpRoutine([this] { HangUp(); });
    frame->AddCommandHandler({kCmdDialPad, kCmdModemSettings, kCmdDialCodes, kCmdPhoneMessages}, [this](int id) { return OnCommand(id); });
    // The program's end closes every window, the pad too: that close is not the person's, and
    // the pad open now opens again at the next start.
    // The call of the main window's Dial dialog is hung up at once, beside the rest of the end,
    // and within the end's time.
    m_frameClosing = QObject::connect(frame, &AMainFrame::frameClosing, frame, [this] {
        m_programEnding = true;
        AModemWorker::BeginProgramEnd(kHangUpAtEndMs);
        if (m_dialog) m_dialog->HangUp(true);
    });
    // Back as it was at the last end, beside the main window, which keeps the keyboard.
    if (m_ini.GetBool(DialPadSection(), "Visible", false)) OpenDialPad(false);
}

bool ATelephonyCommands::DialNumber(const QString& number) {
    // A dialog that is still opening or hanging up takes the number too: it dials once the
    // modem is free.
    if (m_dialog) {
        m_dialog->HangUp(true);
        m_dialog->SetLabelText(QString());
        m_dialog->SetNumber(number);
        if (!number.isEmpty()) m_dialog->Dial();
        // The person answers the new call with its keys, whatever window had them.
        m_dialog->TakeKeyboard();
        return true;
    }
    // The dialog stays open beside the program without holding up whoever asked for the dial
    // (a script's command answers once the dialog has taken the number; the modem dials on
    // the dialog's worker); later dials and hang-ups reach it until the person closes it.
    auto* dialog = new ADialDialog(m_frame, m_ini, number);
    dialog->SetHelp(kDialHelp, 0, 1);
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog] {
        // Closed: the next dial opens a dialog of its own.
        if (m_dialog == dialog) m_dialog = nullptr;
        dialog->deleteLater();
    });
    if (!dialog->Open()) {
        delete dialog;
        return true;
    }
    m_dialog = dialog;
    return true;
}

ADialDialog* ATelephonyCommands::RunningDialDialog() const { return m_dialog.data(); }
ADialPadDialog* ATelephonyCommands::DialPad() const { return m_dialPad.data(); }

void ATelephonyCommands::HangUp() {
    if (m_dialog) m_dialog->HangUp(true);
}

void ATelephonyCommands::OpenDialPad(bool activate) {
    if (m_dialPad && m_dialPad->isVisible()) {
        m_dialPad->raise();
        m_dialPad->activateWindow();
        return;
    }
    delete m_dialPad.data();
    m_dialPad = new ADialPadDialog(m_frame, m_ini, [this] { CloseDialPad(); });
    m_dialPad->setAttribute(Qt::WA_DeleteOnClose);
    m_dialPad->show();
    // A tool window is not given the keyboard by the window manager when it appears: the pad
    // asks for it, so that the digits typed next go into its number.
    if (activate) {
        m_dialPad->raise();
        m_dialPad->activateWindow();
    }
    m_ini.WriteBool(DialPadSection(), "Visible", true);
}

void ATelephonyCommands::CloseDialPad() {
    if (!m_programEnding) m_ini.WriteBool(DialPadSection(), "Visible", false);
    m_dialPad = nullptr;  // the pad deletes itself as it closes
}

bool ATelephonyCommands::OnCommand(int id) {
    switch (id) {
        case kCmdDialPad: OpenDialPad(true); return true;
        case kCmdModemSettings: RunModemSettingsDialog(m_frame, 3200, 3560, m_ini); return true;
        case kCmdDialCodes: {
            AUserRights& rights = CurrentRights();
            const bool area = rights.IsFeatureEnabled(76);
            const bool country = rights.IsFeatureEnabled(77);
            const bool dialing = rights.IsFeatureEnabled(75);
            if (!area && !country && !dialing) return true;
            MCodesPropertySheet sheet(m_ini, m_frame, 0, 3400, 3405, 3560, area, country, dialing);
            sheet.DoModal();
            return true;
        }
        case kCmdPhoneMessages: {
            if (!ASimpleMapi::IsLoaded()) return true;
            APhoneMessagesDialog dialog(m_frame, theSimpleMapi);
            dialog.DoModal();
            return true;
        }
        default: return false;
    }
}
