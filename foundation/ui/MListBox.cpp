#include "foundation/ui/MListBox.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "foundation/ui/MEdit.h"
#include "resources/ResourceData.h"

namespace {
int theCheckBitmapId = 0;
}

MListBox::MListBox(QWidget* parent) : QListWidget(parent) {}

MListBox::MListBox(const MDialogItemTemplate& item, QWidget* parent) : QListWidget(parent) {
    SetControlStyle(this, item.style);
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

int MListBox::DeleteItemByText(const QString& text) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == text) {
            delete takeItem(i);
            return count();
        }
    }
    return -1;
}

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

int MListBox::GetItemTexts(std::vector<std::string>& texts, bool selectedOnly) const {
    for (int i = 0; i < count(); ++i)
        if (!selectedOnly || item(i)->isSelected()) texts.push_back(item(i)->text().toStdString());
    return static_cast<int>(texts.size());
}

int MListBox::AddItemTexts(const std::vector<std::string>& texts) {
    for (const auto& t : texts) addItem(QString::fromStdString(t));
    return static_cast<int>(texts.size());
}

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

void MListBox::mouseReleaseEvent(QMouseEvent* event) {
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
    s.setHeight(QFontMetrics(option.font).height() + 2);
    return s;
}

namespace {

// Ticks drawn before the text; only the item with the focus is highlighted.
class CheckDelegate final : public MListBoxDelegate {
public:
    using MListBoxDelegate::MListBoxDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int indent = m_list->GetTextIndent();
        const bool ticked = option.state & QStyle::State_Selected;
        const bool focused = option.state & QStyle::State_HasFocus;
        painter->fillRect(option.rect, option.palette.color(QPalette::Base));
        int frameWidth = 0;
        if (MCheckListBox::CheckBitmap() != 0) {
            QStyleOptionButton box;
            int side = std::min(option.rect.height() - 2, 13);
            box.rect = QRect(option.rect.left() + indent, option.rect.top() + (option.rect.height() - side) / 2, side, side);
            box.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
            box.palette = option.palette;
            m_list->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_list);
            frameWidth = side;
        }
        QRect textRect = option.rect;
        textRect.setLeft(option.rect.left() + 2 * indent + frameWidth);
        DrawItemBackground(painter, option, textRect, focused);
        DrawItemText(painter, option, textRect.adjusted(-indent, 0, 0, 0), index.data().toString(), focused);
        DrawItemFocus(painter, option, textRect);
    }
};

}  // namespace

MCheckListBox::MCheckListBox(QWidget* parent) : MListBox(parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setItemDelegate(new CheckDelegate(this));
}

MCheckListBox::MCheckListBox(const MDialogItemTemplate& item, QWidget* parent) : MListBox(item, parent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    setItemDelegate(new CheckDelegate(this));
}

void MCheckListBox::SetCheckBitmap(int bitmapId) { theCheckBitmapId = bitmapId; }
int MCheckListBox::CheckBitmap() { return theCheckBitmapId; }

bool MCheckListBox::IsChecked(int row) const {
    auto* i = item(row);
    return i && i->isSelected();
}

void MCheckListBox::SetChecked(int row, bool on) {
    if (auto* i = item(row)) i->setSelected(on);
}
