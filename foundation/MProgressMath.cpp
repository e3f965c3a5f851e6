/*
 * Computes capped progress percentages and decides whether an indicator repaints now, later or not
 * at all.
 */
#include "foundation/MProgressMath.h"

#include <algorithm>

std::uint16_t ProgressPercent(std::uint32_t done, std::uint32_t total, std::uint32_t scale) {
    if (total == 0) return 0;
    std::uint64_t p = static_cast<std::uint64_t>(done) * scale / total;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(p, 100));
}

MPercentRepaint PercentRepaintFor(std::uint16_t current, std::uint32_t percent, bool defer) {
    std::uint32_t p = std::min<std::uint32_t>(percent, 100);
    if (p == current) return MPercentRepaint::kNone;
    // Signed subtraction keeps a fall negative: from 60 to 40 gives -20, which also defers.
    if (p < 100 && defer && static_cast<int>(p) - static_cast<int>(current) <= 5) return MPercentRepaint::kDeferred;
    return MPercentRepaint::kNow;
}
