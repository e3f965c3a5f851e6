// The program itself (the orlotvn binary) on an X server with a window manager, driven as a
// person and a script drive it: menus and dialogs through keys and clicks sent with the X test
// extension, scripts through the command-line DDE client on a session bus of the test's own.
// Every command that shows the progress window or otherwise holds the main window disabled
// while it works runs here, and after each one the main window must take a click (a List row
// is selected) and a key (End selects the last row), as the program answers over the bus.
//
// A main window that stays disabled fails its command's check, and the program is started
// again, so that the commands after it are still tried.
//
// Scripts that would close the database while a dialog of the List window, its right-button
// menu, a field's right-button menu in the Record window or the Locate editor is up are
// refused, the dialog goes on working, and the database closes once it has ended. A dialog a
// script's command opens over the Locate editor is the person's to answer, and a script's exit
// under it ends the program. Random script traffic while a person opens and closes dialogs
// leaves the program answering and the database whole.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/MIniFile.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
std::string Digits(const std::string& s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9') d += c;
    return d;
}
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The contacts of the shipped sample database, read from the text it is made from: what the
// searches below must find is counted here, independently of the program.
struct SampleContact {
    std::string last;
    std::set<std::string> categories;  // upper case
    std::vector<std::string> phones;   // numbers and extensions
    std::vector<std::string> fields;   // user-field values
};

std::vector<SampleContact> ReadSample() {
    std::vector<SampleContact> contacts;
    std::ifstream in(ORLOTVN_SAMPLE_CONTACTS);
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (Trim(line).empty()) {
            open = false;
            continue;
        }
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        if (!open) contacts.emplace_back(), open = true;
        SampleContact& c = contacts.back();
        const std::string name = line.substr(0, eq), value = line.substr(eq + 3);
        if (name == "Last") c.last = value;
        if (name == "Category") {
            std::stringstream words(value);
            std::string word;
            while (std::getline(words, word, ','))
                if (!Trim(word).empty()) c.categories.insert(Upper(Trim(word)));
        }
        if (name.rfind("Phone: ", 0) == 0) c.phones.push_back(value);
        if (name.rfind("Field: ", 0) == 0) c.fields.push_back(value);
    }
    return contacts;
}

// One answer of the command-line DDE client.
struct Reply {
    int code = -1;  // the client's exit status; -1: it did not end
    std::vector<std::string> lines;
};

Reply Finish(QProcess& client, int timeoutMs) {
    Reply reply;
    if (!client.waitForFinished(timeoutMs)) {
        client.kill();
        client.waitForFinished(3000);
        return reply;
    }
    reply.code = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -2;
    std::stringstream out(client.readAllStandardOutput().toStdString());
    for (std::string line; std::getline(out, line);) reply.lines.push_back(line);
    return reply;
}

void StartClient(QProcess& client, const QStringList& steps) {
    client.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), steps);
}

Reply Dde(const QStringList& steps, int timeoutMs = 60000) {
    QProcess client;
    StartClient(client, steps);
    return Finish(client, timeoutMs);
}

int Number(const Reply& r) {
    if (r.code != 0 || r.lines.empty()) return -1;
    bool ok = false;
    const int n = QString::fromStdString(r.lines[0]).toInt(&ok);
    return ok ? n : -1;
}

// One conversation with the running program, held by this test process on the bus: each call
// is timed.
class Conversation {
public:
    explicit Conversation(int timeoutMs) : m_bus(QDBusConnection::sessionBus()), m_timeoutMs(timeoutMs) {}
    bool Begin() { return Call("Initiate").type() == QDBusMessage::ReplyMessage; }
    void End() { Call("Terminate"); }
    // The acknowledgement; nothing when the call failed (see Failure).
    std::optional<bool> Execute(const QString& command) {
        const QDBusMessage reply = Call("Execute", command);
        if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
        return reply.arguments().value(0).toBool();
    }
    // Sent now; the answer comes once the command (and any dialog it runs) has finished, while
    // the calls made meanwhile are served.
    QDBusPendingCall ExecuteLater(const QString& command) {
        QDBusMessage call = Message("Execute");
        call << command;
        return m_bus.asyncCall(call, m_timeoutMs);
    }
    // The answer, "" when there is none; nothing when the call failed.
    std::optional<std::string> Request(const QString& item) {
        const QDBusMessage reply = Call("Request", item);
        if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
        return reply.arguments().value(1).toString().toStdString();
    }
    const std::string& Failure() const { return m_failure; }
    qint64 Slowest() const { return m_slowest; }
    const QString& SlowestCall() const { return m_slowestCall; }

private:
    static QDBusMessage Message(const char* member) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.orlotvn.dde.ORLOTVN"),
                                              QStringLiteral("/org/orlotvn/dde/ORLOTVN"),
                                              QStringLiteral("org.orlotvn.Dde"), QString::fromUtf8(member));
    }
    QDBusMessage Call(const char* member, const QString& argument = QString()) {
        QDBusMessage call = Message(member);
        if (!argument.isNull()) call << argument;
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
        if (clock.elapsed() > m_slowest) {
            m_slowest = clock.elapsed();
            m_slowestCall = argument.isNull() ? QString::fromUtf8(member) : argument;
        }
        if (reply.type() != QDBusMessage::ReplyMessage && m_failure.empty())
            m_failure = std::string(member) + " " + argument.toStdString() + ": " + reply.errorMessage().toStdString();
        return reply;
    }
    QDBusConnection m_bus;
    int m_timeoutMs;
    std::string m_failure;
    qint64 m_slowest = 0;
    QString m_slowestCall;
};

