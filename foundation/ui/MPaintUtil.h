#pragma once
// Drawing helpers of the library's painted controls: the desktop's colours under their old
// index numbers (cached), the 3-D button faces drawn with them, the dimming of disabled
// icons, and theBitmapCache, the four off-screen pictures the controls paint into before one
// copy to the screen.
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <array>
#include <optional>

// Colour indexes.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;

// The desktop's colour of that index: indexes 0 to 20 are asked once and then served from
// the cache; ResetSysColorCache empties it (the desktop's colours changed).
QColor GetSysColorCached(int index);
void ResetSysColorCache();

// A face of the rectangle in the colour (the button face for an invalid colour), outlined
// with the painter's pen and corners rounded by one pixel.
void DrawButtonFace(QPainter& p, const QRect& r, const QColor& color = QColor());
// A raised button: the face, a shadow band along the bottom and right, highlight lines along
// the top and left.
void DrawRaisedButtonFace(QPainter& p, const QRect& r, int highlightDepth, int shadowWidth);
// A pressed button: the face with a shadow line along the top and left.
void DrawSunkenButtonFace(QPainter& p, const QRect& r, const QColor& color = QColor());
// Greys an area (the icon of a disabled button): destination AND the button face.
void DimButtonArea(QPainter& p, const QRect& area);

// Four pictures lent to paint routines. A borrower gets a picture at least as large as it
// asks for and gives it back after painting; a fifth borrower at the same time gets nothing.
class MBitmapCache {
public:
    static constexpr int kSlots = 4;
    // The slot index lent, or -1 (a size of 0 or less, or every slot in use).
    int GetBitmap(int width, int height);
    QPixmap* Pixmap(int slot);
    bool ReleaseBitmap(int slot);
    QSize SlotSize(int slot) const;

private:
    struct Slot {
        bool inUse = false;
        bool wide = false;
        std::optional<QPixmap> pixmap;  // made on first need (after the application starts)
        int larger = 0;
    };
    std::array<Slot, kSlots> m_slots;
};
extern MBitmapCache theBitmapCache;

// Paints through a borrowed picture: the painter draws into it, and at the end the picture is
// copied onto the widget in one go. Without a picture it paints onto the widget directly.
class MOffscreenPaint {
public:
    explicit MOffscreenPaint(QWidget* widget);
    ~MOffscreenPaint();
    QPainter& painter() { return m_painter; }

private:
    QWidget* m_widget;
    int m_slot;
    QPainter m_painter;
};

// Draws the picture at x, y; with a largest size in dialog units (of the application's font)
// a larger picture is scaled down into it (a side of 0 scales that side to nothing).
void DrawBitmapScaled(QPainter& p, int x, int y, const QPixmap& picture, int maxWidthUnits = 0,
                      int maxHeightUnits = 0);

// Makes the controls of the dialog layout `templateId` as children of `parent` (the Record
// window's pages), with the font when one is given; returns the layout's size in pixels
// (an empty size when there is no such layout).
QSize CreateControlsFromTemplate(QWidget* parent, int templateId, const QFont* font = nullptr);
