// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager, its modem a simulated one on a pseudo-terminal of this test: the Dial Pad opens from
// the Dial menu with the number dialled last selected, so that a number typed over it replaces
// it, also when the pad takes the keyboard back after its Dial dialog; the pad's numbers and a
// script's [DIAL( reach the modem composed once (a prefix or a dial code never twice); and a pad
// open at File > Exit opens again at the next start. Unattended, a script's dial puts no window
// on the screen; a script's exit during a call to a modem that stopped answering ends the
// program, the call hung up; a script's Dial dialog over a modal dialog of the main window
// takes its own keys and clicks while the dialog beneath stays; the Dial dialog takes the keyboard
// itself whenever a script's dial brings it up or reaches it, over any dialog; and Escape at once
// after a script's dial ends that dial in every phase of the modem, the dialog staying.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/MDialogTemplate.h"
#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "tests/app/onx/ProgramOnDesk.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/TestSupport.h"

namespace dial_on_x {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";

// The titles of the windows put on the screen while it watches, told by the X server as it
// happens (not by looks now and then): the window manager takes each program window it is
// asked to show into a frame of its own, and a window it leaves alone (a menu) is shown
// straight on the screen.
class MapWatch {
public:
    explicit MapWatch(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(m_c)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* e = xcb_request_check(m_c, cookie)) {
            std::free(e);
            return;
        }
        m_nameAtom = xtest::InternAtom(m_c, "_NET_WM_NAME");
        m_watching = true;
        m_thread = std::thread([this] { Run(); });
    }
    ~MapWatch() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        xcb_disconnect(m_c);
    }
    bool Watching() const { return m_watching; }
    std::vector<std::string> Shown() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_shown;
    }

private:
    void Note(xcb_window_t window) {
        std::string title = xtest::ReadProperty(m_c, window, m_nameAtom);
        if (title.empty()) title = xtest::ReadProperty(m_c, window, XCB_ATOM_WM_NAME);
        if (title.empty()) return;
        std::lock_guard<std::mutex> guard(m_mutex);
        m_shown.push_back(title);
    }
    void Run() {
        const int fd = xcb_get_file_descriptor(m_c);
        while (!m_stop) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const int type = event->response_type & 0x7f;
                if (type == XCB_REPARENT_NOTIFY) {
                    Note(reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window);
                } else if (type == XCB_MAP_NOTIFY) {
                    Note(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
                }
                std::free(event);
            }
            if (xcb_connection_has_error(m_c)) return;
            pollfd pfd {fd, POLLIN, 0};
            ::poll(&pfd, 1, 50);
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_nameAtom = 0;
    bool m_watching = false;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    std::vector<std::string> m_shown;
    std::thread m_thread;
};

