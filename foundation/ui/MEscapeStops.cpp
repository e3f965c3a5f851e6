#include "foundation/ui/MEscapeStops.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <cstdlib>
#include <vector>

namespace {

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

// The keys of the X server's keyboard that give Escape without a modifier.
std::vector<xcb_keycode_t> EscapeKeycodes(xcb_connection_t* c) {
    std::vector<xcb_keycode_t> codes;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)), nullptr);
    if (!map) return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int per = map->keysyms_per_keycode;
    const int length = xcb_get_keyboard_mapping_keysyms_length(map);
    for (int k = 0; k < count && per > 0 && (k + 1) * per <= length; ++k)
        if (syms[k * per] == kEscapeKeysym) codes.push_back(static_cast<xcb_keycode_t>(first + k));
    std::free(map);
    return codes;
}

const QWindow* TopLevel(const QWindow* window) {
    while (window && window->parent()) window = window->parent();
    return window;
}

class MEscapeStops final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit MEscapeStops(QDialog* window) : QObject(window), m_window(window) {
        qApp->installEventFilter(this);
        // On X the key is heard before Qt drops it for a window a modal one blocks.
        if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (xcb_connection_t* c = x11->connection()) {
                m_escapeKeys = EscapeKeycodes(c);
                qApp->installNativeEventFilter(this);
            }
        }
    }
    ~MEscapeStops() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        // A key reaches each widget it passes once (the native window it came to sees it too).
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !Stops(widget->window()->windowHandle())) return false;
        // No shortcut of the window the key went to takes it; the press itself stops the run.
        key->accept();
        if (event->type() == QEvent::KeyPress) Stop();
        return true;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        auto* key = static_cast<xcb_key_press_event_t*>(message);
        // Caps Lock and Num Lock do not count; Shift, Control and Alt do.
        if (key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) return false;
        bool escape = false;
        for (xcb_keycode_t code : m_escapeKeys) escape = escape || code == key->detail;
        if (!escape) return false;
        // The window of the program the key went to.
        const QWindow* to = nullptr;
        for (const QWindow* w : QGuiApplication::allWindows())
            if (w->handle() && w->winId() == key->event) to = w;
        if (!to || !Stops(to)) return false;
        Stop();
        return true;
    }

private:
    // Escape that reaches `keyWindow` stops the command: the command's own window is not where
    // it went (that window hears its Escape itself), and nothing stands over that window.
    bool Stops(const QWindow* keyWindow) const {
        if (!m_window || !m_window->isVisible()) return false;
        if (TopLevel(keyWindow) == m_window->windowHandle()) return false;
        if (QApplication::activePopupWidget()) return false;
        QWidget* modal = QApplication::activeModalWidget();
        return !modal || modal == m_window;
    }
    void Stop() {
        QPointer<QDialog> window = m_window;
        QMetaObject::invokeMethod(
            this,
            [window] {
                if (window && window->isVisible()) window->reject();
            },
            Qt::QueuedConnection);
    }

    QPointer<QDialog> m_window;
    std::vector<xcb_keycode_t> m_escapeKeys;
};

}  // namespace

void StopOnEscapeAnywhere(QDialog* window) {
    if (!window) return;
    for (QObject* child : window->children())
        if (dynamic_cast<MEscapeStops*>(child)) return;
    new MEscapeStops(window);
}
