/*
 * Implements a list box with dialog-template styles, text and data helpers and two ways of
 * painting. Normally a delegate paints each item straight from the style option and palette. In
 * owner-draw mode the delegate calls DrawItem, which composes the item in an off-screen bitmap:
 * BeginDrawItem sets up the shared drawing state, the other drawing steps use it, and EndDrawItem
 * copies the result to the screen and clears it. The check list builds on the same list and treats
 * an item's selection as its tick.
 */
#include "foundation/ui/MListBox.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "foundation/ui/MEdit.h"
#include "foundation/ui/MPaintUtil.h"
#include "foundation/ui/MWindowUtil.h"
#include "resources/ResourceData.h"

namespace {
// Shared by all check lists. The painting here only asks whether it is 0, which leaves the check
// box out.
int theCheckBitmapId = 0;
// A role of its own keeps the caller's number apart from the item's text and other data.
constexpr int kItemDataRole = Qt::UserRole + 0x4C42;

// Hands every item of an owner-drawn list to the list's DrawItem.
class OwnerDrawDelegate final : public QStyledItemDelegate {
public:
    explicit OwnerDrawDelegate(MListBox* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        MDrawItem item;
        item.painter = painter;
        item.rect = option.rect;
        item.itemId = index.row();
        item.selected = option.state & QStyle::State_Selected;
        item.focused = option.state & QStyle::State_HasFocus;
        // Saving and restoring keeps a pen, font or clip set by DrawItem from reaching the next
        // item.
        painter->save();
        m_list->DrawItem(item);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The width stays that of the base delegate; only the height follows the list's setting.
        s.setHeight(m_list->ItemHeight());
        return s;
    }

private:
    MListBox* m_list;
};
}  // namespace

MListBox::MListBox(QWidget* parent) : QListWidget(parent) {}

MListBox::MListBox(const MDialogItemTemplate& item, QWidget* parent) : QListWidget(parent) {
    SetControlStyle(this, item.style);
    // Multiple selection wins when both selection bits are set.
    if (item.style & LBS_MULTIPLESEL)
        setSelectionMode(QAbstractItemView::MultiSelection);
    else if (item.style & LBS_EXTENDEDSEL)
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    else
        setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(item.style & LBS_SORT);
    if (!(item.style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// Removes the first item whose text matches exactly, case included, and returns how many items are
// left: 2 after a hit in a list of three, -1 when nothing matched.
int MListBox::DeleteItemByText(const QString& text) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == text) {
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete takeItem(i);
            return count();
        }
    }
    return -1;
}

// With useCaret the current row is the answer, if there is one. Otherwise the row is computed from
// the mouse position, taking all rows to be as high as the top visible one: with row 5 on top,
// height 16 and the mouse at y 40, it is 5 + 40 / 16 = 7.
int MListBox::GetItemUnderCursor(bool useCaret) const {
    if (count() == 0) return -1;
    if (useCaret && currentRow() >= 0) return currentRow();
    QPoint p = viewport()->mapFromGlobal(QCursor::pos());
    QModelIndex top = indexAt(QPoint(0, 0));
    int topRow = top.isValid() ? top.row() : 0;
    int h = visualItemRect(item(topRow)).height();
    if (h <= 0) return -1;
    return topRow + p.y() / h;
}

// Appends to `texts` without clearing it, and the result is the vector's full size: two texts
// already there and three items give 5.
int MListBox::GetItemTexts(std::vector<std::string>& texts, bool selectedOnly) const {
    for (int i = 0; i < count(); ++i)
        if (!selectedOnly || item(i)->isSelected()) texts.push_back(item(i)->text().toStdString());
    return static_cast<int>(texts.size());
}

// Returns how many texts were passed in, not the length of the list.
int MListBox::AddItemTexts(const std::vector<std::string>& texts) {
    for (const auto& t : texts) addItem(QString::fromStdString(t));
    return static_cast<int>(texts.size());
}

// Adds to the selection without first clearing it. For each text only the first matching item is
// selected, and a text given twice is counted twice.
int MListBox::SelectItemsByText(const std::vector<std::string>& texts) {
    int found = 0;
    for (const auto& t : texts) {
        QString q = QString::fromStdString(t);
        for (int i = 0; i < count(); ++i) {
            if (item(i)->text() == q) {
                item(i)->setSelected(true);
                ++found;
                break;
            }
        }
    }
    return found;
}

