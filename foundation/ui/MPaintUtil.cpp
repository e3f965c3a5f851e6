/*
 * Supplies colours, button faces, off-screen pictures and scaled bitmaps for painting widgets, and
 * builds controls from a dialog template. The face functions take their default colours from a
 * cache filled on first use, which keeps old palette colours until ResetSysColorCache is called.
 * MOffscreenPaint borrows a picture from theBitmapCache, lets its owner paint there, and in its
 * destructor copies the result to the widget and gives the picture back. Neither cache takes a
 * lock, so both belong to the GUI thread, where Qt keeps widget painting.
 */
#include "foundation/ui/MPaintUtil.h"

#include "foundation/ui/MDialogBuilder.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace {

// An invalid QColor marks an entry not filled yet.
std::array<QColor, 21> g_colorCache;

QColor AskSysColor(int index) {
    const QPalette p = QApplication::palette();
    switch (index) {
        case COLOR_SCROLLBAR: return p.color(QPalette::Mid);
        case 1: return p.color(QPalette::Window);           // desktop
        case 2: return p.color(QPalette::Highlight);        // active caption
        case 3: return p.color(QPalette::Inactive, QPalette::Highlight);
        case 4: return p.color(QPalette::Window);           // menu
        case COLOR_WINDOW: return p.color(QPalette::Base);
        case 6: return p.color(QPalette::Shadow);           // window frame
        case 7: return p.color(QPalette::WindowText);       // menu text
        case COLOR_WINDOWTEXT: return p.color(QPalette::Text);
        case 9: return p.color(QPalette::HighlightedText);  // caption text
        case 10: case 11: return p.color(QPalette::Mid);    // borders
        case 12: return p.color(QPalette::Dark);            // MDI background
        case COLOR_HIGHLIGHT: return p.color(QPalette::Highlight);
        case COLOR_HIGHLIGHTTEXT: return p.color(QPalette::HighlightedText);
        case COLOR_BTNFACE: return p.color(QPalette::Button);
        case COLOR_BTNSHADOW: return p.color(QPalette::Dark);
        case COLOR_GRAYTEXT: return p.color(QPalette::Disabled, QPalette::Text);
        case COLOR_BTNTEXT: return p.color(QPalette::ButtonText);
        case 19: return p.color(QPalette::Inactive, QPalette::HighlightedText);
        case COLOR_BTNHIGHLIGHT: return p.color(QPalette::Light);
        default: return p.color(QPalette::Window);
    }
}

}  // namespace

QColor GetSysColorCached(int index) {
    // Indexes outside the array bypass the cache and get the palette's window colour.
    if (index < 0 || index > 20) return AskSysColor(index);
    QColor& kept = g_colorCache[static_cast<size_t>(index)];
    // Black is kept as "not asked yet" and asked again.
    if (!kept.isValid() || kept == Qt::black) kept = AskSysColor(index);
    return kept;
}

void ResetSysColorCache() { g_colorCache.fill(QColor()); }

void DrawButtonFace(QPainter& p, const QRect& r, const QColor& color) {
    p.save();
    p.setBrush(color.isValid() ? color : GetSysColorCached(COLOR_BTNFACE));
    // Half a pixel of inset keeps a one-pixel outline inside r. The outline uses whatever pen the
    // caller has set; only the brush is chosen here.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 1, 1);
    p.restore();
}

// Both sizes count the outline: a shadowWidth of 3 paints two shadow lines and a highlightDepth of
// 2 one light line, while 1 paints none. The light comes last and so wins where the strips meet in
// the corners.
void DrawRaisedButtonFace(QPainter& p, const QRect& r, int highlightDepth, int shadowWidth) {
    DrawButtonFace(p, r);
    // right and bottom lie one past the last pixel, while QRect built from two points includes
    // both: for a width of 20 at left 0, right - 2 is column 18, just inside the outline.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const QColor shadow = GetSysColorCached(COLOR_BTNSHADOW);
    p.fillRect(QRect(QPoint(left + 1, bottom - shadowWidth), QPoint(right - 2, bottom - 2)), shadow);
    p.fillRect(QRect(QPoint(right - shadowWidth, top + 1), QPoint(right - 2, bottom - 2)), shadow);
    const QColor light = GetSysColorCached(COLOR_BTNHIGHLIGHT);
    for (int i = 1; i < highlightDepth; ++i) {
        p.fillRect(QRect(QPoint(left + 1, top + i), QPoint(right - i - 1, top + i)), light);
        p.fillRect(QRect(QPoint(left + i, top + 1), QPoint(left + i, bottom - i - 1)), light);
    }
}

