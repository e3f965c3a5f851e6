#pragma once
// What every test of the program on an X display of its own starts from: the xcb platform,
// fresh settings whose network control directory lies in the test's folder, the program's
// field texts and display name, and every question answered by script.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>
#include <functional>
#include <string>

#include "exchange/ImportFieldTable.h"
#include "platform/ScriptedServices.h"
#include "shell/ui/AMainFrame.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TestSupport.h"

class ProgramOnXTest : public ::testing::Test {
protected:
    using Run = ProgramRun;

    explicit ProgramOnXTest(const char* folder) : dir(folder) {}

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(FreshProgramSettings(dir / "net", true));
        InstallImportFieldTable();
    }

    static std::string Display() { return qEnvironmentVariable("DISPLAY").toStdString(); }

    // The test's database at `path`, "Club" with the contacts Adams, Baker and Clark, made in a
    // run of the program without a database.
    void MakeClub() {
        Run run;
        ASSERT_TRUE(run.app.InitInstance({"-e"}));
        MakeQuietDatabase(path, "Club", [](ADBFileSet&, ADatabase& db) {
            for (const char* last : {"Adams", "Baker", "Clark"}) AddContact(db, last);
        });
    }
    // Starts the program on the test's database: its main window once it is active on the
    // display and `ready` holds, else nullptr.
    AMainFrame* StartOnClub(Run& run, const std::function<bool(AMainFrame*)>& ready) {
        if (!run.app.InitInstance({path})) return nullptr;
        AMainFrame* frame = run.app.MainFrame();
        if (!frame || !WaitOnDisplay([&] { return frame->isActiveWindow() && ready(frame); })) return nullptr;
        if (!WaitForTheRecordWindowToFollow(run.windows)) return nullptr;
        return frame;
    }

    testsupport::TempDir dir;
    // The database the tests make and open.
    std::string path = (dir / "Club.db").string();
    MScriptedPrompt prompt;
    ProgramFieldTexts fieldTexts;
    ProgramDisplayName displayName;
};
