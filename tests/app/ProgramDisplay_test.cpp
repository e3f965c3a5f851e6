// Starts the real program on a private Xvfb display with a fresh settings directory whose
// network control directory is set, as the README's run command does on a fresh machine: the
// first run asks which indexes the sample database keeps (the test presses Enter there, as a
// user would), makes the sample database and shows it. The test photographs the screen, asks
// the program to end (SIGTERM, as a desktop session does) and checks that it ended cleanly,
// wrote its settings and left the sample database behind, which a second start leaves closed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "database/ADBEngine.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/SessionBus.h"
#include "tests/support/XTestServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindOnPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        fs::path candidate = fs::path(all.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    // A variable given here takes the place of the one inherited: the child reads the first
    // of two with the same name, so a caller's QT_QPA_PLATFORM=offscreen would otherwise keep
    // the program off the test's display.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& extra : extraEnv) replaced = replaced || extra.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& e : extraEnv) env.push_back(e);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Waits up to `limit` for the child; its exit status, or -1 when it did not end.
int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}


// What a script on the session bus gets: the real command-line client's exit code and what it
// printed (-1: it did not end within its time).
struct ScriptAnswer {
    int code = -1;
    std::string out;
};
ScriptAnswer AskTheProgram(const std::string& command) {
    const std::string client = (fs::path(ORLOTVN_PROGRAM).parent_path() / "orlotvn-dde").string();
    ScriptAnswer answer;
    FILE* pipe = popen(("timeout 20 '" + client + "' '" + command + "'").c_str(), "r");
    if (!pipe) return answer;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) answer.out.append(buffer, n);
    const int status = pclose(pipe);
    answer.code = WIFEXITED(status) && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
    while (!answer.out.empty() && (answer.out.back() == '\n' || answer.out.back() == '\r')) answer.out.pop_back();
    return answer;
}

// Whether the process watches the file at `path` (the one a link there leads to) for changes:
// one of its inotify descriptors holds a watch on it.
bool WatchesFile(pid_t pid, const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (fs::directory_iterator it(proc + "/fd", error), end; !error && it != end; it.increment(error)) {
        std::error_code unread;
        if (fs::read_symlink(it->path(), unread).string() != "anon_inode:inotify") continue;
        std::ifstream info(proc + "/fdinfo/" + it->path().filename().string());
        for (std::string line; std::getline(info, line);) {
            unsigned long long inode = 0;
            unsigned device = 0;  // the kernel's: major above the low twenty bits
            if (std::sscanf(line.c_str(), "inotify wd:%*x ino:%llx sdev:%x", &inode, &device) == 2 &&
                inode == st.st_ino && major(st.st_dev) == device >> 20 && minor(st.st_dev) == (device & 0xfffff))
                return true;
        }
    }
    return false;
}

// The memory the process holds (its resident set), in megabytes.
long ResidentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
    return -1;
}

// The windows on the display, read and driven the way a user or a window manager would.
class XDisplay {
public:
    explicit XDisplay(const std::string& name) {
        m_connection = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_netName = Atom("_NET_WM_NAME");
    }
    ~XDisplay() { xcb_disconnect(m_connection); }
    bool Ok() const { return m_root != 0; }