// Id 0, or an id without a string, adds nothing and gives -1.
int MListBox::AddStringFromId(int id) {
    if (id == 0) return -1;
    const char* text = FindResourceString(id);
    if (!text) return -1;
    addItem(QString::fromUtf8(text));
    return count() - 1;
}

void MListBox::SetTextIndent(int pixels) {
    m_textIndent = pixels;
    viewport()->update();
}

int MListBox::SetItemData(int index, qintptr value) {
    QListWidgetItem* i = item(index);
    if (!i) return -1;
    i->setData(kItemDataRole, QVariant::fromValue<qlonglong>(value));
    return 0;
}

// An item that was never given a value yields 0, and a row that does not exist yields -1, so a
// stored -1 cannot be told from a missing row.
qintptr MListBox::GetItemData(int index) const {
    const QListWidgetItem* i = item(index);
    if (!i) return -1;
    return static_cast<qintptr>(i->data(kItemDataRole).toLongLong());
}

// Without a font given, the parent's font is measured, the same choice DrawItemText makes, so that
// the default text fits the row.
int MListBox::MeasureItemHeight(const QFont* font) const {
    if (font) return GetFontTextHeight(this, font);
    if (const QWidget* parent = parentWidget()) {
        QFont parentFont = parent->font();
        return GetFontTextHeight(this, &parentFont);
    }
    return GetWindowLineHeight(this);
}

// Zero or a negative height returns to the measured one. Uniform sizes let the view measure one
// item for all, and the new layout makes it ask the delegate again.
void MListBox::SetItemHeight(int pixels) {
    m_itemHeight = std::max(0, pixels);
    setUniformItemSizes(m_itemHeight > 0);
    doItemsLayout();
}

int MListBox::ItemHeight() const { return m_itemHeight > 0 ? m_itemHeight : MeasureItemHeight(); }

void MListBox::SetOwnerDraw(bool on) {
    // Leaving early avoids making another delegate when nothing changes.
    if (on == m_ownerDraw) return;
    m_ownerDraw = on;
    if (on) setItemDelegate(new OwnerDrawDelegate(this));
    else setItemDelegate(new MListBoxDelegate(this));
    viewport()->update();
}

// Shows the order the drawing steps need: colours are settled by the background step, the text
// uses them, and the focus frame goes on top. Nothing may be drawn when BeginDrawItem returns
// false.
void MListBox::DrawItem(const MDrawItem& item) {
    if (!BeginDrawItem(item)) return;
    DrawItemBackground();
    if (const QListWidgetItem* i = this->item(item.itemId)) DrawItemText(i->text());
    DrawItemFocus();
    EndDrawItem();
}

// Only one item can be in progress, so a second call before EndDrawItem is refused, as are a
// missing painter, a negative row and an empty rectangle. From here on coordinates are relative to
// the item's top left corner.
bool MListBox::BeginDrawItem(const MDrawItem& item) {
    if (m_drawing || !item.painter || item.itemId < 0 || item.rect.isEmpty()) return false;
    DrawState& d = m_drawing.emplace();
    d.item = item;
    d.back = GetSysColorCached(COLOR_WINDOW);
    d.text = GetSysColorCached(COLOR_WINDOWTEXT);
    d.slot = theBitmapCache.GetBitmap(item.rect.width(), item.rect.height());
    d.target = d.slot >= 0 ? theBitmapCache.Pixmap(d.slot) : nullptr;
    if (!d.target) {
        // A slot without a pixmap is given back at once and set to -1, so that EndDrawItem does
        // not release it a second time.
        if (d.slot >= 0) theBitmapCache.ReleaseBitmap(d.slot);
        d.slot = -1;
        d.own = QPixmap(item.rect.size());
        // The target points into the drawing state itself, so that state must stay where it is
        // until EndDrawItem.
        d.target = &d.own;
    }
    d.painter = std::make_unique<QPainter>(d.target);
    d.painter->setFont(font());
    // The bitmap's earlier content is undefined, so all of the item's area is painted first.
    d.painter->fillRect(QRect(QPoint(0, 0), item.rect.size()), d.back);
    return true;
}

