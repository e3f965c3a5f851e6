// Ctrl+I and the WIN.INI command open the settings files in the desktop's program for them. What
// another program has put in place of one (a fifo that nothing writes, a link to /dev/zero) is
// no file to open: the person who asked for it is told so, and it stays as it is.
#include "shell/ui/AMainFrame.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <functional>

#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/ScriptedServices.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(OpenSettingsFile, WhatIsNotAFileIsSaidToBeUnreadableWhereItWasAskedFor) {
    theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
    const fs::path programIni = theIniFile.GetFullPath(), winIni = theWinIni.GetFullPath();
    AMainFrame frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    MScriptedPrompt prompt;

    struct Case {
        const char* what;
        fs::path file;
        std::function<void()> ask;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"Ctrl+I on a fifo", programIni, [&] { QTest::keyClick(&frame, Qt::Key_I, Qt::ControlModifier); },
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"Ctrl+I on a link to /dev/zero", programIni, [&] { QTest::keyClick(&frame, Qt::Key_I, Qt::ControlModifier); },
         [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"WIN.INI's command on a fifo", winIni, [&] { frame.RunCommand(ID_OPEN_WIN_INI); },
         [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(c.file);
        c.make(c.file);
        const size_t before = prompt.Requests().size();
        c.ask();
        ASSERT_EQ(prompt.Requests().size(), before + 1) << "nothing was said";
        EXPECT_EQ(prompt.Requests().back().text, "Cannot open file!");
        EXPECT_EQ(prompt.Requests().back().caption, c.file.string());
        EXPECT_TRUE(fs::is_fifo(c.file) || fs::is_symlink(c.file)) << "replaced";
        fs::remove(c.file);
    }
    // A file of settings is handed to the desktop, with nothing to say.
    testsupport::WriteFile(programIni, "[ORLO Telvan]\n");
    QTest::keyClick(&frame, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(prompt.Requests().size(), 3u);
    fs::remove(programIni);
}

}  // namespace
