// The program itself (the orlotvn binary) with the sample database on an X server with a window
// manager: a file name that a command refuses (one in another phone database's folder of tables,
// or ".db", which has nothing to name its folder of tables by) leaves the user in the file dialog
// that chose it, whichever command asked: Save As, Delete, New and Backup. The message's OK gives the keyboard back to that dialog, with the name still in its
// name box, so that the next name typed, as the message asks, goes there and is taken; none of it
// reaches the Record window beneath.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/MIniFile.h"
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
        testsupport::WriteFile(other, "another database's file");
        testsupport::WriteFile(otherTable, "its contact table");
        // The file dialogs start in that folder of tables: the names typed are names there.
        MIniFile("ORLOTVN.INI").WriteString("ORLO Telvan", "FileOpenDir", otherTables.c_str());
        program.setWorkingDirectory(QString::fromStdString(otherTables.string()));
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
    // Types `name` into the name box that has the focus. The box offers the names in the folder
    // that begin with what is typed in a list of its own, which would take an Enter: the names
    // typed here are nowhere yet, so nothing is offered once the whole name is in (`popups`: the
    // override-redirect windows there were before).
    void TypeName(const std::string& name, int popups) {
        desk.Type(name);
        EXPECT_TRUE(WaitUntil([&] { return desk.Popups() <= popups; }, 30000)) << "the name box's list stayed";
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
    const fs::path otherTables = files.path() / "Other";
    const fs::path otherTable = otherTables / "ORLOTVMN.DB";
};

TEST_F(RefusedNameOnX, ARefusedNameReturnsToItsFileDialogWithTheNameThere) {
    const struct {
        const char* command;
        const char* item;    // its letter in the File menu
        const char* dialog;  // the file dialog's title
        std::string refused;
        std::string next;  // a name taken beside that folder after the refusal; empty: Escape leaves
    } cases[] = {
        {"Save As into another database's folder of tables", "a", "Save As", "Copy.db", ""},
        {"Delete in another database's folder of tables", "d", "Delete", "Gone.db", ""},
        {"New in another database's folder of tables", "n", "New", "New.db", ""},
        // A name with nothing before its extension to name its folder of tables, beside the
        // other database (its folder is no matter here).
        {"Save As named .db", "a", "Save As", (files.path() / ".db").string(), ""},
        {"New named .db", "n", "New", (files.path() / ".db").string(), ""},
        // Last: the folder a dialog last took a name in is where the next one starts.
        {"Backup into another database's folder of tables", "k", "Backup As", "all.tvb", "first.tvb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(FileMenu(c.item)) << "the File menu did not run its item";
        const xcb_window_t dialog = Window(c.dialog);
        ASSERT_TRUE(dialog);
        // The name box, wherever the dialog put the focus.
        const int popups = desk.Popups();
        desk.Key("alt+n");
        TypeName(c.refused, popups);
        desk.Key("Return");
        const xcb_window_t message = Window(kProduct);
        ASSERT_TRUE(message) << "the name was not refused";
        Record(c.command);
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
            // The refused name is still there, selected: what is typed takes its place. ".." opens
            // the folder above, and the name typed next is taken there.
            TypeName("..", popups);
            desk.Key("Return");
            TypeName(c.next, popups);
            desk.Key("Return");
            ASSERT_TRUE(Gone(dialog)) << "the file dialog did not take the next name";
            const fs::path written = files.path() / c.next;
            EXPECT_TRUE(WaitUntil([&] { return fs::exists(written) && fs::file_size(written) > 0; }, 60000))
                << written << " was not written";
        }
        ASSERT_TRUE(WaitUntil([&] { return desk.Clients().size() == 1; }, 30000)) << "windows: " << Listed();
    }
    EXPECT_EQ(testsupport::ReadFile(other), "another database's file");
    EXPECT_EQ(testsupport::ReadFile(otherTable), "its contact table");
}

}  // namespace refused_name_on_x