class MainWindowOnX : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
        ASSERT_TRUE(desk.Start(error)) << error;
        sample = ReadSample();
        ASSERT_GE(sample.size(), 20u) << "the sample contacts were not read";
        PresetDialogs();
        ASSERT_TRUE(StartProgram(true));
        // The way the checks click and type works on the freshly started program.
        ASSERT_TRUE(TakesClickAndKey("the start"));
    }
    void TearDown() override { StopProgram(); }

    // What the dialogs open with, so that one key runs each: the program keeps these settings
    // of the dialogs between runs.
    void PresetDialogs() {
        MIniFile ini("ORLOTVN.INI");
        ini.WriteBool(kProduct, "Splash560", true);
        ini.WriteString("Find Dialog", "FindText", kFindText);
        ini.WriteString("Find Dialog", "FindField", "Last Name");
        ini.WriteInt("Find Dialog", "FindType", 4004);  // Current List
        ini.WriteBool("Find Dialog", "FindKeepSelections", true);
        ini.WriteBool("Find Dialog", "FindCreateList", true);
        ini.WriteString("Find Phone Dialog", "Text", kPhoneText);
        ini.WriteBool("Find Phone Dialog", "Exact", true);  // digits only
        ini.WriteString("Search User Field Dialog", "Text", kFieldText);
        ini.WriteString("Replace Dialog", "ReplaceFind", "Harbor");
        ini.WriteString("Replace Dialog", "ReplaceWith", "Harbour");
        ini.WriteString("Replace Dialog", "ReplaceField", "Whole Record");
        ini.WriteInt("Replace Dialog", "ReplaceType", 6405);  // Entire Database
        ini.WriteString("LabelLayouts", "0", "Names");
        ini.WriteString("LabelLayouts-Names", "0", "[FIRST] [LAST]");
        ini.WriteString(kProduct, "LastLayout", "Names");
        ini.WriteString("Paste Filters", "0", "Letter");
        ini.WriteString("Paste Filters-Letter", "0", "[FIRST] [LAST]");
        ini.WriteString("Paste Filters-Letter", "1", "[COMPANY]");
    }

    // ---- the program ----------------------------------------------------------------------
    // Starts the program on the desktop; on its first start it answers its two questions with
    // Enter, as the README's user does. True once it shows the sample and answers scripts.
    bool StartProgram(bool firstStart) {
        const bool up = desk.StartProgramUntil(
            program, files.path(), runtime.path(),
            [&] {
                main = desk.Find(kMainTitle);
                return main && OnlyMainWindow() && Number(Dde({"[GETCOUNT(ALL)]"})) > 0;
            },
            firstStart);
        if (!up) {
            Record("start");
            ADD_FAILURE() << "the program did not come up with the sample database; windows:" << OpenWindows()
                          << "\n" << desk.Screen() << "\nthe program stands at:\n" << xdesk::Desktop::Stacks(program);
            return false;
        }
        return true;
    }
    void StopProgram() {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(20000)) program.kill(), program.waitForFinished(5000);
    }
    void RestartProgram() {
        StopProgram();
        StartProgram(false);
    }

    // ---- what the screen shows ------------------------------------------------------------
    bool OnlyMainWindow() {
        const std::vector<xcb_window_t> clients = desk.Clients();
        return clients.size() == 1 && clients[0] == main;
    }
    // The command has ended: nothing but the main window has been up for a while.
    bool Settled(int ms = 30000) {
        int quiet = 0;
        return WaitUntil([&] { return OnlyMainWindow() ? ++quiet >= 12 : (quiet = 0, false); }, ms);
    }
    // The pop-up windows shown (menus, hints, editors that bypass the window manager): class,
    // title and place of each.
    std::string PopupsShown() {
        xcb_connection_t* c = xcb_connect(desk.Display().c_str(), nullptr);
        std::string text;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t w = xcb_query_tree_children(tree)[i];
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) {
                std::string cls = xtest::ReadProperty(c, w, XCB_ATOM_WM_CLASS, 64);
                std::replace(cls.begin(), cls.end(), '\0', ' ');
                text += " [" + cls + "\"" + xtest::ReadProperty(c, w, XCB_ATOM_WM_NAME, 64) + "\"";
                if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)) {
                    text += " " + std::to_string(g->width) + "x" + std::to_string(g->height) + "+" + std::to_string(g->x) +
                            "+" + std::to_string(g->y);
                    std::free(g);
                }
                text += "]";
            }
            std::free(a);
        }
        std::free(tree);
        xcb_disconnect(c);
        return text;
    }
    std::string OpenWindows() {
        std::string titles;
        for (const std::string& t : desk.Titles()) titles += " \"" + t + "\"";
        return titles;
    }
    // Keeps a picture of the screen beside the build's other pictures.
    void Record(const std::string& what) {
        const char* dir = std::getenv("ORLOTVN_SCREENSHOT_DIR");
        if (!dir) return;
        fs::create_directories(dir);
        std::string name = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                           std::to_string(++m_pictures) + "-" + what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        desk.Picture().save(QString::fromStdString((fs::path(dir) / ("onx-" + name + ".png")).string()));
    }

    // The newest window titled `title`, once at least `count` of them are up, made the
    // active one; 0 (a failure) when none comes.
    xcb_window_t Window(const std::string& title, size_t count = 1) {
        auto shown = [&] {
            const std::vector<std::string> titles = desk.Titles();
            return static_cast<size_t>(std::count(titles.begin(), titles.end(), title)) >= count;
        };
        if (!WaitUntil(shown, 30000)) {
            ADD_FAILURE() << "no window \"" << title << "\" came; open:" << OpenWindows();
            Record("no " + title);
            return 0;
        }
        const xcb_window_t w = desk.Find(title);
        if (!desk.Activate(w)) ADD_FAILURE() << "the window \"" << title << "\" could not be activated";
        return w;
    }
    // Presses `chord` in the window titled `title` (see Window).
    bool KeyIn(const std::string& title, const std::string& chord) {
        if (!Window(title)) return false;
        desk.Key(chord);
        return true;
    }
    // Waits until `window` has gone.
    bool Closes(xcb_window_t window, const std::string& what) {
        if (WaitUntil([&] {
                const std::vector<xcb_window_t> all = desk.Clients();
                return std::find(all.begin(), all.end(), window) == all.end();
            }, 20000))
            return true;
        ADD_FAILURE() << "the window \"" << what << "\" stayed open";
        Record("open " + what);
        return false;
    }
    // Answers the window titled `title` with `chord` (a key that closes it).
    bool Answer(const std::string& title, const std::string& chord) {
        const xcb_window_t w = Window(title);
        if (!w) return false;
        desk.Key(chord);
        return Closes(w, title);
    }
    // Types a path into the file dialog titled `title` and takes it.
    bool EnterPath(const std::string& title, const fs::path& path) {
        const xcb_window_t w = Window(title);
        if (!w) return false;
        desk.Type(path.string());
        desk.Key("Return");
        return Closes(w, title);
    }
    // Checks the radio button of letter `letter` in the active window: its Alt key gives it
    // the focus (Qt clicks a button reached by its letter only a tenth of a second later, and
    // gives the focus alone when another button has the same letter, the first one first),
    // Space checks it at once. The same letter again within that tenth is not heard.
    void Check(char letter) {
        desk.Key(std::string("alt+") + letter);
        desk.Key("space");
    }
    // Opens menu `menu` of the main window with Alt and its letter, and picks the item of
    // letter `item`.
    bool Menu(char menu, char item) {
        if (!desk.Activate(main)) {
            ADD_FAILURE() << "the main window could not be activated";
            return false;
        }
        const int before = desk.Popups();
        desk.Key(std::string("alt+") + menu);
        if (!WaitUntil([&] { return desk.Popups() > before; }, 10000)) {
            ADD_FAILURE() << "the menu of Alt+" << menu << " did not open";
            Record(std::string("menu ") + menu);
            return false;
        }
        desk.Key(std::string(1, item));
        // The menu closes as its item runs (a menu opened again before it closed would not be
        // seen to open).
        if (!WaitUntil([&] { return desk.Popups() <= before; }, 10000)) {
            ADD_FAILURE() << "the menu of Alt+" << menu << " stayed open";
            Record(std::string("menu open ") + menu);
            return false;
        }
        return true;
    }
    // Whether the program still runs; a failure names what it ended under.
    bool Alive(const std::string& under) {
        // The state is read afresh: this thread may not have handled the program's end yet, and
        // a program that died is not to be taken for one that stopped answering.
        if (program.state() == QProcess::Running && !program.waitForFinished(0)) return true;
        ADD_FAILURE() << "the program ended under " << under << " ("
                      << (program.exitStatus() == QProcess::CrashExit ? "crashed" : "exit status ")
                      << (program.exitStatus() == QProcess::CrashExit ? std::string() : std::to_string(program.exitCode()))
                      << ")";
        return false;
    }
    bool WaitForTitle(const std::string& title) {
        if (WaitUntil([&] { return desk.Title(main) == title; }, 30000)) return true;
        ADD_FAILURE() << "the main window's title stayed \"" << desk.Title(main) << "\", not \"" << title << "\"";
        return false;
    }

    // Opens the Locate editor with the letter p typed in the List window; "" or what failed.
    // A click on a row gives the List window the keyboard (every row selected before, so that
    // the click is seen to have arrived when one is left; a click a busy desktop lost is made
    // again); the letter then opens the editor. Each click goes to a row of its own: two quick
    // ones on the same row would be a double click.
    std::string OpenLocateEditor() {
        int x = 0, y = 0;
        if (Dde({"[SELECTALL(]"}).code != 0) return "the rows could not be selected";
        bool clicked = false;
        for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
            if (!desk.Activate(main) || !desk.Origin(main, x, y)) return "the main window was not activated";
            desk.Click(x + 80, y + 160 + 15 * (m_clickedRow++ % 8));
            clicked = WaitUntil([] { return SelectedCount() == 1; }, 10000);
        }
        if (!clicked) return "no click arrived";
        desk.Type("p");
        if (!WaitUntil([&] { return !OnlyMainWindow(); }, 30000)) return "the editor did not open";
        return {};
    }

    // ---- what the program answers ---------------------------------------------------------
    static int ListCount() { return Number(Dde({"[GETCOUNT(]"})); }
    static int SelectedCount() { return Number(Dde({"[GETCOUNT(SELECTION)]"})); }
    static int RecordCount() { return Number(Dde({"[GETCOUNT(ALL)]"})); }
    static int CategoryCount() { return Number(Dde({"[GETCATEGORYCOUNT(]"})); }
    // The first selected entry's name; "" when none is selected.
    static std::string SelectedName() {
        const Reply r = Dde({"[MOVEFIRST(TRUE)]", "[FORMATLAYOUT([LAST], [FIRST])]"});
        return r.code == 0 && !r.lines.empty() ? r.lines[0] : std::string();
    }
    static std::string LastName() {
        const Reply r = Dde({"[MOVELAST(]", "[FORMATLAYOUT([LAST], [FIRST])]"});
        return r.code == 0 && !r.lines.empty() ? r.lines[0] : std::string();
    }
    static std::string FirstName() {
        const Reply r = Dde({"[MOVEFIRST(]", "[FORMATLAYOUT([LAST], [FIRST])]"});
        return r.code == 0 && !r.lines.empty() ? r.lines[0] : std::string();
    }
    // Waits until `value` gives `expected`.
    static bool Becomes(const std::function<int()>& value, int expected, const std::string& what) {
        int last = -1;
        if (WaitUntil([&] { return (last = value()) == expected; }, 30000)) return true;
        ADD_FAILURE() << what << ": " << last << " instead of " << expected;
        return false;
    }

    // ---- the check ------------------------------------------------------------------------
    // Once the command has ended, the main window takes a click on a row of the List window
    // (which selects that row alone) and then the End key (which selects the last row alone).
    bool TakesClickAndKey(const std::string& after) {
        if (!Settled()) {
            ADD_FAILURE() << "windows stayed open after " << after << ":" << OpenWindows();
            Record("open after " + after);
            return false;
        }
        // Every record listed in name order, none selected.
        if (Dde({"[LISTVIEWALL(NAME)]", "[DESELECTALL(]"}).code != 0 || SelectedCount() != 0) {
            ADD_FAILURE() << "the list could not be reset after " << after;
            return false;
        }
        // The keyboard goes to the main window, as after a person's click on it.
        if (!desk.Activate(main)) {
            ADD_FAILURE() << "the main window could not be activated after " << after;
            return false;
        }
        int x = 0, y = 0;
        if (!desk.Origin(main, x, y)) return false;
        // A row near the top of the List window, below the menus and bars.
        desk.Click(x + 80, y + 140);
        if (!WaitUntil([] { return SelectedCount() == 1; }, 10000)) {
            ADD_FAILURE() << "the main window took no click after " << after;
            Record("no click after " + after);
            return false;
        }
        // End selects the last row alone (a row below may hold a record of the same name).
        const std::string clicked = SelectedName();
        const std::string last = LastName();
        if (last == clicked) {
            ADD_FAILURE() << "the click met the last row after " << after;
            return false;
        }
        desk.Key("End");
        if (!WaitUntil([&] { return SelectedCount() == 1 && SelectedName() == last; }, 10000)) {
            ADD_FAILURE() << "the main window took no key after " << after << " (the selection stayed on " << clicked
                          << ")";
            Record("no key after " + after);
            return false;
        }
        return true;
    }

    // Runs a command (which waits for its own effect), then checks the main window; a main
    // window that does not answer fails the check and the program starts again.
    void Run(const std::string& what, const std::function<void()>& command) {
        SCOPED_TRACE(what);
        command();
        if (!TakesClickAndKey(what)) RestartProgram();
    }

    // ---- counts from the sample -----------------------------------------------------------
    int CategoryEntries(const std::set<std::string>& only = {}) const {
        int n = 0;
        for (const SampleContact& c : sample)
            for (const std::string& category : c.categories) n += only.empty() || only.count(category) ? 1 : 0;
        return n;
    }
    int LastNamesWith(const std::string& text) const {
        return static_cast<int>(std::count_if(sample.begin(), sample.end(), [&](const SampleContact& c) {
            return Lower(c.last).find(Lower(text)) != std::string::npos;
        }));
    }
    int PhonesWithDigits(const std::string& digits) const {
        return static_cast<int>(std::count_if(sample.begin(), sample.end(), [&](const SampleContact& c) {
            return std::any_of(c.phones.begin(), c.phones.end(),
                               [&](const std::string& p) { return Digits(p).find(digits) != std::string::npos; });
        }));
    }
    int FieldsWith(const std::string& text) const {
        return static_cast<int>(std::count_if(sample.begin(), sample.end(), [&](const SampleContact& c) {
            return std::any_of(c.fields.begin(), c.fields.end(),
                               [&](const std::string& f) { return Lower(f).find(Lower(text)) != std::string::npos; });
        }));
    }
    int PdfFiles() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(files.path())) n += entry.path().extension() == ".pdf" ? 1 : 0;
        return n;
    }
    static int Lines(const fs::path& p) {
        std::ifstream in(p);
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }

    static constexpr char kFindText[] = "an";
    static constexpr char kPhoneText[] = "44";
    static constexpr char kFieldText[] = "example";

    xdesk::Desktop desk;
    QProcess program;
    xcb_window_t main = 0;
    std::vector<SampleContact> sample;
    testsupport::TempDir files{"orlotvn-onx-files"};  // the program's home folder
    testsupport::TempDir runtime{"orlotvn-onx-run"};
    int m_pictures = 0;
    int m_clickedRow = 0;
};

