#pragma once
// MTickTimer: elapsed time on the system tick count (milliseconds, 32 bits), right across the
// counter's wrap. A pause leaves the paused time out once the timer is resumed.
#include <cstdint>

class MTickTimer {
public:
    static constexpr int64_t kNow = -1;

    explicit MTickTimer(int64_t startTick = kNow) { Reset(startTick); }

    // Start at the given tick, or now for kNow; no pause.
    void Reset(int64_t startTick = kNow);
    // Starts a pause (a running one starts again) and returns the tick.
    uint32_t Pause();
    // Ends a pause: the paused time no longer counts. Without a pause nothing changes.
    void Resume();
    bool IsPaused() const { return m_paused; }

    // A start other than kNow first becomes the start. Milliseconds from the start to now,
    // taken modulo 2^32; a running pause is not subtracted.
    uint32_t GetElapsedMs(int64_t startTick = kNow);
    int GetElapsedSeconds(int64_t startTick = kNow) { return static_cast<int>(GetElapsedMs(startTick) / 1000); }

    uint32_t GetStartTick() const { return m_start; }

private:
    uint32_t m_start = 0;
    uint32_t m_pauseTick = 0;
    bool m_paused = false;
};
