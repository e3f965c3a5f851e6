#pragma once
// The desktop session's end (logout), as the X session manager asks for it and the toolkit
// passes it on:
// - The save-yourself (the toolkit's commit-data request) runs the Record window's save check.
//   Where the session manager lets the program talk to the user, the check may ask "Save
//   changes?"; its Cancel (or a record that cannot be saved) asks the session manager to cancel
//   the logout, and the program goes on where it was. Where it may not, the edit is saved as a
//   signal saves it, or dropped with a line on standard error.
// - The session manager's last request (die) ends the program as SIGTERM does, by the program's
//   one end. The toolkit's own answer to it (its quit, which offers every window a close and
//   gives up at the first that refuses, see AProgramEnd.h) is never taken: every quit the
//   toolkit sends the application goes that way.
// A save-yourself that comes while one of the program's questions, messages or commands is
// up (it comes from inside it) leaves the edit alone: the session's end, when it follows,
// cancels those as a signal does and saves the edit then.
#include <QObject>
#include <QPointer>

class AMainFrame;
class AStopSignals;
class QSessionManager;

class ASessionEnd : public QObject {
public:
    // `stopSignals` carries the end that nobody is asked about.
    explicit ASessionEnd(AStopSignals& stopSignals, QObject* parent = nullptr);
    ~ASessionEnd() override;
    ASessionEnd(const ASessionEnd&) = delete;
    ASessionEnd& operator=(const ASessionEnd&) = delete;

    // The main window, once the start has made it: before it there is no edit to save.
    void SetFrame(AMainFrame* frame) { m_frame = frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCommitData(QSessionManager& manager);

    AStopSignals& m_signals;
    QPointer<AMainFrame> m_frame;
};