// View > by All Category(s) and by Recent Category(s), and View > View... with Category(s),
// Current List and Selections.
TEST_F(MainWindowOnX, AfterEachListViewCommandTheMainWindowAnswers) {
    const int everyCategory = CategoryEntries();
    ASSERT_NE(everyCategory, static_cast<int>(sample.size()));
    Run("View > by All Category(s)", [&] {
        if (Menu('v', 'a')) Becomes(ListCount, everyCategory, "entries of every category");
    });
    Run("View > by Recent Category(s)", [&] {
        if (Menu('v', 'r')) Becomes(ListCount, everyCategory, "entries of the recent categories");
    });
    // The dialog's list types, each checked by its letter.
    Run("View > View... > Category(s)", [&] {
        if (!Menu('v', 'v')) return;
        if (const xcb_window_t w = Window("Choose List View")) {
            // The categories chosen before were forgotten with the list of every record: all
            // of them are chosen in the dialog's list.
            Check('t');
            desk.Key("Tab");
            desk.Key("ctrl+a");
            desk.Key("Return");
            if (Closes(w, "Choose List View")) Becomes(ListCount, everyCategory, "entries of the chosen categories");
        }
    });
    Run("View > View... > Current List", [&] {
        // The list in company order, re-sorted by name: its first record changes.
        const std::string byName = FirstName();
        ASSERT_EQ(Dde({"[LISTVIEWALL(COMPANY)]"}).code, 0);
        ASSERT_NE(FirstName(), byName);
        if (!Menu('v', 'v')) return;
        if (const xcb_window_t w = Window("Choose List View")) {
            Check('u');
            Check('n');
            desk.Key("Return");
            std::string first;
            if (Closes(w, "Choose List View")) {
                EXPECT_TRUE(WaitUntil([&] { return (first = FirstName()) == byName; }, 30000)) << first;
            }
        }
    });
    Run("View > View... > Selections", [&] {
        // The records found in the list are selected (no new list), then listed alone.
        ASSERT_EQ(Dde({QString("[FIND(%1,N,N,Last Name,C,N,N)]").arg(kFindText)}).code, 0);
        const int selected = SelectedCount();
        ASSERT_EQ(selected, LastNamesWith(kFindText));
        if (!Menu('v', 'v')) return;
        if (const xcb_window_t w = Window("Choose List View")) {
            Check('s');
            desk.Key("Return");
            if (Closes(w, "Choose List View")) Becomes(ListCount, selected, "entries of the selections");
        }
    });
}

