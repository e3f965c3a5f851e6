#include "foundation/ui/MHotKeyX11.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/ui/MCommandReceiver.h"
#include "tests/support/UiTestSupport.h"

namespace {

// An X server of the test's own, on a display number the server picks itself (so tests
// running side by side never share one); the tests skip when none can be started.
class XServer {
public:
    XServer() {
        m_process.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!m_process.waitForStarted(3000)) return;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 10000 && m_process.state() == QProcess::Running) {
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

private:
    QProcess m_process;
    std::string m_display;
};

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

constexpr uint32_t kControlL = 0xFFE3, kShiftL = 0xFFE1, kAltL = 0xFFE9;
constexpr uint32_t kCtrlShiftA = 0x10030041;

class Receiver : public QWidget, public MCommandReceiver {
public:
    std::vector<uint32_t> commands;
    bool OnWindowMessage(uint32_t message, uint32_t wParam, uint32_t) override {
        if (message == 0x111) commands.push_back(wParam);
        return true;
    }
};

bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(X11HotKeys, AGrabbedCombinationReachesItsWindowAndBlocksOtherPrograms) {
    XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no X server could be started";
    MHotKeyManager manager;
    MX11HotKeyBackend backend(manager, server.Display());
    manager.SetBackend(&backend);
    Receiver frame;
    ASSERT_TRUE(AddWindowHotKey(&frame, 0x111, 1234, 0, kCtrlShiftA, "ORLOTVN_TEST_DIAL", manager))
        << manager.LastError();
    ASSERT_TRUE(AddWindowHotKey(&frame, 0x111, 99, 0, 0x00040070, "ORLOTVN_TEST_F1", manager)) << manager.LastError();

    Keyboard keyboard(server.Display());
    EXPECT_FALSE(keyboard.CanGrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, 'a'));
    keyboard.Chord({kControlL, kShiftL, 'a'});
    ASSERT_TRUE(WaitFor([&] { return !frame.commands.empty(); }));
    EXPECT_EQ(frame.commands, std::vector<uint32_t>{1234});
    keyboard.Chord({kAltL, 0xFFBE});
    ASSERT_TRUE(WaitFor([&] { return frame.commands.size() == 2; }));
    EXPECT_EQ(frame.commands[1], 99u);

    // A second program cannot take the same combination; the first keeps it.
    MHotKeyManager otherProgram;
    MX11HotKeyBackend otherBackend(otherProgram, server.Display());
    otherProgram.SetBackend(&otherBackend);
    EXPECT_FALSE(AddWindowHotKey(&frame, 0x111, 1, 0, kCtrlShiftA, "OTHER", otherProgram));
    EXPECT_FALSE(otherProgram.LastError().empty());

    // Removing the registration gives the combination back.
    manager.RemoveWindowHotKeys(&frame);
    EXPECT_FALSE(backend.IsOpen());
    EXPECT_TRUE(keyboard.CanGrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, 'a'));
}

TEST(X11HotKeys, WithoutAnXServerRegistrationFailsAndSaysSo) {
    MHotKeyManager manager;
    MX11HotKeyBackend backend(manager, ":239");  // nothing listens there
    manager.SetBackend(&backend);
    QWidget window;
    EXPECT_FALSE(AddWindowHotKey(&window, 0x111, 1, 0, kCtrlShiftA, "NOWHERE", manager));
    EXPECT_FALSE(manager.LastError().empty());
    EXPECT_EQ(manager.GetCount(), 0);
}

TEST(X11HotKeys, APressForADestroyedWindowDropsItsRegistration) {
    XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no X server could be started";
    MHotKeyManager manager;
    MX11HotKeyBackend backend(manager, server.Display());
    manager.SetBackend(&backend);
    auto* window = new Receiver;
    ASSERT_TRUE(AddWindowHotKey(window, 0x111, 7, 0, kCtrlShiftA, "GONE", manager));
    delete window;
    Keyboard keyboard(server.Display());
    keyboard.Chord({kControlL, kShiftL, 'a'});
    ASSERT_TRUE(WaitFor([&] { return manager.GetCount() == 0; }));
    EXPECT_TRUE(keyboard.CanGrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, 'a'));
}

}  // namespace
