#include "telephony/AModemWorker.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

struct ReleasedWorker {
    std::unique_ptr<AModemWorker> worker;
    std::string device;
};

// Made once and never freed: workers may still be let go of while the program's statics end.
std::mutex& ReleaseMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<ReleasedWorker>& Released() {
    static auto* released = new std::vector<ReleasedWorker>;
    return *released;
}

// The steady-clock millisecond by which the program's end is to be over; -1 before it began.
std::atomic<int64_t> theEndDeadline {-1};

int64_t WorkerNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

AModemWorker::AModemWorker() {
    m_idle->Stop();  // "set" means idle
    m_thread = std::thread([this] { Run(); });
}

AModemWorker::~AModemWorker() {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void AModemWorker::SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(m_wakeMutex);
    m_wake = std::move(wake);
}

void AModemWorker::Enqueue(Job job, bool stoppable) {
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_jobs.push_back(Entry {std::move(job), stoppable, m_epoch});
        m_idle->Clear();
    }
    m_changed.notify_all();
}

void AModemWorker::Post(Job job) { Enqueue(std::move(job), true); }

void AModemWorker::PostUnstoppable(Job job) { Enqueue(std::move(job), false); }

void AModemWorker::Interrupt() {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_epoch;
    if (m_runningStoppable) m_stop->Stop();
}

void AModemWorker::Abandon() { m_stop->Abandon(); }

void AModemWorker::RunCompletions() {
    // One at a time, the lock let go while each runs: a completion may show a message, whose
    // event loop may run the completions that arrive meanwhile.
    for (;;) {
        Completion next;
        {
            std::lock_guard<std::mutex> guard(m_wakeMutex);
            if (m_completions.empty()) return;
            next = std::move(m_completions.front());
            m_completions.pop_front();
        }
        if (next) next();
    }
}

void AModemWorker::Detach() {
    std::deque<Completion> dropped;
    {
        std::lock_guard<std::mutex> guard(m_wakeMutex);
        m_wake = nullptr;
        dropped.swap(m_completions);
    }
}

bool AModemWorker::IsIdle() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return !m_running && m_jobs.empty();
}

bool AModemWorker::WaitUntilIdle(int milliseconds) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(std::max(0, milliseconds)),
                              [this] { return !m_running && m_jobs.empty(); });
}

void AModemWorker::Run() {
    // Named, so that the modem's thread can be told apart in the system's lists of threads.
    ::pthread_setname_np(::pthread_self(), kThreadName);
    for (;;) {
        Entry entry;
        bool begun = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            entry = std::move(m_jobs.front());
            m_jobs.pop_front();
            // A stoppable step posted before an Interrupt is skipped; every step that runs
            // starts with the stop cleared (an abandoned stop stays).
            begun = !entry.stoppable || entry.epoch == m_epoch;
            if (begun) m_stop->Clear();
            m_running = true;
            m_runningStoppable = begun && entry.stoppable;
        }
        Completion completion = entry.job(begun);
        entry.job = nullptr;  // what the step held is let go here, not on the owner's thread
        if (completion) {
            std::lock_guard<std::mutex> guard(m_wakeMutex);
            if (m_wake) {
                m_completions.push_back(std::move(completion));
                m_wake();
            }
        }
        completion = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_running = false;
            m_runningStoppable = false;
            if (m_jobs.empty()) m_idle->Stop();
        }
        m_changed.notify_all();
    }
}

// ---- workers whose owners have gone ----------------------------------------------------------

void AModemWorker::Release(std::unique_ptr<AModemWorker> worker, const std::string& device) {
    if (!worker) return;
    worker->Detach();
    std::vector<std::unique_ptr<AModemWorker>> finished;
    {
        std::lock_guard<std::mutex> guard(ReleaseMutex());
        auto& released = Released();
        // Those done since are ended now (outside the lock: ending one waits for its thread).
        for (auto it = released.begin(); it != released.end();) {
            if (it->worker->IsIdle()) {
                finished.push_back(std::move(it->worker));
                it = released.erase(it);
            } else {
                ++it;
            }
        }
        released.push_back(ReleasedWorker {std::move(worker), device});
    }
}

bool AModemWorker::WaitForRelease(const std::string& device, const MCommStop& stop) {
    for (;;) {
        std::shared_ptr<MCommStop> idle;
        {
            std::lock_guard<std::mutex> guard(ReleaseMutex());
            for (const ReleasedWorker& r : Released()) {
                if (r.worker->m_thread.get_id() == std::this_thread::get_id()) continue;
                if (!r.device.empty() && !device.empty() && r.device != device) continue;
                if (r.worker->IsIdle()) continue;
                idle = r.worker->m_idle;
                break;
            }
        }
        if (!idle) return true;
        // Until that worker is idle (its descriptor readable) or the stop comes.
        if (idle->Fd() >= 0) {
            if (stop.Wait(-1, idle->Fd())) return false;
        } else if (stop.Wait(50)) {
            return false;
        }
    }
}

void AModemWorker::BeginProgramEnd(int milliseconds) {
    theEndDeadline = WorkerNowMs() + std::max(0, milliseconds);
}

int AModemWorker::ProgramEndLeftMs() {
    const int64_t deadline = theEndDeadline;
    if (deadline < 0) return -1;
    return static_cast<int>(std::max<int64_t>(0, deadline - WorkerNowMs()));
}

void AModemWorker::FinishReleases(int milliseconds) {
    std::vector<ReleasedWorker> all;
    {
        std::lock_guard<std::mutex> guard(ReleaseMutex());
        all.swap(Released());
    }
    int64_t deadline = WorkerNowMs() + std::max(0, milliseconds);
    if (const int64_t end = theEndDeadline; end >= 0) deadline = std::min(deadline, end);
    for (ReleasedWorker& r : all) {
        r.worker->WaitUntilIdle(static_cast<int>(std::max<int64_t>(0, deadline - WorkerNowMs())));
    }
    // Past the time, what still runs lets the line go at once.
    for (ReleasedWorker& r : all) {
        if (!r.worker->IsIdle()) r.worker->Abandon();
    }
    all.clear();
    theEndDeadline = -1;
}