// Find All with Keep Prior Selections and Create new List, Search Telephone Numbers and Search
// User Fields (each a new list of what they found), Replace All, Assign Categories, Delete
// Selections and Paste Record(s).
TEST_F(MainWindowOnX, AfterEachSearchAndListJobTheMainWindowAnswers) {
    // The modeless search dialogs: their button runs the search, Escape closes them.
    const struct {
        const char* what;
        char item;
        const char* dialog;
        const char* run;
        int found;
    } searches[] = {
        {"List > Find... > Find All", 'f', "Find", "alt+a", LastNamesWith(kFindText)},
        {"List > Search Telephone Numbers...", 't', "Search Phone Numbers", "Return", PhonesWithDigits(kPhoneText)},
        {"List > Search User Fields...", 'u', "Search User Fields", "Return", FieldsWith(kFieldText)},
    };
    for (const auto& search : searches) {
        Run(search.what, [&] {
            ASSERT_GT(search.found, 1);
            // No prior selections: the new list holds what was found.
            ASSERT_EQ(Dde({"[DESELECTALL(]"}).code, 0);
            if (!Menu('l', search.item)) return;
            if (const xcb_window_t w = Window(search.dialog)) {
                desk.Key(search.run);
                Becomes(ListCount, search.found, "records found");
                if (desk.Activate(w)) desk.Key("Escape");
                Closes(w, search.dialog);
            }
        });
    }
    Run("List > Replace... > Replace All", [&] {
        // Next > finds the first match in a second window of the same name; Replace All goes
        // through the database and reports what it changed.
        if (!Menu('l', 'e')) return;
        if (const xcb_window_t w = Window("Replace")) {
            desk.Key("Return");
            if (const xcb_window_t confirm = Window("Replace", 2)) {
                desk.Key("alt+a");
                if (Answer(kProduct, "Return") && Closes(confirm, "Replace") && desk.Activate(w)) desk.Key("Escape");
            }
            Closes(w, "Replace");
        }
    });
    Run("List > Assign Categories...", [&] {
        const int before = CategoryCount();
        ASSERT_EQ(SelectedCount(), 1);
        if (!Menu('l', 'i')) return;
        if (const xcb_window_t w = Window("Assign Categories")) {
            // From the scope to the names before it, and back: Enter there is OK's.
            Check('s');
            desk.Key("shift+Tab");
            desk.Type("LONGWORK");
            desk.Key("Tab");
            desk.Key("Return");
            if (Closes(w, "Assign Categories")) Becomes(CategoryCount, before + 1, "categories");
        }
    });
    Run("List > Delete Selections...", [&] {
        const int before = RecordCount();
        ASSERT_EQ(SelectedCount(), 1);
        if (Menu('l', 'd') && Answer(kProduct, "alt+y")) Becomes(RecordCount, before - 1, "records");
    });
    Run("List > Copy Record(s), Paste Record(s)", [&] {
        const int before = RecordCount();
        ASSERT_EQ(Dde({"[SELECTALL(]"}).code, 0);
        const int copied = SelectedCount();
        ASSERT_GT(copied, 1);
        if (Menu('l', 'r') && Menu('l', 'p')) Becomes(RecordCount, before + copied, "records");
    });
}