// Takes effect only between BeginDrawItem and the step that uses the colour; DrawItemBackground
// replaces it with the highlight colour for a selected item.
void MListBox::SetItemBackColor(const QColor& color) {
    if (m_drawing) m_drawing->back = color;
}

void MListBox::SetItemTextColor(const QColor& color) {
    if (m_drawing) m_drawing->text = color;
}

void MListBox::DrawItemBackground(const QRect* rect) {
    if (!m_drawing) return;
    DrawState& d = *m_drawing;
    if (d.item.selected) {
        // The colours are stored, not just used for the fill, so that DrawItemText and
        // DrawItemFocus follow the selection.
        d.back = GetSysColorCached(COLOR_HIGHLIGHT);
        d.text = GetSysColorCached(COLOR_HIGHLIGHTTEXT);
    }
    d.painter->fillRect(rect ? *rect : QRect(QPoint(0, 0), d.item.rect.size()), d.back);
}

void MListBox::DrawItemText(const QString& text, const QRect* rect, const QFont* font) {
    if (!m_drawing || text.isEmpty()) return;
    DrawState& d = *m_drawing;
    QFont use = font ? *font : parentWidget() ? parentWidget()->font() : this->font();
    d.painter->setFont(use);
    QFontMetrics fm(use);
    int left = m_textIndent + (rect ? rect->left() : 0);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge below
    // it.
    int bottom = rect ? rect->bottom() + 1 : d.item.rect.height();
    // Without a rectangle this centres the text: an item 20 high and a font 14 high give 3.
    int top = (bottom - fm.height()) / 2;
    if (rect) top = std::max(top, rect->top());
    QRect cell(left, top, fm.horizontalAdvance(text), fm.height());
    d.painter->fillRect(cell, d.back);
    d.painter->setPen(d.text);
    d.painter->drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// The strip holds its images side by side in equal widths: 64 pixels with 4 images make each 16
// wide, and image 2 starts at x 32. The size drawn is returned so that a caller can place text
// beside it; when nothing is drawn, the returned size is an invalid QSize.
QSize MListBox::DrawItemBitmap(const QPixmap& strip, int images, int index) {
    if (!m_drawing || strip.isNull() || images <= 0 || index < 0 || index >= images) return {};
    DrawState& d = *m_drawing;
    int width = strip.width() / images;
    int y = (d.item.rect.height() - strip.height()) / 2;
    d.painter->drawPixmap(QPoint(m_textIndent, y), strip, QRect(index * width, 0, width, strip.height()));
    return {width, strip.height()};
}

void MListBox::DrawItemFocus(const QRect* rect) {
    if (!m_drawing || !m_drawing->item.focused) return;
    DrawState& d = *m_drawing;
    QStyleOptionFocusRect f;
    f.initFrom(this);
    f.rect = rect ? *rect : QRect(QPoint(0, 0), d.item.rect.size());
    f.backgroundColor = d.back;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &f, d.painter.get(), this);
}

void MListBox::EndDrawItem() {
    if (!m_drawing) return;
    DrawState& d = *m_drawing;
    // Painting must have ended before the bitmap is copied, and the copy must be made before the
    // slot goes back to the cache.
    d.painter->end();
    d.item.painter->drawPixmap(d.item.rect.topLeft(), *d.target, QRect(QPoint(0, 0), d.item.rect.size()));
    if (d.slot >= 0) theBitmapCache.ReleaseBitmap(d.slot);
    m_drawing.reset();
}

void MListBox::mouseReleaseEvent(QMouseEvent* event) {
    // The base class handles the release first, so a receiver of the signal finds the list's own
    // handling done. The position is in viewport coordinates.
    QListWidget::mouseReleaseEvent(event);
    if (notifyRightClicks && event->button() == Qt::RightButton) emit rightButtonUp(event->position().toPoint());
}

