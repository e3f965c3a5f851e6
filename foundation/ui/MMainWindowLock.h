#pragma once
// The program's main window held disabled while long work or a modal job runs over it.
//
// Every place that disables the main window (the progress window, the List window's category
// and sorting work, the pickers, the dial pad's Dial dialog) holds one of these instead of
// calling setEnabled itself. The window is disabled while at least one hold is kept and is
// enabled again when the last one goes, whatever the order in which they go: a progress
// window inside a job that holds the window too, a hold given back before an inner one, an
// exception unwinding through the job. Nobody remembers a state that another holder set, so
// no holder can put back a disabled state after the others are done.
#include <QPointer>
#include <QWidget>

class MMainWindowLock {
public:
    // Holds `window` disabled; the application's main window when null. Holds nothing when
    // there is no such window.
    explicit MMainWindowLock(QWidget* window = nullptr);
    ~MMainWindowLock();
    MMainWindowLock(const MMainWindowLock&) = delete;
    MMainWindowLock& operator=(const MMainWindowLock&) = delete;
    MMainWindowLock(MMainWindowLock&& other) noexcept;
    MMainWindowLock& operator=(MMainWindowLock&& other) noexcept;

    // Gives this hold back now; the window is enabled when it was the last one. Later calls
    // (and the destructor) do nothing.
    void Release();
    bool IsHeld() const { return !m_window.isNull(); }

    // How many holds keep `window` disabled now.
    static int Holds(const QWidget* window);

private:
    QPointer<QWidget> m_window;
};