// The integrity test of File > Rebuild Indexes, Backup and Restore, Export and Import, the three
// print commands printing into PDF files (the desktop has no printer), and Save As.
TEST_F(MainWindowOnX, AfterEachFileCommandTheMainWindowAnswers) {
    const fs::path database = testsupport::SettingsDir() / "orlotvn.db";
    Run("File > Rebuild Indexes (integrity test)", [&] {
        // The item has no letter of its own: its key Ctrl+R.
        if (KeyIn(kMainTitle, "ctrl+r") && EnterPath("Rebuild Indexes", database) && Answer(kProduct, "alt+y") &&
            Answer("Select Indexes", "Return") && WaitForTitle(kProduct)) {
            // The rebuild closed the database; a script opens it again.
            ASSERT_TRUE(Settled());
            EXPECT_EQ(Dde({QString::fromStdString("[OPEN(" + database.string() + ")]")}).code, 0);
            WaitForTitle(kMainTitle);
        }
    });
    const fs::path backup = files / "all.tvb";
    int backedUp = 0;
    Run("File > Backup...", [&] {
        backedUp = RecordCount();
        if (Menu('f', 'k') && EnterPath("Backup As", backup)) {
            EXPECT_TRUE(WaitUntil([&] { return fs::exists(backup) && fs::file_size(backup) > 0; }, 30000));
        }
    });
    Run("File > Restore...", [&] {
        const int before = RecordCount();
        if (Menu('f', 't') && EnterPath("Open", backup) && Answer("Restore", "Return"))
            Becomes(RecordCount, before + backedUp, "records");
    });
    const fs::path exported = files / "all.csv";
    int exportedRecords = 0;
    Run("File > Export...", [&] {
        exportedRecords = RecordCount();
        if (!Menu('f', 'e') || !KeyIn("Export", "alt+f") || !EnterPath("Export As", exported)) return;
        // One line a record; the run's window then offers OK.
        if (KeyIn("Export", "Return") && Window("Export Status")) {
            EXPECT_TRUE(WaitUntil([&] { return Lines(exported) == exportedRecords; }, 30000)) << Lines(exported);
            Answer("Export Status", "Return");
        }
    });
    Run("File > Import...", [&] {
        const int before = RecordCount();
        if (!Menu('f', 'i') || !KeyIn("Import", "alt+s") || !EnterPath("Open", exported)) return;
        // Every column goes to the notes; the layout is kept under a name. A name the dialog
        // did not get is asked for, and keys a busy machine lost bring nothing: it is typed
        // again (the field's letter selects what it holds).
        for (int attempt = 0; attempt < 3 && KeyIn("Import", "alt+l"); ++attempt) {
            desk.Type("Everything");
            desk.Key("Return");
            if (!WaitUntil([&] { return desk.Find("Import Status") || desk.Find(kProduct); }, 30000)) {
                Record("import not started");
                continue;
            }
            if (!desk.Find("Import Status")) {
                Answer(kProduct, "Return");
                continue;
            }
            if (Window("Import Status")) {
                Becomes(RecordCount, before + exportedRecords, "records");
                Answer("Import Status", "Return");
            }
            break;
        }
    });
    for (const auto& [what, item, dialog] : {std::tuple{"File > Print... (a report)", 'p', "Print Report"},
                                             std::tuple{"File > Print Labels...", 'l', "Print Labels"}}) {
        Run(what, [&, item = item, dialog = dialog] {
            const int before = PdfFiles();
            // Without a printer the run prints into a new PDF file and says so.
            if (Menu('f', item) && KeyIn(dialog, "Return") && Answer(kProduct, "Return")) {
                EXPECT_EQ(PdfFiles(), before + 1);
            }
        });
    }
    Run("File > Print Envelopes...", [&] {
        const int before = PdfFiles();
        // A fresh settings folder has no To layout: the program says so and prints nothing;
        // the dialog stays for one to be made.
        if (Menu('f', 'v') && KeyIn("Print Envelopes", "Return") && Answer(kProduct, "Return")) {
            EXPECT_EQ(PdfFiles(), before);
            Answer("Print Envelopes", "Escape");
        }
    });
    Run("File > Save As...", [&] {
        const fs::path copy = files / "Copy.db";
        if (Menu('f', 'a') && EnterPath("Save As", copy)) {
            EXPECT_TRUE(WaitUntil([&] { return fs::exists(copy); }, 30000));
        }
    });
}

// Scripts over the bus: a category list, a find that keeps the prior selections in a new list,
// and the record picker, cancelled.
TEST_F(MainWindowOnX, AfterEachScriptCommandTheMainWindowAnswers) {
    Run("[LISTVIEWCATEGORY(NAME,CUSTOMERS,VIP)]", [&] {
        EXPECT_EQ(Dde({"[LISTVIEWCATEGORY(NAME,CUSTOMERS,VIP)]"}).code, 0);
        EXPECT_EQ(ListCount(), CategoryEntries({"CUSTOMERS", "VIP"}));
    });
    Run("[FIND(...)] keeping prior selections in a new list", [&] {
        EXPECT_EQ(Dde({"[DESELECTALL(]", QString("[FIND(%1,N,N,Last Name,C,Y,Y)]").arg(kFindText)}).code, 0);
        EXPECT_EQ(ListCount(), LastNamesWith(kFindText));
    });
    Run("[SELECTLAYOUT(...)] cancelled", [&] {
        QProcess client;
        StartClient(client, {"[SELECTLAYOUT(Default)]"});
        // The script's answer is negative.
        if (Answer("Select Record(s)", "Escape")) {
            EXPECT_EQ(Finish(client, 60000).code, 1);
        }
    });
}

// ---- scripts while a dialog is up ------------------------------------------------------------

// List > Select Range... is up when a script closes the database: the script is told no and
// the program goes on; what it asks meanwhile is answered. The dialog still selects its range,
// and once it is closed the same command closes the database.
TEST_F(MainWindowOnX, AScriptCannotCloseTheDatabaseUnderSelectRange) {
    const int records = RecordCount();
    ASSERT_GT(records, 1);
    ASSERT_EQ(SelectedCount(), 1);
    ASSERT_TRUE(Menu('l', 'g'));
    const xcb_window_t dialog = Window("Select Range");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Dde({"[CLOSE(]"}).code, 1) << "the close was not refused";
    ASSERT_TRUE(Alive("Select Range and a script's close"));
    EXPECT_EQ(Number(Dde({"[GETVERSION"})), 551);
    EXPECT_EQ(Dde({"[MOVEFIRST(]"}).code, 0);
    EXPECT_EQ(RecordCount(), records);
    // From the first row to the last, as the dialog proposes.
    ASSERT_TRUE(desk.Activate(dialog));
    desk.Key("Return");
    ASSERT_TRUE(Closes(dialog, "Select Range"));
    EXPECT_TRUE(Becomes(SelectedCount, records, "rows selected by the range"));
    ASSERT_TRUE(Alive("Select Range"));
    EXPECT_EQ(Dde({"[CLOSE(]"}).code, 0);
    EXPECT_TRUE(WaitForTitle(kProduct));
    const Reply name = Dde({"[GETDATABASENAME("});
    EXPECT_EQ(name.code, 0);
    EXPECT_TRUE(name.lines.empty() || name.lines[0].empty()) << name.lines[0];
    EXPECT_TRUE(Alive("a script's close"));
}