    // The top-level windows on the screen.
    std::vector<xcb_window_t> Windows() {
        std::vector<xcb_window_t> shown;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree) return shown;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) shown.push_back(children[i]);
            free(attributes);
        }
        free(tree);
        return shown;
    }
    // The first one whose title contains `text` (0: none).
    xcb_window_t FindWindow(const std::string& text) {
        for (xcb_window_t window : Windows())
            if (Title(window).find(text) != std::string::npos) return window;
        return 0;
    }

    // Gives the window the keyboard and, once it has it, presses Enter in it; false when the
    // keyboard did not go there (the window is not shown yet, or went).
    bool PressEnter(xcb_window_t window) {
        xcb_keycode_t key = KeyCode(0xff0d);
        const bool focused = xdesk::WaitUntil(
            [&] {
                xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
                xcb_get_input_focus_reply_t* focus =
                    xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
                const bool has = focus && focus->focus == window;
                free(focus);
                return has;
            },
            30000);
        if (!focused) return false;
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        return true;
    }

    // The window's title as the desktop shows it.
    std::string Title(xcb_window_t window) {
        std::string title = m_netName ? Property(window, m_netName) : std::string();
        return title.empty() ? Property(window, XCB_ATOM_WM_NAME) : title;
    }
    // Title, class and place of a window, for a failure's message.
    std::string Describe(xcb_window_t window) {
        std::string text = "\"" + Title(window) + "\" class \"";
        for (char c : Property(window, XCB_ATOM_WM_CLASS)) text += c ? c : ' ';
        text += "\"";
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (g) {
            text += " " + std::to_string(g->width) + "x" + std::to_string(g->height) + "+" +
                    std::to_string(g->x) + "+" + std::to_string(g->y);
            free(g);
        }
        return text;
    }
    // The icon the window offers the desktop: width and height, then ARGB pixels (none: empty).
    std::vector<uint32_t> Icon(xcb_window_t window) {
        std::string bytes = Property(window, Atom("_NET_WM_ICON"));
        std::vector<uint32_t> words(bytes.size() / 4);
        if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

private:
    xcb_atom_t Atom(const char* name) { return xtest::InternAtom(m_connection, name); }
    std::string Property(xcb_window_t window, xcb_atom_t atom) {
        return xtest::ReadProperty(m_connection, window, atom, 1024);
    }
    xcb_keycode_t KeyCode(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, xcb_keycode_t(first), uint8_t(count)), nullptr);
        xcb_keycode_t found = 36;  // Return on the usual keymaps
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int k = 0; k < count; ++k) {
                for (int j = 0; j < map->keysyms_per_keycode; ++j) {
                    if (syms[k * map->keysyms_per_keycode + j] == keysym) {
                        found = xcb_keycode_t(first + k);
                        k = count;
                        break;
                    }
                }
            }
        }
        free(map);
        return found;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netName = 0;
};

// A fresh settings directory with the network control directory chosen and no splash, and a
// private Xvfb display; the program is started on it by each test.
class ProgramDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = FindOnPath("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
        // A folder of this run's own: a name another account may have left behind is never used.
        std::string tmpl = (fs::temp_directory_path() / "orlotvn-display-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        fs::create_directories(home / "net");
        setenv("ORLOTVN_HOME", home.c_str(), 1);
        {
            ADBEngine engine;
            ASSERT_TRUE(engine.SetNetDir((home / "net").c_str()));
        }
        ini.WriteBool("ORLO Telvan", "Splash560", true);
        ini.WriteInt("ORLO Telvan", "Width", 900);
        ini.WriteInt("ORLO Telvan", "Height", 600);

        // The server picks a free display number and writes it to the pipe, so a display that
        // someone else runs is never taken for ours.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp"},
                       {});
        close(fds[1]);
        // The limit only catches a server that never comes: on a busy machine its start (the
        // keymap compiled by another program among it) takes many seconds.
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        char c = 0;
        const auto limit = std::chrono::steady_clock::now() + 90s;
        while (std::chrono::steady_clock::now() < limit && poll(&readable, 1, 1000) >= 0) {
            if ((readable.revents & (POLLIN | POLLHUP)) == 0) continue;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        ASSERT_GT(server, 0);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        name = ":" + number;
        x = std::make_unique<XDisplay>(name);
        ASSERT_TRUE(x->Ok());
    }
    void TearDown() override {
        x.reset();
        if (program > 0 && waitpid(program, nullptr, WNOHANG) == 0) kill(program, SIGKILL), waitpid(program, nullptr, 0);
        if (server > 0) {
            kill(server, SIGTERM);
            WaitFor(server, 5s);
        }
        if (!home.empty()) fs::remove_all(home);
    }
    void Start(const std::vector<std::string>& args = {}) {
        std::vector<std::string> line = {ORLOTVN_PROGRAM};
        line.insert(line.end(), args.begin(), args.end());
        program = Spawn(line, {"DISPLAY=" + name, "QT_QPA_PLATFORM=xcb", "ORLOTVN_HOME=" + home.string()});
        ASSERT_GT(program, 0);
    }
    // Waits for the first run's question on the indexes of the sample database (0: it never came).
    xcb_window_t WaitForIndexQuestion() {
        for (int i = 0; i < 300; ++i) {
            std::this_thread::sleep_for(100ms);
            if (waitpid(program, nullptr, WNOHANG) != 0) return 0;
            if (xcb_window_t indexes = x->FindWindow("Select Indexes")) return indexes;
        }
        return 0;
    }
    // Asks the program to end as a desktop session does; its exit status (-1: it did not end).
    int Terminate() {
        kill(program, SIGTERM);
        const int status = WaitFor(program, 15s);
        if (status != -1) program = -1;
        return status;
    }
    std::string Setting(const char* key) {
        MStringHandle value(ini.GetString("ORLO Telvan", key, "absent"));
        return value->GetText();
    }

    fs::path home;
    MIniFile ini{"ORLOTVN.INI"};
    std::string name;
    pid_t server = -1;
    pid_t program = -1;
    std::unique_ptr<XDisplay> x;
};

