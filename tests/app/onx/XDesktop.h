#pragma once
// A desktop of the test's own: an X server (Xvfb, on a display number it picks itself) with a
// window manager (openbox), read and driven through X as a person at the screen would: the
// windows the manager lists with their titles, the active window, menus that pop up, keys and
// clicks through the X test extension, a picture of the screen.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "tests/support/XTestServer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace xdesk {

// Polls `done` until it holds or `ms` milliseconds have passed; whether it holds. The wait
// between polls only spaces them: what is waited for is the condition.
inline bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

class Desktop {
public:
    ~Desktop() {
        if (m_c) xcb_disconnect(m_c);
    }

    // Starts the server and the window manager; false with `error` set when either cannot be
    // had.
    bool Start(std::string& error) {
        m_server = std::make_unique<xtest::XServer>("1024x768x24");
        if (m_server->Display().empty()) return error = "Xvfb could not be started (is xvfb installed?)", false;
        m_display = m_server->Display();
        m_c = xcb_connect(m_display.c_str(), nullptr);
        if (xcb_connection_has_error(m_c)) return error = "no connection to " + m_display, false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_wm = std::make_unique<xtest::WindowManager>(m_display);
        if (!m_wm->Ready()) return error = "openbox did not take the screen (bash scripts/setup.sh installs it)", false;
        return true;
    }

    const std::string& Display() const { return m_display; }

    // The program windows the manager lists (dialogs included), oldest first.
    std::vector<xcb_window_t> Clients() {
        const std::string bytes = Property(m_root, Atom("_NET_CLIENT_LIST"));
        std::vector<xcb_window_t> windows(bytes.size() / 4);
        if (!windows.empty()) std::memcpy(windows.data(), bytes.data(), windows.size() * 4);
        return windows;
    }
    std::string Title(xcb_window_t window) {
        std::string title = Property(window, Atom("_NET_WM_NAME"));
        return title.empty() ? Property(window, XCB_ATOM_WM_NAME) : title;
    }
    // The newest listed window whose title is `title` (0: none).
    xcb_window_t Find(const std::string& title) {
        const std::vector<xcb_window_t> all = Clients();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (Title(*it) == title) return *it;
        return 0;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (xcb_window_t w : Clients()) titles.push_back(Title(w));
        return titles;
    }
    xcb_window_t Active() {
        const std::string bytes = Property(m_root, Atom("_NET_ACTIVE_WINDOW"));
        xcb_window_t window = 0;
        if (bytes.size() >= 4) std::memcpy(&window, bytes.data(), 4);
        return window;
    }
    // Whether the keyboard goes to `window` (or a window inside it).
    bool HasKeyboard(xcb_window_t window) {
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        xcb_window_t at = r ? r->focus : 0;
        std::free(r);
        while (at && at != m_root && at != window) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, at), nullptr);
            at = tree ? tree->parent : 0;
            std::free(tree);
        }
        return at == window;
    }
    // Asks the manager to activate `window` (as a task bar does) until it is the active one and
    // has the keyboard: keys sent after that reach it, since the program hears of the focus
    // before it hears of them.
    bool Activate(xcb_window_t window) {
        const xcb_atom_t active = Atom("_NET_ACTIVE_WINDOW");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = active;
            event.data.data32[0] = 2;  // asked for by a pager: honoured at once
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
            xcb_flush(m_c);
            // Held for a few looks in a row: a window the program just closed or opened may
            // still take the focus back.
            int held = 0;
            if (WaitUntil([&] { return Active() == window && HasKeyboard(window) ? ++held >= 4 : (held = 0, false); }, 1000))
                return true;
        }
        return false;
    }
    // How many menus and other pop-up windows (override-redirect, shown) are on the screen.
    int Popups() {
        int count = 0;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree) return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) ++count;
            std::free(a);
        }
        std::free(tree);
        return count;
    }
    // Where the window's inside begins on the screen.
    bool Origin(xcb_window_t window, int& x, int& y) {
        xcb_translate_coordinates_reply_t* r =
            xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr);
        if (!r) return false;
        x = r->dst_x;
        y = r->dst_y;
        std::free(r);
        return true;
    }

    // Presses a key with modifiers, written as "alt+v", "Return", "Down", "ctrl+shift+a".
    void Key(const std::string& chord) {
        std::vector<uint32_t> syms;
        size_t start = 0;
        while (start <= chord.size()) {
            size_t end = chord.find('+', start);
            if (end == std::string::npos) end = chord.size();
            syms.push_back(KeySym(chord.substr(start, end - start)));
            start = end + 1;
        }
        std::vector<std::pair<uint8_t, bool>> codes;
        for (uint32_t s : syms) codes.push_back(Code(s));
        for (auto& [code, shift] : codes) {
            if (shift) Fake(XCB_KEY_PRESS, Code(0xffe1).first);
            Fake(XCB_KEY_PRESS, code);
        }
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            Fake(XCB_KEY_RELEASE, it->first);
            if (it->second) Fake(XCB_KEY_RELEASE, Code(0xffe1).first);
        }
        Sync();
    }
    // Types plain text (printable ASCII) into the window that has the keyboard.
    void Type(const std::string& text) {
        for (char ch : text) {
            const auto [code, shift] = Code(static_cast<unsigned char>(ch));
            if (shift) Fake(XCB_KEY_PRESS, Code(0xffe1).first);
            Fake(XCB_KEY_PRESS, code);
            Fake(XCB_KEY_RELEASE, code);
            if (shift) Fake(XCB_KEY_RELEASE, Code(0xffe1).first);
        }
        Sync();
    }
    // A click at a point of the screen: the left button, or `button` (3: the right one).
    void Click(int x, int y, uint8_t button = 1) {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<int16_t>(x),
                            static_cast<int16_t>(y), 0);
        Fake(XCB_BUTTON_PRESS, button);
        Fake(XCB_BUTTON_RELEASE, button);
        Sync();
    }

    // The screen as a picture (for a failure's record).
    QImage Picture() {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, screen->width_in_pixels,
                               screen->height_in_pixels, ~0u),
            nullptr);
        if (!r) return {};
        QImage image(xcb_get_image_data(r), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32);
        QImage copy = image.copy();
        std::free(r);
        return copy;
    }

private:
    xcb_atom_t Atom(const char* name) { return xtest::InternAtom(m_c, name); }
    std::string Property(xcb_window_t window, xcb_atom_t atom) { return xtest::ReadProperty(m_c, window, atom); }
    static uint32_t KeySym(const std::string& name) {
        static const std::pair<const char*, uint32_t> named[] = {
            {"alt", 0xffe9},    {"ctrl", 0xffe3}, {"shift", 0xffe1}, {"Return", 0xff0d}, {"Escape", 0xff1b},
            {"Down", 0xff54},   {"Up", 0xff52},   {"Tab", 0xff09},   {"End", 0xff57},    {"space", 0x20},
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
    void Fake(uint8_t type, uint8_t detail) {
        xcb_test_fake_input(m_c, type, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // A round trip: the server has handled the events when its answer comes.
    void Sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    std::unique_ptr<xtest::XServer> m_server;  // declared first: it goes after its manager
    std::unique_ptr<xtest::WindowManager> m_wm;
    std::string m_display;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
};

}  // namespace xdesk
