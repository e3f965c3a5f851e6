#pragma once
// The library's list box (texts in and out as lists, the item under the mouse, right clicks
// reported to the owner, a text indent for drawn items) and the check list, a multiple-choice
// list whose chosen items are shown ticked.
#include <QColor>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <memory>
#include <optional>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "foundation/MDialogTemplate.h"

// One item of an owner-drawn list being painted (see MListBox::DrawItem).
struct MDrawItem {
    QPainter* painter = nullptr;  // where the item ends up
    QRect rect;                   // the item's rectangle in that painter's coordinates
    int itemId = -1;              // the row
    bool selected = false;
    bool focused = false;
};

class MListBox : public QListWidget {
    Q_OBJECT
public:
    explicit MListBox(QWidget* parent = nullptr);
    MListBox(const MDialogItemTemplate& item, QWidget* parent);

    // Reported through rightButtonUp while set.
    bool notifyRightClicks = false;

    // Deletes the first item whose text equals `text` (case-sensitive): the number of items
    // left, or -1 when none matched.
    int DeleteItemByText(const QString& text);
    // The current item with useCaret (when there is one), else the row under the mouse pointer
    // (not limited to the rows there are); -1 for an empty list.
    int GetItemUnderCursor(bool useCaret) const;
    // Appends the texts of all (or the selected) items; returns the list's size.
    int GetItemTexts(std::vector<std::string>& texts, bool selectedOnly) const;
    // Adds every text in order; returns the number added.
    int AddItemTexts(const std::vector<std::string>& texts);
    // Selects, for each text, the first item of the same text (case-sensitive); returns the
    // number of texts that found an item.
    int SelectItemsByText(const std::vector<std::string>& texts);
    // Adds the string-table text `id`; -1 for id 0 or a missing text.
    int AddStringFromId(int id);
    void SetTextIndent(int pixels);
    int GetTextIndent() const { return m_textIndent; }

    // A number kept with an item: 0 on success, -1 when there is no such item; GetItemData
    // answers -1 for no such item.
    int SetItemData(int index, qintptr value);
    qintptr GetItemData(int index) const;

    // Item heights: the height of a line of `font`, else of the parent window's font, else of
    // the list's own. SetItemHeight gives every item that height (0: the measured one).
    int MeasureItemHeight(const QFont* font = nullptr) const;
    void SetItemHeight(int pixels);
    int ItemHeight() const;

    // Owner drawing: while on, every item is painted by DrawItem.
    void SetOwnerDraw(bool on);
    bool IsOwnerDraw() const { return m_ownerDraw; }
    // Paints one item; subclasses override it and call, in this order, BeginDrawItem, any of
    // the item drawing operations, and EndDrawItem (only after BeginDrawItem succeeded). The
    // base paints the background, the item's text and the focus rectangle.
    virtual void DrawItem(const MDrawItem& item);

    // The item is painted off screen and copied in one step by EndDrawItem. The colours start
    // as the window's; a selected item's background and text take the highlight's. All
    // drawing is relative to the item's top-left corner and does nothing outside a
    // BeginDrawItem / EndDrawItem pair; a second BeginDrawItem before EndDrawItem is refused.
    bool BeginDrawItem(const MDrawItem& item);
    void SetItemBackColor(const QColor& color);
    void SetItemTextColor(const QColor& color);
    void DrawItemBackground(const QRect* rect = nullptr);
    // The text at the indent (plus the rectangle's left), centred in the rectangle's height.
    void DrawItemText(const QString& text, const QRect* rect = nullptr, const QFont* font = nullptr);
    // Image `index` of a strip of `images` equally wide pictures, at the indent, centred in the
    // item's height; answers the image's size (empty when nothing was drawn).
    QSize DrawItemBitmap(const QPixmap& strip, int images, int index);
    void DrawItemFocus(const QRect* rect = nullptr);
    void EndDrawItem();
    bool IsDrawingItem() const { return m_drawing.has_value(); }

signals:
    void rightButtonUp(const QPoint& listPosition);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct DrawState {
        // Declared, so that std::optional sees it constructible inside this class already
        // (clang decides that before the member initializers below are complete).
        DrawState() {}
        MDrawItem item;
        int slot = -1;        // the picture borrowed from theBitmapCache, or -1
        QPixmap own;          // used when the cache has none to lend
        QPixmap* target = nullptr;
        std::unique_ptr<QPainter> painter;
        QColor back, text;
    };
    int m_textIndent = 2;
    int m_itemHeight = 0;
    bool m_ownerDraw = false;
    std::optional<DrawState> m_drawing;
};

// Draws list items the library's way: the background (highlight when selected), the text at
// the list's indent, the focus rectangle.
class MListBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MListBoxDelegate(MListBox* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void DrawItemBackground(QPainter* p, const QStyleOptionViewItem& o, const QRect& r, bool selected) const;
    void DrawItemText(QPainter* p, const QStyleOptionViewItem& o, const QRect& r, const QString& text,
                      bool selected) const;
    void DrawItemFocus(QPainter* p, const QStyleOptionViewItem& o, const QRect& r) const;
    MListBox* m_list;
};

class MCheckListBox : public MListBox {
    Q_OBJECT
public:
    explicit MCheckListBox(QWidget* parent = nullptr);
    MCheckListBox(const MDialogItemTemplate& item, QWidget* parent);

    // The picture of the ticks, shared by every check list; 0 draws no ticks.
    static void SetCheckBitmap(int bitmapId);
    static int CheckBitmap();
    // Ticked is selected.
    bool IsChecked(int row) const;
    void SetChecked(int row, bool on);
};
