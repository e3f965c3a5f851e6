// The administrator's step that switches security on, run as the real program: the database
// named is placed under security with the password read from its input (never from its
// arguments), a mistyped confirmation or a second run changes nothing, and the program then
// knows its administrator; a password typed on a terminal is kept whole, or refused whole when
// it has more letters (as a reader counts them) or bytes than any may have.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "foundation/MIniFile.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct CommandRun {
    int exitCode = -1;
    std::string out, err;
};

class CreateSecurityCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "test_tools";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        fs::create_directories(dir / "net");
        LocateIniFiles();
        StartEngine();
        ADBFileSet files(database.c_str(), "Shared phones");
        ASSERT_TRUE(files.Create());
        StopEngine();
    }
    void TearDown() override { StopEngine(); }
    void StartEngine() {
        engine = std::make_unique<ADBEngine>();
        theDBEngine = engine.get();
        theUserRights = &rights;
        ASSERT_TRUE(engine->SetNetDir((dir / "net").c_str()));
        ASSERT_TRUE(engine->Start());
        ASSERT_TRUE(engine->OpenDatabase());
    }
    void StopEngine() {
        if (!engine) return;
        engine->CloseDatabase();
        engine->Shutdown();
        engine.reset();
        theDBEngine = nullptr;
        theUserRights = nullptr;
    }
    CommandRun Run(const std::string& input) {
        QProcess program;
        program.start(QString::fromStdString((testsupport::BinDir() / "orlotvn").string()),
                      {"--create-security", QString::fromStdString(database)});
        CommandRun run;
        if (!program.waitForStarted()) return run;
        program.write(QByteArray::fromStdString(input));
        program.closeWriteChannel();
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            return run;
        }
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
        run.out = program.readAllStandardOutput().toStdString();
        run.err = program.readAllStandardError().toStdString();
        return run;
    }

    // Runs the step with a terminal for its input and output; each of `lines` is typed once the
    // program has asked for it and has stopped showing what is typed (before that, the program
    // would drop it when it sets the terminal up).
    CommandRun RunOnTerminal(const std::vector<std::string>& lines) {
        CommandRun run;
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
        const std::string terminal = ::ptsname(master);
        const std::string program = (testsupport::BinDir() / "orlotvn").string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            const int fd = ::open(terminal.c_str(), O_RDWR);
            if (fd < 0) ::_exit(126);
            for (int to : {0, 1, 2}) ::dup2(fd, to);
            ::execl(program.c_str(), program.c_str(), "--create-security", database.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::string seen;
        // Reads what the program shows until `until` answers true, the program ends or 30
        // seconds pass.
        auto readUntil = [&](const std::function<bool()>& until) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!until() && std::chrono::steady_clock::now() < deadline) {
                struct pollfd p = {master, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                char bytes[4096];
                const ssize_t got = ::read(master, bytes, sizeof bytes);
                if (got <= 0) return false;  // the program ended
                seen.append(bytes, size_t(got));
            }
            return until();
        };
        auto quiet = [&] {
            struct termios t {};
            return ::tcgetattr(master, &t) == 0 && !(t.c_lflag & ECHO);
        };
        const char* const questions[] = {"Password for the database", "The password again"};
        for (size_t i = 0; i < lines.size() && i < 2; ++i) {
            const size_t from = seen.size();
            if (!readUntil([&] { return seen.find(questions[i], from) != std::string::npos && quiet(); })) break;
            const std::string line = lines[i] + "\n";
            if (::write(master, line.data(), line.size()) != ssize_t(line.size())) break;
        }
        readUntil([] { return false; });
        ::close(master);
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.err = seen;  // the terminal shows both
        return run;
    }

    testsupport::TempDir dir{"orlotvn-secure"};
    std::string database = (dir / "Phones.db").string();
    std::unique_ptr<ADBEngine> engine;
    AUserRights rights;
};

