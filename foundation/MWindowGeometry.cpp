/*
 * Centres a window by integer arithmetic and scales dialog units with a rounded 64-bit product.
 */
#include "foundation/MWindowGeometry.h"

#include <cstdint>

std::optional<MPoint> CenterWindowPosition(const MRect* parentClient, int width, int height,
                                           int screenWidth, int screenHeight) {
    int left, top;
    if (parentClient) {
        left = parentClient->left + parentClient->Width() / 2 - width / 2;
        top = parentClient->top + parentClient->Height() / 2 - height / 2;
        if (top < 0) top = 0;
        if (left < 0) left = 0;
        // These checks come after those against zero, so an oversized window turns negative again
        // and is refused below: width 900 on a screen of 800 gives left -100.
        if (left + width > screenWidth) left = screenWidth - width;
        if (top + height > screenHeight) top = screenHeight - height;
    } else {
        left = (screenWidth - width) / 2;
        top = (screenHeight - height) / 2;
    }
    if (left < 0 || top < 0) return std::nullopt;
    return MPoint{left, top};
}

static int MulDivRound(int a, int b, int c) {
    int64_t p = static_cast<int64_t>(a) * b;
    // Rounds halves away from zero, as the dialog manager does.
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

// With 2 units and a baseX of 3 the product is 6; (6 + 2) / 4 gives 2 for the exact 1.5.
int DialogUnitsToPixelsX(int units, int baseX) { return MulDivRound(units, baseX, 4); }
int DialogUnitsToPixelsY(int units, int baseY) { return MulDivRound(units, baseY, 8); }