class DialOnX : public ::testing::Test, protected xdesk::ProgramOnDesk {
protected:
    DialOnX() : ProgramOnDesk("onx-dial-") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDesk());
        MIniFile ini("ORLOTVN.INI");
        for (const auto& [key, value] : {std::pair<const char*, std::string>{"Port", "1"}, {"COM1", sim.Device()},
                                         {"TvnModemInit", "Q0E0"}, {"WinFax", "No"}, {"Prefix", "9,"},
                                         {"LongDistance", "1"}, {"AreaCode", "303"}}) {
            ini.WriteString("Modem Settings", key, value.c_str());
        }
        // A dial code for the prefix's digit: composed twice, the prefix would turn into it.
        ini.WriteString("Dial Code Table", "9", "ABC");
        ini.WriteString("Dialpad", "Number", "5551234");
    }
    void TearDown() override { Stop(); }

    // Starts the program and waits until it is up and done with its first start: the sample
    // database made and open (its progress window gone), the main window alone on the screen.
    bool StartSettled() {
        int quiet = 0;
        return Start([&] {
            if (desk.Clients().size() != 1 || Dde({"[GETCOUNT(ALL)]"}) != 0) return quiet = 0, false;
            return ++quiet >= 4;
        });
    }
    // Starts the program; on its first start it answers its two questions with Enter, as the
    // README's user does. True once the main window shows the sample database and `ready` holds.
    bool Start(const std::function<bool()>& ready) {
        return desk.StartProgramUntil(program, files.path(), runtime.path(),
                                      [&] { return (main = desk.Find(kMainTitle)) != 0 && ready(); });
    }
    void Stop() {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(10000)) program.kill(), program.waitForFinished(5000);
    }

    // The dial command the modem hears next, after the `before` dial commands it had heard.
    std::string NextDial(size_t before) {
        auto dials = [&] {
            std::vector<std::string> all;
            for (const std::string& c : sim.Commands())
                if (c.rfind("ATD", 0) == 0) all.push_back(c);
            return all;
        };
        if (!WaitUntil([&] { return dials().size() > before; }, 30000)) return "<no dial>";
        return dials().back();
    }
    size_t Dials() {
        const std::vector<std::string> all = sim.Commands();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("ATD", 0) == 0; }));
    }
    size_t HangUps() {
        const std::vector<std::string> all = sim.Commands();
        return static_cast<size_t>(std::count(all.begin(), all.end(), std::string("ATH0")));
    }
    // Where the middle of the Dial dialog's control `id` is on the screen: its place in the
    // dialog's layout, scaled to the window as shown. False when the window cannot be measured.
    bool DialControlMiddle(xcb_window_t dial, int id, int& x, int& y) {
        static const std::optional<MDialogTemplate> layout = MDialogTemplate::FromResource(IDD_DIAL);
        const MDialogItemTemplate* item = layout ? layout->FindItem(id) : nullptr;
        int left = 0, top = 0, width = 0, height = 0;
        if (!item || layout->cx <= 0 || layout->cy <= 0 || !desk.Origin(dial, left, top) || !desk.Size(dial, width, height))
            return false;
        x = left + width * (2 * item->x + item->cx) / (2 * layout->cx);
        y = top + height * (2 * item->y + item->cy) / (2 * layout->cy);
        return true;
    }
    // The newest Dial dialog's window once it is listed, left as it came (the test does not
    // activate it); 0 (a failure) when none came.
    xcb_window_t DialWindow() {
        if (!WaitUntil([&] { return desk.Find("Dial") != 0; }, 30000)) {
            ADD_FAILURE() << "no Dial dialog came; windows: " << Listed();
            Record("no-dial");
            return 0;
        }
        return desk.Find("Dial");
    }
    // Whether `window` is the active window with the keyboard and keeps it for a few looks in a
    // row: a window held still by a modal one hands the focus it is given on to that window.
    bool HoldsTheKeyboard(xcb_window_t window) {
        int held = 0;
        return WaitUntil([&] { return desk.Active() == window && desk.HasKeyboard(window) ? ++held >= 4 : (held = 0, false); },
                         20000);
    }
    // Whether the program has the modem's line open.
    bool HoldsTheLine() {
        std::error_code ec;
        const fs::path fds = fs::path("/proc") / std::to_string(program.processId()) / "fd";
        for (const auto& fd : fs::directory_iterator(fds, ec)) {
            std::error_code ignored;
            if (fs::read_symlink(fd.path(), ignored) == sim.Device()) return true;
        }
        return false;
    }
    // Whether the modem heard a command that begins with `prefix` since it had heard `from`;
    // an empty prefix asks for a bare CR (a dial's probe).
    bool HeardSince(size_t from, const std::string& prefix) {
        const std::vector<std::string> all = sim.Commands();
        return std::any_of(all.begin() + static_cast<long>(std::min(from, all.size())), all.end(),
                           [&](const std::string& c) { return prefix.empty() ? c.empty() : c.rfind(prefix, 0) == 0; });
    }
    // No call is left up: each dial the modem heard since `from` was followed by a hang-up.
    bool NoCallLeftUp(size_t from) {
        const std::vector<std::string> all = sim.Commands();
        long dial = -1, hangUp = -1;
        for (size_t i = from; i < all.size(); ++i) {
            if (all[i].rfind("ATD", 0) == 0) dial = static_cast<long>(i);
            if (all[i] == "ATH0") hangUp = static_cast<long>(i);
        }
        return dial < hangUp || dial < 0;
    }
    // What the modem heard since `from`, for a failure's words.
    std::string HeardText(size_t from) {
        std::string text;
        const std::vector<std::string> all = sim.Commands();
        for (size_t i = from; i < all.size(); ++i) text += "[" + all[i] + "]";
        return text;
    }
    // Opens a modal dialog of the main window by its keys (Ctrl+P, or a menu's letter and the
    // item's) and returns its window; 0 for none asked (menu 0 and no shortcut).
    xcb_window_t OpenBeneath(const char* shortcut, char menu, char item, const char* title) {
        if (!shortcut && !menu) return 0;
        if (!desk.Activate(main)) ADD_FAILURE() << "the main window could not be activated";
        if (menu) {
            const int popups = desk.Popups();
            desk.Key(std::string("alt+") + menu);
            if (!WaitUntil([&] { return desk.Popups() > popups; }, 10000)) ADD_FAILURE() << "the menu did not open";
            desk.Key(std::string(1, item));
        } else {
            desk.Key(shortcut);
        }
        return Window(title);
    }

    // Escape hangs the Dial dialog's call up, a second Escape closes it.
    bool HangUpAndClose(xcb_window_t dial) {
        if (!desk.Activate(dial)) return false;
        desk.Key("Escape");
        desk.Key("Escape");
        return WaitUntil([&] { return desk.Find("Dial") == 0; }, 20000);
    }
};

