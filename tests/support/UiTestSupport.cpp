/*
 * Drives widgets with simulated mouse and key input and runs the event loop until the effect
 * shows. The input helpers report a missing widget as a test failure. Drain and the waits for
 * focus and popups rest on WaitUntil, which polls a condition while events are delivered. A modal
 * dialog or menu may hold its caller in a nested event loop, so RunModal and OnPopup find it from
 * a timer that fires inside that loop and hand it to a script.
 */
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <memory>

namespace uitest {

QWidget* Control(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    auto hasId = [id](const QWidget* w) {
        // A widget without the property would read as 0, so the validity check keeps it from
        // matching id 0.
        QVariant v = w->property("orlotvnControlId");
        return v.isValid() && v.toInt() == id;
    };
    // The dialog's own controls first, then those inside its frames (a sheet's buttons).
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && hasId(w)) return w;
    // This search goes to every depth; an id used on both levels has already been answered by the
    // outer control.
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (!w->isWindow() && hasId(w)) return w;
    return nullptr;
}

void Click(QWidget* control) {
    if (!control) {
        ADD_FAILURE() << "click on a missing control";
        return;
    }
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
}

void Click(const QWidget* dialog, int id) {
    QWidget* c = Control(dialog, id);
    // A missing id is reported here with its number, then once more by the Click below.
    if (!c) ADD_FAILURE() << "no control " << id;
    Click(c);
}

void Type(QWidget* widget, const QString& text) {
    if (!widget) {
        ADD_FAILURE() << "typing into a missing control";
        return;
    }
    widget->setFocus();
    QTest::keyClicks(widget, text);
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    if (!widget) {
        ADD_FAILURE() << "key for a missing control";
        return;
    }
    QTest::keyClick(widget, static_cast<Qt::Key>(key), modifiers);
}

void Retype(QWidget* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Selecting all and deleting goes through the widget's own key handling, as a user's editing
    // does; an empty `text` leaves the field cleared.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    Type(edit, text);
}

void ChooseWithArrows(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    // findText gives -1 for a text that is not there, which the check below turns into a failure
    // before any key is sent.
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    // From row 1 to row 4 this takes three Down keys, and the box passes through the rows between.
    // Only a moving row ends the loops, so the box must be enabled and its rows selectable.
    box->setFocus();
    while (box->currentIndex() < at) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > at) QTest::keyClick(box, Qt::Key_Up);
}

void Pump(int milliseconds) {
    // Zero or less means one pass over what is pending, with no waiting.
    if (milliseconds <= 0) {
        QApplication::processEvents();
        return;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
}

bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The last pass may have brought the result just as time ran out, so the condition is
        // asked once more.
        if (clock.elapsed() > limitMs) return done();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives the processor to the work being waited for (another thread, another program).
        QTest::qSleep(2);
    }
    return true;
}

bool Drain(int limitMs) {
    // Posted events come in the order they were posted; each round lets through what the
    // earlier ones posted in turn.
    for (int round = 0; round < 2; ++round) {
        // Shared with the queued call: after a timeout that call is still in the queue and would
        // otherwise write to a variable that is gone.
        auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
        if (!WaitUntil([&] { return *reached; }, limitMs)) return false;
    }
    return true;
}

bool WaitForFocus(QWidget* widget, int limitMs) {
    if (!widget) {
        ADD_FAILURE() << "waiting for the focus of a missing widget";
        return false;
    }
    // Turns null if the widget is deleted while events run; the wait then ends as false at the
    // limit.
    QPointer<QWidget> watched = widget;
    return WaitUntil([&] { return watched && watched->isActiveWindow() && watched->hasFocus(); }, limitMs);
}

// A popup whose window the display shows: until then the window system's news of it (its
// exposure, the keyboard's grab) is still to come, and a key it gets meanwhile meets a menu
// that the news then disturbs.
static QWidget* ShownPopup() {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup || !popup->isVisible()) return nullptr;
    // Null as long as the widget has no native window.
    QWindow* window = popup->windowHandle();
    return window && window->isExposed() ? popup : nullptr;
}

QWidget* WaitForPopup(int limitMs) {
    WaitUntil([] { return ShownPopup() != nullptr; }, limitMs);
    // Asked afresh, so a timeout, or a popup gone in the meantime, gives null.
    return ShownPopup();
}

bool WaitForNoPopup(int limitMs) {
    // Counts a popup that is not exposed yet as still there, unlike ShownPopup.
    return WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }, limitMs);
}

OnPopup::OnPopup(std::function<void(QWidget*)> script) : m_script(std::move(script)) {
    m_poll.setInterval(5);
    QObject::connect(&m_poll, &QTimer::timeout, this, [this] {
        QWidget* popup = ShownPopup();
        if (m_ran || !popup) return;
        // Set before the script runs, since the script may process events itself; it runs at most
        // once per object.
        m_ran = true;
        m_poll.stop();
        m_script(popup);
    });
    m_poll.start();
}

QWidget* ActiveModal() { return QApplication::activeModalWidget(); }

int RunModal(const std::function<int()>& open, const std::function<void(QWidget*)>& script, int timeoutMs) {
    // With a dialog already open, only a newer one on top of it goes to the script, so calls can
    // be nested inside a script.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    bool ran = false;
    bool timedOut = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (ran || !modal || modal == before) return;
        ran = true;
        poll.stop();
        script(modal);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        // Closes from the top down: a message box over the dialog goes first, then the dialog,
        // until `before` or nothing is left. That lets `open` return instead of hanging the test.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal == before) break;
            timedOut = true;
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->done(QDialog::Rejected);
            else
                modal->close();
            QApplication::processEvents();
        }
    });
    poll.start();
    watchdog.start(timeoutMs);
    // Blocks while the dialog is up; both timers fire from the dialog's own event loop.
    int result = open();
    poll.stop();
    watchdog.stop();
    EXPECT_TRUE(ran) << "the modal dialog never came up";
    EXPECT_FALSE(timedOut) << "the modal dialog was still open after " << timeoutMs << " ms";
    return result;
}

std::filesystem::path ScreenshotFolder() {
    const char* dir = std::getenv("ORLOTVN_SCREENSHOT_DIR");
    std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
    std::error_code ec;
    // A failure here is ignored; it shows when the picture cannot be saved.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::filesystem::path SaveScreenshot(QWidget* widget, const std::string& name) {
    std::filesystem::path file = ScreenshotFolder() / (name + ".png");
    if (!widget) {
        ADD_FAILURE() << "screenshot of a missing widget";
        return file;
    }
    // Lets pending layout and painting happen before the picture is taken.
    QApplication::processEvents();
    QPixmap picture = widget->grab();
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG")) << file;
    return file;
}

// Window 0 stands for the whole screen, so open menus and other windows are in the picture, where
// SaveScreenshot draws one widget.
QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

void SaveScreen(const std::string& name) {
    const std::filesystem::path file = ScreenshotFolder() / (name + ".png");
    EXPECT_TRUE(Screen().save(QString::fromStdString(file.string()), "PNG")) << file;
}

bool AnotherProgramWrites(const QString& script, const std::string& file) {
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script reads the path as "$WIN", so spaces or quotes in it never become shell text.
    env.insert("WIN", QString::fromStdString(file));
    shell.setProcessEnvironment(env);
    shell.start("sh", {"-c", script});
    // Waits without running this program's event loop, so its own events are handled only after
    // the return. False also when the shell does not start or takes over 10 seconds.
    return shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

}  // namespace uitest
