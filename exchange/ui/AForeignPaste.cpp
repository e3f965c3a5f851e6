#include "exchange/ui/AForeignPaste.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "exchange/APasteKey.h"
#include "exchange/ui/ARecordPickerDialog.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/ui/AListPane.h"
#include "platform/Services.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kKeysymControlL = 0xFFE3;
constexpr uint32_t kKeysymShiftL = 0xFFE1;
constexpr uint32_t kKeysymInsert = 0xFF63;
constexpr uint32_t kKeysymV = 0x0076;

// A connection of our own to the session's X server; closed when it goes.
class XConnection {
public:
    XConnection() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        int screen = 0;
        m_c = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            m_c = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
        m_root = it.rem ? it.data->root : 0;
    }
    ~XConnection() {
        if (m_c) xcb_disconnect(m_c);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool IsOpen() const { return m_c && m_root; }
    xcb_connection_t* C() const { return m_c; }
    xcb_window_t Root() const { return m_root; }

    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The window the manager calls active; 0 when it keeps no such property. `kept` tells
    // whether the property exists at all.
    xcb_window_t ActiveWindow(bool& kept) {
        kept = false;
        const xcb_atom_t atom = Atom("_NET_ACTIVE_WINDOW");
        if (atom == XCB_ATOM_NONE) return 0;
        auto* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, m_root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t window = 0;
        // The value is one window id: anything else (a wrong type or size) is not trusted.
        if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
            xcb_get_property_value_length(reply) == 4) {
            kept = true;
            std::memcpy(&window, xcb_get_property_value(reply), sizeof window);
        }
        std::free(reply);
        return window;
    }

    xcb_window_t FocusWindow() {
        auto* reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        xcb_window_t window = reply ? reply->focus : 0;
        std::free(reply);
        // None and PointerRoot are no window of a program.
        return window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT ? 0 : window;
    }

    // The ancestor of `window` that is a child of the root: the program's top-level window.
    xcb_window_t TopLevel(xcb_window_t window) {
        for (int depth = 0; window && window != m_root && depth < 64; ++depth) {
            auto* reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr);
            if (!reply) return 0;
            const xcb_window_t parent = reply->parent;
            std::free(reply);
            if (parent == m_root) return window;
            window = parent;
        }
        return 0;
    }

    // The window's WM_CLASS, at most kMaxWindowClassBytes of it; false when it has none.
    bool WindowClass(xcb_window_t window, AWindowClass& windowClass) {
        auto* reply = xcb_get_property_reply(
            m_c,
            xcb_get_property(m_c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0,
                             static_cast<uint32_t>(kMaxWindowClassBytes / 4)),
            nullptr);
        bool found = false;
        if (reply && reply->type == XCB_ATOM_STRING && reply->format == 8) {
            const int length = xcb_get_property_value_length(reply);
            const size_t size = std::min(static_cast<size_t>(std::max(length, 0)), kMaxWindowClassBytes);
            found = ParseWindowClass(
                std::string_view(static_cast<const char*>(xcb_get_property_value(reply)), size), windowClass);
        }
        std::free(reply);
        return found;
    }

    // The class of the program's window: on the top-level window as the window manager names
    // it, on the focus window, or, where a manager framed the program's window without naming
    // it, on the first window below the frame that has one (a few levels, a bounded number).
    AWindowClass ProgramClass(const AForeignWindow& window) {
        AWindowClass found;
        if (WindowClass(window.topLevel, found)) return found;
        if (window.focus && WindowClass(window.focus, found)) return found;
        std::vector<xcb_window_t> level = {window.topLevel};
        int looked = 0;
        for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (xcb_window_t w : level) {
                auto* reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
                if (!reply) continue;
                const xcb_window_t* children = xcb_query_tree_children(reply);
                const int count = xcb_query_tree_children_length(reply);
                for (int i = 0; i < count && looked < 64; ++i, ++looked) {
                    if (WindowClass(children[i], found)) {
                        std::free(reply);
                        return found;
                    }
                    next.push_back(children[i]);
                }
                std::free(reply);
            }
            level = std::move(next);
        }
        return AWindowClass();
    }

    // The window's rectangle on the screen in the server's pixels: its inside, or with `border`
    // the whole of it with its border; false when it is gone.
    bool Place(xcb_window_t window, bool border, QRect& place) {
        auto* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
        const bool known = geometry && origin && geometry->width > 0 && geometry->height > 0;
        if (known) {
            const int edge = border ? geometry->border_width : 0;
            place = QRect(origin->dst_x - edge, origin->dst_y - edge, geometry->width + 2 * edge,
                          geometry->height + 2 * edge);
        }
        std::free(geometry);
        std::free(origin);
        return known;
    }

    bool Exists(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    uint8_t KeyCode(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
        if (!reply) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
        uint8_t code = 0;
        for (int i = 0; i < length && !code && reply->keysyms_per_keycode; ++i)
            if (syms[i] == keysym) code = static_cast<uint8_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
        std::free(reply);
        return code;
    }

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

// A rectangle in the X server's pixels in this program's coordinates: a screen keeps its
// corner and scales what lies on it by its pixel ratio.
QRect ToLogical(const QRect& native) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRect nativeArea(area.topLeft(), area.size() * ratio);
        if (!nativeArea.contains(native.center())) continue;
        const QPointF from = QPointF(native.topLeft() - area.topLeft()) / ratio;
        return QRect(area.topLeft() + from.toPoint(), (QSizeF(native.size()) / ratio).toSize());
    }
    return native;
}

