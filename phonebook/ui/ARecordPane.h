#pragma once
// ARecordPane: the Record window. Under its page-button bar and command bar it shows the page
// that the Record window's logic (ARecordView) has built: the page layout becomes widgets that
// keep their control ids, the page model's texts, lists and states are mirrored into them, and
// what the user types or chooses goes back to the logic. The bars' commands and enabling are
// the logic's.
#include <QPointer>
#include <QWidget>

#include "phonebook/ARecordView.h"

class MToolBar;
class QVBoxLayout;

class ARecordPane : public QWidget, public ARecordViewHost {
    Q_OBJECT
public:
    explicit ARecordPane(QWidget* parent = nullptr);
    ~ARecordPane() override;

    ARecordView& View() { return m_view; }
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

signals:
    void captionChanged(const QString& caption);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateButtonBar();
    void CreateCommandBar();
    void Connect(QWidget* control, int id);
    void StretchNotes();

    ARecordView m_view;
    QVBoxLayout* m_layout = nullptr;
    MToolBar* m_buttonBar = nullptr;
    MToolBar* m_commandBar = nullptr;
    QWidget* m_page = nullptr;
    bool m_syncing = false;
    ARecordPageIndicators m_indicators;
};
