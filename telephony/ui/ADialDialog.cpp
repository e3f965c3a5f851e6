#include "telephony/ui/ADialDialog.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>

#include "foundation/MProfile.h"
#include "foundation/ui/MDil.h"
#include "foundation/ui/MDilIndicators.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/PrivateProfile.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "telephony/ADialSession.h"
#include "telephony/ADialString.h"
#include "telephony/AModemWorker.h"
#include "telephony/ui/AModemSettingsDialog.h"
#include "telephony/ui/AWinFaxLink.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr int kPollMs = 200;
// How often a dialog working unseen looks whether the program is ending.
constexpr int kEndWatchMs = 50;


const char* Section() {
    static const MString section(IDS_SECTION_MODEM_SETTINGS);
    return section.GetText();
}

}  // namespace

ADialDialog::ADialDialog(QWidget* parent, const MIniFile& ini, const QString& number, const QString& label)
    : MDialog(IDD_DIAL, parent), m_ini(ini) {
    // The dial acts on the settings as they are now (another program may have just changed
    // them), not on those the windows were shown from.
    ProfileReadsAsTheFilesAre asTheyAre;
    UseItemClass<MDilDate>(IDC_DIAL_DATE);
    UseItemClass<MDilTime>(IDC_DIAL_TIME);
    UseItemClass<MDilTimer>(IDC_DIAL_ELAPSED);
    UseItemClass<MDil>(IDC_DIAL_STATUS);
    m_unattendedSeconds = m_ini.GetInt(Section(), "Timer", 0);
    // The redial pause and the unattended close count whole seconds from the dial: a coarse
    // timer could end them up to a twentieth early.
    for (QTimer* timer : {&m_redialTimer, &m_closeTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    m_pollTimer.setInterval(kPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { OnPoll(); });
    connect(&m_redialTimer, &QTimer::timeout, this, [this] { Dial(); });
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { OnClose(); });
    // However the dialog ends, the call is hung up and the port let go.
    connect(this, &QDialog::finished, this, [this] { OnDestroy(); });
    SetNumber(number);
    SetLabelText(label);
}

// A dialog deleted while its worker still runs leaves the last steps (the hang-up, the port's
// release) to the worker, in the background.
ADialDialog::~ADialDialog() { ReleaseModem(); }

bool ADialDialog::Prepare() {
    m_fax = std::make_unique<AWinFaxLink>();
    if (!m_fax->Start(m_ini)) return false;
    bool configured = false;
    {
        ProfileReadsAsTheFilesAre asTheyAre;
        configured = IsModemConfigured(m_ini);
    }
    if (!configured && !RunModemSettingsDialog(parentWidget(), 3, 3, m_ini)) return false;
    {
        // The port and the modem's strings as the settings are now (the scope ends before any
        // wait that lets the windows go on: their reads keep their own limit).
        ProfileReadsAsTheFilesAre asTheyAre;
        m_session = std::make_shared<ADialSession>(m_ini);
    }
    m_worker = std::make_unique<AModemWorker>();
    m_session->SetStop(m_worker->Stop());
    // What a step found reaches the dialog as a queued call; a detached worker calls nobody.
    m_worker->SetWake([this] {
        QMetaObject::invokeMethod(this, [this] {
            if (m_worker) m_worker->RunCompletions();
        }, Qt::QueuedConnection);
    });
    m_phase = Phase::Opening;
    auto session = m_session;
    m_worker->Post([session, self = this](bool begun) -> AModemWorker::Completion {
        bool initFailed = false;
        const ADialSession::StartResult result = begun ? session->Start(&initFailed) : ADialSession::StartResult::Stopped;
        const int reason = result == ADialSession::StartResult::PortFailed ? session->LastPortErrorMessageId() : 0;
        return [self, result, initFailed, reason] { self->OnStarted(static_cast<int>(result), initFailed, reason); };
    });
    return true;
}

int ADialDialog::DoModal() {
    if (!Prepare()) {
        ReleaseModem();
        m_fax.reset();
        return IDCANCEL;
    }
    return Unattended() ? RunUnseen() : MDialog::DoModal();
}

bool ADialDialog::Open() {
    if (!Prepare()) {
        ReleaseModem();
        m_fax.reset();
        return false;
    }
    // Unattended, the dialog works without a window on the screen: its controls, timers and
    // modem run all the same, and it closes itself.
    if (Unattended()) Create();
    else ShowInFront();
    StartDialling();
    return true;
}

void ADialDialog::ShowInFront() {
    // Its window is made, and put above the modal window that is up now, before it is shown: a
    // window shown while a modal one holds it still hands the focus the window manager gives it
    // on to that modal window, whose keys the person's next Escape then ends.
    Create();
    winId();
    StandAboveModal();
    show();
    TakeKeyboard();
}

void ADialDialog::TakeKeyboard() {
    if (Unattended() || !isVisible()) return;
    // A modal window that came up a moment ago may hold it still until the queued move above
    // it has run: that move is made now.
    StandAboveModal();
    // The window manager brings the window it activates to the front.
    activateWindow();
}

int ADialDialog::UnattendedCloseMs() const {
    // A time below zero closes at once; one too long for the clock, at the longest it holds.
    constexpr long long kLongestMs = 0x7fffffffLL;
    return static_cast<int>(std::clamp(static_cast<long long>(m_unattendedSeconds) * 1000, 0LL, kLongestMs));
}

int ADialDialog::RunUnseen() {
    setResult(IDCANCEL);
    // The program is ending under the command that asks: nothing is dialled.
    if (ProgramEndRequested()) return IDCANCEL;
    // Its caller waits for it as for any dialog (the Record window counts the call after it);
    // the program's end waits for it too.
    MLongCommand running;
    if (!Create()) return IDCANCEL;
    QEventLoop loop;
    bool ended = false;
    const QMetaObject::Connection done = connect(this, &QDialog::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // Deleted meanwhile (with the window it belongs to), it has ended too.
    QPointer<ADialDialog> alive(this);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The program's end closes the dialogs of the commands still running, as with Escape; this
    // one has no window to close, so it looks for the end itself.
    QTimer endWatch;
    endWatch.setInterval(kEndWatchMs);
    connect(&endWatch, &QTimer::timeout, this, [this] {
        if (ProgramEndRequested()) OnClose();
    });
    endWatch.start();
    if (!ended) loop.exec();
    if (!alive) return IDCANCEL;
    disconnect(done);
    return result();
}

void ADialDialog::StartDialling() {
    if (m_started) return;
    m_started = true;
    if (m_session) m_session->ResetBusyCount();
    Dial();
}

void ADialDialog::OnStarted(int result, bool initFailed, int reasonId) {
    if (m_phase != Phase::Opening) return;
    if (result != static_cast<int>(ADialSession::StartResult::Ready)) {
        // Why the port did not open, in words the person can act on (the group that grants
        // access, another program holding it), after the general message.
        m_phase = Phase::None;
        m_dialAfter = false;
        UpdateControls();
        QString text = ResourceText(IDS_DIAL_PORT_FAILED);
        reasonId = PortReason(reasonId);
        if (reasonId) text += QStringLiteral("\n\n") + ResourceText(reasonId);
        // The dialog ends: it leaves the screen first, so that, kept above the other windows,
        // it does not cover the message.
        hide();
        Tell(text);
        EndDialog(IDCANCEL);
        return;
    }
    m_phase = Phase::Idle;
    SetStatus(0);
    UpdateControls();
    if (initFailed) Tell(ResourceText(IDS_MODEM_INIT_FAILED));
    if (m_phase == Phase::Idle && m_dialAfter) {
        m_dialAfter = false;
        Dial();
    }
}

int ADialDialog::PortReason(int reasonId) const {
    if (reasonId != IDS_COMM_IN_USE_HERE || !m_session) return reasonId;
    // Held by this program: by another Dial dialog, most often (the Record window's, the
    // main window's, the Dial Pad's), which the person can use or close.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* other = qobject_cast<ADialDialog*>(widget);
        if (other && other != this && other->m_session && other->m_session->Device() == m_session->Device())
            return IDS_DIAL_PORT_IN_DIAL_DIALOG;
    }
    return reasonId;
}

bool ADialDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    if (auto* edit = Item<QLineEdit>(IDC_DIAL_NUMBER)) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            HangUp(true);
            UpdateControls();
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
    // The number was composed when the dialog was made: composed again, a prefix or a dial
    // code would go in twice.
    ShowNumber();
    if (m_phase == Phase::Opening) SetStatus(IDS_DIAL_READYING);
    UpdateControls();
    // Dialling starts as soon as the dialog runs.
    QTimer::singleShot(0, this, [this] { StartDialling(); });
    PlaceWindow();
    return true;
}

