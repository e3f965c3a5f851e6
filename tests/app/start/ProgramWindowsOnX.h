#pragma once
// The program's windows on an X display of its own, driven as a person drives them: started
// on a database with the main window in front, menus chosen with their letters, and the modal
// windows of a command answered with keys (DialogAnswers) once each is on the screen with the
// keyboard, all sent through the X test extension (tests/support/XTestServer.h).
#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ATelvanApp.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

// Answers the modal dialogs and questions of a command as they come up, each with its steps:
// "key:<chord>", "type:<text>", "wait:<ms>". It looks from a timer of whatever event
// loop runs (a dialog's own too), and answers a window once it is on the screen with the
// keyboard. A window with no answer left is left alone (a job's window ends by itself), for a
// while: one still up after a command's time (kUnaskedLimitMs) was not expected, and it is
// closed with Cancel and named in `unanswered`. Up under the test's own wait, it would
// otherwise hold that wait for ever.
class DialogAnswers {
public:
    explicit DialogAnswers(xtest::Input& input) : m_input(input) {
        m_timer.setInterval(25);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    void Queue(std::vector<std::vector<std::string>> answers) {
        m_answers.assign(answers.begin(), answers.end());
        titles.clear();
    }
    bool Done() const { return m_answers.empty(); }
    // The titles of the windows answered, in order.
    std::vector<std::string> titles;
    // Called with each window just before its answer's steps (to note what it shows).
    std::function<void(QWidget*)> onAnswer;
    // When set, only the windows it accepts are answered (a job's own window ends by itself).
    std::function<bool(QWidget*)> answers;
    // The windows an answer did not close, and those that came with no answer left and did
    // not end by themselves (closed with Cancel after a while).
    std::vector<std::string> unanswered;
    // How long a window that came with no answer left may stay: as long as a command may take
    // to end (ProgramWindowsOnXTest::WaitForTheCommandsEnd).
    static constexpr int kUnaskedLimitMs = 20000;

private:
    void Look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal == m_answered && modal->isVisible()) {
            // An answer that did not close its window is a failure, not a test that never ends.
            if (m_answeredAt.elapsed() > 10000) {
                unanswered.push_back(modal->windowTitle().toStdString());
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                m_answered = nullptr;
            }
            return;
        }
        if (!modal || (answers && !answers(modal))) {
            m_unasked = nullptr;
            return;
        }
        if (m_answers.empty()) {
            if (modal != m_unasked) {
                m_unasked = modal;
                m_unaskedSince.start();
            } else if (m_unaskedSince.elapsed() > kUnaskedLimitMs) {
                unanswered.push_back(modal->windowTitle().toStdString() + " (no answer was left for it)");
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                m_unasked = nullptr;
            }
            return;
        }
        m_unasked = nullptr;
        QWindow* window = modal->windowHandle();
        if (!window || !window->isExposed() || !modal->isActiveWindow() ||
            !m_input.HasKeyboard(static_cast<xcb_window_t>(modal->winId()))) {
            m_since.invalidate();
            return;
        }
        // A moment on the screen first: the window manager hands it the keyboard.
        if (!m_since.isValid()) m_since.start();
        if (m_since.elapsed() < 150) return;
        m_since.invalidate();
        m_answered = modal;
        m_answeredAt.start();
        titles.push_back(modal->windowTitle().toStdString());
        if (onAnswer) onAnswer(modal);

        const std::vector<std::string> steps = m_answers.front();
        m_answers.pop_front();
        for (const std::string& step : steps) {
            if (step.rfind("key:", 0) == 0) {
                m_input.Key(step.substr(4));
            } else if (step.rfind("type:", 0) == 0) {
                m_input.Type(step.substr(5));
            } else if (step.rfind("wait:", 0) == 0) {
                // A button's letter presses it for a moment before it acts.
                uitest::Pump(std::stoi(step.substr(5)));
            }
        }
        // No events are let through here: the window's loop takes the keys in their order, and
        // the command goes on as it does for a person, without anything else coming first.
    }

    xtest::Input& m_input;
    QTimer m_timer;
    std::deque<std::vector<std::string>> m_answers;
    QPointer<QWidget> m_answered;
    QElapsedTimer m_answeredAt;
    QElapsedTimer m_since;
    QPointer<QWidget> m_unasked;
    QElapsedTimer m_unaskedSince;
};

