#include "telephony/ui/ADialDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "foundation/MProfile.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MDilIndicators.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "telephony/ADialString.h"
#include "telephony/ui/AModemSettingsDialog.h"
#include "telephony/ui/AWinFaxLink.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr int kPollMs = 200;


const char* Section() {
    static const MString section(IDS_SECTION_MODEM_SETTINGS);
    return section.GetText();
}

}  // namespace

ADialDialog::ADialDialog(QWidget* parent, const MIniFile& ini, const QString& number, const QString& label)
    : MDialog(IDD_DIAL, parent), m_ini(ini) {
    UseItemClass<MDilDate>(IDC_DIAL_DATE);
    UseItemClass<MDilTime>(IDC_DIAL_TIME);
    UseItemClass<MDilTimer>(IDC_DIAL_ELAPSED);
    UseItemClass<MDil>(IDC_DIAL_STATUS);
    m_unattendedSeconds = m_ini.GetInt(Section(), "Timer", 0);
    for (QTimer* timer : {&m_redialTimer, &m_closeTimer}) timer->setSingleShot(true);
    m_pollTimer.setInterval(kPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { OnPoll(); });
    connect(&m_redialTimer, &QTimer::timeout, this, [this] { Dial(); });
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { OnClose(); });
    // However the dialog ends, the call is hung up and the port let go.
    connect(this, &QDialog::finished, this, [this] { OnDestroy(); });
    SetNumber(number);
    SetLabelText(label);
}

ADialDialog::~ADialDialog() = default;

bool ADialDialog::Prepare() {
    m_fax = std::make_unique<AWinFaxLink>();
    if (!m_fax->Start(m_ini)) return false;
    if (!IsModemConfigured(m_ini) && !RunModemSettingsDialog(parentWidget(), 3, 3, m_ini)) return false;
    m_session = std::make_unique<ADialSession>(m_ini);
    bool initFailed = false;
    if (m_session->Start(&initFailed) != ADialSession::StartResult::Ready) {
        // Why the port did not open, in words the person can act on (the group that grants
        // access, another program holding it), after the general message.
        QString text = ResourceText(IDS_DIAL_PORT_FAILED);
        if (int reason = m_session->LastPortErrorMessageId()) text += QStringLiteral("\n\n") + ResourceText(reason);
        ShowPrompt(text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
        m_session.reset();
        return false;
    }
    if (initFailed) ShowPrompt(MString(IDS_MODEM_INIT_FAILED).View(), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

int ADialDialog::DoModal() {
    if (!Prepare()) {
        m_session.reset();
        m_fax.reset();
        return IDCANCEL;
    }
    return MDialog::DoModal();
}

bool ADialDialog::Open() {
    if (!Prepare()) {
        m_session.reset();
        m_fax.reset();
        return false;
    }
    show();
    StartDialling();
    return true;
}

void ADialDialog::StartDialling() {
    if (m_started) return;
    m_started = true;
    OnOK();
}

bool ADialDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* edit = Item<QLineEdit>(IDC_DIAL_NUMBER)) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
            EnableItem(IDOK, !text.isEmpty());
            HangUp(true);
        });
    }
    if (auto* redial = Item<QCheckBox>(IDC_DIAL_REDIAL)) {
        redial->setChecked(m_session && m_session->RedialIfBusy());
        connect(redial, &QCheckBox::toggled, this, [this](bool on) {
            if (m_session) m_session->SetRedialIfBusy(on);
        });
    }
    if (auto* close = Item<QAbstractButton>(IDC_DIAL_CLOSE)) connect(close, &QAbstractButton::clicked, this, [this] { OnClose(); });
    SetLabelText(m_label);
    SetNumber(QString::fromUtf8(m_number.GetText()));
    // Dialling starts as soon as the dialog runs.
    QTimer::singleShot(0, this, [this] { StartDialling(); });
    PlaceWindow();
    return true;
}

