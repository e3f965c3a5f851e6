#pragma once
// A thread of its own for a modem's blocking work, so that the windows never wait for the
// modem: a dialling session or a probe posts its steps here (open and initialise, dial, read
// the answers, hang up), they run one at a time in the order posted, and what each step found
// goes back to the owner's thread as a completion, which the owner runs there (RunCompletions)
// when the worker wakes it (the windows turn the wake into a queued call).
//
// Interrupt breaks the waits of the step running now (a guard time, an answer wait) through
// the stop the worker's modems share, and skips the stoppable steps posted before it that have
// not begun; steps posted as unstoppable (a hang-up, the end of a session) always run whole.
//
// An owner that goes while its last steps still run (a dialog closed during its hang-up) hands
// the worker over with Release: it runs those steps in the background, and whoever opens the
// same port next waits for it (WaitForRelease); the program's end waits for all of them, for a
// bounded time (FinishReleases).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "telephony/MOrloComm.h"

class AModemWorker {
public:
    // Runs on the owner's thread.
    using Completion = std::function<void()>;
    // Runs on the worker thread; `begun` is false for a stoppable step skipped by an Interrupt
    // before it began, which must leave the modem alone. It may return no completion.
    using Job = std::function<Completion(bool begun)>;

    AModemWorker();
    // Waits for the steps posted to run (Abandon first to hurry them).
    ~AModemWorker();
    AModemWorker(const AModemWorker&) = delete;
    AModemWorker& operator=(const AModemWorker&) = delete;

    // Called on the worker thread each time a completion waits (never after Detach).
    void SetWake(std::function<void()> wake);
    // A step that Interrupt stops.
    void Post(Job job);
    // A step that runs whole (only Abandon hurries it).
    void PostUnstoppable(Job job);
    // Breaks the waits of the stoppable step running now and skips those posted before.
    void Interrupt();
    // Every wait from now on ends at once, unstoppable steps' too.
    void Abandon();
    // Runs the completions waiting, in order (on the owner's thread).
    void RunCompletions();
    // The owner goes: no more wakes, and the completions waiting are dropped.
    void Detach();
    // No step is running or waiting to run.
    bool IsIdle() const;
    // Waits up to `milliseconds` until idle; whether it is.
    bool WaitUntilIdle(int milliseconds) const;

    // The name the worker's thread carries (as the system lists it).
    static constexpr const char* kThreadName = "orlotvn-modem";

    // The stop of the modems this worker's steps use.
    const std::shared_ptr<MCommStop>& Stop() const { return m_stop; }

    // Keeps a worker whose owner has gone until its last steps have run; `device` is the port
    // they may still hold (empty: any port).
    static void Release(std::unique_ptr<AModemWorker> worker, const std::string& device);
    // Waits until no released worker may hold `device`; false when `stop` came first.
    static bool WaitForRelease(const std::string& device, const MCommStop& stop);
    // The program's end begins: it is to be over within `milliseconds` from now. The hang-ups
    // that begin from now on fit their guard times and answers into what is left of it
    // (ProgramEndLeftMs), and FinishReleases waits no longer than until then.
    static void BeginProgramEnd(int milliseconds);
    // The milliseconds left of the program's end; -1 while the end has not begun.
    static int ProgramEndLeftMs();
    // The program's end: waits up to `milliseconds` (and no longer than the end's time, once it
    // began) for the released workers, then abandons those still running (their hang-ups drop
    // DTR at once), and ends every one of them. The end is over: a later one begins anew.
    static void FinishReleases(int milliseconds);

private:
    struct Entry {
        Job job;
        bool stoppable = true;
        unsigned long long epoch = 0;
    };
    void Enqueue(Job job, bool stoppable);
    void Run();

    std::shared_ptr<MCommStop> m_stop = std::make_shared<MCommStop>();
    // Set while idle: the descriptor the release waits poll.
    std::shared_ptr<MCommStop> m_idle = std::make_shared<MCommStop>();
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Entry> m_jobs;
    unsigned long long m_epoch = 0;
    bool m_running = false;
    bool m_runningStoppable = false;
    bool m_quit = false;

    std::mutex m_wakeMutex;
    std::function<void()> m_wake;
    std::deque<Completion> m_completions;

    std::thread m_thread;
};
