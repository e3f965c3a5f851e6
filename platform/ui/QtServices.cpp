#include "platform/ui/QtServices.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QScreen>
#include <QTextBoundaryFinder>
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
// Room beside a message box's text for its icon and the margins around both.
constexpr int kBesideTextRoom = 100;
// Marks a place where a line may break without showing anything there.
constexpr char16_t kBreakHere = 0x200B;

namespace {

// The widths of a message box on `screen` as the toolkit measures them: the widest it gets (at
// most 1000 pixels and 480 less than the screen, or the whole of a screen no wider than 1024),
// beyond which it cuts what it holds, and the width past which it wraps its text.
struct BoxWidths {
    int widest;
    int wrapping;
};
BoxWidths BoxWidthsOn(const QScreen* screen) {
    const int width = screen ? screen->availableGeometry().width() : 1024;
    return {width <= 1024 ? width : std::min(width - 480, 1000), std::min(width / 2, 500)};
}

// How wide a line of a message box's text may be: as wide as the box will be (no narrower than
// where it wraps, and as wide as its title needs, `titleRoom`), so that lines broken here are
// not broken again, and never so wide that the box would be wider than it gets.
int TextRoom(const QScreen* screen, int titleRoom) {
    const BoxWidths box = BoxWidthsOn(screen);
    return std::min(std::max(box.wrapping, titleRoom), box.widest) - kBesideTextRoom;
}

// A text no wider than `room` cut out of `word` from `at` on (at least one letter).
qsizetype FittingLetters(const QString& word, qsizetype at, const QFontMetrics& metrics, int room) {
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
    letters.setPosition(at);
    qsizetype end = letters.toNextBoundary();
    if (end < 0) return word.size() - at;
    for (qsizetype next = letters.toNextBoundary();
         next > 0 && metrics.horizontalAdvance(word.mid(at, next - at)) <= room; next = letters.toNextBoundary()) {
        end = next;
    }
    return end - at;
}

// `word` with places to break wherever it is wider than `room`: after a "/" where the part
// before fits (a path breaks between its folders), else after the last letter that fits.
QString BreakableWord(const QString& word, const QFontMetrics& metrics, int room) {
    QString out, line;
    auto endLine = [&] {
        if (line.isEmpty()) return;
        if (!out.isEmpty()) out += kBreakHere;
        out += line;
        line.clear();
    };
    for (qsizetype at = 0; at < word.size();) {
        qsizetype slash = word.indexOf(u'/', at);
        const QString part = word.mid(at, slash < 0 ? -1 : slash + 1 - at);
        at += part.size();
        if (metrics.horizontalAdvance(line + part) <= room) {
            line += part;
            continue;
        }
        endLine();
        // A part wider than a line by itself (a folder of a long name) breaks anywhere.
        for (qsizetype from = 0; from < part.size();) {
            const qsizetype n = FittingLetters(part, from, metrics, room);
            line = part.mid(from, n);
            from += n;
            if (from < part.size()) endLine();
        }
    }
    endLine();
    return out;
}

}  // namespace

QString BreakableText(const QString& text, const QFontMetrics& metrics, int room) {
    QString out;
    qsizetype wordStart = -1;
    auto endWord = [&](qsizetype end) {
        if (wordStart < 0) return;
        const QString word = text.mid(wordStart, end - wordStart);
        out += metrics.horizontalAdvance(word) > room ? BreakableWord(word, metrics, room) : word;
        wordStart = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) {
            endWord(i);
            out += text[i];
        } else if (wordStart < 0) {
            wordStart = i;
        }
    }
    endWord(text.size());
    return out;
}

namespace {

// The message box: a text whose long lines it could not break (a path deep in folders) gets
// places to break, so that it wraps inside the screen. Its text may be selected and copied: what
// is copied from it is the text as given, without the places to break (a path pasted elsewhere
// must name the same file).
class PromptBox final : public QMessageBox {
public:
    explicit PromptBox(QWidget* parent) : QMessageBox(parent) {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
                         [this](QClipboard::Mode mode) { CleanCopy(mode); });
    }
    // `room`: how wide a line may be (TextRoom).
    void SetRoom(int room) { m_room = room; }
    void SetMessage(const QString& text) {
        m_shown = BreakableText(text, fontMetrics(), m_room);
        setText(m_shown);
    }

private:
    void CleanCopy(QClipboard::Mode mode) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString copied = clipboard->text(mode);
        if (!copied.contains(QChar(kBreakHere)) || !m_shown.contains(copied)) return;
        clipboard->setText(QString(copied).remove(QChar(kBreakHere)), mode);
    }

    int m_room = 400;
    QString m_shown;
};

}  // namespace

std::unique_ptr<QMessageBox> MQtPromptService::MakeBox(const MPromptRequest& request) {
    auto box = std::make_unique<PromptBox>(QApplication::activeWindow());
    const QString caption = Q(request.caption.empty() ? kDefaultPromptCaption : std::string_view(request.caption));
    box->setWindowTitle(caption);
    const int widest = BoxWidthsOn(box->screen()).widest;
    const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
    const int titleWidth = titleFont.horizontalAdvance(caption) + kTitleButtonsRoom;
    // The box is kept wide enough for its whole title, as far as it may be (see below).
    const int room = TextRoom(box->screen(), titleWidth);
    // A caption that the title bar cuts (a path, mostly) is shown whole above the text, unless
    // the text names it already.
    QString text = Q(request.text);
    if (titleWidth > widest && !text.contains(caption)) text = caption + u'\n' + text;
    box->SetRoom(room);
    box->SetMessage(text);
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
        // No wider than a box may be, margins included: a wider one is cut at the edge, title
        // and text alike.
        const QMargins margins = grid->contentsMargins();
        const int needed = std::min(titleWidth, widest - margins.left() - margins.right());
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
            if (auto* box = static_cast<PromptBox*>(shown.data())) box->SetMessage(Q(text));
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

namespace {
// Work running on a thread of its own while the window thread lets events through.
std::atomic<int> theAsideWork{0};
}  // namespace

bool MQtIdleService::WaitForAsideWork(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (theAsideWork.load() > 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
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
    ++theAsideWork;
    try {
        worker = std::thread([&] {
            work();
            done = true;
            --theAsideWork;
            // Posted, so that a loop not yet running still sees it when it runs.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        --theAsideWork;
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
