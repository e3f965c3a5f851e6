#pragma once
// The main window: toolbar and alphabet bar at the top, the information line at the bottom,
// between them the places of the List and Record panes with a divider; menus, accelerators,
// the program-level commands and the update of every command's state.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shell/ACommandState.h"
#include "foundation/ui/MCommandReceiver.h"
#include "shell/ui/ACommandTarget.h"

class AStatusBar;
class MDivider;
class MToolBar;
class AWmCloseDuringRun;
class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

class AMainFrame : public QMainWindow, public MCommandReceiver {
    Q_OBJECT
public:
    AMainFrame();
    ~AMainFrame() override;

    // ---- bars -------------------------------------------------------------------------------
    MToolBar* Toolbar() const { return m_toolbar; }
    MToolBar* AlphabetBar() const { return m_alphabet; }
    AStatusBar* StatusBar() const { return m_status; }
    void SetStatusText(const QString& text);
    // A file's path followed by `words`, by the rule of every shown path.
    void SetStatusPathText(const QString& path, const QString& words);
    void SetStatusMessage(int stringId);
    // The command's hint in the information line for 5000 ms (0 ends a hint at once).
    void ShowCommandHint(int commandId);
    void SetAlphabetBarState(bool enabled, bool letterMode, const QString& letter);
    // The checked alphabet button (0: none).
    int CheckedAlphabetButton() const;
    void RestoreControlBars();

    // ---- panes ------------------------------------------------------------------------------
    // The List and Record windows take their places here (null: the window went).
    void SetListPane(QWidget* pane);
    void SetRecordPane(QWidget* pane);
    QWidget* ListPane() const { return m_listPane; }
    QWidget* RecordPane() const { return m_recordPane; }
    // The place of the panes: the List window's place, the divider and the Record window's
    // place, side by side or stacked ("DisplayHorizontal").
    QWidget* Panes() const { return m_panes; }
    // The bar between the two panes (null unless both are there).
    MDivider* Divider() const;
    bool PanesStacked() const;
    // The caption line shown above a pane (its window title).
    QString PaneCaption(QWidget* pane) const;
    // The pane (List or Record window) the person works in: the one that had the keyboard
    // last, else the Record window, opened last; null without panes.
    QWidget* ActivePane() const;
    // Makes a pane (ListPane or RecordPane) the active one: it gets the keyboard, and while
    // the other is maximised it takes that place.
    void ActivatePane(QWidget* pane);
    // The Window menu's entries of the open windows, in the order they were opened ("&1 List",
    // "&2 Record - ..."), the active one checked, have the ids from this one on.
    static constexpr int kFirstWindowEntry = 0xFF00;
    // A pane's place (the frame around it) takes the whole client area, or both show again;
    // "MDIZoomed" keeps the state for the next open.
    void MaximizePane(QWidget* host);
    void RestorePanes();
    bool IsPaneMaximized(QWidget* host) const;
    // The keyboard goes to the pane: to its last focused field, else its first that takes it.
    void FocusPane(QWidget* pane);

    // ---- title and state --------------------------------------------------------------------
    // The open database (path and description), for the title; empty path: none.
    void SetDatabase(const QString& path, const QString& description);
    void UpdateTitle();
    void EnableControls(bool enable);

    // ---- commands ---------------------------------------------------------------------------
    QAction* Action(int commandId) const;
    // Runs a command as a menu item or button would (only when it is enabled).
    bool RunCommand(int commandId);
    // Re-evaluates every command's enabled and checked state.
    void UpdateCommands();
    // The state the command rules see.
    AFrameState CurrentState() const;
    // Commands whose windows exist in this build; the others stay disabled.
    static bool IsCommandBuilt(int commandId);

    // A command that the application object answers (File New, Open, ... with no database).
    void SetApplicationCommand(std::function<bool(int)> handler) { m_appCommand = std::move(handler); }