TEST_F(ProgramDisplay, FirstRunMakesAndShowsTheSampleAndQuitsCleanly) {
    Start();
    // The first run's one question. Enter takes all the indexes.
    ASSERT_NE(WaitForIndexQuestion(), 0u) << "the index question did not come up";
    xcb_window_t main = 0;
    for (int i = 0; i < 300 && !main; ++i) {
        ASSERT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program ended early";
        if (xcb_window_t indexes = x->FindWindow("Select Indexes")) {
            ASSERT_TRUE(x->PressEnter(indexes)) << "the question did not take the keyboard";
            ASSERT_TRUE(xdesk::WaitUntil([&] { return x->FindWindow("Select Indexes") != indexes; }, 30000))
                << "Enter did not answer the question";
            continue;
        }
        main = x->FindWindow("ORLO Telvan - [Sample database]");
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(main, 0u) << "the sample database was not shown";
    // The product is named once, and the window offers the program's own icon to the desktop.
    EXPECT_EQ(x->Title(main), "ORLO Telvan - [Sample database]");
    const std::vector<uint32_t> icon = x->Icon(main);
    ASSERT_GE(icon.size(), 2u) << "the window has no icon of its own";
    EXPECT_GE(icon[0], 16u);
    EXPECT_EQ(icon.size() >= 2 + size_t(icon[0]) * icon[1] ? 1 : 0, 1);

    setenv("DISPLAY", name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char arg0[] = "test_app_display";
    char* argv[] = {arg0, nullptr};
    bool shown = false;
    QImage shot;
    {
        QGuiApplication app(argc, argv);
        QScreen* screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        // The panes are painted once the bare Xvfb screen (black) and the empty client area
        // (mid grey) have given way to the List and Record windows.
        for (int i = 0; i < 100 && !shown; ++i) {
            std::this_thread::sleep_for(100ms);
            shot = screen->grabWindow(0).toImage();
            QColor c = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            shown = c != QColor(0, 0, 0) && c != QColor(128, 128, 128);
            ASSERT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program ended early";
        }
        // The records are restored while a progress window shows; on a loaded machine it may
        // come up only after the panes are painted. Then the main window is the only one, and
        // stays so.
        std::vector<xcb_window_t> windows;
        auto alone = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            windows = x->Windows();
            if (windows.size() > 1) alone = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - alone > 2s) break;
            std::this_thread::sleep_for(100ms);
        }
        std::string others;
        for (xcb_window_t window : windows)
            if (window != main) others += " " + x->Describe(window);
        EXPECT_EQ(windows.size(), 1u) << "a window besides the main window stayed open:" << others;
        std::this_thread::sleep_for(300ms);
        shot = screen->grabWindow(0).toImage();
        fs::create_directories(ORLOTVN_TEST_SCREENSHOT_DIR);
        shot.save(QString::fromUtf8(ORLOTVN_TEST_SCREENSHOT_DIR "/program_under_xvfb.png"));
    }
    EXPECT_TRUE(shown) << "the sample database's windows were not painted";

    EXPECT_EQ(Terminate(), 0);
    EXPECT_EQ(Setting("Maximized"), "No");  // written when the window closed
    // The sample stays for the next start; Preferences still names no database to start with.
    const fs::path sample = SettingsFilePath("orlotvn.db");
    EXPECT_TRUE(fs::exists(sample));
    EXPECT_EQ(Setting("Database"), "absent");

    // The next start asks nothing and, with no database named to start with, opens none.
    Start();
    xcb_window_t again = 0;
    for (int i = 0; i < 300 && !again; ++i) {
        ASSERT_EQ(waitpid(program, nullptr, WNOHANG), 0) << "the program ended early";
        ASSERT_EQ(x->FindWindow("Select Indexes"), 0u) << "the second start asked for the indexes";
        again = x->FindWindow("ORLO Telvan");
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(again, 0u) << "the second start showed no main window";
    // The start has ended once the program idles: an open of the sample would have kept it busy.
    EXPECT_TRUE(xdesk::Idles(program, 60000)) << "the program did not come to rest after its start";
    EXPECT_EQ(x->FindWindow("[Sample database]"), 0u) << "the second start opened the sample";
    EXPECT_EQ(Terminate(), 0);
    EXPECT_EQ(Setting("Database"), "absent");
}

TEST_F(ProgramDisplay, ASignalWhileTheFirstQuestionIsOpenEndsTheProgramCleanly) {
    Start();
    ASSERT_NE(WaitForIndexQuestion(), 0u) << "the index question did not come up";
    // The question is cancelled, the start goes on without a sample, and the program ends.
    EXPECT_EQ(Terminate(), 0);
    EXPECT_EQ(Setting("Maximized"), "No");
    EXPECT_EQ(Setting("Database"), "absent");
}

// Another program puts things that are not files in place of the settings files, while the
// program runs and before it starts: a fifo that nothing writes (an opening that waits for a
// writer never ends) and a link to /dev/zero (a file without end). The program goes on
// answering a script on the bus with the settings it holds, its memory stays small, what stands
// in place of a settings file is never replaced, and the script's [EXIT( ends the program.
TEST_F(ProgramDisplay, SettingsFilesThatAreNotFilesLeaveTheProgramAnswering) {
    std::string error;
    ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
    ini.WriteBool("ORLO Telvan", "SampleDB", false);
    ini.WriteString("Modem Settings", "CountryCode", "44");
    const fs::path winIni = home / "WIN.INI", programIni = home / "ORLOTVN.INI";
    std::ofstream(winIni) << "[Intl]\niTime=1\n";
    auto answering = [&] {
        for (int i = 0; i < 300; ++i) {
            if (waitpid(program, nullptr, WNOHANG) != 0) return false;
            if (AskTheProgram("[GETVERSION").code == 0) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    Start({"-e"});
    ASSERT_TRUE(answering()) << "the program did not come up on the bus";
    EXPECT_EQ(AskTheProgram("[GETCURRENTCOUNTRYCODE(").out, "44");

    // Each thing takes the file's place at once, by rename, as another program replaces a file:
    // a removal first would let the program read the file as gone (its settings as never made).
    struct Step {
        const char* what;
        fs::path file;
        std::function<void(const fs::path&)> make;
    } steps[] = {
        {"WIN.INI replaced by a fifo", winIni, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"WIN.INI replaced by a link to /dev/zero", winIni, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"ORLOTVN.INI replaced by a fifo", programIni, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"ORLOTVN.INI replaced by a link to /dev/zero", programIni, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const fs::path made = home / "replacement";
        step.make(made);
        fs::rename(made, step.file);
        // WIN.INI is read by the program's watcher of it, which watches the file it finds there
        // before it reads it: the question below comes after that read. ORLOTVN.INI is read by
        // the question itself.
        if (step.file == winIni) {
            EXPECT_TRUE(xdesk::WaitUntil([&] { return WatchesFile(program, step.file); }, 30000))
                << "the program did not look at the new WIN.INI";
        }
        const ScriptAnswer answer = AskTheProgram("[GETCURRENTCOUNTRYCODE(");
        EXPECT_EQ(answer.code, 0) << "the program did not answer";
        EXPECT_EQ(answer.out, "44") << "the setting held was lost";
        EXPECT_LT(ResidentMegabytes(program), 1024);
    }
    EXPECT_EQ(AskTheProgram("[EXIT(").code, 0);
    int ended = WaitFor(program, 15s);
    EXPECT_EQ(ended, 0) << "the script's [EXIT( did not end the program";
    if (ended != -1) program = -1;
    EXPECT_TRUE(fs::is_symlink(winIni) && fs::is_symlink(programIni)) << "a settings file was replaced";

    // Started with fifos in their place: the defaults.
    fs::remove(winIni);
    fs::remove(programIni);
    ASSERT_EQ(::mkfifo(winIni.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(programIni.c_str(), 0600), 0);
    ASSERT_EQ(program, -1);
    Start({"-e"});
    ASSERT_TRUE(answering()) << "the program did not come up with fifos for settings files";
    EXPECT_NE(x->FindWindow("ORLO Telvan"), 0u);
    EXPECT_EQ(AskTheProgram("[GETCURRENTCOUNTRYCODE(").out, "");
    EXPECT_EQ(AskTheProgram("[EXIT(").code, 0);
    ended = WaitFor(program, 15s);
    EXPECT_EQ(ended, 0);
    if (ended != -1) program = -1;
    EXPECT_TRUE(fs::is_fifo(winIni) && fs::is_fifo(programIni)) << "a settings file was replaced";
}

}  // namespace
