#include "phonebook/ui/AListPane.h"

#include <algorithm>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QThread>

#include "database/ADatabase.h"
#include "foundation/MHotKey.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MIntlWatcher.h"
#include "foundation/ui/MFontStyle.h"
#include "foundation/ui/MDialogBuilder.h"
#include "foundation/ui/MPopupEditDialog.h"
#include "foundation/ui/MWindowUtil.h"
#include "foundation/ui/MHotKeyX11.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include "database/ADBFileSet.h"
#include "database/AUserRights.h"
#include "phonebook/ui/AAssignCategoriesDialog.h"
#include "phonebook/ui/ARecordTransferDialogs.h"
#include "phonebook/ui/AReplaceDialog.h"
#include "shell/ASettingsUpgrade.h"
#include "phonebook/ui/ASelectRangeDialog.h"
#include "phonebook/ui/AStepJobDialog.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

// How often the List window looks whether another program wrote to the database: a read of
// the tables' commit stamps, nothing more while nobody else writes.
constexpr int kOthersLookMs = 1000;


MProfileFont& NamesListFont() {
    static MProfileFont font(&theIniFile, ListProductSection().GetText(), "NamesListFont");
    return font;
}

// The rows' font when none is chosen: the small bold font.
QFont SmallBoldRowFont() {
    QFont font("DejaVu Sans", 8);
    font.setBold(true);
    return font;
}

// A last and first name side by side, in average characters of the rows' font.
constexpr int kNameCharacters = 28;
// The sizes of a stored font the rows take.
constexpr int kLeastPoints = 4;
constexpr int kMostPoints = 72;

struct MenuItem {
    int id;
    const char* text;
    bool available;  // false: its window belongs to another part of the program, not yet here
};

const MenuItem kPopupItems[] = {
    {kCmdListView, "&View...", true},
    {kCmdListFont, "F&ont...", true},
    {0, nullptr, true},
    {kCmdListFind, "&Find...", true},
    {kCmdListSearchPhones, "Search &Phone Numbers...", true},
    {kCmdListSearchFields, "Search &User Fields...", true},
    {kCmdListReplace, "R&eplace...", true},
    {kCmdListAssignCategories, "Ass&ign Categories...", true},
    {kCmdListLocate, "&Locate...", true},
    {0, nullptr, true},
    {kCmdListSelectRange, "Select Ran&ge...", true},
    {kCmdListSelectAll, "Select &All", true},
    {kCmdListDeselectAll, "De&select All", true},
    {0, nullptr, true},
    {kCmdCopyRecords, "Copy &Record(s)", true},
    {kCmdPasteRecords, "&Paste Record(s)", true},
    {kCmdListDeleteSelections, "&Delete Selections...", true},
};

constexpr std::uint32_t kWmCommand = 0x0111;

AListPane::HotkeyPasteRoutine& PasteRoutine() {
    static AListPane::HotkeyPasteRoutine routine;
    return routine;
}

}  // namespace

AListPane::AListPane(QWidget* parent) : QAbstractScrollArea(parent) {
    SetControlId(this, kListBoxControlId);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    m_view.SetHost(this);
    m_view.GetListBox().SetObserver(this);
    m_selectionTimer.setSingleShot(true);
    m_selectionTimer.setInterval(250);
    connect(&m_selectionTimer, &QTimer::timeout, this, [this] { FollowCaret(); });
    m_pasteTimer.setSingleShot(true);
    m_pasteTimer.setInterval(0);
    connect(&m_pasteTimer, &QTimer::timeout, this, [this] {
        // The paste's picker and its wait for the other program let events through: this
        // window stays until the paste has returned, as under any command of its menus.
        MLongCommand running;
        if (HotkeyPasteRoutine& run = PasteRoutine()) run(*this);
    });
    m_idleTimer.setInterval(20000);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_view.GetDocument()) m_view.GetDocument()->UseIdleTime();
    });
    m_othersTimer.setInterval(kOthersLookMs);
    connect(&m_othersTimer, &QTimer::timeout, this, [this] { MeetOtherPrograms(); });
    // The rows' dates are written in the formats of the settings in force.
    FollowIntlChanges(this, [this] { m_view.ShowDatesAgain(); });
    SetupFont();
    m_extendedSelect = theIniFile.GetBool(ListProductSection().GetText(), "ListExtendedSelect", true);
}

