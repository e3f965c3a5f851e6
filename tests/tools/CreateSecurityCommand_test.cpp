// The administrator's step that switches security on, run as the real program: the database
// named is placed under security with the password read from its input (never from its
// arguments), a mistyped confirmation or a second run changes nothing, and the program then
// knows its administrator.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace
