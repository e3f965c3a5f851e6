#pragma once
// Window-placement arithmetic of the user interface, kept free of any window system so that it
// can be tested on its own.
#include <optional>

struct MRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct MPoint {
    int x = 0, y = 0;
};

// Where a window of width x height goes when it centres itself: over the client rectangle of
// its visible parent (screen coordinates; nullptr for none or an invisible parent), pulled
// into a screen of screenWidth x screenHeight; otherwise in the middle of the screen. Nothing
// (the window stays where it is) when the result would start left of or above the screen, as
// for a window larger than the screen.
std::optional<MPoint> CenterWindowPosition(const MRect* parentClient, int width, int height,
                                           int screenWidth, int screenHeight);

// Dialog units to pixels for a font whose average character width is baseX and whose height
// is baseY pixels: four horizontal units a character, eight vertical units a line.
int DialogUnitsToPixelsX(int units, int baseX);
int DialogUnitsToPixelsY(int units, int baseY);
