#include "exchange/ui/ARecordPickerDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include "database/ADatabase.h"
#include "exchange/AClipboardLayouts.h"
#include "exchange/ui/AAddressClipboard.h"
#include "foundation/MIniFile.h"
#include "foundation/MWindowGeometry.h"
#include "foundation/ui/MComboBox.h"
#include "foundation/ui/MPopupEditDialog.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ui/AListPane.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"
#include "foundation/ui/MWaitCursor.h"

namespace {


}  // namespace

// ---- the list -------------------------------------------------------------------------------

ARecordPickerList::ARecordPickerList(const MDialogItemTemplate& item, QWidget* parent) : QAbstractScrollArea(parent) {
    SetControlId(this, item.id);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    m_font = QFont("DejaVu Sans", 8);
    m_font.setBold(true);
    QFontMetrics metrics(m_font);
    m_rowHeight = metrics.ascent() + metrics.descent() + 2;
    m_list.SetObserver(this);
}

ARecordPickerList::~ARecordPickerList() { m_list.SetObserver(nullptr); }

int ARecordPickerList::VisibleRows() const { return qMax(1, viewport()->height() / qMax(1, m_rowHeight)); }

int ARecordPickerList::RowAt(int y) const {
    int row = verticalScrollBar()->value() + y / qMax(1, m_rowHeight);
    return row < m_list.GetRowCount() ? row : -1;
}

QRect ARecordPickerList::RowRect(int row) const {
    return QRect(0, (row - verticalScrollBar()->value()) * m_rowHeight, viewport()->width(), m_rowHeight);
}

void ARecordPickerList::ScrollToTop(int row) { verticalScrollBar()->setValue(row); }

void ARecordPickerList::UpdateScrollRange() {
    verticalScrollBar()->setPageStep(VisibleRows());
    verticalScrollBar()->setRange(0, qMax(0, m_list.GetRowCount() - VisibleRows()));
}

void ARecordPickerList::OnRowsReset() {
    UpdateScrollRange();
    viewport()->update();
}

void ARecordPickerList::OnRepaint() { viewport()->update(); }

void ARecordPickerList::OnTopIndex(int row) { ScrollToTop(row); }

void ARecordPickerList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(m_font);
    PaintListRows(painter, m_list, palette(), verticalScrollBar()->value(), m_rowHeight, viewport()->size(), hasFocus());
}

void ARecordPickerList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void ARecordPickerList::scrollContentsBy(int, int) { viewport()->update(); }

void ARecordPickerList::MoveCaret(int row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row >= m_list.GetRowCount()) return;
    SelectForCaret(m_list, m_anchor, row, modifiers);
    const int top = verticalScrollBar()->value();
    if (row < top) ScrollToTop(row);
    else if (row >= top + VisibleRows()) ScrollToTop(row - VisibleRows() + 1);
    viewport()->update();
    emit selectionChanged();
}

void ARecordPickerList::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton) return;
    const int row = RowAt(event->position().toPoint().y());
    if (row >= 0) MoveCaret(row, event->modifiers());
}

void ARecordPickerList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int row = RowAt(event->position().toPoint().y());
    if (row >= 0) emit rowDoubleClicked(row);
}

