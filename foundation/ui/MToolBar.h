#pragma once
// The library's button bar: icon buttons, text buttons and separators laid out left to right
// in rows, painted off screen in the desktop's button colours. The state machine lives in
// MToolBarButtons (foundation/MTBButtonRecord.h); this window feeds it the mouse, paints it
// and carries out what it asks. Notices to the owner are signals, emitted after the event
// that caused them (as a posted message would arrive):
//   selectNotice(command, 7) a button was pressed; selectNotice(command, 8) the button under
//   the mouse (0 for none); commandPosted(command) a click of a button without a live target.
#include <QElapsedTimer>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "foundation/MTBButtonRecord.h"
#include "foundation/ui/MCommandReceiver.h"
#include "foundation/ui/MStatic.h"

class MToolBar;

// The yellow hint under the mouse that names the command of the button below it.
class MToolHintWnd : public QWidget {
    Q_OBJECT
public:
    explicit MToolHintWnd(QWidget* owner);
    bool Create(MToolBar* toolbar);
    // Shows the hint of the command (after 100 ms), or hides it for 0.
    void Show(int commandId);
    int CurrentCommand() const { return m_command; }
    const QString& Text() const { return m_text; }

    // A menu text made a hint: cut at the first "..." and the first tab, without '&'.
    static QString HintText(const QString& menuText);
    // Where a hint of that size goes for the cursor: below and right of it, pulled left at the
    // screen's right edge, above the cursor when it would pass the bottom.
    static QRect Placement(const QPoint& cursor, const QSize& textSize, const QRect& screen);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();
    void Watch();
    bool CursorOverToolBar() const;
    QString LookUpText(int commandId) const;
    QPointer<QWidget> m_owner;
    QPointer<MToolBar> m_toolbar;
    QColor m_background{0xFF, 0xFF, 0x80};
    QFont m_font;
    int m_command = 0;
    QString m_text;
    QElapsedTimer m_shownSince;
    QTimer m_placeTimer;
    QTimer m_watchTimer;
};

class MToolBar : public QWidget, private MToolBarSink {
    Q_OBJECT
public:
    explicit MToolBar(QWidget* owner, QWidget* parent = nullptr);
    ~MToolBar() override;

    MToolBarButtons& Buttons() { return m_buttons; }
    const MToolBarButtons& Buttons() const { return m_buttons; }

    void SetButtonSize(int width, int height) { m_buttons.SetButtonSize(width, height); }
    void SetMargin(int margin) { m_buttons.SetMargin(margin); }
    void NewRow() { m_buttons.NewRow(); }
    bool AddIconButton(int iconId, int commandId, QWidget* target = nullptr, uint32_t message = 0,
                       uint32_t wParam = 0, uint32_t lParam = 0, uint32_t style = 0);
    bool AddTextButton(const QString& text, int commandId, QWidget* target = nullptr, uint32_t message = 0,
                       uint32_t wParam = 0, uint32_t lParam = 0, uint32_t style = 0);
    bool AddCharButton(char character, int commandId, QWidget* target = nullptr, uint32_t message = 0,
                       uint32_t wParam = 0, uint32_t lParam = 0, uint32_t style = 0);
    bool AddSeparator() { return m_buttons.AddSeparator(); }
    void EnableButton(int commandId, bool enable) { m_buttons.EnableButton(commandId, enable); }
    void CheckButton(int commandId, bool check) { m_buttons.CheckButton(commandId, check); }
    void CheckRadioButton(int firstId, int lastId, int checkedId) { m_buttons.CheckRadioButton(firstId, lastId, checkedId); }
    void SetButtonStyle(int commandId, uint16_t style) { m_buttons.SetButtonStyle(commandId, style); }
    void SetButtonIcon(int commandId, int iconId) { m_buttons.SetButtonIcon(commandId, iconId); }
    void SetTargetWindow(QWidget* target);

    // The icon of an icon id; without a provider, icon buttons show their id's picture from
    // the program's resources (":/icons/<id>.png") when it has one.
    void SetIconProvider(std::function<QIcon(int iconId)> provider) {
        m_iconProvider = std::move(provider);
        m_icons.clear();
    }
    // The picture an icon button of that id shows (none: an empty icon).
    QIcon IconFor(int iconId) const;
    // The side of the square an icon is drawn in (16 pixels unless set), never more than the
    // button holds inside its frame.
    void SetIconSize(int pixels) { m_iconSize = pixels; }
    void EnableToolHints(bool on);
    bool ToolHintsOn() const { return m_hintsOn; }
    MToolHintWnd* HintWindow() const { return m_hint; }
    void SetCommandUIUpdates(bool on) { m_cmdUiUpdates = on; }
    void SetDoubleClickAsClick(bool on) { m_doubleClickAsClick = on; }
    void SetDrawButtonFrames(bool on) { m_drawFrames = on; }

    // Asks each button's target (else the bar's parent) for the state of its command; with
    // disableIfNoHandler a command nobody answers for is disabled. Nothing while hidden.
    void UpdateCommandUI(bool disableIfNoHandler);

signals:
    void selectNotice(int commandId, int code);
    void commandPosted(int commandId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // MToolBarSink
    void InvalidateButton(int index, bool now) override;
    void CaptureMouse(bool capture) override;
    void PostSelect(uint16_t commandId, int code) override;
    void ShowHint(uint16_t commandId) override;
    bool IsTargetWindow(void* target) override;
    void SendToTarget(void* target, uint32_t message, uint32_t wParam, uint32_t lParam) override;
    void PostCommandToOwner(uint16_t commandId) override;

    void* TargetKey(QWidget* target);

    MToolBarButtons m_buttons;
    QPointer<QWidget> m_owner;
    std::vector<QPointer<QWidget>> m_targets;  // the windows buttons may send to
    std::function<QIcon(int)> m_iconProvider;
    mutable std::map<int, QIcon> m_icons;
    MToolHintWnd* m_hint = nullptr;
    bool m_hintsOn = false;
    bool m_cmdUiUpdates = true;
    bool m_doubleClickAsClick = false;
    bool m_drawFrames = true;
    int m_iconSize = 16;
};