// A letter typed in the List window opens the Locate editor, which is not modal: a script's
// close while it is up is refused, Enter then locates the name, Escape leaves the selection, and
// the close goes through once the editor has gone.
TEST_F(MainWindowOnX, AScriptCannotCloseTheDatabaseUnderTheLocateEditor) {
    // The first name of the list that begins with P, which Enter in the editor goes to.
    std::string firstP;
    for (const SampleContact& c : sample) {
        const std::string last = Lower(c.last);
        if (last[0] == 'p' && (firstP.empty() || last < firstP)) firstP = last;
    }
    ASSERT_FALSE(firstP.empty());
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        const std::string failed = OpenLocateEditor();
        if (!failed.empty()) Record("no Locate editor");
        ASSERT_EQ(failed, "");
        const std::string before = SelectedName();
        EXPECT_EQ(Dde({"[CLOSE(]"}).code, 1) << "the close was not refused";
        ASSERT_TRUE(Alive("the Locate editor and a script's close"));
        // The editor still has the keyboard and answers its keys.
        desk.Key(key);
        ASSERT_TRUE(WaitUntil([&] { return OnlyMainWindow(); }, 10000)) << "the editor stayed:" << OpenWindows();
        ASSERT_TRUE(Alive(std::string("the Locate editor's ") + key));
        const std::string after = Lower(SelectedName());
        if (std::string(key) == "Return") {
            EXPECT_EQ(after.rfind(firstP + ",", 0), 0u) << after;
        } else {
            EXPECT_EQ(after, Lower(before));
        }
    }
    EXPECT_EQ(Dde({"[CLOSE(]"}).code, 0);
    EXPECT_TRUE(WaitForTitle(kProduct));
    EXPECT_TRUE(Alive("a script's close"));
}

// The List window's right-button menu runs in an event loop of its own, like a dialog: a
// script's close while it is up is refused, and goes through once the menu has gone.
TEST_F(MainWindowOnX, AScriptCannotCloseTheDatabaseUnderTheRightButtonMenu) {
    int x = 0, y = 0;
    ASSERT_TRUE(desk.Activate(main) && desk.Origin(main, x, y));
    const int before = desk.Popups();
    desk.Click(x + 80, y + 170, 3);
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() > before; }, 30000)) << "no menu came";
    EXPECT_EQ(Dde({"[CLOSE(]"}).code, 1) << "the close was not refused";
    ASSERT_TRUE(Alive("the right-button menu and a script's close"));
    desk.Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() <= before; }, 30000)) << "the menu stayed";
    ASSERT_TRUE(Alive("the right-button menu"));
    EXPECT_EQ(Dde({"[CLOSE(]"}).code, 0);
    EXPECT_TRUE(WaitForTitle(kProduct));
    EXPECT_TRUE(Alive("a script's close"));
}

// A field's right-button menu in the Record window runs no event loop of its own, yet a close
// under it would take the window from under the menu: a script's close while it is up is
// refused, and goes through once the menu has gone.
TEST_F(MainWindowOnX, AScriptCannotCloseTheDatabaseUnderAFieldsRightButtonMenu) {
    int x = 0, y = 0;
    ASSERT_TRUE(desk.Activate(main) && desk.Origin(main, x, y));
    // A row shown in the Record window, whose first field then takes the keyboard; the menu key
    // opens that field's menu.
    desk.Click(x + 80, y + 160);
    ASSERT_TRUE(WaitUntil([] { return SelectedCount() == 1; }, 10000));
    desk.Key("ctrl+F6");
    const int before = desk.Popups();
    ASSERT_TRUE(WaitUntil([&] {
        desk.Key("Menu");
        return WaitUntil([&] { return desk.Popups() > before; }, 2000);
    }, 30000)) << "no menu came";
    EXPECT_EQ(Dde({"[CLOSE(]"}).code, 1) << "the close was not refused";
    ASSERT_TRUE(Alive("a field's right-button menu and a script's close"));
    EXPECT_EQ(Number(Dde({"[GETCOUNT(]"})), RecordCount());
    EXPECT_GT(desk.Popups(), before) << "the menu went";
    desk.Key("Escape");
    ASSERT_TRUE(WaitUntil([&] { return desk.Popups() <= before; }, 30000)) << "the menu stayed";
    EXPECT_EQ(Dde({"[CLOSE(]"}).code, 0);
    EXPECT_TRUE(WaitForTitle(kProduct));
    EXPECT_TRUE(Alive("a script's close"));
}

// A script dials while the Locate editor is up, before any modem is set up: Modem Settings
// comes up above the editor and is the person's to answer (Escape cancels it, and the dial
// answers); the editor is still there below it, and the program answers scripts throughout.
// A script that ends the program while Modem Settings is up, with nobody at the screen, ends
// it: the dialog and the editor are closed as cancelled.
TEST_F(MainWindowOnX, AScriptsDialUnderTheLocateEditorLeavesAModemSettingsThatAnswers) {
    for (const bool person : {true, false}) {
        SCOPED_TRACE(person ? "Escape in Modem Settings" : "the script ends the program");
        const std::string failed = OpenLocateEditor();
        if (!failed.empty()) Record("no Locate editor");
        ASSERT_EQ(failed, "");
        xcb_window_t editor = 0;
        for (xcb_window_t w : desk.Clients())
            if (w != main) editor = w;
        ASSERT_NE(editor, 0u);
        Conversation script(60000);
        ASSERT_TRUE(script.Begin()) << script.Failure();
        QDBusPendingCall dial = script.ExecuteLater("[DIAL(555-0100)]");
        const xcb_window_t settings = Window("Modem Settings");
        ASSERT_TRUE(settings);
        EXPECT_EQ(script.Request("[GETVERSION"), std::optional<std::string>("551")) << script.Failure();
        if (person) {
            desk.Key("Escape");
            ASSERT_TRUE(Closes(settings, "Modem Settings"));
            dial.waitForFinished();
            EXPECT_TRUE(QDBusPendingReply<bool>(dial).value()) << dial.error().message().toStdString();
            script.End();
            EXPECT_EQ(Number(Dde({"[GETVERSION"})), 551);
            // The editor is still up, in front of the window it covers as before, and takes its
            // key.
            EXPECT_TRUE(WaitUntil([&] { return desk.Active() == editor; }, 10000))
                << "the editor was left behind; active: " << desk.Title(desk.Active());
            desk.Key("Escape");
            ASSERT_TRUE(WaitUntil([&] { return OnlyMainWindow(); }, 10000)) << "the editor stayed:" << OpenWindows();
            ASSERT_TRUE(Alive("Modem Settings over the Locate editor"));
        } else {
            EXPECT_EQ(script.Execute("[EXIT(]"), std::optional<bool>(true)) << script.Failure();
            script.End();
            ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end:" << OpenWindows();
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        }
    }
}