TEST_F(DialOnX, ThePadAndAScriptDialTheNumberComposedOnceAndThePadComesBackAtTheNextStart) {
    // Up and done with its first start: the sample database made and open (its progress window
    // gone; a key sent while it is up would go to it), the main window alone on the screen.
    ASSERT_TRUE(StartSettled()) << "the program did not come up";

    // Dial > Dial Pad: the number dialled last is selected, and the number typed replaces it.
    ASSERT_TRUE(desk.Activate(main));
    const int popups = desk.Popups();
    desk.Key("alt+d");
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > popups; }, 10000)) << "the Dial menu did not open";
    desk.Key("d");
    const xcb_window_t pad = Window("Dial Pad");
    ASSERT_TRUE(pad);
    size_t before = Dials();
    desk.Type("=9,555");
    desk.Key("Return");
    xcb_window_t dial = Window("Dial");
    ASSERT_TRUE(dial);
    // Dialled as written, its dial code once: ABC goes out as the keypad's 222.
    EXPECT_EQ(NextDial(before), "ATDT222,555");
    Record("pad-dialling");
    ASSERT_TRUE(HangUpAndClose(dial)) << "the Dial dialog stayed";

    // The pad has the keyboard again, its number selected: the next number replaces it.
    ASSERT_TRUE(WaitUntil([&] { return desk.Active() == pad && desk.HasKeyboard(pad); }, 20000))
        << "the pad did not take the keyboard back";
    before = Dials();
    desk.Type("5550000");
    desk.Key("Return");
    dial = Window("Dial");
    ASSERT_TRUE(dial);
    EXPECT_EQ(NextDial(before), "ATDT9,5550000");
    ASSERT_TRUE(HangUpAndClose(dial)) << "the Dial dialog stayed";
    MStringHandle number(MIniFile("ORLOTVN.INI").GetString("Dialpad", "Number", ""));
    EXPECT_EQ(number ? number->ToStdString() : std::string(), "5550000");

    // A script's dial: the prefix once, and no dial code in it.
    before = Dials();
    EXPECT_EQ(Dde({"[DIAL((603) 555-0101)]"}), 0);
    dial = Window("Dial");
    ASSERT_TRUE(dial);
    EXPECT_EQ(NextDial(before), "ATDT9,1(603) 555-0101");
    ASSERT_TRUE(HangUpAndClose(dial)) << "the Dial dialog stayed";

    // File > Exit with the pad open: it stays open for the next start.
    ASSERT_TRUE(desk.Activate(main));
    desk.Key("alt+f");
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > popups; }, 10000)) << "the File menu did not open";
    desk.Key("x");
    ASSERT_TRUE(program.waitForFinished(30000)) << "File > Exit did not end the program";
    EXPECT_EQ(program.exitCode(), 0);
    MIniFile ini("ORLOTVN.INI");
    EXPECT_TRUE(ini.GetBool("Dialpad", "Visible", false));
    ini.WriteString(kProduct, "Database", JoinPath(SettingsDirectory(), "orlotvn.db").c_str());
    ASSERT_TRUE(Start([&] { return desk.Find("Dial Pad") != 0; })) << "the pad did not come back";
    Record("pad-back");
}

