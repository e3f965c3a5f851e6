#pragma once
// The memory a run holds above its start, for the benchmarks that print peak memory: while one
// lives, the anonymous resident memory (heap and stacks, no file's pages) is looked at every
// millisecond from a thread of its own; the kernel's peak of the resident size (VmHWM, the
// mapped pages of the table files included) is reset as it starts and freed heap trimmed.
#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "bench/BenchProcStatus.h"

class BenchPeakWatch {
public:
    BenchPeakWatch() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        m_base = StatusKilobytes("RssAnon");
        m_peak = m_base;
        sqlite3_memory_highwater(1);
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                const long now = StatusKilobytes("RssAnon");
                if (now > m_peak.load()) m_peak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~BenchPeakWatch() { Stop(); }
    BenchPeakWatch(const BenchPeakWatch&) = delete;
    BenchPeakWatch& operator=(const BenchPeakWatch&) = delete;

    // Ends the sampling; the figures below stay.
    void Stop() {
        if (!m_thread.joinable()) return;
        m_stop.store(true);
        m_thread.join();
        m_rssPeak = StatusKilobytes("VmHWM");
        m_sqlitePeak = static_cast<long>(sqlite3_memory_highwater(0) / 1024);
    }
    // In kB.
    long AnonStart() const { return m_base; }
    long AnonPeakAboveStart() const { return m_peak.load() - m_base; }
    long RssPeak() const { return m_rssPeak; }
    long SqlitePeak() const { return m_sqlitePeak; }

private:
    long m_base = 0;
    long m_rssPeak = 0;
    long m_sqlitePeak = 0;
    std::atomic<long> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
