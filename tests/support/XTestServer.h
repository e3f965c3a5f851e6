#pragma once
// An X server of a test's own (Xvfb) and a keyboard that presses keys on it through the test
// extension, as another program's user would. Link xcb and xcb-xtest.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace xtest {

// An X server of the test's own, on a display number the server picks itself (so tests
// running side by side never share one); the tests skip when none can be started.
class XServer {
public:
    explicit XServer(const char* screen = "640x480x24") {
        // -noreset: the server keeps running when its last client leaves (a registry that closes and
        // opens again must find it there).
        m_process.start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", screen});
        if (!m_process.waitForStarted(30000)) return;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // A busy machine may take many seconds to start it (the keymap is compiled by another
        // program among it): the limit only catches a server that never comes.
        while (!out.contains('\n') && t.elapsed() < 90000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
        }
        bool ok = false;
        int number = out.trimmed().toInt(&ok);
        if (ok) m_display = ":" + std::to_string(number);
    }
    ~XServer() {
        if (m_process.state() == QProcess::Running) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) m_process.kill(), m_process.waitForFinished(2000);
        }
    }
    const std::string& Display() const { return m_display; }
    // Ends the server at once (SIGKILL), as a crash does: every client loses its display.
    void Kill() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
    std::string m_display;
};

// A window manager (openbox) on the server: windows are framed, minimised to icons, restored
// and activated as on a desktop. Ready() is false when none could be started (tests skip).
class WindowManager {
public:
    explicit WindowManager(const std::string& display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(display));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("openbox", {"--sm-disable"});
        if (!m_process.waitForStarted(30000)) return;
        // Managing once it has announced itself on the root window.
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        QElapsedTimer t;
        t.start();
        while (atom && !m_ready && t.elapsed() < 90000 && m_process.state() == QProcess::Running) {
            xcb_get_property_reply_t* p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            m_ready = p && xcb_get_property_value_length(p) == 4;
            std::free(p);
            if (!m_ready) m_process.waitForFinished(100);
        }
        std::free(atom);
        // The announcement comes early in the manager's start, before it takes windows: a window
        // mapped then may never be shown (its request to be mapped is lost), and a program
        // started next would wait for its first window forever. Ready once the manager has
        // taken a window of the test's own, and let it go again.
        if (m_ready) m_ready = TakesAWindow(c, root, t);
        xcb_disconnect(c);
    }
    ~WindowManager() {
        if (m_process.state() == QProcess::Running) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) m_process.kill(), m_process.waitForFinished(2000);
        }
    }
    bool Ready() const { return m_ready; }
    bool Running() const { return m_process.state() == QProcess::Running; }
    qint64 ProcessId() const { return m_process.processId(); }

private:
    // Maps a small window of its own and waits until the manager has framed it (its parent is
    // no longer the root), then destroys it and waits until the manager has let it go.
    bool TakesAWindow(xcb_connection_t* c, xcb_window_t root, const QElapsedTimer& t) {
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(c, probe);
        xcb_flush(c);
        auto parent = [&](xcb_window_t w) {
            xcb_window_t p = XCB_NONE;
            if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
                p = tree->parent;
                std::free(tree);
            }
            return p;
        };
        bool framed = false;
        for (int round = 1; !framed && t.elapsed() < 90000 && m_process.state() == QProcess::Running; ++round) {
            const xcb_window_t p = parent(probe);
            framed = p != XCB_NONE && p != root;
            if (framed) break;
            m_process.waitForFinished(50);
            // Asked again now and then while the manager is still starting: a request it received
            // before it took windows is not heard of again.
            if (round % 10 == 0) {
                xcb_map_window(c, probe);
                xcb_flush(c);
            }
        }
        xcb_destroy_window(c, probe);
        xcb_flush(c);
        // Let go once the manager's list of its windows no longer names it (tests count that list).
        const char name[] = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t* list = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        bool released = false;
        while (framed && list && !released && t.elapsed() < 90000 && m_process.state() == QProcess::Running) {
            released = true;
            if (xcb_get_property_reply_t* p =
                    xcb_get_property_reply(c, xcb_get_property(c, 0, root, list->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr)) {
                const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(p));
                for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
                    if (windows[i] == probe) released = false;
                std::free(p);
            }
            if (!released) m_process.waitForFinished(50);
        }
        std::free(list);
        return framed && released;
    }

    QProcess m_process;
    bool m_ready = false;
};

// The atom named `name` on the connection (0 when the server does not answer).
inline xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// A window's property, at most `words` 32-bit units of it ("" when the window has none).
inline std::string ReadProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, uint32_t words = 4096) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr);
    std::string value;
    if (reply) value.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// Asks the window manager to activate a window (restoring it from an icon), as a task bar or
// "wmctrl -a" does.
inline bool ActivateWindow(const std::string& display, uint32_t window) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t active = InternAtom(c, "_NET_ACTIVE_WINDOW");
    if (!active) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = active;
    event.data.data32[0] = 2;  // the request of a pager: honoured whatever the focus rules say
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // A round trip: the server has handled the request before the connection goes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return true;
}