    // The List view, the Record view and the document register here while they exist (null
    // removes them). Commands the frame's rules give to a view go to that view only; the others
    // are offered to the document, then to the application and the frame.
    enum class TargetSlot { ListView, RecordView, Document };
    void SetCommandTarget(TargetSlot slot, ACommandTarget* target);
    ACommandTarget* CommandTarget(TargetSlot slot) const;
    // Every target's QueryClose; false when one of them keeps the program open.
    bool QueryCloseTargets();
    // Ends the program without asking anything (a signal): unsaved work is saved where it can
    // be and dropped where not (each target's SaveForProgramEnd), then the window closes. While
    // the close's own question is up, the question is closed as cancelled and that close goes
    // on without asking.
    void EndWithoutAsking();
    // The close of the main window as File > Exit, a script's exit and the window manager ask
    // for it; false when it did not close (now). While the close's own question is up, the
    // request is kept and served once the question is answered: the close then goes on, or,
    // after Cancel, is asked again, once however many requests came meanwhile. A request that
    // comes while a close is already on its way from the event loop (asked again after an
    // answer, or put off under a command) is served by that close.
    bool RequestClose();
    // The same request from where the window may not close now (a native event, a command's
    // handler, the return of a command the end waited for): the close comes from the event
    // loop; requests until then are one.
    void PostClose();

    // ---- recent files --------------------------------------------------------------------------
    // The File menu's entries of the databases opened last, in this order (their menu texts),
    // above Exit; their commands are 57616 and on, answered by the application object.
    void SetRecentFiles(const QStringList& menuTexts);
    QList<QAction*> RecentFileActions() const;

    // ---- global hot keys ----------------------------------------------------------------------
    // Registers the dial ("HKDial") and activate ("HKActivate") hot keys for this window.
    void RegisterHotKeys();
    // Shows in the information line, once each, the hot keys another program holds.
    void ReportHotKeyProblems();
    // The dial hot key (command 1240): the program in front copies its selection (timer 1),
    // half a second later the clipboard's text is dialled (timer 2).
    void OnDialSelection();
    // The activate hot key (command 1292): the window comes to the front (timer 3).
    void OnActivateHotKey();
    // Dials the number through the routine the telephony part installs; without one the
    // information line says that dialling is not available, and the answer is false.
    using DialRoutine = std::function<bool(const QString& number)>;
    void SetDialRoutine(DialRoutine routine) { m_dialRoutine = std::move(routine); }
    bool DialNumber(const QString& number);
    // Stops the call of the dial routine's open Dial dialog (nothing when none is open).
    void SetHangUpRoutine(std::function<void()> routine) { m_hangUpRoutine = std::move(routine); }
    void HangUp();
    // Commands whose windows another part of the program carries out (telephony's): they count
    // as built, and the frame runs them through `handler`.
    void AddCommandHandler(const std::vector<int>& ids, const std::function<bool(int)>& handler);
    // Messages of the hot keys: WM_COMMAND with the command id.
    bool OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) override;
    // The buttons of the toolbar take their commands' states from the menu items.
    bool OnUpdateCommandUI(int commandId, MCmdUI& ui) override;
    // The short name of a command, which a toolbar's tool hint shows.
    int GetMenuStringId(int commandId) override;

    // ---- help ---------------------------------------------------------------------------------
    // Runs a Help menu command; false for any other command.
    bool OnHelpCommand(int commandId);

