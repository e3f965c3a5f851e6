#pragma once
// The settings of a first start for the tests that run the program in-process: nothing left
// from a test before (registry, engine configuration, program settings and, when asked, the
// sample database), the engine's network control directory set to `net`, and the
// opening screen's once-only notice taken as seen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ADatabaseUi.h"
#include "database/MRecord.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "platform/ui/QtServices.h"
#include "shell/ADocumentManager.h"
#include "shell/ui/ATelvanApp.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "shell/AStartup.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

#include <sys/wait.h>

inline bool FreshProgramSettings(const std::filesystem::path& net, bool removeSample) {
    namespace fs = std::filesystem;
    fs::remove(RegistryFilePath());
    fs::remove(SettingsFilePath("IDAPI.CFG"));
    fs::remove(SettingsFilePath("ORLOTVN.INI"));
    if (removeSample) {
        fs::remove(AStartup::SampleDatabasePath());
        fs::remove_all(SettingsFilePath("orlotvn"));
    }
    fs::create_directories(net);
    {
        ADBEngine engine;
        if (!engine.SetNetDir(net.c_str())) return false;
    }
    MIniFile ini("ORLOTVN.INI");
    ini.WriteBool("ORLO Telvan", "Splash560", true);
    return true;
}

// Makes the phone database at `path` quietly (none of the windows' questions, as a program
// without windows would) and, when asked, hands it open to `fill`.
inline void MakeQuietDatabase(const std::string& path, const char* description,
                              const std::function<void(ADBFileSet&, ADatabase&)>& fill = {}) {
    ADatabaseUi* ui = SetDatabaseUi(nullptr);
    ADBFileSet files(path.c_str(), description);
    const bool made = files.Create();
    SetDatabaseUi(ui);
    ASSERT_TRUE(made) << path;
    if (!fill) return;
    ADatabase db(files);
    ASSERT_TRUE(db.Open()) << path;
    fill(files, db);
}

// A contact of that last name, whatever the rights say.
inline void AddContact(ADatabase& db, const std::string& last, const char* category = nullptr) {
    MRecord r;
    r.SetIgnoreRights(1);
    r.SetLastName(last.c_str());
    if (category) r.AddCategory(category);
    ASSERT_TRUE(db.AddRecord(r)) << last;
}

// The program as main() makes it: its own services (real message boxes), the phone book
// windows and the application, ended as the program ends.
struct ProgramRun {
    MQtServices services;
    APhonebookWindows windows;
    ATelvanApp app;
    ProgramRun() { SetDocumentManager(&windows); }
    ~ProgramRun() {
        app.ExitInstance();
        windows.CloseDocument();
        SetDocumentManager(nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Runs the tests `filter` names (disabled when this program runs alone) in a second run of this
// program on an X display of its own with a window manager, where what the offscreen platform
// hides happens for real; skips where no Xvfb or no openbox can be started. `env` ("NAME=value")
// is added to the second run's environment.
inline void RunTestsOnADesktop(const std::string& filter, const char* screen = "1024x768x24",
                               std::vector<std::string> env = {}) {
    xtest::XServer server(screen);
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
    xtest::WindowManager manager(server.Display());
    if (!manager.Ready()) GTEST_SKIP() << "no window manager (openbox)";
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + server.Display());
    const pid_t child = testsupport::StartChildTest(filter, env);
    ASSERT_GT(child, 0);
    const int status = testsupport::WaitChild(child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Waits, events flowing, until `done` holds or `limit` ms have passed; whether it holds.
inline bool WaitOnDisplay(const std::function<bool()>& done, int limit = 10000) {
    return uitest::WaitUntil(done, limit);
}

// Waits until the List window's wait before the Record window follows its caret is over and
// the Record window shows the caret's record (when neither is there, at once), and what that
// posted has come; whether it is so.
inline bool WaitForTheRecordWindowToFollow(APhonebookWindows& windows, int limit = 20000) {
    const bool followed = WaitOnDisplay([&] {
        AListPane* list = windows.ListPane();
        ARecordPane* record = windows.RecordPane();
        if (!list || !record) return true;
        if (list->SelectionTimer().isActive()) return false;
        const double caret = list->View().GetCaretRecordId();
        return caret == 0.0 || record->View().GetCurrentId() == static_cast<uint32_t>(caret);
    }, limit);
    return uitest::Drain() && followed;
}
