/*
 * Tests hot keys that work across programs, against an X server started for the test.
 * AddWindowHotKey registers with an MHotKeyManager, whose MX11HotKeyBackend grabs the combination
 * on the server; a chord pressed by Keyboard then comes back to the registered window as a
 * message. The backend must be set on the manager before anything is registered. Tests that need
 * the server are skipped if none could be started.
 */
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
#include "tests/support/XTestServer.h"

namespace {

using xtest::Keyboard;
using xtest::XServer;

constexpr uint32_t kControlL = 0xFFE3, kShiftL = 0xFFE1, kAltL = 0xFFE9;
constexpr uint32_t kCtrlShiftA = 0x10030041;

class Receiver : public QWidget, public MCommandReceiver {
public:
    std::vector<uint32_t> commands;
    // Keeps the wParam of each 0x111 message, the one these tests register with, so commands lists
    // the hot keys in order of arrival.
    bool OnWindowMessage(uint32_t message, uint32_t wParam, uint32_t) override {
        if (message == 0x111) commands.push_back(wParam);
        return true;
    }
};

// Handles events until done() holds or 8 seconds have passed, because a key press travels through
// the X server and arrives later. The final call to done() also counts a condition met just at the
// deadline.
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
    // X lets only one client grab a combination, so a refusal to the keyboard's own connection
    // shows that the backend holds it.
    EXPECT_FALSE(keyboard.CanGrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, 'a'));
    keyboard.Chord({kControlL, kShiftL, 'a'});
    ASSERT_TRUE(WaitFor([&] { return !frame.commands.empty(); }));
    // Comparing the whole vector also proves that one chord gives one command.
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
    // Both registrations, 1234 and 99, belonged to frame; with none left the backend is no longer
    // open.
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
    // A registration whose grab failed must not stay in the manager's list.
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
    // The window goes without RemoveWindowHotKeys, so its registration and grab are still there.
    // The next press finds the window gone, and only then are both given up.
    delete window;
    Keyboard keyboard(server.Display());
    keyboard.Chord({kControlL, kShiftL, 'a'});
    ASSERT_TRUE(WaitFor([&] { return manager.GetCount() == 0; }));
    EXPECT_TRUE(keyboard.CanGrab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, 'a'));
}

}  // namespace
