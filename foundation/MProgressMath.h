#pragma once
// Percentage arithmetic of the progress indicators.
#include <cstdint>

// done * scale / total as a percentage for an indicator: 0 for a total of 0, computed in 64
// bits and cut to 100, so large counts neither wrap nor show more than 100 %.
std::uint16_t ProgressPercent(std::uint32_t done, std::uint32_t total, std::uint32_t scale = 100);

// What an indicator does when asked to show `percent` (cut to 100) while it shows `current`:
// nothing for the same value; a repaint deferred up to a second when the defer flag is set,
// the new value is below 100 and it rose by 5 points or less (or fell); else a repaint now.
enum class MPercentRepaint { kNone, kNow, kDeferred };
MPercentRepaint PercentRepaintFor(std::uint16_t current, std::uint32_t percent, bool defer);