void ARecordPickerList::keyPressEvent(QKeyEvent* event) {
    const int caret = m_list.GetCaretIndex();
    const int last = m_list.GetRowCount() - 1;
    switch (event->key()) {
    case Qt::Key_Up: MoveCaret(qMax(0, caret - 1), event->modifiers()); return;
    case Qt::Key_Down: MoveCaret(qMin(last, caret + 1), event->modifiers()); return;
    case Qt::Key_PageUp: MoveCaret(qMax(0, caret - VisibleRows()), event->modifiers()); return;
    case Qt::Key_PageDown: MoveCaret(qMin(last, caret + VisibleRows()), event->modifiers()); return;
    case Qt::Key_Home: MoveCaret(0, event->modifiers()); return;
    case Qt::Key_End: MoveCaret(last, event->modifiers()); return;
    case Qt::Key_Space:
        if (event->modifiers() & Qt::ControlModifier) {
            MoveCaret(caret, Qt::ControlModifier);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
        // The dialog's keys: its default button, Cancel and the focus order.
        event->ignore();
        return;
    default: break;
    }
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!command && !text.isEmpty() && text.at(0).unicode() >= 32) {
        emit characterTyped(text.toUcs4().value(0));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- the picker -----------------------------------------------------------------------------

ARecordPickerDialog::ARecordPickerDialog(QWidget* parent, ADatabase* database, ADatabaseDoc* document,
                                         int templateId, std::uint32_t helpContext)
    : MDialog(templateId ? templateId : IDD_SELECT_RECORDS, parent, helpContext),
      m_database(database),
      m_document(document) {
    UseItemClass<ARecordPickerList>(IDC_PICKER_LIST);
}

ARecordPickerList* ARecordPickerDialog::PickerList() const { return Item<ARecordPickerList>(IDC_PICKER_LIST); }

bool ARecordPickerDialog::OnInitDialog() {
    MDialog::OnInitDialog();
    CenterOverOwner();
    if (ARecordPickerList* picker = PickerList()) {
        ADatabaseListBox& list = picker->List();
        list.SetDocument(m_document);
        list.SetDatabase(m_database);
        // Every record of the sorted view, resolved when a row is first drawn.
        const uint32_t count = m_database ? m_database->GetRecordCount() : 0;
        list.FillPositions(0, static_cast<int>(std::min<uint32_t>(count, kMaxListRows)));
        connect(picker, &ARecordPickerList::selectionChanged, this, [this] { UpdateOk(); });
        connect(picker, &ARecordPickerList::rowDoubleClicked, this, [this, picker](int row) {
            picker->List().SetSel(row, true);
            picker->viewport()->update();
            UpdateOk();
            OnOK();
        });
        connect(picker, &ARecordPickerList::characterTyped, this, [this](uint c) { OnCharacter(c); });
        picker->setFocus();
    }
    UpdateOk();
    return true;
}

void ARecordPickerDialog::CenterOverOwner() {
    if (m_ownerFrame.isEmpty()) return;
    QScreen* screen = QGuiApplication::screenAt(m_ownerFrame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // Not shown yet, the dialog has no frame: it will have one like the owner's.
    const QSize outer = isVisible() ? frameGeometry().size() : size().grownBy(m_ownerMargins);
    const QRect over = m_ownerFrame.translated(-area.topLeft());
    const MRect owner{over.left(), over.top(), over.left() + over.width(), over.top() + over.height()};
    if (const auto at = CenterWindowPosition(&owner, outer.width(), outer.height(), area.width(), area.height()))
        move(area.left() + at->x, area.top() + at->y);
}

void ARecordPickerDialog::UpdateOk() {
    ARecordPickerList* picker = PickerList();
    EnableItem(IDOK, picker && picker->List().GetSelectedCount() > 0);
}

void ARecordPickerDialog::OnCharacter(uint character) {
    ARecordPickerList* picker = PickerList();
    if (!picker || character == '\r' || character == '\b') return;
    const QString start = QString::fromUcs4(reinterpret_cast<const char32_t*>(&character), 1).toUpper();
    MPopupEditDialog editor(picker, start);
    if (editor.Run() == IDOK && !editor.GetText().isEmpty() && m_database) {
        ADatabaseListBox& list = picker->List();
        list.SetSel(-1, false);
        const uint32_t position = m_database->Locate(editor.GetText().toUtf8().constData());
        if (position == 0 || static_cast<int>(position) > list.GetRowCount()) {
            MessageBeep(0);
        } else {
            const int row = static_cast<int>(position) - 1;
            picker->ScrollToTop(row);
            list.SetSel(row, true);
            list.SetCaretIndex(row);
        }
        picker->viewport()->update();
        UpdateOk();
    }
    picker->setFocus();
}

bool ARecordPickerDialog::CopyPicked() {
    ARecordPickerList* picker = PickerList();
    return picker && CopyAddressesToClipboard(picker->List(), nullptr, m_layout.GetText());
}

void ARecordPickerDialog::OnOK() {
    ARecordPickerList* picker = PickerList();
    if (!picker || picker->List().GetSelectedCount() == 0) return;
    bool copied;
    {
        MWaitCursor wait;
        EnableItem(IDOK, false);
        EnableItem(IDCANCEL, false);
        copied = CopyPicked();
    }
    if (copied) {
        EndDialog(IDOK);
        return;
    }
    EnableItem(IDOK, true);
    EnableItem(IDCANCEL, true);
}

// ---- Hotkey Paste ---------------------------------------------------------------------------

AHotkeyPasteDialog::AHotkeyPasteDialog(QWidget* parent, ADatabase* database, ADatabaseDoc* document)
    : ARecordPickerDialog(parent, database, document, IDD_HOTKEY_PASTE, 3380) {}

bool AHotkeyPasteDialog::OnInitDialog() {
    ARecordPickerDialog::OnInitDialog();
    auto* layouts = Item<MComboBox>(IDC_HOTKEY_PASTE_LAYOUT);
    if (!layouts) return true;
    MWaitCursor wait;
    layouts->LoadItems(&theIniFile, kPasteFiltersSection);
    layouts->model()->sort(0);
    MStringHandle last(theIniFile.GetString(MString(IDS_PRODUCT_NAME).GetText(), kPasteFilterKey, ""));
    int at = -1;
    if (last && !last->IsEmpty()) {
        const QString prefix = ToQString(*last);
        for (int i = 0; i < layouts->count() && at < 0; ++i)
            if (layouts->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) at = i;
    }
    if (layouts->count() == 0) layouts->addItem(QString::fromUtf8(FindResourceString(IDS_DEFAULT_LAYOUT_NAME)));
    layouts->setCurrentIndex(at >= 0 ? at : 0);
    return true;
}

bool AHotkeyPasteDialog::CopyPicked() {
    ARecordPickerList* picker = PickerList();
    auto* layouts = Item<QComboBox>(IDC_HOTKEY_PASTE_LAYOUT);
    if (!picker) return false;
    const QByteArray name = layouts ? layouts->currentText().toUtf8() : QByteArray();
    theIniFile.WriteString(MString(IDS_PRODUCT_NAME).GetText(), kPasteFilterKey, name.constData());
    MString defaultText;
    BuildDefaultClipboardLayout(defaultText);
    return CopyAddressesToClipboard(picker->List(), PasteLayoutSection(name.constData()).GetText(), defaultText.GetText());
}
