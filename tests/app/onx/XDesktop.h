#pragma once
// A desktop of the test's own: an X server (Xvfb, on a display number it picks itself) with a
// window manager (openbox), read and driven through X as a person at the screen would: the
// windows the manager lists with their titles, the active window, menus that pop up, keys and
// clicks through the X test extension, a picture of the screen.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "tests/support/TestSupport.h"
#include "tests/support/XTestServer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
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

// The processor time a process has used so far, in milliseconds (-1 when it cannot be read).
inline long long ProcessCpuMs(long long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the program's name (in parentheses, and it may hold anything) count
    // from 3; the 14th and 15th are the user and system time in clock ticks.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    long long user = -1, system = -1;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) user = std::atoll(field.c_str());
        if (i == 15) system = std::atoll(field.c_str());
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    return user < 0 || system < 0 || ticks <= 0 ? -1 : (user + system) * 1000 / ticks;
}

// Whether the process idles: its processor time grows by less than `share` of one core over
// each of `windows` spells of `spellMs` in a row, looked at for at most `limitMs`. A program
// whose windows lay themselves out for ever, or that polls, never does.
inline bool Idles(long long pid, int limitMs, double share = 0.2, int windows = 3, int spellMs = 500) {
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    long long before = ProcessCpuMs(pid);
    while (quiet < windows) {
        if (before < 0 || clock.elapsed() > limitMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(spellMs));
        const long long now = ProcessCpuMs(pid);
        quiet = now >= 0 && now - before < share * spellMs ? quiet + 1 : 0;
        before = now;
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
        m_input = std::make_unique<xtest::Input>(m_c);
        m_wm = std::make_unique<xtest::WindowManager>(m_display);
        if (!m_wm->Ready()) return error = "openbox did not take the screen (bash scripts/setup.sh installs it)", false;
        return true;
    }

    const std::string& Display() const { return m_display; }
    // The X server ends at once, as a crashed or killed one does: the programs on it (the
    // window manager too) lose their display.
    void KillServer() {
        if (m_server) m_server->Kill();
    }
    // The session manager the programs started from now on register with (its SESSION_MANAGER
    // address; empty: none).
    void UseSessionManager(const std::string& address) { m_sessionManager = address; }

    // Starts the program (the build's orlotvn) on this desktop, with `home` as its home folder
    // and `runtime` (made private) as its runtime folder, its errors going to the test's; false
    // when it did not start.
    bool StartProgram(QProcess& program, const std::filesystem::path& home, const std::filesystem::path& runtime) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(m_display));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        // Never the session manager of the desktop the tests run on.
        env.remove("SESSION_MANAGER");
        if (!m_sessionManager.empty()) env.insert("SESSION_MANAGER", QString::fromStdString(m_sessionManager));
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QString::fromStdString((testsupport::BinDir() / "orlotvn").string()), {});
        return program.waitForStarted(10000);
    }

    // Starts the program as StartProgram does and waits (at most 90 s) until `ready` holds or
    // the program has ended; on its first start it answers its two questions with Enter, as the
    // README's user does (`answer` false: it leaves them, a start that is to ask nothing). True
    // once `ready` holds while the program runs.
    bool StartProgramUntil(QProcess& program, const std::filesystem::path& home, const std::filesystem::path& runtime,
                           const std::function<bool()>& ready, bool answer = true) {
        if (!StartProgram(program, home, runtime)) return false;
        return WaitUntil(
                   [&] {
                       if (program.state() != QProcess::Running) return true;
                       for (const char* question : {"ORLO Telvan Setup", "Select Indexes"}) {
                           if (xcb_window_t w = Find(question); w && answer) {
                               if (Activate(w)) Key("Return");
                               WaitUntil([&] { return Find(question) != w; }, 10000);
                           }
                       }
                       return ready();
                   },
                   90000) &&
               program.state() == QProcess::Running;
    }

    // Where each thread of a running program stands, when a debugger is at hand: printed when
    // the program does not come up, so that a start that hangs says on what.
    static std::string Stacks(const QProcess& program) {
        if (program.state() != QProcess::Running) return "the program is not running";
        return Stacks(program.processId());
    }
    static std::string Stacks(qint64 pid) {
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"),
                                          QStringLiteral("-ex"), QStringLiteral("thread apply all bt 40")});
        if (!gdb.waitForStarted(10000)) return "no debugger to show where the program stands";
        if (!gdb.waitForFinished(120000)) gdb.kill(), gdb.waitForFinished(5000);
        return gdb.readAll().toStdString();
    }

    // The window manager's state and every window on the screen's root (mapped or not, each with
    // its title and the window it holds, if a frame), for a start that shows nothing.
    std::string Screen() {
        std::string text = m_wm && m_wm->Running() ? "the window manager runs" : "the window manager has ended";
        std::function<void(xcb_window_t, int)> walk = [&](xcb_window_t parent, int depth) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr);
            for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
                const xcb_window_t w = xcb_query_tree_children(tree)[i];
                xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
                const std::string title = Title(w);
                if (a && (a->map_state != XCB_MAP_STATE_UNMAPPED || !title.empty())) {
                    text += "\n" + std::string(2 * depth, ' ') + std::to_string(w) + " \"" + title + "\" " +
                            (a->map_state == XCB_MAP_STATE_VIEWABLE ? "viewable"
                             : a->map_state == XCB_MAP_STATE_UNVIEWABLE ? "mapped, not viewable" : "unmapped") +
                            (a->override_redirect ? " override-redirect" : "");
                }
                std::free(a);
                if (depth == 0) walk(w, 1);
            }
            std::free(tree);
        };
        walk(m_root, 0);
        if (m_wm && m_wm->Running()) text += "\nthe window manager stands at:\n" + Stacks(m_wm->ProcessId());
        return text;
    }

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
    // Asks the manager to close `window`, as its Close button does: the manager sends the
    // window its delete message, whatever other window of the program is in front of it.
    void Close(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom("_NET_CLOSE_WINDOW");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2;  // asked for by a pager
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_c);
    }
    // Destroys `window` from this connection, as any X client may destroy another's window (a
    // tool that destroys windows by their id): its program is told only that it is gone.
    void Destroy(xcb_window_t window) {
        xcb_destroy_window(m_c, window);
        xcb_flush(m_c);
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
    void Key(const std::string& chord) { m_input->Key(chord); }
    // Types plain text (printable ASCII) into the window that has the keyboard.
    void Type(const std::string& text) { m_input->Type(text); }
    // A click at a point of the screen: the left button, or `button` (3: the right one).
    void Click(int x, int y, uint8_t button = 1) { m_input->Click(x, y, button); }
    // The left button pressed at one point of the screen, the pointer moved to another in
    // `steps` steps with a pause after each (as a hand moves it), and the button released there.
    void Drag(int x0, int y0, int x1, int y1, int steps = 8) {
        m_input->Move(x0, y0);
        m_input->Press();
        for (int i = 1; i <= steps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            m_input->Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_input->Release();
    }
    // The size of the window's inside.
    bool Size(xcb_window_t window, int& width, int& height) {
        xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        if (!r) return false;
        width = r->width;
        height = r->height;
        std::free(r);
        return true;
    }
    // Asks the window manager to give the window's inside that size, as a person's drag of its
    // corner does: the manager keeps the window's own least and largest sizes.
    void Resize(xcb_window_t window, int width, int height) {
        const uint32_t values[] = {static_cast<uint32_t>(std::max(width, 1)), static_cast<uint32_t>(std::max(height, 1))};
        xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(m_c);
    }
    // The screen's size.
    int ScreenWidth() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->width_in_pixels; }
    int ScreenHeight() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->height_in_pixels; }

    // The screen saved as `name`.png in the folder ORLOTVN_SCREENSHOT_DIR names, when it names
    // one: a record of what a failing step saw. Letters other than a-z, 0-9 and '-' become '_'.
    void SavePicture(std::string name) {
        const char* dir = std::getenv("ORLOTVN_SCREENSHOT_DIR");
        if (!dir) return;
        std::filesystem::create_directories(dir);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
        Picture().save(QString::fromStdString((std::filesystem::path(dir) / (name + ".png")).string()));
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

    std::unique_ptr<xtest::XServer> m_server;  // declared first: it goes after its manager
    std::unique_ptr<xtest::WindowManager> m_wm;
    std::string m_display;
    std::string m_sessionManager;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    std::unique_ptr<xtest::Input> m_input;  // on m_c
};

}  // namespace xdesk
