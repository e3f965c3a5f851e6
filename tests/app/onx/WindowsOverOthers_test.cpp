// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager, where its windows meet another program's and each other's as on a desktop:
// - the paste hot key pressed in a terminal opens Hotkey Paste centred over the terminal, and
//   the picked address is pasted into it;
// - closing the List window (Ctrl+F4) closes the Find dialog and leaves Search Phone Numbers
//   and Search User Fields open, bound to no list, until the database is open again, when
//   Search Phone Numbers searches it;
// - a long wrong password typed fast for the database opened from the File menu brings
//   "Incorrect password." up in front of the main window with the keyboard, and Enter closes it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/MIniFile.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"

namespace windows_over_others {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";

// The sample contacts with a telephone number whose digits hold `digits`, counted from the
// text the sample database is made from.
int SampleContactsWithPhoneDigits(const std::string& digits) {
    std::ifstream in(ORLOTVN_SAMPLE_CONTACTS);
    int count = 0;
    bool matched = false;
    std::string line;
    auto close = [&] {
        count += matched ? 1 : 0;
        matched = false;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) close();
        if (line.rfind("Phone: ", 0) != 0) continue;
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string number;
        for (char c : line.substr(eq + 3))
            if (std::isdigit(static_cast<unsigned char>(c))) number += c;
        matched = matched || number.find(digits) != std::string::npos;
    }
    close();
    return count;
}

// One answer of the command-line client on the test's bus: the first line, "" when it failed.
std::string Ask(const QString& command) {
    QProcess client;
    client.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), {command});
    if (!client.waitForFinished(30000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        client.kill();
        return {};
    }
    std::stringstream out(client.readAllStandardOutput().toStdString());
    std::string first;
    std::getline(out, first);
    return first;
}

class WindowsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
        ASSERT_TRUE(desk.Start(error)) << error;
        c = xcb_connect(desk.Display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        MIniFile ini("ORLOTVN.INI");
        ini.WriteBool(kProduct, "Splash560", true);
        // One paste layout: the last name alone.
        ini.WriteString("Paste Filters", "0", "Names");
        ini.WriteString("Paste Filters-Names", "0", "[LAST]");
    }
    void TearDown() override {
        Stop();
        if (c) xcb_disconnect(c);
    }

    // Starts the program; on its first start it answers its two questions with Enter, as the
    // README's user does. True once `ready` holds.
    bool Start(const std::function<bool()>& ready) {
        return desk.StartProgramUntil(program, files.path(), runtime.path(), ready);
    }
    void Stop() {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(20000)) program.kill(), program.waitForFinished(5000);
    }

    // The rectangle of a listed window with its manager's frame (the frame is the ancestor that
    // is a child of the root).
    QRect Frame(xcb_window_t window) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_window_t at = window;
        for (int depth = 0; depth < 16; ++depth) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr);
            const xcb_window_t parent = tree ? tree->parent : 0;
            std::free(tree);
            if (!parent || parent == root) break;
            at = parent;
        }
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, at), nullptr);
        QRect rect;
        if (g) rect = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        std::free(g);
        return rect;
    }
    // The listed windows from the bottom of the stacking order to its top.
    std::vector<xcb_window_t> Stacking() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_NET_CLIENT_LIST_STACKING";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        std::vector<xcb_window_t> windows;
        if (!atom) return windows;
        xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        std::free(atom);
        if (p) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(p));
            windows.assign(ids, ids + xcb_get_property_value_length(p) / 4);
        }
        std::free(p);
        return windows;
    }
    // The windows titled `title`.
    std::vector<xcb_window_t> Titled(const std::string& title) {
        std::vector<xcb_window_t> found;
        for (xcb_window_t w : desk.Clients())
            if (desk.Title(w) == title) found.push_back(w);
        return found;
    }
    // Opens menu `menu` of the main window with Alt and its letter and picks item `item`; with
    // `opens`, waits until the window of that title which the item opens is up and has the
    // keyboard (a dialog that came up only after the next step had given the main window the
    // keyboard would take it back from under that step's keys).
    bool Menu(xcb_window_t main, char menu, char item, const std::string& opens = {}) {
        const std::string what = std::string("menu ") + menu + " item " + item;
        if (!desk.Activate(main)) return Record(what + " no main window"), false;
        const int before = desk.Popups();
        desk.Key(std::string("alt+") + menu);
        if (!WaitUntil([&] { return desk.Popups() > before; }, 30000)) return Record(what + " no menu"), false;
        desk.Key(std::string(1, item));
        if (!WaitUntil([&] { return desk.Popups() <= before; }, 30000)) return Record(what + " menu stayed"), false;
        if (opens.empty()) return true;
        if (WaitUntil([&] {
                const xcb_window_t w = desk.Find(opens);
                return w && desk.Active() == w && desk.HasKeyboard(w);
            }, 30000))
            return true;
        Record(what + " no " + opens);
        return false;
    }
    // Keeps a picture of the screen beside the build's other pictures.
    void Record(std::string what) {
        const char* dir = std::getenv("ORLOTVN_SCREENSHOT_DIR");
        if (!dir) return;
        for (char& ch : what)
            if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') ch = '-';
        fs::create_directories(dir);
        desk.Picture().save(QString::fromStdString((fs::path(dir) / ("onx-over-" + what + ".png")).string()));
    }

    xdesk::Desktop desk;
    xcb_connection_t* c = nullptr;
    QProcess program;
    testsupport::TempDir files{"orlotvn-onx-files"};  // the program's home folder
    testsupport::TempDir runtime{"orlotvn-onx-run"};
};