AListPane::~AListPane() {
    // The key's name goes with the window, so the next List window can register it again.
    TheHotKeyManager().RemoveWindowHotKeys(this);
    m_pasteTimer.stop();
    m_selectionTimer.stop();
    m_idleTimer.stop();
    m_othersTimer.stop();
    m_view.GetListBox().SetObserver(nullptr);
    m_view.OnDestroy();
}

void AListPane::Attach(ADatabaseDoc* document) {
    m_view.OnInitialUpdate(document);
    m_othersTimer.start();
    RegisterPasteHotkey();
    m_idleTimer.start();
}

void AListPane::MeetOtherPrograms() {
    ADatabaseDoc* document = m_view.GetDocument();
    if (!document) return;
    // Only where the program stands between commands: no command, script, question, dialog or
    // menu is under way, and no button is held over the list. The refresh then never comes
    // inside another's loop, and what it raises itself (a call range found empty says so)
    // cannot bring it back, since the change it met is met.
    if (MLongCommand::Running() > 0 || MScriptCommand::Running() || QThread::currentThread()->loopLevel() > 1 ||
        QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
        QApplication::mouseButtons() != Qt::NoButton || m_dragSelecting)
        return;
    // The end of the program asked while a message of the refresh is up waits for it.
    MLongCommand running;
    document->MeetOtherPrograms();
}

void AListPane::FollowCaret() {
    // The Record window follows the caret between commands only. Its save question would
    // otherwise come up inside a command's own question or dialog (a click on a row just
    // before a command that saves first asked "Save changes?" twice, one box over the other,
    // and the one beneath was about a record already saved), or under an open menu. It waits
    // for them to end, and follows then.
    if (MLongCommand::Running() > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        m_selectionTimer.start();
        return;
    }
    m_view.SyncRecordWindow();
}

void AListPane::SetHotkeyPasteRoutine(HotkeyPasteRoutine routine) { PasteRoutine() = std::move(routine); }

void AListPane::RegisterPasteHotkey() {
    TheHotKeyManager().RemoveWindowHotKeys(this);
    const char* name = FindResourceString(IDS_PASTE_HOTKEY_NAME);
    auto value = static_cast<uint32_t>(MProfileLong(&theIniFile, IDS_PRODUCT_NAME, IDS_KEY_HK_PASTE, 0x10050050).Get());
    if (value == 0) {
        TheHotKeyManager().ClearFailure(name);
        return;
    }
    AddWindowHotKey(this, kWmCommand, kCmdHotkeyPaste, 0, value, name);
}

void AListPane::OnHotkeyPaste() { m_pasteTimer.start(); }

bool AListPane::OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::uint32_t) {
    if (message != kWmCommand || wParam != static_cast<std::uint32_t>(kCmdHotkeyPaste)) return false;
    OnHotkeyPaste();
    return true;
}

void AListPane::SetupFont() {
    MProfileFont& stored = NamesListFont();
    // Read again from the file: the setting object holds what it read last, and a font just
    // chosen must show at once, not at the next start.
    stored.SetSection(ListProductSection().GetText(), true);
    QFont font;
    if (stored.IsSet() && *stored.GetFaceName()) {
        font = QFont(QString::fromUtf8(stored.GetFaceName()));
        // A size no font dialog gives (a hand-edited file) is taken as the nearest it gives:
        // the List window's rows follow the font.
        if (stored.GetPointSize() > 0) font.setPointSize(std::clamp<int>(stored.GetPointSize(), kLeastPoints, kMostPoints));
        font.setBold(stored.GetLogFont().lfWeight >= 600);
        font.setItalic(stored.GetLogFont().lfItalic != 0);
    } else {
        font = SmallBoldRowFont();
    }
    m_font = font;
    QFontMetrics metrics(m_font);
    m_rowHeight = metrics.ascent() + metrics.descent() + 2;
    m_view.GetListBox().GetColumns().SetCharacterWidths(MDialogUnits::ForFont(m_font).baseX,
                                                        MDialogUnits::ForFont(SmallBoldRowFont()).baseX);
    updateGeometry();
    m_view.GetListBox().ForgetLastDrawn();
    UpdateScrollRange();
    viewport()->update();
}

