// Two running programs on one phone database, each driven over its scripting interface.
//
// With two network control directories, on a database whose folders cannot keep the record of
// the control directory that governs them: a directory named as the record in both folders
// (made before anybody opened the database), or a record this account may not open in folders
// it may write. Without the record nothing keeps the second program out: both would take the
// same contact for editing ("[EDIT(") under two lock files that never meet, and the store
// ("[UPDATE(") of one could undo the other's. Each program opens the database to be read
// instead: its edit is refused, and no store that was acknowledged is lost.
//
// With one control directory, each program on another name of the database: its main file and
// its folder of tables hard links of the other's, or symbolic links to them. Both names are one
// database: the contact one program took for editing is refused to the other.
//
// The programs are the real `orlotvn` (offscreen, started with "-e"), each with its own settings
// and session bus, run as an account without privileges when the test runs as the
// administrator (whom no permission stops); each conversation is the real orlotvn-dde, fed a
// command at a time.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <memory>
#include <string>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Gives the account of the programs what it makes its own.
void HandOver(const fs::path& path) {
    if (geteuid() != 0) return;
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    if (!fs::is_directory(path)) return;
    for (const auto& e : fs::recursive_directory_iterator(path)) ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
}

// In the child, before the program starts: the programs' account, for good.
void BecomeProgramAccount(QProcess& process) {
    if (geteuid() != 0) return;
    process.setChildProcessModifier([] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    });
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// One program: its settings (control directory `net`), its bus and the running process.
class Program {
public:
    // `net`: the control directory, one of its own when none is named.
    Program(const fs::path& root, const std::string& name, const fs::path& net = {})
        : m_home(root / ("home-" + name)), m_net(net.empty() ? root / ("net-" + name) : net) {}
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(20000)) m_process.kill(), m_process.waitForFinished(5000);
        }
    }

    void Start() {
        // The program's settings, written as its first start would leave them.
        const char* own = getenv("ORLOTVN_HOME");
        const std::string ownHome = own ? own : "";
        setenv("ORLOTVN_HOME", m_home.c_str(), 1);
        const bool written = FreshProgramSettings(m_net, false);
        setenv("ORLOTVN_HOME", ownHome.c_str(), 1);
        ASSERT_TRUE(written);
        // Its own runtime and temporary folders: the test's may be closed to another account.
        for (const char* own : {"run", "tmp"}) {
            fs::create_directories(m_home / own);
            ::chmod((m_home / own).c_str(), 0700);
        }
        HandOver(m_home);
        HandOver(m_net);
        std::string error;
        m_busAddress = m_bus.Start(error);
        ASSERT_FALSE(m_busAddress.empty()) << error;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORLOTVN_HOME", QString::fromStdString(m_home.string()));
        env.insert("HOME", QString::fromStdString(m_home.string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((m_home / "run").string()));
        env.insert("TMPDIR", QString::fromStdString((m_home / "tmp").string()));
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(m_busAddress));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        BecomeProgramAccount(m_process);
        m_process.start(QString::fromStdString((testsupport::BinDir() / "orlotvn").string()), {"-e"});
        ASSERT_TRUE(m_process.waitForStarted(10000));
        // Up once it answers a script.
        const bool up = WaitUntil(
            [&] {
                if (m_process.state() != QProcess::Running) return true;
                Conversation probe(*this);
                probe.Start();
                return probe.Ask("[GETVERSION") != "";
            },
            60000);
        ASSERT_TRUE(up && m_process.state() == QProcess::Running) << "the program did not come up";
    }

    // One conversation: the real client reading its commands from a pipe.
    class Conversation {
    public:
        explicit Conversation(Program& program) : m_program(program) {}
        ~Conversation() {
            if (m_client.state() == QProcess::NotRunning) return;
            m_client.closeWriteChannel();
            if (!m_client.waitForFinished(20000)) m_client.kill(), m_client.waitForFinished(5000);
        }
        void Start() {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(m_program.m_busAddress));
            env.insert("HOME", QString::fromStdString(m_program.m_home.string()));
            env.insert("TMPDIR", QString::fromStdString((m_program.m_home / "tmp").string()));
            m_client.setProcessEnvironment(env);
            BecomeProgramAccount(m_client);
            m_client.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), {"-k", "-"});
            m_client.waitForStarted(10000);
        }
        // A request's answer; "" when none came.
        std::string Ask(const std::string& item) {
            if (m_client.state() != QProcess::Running) return "";
            m_client.write((item + "\n").c_str());
            m_client.waitForBytesWritten(5000);
            std::string line;
            WaitUntil(
                [&] {
                    m_out += m_client.readAllStandardOutput().toStdString();
                    const size_t end = m_out.find('\n');
                    if (end != std::string::npos) {
                        line = m_out.substr(0, end);
                        m_out.erase(0, end + 1);
                        return true;
                    }
                    return m_client.state() != QProcess::Running;
                },
                60000);
            return line;
        }
        // Whether the program acknowledged the command.
        bool Execute(const std::string& command) {
            if (Ask("execute " + command + "\nrequest [GETVERSION") == "") return false;
            m_err += m_client.readAllStandardError().toStdString();
            const std::string refused = "negative acknowledgement: " + command;
            const bool negative = m_err.find(refused) != std::string::npos;
            m_err.clear();
            return !negative;
        }

    private:
        Program& m_program;
        QProcess m_client;
        std::string m_out, m_err;
    };

