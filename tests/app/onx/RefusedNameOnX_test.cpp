// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager: a file name that a command refuses (a file of another phone database, under its own
// name or a hard link's) leaves the user in the file dialog that chose it. The message's OK
// gives the keyboard back to that dialog, with the name still in its name box, so that the next
// name typed, as the message asks, goes there and is taken; none of it reaches the Record
// window beneath.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/app/onx/ProgramOnDesk.h"
#include "tests/app/onx/XDesktop.h"
#include "tests/support/TestSupport.h"

namespace refused_name_on_x {

namespace fs = std::filesystem;
using xdesk::WaitUntil;

constexpr char kMainTitle[] = "ORLO Telvan - [Sample database]";
constexpr char kProduct[] = "ORLO Telvan";

class RefusedNameOnX : public ::testing::Test, protected xdesk::ProgramOnDesk {
protected:
    RefusedNameOnX() : ProgramOnDesk("onx-refused-") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDesk());
        // Another database beside the sample, as the guard knows one: its file, and its folder of
        // tables with its contact table.
        fs::create_directories(otherTable.parent_path());
        fs::create_directories(tableLink.parent_path());
        testsupport::WriteFile(other, "another database's file");
        testsupport::WriteFile(otherTable, "its contact table");
        fs::create_hard_link(otherTable, tableLink);
        // Up and done with its first start: the sample database made and open (its progress
        // window gone), the main window the only window for a few looks in a row.
        int quiet = 0;
        ASSERT_TRUE(desk.StartProgramUntil(program, files.path(), runtime.path(), [&] {
            main = desk.Find(kMainTitle);
            if (!main || desk.Clients().size() != 1 || Dde({"[GETCOUNT(ALL)]"}) != 0) return quiet = 0, false;
            return ++quiet >= 4;
        })) << "the program did not come up; windows: " << Listed();
    }
    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        program.kill();
        program.waitForFinished(10000);
    }

    // Opens the File menu and runs its item of letter `item`.
    bool FileMenu(const std::string& item) {
        if (!desk.Activate(main)) return false;
        const int popups = desk.Popups();
        desk.Key("alt+f");
        if (!WaitUntil([&] { return desk.Popups() > popups; }, 10000)) return false;
        desk.Key(item);
        return WaitUntil([&] { return desk.Popups() <= popups; }, 10000);
    }
    bool Gone(xcb_window_t window) {
        return WaitUntil(
            [&] {
                for (xcb_window_t w : desk.Clients())
                    if (w == window) return false;
                return true;
            },
            30000);
    }

    const fs::path other = files.path() / "Other.db";
    const fs::path otherTable = files.path() / "Other" / "ORLOTVMN.DB";
    const fs::path tableLink = files.path() / "links" / "Contacts.db";  // a second name of that table
};

TEST_F(RefusedNameOnX, ARefusedNameReturnsToItsFileDialogWithTheNameThere) {
    const struct {
        const char* command;
        const char* item;    // its letter in the File menu
        const char* dialog;  // the file dialog's title
        fs::path refused;
        fs::path next;  // a name taken after the refusal; empty: the dialog is left with Escape
    } cases[] = {
        {"Backup onto another database's file", "k", "Backup As", other, files.path() / "first.tvb"},
        {"Backup onto another database's table", "k", "Backup As", otherTable, files.path() / "second.tvb"},
        {"Save As onto a hard link of another database's table", "a", "Save As", tableLink,
         files.path() / "Copy.db"},
        {"Delete of another database's table", "d", "Delete", otherTable, {}},
        // Last: a new database taken would replace the sample in the windows.
        {"New in another database's folder of tables", "n", "New", files.path() / "Other" / "New.db", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(FileMenu(c.item)) << "the File menu did not run its item";
        const xcb_window_t dialog = Window(c.dialog);
        ASSERT_TRUE(dialog);
        // The name box, wherever the dialog put the focus.
        desk.Key("alt+n");
        desk.Type(c.refused.string());
        desk.Key("Return");
        const xcb_window_t message = Window(kProduct);
        ASSERT_TRUE(message) << "the name was not refused";
        Record(std::string(c.item) + "-refused");
        desk.Key("Return");
        ASSERT_TRUE(Gone(message)) << "the message stayed";
        // The dialog that chose the name is still up and gets the keyboard back.
        auto listed = [&] {
            for (xcb_window_t w : desk.Clients())
                if (w == dialog) return true;
            return false;
        };
        WaitUntil([&] { return !listed() || (desk.Active() == dialog && desk.HasKeyboard(dialog)); }, 30000);
        ASSERT_TRUE(listed()) << "the file dialog went with the refusal; windows: " << Listed();
        ASSERT_TRUE(desk.Active() == dialog && desk.HasKeyboard(dialog))
            << "the file dialog did not get the keyboard back; windows: " << Listed();
        if (c.next.empty()) {
            desk.Key("Escape");
            ASSERT_TRUE(Gone(dialog)) << "the file dialog did not take Escape";
        } else {
            // The refused name is still there, selected: what is typed takes its place.
            desk.Type(c.next.string());
            desk.Key("Return");
            ASSERT_TRUE(Gone(dialog)) << "the file dialog did not take the next name";
            EXPECT_TRUE(WaitUntil([&] { return fs::exists(c.next) && fs::file_size(c.next) > 0; }, 60000))
                << c.next << " was not written";
        }
        ASSERT_TRUE(WaitUntil([&] { return desk.Clients().size() == 1; }, 30000)) << "windows: " << Listed();
    }
    EXPECT_EQ(testsupport::ReadFile(other), "another database's file");
    EXPECT_EQ(testsupport::ReadFile(otherTable), "its contact table");
}

}  // namespace refused_name_on_x
