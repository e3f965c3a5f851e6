/*
 * Passes a numbered message to a widget, whole to an MCommandReceiver and otherwise as a key press
 * if it is a character.
 */
#include "foundation/ui/MCommandReceiver.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "foundation/MTBButtonRecord.h"

bool DeliverWindowMessage(QWidget* target, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
    if (!target) return false;
    if (auto* receiver = dynamic_cast<MCommandReceiver*>(target)) {
        // The receiver's own answer is dropped: true here means that there was a target, not that
        // it handled the message.
        receiver->OnWindowMessage(message, wParam, lParam);
        return true;
    }
    if (message == kWmChar && wParam > 0 && wParam < 0x110000) {
        char32_t c = static_cast<char32_t>(wParam);
        QString text = QString::fromUcs4(&c, 1);
        int key = static_cast<int>(text.toUpper().at(0).unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
    }
    return true;
}