private:
    fs::path m_home, m_net;
    testsupport::SharedBus m_bus;
    std::string m_busAddress;
    QProcess m_process;
};

class ProgramsOneFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_TRUE(FreshProgramSettings(dir / "net", false));
    }

    // Makes a database at `path` with one contact, Lee of "Old Company", titled "Old Title"; its
    // id in `id`.
    void MakeOneContact(const std::string& path, double* id) {
        auto engine = dbtest::StartEngine((dir / "net").string());
        MakeQuietDatabase(path, "Shared", [&](ADBFileSet&, ADatabase& db) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName("Lee");
            r.SetCompany("Old Company");
            r.SetTitle("Old Title");
            ASSERT_TRUE(db.AddRecord(r));
            *id = r.GetId();
        });
        dbtest::StopEngine(engine);
    }
    // The contact's company and title as the database holds them now.
    void ReadContact(const std::string& path, double id, std::string* company, std::string* title) {
        auto engine = dbtest::StartEngine((dir / "net").string());
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            MRecord r;
            r.SetIgnoreRights(1);
            EXPECT_TRUE(db.Open() && db.ReadRecord(r, id));
            *company = r.GetCompany();
            *title = r.GetTitle();
            db.Close();
        }
        dbtest::StopEngine(engine);
    }

    // The programs run as another account where the test is the administrator's.
    testsupport::TempDir dir{"orlotvn-two-programs", testsupport::Reach::EveryAccount};
};

// Lets every program write the folder and what lies in it (links aside), as a shared one does.
void ShareWithEveryProgram(const fs::path& folder) {
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_symlink()) continue;
        ASSERT_EQ(::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666), 0);
    }
}

