#pragma once
// A session bus of this test process's own. Tests that serve well-known bus names run in
// parallel (each test case is a process of its own), so they cannot share the session bus of
// dbus-run-session: each starts a private dbus-daemon, points DBUS_SESSION_BUS_ADDRESS (and so
// every program it starts) at it, and stops it at its end. Without dbus-daemon these tests
// fail, saying so; they never skip. Call before the first use of the session bus.
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
        int out[2];
        if (pipe(out) != 0) {
            error = "no pipe";
            return {};
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        const int failed = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr,
                                        const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (failed != 0) {
            m_pid = -1;
            close(out[0]);
            error = "dbus-daemon could not be started (is the dbus package installed?)";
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
