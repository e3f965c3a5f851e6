#pragma once
// The "Dial" dialog through which every number of the program is dialled: it turns the number
// into the dial string, takes the modem from a fax program, opens the port and dials as soon as
// it runs, then reads the modem's answers every 200 ms: a busy line is redialled when asked, an
// unanswered dial gives up after the dial time-out. The person lifts the handset while the modem
// dials and clicks Hangup; the call goes on over the handset.
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "foundation/ui/MDialog.h"
#include "telephony/ADialSession.h"

class AWinFaxLink;

class ADialDialog : public MDialog {
    Q_OBJECT
public:
    ADialDialog(QWidget* parent, const MIniFile& ini, const QString& number, const QString& label = {});
    ~ADialDialog() override;

    // Takes the modem from a fax program, asks for the modem settings when none are chosen and
    // opens the port; then runs the dialog, which dials at once. IDOK when the person closed it,
    // IDCANCEL when it could not start.
    int DoModal();
    // The same preparation, then the dialog opens without holding up its caller: the dial has
    // started when this returns. False (nothing shown) when it could not start; the dialog then
    // stays closed.
    bool Open();

    void SetLabelText(const QString& text);
    // Composes the dial string of `number` (dial codes, own codes removed, prefixes) and shows it.
    void SetNumber(const QString& number);
    const MString& Number() const { return m_number; }
    // Dials what the number box holds.
    void Dial();
    // Stops dialling; with `abort` a dial in progress is broken off first.
    void HangUp(bool abort);

    bool IsDialling() const { return m_session && m_session->IsDialling(); }
    // A dial command went out while the dialog ran: only then is a call counted.
    bool DialWasSent() const { return m_session && m_session->DialWasSent(); }
    ADialSession* Session() { return m_session.get(); }

    // The settings' section of the dialog's own position.
    static constexpr const char* kPositionSection = "Dial Dialog";

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool Prepare();
    void StartDialling();
    void OnPoll();
    void OnClose();
    void OnDestroy();
    void SetStatus(int stringId);
    void SetButtonText(int stringId);
    void PlaceWindow();
    void SavePosition();

    MIniFile m_ini;
    MString m_number;
    QString m_label;
    std::unique_ptr<AWinFaxLink> m_fax;
    std::unique_ptr<ADialSession> m_session;
    QTimer m_pollTimer;    // timer 1
    QTimer m_redialTimer;  // timer 2
    QTimer m_closeTimer;   // timer 3: the unattended close
    int m_unattendedSeconds = 0;
    bool m_ending = false;
    bool m_started = false;  // the first dial, at the dialog's start, went out
};