bool HasTestExtension(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
    return ext && ext->present;
}

// Lets this program's events through (the clipboard's owner must answer the other program)
// for up to `ms` milliseconds or until `done` holds.
template <typename Done>
bool WaitFor(int ms, Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void TellPasteOutcome(APasteOutcome outcome) {
    if (outcome == APasteOutcome::kPasted) return;
    ShowPrompt(FindResourceString(outcome == APasteOutcome::kNoKey ? IDS_PASTE_NO_KEY : IDS_PASTE_BY_HAND),
               MB_OK | MB_ICONEXCLAMATION);
}

// A press and release of `key` with `modifiers` held, as the keyboard would send them.
void FakeChord(xcb_connection_t* c, const std::vector<uint8_t>& modifiers, uint8_t key) {
    for (uint8_t m : modifiers) xcb_test_fake_input(c, XCB_KEY_PRESS, m, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *m, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

}  // namespace

AForeignWindow ForegroundWindow() {
    AForeignWindow found;
    XConnection x;
    if (!x.IsOpen()) return found;
    bool kept = false;
    const xcb_window_t active = x.ActiveWindow(kept);
    const xcb_window_t focus = x.FocusWindow();
    if (kept && active) {
        found.topLevel = active;
        found.focus = focus && x.TopLevel(focus) == x.TopLevel(active) ? focus : active;
    } else if (!kept && focus) {
        found.topLevel = x.TopLevel(focus);
        found.focus = found.topLevel ? focus : 0;
    }
    return found;
}

AForeignPlace ForeignWindowPlace(const AForeignWindow& window) {
    AForeignPlace place;
    if (!window.IsValid()) return place;
    XConnection x;
    if (!x.IsOpen() || !x.Exists(window.topLevel)) return place;
    // The window manager's frame is the ancestor that is a child of the root (without a
    // manager, the window itself).
    const xcb_window_t frame = x.TopLevel(window.topLevel);
    QRect outer, inner;
    if (!frame || !x.Place(frame, true, outer) || !x.Place(window.topLevel, false, inner)) return place;
    place.frame = ToLogical(outer);
    if (outer.contains(inner)) {
        const QRect within = ToLogical(inner);
        place.margins = QMargins(within.left() - place.frame.left(), within.top() - place.frame.top(),
                                 place.frame.right() - within.right(), place.frame.bottom() - within.bottom());
    }
    return place;
}

// How long the target may take to become the active window before the paste is given up.
constexpr int kActivationMs = 5000;

APasteOutcome PasteToForeignWindow(const AForeignWindow& window) {
    if (!window.IsValid()) return APasteOutcome::kFailed;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // What this program still has to do after its dialog closed happens first, so that it
    // does not take the focus back afterwards.
    QCoreApplication::processEvents();
    // And the X server has done what the program asked on its own connection (the dialog's
    // window taken down, its owner given the keyboard back) before the target is asked for on
    // another one: the window manager then hears of those first, and cannot give the program's
    // window the keyboard back after it gave it to the target (on a busy machine the server
    // may read the two connections in either order).
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* own = x11->connection())
            std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
    }
    XConnection x;
    if (!x.IsOpen() || !HasTestExtension(x.C()) || !x.Exists(window.topLevel)) return APasteOutcome::kFailed;
    const APasteKey pasteKey = PasteKeyFor(x.ProgramClass(window));
    if (pasteKey == APasteKey::kNone) return APasteOutcome::kNoKey;
    std::vector<uint32_t> modifierSyms = {kKeysymControlL};
    uint32_t keySym = kKeysymV;
    if (pasteKey == APasteKey::kShiftInsert) {
        modifierSyms = {kKeysymShiftL};
        keySym = kKeysymInsert;
    } else if (pasteKey == APasteKey::kControlShiftV) {
        modifierSyms = {kKeysymControlL, kKeysymShiftL};
    }
    std::vector<uint8_t> modifiers;
    for (uint32_t sym : modifierSyms) modifiers.push_back(x.KeyCode(sym));
    const uint8_t key = x.KeyCode(keySym);
    if (!key || std::find(modifiers.begin(), modifiers.end(), 0) != modifiers.end()) return APasteOutcome::kFailed;
    if (pasteKey == APasteKey::kShiftInsert) {
        // That key pastes the PRIMARY selection: the text goes there too. Taking the selection
        // asks the X server who owns it afterwards, so it is ours before the key arrives.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection()) return APasteOutcome::kFailed;
        clipboard->setText(clipboard->text(QClipboard::Clipboard), QClipboard::Selection);
    }

    bool kept = false;
    x.ActiveWindow(kept);
    if (kept) {
        // The window manager decides: ask it as a pager would (source 2).
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window.topLevel;
        event.type = x.Atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x.C(), 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_set_input_focus(x.C(), XCB_INPUT_FOCUS_PARENT, window.focus ? window.focus : window.topLevel,
                            XCB_CURRENT_TIME);
    }
    xcb_flush(x.C());
    // Active and holding the keyboard for a few looks in a row: a change the window manager
    // had still to make would show meanwhile. A busy machine may take seconds over it.
    const xcb_window_t frame = x.TopLevel(window.topLevel);
    int held = 0;
    const bool active = WaitFor(kActivationMs, [&] {
        bool stillKept = false;
        const xcb_window_t now = kept ? x.ActiveWindow(stillKept) : x.TopLevel(x.FocusWindow());
        const bool there = now == window.topLevel && (!kept || x.TopLevel(x.FocusWindow()) == frame);
        return there ? ++held >= 3 : (held = 0, false);
    });
    if (!active) return APasteOutcome::kFailed;
    FakeChord(x.C(), modifiers, key);
    {
        // A round trip: the keys have reached the server when the answer comes.
        auto* reply = xcb_get_input_focus_reply(x.C(), xcb_get_input_focus(x.C()), nullptr);
        std::free(reply);
    }
    return APasteOutcome::kPasted;
}

