#include "platform/ui/QtServices.h"

#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QProgressBar>
#include <QPushButton>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <system_error>
#include <thread>
#include <QVBoxLayout>

#include "platform/PrivateProfile.h"

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The progress display's window: Escape and its close button ask the work to stop where it
// may be stopped, and otherwise do nothing; the window goes when the work ends, never before
// (a window gone while the work runs on would look like a stop).
class ProgressWindow final : public QDialog {
public:
    ProgressWindow(QWidget* parent, std::function<void()> cancel) : QDialog(parent), m_cancel(std::move(cancel)) {}
    void reject() override { m_cancel(); }

private:
    std::function<void()> m_cancel;
};

QMessageBox::StandardButton ButtonFor(int answer) {
    switch (answer) {
        case IDOK: return QMessageBox::Ok;
        case IDCANCEL: return QMessageBox::Cancel;
        case IDABORT: return QMessageBox::Abort;
        case IDRETRY: return QMessageBox::Retry;
        case IDIGNORE: return QMessageBox::Ignore;
        case IDYES: return QMessageBox::Yes;
        case IDNO: return QMessageBox::No;
        case IDTRYAGAIN: return QMessageBox::Retry;
        case IDCONTINUE: return QMessageBox::Ignore;
        default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon IconFor(unsigned style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONEXCLAMATION: return QMessageBox::Warning;
        case MB_ICONASTERISK: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

}  // namespace

bool WindowIsPainting() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget* window) {
        QBackingStore* store = window->isVisible() ? window->backingStore() : nullptr;
        QPaintDevice* picture = store ? store->paintDevice() : nullptr;
        return picture && picture->paintingActive();
    });
}

// Room for a title bar's icon and its buttons (minimise, maximise, close) beside the title.
constexpr int kTitleButtonsRoom = 140;

std::unique_ptr<QMessageBox> MQtPromptService::MakeBox(const MPromptRequest& request) {
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setWindowTitle(Q(request.caption.empty() ? kDefaultPromptCaption : std::string_view(request.caption)));
    box->setText(Q(request.text));
    box->setIcon(IconFor(request.style));
    const std::vector<int> answers = PromptButtons(request.style);
    const int defaultAnswer = PromptDefaultAnswer(request.style);
    for (int answer : answers) {
        QAbstractButton* b = nullptr;
        if (answer == IDTRYAGAIN)
            b = box->addButton(QObject::tr("&Try Again"), QMessageBox::AcceptRole);
        else if (answer == IDCONTINUE)
            b = box->addButton(QObject::tr("&Continue"), QMessageBox::AcceptRole);
        else
            b = box->addButton(ButtonFor(answer));
        b->setProperty("orlotvnAnswer", answer);
        if (answer == defaultAnswer) box->setDefaultButton(qobject_cast<QPushButton*>(b));
        // Escape answers Cancel when the set has it, else the only button.
        if (answer == IDCANCEL || answers.size() == 1) box->setEscapeButton(b);
    }
    // A short message would make a box narrower than its title, which the window's frame then
    // cuts: the box is kept wide enough for the whole title beside the frame's own buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
        const int needed = title.horizontalAdvance(box->windowTitle()) + kTitleButtonsRoom;
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    if (request.helpContext) {
        QAbstractButton* help = box->addButton(QMessageBox::Help);
        const uint32_t topic = request.helpContext;
        // Help shows the topic and leaves the question open.
        help->disconnect();
        QObject::connect(help, &QAbstractButton::clicked, [topic] { WinHelp(topic, HELP_CONTEXT); });
    }
    return box;
}

MQtPromptService::~MQtPromptService() {
    for (const QPointer<QMessageBox>& box : m_shown) delete box.data();
}

int MQtPromptService::Prompt(const MPromptRequest& request) {
    if (ProgramEndRequested()) {
        // The end goes on whatever comes now: nothing is put on the screen to wait for a
        // person, and the text is not lost.
        std::fprintf(stderr, "orlotvn: not shown, the program was ending: %s\n", request.text.c_str());
        return PromptLeastAnswer(request.style);
    }
    std::unique_ptr<QMessageBox> box = MakeBox(request);
    if (request.live) {
        const QPointer<QMessageBox> shown(box.get());
        request.live->shown = [shown] { return !shown.isNull() && shown->isVisible(); };
        request.live->setText = [shown](std::string_view text) {
            if (shown) shown->setText(Q(text));
        };
    }
    // The script has its answer now (a window being painted goes on painting); the person
    // reads the message and closes it later.
    if ((MScriptCommand::Running() || WindowIsPainting()) && PromptOnlyInforms(request.style)) {
        std::erase_if(m_shown, [](const QPointer<QMessageBox>& shown) { return shown.isNull(); });
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::ApplicationModal);
        box->setProperty(kOnlyInformsProperty, true);
        box->show();
        m_shown.emplace_back(box.release());
        return IDOK;
    }
    MLongCommand asking;
    // The box belongs to the window that was active when it was asked for: a window that goes
    // while the question waits (a message closed, a window of its own that ends) takes the box
    // with it, which is then a question closed without a button.
    const QPointer<QMessageBox> asked(box.get());
    box->exec();
    QAbstractButton* clicked = nullptr;
    if (asked) {
        clicked = box->clickedButton();
    } else {
        (void)box.release();
    }
    if (clicked && clicked->property("orlotvnAnswer").isValid()) return clicked->property("orlotvnAnswer").toInt();
    // Closed without a button: Cancel when offered, else the default.
    const std::vector<int> answers = PromptButtons(request.style);
    for (int a : answers)
        if (a == IDCANCEL) return IDCANCEL;
    return PromptDefaultAnswer(request.style);
}

