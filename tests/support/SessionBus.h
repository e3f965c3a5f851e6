#pragma once
// A session bus of this test process's own. Tests that serve well-known bus names run in
// parallel (each test case is a process of its own), so they cannot share the session bus of
// dbus-run-session: each starts a private dbus-daemon, points DBUS_SESSION_BUS_ADDRESS (and so
// every program it starts) at it, and stops it at its end. Without dbus-daemon these tests
// fail, saying so; they never skip. Call before the first use of the session bus. The daemon
// ends with the test process, also when that crashes.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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
    // The bus address, or "" with `error` set. `configFile`: the daemon's configuration in
    // place of the session bus's.
    std::string Start(std::string& error, const std::string& configFile = {}) {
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
        const std::string configArgument = "--config-file=" + configFile;
        const char* argv[] = {"dbus-daemon", configFile.empty() ? "--session" : configArgument.c_str(), "--nofork",
                              "--print-address=1", nullptr};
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

// A bus that other accounts may use, as a system-wide or shared bus is: a dbus-daemon of this
// test whose socket lies in a folder everyone may enter and whose policy lets any account
// connect, own names and call. Its address, or "" with `error` set; the daemon and its folder
// go with the object.
class SharedBus {
public:
    ~SharedBus() {
        m_daemon.reset();
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    std::string Start(std::string& error) {
        char pattern[] = "/tmp/orlotvn-sharedbus-XXXXXX";
        if (!mkdtemp(pattern)) {
            error = "no folder for the shared bus";
            return {};
        }
        m_dir = pattern;
        chmod(m_dir.c_str(), 0755);
        const std::string config = m_dir + "/bus.conf";
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>custom</type>\n"
               "  <listen>unix:path="
            << m_dir << "/bus</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n"
               "    <allow own=\"*\"/>\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
        out.close();
        if (!out) {
            error = "the shared bus's configuration could not be written";
            return {};
        }
        m_daemon = std::make_unique<PrivateSessionBus>();
        return m_daemon->Start(error, config);
    }

private:
    std::string m_dir;
    std::unique_ptr<PrivateSessionBus> m_daemon;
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
