#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop session ending, Ctrl+C in a terminal, the terminal the
// program was started from closed) end the program as File Exit does: the handler only writes a byte to a socket pair, and the event loop, woken by
// it, closes the main window. That close takes the main window's own path: the settings are
// written, the database closes before the engine stops, and a command running in a nested
// event loop ends first. A signal that comes while the program is still starting cancels the
// start's questions as they come, and the program ends once the start is over. One that comes
// after the main window has closed ends the program's event loops at once.
#include <QObject>
#include <QPointer>

class AMainFrame;
class QSocketNotifier;
class QTimer;

class AStopSignals : public QObject {
public:
    explicit AStopSignals(QObject* parent = nullptr);
    // The handlers go back to the system's defaults.
    ~AStopSignals() override;
    AStopSignals(const AStopSignals&) = delete;
    AStopSignals& operator=(const AStopSignals&) = delete;

    // False when the socket pair could not be made (the signals then end the program at once).
    bool IsInstalled() const { return m_notifier != nullptr; }
    // The main window, once the start has made it: a signal from now on closes it, and one
    // that came during the start closes it now.
    void SetFrame(AMainFrame* frame);
    // A signal came before there was a main window to close.
    bool EndAsked() const { return m_endAfterStart; }
    // An end that nobody can be asked about, as a signal asks for it (the desktop session's
    // last request to the program).
    void EndUnattended();

private:
    void OnSignal();
    QPointer<AMainFrame> m_frame;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_startCloser = nullptr;
    bool m_endAfterStart = false;
    bool m_hangupIgnored = false;
};