void AListPane::ChooseFont() {
    bool ok = false;
    // The dialog opens on the list's font in its own style.
    QFont chosen = QFontDialog::getFont(&ok, FontWithStyleName(m_font, m_font.styleName()), this, QString(),
                                        QFontDialog::DontUseNativeDialog);
    if (!ok) return;
    ClearListCache();
    MLogFont log;
    const QByteArray face = chosen.family().toUtf8();
    Utf8CopyField(log.lfFaceName, sizeof log.lfFaceName, std::string_view(face.constData(), static_cast<size_t>(face.size())));
    log.lfHeight = -QFontMetrics(chosen).height();
    log.lfWeight = chosen.bold() ? 700 : 400;
    log.lfItalic = chosen.italic() ? 1 : 0;
    if (!face.isEmpty()) {
        NamesListFont().Set(log, 0, chosen.styleName().toUtf8().constData(), chosen.pointSize());
    } else {
        NamesListFont().Clear();
    }
    SetupFont();
}

QSize AListPane::sizeHint() const {
    // Room for a last and first name in the rows' own font, past the record rows' indent; but
    // no wider than the columns leave the first one alone (with or without the scroll bar), so
    // that a second column does not cut the names it made room for.
    const int scrollBar = verticalScrollBar()->sizeHint().width();
    int text = kNameCharacters * MDialogUnits::ForFont(m_font).baseX + 8;
    const int single = m_view.GetListBox().GetColumns().GetWidestSingleColumn() - scrollBar;
    if (single >= text * 3 / 4) text = std::min(text, single);
    return {text + scrollBar + 2 * frameWidth(), QAbstractScrollArea::sizeHint().height()};
}

int AListPane::VisibleRows() const { return qMax(1, viewport()->height() / qMax(1, m_rowHeight)); }

int AListPane::RowAt(int y) const {
    int row = verticalScrollBar()->value() + y / qMax(1, m_rowHeight);
    return row < m_view.GetListBox().GetRowCount() ? row : -1;
}

void AListPane::UpdateScrollRange() {
    int rows = m_view.GetListBox().GetRowCount();
    m_view.GetListBox().SetPageRows(VisibleRows());
    verticalScrollBar()->setPageStep(VisibleRows());
    verticalScrollBar()->setRange(0, qMax(0, rows - VisibleRows()));
}

void AListPane::FollowTopIndex() {
    // The list's own top row is shown; the scroll bar's moves on the way are not the user's.
    const QScopedValueRollback following(m_followingList, true);
    const int top = m_view.GetListBox().GetTopIndex();
    UpdateScrollRange();
    verticalScrollBar()->setValue(top);
}

void SelectForCaret(ADatabaseListBox& list, int& anchor, int row, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ShiftModifier) {
        if (anchor < 0) anchor = list.GetCaretIndex() >= 0 ? list.GetCaretIndex() : row;
        if (!(modifiers & Qt::ControlModifier)) list.SetSel(-1, false);
        list.SetSelRange(anchor, row, true);
    } else if (modifiers & Qt::ControlModifier) {
        list.SetSel(row, !list.GetSel(row));
        anchor = row;
    } else {
        list.SetSel(-1, false);
        list.SetSel(row, true);
        anchor = row;
    }
    list.SetCaretIndex(row);
}

void PaintListRows(QPainter& painter, ADatabaseListBox& list, const QPalette& pal, int first, int rowHeight, QSize area,
                   bool focused) {
    const int width = area.width();
    list.GetColumns().Layout(width);
    int count = list.GetRowCount();
    MString t[3];
    for (int i = 0; first + i < count && i * rowHeight < area.height(); ++i) {
        int row = first + i;
        QRect rect(0, i * rowHeight, width, rowHeight);
        bool caption = list.IsCaption(row);
        bool selected = !caption && list.GetSel(row);
        QColor back = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
        if (caption) {
            // Captions never show as selected: highlight text colours turned around.
            back = pal.color(QPalette::HighlightedText);
            text = pal.color(QPalette::Highlight);
        } else if (selected) {
            back = pal.color(QPalette::Highlight);
            text = pal.color(QPalette::HighlightedText);
        }
        painter.fillRect(rect, back);
        painter.setPen(text);
        list.GetRowTexts(row, t[0], t[1], t[2]);
        int indent = caption ? 2 : list.GetTextIndent();
        int starts[3] = {indent, list.GetColumns().GetColumn2Start(), list.GetColumns().GetColumn3Start()};
        int ends[3] = {starts[1], starts[2], width};
        if (caption) ends[0] = width;
        for (int c = 0; c < 3; ++c) {
            if (t[c].IsEmpty() || starts[c] >= width) continue;
            QRect cell(starts[c], rect.top(), qMax(0, ends[c] - starts[c]), rect.height());
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(t[c]));
        }
        if (row == list.GetCaretIndex() && focused) {
            painter.setPen(QPen(text, 1, Qt::DotLine));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
}

void AListPane::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(m_font);
    PaintListRows(painter, m_view.GetListBox(), palette(), verticalScrollBar()->value(), m_rowHeight, viewport()->size(),
                  hasFocus());
}