void DrawSunkenButtonFace(QPainter& p, const QRect& r, const QColor& color) {
    DrawButtonFace(p, r, color);
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    const QColor shadow = GetSysColorCached(COLOR_BTNSHADOW);
    p.fillRect(QRect(QPoint(left + 1, top + 1), QPoint(right - 2, top + 1)), shadow);
    p.fillRect(QRect(QPoint(left + 1, top + 1), QPoint(left + 1, bottom - 2)), shadow);
}

void DimButtonArea(QPainter& p, const QRect& area) {
    p.save();
    // A bitwise AND of each colour channel: white pixels become the face colour and black ones
    // stay black, so dark drawing remains visible.
    p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    p.fillRect(area, GetSysColorCached(COLOR_BTNFACE));
    p.restore();
}

// ---------------------------------------------------------------------------------------------

MBitmapCache theBitmapCache;

// Lends a picture of at least the given size and answers its slot, or -1 when the size is empty,
// every slot is lent or no pixmap could be made. Each slot lent must go back through
// ReleaseBitmap.
int MBitmapCache::GetBitmap(int width, int height) {
    if (width <= 0 || height <= 0) return -1;
    const bool wide = width > height;
    const int larger = std::max(width, height);
    auto hasBitmap = [&](const Slot& s) { return s.pixmap && !s.pixmap->isNull(); };
    auto bigEnough = [&](const Slot& s) { return s.larger >= larger; };
    int chosen = -1;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = m_slots[static_cast<size_t>(i)];
        if (chosen < 0) {
            if (!s.inUse || !hasBitmap(s)) chosen = i;
            continue;
        }
        if (s.inUse) continue;
        const Slot& c = m_slots[static_cast<size_t>(chosen)];
        // A free picture of the same orientation is preferred, the smallest that is big enough,
        // else the largest. For a 100x20 request, free wide slots with larger edges 80, 300 and
        // 120 are chosen in turn, ending at 120. An empty slot only displaces a picture of the
        // other orientation.
        bool better = false;
        if (!hasBitmap(s)) {
            better = hasBitmap(c) && c.wide != wide;
        } else if (s.wide == wide) {
            if (!hasBitmap(c) || c.wide != wide) better = true;
            else if (bigEnough(s) && !bigEnough(c)) better = true;
            else if (bigEnough(s) && bigEnough(c)) better = s.larger < c.larger;
            else if (!bigEnough(s) && !bigEnough(c)) better = s.larger > c.larger;
        }
        if (better) chosen = i;
    }
    if (chosen < 0 || m_slots[static_cast<size_t>(chosen)].inUse) return -1;
    Slot& s = m_slots[static_cast<size_t>(chosen)];
    // The choice compared longer edges only, so both sides are checked here. A reused picture
    // still shows its last borrower's drawing.
    if (hasBitmap(s) && s.pixmap->width() >= width && s.pixmap->height() >= height) {
        s.inUse = true;
        return chosen;
    }
    // Growing keeps the greater of each side: a 200x10 picture asked for 100x40 becomes 200x40, so
    // it still serves earlier sizes.
    const int w = std::max(hasBitmap(s) ? s.pixmap->width() : 0, width);
    const int h = std::max(hasBitmap(s) ? s.pixmap->height() : 0, height);
    s.pixmap.emplace(w, h);
    if (s.pixmap->isNull()) {
        s.pixmap.reset();
        return -1;
    }
    s.inUse = true;
    s.wide = wide;
    s.larger = larger;
    return chosen;
}

