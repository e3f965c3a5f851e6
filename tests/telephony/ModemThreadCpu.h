#pragma once
// The processor time the modem's waits cost: what a wait that spins costs shows here, where the
// wall clock of a busy machine would hide it.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "telephony/AModemWorker.h"

namespace teltest {

// The processor time the calling thread has used so far, in milliseconds.
inline double ThisThreadCpuMs() {
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The processor time this process's modem threads (the workers' threads, by their name) have
// used so far, in milliseconds (threads that have ended no longer count).
inline double ModemThreadsCpuMs() {
    const double tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    double total = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name != AModemWorker::kThreadName) continue;
        std::ifstream statFile(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // The fields after the name in brackets: state is the 3rd, user and system time the 14th
        // and 15th.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        unsigned long user = 0, system = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                        &system) == 2) {
            total += static_cast<double>(user + system) * tick;
        }
    }
    return total;
}

}  // namespace teltest