// A large ORLOTVN.INI (4.4 MB, 400,000 keys) whose port another program moves from one modem to
// another by rename, twice in a row as a program that keeps writing would: a script's dial right
// after dials the modem the file names now, not the one the windows were shown from; again and
// again. The other program takes the writers' lock, as the program does, so that neither
// loses the other's write.
TEST_F(DialOnX, AScriptsDialRightAfterAnotherProgramMovedThePortDialsTheModemTheFileNamesNow) {
    HayesModemSim other;
    ASSERT_FALSE(other.Device().empty());
    other.SetEcho(false);
    other.SetResponder([](const std::string& c) { return c.rfind("ATD", 0) == 0 ? "" : "OK"; });
    const std::string ini = SettingsFilePath("ORLOTVN.INI");
    {
        std::string unused = "\n[Unused Settings]\n";
        char line[32];
        for (int i = 0; i < 400000; ++i) {
            std::snprintf(line, sizeof line, "K%07d=v\n", i);
            unused += line;
        }
        testsupport::WriteFile(ini, testsupport::ReadFile(ini) + unused);
    }
    ASSERT_GT(fs::file_size(ini), 4'400'000u);
    ASSERT_TRUE(StartSettled()) << "the program did not come up";

    auto dialsOf = [](HayesModemSim& modem) {
        const std::vector<std::string> all = modem.Commands();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.rfind("ATD", 0) == 0; }));
    };
    // Another program's write: the file as it is now with COM1 naming `device`, put in place
    // by rename under the writers' lock.
    int writes = 0;
    auto moveThePort = [&](const std::string& device) {
        const int lock = ::open((fs::path(ini).parent_path() / ".ORLOTVN.INI.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        std::string text = testsupport::ReadFile(ini);
        const size_t at = text.find("COM1=");
        const size_t filler = text.find("K0000000=");
        if (at != std::string::npos && filler != std::string::npos) {
            text.replace(at, text.find('\n', at) - at, "COM1=" + device);
            text.replace(text.find("K0000000="), 10, "K0000000=" + std::to_string(++writes % 10));
            testsupport::WriteFile(ini + ".new", text);
            fs::rename(ini + ".new", ini);
        }
        ::close(lock);
        ASSERT_NE(at, std::string::npos);
        ASSERT_NE(filler, std::string::npos);
    };
    HayesModemSim* modems[] = {&sim, &other};
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        HayesModemSim& now = *modems[round % 2];
        HayesModemSim& before = *modems[(round + 1) % 2];
        ASSERT_NO_FATAL_FAILURE(moveThePort(now.Device()));
        ASSERT_NO_FATAL_FAILURE(moveThePort(now.Device()));
        const size_t nowDials = dialsOf(now), beforeDials = dialsOf(before);
        EXPECT_EQ(Dde({"[DIAL(555-0100)]"}), 0);
        const xcb_window_t dial = Window("Dial");
        ASSERT_TRUE(dial);
        ASSERT_TRUE(WaitUntil([&] { return dialsOf(now) > nowDials || dialsOf(before) > beforeDials; }, 30000))
            << "no modem dialled";
        EXPECT_EQ(dialsOf(now), nowDials + 1) << "the modem the file names did not dial";
        EXPECT_EQ(dialsOf(before), beforeDials) << "the modem the file named before dialled";
        ASSERT_TRUE(HangUpAndClose(dial)) << "the Dial dialog stayed";
    }
}

// Unattended (Timer set), a script's dial shows nothing at all: no window of the Dial dialog
// is put on the screen, not even for a moment, while the modem dials and, the set seconds
// later, hangs up; the next dial does the same.
TEST_F(DialOnX, UnattendedAScriptsDialPutsNoWindowOnTheScreen) {
    MIniFile("ORLOTVN.INI").WriteString("Modem Settings", "Timer", "2");
    ASSERT_TRUE(StartSettled()) << "the program did not come up";
    MapWatch watch(desk.Display());
    ASSERT_TRUE(watch.Watching()) << "the X server's notices could not be had";
    bool listed = false;
    auto hungUp = [&](int before) {
        return WaitUntil([&] {
            listed = listed || desk.Find("Dial") != 0;
            const std::vector<std::string> all = sim.Commands();
            return std::count(all.begin(), all.end(), std::string("ATH0")) > before;
        }, 30000);
    };
    for (const char* number : {"555-1212", "555-3434"}) {
        SCOPED_TRACE(number);
        const size_t before = Dials();
        const std::vector<std::string> heard = sim.Commands();
        const int hangUps = static_cast<int>(std::count(heard.begin(), heard.end(), std::string("ATH0")));
        EXPECT_EQ(Dde({QStringLiteral("[DIAL(%1)]").arg(QLatin1String(number))}), 0);
        EXPECT_EQ(NextDial(before), std::string("ATDT9,") + number);
        // Closed by itself, the set seconds after the dial: the call is hung up.
        EXPECT_TRUE(hungUp(hangUps)) << "the call was not hung up";
    }
    Record("unattended");
    EXPECT_FALSE(listed) << "the window manager listed a Dial window";
    for (const std::string& title : watch.Shown()) EXPECT_NE(title, "Dial") << "a Dial window was shown";
    EXPECT_EQ(Dde({"[EXIT(]"}), 0);
    EXPECT_TRUE(program.waitForFinished(30000)) << "the script's exit did not end the program";
}

