/*
 * Runs the message window over a messaging session: the logon comes before the window opens, the
 * address book is asked through that session, and the logoff follows once the window finishes. The
 * recipient fields hold plain text, which sending splits at semicolons, filters and turns into
 * arguments for a separate mail program. Sending itself does not use the session.
 */
#include "telephony/ui/APhoneMessagesDialog.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>

#include "foundation/MString.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ASimpleMapi.h"

namespace {

QString theMailProgram;
// Tells an empty program set on purpose, which hides Send, from none set at all, where the path is
// searched.
bool theMailProgramSet = false;

// The recipients of a field. A name the mail program would read as one of its options (a
// leading dash) or as more of the mail link it builds ('?', '&') is left out: what the address
// book or the person typed must never attach files or add headers.
QStringList Recipients(const QString& field) {
    QStringList names;
    // Trimming comes before the tests, so a dash behind a space is caught too: "Ann ; -x;; Bob?"
    // leaves only "Ann".
    for (const QString& part : field.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name.contains(QLatin1Char('?')) ||
            name.contains(QLatin1Char('&')))
            continue;
        names << name;
    }
    return names;
}

}  // namespace

APhoneMessagesDialog::APhoneMessagesDialog(QWidget* parent, ASimpleMapi& mapi)
    : MDialog(IDD_PHONE_MESSAGES, parent), m_mapi(mapi) {
    // The session lasts exactly as long as the window.
    connect(this, &QDialog::finished, this, [this] { EndSession(); });
}

APhoneMessagesDialog::~APhoneMessagesDialog() { EndSession(); }

void APhoneMessagesDialog::SetMailProgram(const QString& program) {
    theMailProgram = program;
    theMailProgramSet = true;
}

QString APhoneMessagesDialog::MailProgram() {
    return theMailProgramSet ? theMailProgram : QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

QStringList APhoneMessagesDialog::MailArguments(const QString& to, const QString& cc, const QString& message) {
    QStringList args;
    // Options come first and the To names last, as plain arguments: To "Ann;Bob", Cc "Eve" and
    // message "Hi" give --cc Eve --body Hi Ann Bob.
    for (const QString& name : Recipients(cc)) args << QStringLiteral("--cc") << name;
    if (!message.isEmpty()) args << QStringLiteral("--body") << message;
    args << Recipients(to);
    return args;
}

int APhoneMessagesDialog::DoModal() {
    uintptr_t session = 0;
    if (m_mapi.Logon(0, nullptr, nullptr, 1, 0, &session) != 0) return IDCANCEL;
    m_session = session;
    return MDialog::DoModal();
}

bool APhoneMessagesDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    for (int id : {IDC_PM_TO_BUTTON, IDC_PM_CC_BUTTON}) {
        // Both open the address book, which fills To and Cc together.
        if (auto* b = Item<QAbstractButton>(id)) connect(b, &QAbstractButton::clicked, this, [this] { OnAddressBook(); });
    }
    if (auto* send = Item<QAbstractButton>(IDC_PM_SEND)) {
        send->setVisible(!MailProgram().isEmpty());
        connect(send, &QAbstractButton::clicked, this, [this] { OnSend(); });
    }
    return true;
}

// Reached both when the window finishes and from the destructor; clearing the handle makes the
// second call do nothing. The messaging object must outlive the dialog for this.
void APhoneMessagesDialog::EndSession() {
    if (m_session) {
        m_mapi.Logoff(m_session, 0, 0, 0);
        m_session = 0;
    }
}

void APhoneMessagesDialog::OnAddressBook() {
    unsigned long count = 0;
    MapiRecipDesc* picked = nullptr;
    const unsigned long result = m_mapi.Address(m_session, 0, nullptr, 4, nullptr, 0, nullptr, 0, 0, &count, &picked);
    // Any other result leaves both fields as they were; success replaces their text.
    if (result == 0) {
        std::string to, cc;
        AppendRecipients(picked, count, to, cc);
        if (auto* edit = Item<QLineEdit>(IDC_PM_TO)) edit->setText(QString::fromStdString(to));
        if (auto* edit = Item<QLineEdit>(IDC_PM_CC)) edit->setText(QString::fromStdString(cc));
    }
    // Freed whatever the result, and only after the names have gone into the strings above.
    if (picked) m_mapi.FreeBuffer(picked);
}

void APhoneMessagesDialog::OnSend() {
    auto text = [this](int id) {
        auto* edit = Item<QLineEdit>(id);
        return edit ? edit->text() : QString();
    };
    auto* message = Item<QPlainTextEdit>(IDC_PM_MESSAGE);
    const QStringList args = MailArguments(text(IDC_PM_TO), text(IDC_PM_CC), message ? message->toPlainText() : QString());
    // True means only that the program was started. On failure the window stays open with its
    // text, so the person can try again.
    if (!QProcess::startDetached(MailProgram(), args)) {
        ShowPrompt(MString(IDS_MAIL_SEND_FAILED).View(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EndDialog(IDOK);
}
