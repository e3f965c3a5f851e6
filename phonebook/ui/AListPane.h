#pragma once
// The List window's pane: a list of owner-painted rows of one height over the List window's
// logic (ADatabaseView). Only the rows on the screen are resolved and painted; the three
// columns, caption rows that cannot be selected, extended selection with the mouse and keys,
// type-ahead into Locate, the 250 ms follow-up of the Record window, the engine's idle timer,
// the font setting and the right-button menu live here.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "foundation/ui/MCommandReceiver.h"
#include "foundation/ui/MMainWindowLock.h"
#include "phonebook/ADatabaseListBox.h"
#include "phonebook/ADatabaseView.h"

class QMenu;
class QPainter;

// Paints the rows of `list` from row `first` down into an area of that size, as the List
// window shows them: three columns, captions, selection and the caret's frame when focused.
void PaintListRows(QPainter& painter, ADatabaseListBox& list, const QPalette& palette, int first, int rowHeight,
                   QSize area, bool focused);

// Moves the caret of `list` to `row` and changes the selection as a click or a caret key with
// these modifiers does in an extended-selection list: Shift spans from the anchor, Ctrl
// toggles one row, neither selects that row alone. `anchor` is the span's fixed end.
void SelectForCaret(ADatabaseListBox& list, int& anchor, int row, Qt::KeyboardModifiers modifiers);

inline constexpr int kListBoxControlId = 1273;
inline constexpr int kTimerSelection = 12;
inline constexpr int kTimerIdle = 16;
inline constexpr int kTimerHotkeyPaste = 15;

class AListPane : public QAbstractScrollArea, public AListViewHost, public AListBoxObserver, public MCommandReceiver {
    Q_OBJECT
public:
    explicit AListPane(QWidget* parent = nullptr);
    ~AListPane() override;

    ADatabaseView& View() { return m_view; }
    // Binds the pane to a document (its first update).
    void Attach(ADatabaseDoc* document);

    // The rows' font: "NamesListFont" when set, else the small bold font.
    void SetupFont();
    // The Font... command.
    void ChooseFont();
    int RowHeight() const { return m_rowHeight; }
    // Wide enough for a last and first name in the rows' font.
    QSize sizeHint() const override;
    const QFont& RowFont() const { return m_font; }
    int VisibleRows() const;
    // Paints the list into an image (for the window's picture in tests and the benchmark).
    QImage Render();

    // The right-button menu with its enabling; the caller shows or inspects it.
    QMenu* BuildContextMenu();
    void RunCommand(int id);

    // Where status texts and the caption go (the main window installs its own).
    std::function<void(const QString&)> statusSink;
    std::function<void(const QString&)> captionSink;
    // The letter the alphabet bar shows pressed (one character).
    std::function<void(const QString&)> alphabetSink;
    // The main window's modeless search dialogs (Find, Search Phone Numbers, Search User
    // Fields), opened or focused for this List window.
    std::function<void(int)> searchDialogSink;
    QString LastStatus() const { return m_status; }

    // ---- AListViewHost ----
    void SetStatusText(const char* text) override;
    void SetCaption(const char* text) override;
    void SetAlphabetBar(std::string_view letter) override;
    bool StartSelectionTimer() override;
    void StopSelectionTimer() override;
    void RepaintMainWindow() override;
    void EnableMainWindow(bool enable) override;
    bool EditLocateText(MString& text) override;
    bool RunSelectRange(int count, int& from, int& to, bool& keep) override;
    bool RunStepJob(AStepJob& job, const char* caption, const char* text) override;
    bool ClipboardHasRecords() override;
    bool SetRecordClipboard(const std::string& block) override;
    bool GetRecordClipboard(std::string& block) override;
    int ChooseRestoreMode() override;

    // ---- AListBoxObserver ----
    void OnRowsReset() override;
    void OnRowRemoved(int row) override;
    void OnRepaint() override;
    void OnTopIndex(int row) override;

    QTimer& SelectionTimer() { return m_selectionTimer; }

    // ---- the paste hot key ----
    // Registers the paste hot key ("HKPaste", none for 0) for this window in place of its
    // earlier one. Runs at the first update and after the Preferences sheet.
    void RegisterPasteHotkey();
    // What a press of the paste hot key does, installed by the part that pastes into other
    // programs; it runs after the key's message has been handled (timer 15). Without one a
    // press does nothing.
    using HotkeyPasteRoutine = std::function<void(AListPane& list)>;
    static void SetHotkeyPasteRoutine(HotkeyPasteRoutine routine);
    void OnHotkeyPaste();
    QTimer& HotkeyPasteTimer() { return m_pasteTimer; }
    // WM_COMMAND 1265 from the hot key.
    bool OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnListReplace();
    void OnListAssignCategories();
    // Replace and Assign Categories change records: never for a read-only user.
    bool IsPopupItemEnabledForWriting() const;
    int RowAt(int y) const;
    void UpdateScrollRange();
    // The scroll bar to the list's top row.
    void FollowTopIndex();
    void MoveCaret(int row, Qt::KeyboardModifiers modifiers);
    // The caret moves to the row (which the list scrolls into view); the selection stays as
    // it is.
    void MoveCaretOnly(int row);
    // What another program wrote meanwhile, met once the program stands between commands.
    void MeetOtherPrograms();
    // The wait after the caret moved is over: the Record window shows the caret's record, once
    // no command, dialog or menu is under way.
    void FollowCaret();

    ADatabaseView m_view;
    QFont m_font;
    int m_rowHeight = 16;
    int m_anchor = -1;
    // "ListExtendedSelect": ranges with Shift, Ctrl and dragging; off, a click toggles a row.
    bool m_extendedSelect = true;
    // A drag with the left button held extends the selection from the anchor (Ctrl held at
    // the press keeps the rows selected before).
    bool m_dragSelecting = false;
    Qt::KeyboardModifiers m_dragModifiers;
    QTimer m_selectionTimer;
    QTimer m_idleTimer;
    QTimer m_pasteTimer;
    // Looks, between commands, whether another program wrote to the database.
    QTimer m_othersTimer;
    QString m_status;
    // EnableMainWindow(false) holds the main window disabled, (true) gives the last hold back.
    std::vector<MMainWindowLock> m_mainWindowHolds;
    bool m_firstFocus = true;
    // While the scroll bar follows the list's top row (not the user).
    bool m_followingList = false;
};