// A script's exit during a call to a modem that has stopped answering: the call is still hung
// up (its escape goes out), and the program ends within five seconds of the exit, busy machine
// or not: the hang-up's waits run beside the rest of the end, not before or after it. The
// hang-up may take four seconds from the main window's close (the guard time's quiet before the
// escape, a wait for its answer, the moment for ATH0's answer, each cut to what is left of
// them); the request's way to the program, the windows' close and the process's own end have
// the fifth. The time is the program's: from the moment the running script writes its exit,
// not from the script's own start (a process and a bus connection of its own, which a busy
// machine alone made take half a second and more).
TEST_F(DialOnX, AScriptsExitDuringACallToASilentModemEndsTheProgram) {
    ASSERT_TRUE(StartSettled()) << "the program did not come up";
    const size_t before = Dials();
    EXPECT_EQ(Dde({"[DIAL(555-1212)]"}), 0);
    ASSERT_TRUE(Window("Dial"));
    ASSERT_EQ(NextDial(before), "ATDT9,555-1212");
    // The script, commands on its standard input: talking with the program once it has the
    // answer to its first request.
    QProcess script;
    script.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), {});
    ASSERT_TRUE(script.waitForStarted(30000)) << "the script did not start";
    script.write("[GETVERSION\n");
    ASSERT_TRUE(script.waitForBytesWritten(30000));
    std::string answer;
    while (answer.find('\n') == std::string::npos && script.waitForReadyRead(30000))
        answer += script.readAllStandardOutput().toStdString();
    ASSERT_NE(answer.find('\n'), std::string::npos) << "the script got no answer: " << script.readAllStandardError().toStdString();
    // The modem stops answering anything, the escape into command mode too.
    sim.SetAnswerBareCr(false);
    sim.SetAnswerDelay(600000);
    const size_t heard = sim.Commands().size();
    QElapsedTimer clock;
    clock.start();
    script.write("[EXIT(]\n");
    script.closeWriteChannel();
    ASSERT_TRUE(script.waitForBytesWritten(30000));
    ASSERT_TRUE(program.waitForFinished(60000)) << "the script's exit did not end the program";
    const qint64 endMs = clock.elapsed();
    std::cout << "[ exit    ] from the script's exit to the program's end: " << endMs << " ms" << std::endl;
    RecordProperty("exit_ms", static_cast<int>(endMs));
    EXPECT_LT(endMs, 5000) << "the end took longer than five seconds";
    EXPECT_EQ(program.exitCode(), 0);
    ASSERT_TRUE(script.waitForFinished(30000)) << "the script did not end";
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const std::vector<std::string> all = sim.Commands();
    EXPECT_NE(std::find(all.begin() + static_cast<long>(heard), all.end(), std::string("+++")), all.end())
        << "the call was not hung up";
}

