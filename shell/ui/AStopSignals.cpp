#include "shell/ui/AStopSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/ui/AMainFrame.h"
#include "shell/ui/AProgramEnd.h"

namespace {

// Written from the handler, read by the event loop; one pair for the process.
int theSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int saved = errno;
    char c = 1;
    // A full pipe already holds a wake-up: the byte may be dropped.
    [[maybe_unused]] ssize_t n = write(theSignalPipe[1], &c, 1);
    errno = saved;
}

}  // namespace

AStopSignals::AStopSignals(QObject* parent) : QObject(parent) {
    if (theSignalPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, theSignalPipe) != 0) return;
    // Neither end may block: not the handler, and not the loop reading what is there.
    for (int fd : theSignalPipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(theSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { OnSignal(); });
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A program started to outlive its terminal (nohup) keeps ignoring the hang-up.
    struct sigaction hangup = {};
    m_hangupIgnored = sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler == SIG_IGN;
    if (!m_hangupIgnored) sigaction(SIGHUP, &action, nullptr);
}

AStopSignals::~AStopSignals() {
    if (!m_notifier) return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (!m_hangupIgnored) std::signal(SIGHUP, SIG_DFL);
}

void AStopSignals::SetFrame(AMainFrame* frame) {
    m_frame = frame;
    if (m_startCloser) m_startCloser->stop();
    if (m_frame && m_endAfterStart) m_frame->EndWithoutAsking();
}

void AStopSignals::OnSignal() {
    char bytes[64];
    while (read(theSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    EndUnattended();
}

void AStopSignals::EndUnattended() {
    if (ProgramEventLoopsEnded()) {
        // The main window has closed already (its closed window takes no second close): the
        // end is under way, and whatever holds it up goes now.
        EndProgramEventLoops();
        return;
    }
    if (m_frame) {
        // Nobody may be there to answer a question (the session is ending): the Record
        // window's edit is saved if it can be, as OK would, or dropped with a line on stderr.
        m_frame->EndWithoutAsking();
        return;
    }
    if (m_endAfterStart) return;
    m_endAfterStart = true;
    m_startCloser = new QTimer(this);
    connect(m_startCloser, &QTimer::timeout, this, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    m_startCloser->start(50);
}
