#pragma once
// A Hayes modem on the far side of a pseudo-terminal, for tests of the port and modem classes:
// the program opens the pty's terminal side as its serial device, this object answers on the
// other side from a thread of its own, the way a modem answers on the wire.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HayesModemSim {
public:
    // What the modem does with one command line (without its CR); the answer's text, or "" for
    // silence. The default answers OK to everything and keeps echo and verbose state.
    using Responder = std::function<std::string(const std::string& command)>;

    HayesModemSim() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        m_device = ::ptsname(m_master);
        // Held open so the terminal side lives between the program's opens, and made raw at
        // once so that the line discipline never echoes the modem's own answers back to it.
        m_slave = ::open(m_device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio {};
        ::tcgetattr(m_slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
        m_thread = std::thread([this] { Run(); });
    }
    ~HayesModemSim() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }
    HayesModemSim(const HayesModemSim&) = delete;
    HayesModemSim& operator=(const HayesModemSim&) = delete;

    const std::string& Device() const { return m_device; }

    void SetResponder(Responder responder) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_responder = std::move(responder);
    }
    void SetEcho(bool echo) { m_echo = echo; }
    void SetLowerCase(bool lower) { m_lower = lower; }
    // Sends a line that is no answer every 50 ms, for ever (a chatty line).
    void SetChatter(bool chatter) { m_chatter = chatter; }
    // A slow modem: every answer (to a command, an escape or a bare CR) goes out this long after
    // its command came, in order; echoes stay at once.
    void SetAnswerDelay(int ms) { m_delayMs = ms; }
    // The modem goes away (a USB modem pulled out) when it hears a command line that begins
    // with `prefix`: its side of the line closes, and the program's side hangs up.
    void GoAwayOn(std::string prefix) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_goAwayOn = std::move(prefix);
    }
    bool Gone() const { return m_gone; }
    // A real modem says nothing to an empty line; by default this one answers OK, so that a
    // dial's probe costs no waiting in tests.
    void SetAnswerBareCr(bool answer) { m_answerBareCr = answer; }
    // Answers given but not yet sent: the modem is still thinking about a command.
    size_t AnswersHeld() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_held.size();
    }

    // The line speed the program set on its side of the wire (bits per second), so a responder
    // can answer only at the speeds a modem would understand.
    int Speed() const {
        termios tio {};
        if (::tcgetattr(m_slave, &tio) != 0) return 0;
        switch (::cfgetospeed(&tio)) {
            case B300: return 300;
            case B600: return 600;
            case B1200: return 1200;
            case B2400: return 2400;
            case B4800: return 4800;
            case B9600: return 9600;
            case B19200: return 19200;
            case B38400: return 38400;
            default: return -1;
        }
    }

    // Every command line received, in order; "+++" stands for an escape received.
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_commands;
    }
    // Waits until `n` commands have arrived.
    bool WaitForCommands(size_t n, int ms = 3000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (Commands().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    void Send(std::string text) {
        if (m_lower) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(m_master, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    void Answer(const std::string& command) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_commands.push_back(command);
            if (!m_goAwayOn.empty() && command.rfind(m_goAwayOn, 0) == 0) {
                m_gone = true;  // before the program can see it
                ::close(m_master);
                m_master = -1;
                return;
            }
        }
        std::string upper = command;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("E0") != std::string::npos) m_echo = false;
        if (upper.find("V0") != std::string::npos) m_verbose = false;
        if (upper.find("V1") != std::string::npos) m_verbose = true;
        std::string answer = "OK";
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_responder) answer = m_responder(command);
        }
        if (answer.empty()) return;
        if (!m_verbose && answer == "OK") answer = "0";
        Queue(m_verbose ? "\r\n" + answer + "\r\n" : answer + "\r");
    }

    // An answer goes out after the modem's delay; one given with a shorter delay than those
    // still waiting goes first, so a test can slow the modem down and speed it up again.
    void Queue(std::string text) {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_delayMs.load());
        auto at = std::upper_bound(m_held.begin(), m_held.end(), due, [](const auto& d, const Held& h) { return d < h.due; });
        m_held.insert(at, Held {due, std::move(text)});
    }
    // Sends the answers whose time has come; the milliseconds until the next one (or 20).
    int SendDue() {
        for (;;) {
            std::string text;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (m_held.empty()) return 20;
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_held.front().due - std::chrono::steady_clock::now()).count();
                if (left > 0) return static_cast<int>(std::min<long long>(left, 20));
                text = std::move(m_held.front().text);
                m_held.pop_front();
            }
            Send(std::move(text));
        }
    }

    void Run() {
        std::string line;
        auto lastChatter = std::chrono::steady_clock::now();
        while (!m_stop && !m_gone) {
            pollfd pfd {m_master, POLLIN, 0};
            int n = ::poll(&pfd, 1, SendDue());
            if (m_chatter && std::chrono::steady_clock::now() - lastChatter >
                                 std::chrono::milliseconds(50)) {
                Send("\r\nRINGING SOMEWHERE\r\n");
                lastChatter = std::chrono::steady_clock::now();
            }
            if (n <= 0 || !(pfd.revents & POLLIN)) continue;
            char buffer[256];
            ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0) continue;
            for (ssize_t i = 0; i < got && !m_gone; ++i) {
                char c = buffer[i];
                if (m_echo) Send(std::string(1, c));
                if (c == '\r') {
                    if (!line.empty()) {
                        Answer(line);
                    } else {
                        {
                            std::lock_guard<std::mutex> guard(m_mutex);
                            m_commands.push_back("");  // a bare CR
                        }
                        if (m_answerBareCr) Queue(m_verbose ? "\r\nOK\r\n" : "0\r");
                    }
                    line.clear();
                } else if (c != '\n') {
                    line += c;
                    if (line == "+++") {
                        {
                            std::lock_guard<std::mutex> guard(m_mutex);
                            m_commands.push_back("+++");
                        }
                        line.clear();
                        Queue(m_verbose ? "\r\nOK\r\n" : "0\r");
                    }
                }
            }
        }
    }

    int m_master = -1;
    int m_slave = -1;
    std::string m_device;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_echo {true};
    std::atomic<bool> m_verbose {true};
    std::atomic<bool> m_lower {false};
    std::atomic<bool> m_chatter {false};
    std::atomic<bool> m_answerBareCr {true};
    std::atomic<int> m_delayMs {0};
    std::atomic<bool> m_gone {false};
    std::string m_goAwayOn;
    std::mutex m_mutex;
    struct Held {
        std::chrono::steady_clock::time_point due;
        std::string text;
    };
    std::deque<Held> m_held;
    Responder m_responder;
    std::vector<std::string> m_commands;
};