// A script's dial while a modal dialog of the main window is up, or a modal dialog opened while
// the Dial dialog is: the Dial dialog answers its own clicks and keys, as it does alone. A click
// on Hangup ends the call, Escape ends the next one and leaves the Dial dialog open, a click on
// Close closes it; the modem hears each hang-up, and the dialog beneath stays open throughout.
TEST_F(DialOnX, ADialDialogOverAModalDialogAnswersItsOwnKeysAndClicks) {
    ASSERT_TRUE(StartSettled()) << "the program did not come up";
    struct Beneath {
        const char* what;
        char menu;  // the menu's letter, with the item's letter after it; 0: Ctrl+P
        char item;
        const char* title;
        bool dialFirst;  // the Dial dialog is up before the modal dialog opens
    };
    int row = 0;
    for (const Beneath& beneath : {Beneath{"File > Print (Ctrl+P), then a dial", 0, 0, "Print Report", false},
                                   Beneath{"Dial > Dial Codes, then a dial", 'd', 'o', kProduct, false},
                                   Beneath{"a dial, then File > Print (Ctrl+P)", 0, 0, "Print Report", true}}) {
        SCOPED_TRACE(beneath.what);
        size_t dials = Dials(), hangUps = HangUps();
        xcb_window_t dial = 0;
        auto scriptDial = [&] {
            EXPECT_EQ(Dde({"[DIAL(5551234)]"}), 0);
            dial = Window("Dial");
            return dial != 0 && NextDial(dials) == "ATDT9,5551234";
        };
        if (beneath.dialFirst) {
            ASSERT_TRUE(scriptDial()) << "the script's dial did not go out";
        }
        ASSERT_TRUE(desk.Activate(main));
        if (beneath.menu) {
            const int popups = desk.Popups();
            desk.Key(std::string("alt+") + beneath.menu);
            ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > popups; }, 10000)) << "the menu did not open";
            desk.Key(std::string(1, beneath.item));
        } else {
            desk.Key("ctrl+p");
        }
        const xcb_window_t under = Window(beneath.title);
        ASSERT_TRUE(under);
        if (!beneath.dialFirst) {
            ASSERT_TRUE(scriptDial()) << "the script's dial did not go out";
        }

        Record("over-modal-" + std::to_string(++row));

        // Hangup, clicked.
        int x = 0, y = 0;
        ASSERT_TRUE(DialControlMiddle(dial, IDOK, x, y));
        desk.Click(x, y);
        if (!WaitUntil([&] { return HangUps() > hangUps; }, 20000)) Record("no-hangup-click");
        EXPECT_GT(HangUps(), hangUps) << "a click on Hangup did not hang up";

        // Escape, with the Dial dialog active: the call ends, the dialog stays.
        dials = Dials();
        hangUps = HangUps();
        EXPECT_EQ(Dde({"[DIAL(5550000)]"}), 0);
        ASSERT_EQ(NextDial(dials), "ATDT9,5550000");
        ASSERT_TRUE(desk.Activate(dial)) << "the Dial dialog could not be activated";
        desk.Key("Escape");
        if (!WaitUntil([&] { return HangUps() > hangUps; }, 20000)) Record("no-hangup-escape");
        EXPECT_GT(HangUps(), hangUps) << "Escape did not hang up";
        EXPECT_EQ(desk.Find("Dial"), dial) << "Escape during the call closed the Dial dialog";
        EXPECT_EQ(desk.Find(beneath.title), under) << "the dialog beneath went";

        // Close, clicked: the call ends and the Dial dialog goes.
        dials = Dials();
        hangUps = HangUps();
        EXPECT_EQ(Dde({"[DIAL(5558888)]"}), 0);
        ASSERT_EQ(NextDial(dials), "ATDT9,5558888");
        ASSERT_TRUE(DialControlMiddle(dial, IDC_DIAL_CLOSE, x, y));
        desk.Click(x, y);
        if (!WaitUntil([&] { return desk.Find("Dial") == 0; }, 20000)) Record("no-close-click");
        EXPECT_EQ(desk.Find("Dial"), 0u) << "a click on Close did not close the Dial dialog";
        EXPECT_TRUE(WaitUntil([&] { return HangUps() > hangUps; }, 20000)) << "the Close click did not hang up";
        EXPECT_EQ(desk.Find(beneath.title), under) << "the dialog beneath went";

        // The dialog beneath answers its own Escape as before.
        ASSERT_TRUE(desk.Activate(under));
        desk.Key("Escape");
        ASSERT_TRUE(WaitUntil([&] { return desk.Find(beneath.title) == 0; }, 20000)) << "the dialog beneath stayed";
    }
}

