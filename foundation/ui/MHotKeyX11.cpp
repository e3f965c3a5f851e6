/*
 * Holds one X connection and a table of grabs, and turns each key combination into a keycode and a
 * modifier mask that the server can match. Open has to succeed before Grab can work. Grab records
 * an entry in the table, and ReadEvents, run by the socket notifier, looks each key press up there
 * and passes the entry's id and combination to the manager. Ungrab and Close remove entries while
 * the connection still exists.
 */
#include "foundation/ui/MHotKeyX11.h"

#include <xcb/xcb.h>

#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

#include "resources/ResourceData.h"
#include "foundation/ui/MCommandReceiver.h"
#include "resources/resource_ids.h"

namespace {

// An id without a string gives an empty text, since a std::string must not be built from a null
// pointer.
std::string Text(long id) {
    const char* text = FindResourceString(id);
    return text ? text : "";
}

// Caps Lock and Num Lock must not stop a combination from working.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

}  // namespace

MX11HotKeyBackend::MX11HotKeyBackend(MHotKeyManager& manager, std::string display, QObject* parent)
    : QObject(parent), m_manager(manager), m_display(std::move(display)) {}

MX11HotKeyBackend::~MX11HotKeyBackend() {
    Close();
    // A manager that outlives its backend must not call into it afterwards.
    if (m_manager.Backend() == this) m_manager.SetBackend(nullptr);
}

// The members are set only after the last check, so a failed call leaves the backend closed and a
// later call can try again. A call while open succeeds at once and keeps the existing grabs.
bool MX11HotKeyBackend::Open(std::string& why) {
    if (m_connection) return true;
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* display = m_display.empty() ? std::getenv("DISPLAY") : m_display.c_str();
    // Under Wayland an X server serves only the X programs: a grab there would not see the
    // keys typed into the other programs.
    if (m_display.empty() && session && std::strcmp(session, "wayland") == 0) display = nullptr;
    if (!display || !*display) {
        why = Text(IDS_HOTKEY_UNAVAILABLE);
        return false;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    // xcb reports a failed connection through an object in an error state, which still has to be
    // released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        why = Text(IDS_HOTKEY_UNAVAILABLE);
        return false;
    }
    // The screen number comes from the display name: ":0.1" gives 1, so the iterator moves on
    // once. Running out of screens counts as a failure, because there would be no root window to
    // grab on.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        why = Text(IDS_HOTKEY_UNAVAILABLE);
        return false;
    }
    m_connection = c;
    m_root = it.data->root;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
    return true;
}

void MX11HotKeyBackend::Close() {
    if (!m_connection) return;
    for (const GrabEntry& g : m_grabs) UngrabVariants(g.keycode, g.mask);
    m_grabs.clear();
    // The notifier goes before xcb_disconnect closes the descriptor it listens on.
    m_notifier.reset();
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
    m_connection = nullptr;
}

// Control and Alt together give 4 | 8 = 12; Alt is taken to be Mod1. ReadEvents keeps these same
// three bits of a press, so a modifier added here must be added there too.
uint16_t MX11HotKeyBackend::MaskFor(uint32_t modifiers) {
    uint16_t mask = 0;
    if (modifiers & MOD_CONTROL) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_ALT) mask |= XCB_MOD_MASK_1;
    return mask;
}

// Asks the server for its keyboard table at each call and returns 0 when no key carries the
// symbol. The table is flat, with perCode symbols for each keycode: with first 8 and perCode 4, a
// match at index 121 is keycode 8 + 121 / 4 = 38.
uint8_t MX11HotKeyBackend::KeycodeFor(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    uint8_t first = setup->min_keycode, last = setup->max_keycode;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, first, static_cast<uint8_t>(last - first + 1)), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    int perCode = reply->keysyms_per_keycode;
    int count = xcb_get_keyboard_mapping_keysyms_length(reply);
    uint8_t found = 0;
    // Prefer the key whose plain symbol it is, then any column.
    for (int column = 0; column < perCode && !found; ++column)
        for (int i = column; i < count; i += perCode)
            if (syms[i] == keysym) {
                found = static_cast<uint8_t>(first + i / perCode);
                break;
            }
    // The symbols lie inside the reply, so it is freed only after the search.
    std::free(reply);
    return found;
}

