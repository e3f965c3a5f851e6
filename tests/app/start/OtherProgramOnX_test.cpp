// Two programs on one phone database, on one X display with a window manager, each with its own
// settings and session bus and the same network control directory: A, the program itself (the
// orlotvn binary), shows the Rolodex page T, which holds one contact, Tanaka, shown in its
// Record window; B, this test program's own run of the program, deletes Tanaka with the mouse
// (its line in the List window, Delete in the Record window's command bar, Yes). A meets the
// change once: at most two of its messages come (each answered with Enter as it comes), then
// its page shows what is there (nothing) and it answers a script again, and SIGTERM ends it
// within 15 seconds. A used to say "The record was deleted by another user" again after every
// answer, for ever, holding the database and deaf to signals.
// The parent test starts Xvfb and openbox and runs the display's test (disabled when run alone)
// in a second run of this program on that display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/MIniFile.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/ARecordPane.h"
#include "resources/resource_ids.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace otheronx {

namespace fs = std::filesystem;

TEST(OtherProgramOnX, ARecordDeletedByAnotherProgramIsMetOnceOnADesktop) {
    // Wide enough for both main windows side by side: a click meant for one never lands on
    // the other.
    RunTestsOnADesktop("OtherProgramOnXDisplay.DISABLED_*", "2560x800x24");
}

