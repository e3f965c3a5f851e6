#pragma once
// How the library's controls and the hot-key registry hand a message to a window of the
// program: a widget that implements MCommandReceiver gets the message itself (a command
// message carries the command id in wParam); a character message to any other widget arrives
// as the key press of that character.
#include <QWidget>
#include <cstdint>

class MCommandReceiver {
public:
    virtual ~MCommandReceiver() = default;
    // True when the message was handled.
    virtual bool OnWindowMessage(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) = 0;
};

// Hands the message to the widget as above. False when the widget is null.
bool DeliverWindowMessage(QWidget* target, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);