// The server compares the whole modifier state, so each lock state needs a grab of its own: mask 4
// is grabbed as 4, 6, 20 and 22. If one is refused, all four are given up, so a combination is
// never half held.
bool MX11HotKeyBackend::GrabVariants(uint8_t keycode, uint16_t mask) {
    std::vector<xcb_void_cookie_t> cookies;
    for (uint16_t lock : kLockMasks)
        cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, static_cast<uint16_t>(mask | lock), keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool ok = true;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    if (!ok) UngrabVariants(keycode, mask);
    return ok;
}

void MX11HotKeyBackend::UngrabVariants(uint8_t keycode, uint16_t mask) {
    for (uint16_t lock : kLockMasks) xcb_ungrab_key(m_connection, keycode, m_root, static_cast<uint16_t>(mask | lock));
    // xcb buffers requests; without the flush the keys could stay grabbed until something else is
    // sent.
    xcb_flush(m_connection);
}

bool MX11HotKeyBackend::Grab(uint16_t id, const MHotKeyCombo& combo, std::string& why) {
    if (!m_connection) {
        why = Text(IDS_HOTKEY_UNAVAILABLE);
        return false;
    }
    uint32_t keysym = VirtualKeyToKeysym(combo.virtualKey);
    uint8_t keycode = keysym ? KeycodeFor(keysym) : 0;
    if (!keycode) {
        why = Text(IDS_HOTKEY_NO_KEY);
        return false;
    }
    uint16_t mask = MaskFor(combo.modifiers);
    // X lets one client repeat its own grab without an error, so a duplicate has to be found here.
    // Keycode and mask are compared because a press carries only these, and two entries sharing
    // them could not be told apart.
    for (const GrabEntry& g : m_grabs) {
        if (g.keycode == keycode && g.mask == mask) {
            why = Text(IDS_HOTKEY_TAKEN);
            return false;
        }
    }
    if (!GrabVariants(keycode, mask)) {
        why = Text(IDS_HOTKEY_TAKEN);
        return false;
    }
    m_grabs.push_back({id, combo, keycode, mask});
    return true;
}

// Uses the keycode and mask stored at the grab, not the combination passed in, so a keyboard
// layout changed since then does not matter. An unknown id does nothing.
void MX11HotKeyBackend::Ungrab(uint16_t id, const MHotKeyCombo&) {
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        if (it->id != id) continue;
        if (m_connection) UngrabVariants(it->keycode, it->mask);
        m_grabs.erase(it);
        return;
    }
}

void MX11HotKeyBackend::ReadEvents() {
    if (!m_connection) return;
    // Polling does not block. The loop empties the queue because xcb may have read several events
    // from the socket at once, and the notifier would not announce those again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
            auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            // Drops the lock and mouse button bits: Control with Caps Lock and Num Lock arrives as
            // 22 and becomes 4, the mask in the table.
            uint16_t mask = press->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1);
            for (const GrabEntry& g : m_grabs) {
                if (g.keycode != press->detail || g.mask != mask) continue;
                GrabEntry hit = g;  // the registry may ungrab while it delivers
                std::free(event);
                // Null makes the free after the loop do nothing.
                event = nullptr;
                m_manager.OnHotKey(hit.id, hit.combo);
                // The loop must end here, as the delivery may have changed m_grabs under its
                // iterator.
                break;
            }
        }
        std::free(event);
        // The delivery may also have closed the connection, which must then not be polled again.
        if (!m_connection) return;
    }
    if (m_connection && xcb_connection_has_error(m_connection)) m_notifier.reset();
}

void MX11HotKeyBackend::InstallForProgram() {
    static MX11HotKeyBackend* backend = nullptr;
    if (backend) return;
    backend = new MX11HotKeyBackend(TheHotKeyManager());
    TheHotKeyManager().SetBackend(backend);
}

bool AddWindowHotKey(QWidget* target, uint32_t message, uint32_t wParam, uint32_t lParam, uint32_t packedHotKey,
                     const std::string& atomName, MHotKeyManager& manager) {
    // The guarded pointer turns null when the window is destroyed, so the callback then returns
    // false instead of touching it.
    QPointer<QWidget> window(target);
    return manager.AddHotKey(
        target,
        [window](uint32_t m, uint32_t w, uint32_t l) { return !window.isNull() && DeliverWindowMessage(window, m, w, l); },
        message, wParam, lParam, packedHotKey, atomName);
}