// The pointer is good while the slot is lent; after release, a later GetBitmap may replace the
// pixmap behind it.
QPixmap* MBitmapCache::Pixmap(int slot) {
    if (slot < 0 || slot >= kSlots || !m_slots[static_cast<size_t>(slot)].pixmap) return nullptr;
    return &*m_slots[static_cast<size_t>(slot)].pixmap;
}

bool MBitmapCache::ReleaseBitmap(int slot) {
    if (slot < 0 || slot >= kSlots || !m_slots[static_cast<size_t>(slot)].pixmap) return false;
    // The picture itself stays in the slot for the next borrower.
    m_slots[static_cast<size_t>(slot)].inUse = false;
    return true;
}

QSize MBitmapCache::SlotSize(int slot) const {
    if (slot < 0 || slot >= kSlots || !m_slots[static_cast<size_t>(slot)].pixmap) return QSize();
    return m_slots[static_cast<size_t>(slot)].pixmap->size();
}

// ---------------------------------------------------------------------------------------------

MOffscreenPaint::MOffscreenPaint(QWidget* widget)
    : m_widget(widget), m_slot(theBitmapCache.GetBitmap(widget->width(), widget->height())) {
    if (m_slot >= 0) {
        QPixmap* pixmap = theBitmapCache.Pixmap(m_slot);
        // One painter unit is then one picture pixel, matching the width and height the slot was
        // asked for.
        pixmap->setDevicePixelRatio(1.0);
        m_painter.begin(pixmap);
        // The borrowed picture may be larger than the widget.
        m_painter.setClipRect(widget->rect());
    } else {
        // With no picture to borrow, drawing goes directly to the widget.
        m_painter.begin(widget);
    }
    m_painter.setFont(widget->font());
}

MOffscreenPaint::~MOffscreenPaint() {
    // Painting must end before the picture is copied and before another painter opens on the
    // widget.
    m_painter.end();
    if (m_slot < 0) return;
    QPainter screen(m_widget);
    screen.drawPixmap(QPoint(0, 0), *theBitmapCache.Pixmap(m_slot), m_widget->rect());
    theBitmapCache.ReleaseBitmap(m_slot);
}

void DrawBitmapScaled(QPainter& p, int x, int y, const QPixmap& picture, int maxWidthUnits, int maxHeightUnits) {
    if (picture.isNull()) return;
    if (maxWidthUnits == 0 && maxHeightUnits == 0) {
        p.drawPixmap(x, y, picture);
        return;
    }
    const MDialogUnits units = MDialogUnits::ForFont(QApplication::font());
    const int maxWidth = units.X(maxWidthUnits), maxHeight = units.Y(maxHeightUnits);
    // A picture too large in either direction is stretched to the whole box without keeping its
    // proportions: 100x20 in a 50x50 box is drawn as 50x50. Smaller pictures keep their size.
    if (picture.width() > maxWidth || picture.height() > maxHeight) {
        if (maxWidth > 0 && maxHeight > 0) p.drawPixmap(QRect(x, y, maxWidth, maxHeight), picture);
        return;
    }
    p.drawPixmap(x, y, picture);
}

// Answers the template's size in pixels, leaving any resizing of parent to the caller; an invalid
// QSize means no parent or no such template.
QSize CreateControlsFromTemplate(QWidget* parent, int templateId, const QFont* font) {
    if (!parent) return {};
    std::optional<MDialogTemplate> layout = MDialogTemplate::FromResource(templateId);
    if (!layout) return {};
    // Set before the units are measured below, so the answered size follows this font.
    if (font) parent->setFont(*font);
    for (const MDialogItemTemplate& item : layout->items) {
        QWidget* control = MWindowClassRegistry::Create(item, parent);
        if (!control) continue;
        if (font) control->setFont(*font);
        PlaceControl(control, item);
    }
    const MDialogUnits units = MDialogUnits::ForWidget(parent);
    return QSize(units.X(layout->cx), units.Y(layout->cy));
}
