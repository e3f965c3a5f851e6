#pragma once
// How the library's controls and the hot-key registry hand a message to a window of the
// program: a widget that implements MCommandReceiver gets the message itself (a command
// message carries the command id in wParam); a character message to any other widget arrives
// as the key press of that character.
#include <QWidget>
#include <cstdint>

// The state of one command that a window sets while the controls showing the command ask.
class MCmdUI {
public:
    virtual ~MCmdUI() = default;
    virtual void Enable(bool on) = 0;
    // 0 unchecked, 1 checked.
    virtual void SetCheck(int check) = 0;
};

class MCommandReceiver {
public:
    virtual ~MCommandReceiver() = default;
    // True when the message was handled.
    virtual bool OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) = 0;
    // Sets the state of the command; false when the window does not know the command.
    virtual bool OnUpdateCommandUI(int /*commandId*/, MCmdUI& /*ui*/) { return false; }
    // The string id of the command's short name for tool hints, 0 for none.
    virtual int GetMenuStringId(int /*commandId*/) { return 0; }
};

// Hands the message to the widget as above. False when the widget is null.
bool DeliverWindowMessage(QWidget* target, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);
