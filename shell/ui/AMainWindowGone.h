#pragma once
// An X window of the program destroyed by another X client (a tool that destroys windows by
// their id, a window manager giving up on a client). The toolkit takes no notice: its window
// object stays, shown as far as it knows, with nothing left on the screen for it.
// - The main window: the process would run on unseen, holding its database, until it was
//   killed and its edit lost. The program never destroys that window itself while the main
//   window is in use (only its own end or a remake of the window, after which the window is no
//   longer the main window's), so its destruction is taken as an end that nobody can be asked
//   about: the program's one end, as a signal asks for it, which cancels any question, message
//   or dialog that is up and saves the Record window's edit where it can be. Asked once.
// - Any other window of the program still shown (a dialog, a question, the pad): it is closed
//   as the window manager's close closes it (a dialog cancelled, a question given its Cancel),
//   so that a modal one no longer holds the main window under a window nobody can see. A
//   question with no Cancel refuses that close and keeps the main window blocked until an end.
// Both are done from the event loop.
#include <QAbstractNativeEventFilter>
#include <functional>

class QWidget;

class AMainWindowGone : public QAbstractNativeEventFilter {
public:
    // `mainWindow` gives the main window as it is at the time (none during the start before it
    // is made, nor after it has gone); `end` is the end asked for.
    AMainWindowGone(std::function<QWidget*()> mainWindow, std::function<void()> end);
    ~AMainWindowGone() override;
    AMainWindowGone(const AMainWindowGone&) = delete;
    AMainWindowGone& operator=(const AMainWindowGone&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<QWidget*()> m_mainWindow;
    std::function<void()> m_end;
    bool m_asked = false;
};