QImage AListPane::Render() {
    QImage image(size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    render(&image);
    return image;
}

void AListPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void AListPane::scrollContentsBy(int, int) {
    // Scrolled by the user (or the window grew past the last rows): the list's top row is
    // where the window shows it, so that a refill keeps the rows in sight that the user saw.
    if (!m_followingList) m_view.GetListBox().NoteTopIndex(verticalScrollBar()->value());
    viewport()->update();
}

void AListPane::MoveCaret(int row, Qt::KeyboardModifiers modifiers) {
    ADatabaseListBox& list = m_view.GetListBox();
    if (row < 0 || row >= list.GetRowCount()) return;
    SelectForCaret(list, m_anchor, row, modifiers);
    list.GetSelectedCount();  // captions never stay selected
    viewport()->update();
    m_view.UpdateStatusText();
    m_view.OnListSelChange();
}

void AListPane::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton) return;
    int row = RowAt(event->position().toPoint().y());
    if (row < 0) return;
    if (!m_extendedSelect) {
        // Each click turns its row's selection around; the others stay as they are.
        ADatabaseListBox& list = m_view.GetListBox();
        list.SetSel(row, !list.GetSel(row));
        MoveCaretOnly(row);
        return;
    }
    MoveCaret(row, event->modifiers());
    m_dragSelecting = true;
    m_dragModifiers = event->modifiers() & Qt::ControlModifier;
}

void AListPane::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragSelecting || !(event->buttons() & Qt::LeftButton)) return;
    ADatabaseListBox& list = m_view.GetListBox();
    const int count = list.GetRowCount();
    if (count == 0) return;
    // Above or below the rows the list scrolls on, one row per move.
    const int y = event->position().toPoint().y();
    int row = y < 0 ? verticalScrollBar()->value() - 1 : RowAt(y);
    if (row < 0) row = y < 0 ? 0 : count - 1;
    row = qBound(0, row, count - 1);
    if (row == list.GetCaretIndex()) return;
    MoveCaret(row, Qt::ShiftModifier | m_dragModifiers);
}

void AListPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragSelecting = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void AListPane::MoveCaretOnly(int row) {
    ADatabaseListBox& list = m_view.GetListBox();
    if (row < 0 || row >= list.GetRowCount()) return;
    m_anchor = row;
    list.SetCaretIndex(row);
    list.GetSelectedCount();  // captions never stay selected
    viewport()->update();
    m_view.UpdateStatusText();
    m_view.OnListSelChange();
}

void AListPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && RowAt(event->position().toPoint().y()) >= 0) m_view.OnListDblClk();
}

