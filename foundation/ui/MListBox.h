#pragma once
// The library's list box (texts in and out as lists, the item under the mouse, right clicks
// reported to the owner, a text indent for drawn items) and the check list, a multiple-choice
// list whose chosen items are shown ticked.
#include <QListWidget>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "foundation/MDialogTemplate.h"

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

signals:
    void rightButtonUp(const QPoint& listPosition);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_textIndent = 2;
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
