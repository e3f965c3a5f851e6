#pragma once
// The class library's button bar without its window: the button records (MTBButtonRecord),
// their layout left to right in rows, and the state machine that the mouse, the command-state
// updates and the owner's change operations drive (pressed, captured, checked, enabled, radio
// groups and toggles). What the bar does to the outside world (repaint a button, take the
// mouse, tell its owner, run a button's command) goes through MToolBarSink, which the window
// implements; tests implement it with a recorder.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/MArray.h"
#include "foundation/MObject.h"
#include "foundation/MString.h"

// A rectangle in toolbar client pixels; right and bottom are outside it.
struct MTBRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const MTBRect&) const = default;
};

// Button kinds.
inline constexpr int kTBKindNone = 0;
inline constexpr int kTBKindIcon = 1;
inline constexpr int kTBKindText = 3;
inline constexpr int kTBKindSeparator = 4;

// Button styles.
inline constexpr uint16_t kTBStyleRadio = 0x0001;   // checking it unchecks the bar's other radio buttons
inline constexpr uint16_t kTBStyleToggle = 0x0002;  // each click flips its checked state
inline constexpr uint16_t kTBStyleRight = 0x0040;   // the right mouse button may press it

// Button states.
inline constexpr uint16_t kTBStateChecked = 0x0001;
inline constexpr uint16_t kTBStatePressed = 0x0002;
inline constexpr uint16_t kTBStateEnabled = 0x0004;
inline constexpr uint16_t kTBStateLeftCapture = 0x0010;
inline constexpr uint16_t kTBStateRightCapture = 0x0020;

// Notification codes posted to the owner with the command id.
inline constexpr int kTBNotifyPressed = 7;
inline constexpr int kTBNotifyHover = 8;

// Messages a button may send to its target.
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmChar = 0x0102;

class MTBButtonRecord : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    MTBButtonRecord() = default;

    int kind = kTBKindNone;
    uint16_t style = 0;
    uint16_t state = 0;
    MTBRect rect;
    uint32_t commandId = 0;
    uint32_t iconId = 0;
    MString text;              // text buttons
    void* target = nullptr;    // the window that receives the button's command, or null
    uint32_t message = 0;      // 0: a command message with the command id
    uint32_t wParam = 0;
    uint32_t lParam = 0;

    uint16_t Command16() const { return static_cast<uint16_t>(commandId); }
    bool IsButton() const { return kind >= kTBKindIcon && kind <= kTBKindText; }
    bool IsEnabled() const { return (state & kTBStateEnabled) != 0; }
    bool IsChecked() const { return (state & kTBStateChecked) != 0; }
    bool IsPressed() const { return (state & kTBStatePressed) != 0; }
    bool IsDown() const { return (state & (kTBStateChecked | kTBStatePressed)) != 0; }

    // Same class and same command id.
    bool IsEqual(const MObject* other) const override;
    // By command id as an unsigned 16-bit number, ascending.
    int Compare(const MObject* other) const override;
    MObject* NewInstance() const override;
    MObject* Copy(int depth = 0) const override;
};

// What the bar asks of its window.
class MToolBarSink {
public:
    virtual ~MToolBarSink() = default;
    // The button's rectangle needs repainting; with now, at once.
    virtual void InvalidateButton(int index, bool now) = 0;
    virtual void CaptureMouse(bool capture) = 0;
    // Posted to the owner: command id and code (kTBNotifyPressed, kTBNotifyHover).
    virtual void PostSelect(uint16_t commandId, int code) = 0;
    // The tool hint: show the hint of the command, or hide it for 0.
    virtual void ShowHint(uint16_t commandId) = 0;
    // Whether the target still is a window.
    virtual bool IsTargetWindow(void* target) = 0;
    // Sent to a live target.
    virtual void SendToTarget(void* target, uint32_t message, uint32_t wParam, uint32_t lParam) = 0;
    // A command posted to the owner (a button without a live target).
    virtual void PostCommandToOwner(uint16_t commandId) = 0;
};

class MToolBarButtons {
public:
    // Layout metrics in pixels.
    MToolBarButtons(int buttonWidth, int buttonHeight, int separatorWidth, int margin = 2);
    ~MToolBarButtons();
    MToolBarButtons(const MToolBarButtons&) = delete;
    MToolBarButtons& operator=(const MToolBarButtons&) = delete;

    void SetSink(MToolBarSink* sink) { m_sink = sink; }

    // ---- building --------------------------------------------------------------------
    void SetButtonSize(int width, int height);
    // Also moves the row of the next button to the margin.
    void SetMargin(int margin);
    int Margin() const { return m_margin; }
    void NewRow();
    // The rectangle of the next button (or separator); advances the position. Neighbouring
    // buttons share their border column.
    MTBRect NextButtonRect(bool separator);
    // Icon id -1 adds a separator instead.
    bool AddIconButton(int iconId, uint32_t commandId, void* target, uint32_t message, uint32_t wParam,
                       uint32_t lParam, uint32_t style);
    bool AddTextButton(const char* text, uint32_t commandId, void* target, uint32_t message,
                       uint32_t wParam, uint32_t lParam, uint32_t style);
    bool AddCharButton(char character, uint32_t commandId, void* target, uint32_t message,
                       uint32_t wParam, uint32_t lParam, uint32_t style);
    bool AddSeparator();
    // Appends a copy of the record; its index, or -1.
    int AddButtonRecord(const MTBButtonRecord& record);

    // ---- changing buttons ------------------------------------------------------------
    void EnableButton(uint32_t commandId, bool enable);
    // Only buttons of a radio group are checked this way.
    void CheckButton(uint32_t commandId, bool check);
    void CheckRadioButton(uint32_t firstId, uint32_t lastId, uint32_t checkedId);
    // Command id -1 for all buttons.
    void SetButtonStyle(int64_t commandId, uint16_t style);
    void SetButtonIcon(uint32_t commandId, uint32_t iconId);
    void SetTargetWindow(void* target);
    // Forgets the button's target when it is this window (it is going away).
    void ForgetTarget(void* target);

    // ---- the mouse -------------------------------------------------------------------
    // The first button (icon or text) under the point; separators are never found.
    bool FindButtonAt(int x, int y, int* index, bool* enabled) const;
    int GetEnabledButtonAt(int x, int y) const;
    void LButtonDown(int x, int y);
    void RButtonDown(int x, int y);
    void MouseMove(int x, int y);
    void LButtonUp(int x, int y);
    void RButtonUp(int x, int y);
    void CancelMode();
    // Index -1: the first pressed or captured button.
    void ReleaseButton(bool inside, int index);

    int GetCount() const { return m_buttons.GetSize(); }
    MTBButtonRecord* GetButton(int index) const;
    // The first button with that command id (unsigned 16-bit compare), or -1.
    int FindCommand(uint32_t commandId) const;

    int ButtonWidth() const { return m_buttonWidth; }
    int ButtonHeight() const { return m_buttonHeight; }

private:
    void Invalidate(int index, bool now);
    void ReportHover(uint16_t commandId);
    void Fire(const MTBButtonRecord& button);
    int Append(MTBButtonRecord* record);

    MToolBarSink* m_sink = nullptr;
    MArray m_buttons;
    int m_buttonWidth;
    int m_buttonHeight;
    int m_separatorWidth;
    int m_margin;
    int m_x = 0;
    int m_y;
    // The last mouse position seen; a move to the same point is ignored.
    int m_lastX = 0;
    int m_lastY = 0;
};