TEST_F(WindowsOnX, DialogsMeetAnotherProgramsWindowAndEachOther) {
    xcb_window_t main = 0;
    ASSERT_TRUE(Start([&] { return (main = desk.Find(kMainTitle)) != 0 && Ask("[GETCOUNT(ALL)]") != ""; }))
        << "the program did not come up with the sample database";

    {
        SCOPED_TRACE("Hotkey Paste over a terminal");
        // A terminal whose program writes what is pasted into it to a file.
        const fs::path pasted = files.path() / "pasted.txt";
        QProcess terminal;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(desk.Display()));
        terminal.setProcessEnvironment(env);
        terminal.start("xterm", {"-geometry", "50x10+465+465", "-T", "Paste target", "-e", "sh", "-c",
                                 QStringLiteral("exec cat > '%1'").arg(QString::fromStdString(pasted.string()))});
        xcb_window_t target = 0;
        ASSERT_TRUE(WaitUntil([&] { return (target = desk.Find("Paste target")) != 0; }, 20000)) << "no terminal";
        ASSERT_TRUE(desk.Activate(target));
        desk.Key("ctrl+alt+p");
        xcb_window_t picker = 0;
        if (!WaitUntil([&] { return (picker = desk.Find("Hotkey Paste")) != 0; }, 20000)) Record("no-hotkey-paste");
        ASSERT_NE(picker, 0u) << "the paste hot key opened no Hotkey Paste";
        // In front of the terminal with the keyboard, where the program asked (its frame's
        // place once the manager has framed it): the middles of the two frames meet, but for
        // the frames' own difference (the terminal's has a handle at its foot).
        QRect over, shown;
        WaitUntil([&] {
            over = Frame(target);
            shown = Frame(picker);
            const std::vector<xcb_window_t> stack = Stacking();
            return std::abs(shown.center().x() - over.center().x()) <= 3 &&
                   std::abs(shown.center().y() - over.center().y()) <= 3 && desk.Active() == picker &&
                   !stack.empty() && stack.back() == picker;
        }, 10000);
        Record("hotkey-paste");
        EXPECT_LE(std::abs(shown.center().x() - over.center().x()), 3)
            << "the picker's middle is at x " << shown.center().x() << ", the terminal's at " << over.center().x();
        EXPECT_LE(std::abs(shown.center().y() - over.center().y()), 3)
            << "the picker's middle is at y " << shown.center().y() << ", the terminal's at " << over.center().y();
        EXPECT_EQ(desk.Active(), picker) << "the picker does not have the keyboard";
        EXPECT_EQ(Stacking().back(), picker) << "the picker is not in front";
        // The first record is picked and pasted into the terminal.
        ASSERT_TRUE(desk.Activate(picker));
        desk.Key("Down");
        desk.Key("Return");
        if (!WaitUntil([&] { return testsupport::ReadFile(pasted) == "Alves\n"; }, 20000)) Record("no-paste");
        EXPECT_EQ(testsupport::ReadFile(pasted), "Alves\n") << "the terminal did not get the paste";
        terminal.kill();
        terminal.waitForFinished(5000);
    }

    {
        SCOPED_TRACE("the search dialogs when the List window closes");
        const std::pair<char, const char*> searches[] = {
            {'f', "Find"}, {'t', "Search Phone Numbers"}, {'u', "Search User Fields"}};
        for (const auto& [item, title] : searches)
            ASSERT_TRUE(Menu(main, 'l', item, title)) << "List menu item " << item << " (" << title << ")";
        ASSERT_TRUE(WaitUntil([&] {
            return desk.Find("Find") && desk.Find("Search Phone Numbers") && desk.Find("Search User Fields");
        }, 20000));
        const xcb_window_t phones = desk.Find("Search Phone Numbers");
        const xcb_window_t fields = desk.Find("Search User Fields");
        // The List window takes the keyboard with a click on a row, and Ctrl+F4 closes it.
        ASSERT_TRUE(desk.Activate(main));
        int x = 0, y = 0;
        ASSERT_TRUE(desk.Origin(main, x, y));
        desk.Click(x + 80, y + 140);
        desk.Key("ctrl+F4");
        ASSERT_TRUE(WaitUntil([&] { return desk.Title(main) == kProduct; }, 20000)) << "the database stayed open";
        EXPECT_TRUE(WaitUntil([&] { return !desk.Find("Find"); }, 10000)) << "the Find dialog stayed";
        Record("after-list-closed");
        EXPECT_EQ(desk.Find("Search Phone Numbers"), phones) << "Search Phone Numbers went with the List window";
        EXPECT_EQ(desk.Find("Search User Fields"), fields) << "Search User Fields went with the List window";

        // The database open again (File > 1), Search Phone Numbers searches it.
        ASSERT_TRUE(Menu(main, 'f', '1'));
        ASSERT_TRUE(WaitUntil([&] { return desk.Title(main) == kMainTitle; }, 30000));
        // The open has ended once the program rests: its end gives the main window (the one it
        // was asked from) the keyboard back, which would take it from the dialog.
        ASSERT_TRUE(xdesk::Idles(program.processId(), 60000)) << "the program did not come to rest after the open";
        ASSERT_TRUE(desk.Activate(phones));
        desk.Key("ctrl+a");
        desk.Type("(408) 555");
        ASSERT_TRUE(desk.HasKeyboard(phones)) << "the keyboard left Search Phone Numbers while the number was typed";
        desk.Key("Return");
        const int expected = SampleContactsWithPhoneDigits("408555");
        ASSERT_GT(expected, 0);
        if (!WaitUntil([&] { return Ask("[GETCOUNT(]") == std::to_string(expected); }, 20000)) Record("no-phone-search");
        EXPECT_EQ(Ask("[GETCOUNT(]"), std::to_string(expected)) << "the list does not hold the entries found";
    }
    Stop();

    {
        SCOPED_TRACE("a wrong password");
        // The sample database under security with a password, while the program is not running.
        QProcess command;
        command.start(QString::fromStdString((testsupport::BinDir() / "orlotvn").string()),
                      {"--create-security", QString::fromStdString((testsupport::SettingsDir() / "orlotvn.db").string())});
        ASSERT_TRUE(command.waitForStarted(10000));
        command.write("secret\nsecret\n");
        command.closeWriteChannel();
        ASSERT_TRUE(command.waitForFinished(60000));
        ASSERT_EQ(command.exitCode(), 0) << command.readAllStandardError().toStdString();

        // Started again without a database; File > 1 opens the sample and asks for its password.
        ASSERT_TRUE(Start([&] { return (main = desk.Find(kProduct)) != 0; })) << "the program did not come up";
        ASSERT_TRUE(Menu(main, 'f', '1'));
        xcb_window_t ask = 0;
        ASSERT_TRUE(WaitUntil([&] { return (ask = desk.Find("Enter the Password")) != 0; }, 30000))
            << "the open asked for no password";
        ASSERT_TRUE(desk.Activate(ask));
        const std::vector<xcb_window_t> before = Titled(kProduct);
        // Six hundred letters as fast as the keyboard gives them, and Enter.
        std::string typed;
        for (int i = 0; i < 600; ++i) typed += static_cast<char>((i % 3 == 0 ? 'A' : 'a') + (i * 7) % 26);
        desk.Type(typed);
        desk.Key("Return");
        xcb_window_t message = 0;
        WaitUntil([&] {
            for (xcb_window_t w : Titled(kProduct))
                if (std::find(before.begin(), before.end(), w) == before.end()) message = w;
            const std::vector<xcb_window_t> stack = Stacking();
            return message && !stack.empty() && stack.back() == message && desk.Active() == message &&
                   desk.HasKeyboard(message);
        }, 30000);
        Record("incorrect-password");
        ASSERT_NE(message, 0u) << "no message came";
        const std::vector<xcb_window_t> stack = Stacking();
        EXPECT_EQ(stack.empty() ? 0 : stack.back(), message) << "the message is not in front";
        EXPECT_EQ(desk.Active(), message) << "the message does not have the keyboard";
        desk.Key("Return");
        EXPECT_TRUE(WaitUntil([&] { return Titled(kProduct).size() == before.size() && desk.Clients().size() == 1; }, 20000))
            << "the message stayed";
        EXPECT_EQ(program.state(), QProcess::Running);
    }
}

}  // namespace windows_over_others