void ADialDialog::PlaceWindow() {
    if (m_unattendedSeconds != 0) {
        // Unattended: the dialog works out of sight and closes itself.
        setAttribute(Qt::WA_ShowWithoutActivating);
        move(-2 * width(), -2 * height());
        return;
    }
    MScreenMetrics screen;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        screen.width = s->geometry().width();
        screen.height = s->geometry().height();
    }
    MProfileWindowPos pos(&m_ini, kPositionSection);
    const int left = pos.GetLeft(screen);
    const int top = pos.GetTop(screen);
    if (left == MProfileWindowPos::kNotSet || top == MProfileWindowPos::kNotSet) {
        CenterWindowOverParent(this, false);
    } else {
        move(left, top);
    }
    if (m_ini.GetBool(Section(), "OnTop", true)) setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void ADialDialog::SavePosition() {
    if (m_unattendedSeconds != 0) return;
    MScreenMetrics screen;
    if (QScreen* s = this->screen()) {
        screen.width = s->geometry().width();
        screen.height = s->geometry().height();
    }
    MWindowPlacement placement{x(), y(), false, false};
    MProfileWindowPos pos(&m_ini, kPositionSection);
    pos.SaveLeft(placement, screen);
    pos.SaveTop(placement, screen);
}

void ADialDialog::SetLabelText(const QString& text) {
    m_label = text;
    if (auto* label = Item<QLabel>(IDC_DIAL_LABEL)) label->setText(text);
}

void ADialDialog::SetNumber(const QString& number) {
    m_number = ComposeDialString(m_ini, ADialSettings::Read(m_ini), number.toUtf8().constData());
    if (auto* edit = Item<QLineEdit>(IDC_DIAL_NUMBER)) edit->setText(QString::fromUtf8(m_number.GetText()));
}

void ADialDialog::SetStatus(int stringId) {
    if (auto* status = Item<MDil>(IDC_DIAL_STATUS)) status->SetText(stringId ? ResourceText(stringId) : QString());
}

void ADialDialog::SetButtonText(int stringId) {
    if (auto* button = Item<QAbstractButton>(IDOK)) button->setText(ResourceText(stringId));
}

void ADialDialog::Dial() {
    if (!m_session) return;
    update();
    if (m_unattendedSeconds != 0) m_closeTimer.start(m_unattendedSeconds * 1000);
    auto* elapsed = Item<MDilTimer>(IDC_DIAL_ELAPSED);
    if (elapsed) {
        elapsed->Start();
        elapsed->Stop();
    }
    auto* edit = Item<QLineEdit>(IDC_DIAL_NUMBER);
    const QByteArray number = edit ? edit->text().toUtf8() : QByteArray(m_number.GetText());
    SetButtonText(IDS_DIAL_BUTTON_DIAL);
    if (number.isEmpty()) return;
    if (!m_session->Dial(number.constData())) {
        QString text = ResourceText(IDS_DIAL_CANNOT_DIAL);
        if (int reason = m_session->LastPortErrorMessageId()) text += QStringLiteral("\n\n") + ResourceText(reason);
        ShowPrompt(text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    SetButtonText(IDS_DIAL_BUTTON_HANGUP);
    m_pollTimer.start();
    if (elapsed) elapsed->Resume();
    SetStatus(IDS_DIAL_PICKUP);
}

void ADialDialog::OnPoll() {
    if (!m_session || !m_session->IsDialling()) {
        m_pollTimer.stop();
        return;
    }
    const ADialSession::PollResult result = m_session->Poll();
    if (result.statusId) SetStatus(result.statusId);
    if (result.hungUp) {
        m_pollTimer.stop();
        SetButtonText(IDS_DIAL_BUTTON_DIAL);
    }
    if (result.redialAfterMs >= 0) m_redialTimer.start(result.redialAfterMs);
}

void ADialDialog::HangUp(bool abort) {
    m_redialTimer.stop();
    if (!IsDialling()) return;
    m_pollTimer.stop();
    m_session->HangUp(abort);
    SetButtonText(IDS_DIAL_BUTTON_DIAL);
}

void ADialDialog::OnOK() {
    if (IsDialling()) {
        SetStatus(0);
        HangUp(true);
        if (m_session) m_session->ResetBusyCount();
        return;
    }
    m_redialTimer.stop();
    if (m_session) m_session->ResetBusyCount();
    Dial();
}

void ADialDialog::OnCancel() {
    if (IsDialling()) {
        SetStatus(0);
        HangUp(true);
        if (m_session) m_session->ResetBusyCount();
        return;
    }
    EndDialog(IDOK);
}

void ADialDialog::OnClose() {
    HangUp(true);
    if (m_session) m_session->ResetBusyCount();
    EndDialog(IDOK);
}

void ADialDialog::OnDestroy() {
    if (!m_ending) {
        m_ending = true;
        HangUp(true);
        m_closeTimer.stop();
        SavePosition();
        // The port is free as soon as the dialog goes; the session stays for the caller to ask
        // whether a dial went out.
        if (m_session && m_session->GetModem()) m_session->GetModem()->Close();
    }
}