TEST_F(ProgramsOneFolderTest, ADatabaseWhoseFoldersCannotKeepTheirRecordIsOnlyReadByEveryProgram) {
    struct Case {
        const char* what;
        bool directory;  // a directory in the record's place, else a record the programs may not open
    };
    const Case cases[] = {
        {"a directory named as the record, made before anybody opened the database", true},
        {"a record the programs' account may not open, in folders it may write", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = dir / ("shared" + std::to_string(++n));
        const std::string path = (shared / "orlotvn.db").string();
        double id = 0;
        MakeOneContact(path, &id);
        ShareWithEveryProgram(shared);
        for (const fs::path& folder : {shared, shared / "orlotvn"}) {
            const fs::path record = folder / "PNETCTL.LCK";
            if (c.directory) {
                ASSERT_TRUE(fs::create_directory(record));
            } else {
                testsupport::WriteFile(record, "IDAPI NET CONTROL 1\nNET DIR=" + (dir / "net").string() + "\n");
                // The administrator's own; run unprivileged, one whose owner took every right away.
                ASSERT_EQ(::chmod(record.c_str(), geteuid() == 0 ? 0600 : 0), 0);
            }
        }

        Program a(dir.path(), "a" + std::to_string(n)), b(dir.path(), "b" + std::to_string(n));
        a.Start();
        b.Start();
        Program::Conversation toA(a), toB(b);
        toA.Start();
        toB.Start();
        bool edited[2] = {}, stored[2] = {};
        Program::Conversation* both[2] = {&toA, &toB};
        for (Program::Conversation* to : both) {
            EXPECT_TRUE(to->Execute("[OPEN(" + path + ")]")) << "the database opens to be read";
            EXPECT_EQ(to->Ask("[GETCOUNT(ALL)]"), "1");
            ASSERT_TRUE(to->Execute("[MOVEFIRST(]"));
        }
        // Both take the contact for editing, then each changes a field of its own and stores it.
        for (int i = 0; i < 2; ++i) edited[i] = both[i]->Execute("[EDIT(]");
        ASSERT_TRUE(toA.Execute("[SET(Company,New Company)]") || !edited[0]);
        stored[0] = toA.Execute("[UPDATE(]");
        ASSERT_TRUE(toB.Execute("[SET(Title,New Title)]") || !edited[1]);
        stored[1] = toB.Execute("[UPDATE(]");
        EXPECT_FALSE(edited[0]) << "a database opened to be read is not edited";
        EXPECT_FALSE(edited[1]);

        // What the contact holds now: no store acknowledged is lost.
        std::string company, title;
        ReadContact(path, id, &company, &title);
        EXPECT_EQ(company, stored[0] ? "New Company" : "Old Company");
        EXPECT_EQ(title, stored[1] ? "New Title" : "Old Title");
    }
}

TEST_F(ProgramsOneFolderTest, AContactTakenForEditingIsRefusedUnderAnotherNameOfTheDatabase) {
    struct Case {
        const char* what;
        bool hardLinks;  // else symbolic links
    };
    const Case cases[] = {
        {"the main file and the folder of tables hard links", true},
        {"the main file and the folder of tables symbolic links", false},
    };
    const fs::path net = dir / "net-shared";
    Program a(dir.path(), "a", net), b(dir.path(), "b", net);
    a.Start();
    b.Start();
    Program::Conversation toA(a), toB(b);
    toA.Start();
    toB.Start();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = dir / ("names" + std::to_string(++n));
        const fs::path phones = shared / "Phones.db", twin = shared / "Twin.db";
        double id = 0;
        MakeOneContact(phones.string(), &id);
        if (c.hardLinks) {
            fs::create_hard_link(phones, twin);
            fs::create_directory(shared / "Twin");
            for (const auto& e : fs::directory_iterator(shared / "Phones"))
                fs::create_hard_link(e.path(), shared / "Twin" / e.path().filename());
        } else {
            fs::create_symlink(phones, twin);
            fs::create_directory_symlink(shared / "Phones", shared / "Twin");
        }
        ShareWithEveryProgram(shared);

        ASSERT_TRUE(toA.Execute("[OPEN(" + phones.string() + ")]"));
        ASSERT_TRUE(toB.Execute("[OPEN(" + twin.string() + ")]"));
        for (Program::Conversation* to : {&toA, &toB}) {
            ASSERT_EQ(to->Ask("[GETCOUNT(ALL)]"), "1");
            ASSERT_TRUE(to->Execute("[MOVEFIRST(]"));
        }
        ASSERT_TRUE(toA.Execute("[EDIT(]"));
        ASSERT_TRUE(toA.Execute("[SET(Company,New Company)]"));
        EXPECT_FALSE(toB.Execute("[EDIT(]")) << "the contact the other program holds is not taken";
        EXPECT_FALSE(toB.Execute("[SET(Title,New Title)]"));
        EXPECT_FALSE(toB.Execute("[UPDATE(]"));
        EXPECT_TRUE(toA.Execute("[UPDATE(]"));
        // Once stored and let go, the contact is the other program's to take.
        EXPECT_TRUE(toB.Execute("[EDIT(]"));
        EXPECT_TRUE(toB.Execute("[CANCEL(]"));
        for (Program::Conversation* to : {&toA, &toB}) ASSERT_TRUE(to->Execute("[CLOSE(]"));

        // What the contact holds now: the store of the program that held it.
        std::string company, title;
        ReadContact(phones.string(), id, &company, &title);
        EXPECT_EQ(company, "New Company");
        EXPECT_EQ(title, "Old Title");
    }
}

}  // namespace