void ADialDialog::PlaceWindow() {
    // Unattended, the dialog is never shown.
    if (Unattended()) return;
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

bool ADialDialog::event(QEvent* event) {
    // Held still by a modal window that came up: the dialog stands above it, once the window
    // system's round of the change is over.
    if (event->type() == QEvent::WindowBlocked)
        QMetaObject::invokeMethod(this, [this] { StandAboveModal(); }, Qt::QueuedConnection);
    return MDialog::event(event);
}

void ADialDialog::StandAboveModal() {
    QWindow* own = windowHandle();
    if (!own || m_telling) return;
    QWindow* modal = QGuiApplication::modalWindow();
    // A question of the dialog's own (or of a window it opened) holds it as it should.
    if (modal && modal != own && own->isAncestorOf(modal, QWindow::IncludeTransients)) return;
    QWidget* parent = parentWidget();
    QWindow* owner = parent ? parent->window()->windowHandle() : nullptr;
    QWindow* target = modal && modal != own ? modal : owner;
    disconnect(m_aboveGone);
    m_above = target != owner ? target : nullptr;
    // When that window goes, the dialog goes back above the next one up, or to its parent.
    if (m_above) {
        m_aboveGone = connect(m_above, &QWindow::visibleChanged, this, [this](bool shown) {
            if (!shown) QMetaObject::invokeMethod(this, [this] { StandAboveModal(); }, Qt::QueuedConnection);
        });
    }
    if (own->transientParent() != target) own->setTransientParent(target);
}

void ADialDialog::Tell(const QString& text) {
    ++m_telling;
    ShowPrompt(text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
    --m_telling;
    StandAboveModal();
}

void ADialDialog::SetLabelText(const QString& text) {
    m_label = text;
    if (auto* label = Item<QLabel>(IDC_DIAL_LABEL)) label->setText(text);
}

void ADialDialog::SetNumber(const QString& number) {
    // The prefix and the codes as the settings are now.
    ProfileReadsAsTheFilesAre asTheyAre;
    m_number = ComposeDialString(m_ini, ADialSettings::Read(m_ini), number.toUtf8().constData());
    ShowNumber();
}

void ADialDialog::ShowNumber() {
    if (auto* edit = Item<QLineEdit>(IDC_DIAL_NUMBER)) edit->setText(QString::fromUtf8(m_number.GetText()));
}

void ADialDialog::SetStatus(int stringId) {
    if (auto* status = Item<MDil>(IDC_DIAL_STATUS)) status->SetText(stringId ? ResourceText(stringId) : QString());
}

void ADialDialog::SetButtonText(int stringId) {
    if (auto* button = Item<QAbstractButton>(IDOK)) button->setText(ResourceText(stringId));
}

void ADialDialog::UpdateControls() {
    auto* edit = Item<QLineEdit>(IDC_DIAL_NUMBER);
    const bool number = edit && !edit->text().isEmpty();
    // Hangup stays at hand while a call is on its way, also while its dial still waits for
    // the port or for the call before it to end; Dial waits for the port to open and for a
    // hang-up.
    const bool calling = IsCalling();
    const bool enable = calling || (m_phase == Phase::Idle && number);
    SetButtonText(calling ? IDS_DIAL_BUTTON_HANGUP : IDS_DIAL_BUTTON_DIAL);
    // A disabled button would hand the keyboard on to Close, where the next Enter would close
    // the dialog: the number keeps it instead.
    QWidget* button = GetItem(IDOK);
    if (!enable && button && focusWidget() == button && edit) edit->setFocus();
    EnableItem(IDOK, enable);
}

void ADialDialog::Dial() {
    if (!m_session || m_phase == Phase::None) return;
    if (m_phase == Phase::Opening || m_phase == Phase::HangingUp) {
        m_dialAfter = true;
        UpdateControls();
        return;
    }
    if (m_phase == Phase::Preparing || m_phase == Phase::Dialling) {
        // A new dial while one goes on: that call is ended first.
        BeginHangUp(true, 0, -1);
        m_dialAfter = true;
        UpdateControls();
        return;
    }
    update();
    if (Unattended()) m_closeTimer.start(UnattendedCloseMs());
    auto* elapsed = Item<MDilTimer>(IDC_DIAL_ELAPSED);
    if (elapsed) {
        elapsed->Start();
        elapsed->Stop();
    }
    auto* edit = Item<QLineEdit>(IDC_DIAL_NUMBER);
    const std::string number = edit ? edit->text().toStdString() : m_number.ToStdString();
    UpdateControls();
    if (number.empty()) return;
    m_phase = Phase::Preparing;
    SetStatus(IDS_DIAL_READYING);
    UpdateControls();
    auto session = m_session;
    auto stop = m_worker->Stop();
    m_worker->Post([session, stop, number, self = this](bool begun) -> AModemWorker::Completion {
        const bool sent = begun && session->Dial(number.c_str());
        const bool stopped = !begun || stop->IsStopped();
        const int reason = !sent && !stopped ? session->LastPortErrorMessageId() : 0;
        return [self, sent, stopped, reason] { self->OnDialed(sent, stopped, reason); };
    });
}

void ADialDialog::OnDialed(bool sent, bool stopped, int reasonId) {
    // Hung up or closed meanwhile: the hang-up step follows this one.
    if (m_phase != Phase::Preparing) return;
    if (!sent) {
        m_phase = Phase::Idle;
        SetStatus(0);
        UpdateControls();
        if (stopped) return;
        QString text = ResourceText(IDS_DIAL_CANNOT_DIAL);
        reasonId = PortReason(reasonId);
        if (reasonId) text += QStringLiteral("\n\n") + ResourceText(reasonId);
        Tell(text);
        return;
    }
    m_phase = Phase::Dialling;
    m_dialSent = true;
    UpdateControls();
    m_pollTimer.start();
    if (auto* elapsed = Item<MDilTimer>(IDC_DIAL_ELAPSED)) elapsed->Resume();
    SetStatus(IDS_DIAL_PICKUP);
}

void ADialDialog::OnPoll() {
    if (m_phase != Phase::Dialling) {
        m_pollTimer.stop();
        return;
    }
    // One read at a time: the next tick after it has come back.
    if (m_polling) return;
    m_polling = true;
    auto session = m_session;
    m_worker->Post([session, self = this](bool begun) -> AModemWorker::Completion {
        ADialSession::PollResult result;
        if (begun) result = session->Poll();
        return [self, result] { self->OnPolled(result.statusId, result.hangUp, result.redialAfterMs); };
    });
}

void ADialDialog::OnPolled(int statusId, bool hangUp, int redialAfterMs) {
    m_polling = false;
    if (m_phase != Phase::Dialling) return;
    if (!hangUp) {
        if (statusId) SetStatus(statusId);
        return;
    }
    // The answer shows at once; the line is let go beside it.
    BeginHangUp(false, statusId, redialAfterMs);
}

void ADialDialog::BeginHangUp(bool abort, int statusAfter, int redialAfterMs) {
    m_pollTimer.stop();
    // A read of the answers or a dial being readied ends at once; the hang-up runs whole.
    m_worker->Interrupt();
    m_phase = Phase::HangingUp;
    m_statusAfterHangUp = statusAfter;
    m_redialAfterMs = redialAfterMs;
    SetStatus(statusAfter ? statusAfter : IDS_DIAL_HANGING_UP);
    UpdateControls();
    auto session = m_session;
    m_worker->PostUnstoppable([session, abort, self = this](bool) -> AModemWorker::Completion {
        session->HangUp(abort);
        return [self] { self->OnHungUp(); };
    });
}

void ADialDialog::OnHungUp() {
    if (m_phase != Phase::HangingUp) return;
    m_phase = Phase::Idle;
    SetStatus(m_statusAfterHangUp);
    UpdateControls();
    const int redialAfter = m_redialAfterMs;
    m_redialAfterMs = -1;
    if (m_dialAfter) {
        m_dialAfter = false;
        Dial();
    } else if (redialAfter >= 0) {
        m_redialTimer.start(redialAfter);
    }
}

void ADialDialog::HangUp(bool abort) {
    m_redialTimer.stop();
    m_dialAfter = false;
    if (m_phase == Phase::Preparing || m_phase == Phase::Dialling) BeginHangUp(abort, 0, -1);
    UpdateControls();
}

bool ADialDialog::IsCalling() const {
    return m_phase == Phase::Preparing || m_phase == Phase::Dialling || (m_dialAfter && m_phase != Phase::None);
}

void ADialDialog::OnOK() {
    // Hangup: the call on its way ends, also one whose dial still waits for the modem.
    if (IsCalling()) {
        HangUp(true);
        if (m_session) m_session->ResetBusyCount();
        return;
    }
    // Dial; while the port opens or a call is being ended, Enter as well as the button waits.
    if (m_phase != Phase::Idle) return;
    m_redialTimer.stop();
    if (m_session) m_session->ResetBusyCount();
    Dial();
}

void ADialDialog::OnCancel() {
    // Escape hangs up whenever the dialog shows a call on its way, however far the modem has
    // got with it: a script's dial answered by Escape at once ends that dial, and the dialog
    // stays, as it does for a call already dialled.
    if (IsCalling()) {
        HangUp(true);
        if (m_session) m_session->ResetBusyCount();
        return;
    }
    // Idle, or still opening or hanging up with no dial to follow: the dialog goes, the
    // modem's last steps run behind it.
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
        m_pollTimer.stop();
        SavePosition();
        // The port is let go as soon as the worker's last steps have run.
        ReleaseModem();
    }
}

void ADialDialog::ReleaseModem() {
    m_phase = Phase::None;
    m_polling = false;
    m_dialAfter = false;
    if (!m_worker) {
        m_session.reset();
        return;
    }
    m_worker->Interrupt();
    auto session = m_session;
    m_worker->PostUnstoppable([session](bool) -> AModemWorker::Completion {
        session->End();
        return {};
    });
    m_worker->Detach();
    AModemWorker::Release(std::move(m_worker), session->Device());
    m_session.reset();
}