// The windows the window manager lists, with their titles and processes.
class Screen {
public:
    Screen() : m_c(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(m_c)) m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Screen() { xcb_disconnect(m_c); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The windows of process `pid` titled `title`.
    std::vector<xcb_window_t> Windows(qint64 pid, const std::string& title) {
        std::vector<xcb_window_t> found;
        const std::string list = xtest::ReadProperty(m_c, m_root, xtest::InternAtom(m_c, "_NET_CLIENT_LIST"));
        for (size_t at = 0; at + 4 <= list.size(); at += 4) {
            xcb_window_t w = 0;
            std::memcpy(&w, list.data() + at, 4);
            const std::string pidBytes = xtest::ReadProperty(m_c, w, xtest::InternAtom(m_c, "_NET_WM_PID"), 1);
            uint32_t owner = 0;
            if (pidBytes.size() == 4) std::memcpy(&owner, pidBytes.data(), 4);
            if (owner != pid) continue;
            std::string name = xtest::ReadProperty(m_c, w, xtest::InternAtom(m_c, "_NET_WM_NAME"));
            if (name.empty()) name = xtest::ReadProperty(m_c, w, XCB_ATOM_WM_NAME);
            if (name == title) found.push_back(w);
        }
        return found;
    }
    // The title of every window of process `pid`, for a failure's words.
    std::string Titles(qint64 pid) {
        std::string all;
        const std::string list = xtest::ReadProperty(m_c, m_root, xtest::InternAtom(m_c, "_NET_CLIENT_LIST"));
        for (size_t at = 0; at + 4 <= list.size(); at += 4) {
            xcb_window_t w = 0;
            std::memcpy(&w, list.data() + at, 4);
            const std::string pidBytes = xtest::ReadProperty(m_c, w, xtest::InternAtom(m_c, "_NET_WM_PID"), 1);
            uint32_t owner = 0;
            if (pidBytes.size() == 4) std::memcpy(&owner, pidBytes.data(), 4);
            if (owner == pid) all += "\"" + xtest::ReadProperty(m_c, w, xtest::InternAtom(m_c, "_NET_WM_NAME")) + "\" ";
        }
        return all;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
};

// Clicks the Yes button of the question that comes up (in whatever event loop runs), once it
// is on the screen with the keyboard; the title of the window it answered.
class ClickYes {
public:
    explicit ClickYes(xtest::Input& input) : m_input(input) {
        m_timer.setInterval(25);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    std::string answered;

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_clicked) return;
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QWindow* window = box->windowHandle();
        if (!yes || !window || !window->isExposed() || !box->isActiveWindow()) {
            m_since.invalidate();
            return;
        }
        // A moment on the screen first: the window manager hands it the pointer and keyboard.
        if (!m_since.isValid()) m_since.start();
        if (m_since.elapsed() < 150) return;
        m_clicked = box;
        answered = box->windowTitle().toStdString();
        m_input.Click(yes->mapToGlobal(yes->rect().center()));
    }

    xtest::Input& m_input;
    QTimer m_timer;
    QPointer<QMessageBox> m_clicked;
    QElapsedTimer m_since;
};

class OtherProgramOnXDisplay : public ProgramWindowsOnXTest {
protected:
    OtherProgramOnXDisplay() : ProgramWindowsOnXTest("orlotvn-otheronx") {}
    ~OtherProgramOnXDisplay() override {
        if (a.state() != QProcess::NotRunning) {
            a.kill();
            a.waitForFinished(10000);
        }
    }

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        MakeDatabase("Club", [this](ADBFileSet&, ADatabase& db) {
            for (const char* last : {"Adams", "Baker", "Tanaka", "Young"}) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetLastName(last);
                r.SetFirstName(std::string(last) == "Tanaka" ? "Yuki" : "Sam");
                ASSERT_TRUE(db.AddRecord(r)) << last;
                ids[last] = r.GetId();
            }
        });
    }

    // A's settings, as a first start with the control directory of this test leaves them,
    // and the database's list left on the Rolodex page T.
    void PrepareA() {
        fs::create_directories(home / "run");
        fs::create_directories(home / "tmp");
        ::chmod((home / "run").c_str(), 0700);
        const char* own = std::getenv("ORLOTVN_HOME");
        const std::string ownHome = own ? own : "";
        setenv("ORLOTVN_HOME", home.c_str(), 1);
        const bool written = FreshProgramSettings(dir / "net", false);
        {
            MIniFile ini("ORLOTVN.INI");
            const MString section = CanonicalDatabasePath(path.c_str());
            ini.WriteInt(section.GetText(), "ListViewType", kListRolodex);
            ini.WriteString(section.GetText(), "ListViewChar", "T");
        }
        setenv("ORLOTVN_HOME", ownHome.c_str(), 1);
        ASSERT_TRUE(written);
    }

    void StartA() {
        std::string error;
        busAddress = bus.Start(error);
        ASSERT_FALSE(busAddress.empty()) << error;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORLOTVN_HOME", QString::fromStdString(home.string()));
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "run").string()));
        env.insert("TMPDIR", QString::fromStdString((home / "tmp").string()));
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(busAddress));
        env.insert("QT_QPA_PLATFORM", "xcb");
        a.setProcessEnvironment(env);
        a.setProcessChannelMode(QProcess::ForwardedChannels);
        a.start(QString::fromStdString((testsupport::BinDir() / "orlotvn").string()), {QString::fromStdString(path)});
        ASSERT_TRUE(a.waitForStarted(10000));
    }

    // A script's requests to A over A's bus (the real orlotvn-dde): A's answers, one a line;
    // "<no answer>" when the client failed or A did not answer within `limitMs`.
    std::string AskA(const QStringList& requests, int limitMs = 30000) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(busAddress));
        client.setProcessEnvironment(env);
        QEventLoop loop;
        QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&client, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        client.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), requests);
        loop.exec();
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished();
            return "<no answer>";
        }
        if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) return "<no answer>";
        return client.readAllStandardOutput().toStdString();
    }

    // Answers every message of A that is up with Enter, counting each window once.
    void AnswerMessagesOfA() {
        for (xcb_window_t w : screen.Windows(a.processId(), "ORLO Telvan")) {
            if (!messages.insert(w).second) continue;
            uitest::SaveScreen("otheronx_message_" + std::to_string(messages.size()));
            xtest::ActivateWindow(Display(), w);
            if (WaitOnDisplay([&] { return input.HasKeyboard(w); }, 5000)) input.Key("Return");
        }
    }

    fs::path home = dir / "home-a";
    testsupport::PrivateSessionBus bus;
    std::string busAddress;
    QProcess a;
    Screen screen;
    std::set<xcb_window_t> messages;
    std::map<std::string, double> ids;
};