TEST_F(CreateSecurityCommandTest, SecuresTheNamedDatabaseWithThePasswordItReads) {
    // A confirmation that differs changes nothing (one that differs in letter case alone is the
    // same password).
    CommandRun run = Run("Open Sesame\nOpen Sesamo\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("The two passwords differ."), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "net" / "ORLOTVAD"));

    run = Run("Open Sesame\nOpen Sesame\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Security is on.", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("Open Sesame"), std::string::npos);

    StartEngine();
    LoadUserRights(rights);
    EXPECT_TRUE(rights.IsSecurityActive());
    EXPECT_TRUE(rights.IsAdministrator());
    const int32_t file = GetDatabaseSecurityId(fs::weakly_canonical(database).c_str());
    ASSERT_NE(file, 0);
    LoadFileRights(file, rights);
    EXPECT_TRUE(rights.CanAdminister());
    EXPECT_TRUE(VerifyFilePassword(file, "Open Sesame"));
    StopEngine();

    // Once on, the step stops and says so.
    run = Run("x\nx\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Security is on already"), std::string::npos) << run.err;
}

// The password typed on a terminal, as an administrator types it: each line goes in once the
// program has asked for it and stopped showing what is typed.
TEST_F(CreateSecurityCommandTest, APasswordTypedOnATerminalIsKeptWholeOrRefusedWhole) {
    // A thousand letters of three bytes each, longer than the 1,024 bytes that were once kept.
    std::string whole;
    for (int i = 0; i < 1000; ++i) whole += i % 2 ? "\xE3\x82\xA2" : "\xE1\xBA\x9E";  // ア, ẞ
    CommandRun run = RunOnTerminal({whole, whole});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("\xE3\x82\xA2"), std::string::npos) << "the password is never shown";
    StartEngine();
    const int32_t file = GetDatabaseSecurityId(fs::weakly_canonical(database).c_str());
    ASSERT_NE(file, 0);
    EXPECT_TRUE(VerifyFilePassword(file, whole.c_str()));
    EXPECT_FALSE(VerifyFilePassword(file, whole.substr(0, 1024).c_str()));
    EXPECT_FALSE(VerifyFilePassword(file, whole.substr(0, whole.size() - 3).c_str()));
    StopEngine();
}

// Letters count as a reader sees them: 700 letters q with a combining accent (which has no
// composed form), 2,100 bytes and 1,400 code points, are 700 and are kept whole; 1,001 of them
// are too many.
TEST_F(CreateSecurityCommandTest, APasswordsLettersCountAsAReaderSeesThem) {
    auto times = [](const char* piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    const std::string tooMany = times("q\u0301", 1001);
    CommandRun run = RunOnTerminal({tooMany});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("A password may have at most 1000 characters."), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "net" / "ORLOTVAD"));

    const std::string accented = times("q\u0301", 700);
    run = RunOnTerminal({accented, accented});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    StartEngine();
    const int32_t file = GetDatabaseSecurityId(fs::weakly_canonical(database).c_str());
    ASSERT_NE(file, 0);
    EXPECT_TRUE(VerifyFilePassword(file, accented.c_str()));
    EXPECT_TRUE(VerifyFilePassword(file, times("Q\u0301", 700).c_str())) << "in capitals";
    EXPECT_FALSE(VerifyFilePassword(file, times("q\u0301", 699).c_str()));
    StopEngine();
}

TEST_F(CreateSecurityCommandTest, APasswordLongerThanAnyMayBeIsRefusedBeforeAnythingIsMade) {
    for (size_t letters : {size_t(1001), size_t(4000)}) {
        SCOPED_TRACE(letters);
        CommandRun run = RunOnTerminal({std::string(letters, 'x')});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("A password may have at most 1000 characters."), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Nothing was changed."), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "net" / "ORLOTVAD"));
    }
    // From a pipe the same.
    CommandRun run = Run(std::string(5000, 'x') + "\n" + std::string(5000, 'x') + "\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("A password may have at most 1000 characters."), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "net" / "ORLOTVAD"));
    // Few enough letters in too many bytes (1,000 syllables typed as their jamo) names the bytes.
    std::string jamo;
    for (int i = 0; i < 1000; ++i) jamo += "\u1100\u1161";
    run = Run(jamo + "\n" + jamo + "\n");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("A password may take at most 4000 bytes as typed."), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "net" / "ORLOTVAD"));
}

}  // namespace