void AListPane::keyPressEvent(QKeyEvent* event) {
    ADatabaseListBox& list = m_view.GetListBox();
    int caret = list.GetCaretIndex();
    int last = list.GetRowCount() - 1;
    if (!m_extendedSelect) {
        // Without extended selection the keys move only the caret; the space bar turns the
        // caret row's selection around.
        int row = -1;
        switch (event->key()) {
        case Qt::Key_Up: row = qMax(0, caret - 1); break;
        case Qt::Key_Down: row = qMin(last, caret + 1); break;
        case Qt::Key_PageUp: row = qMax(0, caret - VisibleRows()); break;
        case Qt::Key_PageDown: row = qMin(last, caret + VisibleRows()); break;
        case Qt::Key_Home: row = 0; break;
        case Qt::Key_End: row = last; break;
        case Qt::Key_Space:
            if (caret >= 0) list.SetSel(caret, !list.GetSel(caret));
            row = caret;
            break;
        default: break;
        }
        if (row >= 0 || event->key() == Qt::Key_Space) {
            MoveCaretOnly(row);
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Up: MoveCaret(qMax(0, caret - 1), event->modifiers()); return;
    case Qt::Key_Down: MoveCaret(qMin(last, caret + 1), event->modifiers()); return;
    case Qt::Key_PageUp: MoveCaret(qMax(0, caret - VisibleRows()), event->modifiers()); return;
    case Qt::Key_PageDown: MoveCaret(qMin(last, caret + VisibleRows()), event->modifiers()); return;
    case Qt::Key_Home: MoveCaret(0, event->modifiers()); return;
    case Qt::Key_End: MoveCaret(last, event->modifiers()); return;
    case Qt::Key_Delete:
        if (m_view.IsCommandEnabled(kCmdListDeleteSelections)) m_view.OnListDeleteSelections();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: m_view.OnCharToItem('\r'); return;
    case Qt::Key_Backspace: m_view.OnCharToItem('\b'); return;
    case Qt::Key_Escape:
    case Qt::Key_Tab: event->ignore(); return;
    default: break;
    }
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_L) {
        if (m_view.IsCommandEnabled(kCmdListLocate)) m_view.OnListLocate();
        return;
    }
    // Keys held with Control or Alt are commands, never typed text.
    QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!command && !text.isEmpty() && text.at(0).unicode() >= 32) {
        m_view.OnCharToItem(text.toUcs4().value(0));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

QMenu* AListPane::BuildContextMenu() {
    auto* menu = new QMenu(this);
    bool readOnly = false;
    for (const MenuItem& item : kPopupItems) {
        if (!item.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        // The search dialogs belong to the main window, Choose List View to the document's
        // dialogs: without them the items stay off.
        bool reachable = true;
        if (item.id == kCmdListFind || item.id == kCmdListSearchPhones || item.id == kCmdListSearchFields)
            reachable = searchDialogSink != nullptr;
        if (item.id == kCmdListView) reachable = m_view.GetDocument() && m_view.GetDocument()->CanChooseListView();
        action->setEnabled(item.available && reachable && m_view.IsPopupItemEnabled(item.id) &&
                           (item.id != kCmdListLocate || m_view.IsCommandEnabled(kCmdListLocate)));
        int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    (void)readOnly;
    return menu;
}

void AListPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Coming back to the list shows its selection count again (the first focus of a new
    // window is its filling's, which wrote the line already).
    if (m_firstFocus) {
        m_firstFocus = false;
        return;
    }
    // The main window coming back to the front (after a command's dialog or message, or from
    // another program) leaves the keyboard where it was: what the line says meanwhile (a
    // deletion's confirmation) stays.
    if (event->reason() == Qt::ActiveWindowFocusReason) return;
    m_view.UpdateStatusText();
}

void AListPane::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildContextMenu();
    {
        // The menu and the command it runs let events through: the program's end waits for
        // them, as for a command of the main window's menus.
        MLongCommand running;
        menu->exec(event->globalPos());
    }
    menu->deleteLater();
}

void AListPane::RunCommand(int id) {
    switch (id) {
    case kCmdListSelectAll: m_view.OnListSelectAll(); break;
    case kCmdListDeselectAll: m_view.OnListDeselectAll(); break;
    case kCmdListSelectRange: m_view.OnListSelectRange(); break;
    case kCmdListDeleteSelections:
    case kCmdListDelete: m_view.OnListDeleteSelections(); break;
    case kCmdListFont: ChooseFont(); break;
    case kCmdListLocate: m_view.OnListLocate(); break;
    case kCmdListView: m_view.OnListView(); break;
    case kCmdListFind:
    case kCmdListSearchPhones:
    case kCmdListSearchFields:
        if (searchDialogSink) searchDialogSink(id);
        break;
    case kCmdListReplace: OnListReplace(); break;
    case kCmdListAssignCategories: OnListAssignCategories(); break;
    case kCmdViewPendingCalls: m_view.OnViewPendingCalls(); break;
    case kCmdViewRecentCategories: m_view.OnViewRecentCategories(); break;
    case kCmdViewAllCategories: m_view.OnViewAllCategories(); break;
    case kCmdViewByLastName: m_view.OnViewByLastName(); break;
    case kCmdViewByCompany: m_view.OnViewByCompany(); break;
    case kCmdListFirst: m_view.OnListFirst(); break;
    case kCmdListLast: m_view.OnListLast(); break;
    case kCmdCopyAddresses:
        if (m_view.IsCommandEnabled(id)) ADatabaseView::theAddressCopy(m_view);
        break;
    case kCmdCopyRecords: m_view.OnListCopyRecords(); break;
    case kCmdPasteRecords: m_view.OnListPasteRecords(); break;
    default: break;
    }
    viewport()->update();
}

void AListPane::OnListReplace() {
    ADatabaseDoc* document = m_view.GetDocument();
    if (!m_view.GetListDatabase() || !IsPopupItemEnabledForWriting()) return;
    if (document && !document->SaveModified()) return;
    AReplaceDialog dialog(this, m_view);
    dialog.DoModal();
    if (dialog.IsChanged() && document) document->UpdateAllViews(kHintRecordsInserted);
}

void AListPane::OnListAssignCategories() {
    ADatabaseDoc* document = m_view.GetDocument();
    if (!m_view.GetListDatabase() || !IsPopupItemEnabledForWriting()) return;
    if (document && !document->SaveModified()) return;
    AAssignCategoriesDialog dialog(this, &m_view);
    dialog.DoModal();
    viewport()->update();
}

bool AListPane::IsPopupItemEnabledForWriting() const { return !CurrentRights().IsReadOnly(); }

// ---- AListViewHost ----

void AListPane::SetStatusText(const char* text) {
    m_status = QString::fromUtf8(text);
    if (statusSink) statusSink(m_status);
}

void AListPane::SetCaption(const char* text) {
    setWindowTitle(QString::fromUtf8(text));
    if (captionSink) captionSink(windowTitle());
}

void AListPane::SetAlphabetBar(std::string_view letter) {
    if (alphabetSink) alphabetSink(QString::fromUtf8(letter.data(), static_cast<qsizetype>(letter.size())));
}

bool AListPane::StartSelectionTimer() {
    m_selectionTimer.start();
    return true;
}

void AListPane::StopSelectionTimer() { m_selectionTimer.stop(); }

void AListPane::RepaintMainWindow() {
    if (QWidget* top = window()) PaintNow(top);
}

void AListPane::EnableMainWindow(bool enable) {
    if (enable) {
        if (!m_mainWindowHolds.empty()) m_mainWindowHolds.pop_back();
        return;
    }
    QWidget* top = window();
    if (!top || top == this) return;
    m_mainWindowHolds.emplace_back(top);
}

bool AListPane::EditLocateText(MString& text) {
    // The library's one-line editor over the list; the keys typed on reach it however fast.
    MPopupEditDialog editor(this, ToQString(text));
    if (editor.Run() != IDOK) return false;
    text = editor.GetText().toUtf8().constData();
    return true;
}

bool AListPane::RunSelectRange(int count, int& from, int& to, bool& keep) {
    ASelectRangeDialog dialog(this, count);
    if (dialog.DoModal() != IDOK) return false;
    from = dialog.GetFrom();
    to = dialog.GetTo();
    keep = dialog.GetKeep();
    return true;
}

bool AListPane::RunStepJob(AStepJob& job, const char* caption, const char* text) {
    AStepJobDialog dialog(this, job, QString::fromUtf8(caption), QString::fromUtf8(text));
    return dialog.DoModal() == IDOK;
}

// ---- AListBoxObserver ----

void AListPane::OnRowsReset() {
    m_anchor = -1;
    FollowTopIndex();
    viewport()->update();
}

void AListPane::OnRowRemoved(int) {
    FollowTopIndex();
    viewport()->update();
}

void AListPane::OnRepaint() { viewport()->update(); }

void AListPane::OnTopIndex(int) { FollowTopIndex(); }

// ---- the record clipboard and the Restore question ----

bool AListPane::ClipboardHasRecords() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromStdString(GetRecordClipboardFormat()));
}

bool AListPane::SetRecordClipboard(const std::string& block) {
    auto* data = new QMimeData;
    data->setData(QString::fromStdString(GetRecordClipboardFormat()), QByteArray(block.data(), static_cast<qsizetype>(block.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

bool AListPane::GetRecordClipboard(std::string& block) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QString type = QString::fromStdString(GetRecordClipboardFormat());
    if (!data || !data->hasFormat(type)) return false;
    // Another program's bytes: the reader checks every length against them.
    const QByteArray bytes = data->data(type);
    block.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

int AListPane::ChooseRestoreMode() { return RunRestoreDialog(this); }