// ---- drawing ---------------------------------------------------------------------------------
void MListBoxDelegate::DrawItemBackground(QPainter* p, const QStyleOptionViewItem& o, const QRect& r,
                                          bool selected) const {
    p->fillRect(r, o.palette.color(selected ? QPalette::Highlight : QPalette::Base));
}

void MListBoxDelegate::DrawItemText(QPainter* p, const QStyleOptionViewItem& o, const QRect& r,
                                    const QString& text, bool selected) const {
    if (text.isEmpty()) return;
    p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    p->setFont(o.font);
    // Only the left edge moves by the indent; callers that place the text themselves have to allow
    // for it.
    p->drawText(r.adjusted(m_list->GetTextIndent(), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void MListBoxDelegate::DrawItemFocus(QPainter* p, const QStyleOptionViewItem& o, const QRect& r) const {
    if (!(o.state & QStyle::State_HasFocus)) return;
    QStyleOptionFocusRect f;
    f.rect = r;
    f.state = o.state;
    f.palette = o.palette;
    m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &f, p, m_list);
}

void MListBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    bool selected = option.state & QStyle::State_Selected;
    DrawItemBackground(painter, option, option.rect, selected);
    DrawItemText(painter, option, option.rect, index.data().toString(), selected);
    DrawItemFocus(painter, option, option.rect);
}

QSize MListBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Two pixels more than the font's height: a font 14 high gives rows of 16.
    s.setHeight(QFontMetrics(option.font).height() + 2);
    return s;
}

namespace {

// Ticks drawn before the text; only the item with the focus is highlighted.
class CheckDelegate final : public MListBoxDelegate {
public:
    using MListBoxDelegate::MListBoxDelegate;
    // Selection and focus mean different things here: a selected item is ticked, while the
    // highlight colours follow the focus.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int indent = m_list->GetTextIndent();
        const bool ticked = option.state & QStyle::State_Selected;
        const bool focused = option.state & QStyle::State_HasFocus;
        painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        int frameWidth = 0;
        if (MCheckListBox::CheckBitmap() != 0) {
            QStyleOptionButton box;
            // The box is at most 13 pixels and leaves room above and below: a row of 18 gives 13,
            // a row of 12 gives 10.
            int side = std::min(option.rect.height() - 2, 13);
            box.rect = QRect(option.rect.left() + indent, option.rect.top() + (option.rect.height() - side) / 2, side, side);
            box.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
            box.palette = option.palette;
            m_list->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_list);
            frameWidth = side;
        }
        QRect textRect = option.rect;
        // One indent stands before the box and one after it: with an indent of 4 and a box of 13,
        // the text area starts 21 pixels in.
        textRect.setLeft(option.rect.left() + 2 * indent + frameWidth);
        DrawItemBackground(painter, option, textRect, focused);
        // DrawItemText adds the indent itself, so the rectangle is moved left by as much and the
        // text starts exactly at the edge of textRect.
        DrawItemText(painter, option, textRect.adjusted(-indent, 0, 0, 0), index.data().toString(), focused);
        DrawItemFocus(painter, option, textRect);
    }
};

}  // namespace

MCheckListBox::MCheckListBox(QWidget* parent) : MListBox(parent) {
    // Ticks are selections, so several items must be selectable at once, and a click must toggle
    // one without clearing the others.
    setSelectionMode(QAbstractItemView::MultiSelection);
    setItemDelegate(new CheckDelegate(this));
}

MCheckListBox::MCheckListBox(const MDialogItemTemplate& item, QWidget* parent) : MListBox(item, parent) {
    // Replaces the selection mode that the base constructor took from the template's style bits.
    setSelectionMode(QAbstractItemView::MultiSelection);
    setItemDelegate(new CheckDelegate(this));
}

// Does not repaint: a list already on screen shows the change when it is next painted.
void MCheckListBox::SetCheckBitmap(int bitmapId) { theCheckBitmapId = bitmapId; }
int MCheckListBox::CheckBitmap() { return theCheckBitmapId; }

// A row that does not exist counts as unchecked, and SetChecked ignores it.
bool MCheckListBox::IsChecked(int row) const {
    auto* i = item(row);
    return i && i->isSelected();
}

void MCheckListBox::SetChecked(int row, bool on) {
    if (auto* i = item(row)) i->setSelected(on);
}
