#pragma once
// ARecordPane: the Record window. Under its page-button bar and command bar it shows the page
// that the Record window's logic (ARecordView) has built: the page layout becomes widgets that
// keep their control ids, the page model's texts, lists and states are mirrored into them, and
// what the user types or chooses goes back to the logic. The bars' commands and enabling are
// the logic's. In the main window it answers the Record window's commands and their enabling,
// and asks "Save changes?" before the program closes.
#include <functional>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include "foundation/ui/MCommandReceiver.h"
#include "phonebook/ARecordView.h"
#include "shell/ui/ACommandTarget.h"
#include "shell/ui/AMainFrame.h"

class ADatabaseDoc;
class MToolBar;
class QVBoxLayout;

class ARecordPane : public QWidget, public ARecordViewHost, public ACommandTarget, public MCommandReceiver {
    Q_OBJECT
public:
    explicit ARecordPane(QWidget* parent = nullptr);
    // The pane must go before the document it is attached to.
    ~ARecordPane() override;

    ARecordView& View() { return m_view; }
    // Binds the pane to a phone book document (its first update); null detaches it.
    void Attach(ADatabaseDoc* document);
    // The main window the pane lives in: it registers as the Record view there (null: leaves
    // it), shows the bars' hints in its information line, drives its alphabet bar and follows
    // its minimising.
    void SetMainFrame(AMainFrame* frame);
    AMainFrame* MainFrame() const { return m_frame; }
    // The widget that holds the shown page's controls.
    QWidget* Page() const { return m_page; }
    MToolBar* ButtonBar() const { return m_buttonBar; }
    MToolBar* CommandBar() const { return m_commandBar; }
    // Runs a command of the Record window; false when it is not enabled.
    bool RunCommand(int command);
    // Switches a bar on or off and keeps the setting (ShowRecordButtonBar, ShowRecordCommandBar).
    void ToggleButtonBar();
    void ToggleCommandBar();
    // Brings the bars' enabled and checked states up to date.
    void UpdateCommands();
    // The page is laid out again this long after the last size change.
    static constexpr int kRebuildDelay = 1000;
    QTimer& RebuildTimer() { return m_rebuildTimer; }
    // While a command runs (a dialog or a question of it is up, or it lets events through), a
    // record its save step left comes back this often to see whether the command has returned.
    static constexpr int kCommandEndPoll = 50;

    // ---- ACommandTarget ----
    bool UpdateCommand(int commandId, ACommandUpdate& update) override;
    bool OnCommand(int commandId) override;
    bool QueryClose() override;
    void SaveForProgramEnd() override;
    bool HasUnsavedWork() const override { return m_view.IsModified(); }
    void OnBarSettingsChanged() override;

    // ---- MCommandReceiver: what the bars ask of their owner ----
    // The bars post their commands through commandPosted; nothing comes this way.
    bool OnWindowMessage(std::uint32_t, std::uint32_t, std::uint32_t) override { return false; }
    // A tool hint names the command by the main window's short name for it, as over the
    // main window's own bars.
    int GetMenuStringId(int commandId) override;

    // ---- ARecordViewHost ----
    void PageBuilt() override;
    void ControlsChanged() override;
    void SetCaption(const char* text) override;
    void SetPageIndicators(const ARecordPageIndicators& indicators) override;
    void FocusPage() override;
    void FocusControl(int id) override;
    int FocusedControl() override;
    bool CanChooseDateTime() override { return true; }
    bool ChooseDateTime(const char* caption, time_t& when, bool& cleared) override;
    bool CanChooseFont() override { return true; }
    bool ChooseFont() override;
    bool CanDial() override { return static_cast<bool>(theDialer); }
    bool DialNumber(const char* number, const char* label) override;
    bool CanChooseCategories() override { return true; }
    bool ChooseCategories(const std::vector<std::string>& all, std::vector<std::string>& chosen) override;
    void UpdateMainWindow() override;
    bool IsMainWindowMinimized() override;
    void ReloadBarSettings() override;
    void AwaitCommandEnd() override;
    void SetAlphabetBarState(bool enable, bool letterMode, std::string_view letter) override;

    // The Dial dialog of the program's telephony, run over this window: true when it ended with
    // OK after a dial went out. Unset: the window cannot dial.
    using Dialer = std::function<bool(QWidget* parent, const QString& number, const QString& label)>;
    static Dialer theDialer;
    // Installs (or, empty, removes) the dialler; the dial buttons of every Record window that
    // shows a record already follow at once.
    static void SetDialer(Dialer dialer);

signals:
    void captionChanged(const QString& caption);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateButtonBar();
    void CreateCommandBar();
    void ConnectBar(MToolBar* bar);
    void Connect(QWidget* control, int id);
    void StretchNotes();
    void PageResized();
    void LayoutPage();
    void CommandsChanged();

    ARecordView m_view;
    QPointer<AMainFrame> m_frame;
    QTimer m_rebuildTimer;
    QTimer m_commandEndTimer;
    // The page's size as last laid out (pixels); empty before the first layout.
    QSize m_pageSize;
    bool m_commandsPending = false;
    QVBoxLayout* m_layout = nullptr;
    MToolBar* m_buttonBar = nullptr;
    MToolBar* m_commandBar = nullptr;
    QWidget* m_page = nullptr;
    bool m_syncing = false;
    // While a page's widgets are made (they size the page to its layout for a moment).
    bool m_building = false;
    ARecordPageIndicators m_indicators;
};
