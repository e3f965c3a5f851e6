#pragma once
// Runs a job's steps in slices of time: a window that drives a long job from its timer calls
// this once per tick, so that the job runs many records between two paints of its progress and
// still hears Cancel (and every other window event) within a slice. A step that says there is
// no more ends the slice at once.
#include <chrono>

template <class Step>
bool StepForASlice(Step&& step, std::chrono::milliseconds slice = std::chrono::milliseconds(30)) {
    const auto end = std::chrono::steady_clock::now() + slice;
    bool more = false;
    do {
        more = step();
    } while (more && std::chrono::steady_clock::now() < end);
    return more;
}