// Presses keys on the server through the test extension, as another program would see them.
class Keyboard {
public:
    explicit Keyboard(const std::string& display) { m_c = xcb_connect(display.c_str(), nullptr); }
    ~Keyboard() { xcb_disconnect(m_c); }
    uint8_t Code(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        auto* reply = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        uint8_t code = 0;
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply) && !code; ++i)
            if (syms[i] == keysym) code = static_cast<uint8_t>(setup->min_keycode + i / reply->keysyms_per_keycode);
        std::free(reply);
        return code;
    }
    void Chord(std::initializer_list<uint32_t> keysyms) {
        for (uint32_t s : keysyms) xcb_test_fake_input(m_c, XCB_KEY_PRESS, Code(s), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (uint32_t s : keysyms) xcb_test_fake_input(m_c, XCB_KEY_RELEASE, Code(s), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
    }
    // Whether this connection can grab the combination (another program trying it).
    bool CanGrab(uint16_t mask, uint32_t keysym) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_generic_error_t* e = xcb_request_check(
            m_c, xcb_grab_key_checked(m_c, 1, root, mask, Code(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!e) {
            xcb_ungrab_key(m_c, Code(keysym), root, mask);
            xcb_flush(m_c);
            return true;
        }
        std::free(e);
        return false;
    }

private:
    xcb_connection_t* m_c;
};

// The keyboard and the pointer of a display, driven through the test extension as a person's
// would be: keys written "alt+v", "Return", "Down", "ctrl+shift+a"; printable ASCII typed key
// by key (Shift pressed where the letter needs it); clicks at points of the screen. Each call
// ends with a round trip, so the server has handled the events when it returns. On a
// connection of its own to `display` (empty: $DISPLAY), or on one the caller keeps.
class Input {
public:
    explicit Input(const std::string& display = {})
        : m_c(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr)), m_own(true) {}
    explicit Input(xcb_connection_t* c) : m_c(c) {}
    ~Input() {
        if (m_own) xcb_disconnect(m_c);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    void Move(int x, int y) {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root(), static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        Sync();
    }
    // A click at a point of the screen: the left button, or `button` (3: the right one).
    void Click(int x, int y, uint8_t button = 1) {
        Move(x, y);
        Fake(XCB_BUTTON_PRESS, button);
        Fake(XCB_BUTTON_RELEASE, button);
        Sync();
    }
    void Click(QPoint at, uint8_t button = 1) { Click(at.x(), at.y(), button); }
    // A button held down (a drag's start) and let go (its end), wherever the pointer is.
    void Press(uint8_t button = 1) {
        Fake(XCB_BUTTON_PRESS, button);
        Sync();
    }
    void Release(uint8_t button = 1) {
        Fake(XCB_BUTTON_RELEASE, button);
        Sync();
    }
    void Key(const std::string& chord) {
        std::vector<std::pair<uint8_t, bool>> codes;
        size_t start = 0;
        while (start <= chord.size()) {
            size_t end = chord.find('+', start);
            if (end == std::string::npos) end = chord.size();
            codes.push_back(Code(KeySym(chord.substr(start, end - start))));
            start = end + 1;
        }
        for (const auto& [code, shift] : codes) {
            if (shift) Fake(XCB_KEY_PRESS, Code(kShift).first);
            Fake(XCB_KEY_PRESS, code);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            Fake(XCB_KEY_RELEASE, it->first);
            if (it->second) Fake(XCB_KEY_RELEASE, Code(kShift).first);
        }
        Sync();
    }
    void Type(const std::string& text) {
        for (char ch : text) {
            const auto [code, shift] = Code(static_cast<unsigned char>(ch));
            if (shift) Fake(XCB_KEY_PRESS, Code(kShift).first);
            Fake(XCB_KEY_PRESS, code);
            Fake(XCB_KEY_RELEASE, code);
            if (shift) Fake(XCB_KEY_RELEASE, Code(kShift).first);
        }
        Sync();
    }
    // Whether the display's keyboard goes to `window` or a window inside it.
    bool HasKeyboard(xcb_window_t window) {
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        xcb_window_t at = r ? r->focus : 0;
        std::free(r);
        while (at && at != Root() && at != window) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, at), nullptr);
            at = tree ? tree->parent : 0;
            std::free(tree);
        }
        return at && at == window;
    }

private:
    static constexpr uint32_t kShift = 0xffe1;
    static uint32_t KeySym(const std::string& name) {
        static const std::pair<const char*, uint32_t> named[] = {
            {"alt", 0xffe9},   {"ctrl", 0xffe3}, {"shift", kShift},  {"Return", 0xff0d}, {"Escape", 0xff1b},
            {"Down", 0xff54},  {"Up", 0xff52},   {"Tab", 0xff09},    {"End", 0xff57},    {"space", 0x20},
            {"Delete", 0xffff}, {"Menu", 0xff67},  {"F4", 0xffc1}, {"F6", 0xffc3}, {"BackSpace", 0xff08},
        };
        for (const auto& [text, sym] : named)
            if (name == text) return sym;
        return name.size() == 1 ? static_cast<unsigned char>(name[0]) : 0;
    }
    // The key that gives `keysym`, and whether Shift is needed for it.
    std::pair<uint8_t, bool> Code(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)), nullptr);
        std::pair<uint8_t, bool> found{0, false};
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            const int per = map->keysyms_per_keycode;
            for (int level = 0; level < 2 && !found.first; ++level)
                for (int k = 0; k < count && !found.first; ++k)
                    if (level < per && syms[k * per + level] == keysym)
                        found = {static_cast<uint8_t>(first + k), level == 1};
            std::free(map);
        }
        return found;
    }
    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    void Fake(uint8_t type, uint8_t detail) { xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0); }
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }
    xcb_connection_t* m_c;
    bool m_own = false;
};

}  // namespace xtest