// A script that asks the program to end while Select Range is up: its conversation ends at
// once, and the program ends cleanly after the dialog, not under it.
TEST_F(MainWindowOnX, AScriptsExitEndsTheProgramAfterTheDialog) {
    ASSERT_TRUE(Menu('l', 'g'));
    ASSERT_TRUE(Window("Select Range"));
    EXPECT_EQ(Dde({"[EXIT(]"}).code, 0);
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// ---- random script traffic ------------------------------------------------------------------

// A script sends a few thousand commands and requests of every kind (moves, selections, edits
// that hold a record locked, new and changed records, deletions, other orders and categories,
// finds, every request, unknown commands, the database closed and opened again) while a person
// clicks rows and opens and closes the Locate editor, Select Range, the Find dialog, the List
// window's right-button menu and the menus. Every call is answered within a few seconds, the
// program never dies, the List window reads its rows while a script holds a record, and at the
// end every record the script left is there and readable. The seed is printed on failure;
// ORLOTVN_TRAFFIC_SEED repeats a run.
TEST_F(MainWindowOnX, RandomScriptTrafficWhileDialogsComeAndGo) {
    const char* given = std::getenv("ORLOTVN_TRAFFIC_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    SCOPED_TRACE("ORLOTVN_TRAFFIC_SEED=" + std::to_string(seed));
    const int records = RecordCount();
    ASSERT_GT(records, 20);
    const Reply named = Dde({"[GETDATABASENAME("});
    ASSERT_EQ(named.code, 0);
    ASSERT_FALSE(named.lines.empty());
    const QString database = QString::fromStdString(named.lines[0]);
    int x = 0, y = 0;
    ASSERT_TRUE(desk.Activate(main) && desk.Origin(main, x, y));
    // The pop-ups of a quiet desktop (the window manager keeps one of its own, out of sight).
    const int quietPopups = desk.Popups();

    // What the person and the script did, the newest last, with the time of each: printed when
    // the end is not what the script's answers promised.
    std::mutex logged;
    std::deque<std::string> log;
    QElapsedTimer since;
    since.start();
    auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> hold(logged);
        log.push_back(std::to_string(since.elapsed()) + " " + what);
        if (log.size() > 80) log.pop_front();
    };
    auto printLog = [&] {
        std::lock_guard<std::mutex> hold(logged);
        std::string text;
        for (const std::string& line : log) text += "  " + line + "\n";
        return text;
    };

    // The person, on a connection to the display of their own.
    std::atomic<bool> stop{false};
    std::thread person([&, seed] {
        xtest::Input input(desk.Display());
        std::mt19937 random(seed ^ 0x5eedu);
        auto pause = [&](int from, int to) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(from, to)(random)));
        };
        auto row = [&] { return y + 120 + 15 * std::uniform_int_distribution<int>(0, 12)(random); };
        while (!stop) {
            const int act = std::uniform_int_distribution<int>(0, 7)(random);
            note("person " + std::to_string(act));
            switch (act) {
                case 0: input.Click(x + 80, row()); break;
                case 1:  // the Locate editor, typed into, then taken or left
                    input.Click(x + 80, row());
                    pause(10, 60);
                    input.Type(std::string(1, static_cast<char>('a' + std::uniform_int_distribution<int>(0, 25)(random))));
                    pause(50, 300);
                    input.Key(random() % 2 ? "Return" : "Escape");
                    break;
                case 2:  // Select Range
                    input.Key("alt+l");
                    pause(30, 100);
                    input.Key("g");
                    pause(100, 400);
                    input.Key(random() % 2 ? "Return" : "Escape");
                    break;
                case 3:  // the Find dialog, beside the windows for a while
                    input.Key("alt+l");
                    pause(30, 100);
                    input.Key("f");
                    pause(100, 600);
                    input.Key("Escape");
                    break;
                case 4:  // the List window's right-button menu
                    input.Click(x + 80, row(), 3);
                    pause(50, 300);
                    input.Key("Escape");
                    break;
                case 5:  // a menu of the menu bar
                    input.Key("alt+v");
                    pause(50, 300);
                    input.Key("Escape");
                    break;
                default: input.Key("Escape"); break;
            }
            pause(20, 150);
        }
    });

    std::mt19937 random(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const QStringList orders = {"NAME", "COMPANY", "ZIP", "COUNTRY", "TITLE", "LASTCALL", "NEXTCALL", "RECORDDATE"};
    const QStringList requests = {"[GETCOUNT(]", "[GETCOUNT(SELECTION)]", "[GETCOUNT(ALL)]", "[GETRECORDCOUNT(TRUE)]",
                                  "[FORMATLAYOUT([LAST], [FIRST] [PHONE])]", "[FORMATFILTER(Letter)]",
                                  "[GETCATEGORYCOUNT(]", "[GETCATEGORYTEXT(1)]", "[GETFIELDCOUNT(]", "[GETFIELDTEXT(0)]",
                                  "[GETPHONECOUNT(]", "[GETPHONETEXT(2)]", "[GETFILTERCOUNT(]", "[GETFILTER(0)]",
                                  "[GETFILTERLAYOUT(Letter)]", "[GETDATABASENAME(]", "[GETVERSION",
                                  "[GETCURRENTCOUNTRYCODE(]", "[GETSECURITY(" + database + ")]"};
    Conversation script(20000);
    ASSERT_TRUE(script.Begin()) << script.Failure();
    // What the database holds in the end: the sample, the new records stored, less the ones
    // deleted.
    int expected = records;
    enum class Buffer { None, New, Edit } buffer = Buffer::None;
    bool open = true;
    int calls = 0;
    auto execute = [&](const QString& command) {
        const std::optional<bool> done = script.Execute(command);
        note(command.toStdString() + " -> " + (done ? (*done ? "true" : "false") : "no answer"));
        return done;
    };
    auto request = [&](const QString& item) {
        const std::optional<std::string> answer = script.Request(item);
        if (!answer) note(item.toStdString() + " -> no answer");
        return answer;
    };
    for (; calls < 2000 && script.Failure().empty() && program.state() == QProcess::Running; ++calls) {
        std::optional<bool> done;
        const int kind = pick(100);
        if (kind < 35) {
            const std::optional<std::string> answer = request(requests[pick(static_cast<int>(requests.size()))]);
            if (!answer) break;
            continue;
        }
        if (kind < 50) {
            const QStringList moves = {"[MOVEFIRST(]", "[MOVELAST(]", "[MOVENEXT(]", "[MOVEPREV(]", "[MOVEFIRST(TRUE)]",
                                       "[MOVENEXT(TRUE)]", QString("[MOVE(%1)]").arg(pick(9) - 4)};
            done = execute(moves[pick(static_cast<int>(moves.size()))]);
        } else if (kind < 56) {
            done = execute(pick(2) ? "[SELECTALL(]" : "[DESELECTALL(]");
        } else if (kind < 64) {
            done = execute("[EDIT(]");
            if (done && *done) buffer = Buffer::Edit;
        } else if (kind < 68) {
            done = execute("[ADDNEW]");
            if (done && *done) buffer = Buffer::New;
        } else if (kind < 76) {
            const QStringList fields = {"Last", "First", "Company", "Title", "City", "First Note"};
            done = execute(QString("[SET(%1,Traffic %2)]").arg(fields[pick(static_cast<int>(fields.size()))]).arg(calls));
        } else if (kind < 82) {
            done = execute("[UPDATE(]");
            if (done && *done && buffer == Buffer::New) ++expected;
            // Stored or not, the buffer goes with the update; a refused one (a dialog was up)
            // keeps it.
            if (done && *done) buffer = Buffer::None;
        } else if (kind < 85) {
            done = execute("[CANCEL(]");
            buffer = Buffer::None;
        } else if (kind < 87) {
            done = execute("[DELETE(]");
            if (done && *done) --expected;
        } else if (kind < 91) {
            done = execute(pick(3) ? QString("[LISTVIEWALL(%1%2)]").arg(orders[pick(static_cast<int>(orders.size()))], pick(2) ? ",D" : "")
                                          : QString("[LISTVIEWCATEGORY(NAME%1)]").arg(pick(2) ? ",CUSTOMERS" : ""));
        } else if (kind < 94) {
            done = execute(QString("[FIND(%1,N,N,%2,%3,N,%4)]")
                                      .arg(pick(2) ? "an" : "e", pick(2) ? "Last Name" : "Whole Record",
                                           pick(2) ? "C" : "D", pick(2) ? "Y" : "N"));
        } else if (kind < 96) {
            done = execute(QString("[NOSUCHCOMMAND(%1)]").arg(calls));
        } else if (kind < 98 || !open) {
            done = execute("[OPEN(" + database + ")]");
            if (done && *done) open = true;
            if (done && *done) buffer = Buffer::None;
        } else {
            done = execute("[CLOSE(]");
            if (done && *done) open = false, buffer = Buffer::None;
        }
        if (!done) break;
    }
    stop = true;
    person.join();
    EXPECT_TRUE(script.Failure().empty()) << "after " << calls << " calls: " << script.Failure();
    // A request or a command without a dialog of its own is answered at once, whatever the
    // person does meanwhile; a find or an open may take a few seconds on a busy machine.
    EXPECT_LT(script.Slowest(), 10000) << script.SlowestCall().toStdString();
    script.Execute("[CANCEL(]");
    ASSERT_TRUE(Alive("random script traffic"));
    // What the person left open goes: a menu with Escape (it holds the keyboard), each window
    // but the main one with Escape once it has the keyboard, the newest first. A menu may be
    // all that is left (one of the main window's own, opened last), and while it is up the
    // program refuses what a script asks of the windows.
    std::string closing;
    auto leftAlone = [&](int ms) { return Settled(ms) && desk.Popups() <= quietPopups; };
    // Messages that only inform may lie one over another (one for each unknown command the
    // script sent while the first was up): the closing goes on while each Escape takes something
    // away, and gives up after ten that take nothing.
    for (int fruitless = 0, rounds = 0; fruitless < 10 && rounds < 100 && !leftAlone(3000); ++rounds) {
        ++fruitless;
        if (desk.Popups() > quietPopups) {
            std::cout << "pop-ups:" << PopupsShown() << std::endl;
            desk.Key("Escape");
            if (WaitUntil([&] { return desk.Popups() <= quietPopups; }, 10000)) {
                fruitless = 0;
            } else {
                closing += " Escape left the pop-ups" + PopupsShown() + ";";
                Record("popups");
            }
        }
        const std::vector<xcb_window_t> before = desk.Clients();
        auto left = std::find_if(before.rbegin(), before.rend(), [&](xcb_window_t w) { return w != main; });
        if (left == before.rend()) continue;
        const std::string title = desk.Title(*left);
        // What the person's keys met: a window left without the keyboard heard none of them.
        std::cout << "left open: \"" << title << "\"" << (desk.HasKeyboard(*left) ? " with" : " without")
                  << " the keyboard" << std::endl;
        if (!desk.Activate(*left)) {
            closing += " \"" + title + "\" did not take the keyboard;";
            continue;
        }
        desk.Key("Escape");
        // Escape closes it, or asks a question of its own over it.
        if (WaitUntil([&] { return desk.Clients() != before; }, 30000))
            fruitless = 0;
        else
            closing += " Escape in \"" + title + "\", which had the keyboard, left it open;";
    }
    ASSERT_TRUE(leftAlone(30000)) << "windows stayed open:" << OpenWindows() << PopupsShown() << closing;
    if (!open) {
        EXPECT_EQ(script.Execute("[OPEN(" + database + ")]"), std::optional<bool>(true))
            << "the database did not open again; the last calls and the person's acts:\n" << printLog();
    }
    script.End();
    // Keys the person typed may have gone into the Record window: the list's new order asks to
    // save them first, and the person says no (once the question has the keyboard).
    QProcess reorder;
    StartClient(reorder, {"[LISTVIEWALL(NAME)]"});
    WaitUntil([&] {
        if (reorder.state() == QProcess::NotRunning || reorder.waitForFinished(0)) return true;
        if (OnlyMainWindow()) return false;
        const std::vector<xcb_window_t> clients = desk.Clients();
        if (desk.Activate(clients.back())) {
            desk.Key("alt+n");
            Closes(clients.back(), desk.Title(clients.back()));
        }
        return false;
    }, 60000);
    ASSERT_EQ(reorder.state(), QProcess::NotRunning) << OpenWindows();
    ASSERT_EQ(reorder.exitCode(), 0) << OpenWindows() << "\nthe last calls and the person's acts:\n" << printLog();
    ASSERT_TRUE(Settled()) << "windows stayed open:" << OpenWindows();
    // Every record the script left is there, and each one is read whole.
    EXPECT_EQ(RecordCount(), expected) << "the last calls and the person's acts:\n" << printLog();
    QStringList walk = {"[MOVEFIRST(]"};
    for (int i = 0; i < expected; ++i) {
        walk << "[FORMATLAYOUT([LAST]|)]";
        if (i + 1 < expected) walk << "[MOVENEXT(]";
    }
    const Reply names = Dde(walk);
    EXPECT_EQ(names.code, 0);
    EXPECT_EQ(static_cast<int>(names.lines.size()), expected);
    ASSERT_TRUE(Alive("the walk through the records"));
}

}  // namespace