TEST_F(OtherProgramOnXDisplay, DISABLED_ARolodexPageEmptiedByBIsMetOnceByA) {
    ASSERT_NO_FATAL_FAILURE(PrepareA());
    // B, on the right half of the screen.
    ASSERT_NO_FATAL_FAILURE(StartProgram(path));
    frame->move(1280, 1);
    ASSERT_TRUE(WaitOnDisplay([&] { return frame->geometry().left() >= 1280; }, 10000)) << "B's window did not move";
    // A, on the left half, up on page T with Tanaka in its Record window.
    ASSERT_NO_FATAL_FAILURE(StartA());
    ASSERT_TRUE(WaitOnDisplay(
        [&] {
            return a.state() != QProcess::Running ||
                   (!screen.Windows(a.processId(), "ORLO Telvan - [Club]").empty() &&
                    AskA({"[GETCOUNT()]", "[MOVEFIRST(]", "[FORMATLAYOUT([LAST])]"}, 10000) == "1\nTanaka\n");
        },
        90000))
        << "A did not come up on the page T; its windows: " << screen.Titles(a.processId());
    ASSERT_EQ(a.state(), QProcess::Running);
    // Settled: its Record window has followed the page's first line (Tanaka).
    ASSERT_TRUE(xdesk::Idles(a.processId(), 60000)) << "A does not settle";
    uitest::SaveScreen("otheronx_before");

    // B: Tanaka's line, Delete in the Record window's command bar, Yes.
    const int row = list->View().FindListIndex(ids.at("Tanaka"), 0);
    ASSERT_GE(row, 0);
    input.Click(list->viewport()->mapToGlobal(QPoint(20, row * list->RowHeight() + list->RowHeight() / 2)));
    ASSERT_TRUE(WaitOnDisplay([&] { return record->View().GetCurrentId() == static_cast<uint32_t>(ids.at("Tanaka")); },
                              20000))
        << record->windowTitle().toStdString();
    ASSERT_TRUE(WaitForTheWindowsToFollow());
    MToolBar* commands = record->CommandBar();
    ASSERT_NE(commands, nullptr);
    const int del = commands->Buttons().FindCommand(ID_RECORD_DELETE);
    ASSERT_GE(del, 0);
    const MTBRect r = commands->Buttons().GetButton(del)->rect;
    // The bar shows the button enabled once it has followed the Record window.
    ASSERT_TRUE(WaitOnDisplay(
        [&] {
            int at = -1;
            bool enabled = false;
            return commands->Buttons().FindButtonAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, &at, &enabled) &&
                   at == del && enabled;
        },
        10000))
        << "Delete is not enabled";
    {
        ClickYes yes(input);
        input.Click(commands->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
        ASSERT_TRUE(WaitOnDisplay([&] { return list->View().FindListIndex(ids.at("Tanaka"), 0) < 0; }, 30000))
            << "B did not delete Tanaka (question answered: \"" << yes.answered << "\")";
    }
    ASSERT_TRUE(WaitForTheWindowsToFollow());

    // A: at most two messages, each answered as it comes, until its page shows what is there
    // and it answers a script.
    std::string answer;
    const bool met = WaitOnDisplay(
        [&] {
            AnswerMessagesOfA();
            if (messages.size() > 2 || a.state() != QProcess::Running) return true;
            answer = AskA({"[GETCOUNT()]", "[GETCOUNT(ALL)]"}, 10000);
            AnswerMessagesOfA();
            return answer == "0\n3\n";
        },
        60000);
    uitest::SaveScreen("otheronx_after");
    EXPECT_LE(messages.size(), 2u) << "A's message keeps coming";
    EXPECT_TRUE(met) << "A did not answer";
    // Page T holds nothing now; the database three contacts.
    EXPECT_EQ(answer, "0\n3\n") << "A's windows: " << screen.Titles(a.processId());
    ASSERT_EQ(a.state(), QProcess::Running);
    // It goes on answering, with no message coming back.
    EXPECT_EQ(AskA({"[GETCOUNT()]"}), "0\n");
    AnswerMessagesOfA();
    EXPECT_LE(messages.size(), 2u) << "A's message keeps coming";

    // SIGTERM ends A within 15 s, its database closed as at every end.
    ASSERT_EQ(::kill(static_cast<pid_t>(a.processId()), SIGTERM), 0);
    EXPECT_TRUE(WaitOnDisplay([&] { return a.state() == QProcess::NotRunning; }, 15000))
        << "SIGTERM did not end A; its windows: " << screen.Titles(a.processId());
    if (a.state() == QProcess::NotRunning) {
        EXPECT_EQ(a.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(a.exitCode(), 0);
    }
}

}  // namespace otheronx