// The Dial dialog takes the keyboard itself whenever a script's dial brings it up, over any
// dialog of the main window or over the main window alone, and again when a later dial reaches
// it while the person is in the window beneath: the person's Escape, with no click first, hangs
// the call up (the modem hears it) and leaves the Dial dialog and the dialog beneath; a second
// Escape closes the Dial dialog, and a third the dialog beneath, which has the keyboard back.
// The first two rows are the sequence of the person who saw Dial Codes keep the keyboard: a
// dial over Print Report, a click on "Redial if busy", the Escapes, then Dial Codes and a dial.
TEST_F(DialOnX, TheDialDialogTakesTheKeyboardOverEveryDialogAndFromALaterDial) {
    ASSERT_TRUE(StartSettled()) << "the program did not come up";
    struct Beneath {
        const char* what;
        const char* shortcut;  // the keys that open it, or a menu's letter and its item's
        char menu;
        char item;
        const char* title;
    };
    const Beneath rows[] = {
        {"File > Print (Ctrl+P)", "ctrl+p", 0, 0, "Print Report"},
        {"Dial > Dial Codes", nullptr, 'd', 'o', kProduct},
        {"Dial > Modem Settings", nullptr, 'd', 'm', "Modem Settings"},
        {"Help > About", nullptr, 'h', 'a', "About ORLO Telvan"},
        {"the main window alone", nullptr, 0, 0, kMainTitle},
    };
    int row = 0;
    for (const Beneath& beneath : rows) {
        SCOPED_TRACE(beneath.what);
        ++row;
        const size_t from = sim.Commands().size();
        xcb_window_t under = OpenBeneath(beneath.shortcut, beneath.menu, beneath.item, beneath.title);
        if (!under) {
            ASSERT_TRUE(desk.Activate(main));
            under = main;
        }
        ASSERT_TRUE(under);

        // A dial brings the Dial dialog up: it has the keyboard without a click.
        size_t dials = Dials(), hangUps = HangUps();
        const std::string first = "555-06" + std::to_string(10 + row);
        EXPECT_EQ(Dde({QString::fromStdString("[DIAL(" + first + ")]")}), 0);
        const xcb_window_t dial = DialWindow();
        ASSERT_TRUE(dial);
        EXPECT_TRUE(HoldsTheKeyboard(dial)) << "the Dial dialog did not take the keyboard; the active window is \""
                                            << desk.Title(desk.Active()) << "\"";
        Record("keyboard-" + std::to_string(row));
        ASSERT_EQ(NextDial(dials), "ATDT9," + first);
        desk.Key("Escape");
        if (!WaitUntil([&] { return HangUps() > hangUps; }, 20000)) Record("no-hangup-" + std::to_string(row));
        EXPECT_GT(HangUps(), hangUps) << "Escape did not hang the call up; heard " << HeardText(from);
        EXPECT_EQ(desk.Find("Dial"), dial) << "Escape during the call closed the Dial dialog";
        EXPECT_EQ(desk.Find(beneath.title), under) << "the window beneath went";

        // "Redial if busy", clicked, as the person did.
        int x = 0, y = 0;
        ASSERT_TRUE(DialControlMiddle(dial, IDC_DIAL_REDIAL, x, y));
        desk.Click(x, y);

        // The person goes back to the window beneath; a later dial takes the keyboard back.
        ASSERT_TRUE(desk.Activate(under));
        dials = Dials();
        hangUps = HangUps();
        const std::string second = "555-08" + std::to_string(10 + row);
        EXPECT_EQ(Dde({QString::fromStdString("[DIAL(" + second + ")]")}), 0);
        EXPECT_TRUE(HoldsTheKeyboard(dial)) << "a later dial left the keyboard with \"" << desk.Title(desk.Active()) << "\"";
        ASSERT_EQ(NextDial(dials), "ATDT9," + second);
        desk.Key("Escape");
        EXPECT_TRUE(WaitUntil([&] { return HangUps() > hangUps; }, 20000)) << "Escape did not hang the later call up";
        EXPECT_EQ(desk.Find("Dial"), dial);

        // Idle, Escape closes the Dial dialog; the window beneath has the keyboard again.
        desk.Key("Escape");
        EXPECT_TRUE(WaitUntil([&] { return desk.Find("Dial") == 0; }, 20000)) << "the idle Dial dialog stayed";
        EXPECT_EQ(desk.Find(beneath.title), under) << "the window beneath went";
        EXPECT_TRUE(HoldsTheKeyboard(under)) << "the keyboard did not go back to the window beneath";
        if (under != main) {
            desk.Key("Escape");
            ASSERT_TRUE(WaitUntil([&] { return desk.Find(beneath.title) == 0; }, 20000)) << "the dialog beneath stayed";
        }
        EXPECT_TRUE(NoCallLeftUp(from)) << "a call stayed up; heard " << HeardText(from);
    }
}