class ProgramWindowsOnXTest : public ProgramOnXTest {
protected:
    using ProgramOnXTest::ProgramOnXTest;
    ~ProgramWindowsOnXTest() override { run.reset(); }

    // Makes the database at `path` (with the engine of a program started without windows),
    // filled by `fill`.
    void MakeDatabase(const char* description, const std::function<void(ADBFileSet&, ADatabase&)>& fill) {
        Run maker;
        ASSERT_TRUE(maker.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, description, fill);
    }

    // Starts the program on `database` (after `prepare` has set up its windows) with its main
    // window in front.
    void StartProgram(const std::string& database, const std::function<void(Run&)>& prepare = {}) {
        run = std::make_unique<Run>();
        if (prepare) prepare(*run);
        ASSERT_TRUE(run->app.InitInstance({database}));
        frame = run->app.MainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(WaitOnDisplay([&] { return frame->isActiveWindow(); }));
        ASSERT_TRUE(WaitForTheWindowsToFollow());
        list = run->windows.ListPane();
        record = run->windows.RecordPane();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(record, nullptr);
    }

    // A menu's item through its letters, as the keyboard chooses it.
    void Menu(const std::string& menu, const std::string& item) {
        const auto window = static_cast<xcb_window_t>(frame->winId());
        ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(window); }, 3000)) << "the keyboard is elsewhere";
        input.Key("alt+" + menu);
        ASSERT_TRUE(WaitOnDisplay([&] { return QApplication::activePopupWidget() != nullptr; }, 3000)) << "no menu " << menu;
        input.Key(item);
    }

    // A click of the left button at `at` (global), as a person makes it; whether the program has
    // had it. The window manager holds every click on a window until it has seen it (a click
    // gives the window the focus, then goes on to it), so on a busy machine the program may get
    // it long after the display took it: after the keys sent next, which then meet a window the
    // click changes (a menu it closes or chooses from). A wait for what the click does may hold
    // before it comes (the row it picks already the caret's).
    bool Click(QPoint at) {
        struct Released : QObject {
            bool seen = false;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::MouseButtonRelease && event->spontaneous() && watched->isWidgetType() &&
                    static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                    seen = true;
                return false;
            }
        } released;
        qApp->installEventFilter(&released);
        input.Click(at);
        const bool came = WaitOnDisplay([&] { return released.seen; }, 20000);
        qApp->removeEventFilter(&released);
        return came;
    }

    // Waits until the List window's wait before the Record window follows its caret is over, and
    // the Record window's page is not due to be built anew for a new size, and what that posted
    // has come; whether it is.
    bool WaitForTheWindowsToFollow() {
        const bool followed = WaitOnDisplay([&] {
            AListPane* pane = run ? run->windows.ListPane() : nullptr;
            ARecordPane* page = run ? run->windows.RecordPane() : nullptr;
            return (!pane || !pane->SelectionTimer().isActive()) && (!page || !page->RebuildTimer().isActive());
        }, 20000);
        return uitest::Drain() && followed;
    }

    // Waits until the command has returned (no dialog of it left) and the windows have done
    // what follows it (the List window's wait for its caret).
    void WaitForTheCommandsEnd(int limit = 20000) {
        const bool ended = WaitOnDisplay([&] { return answers.Done() && !QApplication::activeModalWidget(); }, limit);
        EXPECT_TRUE(ended) << "a dialog is still up";
        EXPECT_TRUE(answers.unanswered.empty()) << answers.unanswered.front();
        answers.unanswered.clear();
        if (!ended) {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        }
        EXPECT_TRUE(WaitForTheWindowsToFollow()) << "the List window's caret is never followed";
    }

    std::unique_ptr<Run> run;
    AMainFrame* frame = nullptr;
    AListPane* list = nullptr;
    ARecordPane* record = nullptr;
    xtest::Input input;
    DialogAnswers answers{input};
};
