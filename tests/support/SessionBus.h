#pragma once
// A session bus of this test process's own. Tests that serve well-known bus names run in
// parallel (each test case is a process of its own), so they cannot share the session bus of
// dbus-run-session: each starts a private dbus-daemon, points DBUS_SESSION_BUS_ADDRESS (and so
// every program it starts) at it, and stops it at its end. Without dbus-daemon these tests
// fail, saying so; they never skip. Call before the first use of the session bus. The daemon
// ends with the test process, also when that crashes.
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class PrivateSessionBus {
public:
    ~PrivateSessionBus() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The bus address, or "" with `error` set.
    std::string Start(std::string& error) {
        // The daemon's path is found first: between fork and exec only plain system calls.
        std::string daemon;
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        for (size_t start = 0; start <= dirs.size() && daemon.empty();) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            const std::string candidate = dirs.substr(start, end - start) + "/dbus-daemon";
            if (end > start && access(candidate.c_str(), X_OK) == 0) daemon = candidate;
            start = end + 1;
        }
        if (daemon.empty()) {
            error = "dbus-daemon could not be started (is the dbus package installed?)";
            return {};
        }
        int out[2];
        if (pipe(out) != 0) {
            error = "no pipe";
            return {};
        }
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // A test that crashes never runs the destructor: the daemon goes with it all the
            // same, instead of holding the test's output open (which a test runner takes for
            // a test that never ends).
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
            execv(daemon.c_str(), const_cast<char**>(argv));
            _exit(127);
        }
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            error = "dbus-daemon could not be started (no process)";
            return {};
        }
        std::string address;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
        close(out[0]);
        if (address.empty()) error = "dbus-daemon printed no address";
        return address;
    }

private:
    pid_t m_pid = -1;
};

// True when this process's private bus runs; `error` says why not.
inline bool UsePrivateSessionBus(std::string& error) {
    static PrivateSessionBus bus;
    static std::string startError;
    static std::string address = bus.Start(startError);
    error = startError;
    if (address.empty()) return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

}  // namespace testsupport