void RunHotkeyPaste(AListPane& list) {
    ADatabaseView& view = list.View();
    const AForeignWindow target = ForegroundWindow();
    if (!target.IsValid() || !view.GetListDatabase()) return;
    int result;
    {
        AMainWindowHold hold(list);
        AHotkeyPasteDialog dialog(nullptr, view.GetListDatabase(), view.GetDocument());
        const AForeignPlace over = ForeignWindowPlace(target);
        dialog.SetOwnerPlace(over.frame, over.margins);
        result = dialog.DoModal();
    }
    if (result == IDOK) TellPasteOutcome(PasteToForeignWindow(target));
}

bool PickRecords(ADatabaseView& view, const char* layout) {
    if (!view.GetListDatabase()) return false;
    AMainWindowHold hold(view.Host());
    ARecordPickerDialog dialog(nullptr, view.GetListDatabase(), view.GetDocument());
    const AForeignPlace over = ForeignWindowPlace(ForegroundWindow());
    dialog.SetOwnerPlace(over.frame, over.margins);
    dialog.SetLayoutText(layout ? layout : "");
    return dialog.DoModal() == IDOK;
}

void InstallHotkeyPaste() {
    AListPane::SetHotkeyPasteRoutine([](AListPane& list) { RunHotkeyPaste(list); });
    SetDdeRecordPicker([](ADatabaseView& view, const char* layout) { return PickRecords(view, layout); });
}
