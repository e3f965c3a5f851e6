/*
 * Takes each span as the unsigned difference of two ticks, and drops a pause by moving the start
 * forward by its length.
 */
#include "foundation/MTickTimer.h"

#include "platform/Services.h"

void MTickTimer::Reset(int64_t startTick) {
    m_start = startTick == kNow ? GetTickCount() : static_cast<uint32_t>(startTick);
    m_paused = false;
    m_pauseTick = 0;
}

uint32_t MTickTimer::Pause() {
    m_pauseTick = GetTickCount();
    m_paused = true;
    return m_pauseTick;
}

void MTickTimer::Resume() {
    if (!m_paused) return;
    // Started at 1000, paused at 1500, resumed at 1800: the start becomes 1300, so a reading at
    // 2000 gives 700.
    m_start += GetTickCount() - m_pauseTick;
    m_paused = false;
    m_pauseTick = 0;
}

uint32_t MTickTimer::GetElapsedMs(int64_t startTick) {
    if (startTick != kNow) m_start = static_cast<uint32_t>(startTick);
    return GetTickCount() - m_start;
}