// Escape pressed as soon as a script's dial has brought the Dial dialog up, or reached it, ends
// that dial whatever the modem is busy with: the port opening with the person's initialisation,
// the modem readied for the dial (a new dialog or one already open), the call before being hung
// up, or the call itself. The number never goes out unless it already had (then it is hung up),
// and the dialog stays; a second Escape closes it, so it showed no call any more. The modem
// keeps its answers for a while so that each phase lasts; Escape lets them come at once.
TEST_F(DialOnX, EscapeAtOnceAfterAScriptsDialEndsItInEveryPhaseOfTheModem) {
    ASSERT_TRUE(StartSettled()) << "the program did not come up";
    constexpr int kHeldMs = 4000;
    MIniFile ini("ORLOTVN.INI");
    enum class Before { Nothing, IdleDialog, Call };
    struct Phase {
        const char* what;
        Before before;       // what the Dial dialog does when the dial comes
        const char* init;    // the person's own initialisation, or none
        const char* marker;  // what the modem hears in that phase, before Escape
        bool dialled;        // the number has gone out by then
    };
    const Phase phases[] = {
        {"a new dialog, its port opening with the person's initialisation", Before::Nothing, "&F", "AT&F", false},
        {"a new dialog, the modem readied for the dial", Before::Nothing, nullptr, "", false},
        {"the open dialog, the modem readied for the dial", Before::IdleDialog, nullptr, "", false},
        {"the open dialog, the call before being hung up", Before::Call, nullptr, "+++", false},
        {"the call", Before::Nothing, nullptr, "ATDT", true},
    };
    int row = 0;
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.what);
        ++row;
        const size_t from = sim.Commands().size();
        sim.SetAnswerDelay(0);
        ini.WriteString("Modem Settings", "UserModemInit", phase.init ? phase.init : "");
        xcb_window_t dial = 0;
        if (phase.before != Before::Nothing) {
            // The dialog is up with a call; for an idle one Escape ends it.
            const size_t dials = Dials(), hangUps = HangUps();
            EXPECT_EQ(Dde({"[DIAL(555-0100)]"}), 0);
            dial = DialWindow();
            ASSERT_TRUE(dial);
            ASSERT_EQ(NextDial(dials), "ATDT9,555-0100");
            if (phase.before == Before::IdleDialog) {
                ASSERT_TRUE(HoldsTheKeyboard(dial));
                desk.Key("Escape");
                ASSERT_TRUE(WaitUntil([&] { return HangUps() > hangUps; }, 20000));
            }
            // The person is in the main window when the next dial comes.
            ASSERT_TRUE(desk.Activate(main));
        }
        if (phase.dialled) sim.SetAnswerDelay(0);
        else sim.SetAnswerDelay(kHeldMs);
        const size_t mark = sim.Commands().size();
        const size_t hangUps = HangUps();
        const std::string number = "555-07" + std::to_string(10 + row);
        EXPECT_EQ(Dde({QString::fromStdString("[DIAL(" + number + ")]")}), 0);
        if (!dial) dial = DialWindow();
        ASSERT_TRUE(dial);
        ASSERT_TRUE(HoldsTheKeyboard(dial)) << "the Dial dialog did not take the keyboard";
        // The modem is in the phase: it heard what it hears there (a bare CR: the dial's probe).
        ASSERT_TRUE(WaitUntil([&] { return HeardSince(mark, phase.marker); }, 20000))
            << "the modem never heard \"" << phase.marker << "\"; heard " << HeardText(mark);
        if (!phase.dialled) {
            EXPECT_FALSE(HeardSince(mark, "ATD")) << "the phase was over before Escape";
        }
        desk.Key("Escape");
        // A dial left waiting would go on at once from now on.
        sim.SetAnswerDelay(0);
        if (phase.dialled) {
            EXPECT_TRUE(WaitUntil([&] { return HangUps() > hangUps; }, 20000)) << "Escape did not hang the call up";
        }
        // Every answer the modem kept has come, and with it whatever the dialog would do next.
        EXPECT_TRUE(WaitUntil([&] { return sim.AnswersHeld() == 0; }, 30000));
        Record("escape-at-once-" + std::to_string(row));
        EXPECT_EQ(desk.Find("Dial"), dial) << "Escape closed the Dial dialog instead of ending the dial";

        // Idle, the dialog closes on Escape and lets the line go.
        desk.Key("Escape");
        EXPECT_TRUE(WaitUntil([&] { return desk.Find("Dial") == 0; }, 20000))
            << "the second Escape did not close the Dial dialog: it still showed a call; heard " << HeardText(mark);
        EXPECT_TRUE(WaitUntil([&] { return !HoldsTheLine(); }, 20000)) << "the line was not let go";
        if (!phase.dialled) {
            EXPECT_FALSE(HeardSince(mark, "ATDT9," + number)) << "the number went out after Escape: " << HeardText(mark);
        }
        EXPECT_TRUE(NoCallLeftUp(from)) << "a call stayed up; heard " << HeardText(from);
    }
    ini.WriteString("Modem Settings", "UserModemInit", "");
}

}  // namespace dial_on_x