signals:
    void frameClosing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    QAction* MakeAction(int id, const QString& text, const QKeySequence& shortcut = {});
    void CreateMainToolbar();
    void CreateAlphabetBar();
    // Builds the alphabet bar again when the country of the settings asks for other letters.
    void FollowAlphabetCountry();
    void DestroyBar(MToolBar*& bar);
    // A bar's notice: the button under the mouse names its command in the information line.
    void OnBarSelect(int commandId, int code);
    void PlaceBars();
    void OnCommand(int id);
    void OnToolbars();
    void OnToggleAlphabet();
    void OnToggleStatusBar();
    void OnTile(bool horizontal);
    void UpdatePanes();
    QWidget* HostPane(QWidget* pane, QPointer<QWidget>& host);
    // A pane's place joins the place of the panes.
    void AdoptPane(QWidget* host);
    // The pane caption's system menu: Restore, Move (never), Maximize, Close (the List window
    // only), Next, and for the Record window its Font.
    void FillPaneMenu(QMenu* menu, QWidget* host, bool isList);
    void ClosePane(QWidget* host, bool isList);
    void FocusOtherPane(QWidget* host);
    // The Window menu's list of the open windows, made anew each time the menu opens.
    void FillWindowList();
    void UpdatePaneButtons();
    void ReleasePane(QPointer<QWidget>& pane, QPointer<QWidget>& host);
    // The List window's width side by side when none is stored: what the pane asks for.
    int DefaultListWidth(int baseX) const;
    // Places the panes and the divider in their place: the List window keeps its stored
    // width (height), the Record window takes the rest; a maximised pane takes it all.
    void PlacePanes();
    // The width (stacked: height) the Record window's place keeps however far the List window
    // reaches: one caption button (stacked: its caption line) inside the place's frame.
    int RecordStrip(bool stacked) const;
    void OnDividerMoved();
    QWidget* FocusedEdit() const;

    std::map<int, QAction*> m_actions;
    QMenu* m_fileMenu = nullptr;
    QList<QAction*> m_recentActions;
    QMenu* m_windowMenu = nullptr;
    QList<QAction*> m_windowActions;
    // The pane's place that had the keyboard last.
    QPointer<QWidget> m_activeHost;
    MToolBar* m_toolbar = nullptr;
    MToolBar* m_alphabet = nullptr;
    // The string of the letters the alphabet bar was built with.
    int m_alphabetLetters = 0;
    AStatusBar* m_status = nullptr;
    QWidget* m_barHost = nullptr;
    QWidget* m_statusHost = nullptr;
    QStackedWidget* m_client = nullptr;
    QWidget* m_emptyClient = nullptr;
    QWidget* m_panes = nullptr;
    QPointer<MDivider> m_divider;
    // The widget that had the keyboard before a menu took it (Alt+E): the Edit menu's
    // commands are still that field's.
    QPointer<QWidget> m_focusBeforeMenu;
    QPointer<QWidget> m_listPane;
    QPointer<QWidget> m_recordPane;
    QPointer<QWidget> m_listHost;
    QPointer<QWidget> m_recordHost;
    bool m_alphabetEnabled = false;
    bool m_letterMode = false;
    QString m_letter;
    bool m_destroying = false;
    // Cut as the frame goes: the base widget's own close still moves the focus.
    QMetaObject::Connection m_focusWatch;
    bool m_endWithoutAsking = false;
    // The close's questions are up (inside closeEvent); a close asked meanwhile waits.
    bool m_askingToClose = false;
    bool m_closeAgain = false;
    // A close posted to the event loop has not run yet.
    bool m_closePosted = false;
    QString m_databasePath;
    QString m_databaseDescription;
    std::function<bool(int)> m_appCommand;
    QTimer m_copyForDialTimer;    // timer 1
    QTimer m_dialClipboardTimer;  // timer 2
    QTimer m_activateTimer;       // timer 3
    // While the close waits for a running command: cancels the dialogs that command has up.
    QTimer m_endDialogCloser;
    std::unique_ptr<AWmCloseDuringRun> m_wmClose;
    void CloseDialogsOfEndingCommands();
    void StartClosingDialogs();
    DialRoutine m_dialRoutine;
    std::function<void()> m_hangUpRoutine;
    std::map<int, std::function<bool(int)>> m_commandHandlers;
    QStringList m_reportedHotKeyProblems;
    void SetUpHotKeyTimers();
    void CopySelectionForDial();
    void DialClipboardText();
    void ActivateMainWindow();
    ACommandTarget* m_listTarget = nullptr;
    ACommandTarget* m_recordTarget = nullptr;
    ACommandTarget* m_documentTarget = nullptr;
};
