#pragma once
// The "Dial" dialog through which every number of the program is dialled: it turns the number
// into the dial string, takes the modem from a fax program, opens the port and dials as soon as
// it runs, then reads the modem's answers every 200 ms: a busy line is redialled when asked, an
// unanswered dial gives up after the dial time-out. The person lifts the handset while the modem
// dials and clicks Hangup; the call goes on over the handset.
//
// Everything that waits for the modem (the opening and the person's own initialisation, the
// dial, each read of the answers, the hang-up) runs on the dialog's worker thread, one step at
// a time, so the dialog keeps painting and answering keys meanwhile. The dialog is a small state
// machine: while a step that must finish runs, what would need it waits (the Dial button is
// disabled and the status line says what goes on). A call counts as on its way from the moment
// its dial is asked for, also while that dial waits for the port or for the call before to end:
// the button reads Hangup, and Hangup, Enter and Escape end it whatever step the modem is at
// (a dial waiting is forgotten, one being readied is broken off, a call is hung up), the dialog
// staying. Close, or Escape with no call on its way, closes the dialog and breaks a start or a
// read off at once. A dialog closed during its hang-up goes at once: the hang-up ends in the
// background, and a later dial on the same port waits for it.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "foundation/ui/MDialog.h"

class QWindow;
class ADialSession;
class AModemWorker;
class AWinFaxLink;

class ADialDialog : public MDialog {
    Q_OBJECT
public:
    ADialDialog(QWidget* parent, const MIniFile& ini, const QString& number, const QString& label = {});
    ~ADialDialog() override;

    // Takes the modem from a fax program and asks for the modem settings when none are chosen;
    // then runs the dialog, which opens the port and dials at once. IDOK when the person closed
    // it, IDCANCEL when it could not start.
    //
    // Unattended (the setting "Timer" not 0) the dialog is never shown nor activated: it runs
    // without a window on the screen (no exec, no show) and closes itself, hanging up, that many
    // seconds after each dial; the program's end closes it too.
    int DoModal();
    // The same preparation, then the dialog opens without holding up its caller: the dial is
    // under way when this returns. False (nothing shown) when it could not start; a port that
    // will not open is told afterwards, and the dialog then closes itself.
    bool Open();
    // The dialog works unseen and closes itself after each dial.
    bool Unattended() const { return m_unattendedSeconds != 0; }
    // Brings the dialog in front of the program's windows with the keyboard, also above a modal
    // dialog that is up (a question of its own keeps the keyboard); nothing when unattended.
    void TakeKeyboard();

    void SetLabelText(const QString& text);
    // Composes the dial string of `number` (dial codes, own codes removed, prefixes) and shows it.
    void SetNumber(const QString& number);
    const MString& Number() const { return m_number; }
    // Dials what the number box holds; while the modem is busy opening or hanging up, as soon
    // as it is free.
    void Dial();
    // Stops dialling; with `abort` a dial in progress is broken off first. A dial asked for
    // while the modem was busy is forgotten.
    void HangUp(bool abort);

    // The dial went out and the call has not been hung up (the answers are being read).
    bool IsDialling() const { return m_phase == Phase::Dialling; }
    // A call is on its way: dialled, being dialled, or asked for while the port opens or the
    // call before it is being ended. The button then reads Hangup, and Enter and Escape end it.
    bool IsCalling() const;
    // A step that must finish runs: the port opening, the modem readied for a dial, a hang-up.
    bool IsBusy() const { return m_phase == Phase::Opening || m_phase == Phase::Preparing || m_phase == Phase::HangingUp; }
    // A dial command went out while the dialog ran: only then is a call counted.
    bool DialWasSent() const { return m_dialSent; }

    // The settings' section of the dialog's own position.
    static constexpr const char* kPositionSection = "Dial Dialog";

protected:
    bool event(QEvent* event) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    enum class Phase {
        None,       // no session (not started, or let go)
        Opening,    // the port opens, the person's initialisation goes out
        Idle,       // open, not dialling
        Preparing,  // the modem is readied and the number sent
        Dialling,   // the dial went out; the answers are read
        HangingUp,  // the call is being ended
    };

    bool Prepare();
    // DoModal of an unattended dialog: its own event loop, without a window.
    int RunUnseen();
    // Milliseconds from a dial to the unattended close.
    int UnattendedCloseMs() const;
    void StartDialling();
    void OnStarted(int result, bool initFailed, int reasonId);
    void OnDialed(bool sent, bool stopped, int reasonId);
    void OnPoll();
    void OnPolled(int statusId, bool hangUp, int redialAfterMs);
    void BeginHangUp(bool abort, int statusAfter, int redialAfterMs);
    void OnHungUp();
    void OnClose();
    void OnDestroy();
    void ReleaseModem();
    // The words for why the port would not open: another Dial dialog of this program, when
    // one has it.
    int PortReason(int reasonId) const;
    void UpdateControls();
    // Shows the composed number in the number box, as it is.
    void ShowNumber();
    void SetStatus(int stringId);
    void SetButtonText(int stringId);
    void PlaceWindow();
    // Shows the dialog, above the modal window that is up, and asks for the keyboard.
    void ShowInFront();
    void SavePosition();
    // Stands above the modal window of another command that is up (as a window of its own),
    // or back with its parent when none is: either way, not held still by it.
    void StandAboveModal();
    // A message of the dialog's own, which holds it still while it is up.
    void Tell(const QString& text);

    MIniFile m_ini;
    MString m_number;
    QString m_label;
    std::unique_ptr<AWinFaxLink> m_fax;
    std::shared_ptr<ADialSession> m_session;
    std::unique_ptr<AModemWorker> m_worker;
    Phase m_phase = Phase::None;
    bool m_polling = false;    // a read of the answers runs
    bool m_dialAfter = false;  // a dial asked for while the modem was busy
    bool m_dialSent = false;
    int m_statusAfterHangUp = 0;
    int m_redialAfterMs = -1;
    QTimer m_pollTimer;    // timer 1
    QTimer m_redialTimer;  // timer 2
    QTimer m_closeTimer;   // timer 3: the unattended close
    int m_unattendedSeconds = 0;
    bool m_ending = false;
    bool m_started = false;  // the first dial, at the dialog's start, was asked for
    int m_telling = 0;       // a message of the dialog's own is up
    QPointer<QWindow> m_above;  // the modal window it stands above
    QMetaObject::Connection m_aboveGone;
};
