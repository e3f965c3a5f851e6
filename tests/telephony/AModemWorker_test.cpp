#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "telephony/AModemWorker.h"

namespace modemworker {

using WorkerClock = std::chrono::steady_clock;

long SinceMs(WorkerClock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(WorkerClock::now() - start).count());
}

// A step that waits on the worker's stop as a modem's wait does, up to `ms`; it tells when it
// has begun and whether the stop ended it.
struct WaitingStep {
    std::promise<void> begun;
    std::atomic<bool> stopped {false};
    std::atomic<bool> ran {false};

    AModemWorker::Job Make(const std::shared_ptr<MCommStop>& stop, int ms) {
        return [this, stop, ms](bool started) -> AModemWorker::Completion {
            ran = started;
            if (!started) return {};
            begun.set_value();
            stopped = stop->Wait(ms);
            return {};
        };
    }
};

TEST(ModemWorker, StepsRunInOrderOnTheWorkerAndTheirCompletionsOnTheOwnersThread) {
    AModemWorker worker;
    std::atomic<int> wakes {0};
    worker.SetWake([&] { ++wakes; });
    std::vector<int> done;
    std::vector<std::thread::id> stepThreads(3);
    for (int i = 0; i < 3; ++i) {
        worker.Post([&, i](bool begun) -> AModemWorker::Completion {
            EXPECT_TRUE(begun);
            stepThreads[static_cast<size_t>(i)] = std::this_thread::get_id();
            return [&done, i] { done.push_back(i); };
        });
    }
    ASSERT_TRUE(worker.WaitUntilIdle(5000));
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(done.empty()) << "completions run only when the owner asks";
    worker.RunCompletions();
    EXPECT_EQ(done, (std::vector<int> {0, 1, 2}));
    for (const auto& id : stepThreads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, stepThreads[0]);
    }
}

TEST(ModemWorker, InterruptEndsTheRunningWaitAndSkipsStoppableStepsPostedBefore) {
    AModemWorker worker;
    WaitingStep running, waiting, unstoppable, after;
    worker.Post(running.Make(worker.Stop(), 20000));
    worker.Post(waiting.Make(worker.Stop(), 20000));
    // Runs whole: its wait sees no stop from the Interrupt before it.
    worker.PostUnstoppable(unstoppable.Make(worker.Stop(), 100));
    running.begun.get_future().wait();
    const auto start = WorkerClock::now();
    worker.Interrupt();
    worker.Post(after.Make(worker.Stop(), 100));
    ASSERT_TRUE(worker.WaitUntilIdle(10000));
    EXPECT_LT(SinceMs(start), 3000);
    EXPECT_TRUE(running.stopped);
    EXPECT_FALSE(waiting.ran) << "posted before the Interrupt, not begun";
    EXPECT_TRUE(unstoppable.ran);
    EXPECT_FALSE(unstoppable.stopped);
    EXPECT_TRUE(after.ran);
    EXPECT_FALSE(after.stopped);
}

TEST(ModemWorker, AnAbandonedStopEndsEveryWaitForGood) {
    MCommStop stop;
    stop.Stop();
    EXPECT_TRUE(stop.Wait(10000));
    stop.Clear();
    EXPECT_FALSE(stop.IsStopped());
    EXPECT_FALSE(stop.Wait(10));
    stop.Abandon();
    stop.Clear();
    EXPECT_TRUE(stop.IsStopped());
    const auto start = WorkerClock::now();
    EXPECT_TRUE(stop.Wait(10000));
    EXPECT_LT(SinceMs(start), 1000);
}

TEST(ModemWorker, ADetachedOwnerIsNeitherWokenNorCalled) {
    AModemWorker worker;
    std::atomic<int> wakes {0};
    bool called = false;
    worker.SetWake([&] { ++wakes; });
    worker.Post([&](bool) -> AModemWorker::Completion { return [&] { called = true; }; });
    ASSERT_TRUE(worker.WaitUntilIdle(5000));
    worker.Detach();
    worker.Post([&](bool) -> AModemWorker::Completion { return [&] { called = true; }; });
    ASSERT_TRUE(worker.WaitUntilIdle(5000));
    worker.RunCompletions();
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(called);
}

// A released worker holds its port until its last step has run: whoever opens that port waits,
// others do not; a stop ends the wait; the program's end waits a bounded time, then abandons.
TEST(ModemWorker, AReleasedWorkerHoldsItsPortUntilDoneAndTheEndWaitsForItBoundedly) {
    auto holder = std::make_unique<AModemWorker>();
    WaitingStep hangUp;
    holder->PostUnstoppable(hangUp.Make(holder->Stop(), 30000));
    hangUp.begun.get_future().wait();
    AModemWorker::Release(std::move(holder), "/dev/ttyS9");

    MCommStop stop;
    auto start = WorkerClock::now();
    EXPECT_TRUE(AModemWorker::WaitForRelease("/dev/ttyS8", stop)) << "another port is free";
    EXPECT_LT(SinceMs(start), 1000);

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.Stop();
    });
    start = WorkerClock::now();
    EXPECT_FALSE(AModemWorker::WaitForRelease("/dev/ttyS9", stop));
    stopper.join();
    EXPECT_LT(SinceMs(start), 5000);

    start = WorkerClock::now();
    AModemWorker::FinishReleases(300);
    EXPECT_GE(SinceMs(start), 250);
    EXPECT_LT(SinceMs(start), 5000);
    EXPECT_TRUE(hangUp.stopped) << "abandoned past the time";
    stop.Clear();
    EXPECT_TRUE(AModemWorker::WaitForRelease("/dev/ttyS9", stop));

    // One that finishes by itself is waited for to its end.
    auto quick = std::make_unique<AModemWorker>();
    WaitingStep shortHangUp;
    quick->PostUnstoppable(shortHangUp.Make(quick->Stop(), 300));
    shortHangUp.begun.get_future().wait();
    AModemWorker::Release(std::move(quick), "/dev/ttyS9");
    start = WorkerClock::now();
    EXPECT_TRUE(AModemWorker::WaitForRelease("/dev/ttyS9", stop));
    EXPECT_GE(SinceMs(start), 200);
    EXPECT_FALSE(shortHangUp.stopped);
    AModemWorker::FinishReleases(5000);
}

// The program's end, once begun, has its own time: the released hang-ups are waited for until
// the end's time is out however long the wait asked for, then abandoned; and the end is over
// after it (the next begins anew).
TEST(ModemWorker, TheEndsTimeBoundsTheWaitForReleasedHangUps) {
    EXPECT_EQ(AModemWorker::ProgramEndLeftMs(), -1);
    auto holder = std::make_unique<AModemWorker>();
    WaitingStep hangUp;
    holder->PostUnstoppable(hangUp.Make(holder->Stop(), 60000));
    hangUp.begun.get_future().wait();
    AModemWorker::Release(std::move(holder), "/dev/ttyS9");

    const auto start = WorkerClock::now();
    AModemWorker::BeginProgramEnd(300);
    const int left = AModemWorker::ProgramEndLeftMs();
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 300);
    AModemWorker::FinishReleases(60000);
    EXPECT_LT(SinceMs(start), 30000) << "the wait outlasted the end's time";
    EXPECT_TRUE(hangUp.stopped) << "abandoned at the end's time";
    EXPECT_EQ(AModemWorker::ProgramEndLeftMs(), -1);
}

}  // namespace modemworker
