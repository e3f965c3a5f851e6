#pragma once
// Driving dialogs in UI tests: find controls by id, type, click, run a modal dialog while a
// script acts on it, photograph a dialog for review.
//
//     int result = uitest::RunModal([&] { return dialog.DoModal(); }, [](QWidget* d) {
//         uitest::Type(uitest::Control(d, 1041), "text");
//         uitest::Click(d, IDOK);
//     });
//
// Prompts that the code under test shows go through the scripted prompt service
// (platform/ScriptedServices.h): queue their answers before opening the dialog.
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

class QComboBox;

namespace uitest {

// The control of `dialog` with that id: a direct child first, else one inside its frames
// (nullptr when there is none).
QWidget* Control(const QWidget* dialog, int id);
template <typename T>
T* ControlAs(const QWidget* dialog, int id) {
    return qobject_cast<T*>(Control(dialog, id));
}

// A mouse click in the middle of the control (so a disabled control ignores it).
void Click(QWidget* control);
void Click(const QWidget* dialog, int id);
// Gives the widget the focus and types the text key by key.
void Type(QWidget* widget, const QString& text);
void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Replaces what an edit holds as a person does: Ctrl+A, Delete, then the text key by key.
void Retype(QWidget* edit, const QString& text);
// Moves a combo box to the entry with that text with the arrow keys.
void ChooseWithArrows(QComboBox* box, const QString& text);

// Lets events through for about `milliseconds` (0: once).
void Pump(int milliseconds = 0);

// Lets events through until `done` holds; whether it does. The limit only ends a wait for what
// never comes: what is waited for is the condition, so keep it the thing the next check needs
// (a window shown, the focus, a record shown, a popup open, a file written).
bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000);

// Lets through the events posted so far and what they post straight away (a box shown "after
// this command returns"): a marker posted behind them is waited for. Whether it came.
bool Drain(int limitMs = 20000);

// Waits until `widget`'s window is the active one and `widget` has the focus; whether it has.
bool WaitForFocus(QWidget* widget, int limitMs = 20000);

// Waits until a popup (a menu) is open and returns it, or nullptr when none opens.
QWidget* WaitForPopup(int limitMs = 20000);
// Waits until no popup is open; whether none is.
bool WaitForNoPopup(int limitMs = 20000);

// While it lives, `script` runs once with the first popup (a menu) that opens, as soon as it
// is open: for menus that a click or key runs in a loop of their own.
class OnPopup : public QObject {
public:
    explicit OnPopup(std::function<void(QWidget* popup)> script);
    bool Ran() const { return m_ran; }

private:
    std::function<void(QWidget*)> m_script;
    QTimer m_poll;
    bool m_ran = false;
};

// Calls `open` (which runs a modal dialog and returns its result); once the dialog is up,
// `script` runs with it. A dialog still open after `timeoutMs` is closed and the test fails,
// so a script that forgets to close never hangs the run.
int RunModal(const std::function<int()>& open, const std::function<void(QWidget* dialog)>& script,
             int timeoutMs = 10000);

// The modal dialog on top, or nullptr.
QWidget* ActiveModal();

// The build tree's folder for the pictures and files the tests keep for a person to look at
// (never the repository); made when missing.
std::filesystem::path ScreenshotFolder();

// Saves a PNG picture of the widget into the screenshot folder and returns its path; the name
// gets ".png".
std::filesystem::path SaveScreenshot(QWidget* widget, const std::string& name);

// The whole screen as the display shows it, window manager's frames and all.
QImage Screen();

// Saves a PNG picture of the whole screen into the screenshot folder.
void SaveScreen(const std::string& name);

// Another program at work on a file: `script` run by sh, with the file's path as $WIN; whether it
// ended well within ten seconds.
bool AnotherProgramWrites(const QString& script, const std::string& file);

// Whether the windows go on while other work waits (a modem, a disk): a 10 ms timer keeps the
// longest gap between its ticks, and asks `watched` to repaint on every tick, counting the
// paints that arrive.
//
// A gap counts the time the windows' thread worked or waited for something, not the time it
// was ready to go on while the system gave the processors to other programs (its run-queue
// delay, from /proc/thread-self/schedstat): on a busy machine a thread that never blocks may
// still not run for a second, and that says nothing of the program. Where the system keeps no
// such count, the whole gap counts.
class WindowLife : public QObject {
public:
    explicit WindowLife(QWidget* watched = nullptr) : m_watched(watched) {
        if (watched) watched->installEventFilter(this);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            Tick();
            if (m_watched) m_watched->update();
        });
        m_clock.start();
        m_timer.start();
    }
    // The longest time the event loop stood still, now included.
    qint64 LongestGap() {
        Tick();
        return m_longest;
    }
    int Paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_watched && event->type() == QEvent::Paint) ++m_paints;
        return false;
    }

private:
    // Milliseconds this thread has waited for a processor while ready to run, since it began.
    static qint64 RunQueueDelay() {
        std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
        if (!f) return 0;
        unsigned long long onCpu = 0, waited = 0;
        const bool read = std::fscanf(f, "%llu %llu", &onCpu, &waited) == 2;
        std::fclose(f);
        return read ? static_cast<qint64>(waited / 1000000) : 0;
    }
    void Tick() {
        const qint64 now = m_clock.elapsed();
        const qint64 delay = RunQueueDelay();
        m_longest = std::max(m_longest, (now - m_last) - (delay - m_lastDelay));
        m_last = now;
        m_lastDelay = delay;
    }
    QPointer<QWidget> m_watched;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastDelay = RunQueueDelay();
    qint64 m_longest = 0;
    int m_paints = 0;
};

}  // namespace uitest