void MQtBeepService::Beep(unsigned) { QApplication::beep(); }

MQtProgressService::~MQtProgressService() { Finish(); }

void MQtProgressService::Start(std::string_view title, std::string_view line1, std::string_view line2,
                               bool cancelAllowed) {
    Finish();
    m_cancelled = false;
    m_cancelAllowed = cancelAllowed;
    m_running = std::make_unique<MLongCommand>();
    auto* w = new ProgressWindow(QApplication::activeWindow(), [this] {
        if (m_cancelAllowed) m_cancelled = true;
    });
    // Not one of the dialogs an ending program cancels: the command behind it is asked to stop.
    w->setProperty("orlotvnProgress", true);
    w->setWindowTitle(title.empty() ? Q(kDefaultPromptCaption) : Q(title));
    w->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(w);
    for (int i = 0; i < 2; ++i) {
        m_lines[i] = new QLabel(w);
        m_lines[i]->setAlignment(Qt::AlignHCenter);
        layout->addWidget(m_lines[i]);
    }
    m_lines[0]->setText(Q(line1));
    m_lines[1]->setText(Q(line2));
    m_bar = new QProgressBar(w);
    m_bar->setRange(0, 100);
    layout->addWidget(m_bar);
    if (cancelAllowed) {
        auto* cancel = new QPushButton(QObject::tr("Cancel"), w);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
        QObject::connect(cancel, &QPushButton::clicked, [this] { m_cancelled = true; });
    }
    m_window = w;
    w->show();
    QApplication::processEvents();
}

void MQtProgressService::SetLine(int line, std::string_view text) {
    if (m_window && (line == 0 || line == 1)) m_lines[line]->setText(Q(text));
}

void MQtProgressService::SetPercent(int percent) {
    if (m_window) m_bar->setValue(std::clamp(percent, 0, 100));
    QApplication::processEvents();
}

bool MQtProgressService::Cancelled() {
    QApplication::processEvents();
    return m_cancelled || (m_cancelAllowed && ProgramEndRequested());
}

void MQtProgressService::Finish() {
    if (QDialog* w = m_window.data()) {
        m_window = nullptr;
        w->hide();
        w->deleteLater();
    }
    m_running.reset();
}

void MQtIdleService::PumpPending() {
    MLongCommand pumping;
    QApplication::processEvents(QEventLoop::AllEvents);
}

void MQtIdleService::PumpFor(uint32_t milliseconds) {
    if (milliseconds == 0) {
        PumpPending();
        return;
    }
    MLongCommand pumping;
    // Events keep flowing while the time runs out; nothing spins.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), &loop, &QEventLoop::quit);
    loop.exec();
}

void MQtIdleService::RunAside(const std::function<void()>& work) {
    // Only inside a long command: its steps let events through already, so what they may do
    // meanwhile is what they may do between two steps. Elsewhere nobody expects events here.
    if (QThread::currentThread() != QCoreApplication::instance()->thread() || MLongCommand::Running() == 0) {
        work();
        return;
    }
    MLongCommand pumping;
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker;
    try {
        worker = std::thread([&] {
            work();
            done = true;
            // Posted, so that a loop not yet running still sees it when it runs.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work();
        return;
    }
    // A window opened meanwhile may run a loop of its own that takes the quit: the loop is
    // entered again until the work has ended. Once the program is ending no loop runs: the
    // work is waited for.
    while (!done) {
        if (loop.exec() != 0) break;
    }
    worker.join();
}

MQtServices::MQtServices()
    : m_oldPrompt(SetPromptService(&m_prompt)),
      m_oldBeep(SetBeepService(&m_beep)),
      m_oldProgress(SetProgressService(&m_progress)),
      m_oldIdle(SetIdleService(&m_idle)),
      m_oldSettingsWait(LimitProfileParseWait(kWindowsSettingsWait)) {}

MQtServices::~MQtServices() {
    SetPromptService(m_oldPrompt);
    SetBeepService(m_oldBeep);
    SetProgressService(m_oldProgress);
    SetIdleService(m_oldIdle);
    LimitProfileParseWait(m_oldSettingsWait);
}
