// Copy Record(s) in one running program and Paste Record(s) in another, through the desktop's
// clipboard on an X server of the test's own: two processes, each with its own database and
// List window, each driven with the mouse through the List window's right-button menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "phonebook/AListCommands.h"
#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AListPane.h"
#include "printing/RecordFieldText.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace {

// A click on a row of the list, as the user's mouse makes it (through the window).
void ClickRow(AListPane& pane, int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* viewport = pane.viewport();
    QPoint at(20, row * pane.RowHeight() + pane.RowHeight() / 2);
    QWindow* window = viewport->window()->windowHandle();
    QTest::mouseClick(window, button, modifiers, viewport->mapTo(viewport->window(), at));
}

// Opens the right-button menu on a row and clicks the item with `text`; whether it was
// there and enabled.
bool ChooseFromMenu(AListPane& pane, int row, const QString& text) {
    bool chosen = false;
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        poll.stop();
        seen = true;
        for (QAction* action : menu->actions()) {
            if (action->text() != text || !action->isEnabled()) continue;
            chosen = true;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            return;
        }
        menu->close();
    });
    poll.start();
    ClickRow(pane, row, Qt::RightButton);
    EXPECT_TRUE(uitest::WaitUntil([&] { return seen && !QApplication::activePopupWidget(); })) << "no menu";
    EXPECT_TRUE(uitest::Drain());
    return chosen;
}

// Waits for a signal file while the program answers the X server (the clipboard's owner must).
bool WaitPumping(const std::filesystem::path& p, int seconds = 60) {
    return uitest::WaitUntil([&] { return std::filesystem::exists(p); }, seconds * 1000);
}

// The List window's names come from the field texts, as in the program.
class RecordClipboardChild : public ListTest {
protected:
    ProgramFieldTexts fieldTexts;
};

// One of the two programs: "copy" copies its two records, "paste" pastes them into its empty
// database.
TEST_F(RecordClipboardChild, DISABLED_Run) {
    const char* roleEnv = getenv("ORLOTVN_CLIP_ROLE");
    const char* signalDirEnv = getenv("ORLOTVN_CLIP_SIGNALS");
    ASSERT_TRUE(roleEnv && signalDirEnv);
    const std::string role = roleEnv;
    const std::filesystem::path signalDir = signalDirEnv;
    path = Create();
    if (role == "copy") {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        for (const char* last : {"Alabama", "Baker"}) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(last);
            r.SetFirstName("Ann");
            r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555-0100", "12"));
            ASSERT_TRUE(db.AddRecord(r));
        }
    }
    theDatabaseSection = CanonicalDatabasePath(path.c_str());
    SetDatabaseInt(kListViewType, kListAll);
    doc = std::make_unique<ADatabaseDoc>();
    ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
    ADatabaseFrame frame(*doc);
    frame.resize(560, 360);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_TRUE(uitest::Drain());
    AListPane& pane = frame.Pane();
    if (role == "copy") {
        ClickRow(pane, 0, Qt::LeftButton);
        ClickRow(pane, 1, Qt::LeftButton, Qt::ShiftModifier);
        ASSERT_EQ(pane.View().GetListBox().GetSelectedCount(), 2);
        uitest::SaveScreenshot(&frame, "record_clipboard_copied");
        ASSERT_TRUE(ChooseFromMenu(pane, 1, "Copy &Record(s)"));
        testsupport::Touch(signalDir / "copied");
        // The copy stays this program's until the other has pasted it.
        ASSERT_TRUE(WaitPumping(signalDir / "pasted"));
        return;
    }
    ASSERT_TRUE(WaitPumping(signalDir / "copied"));
    // The other program's records are on the clipboard: Paste is offered and pastes them.
    ASSERT_TRUE(ChooseFromMenu(pane, 0, "&Paste Record(s)"));
    uitest::WaitUntil([&] { return pane.View().GetListDatabase()->GetRecordCount() == 2u; });
    ADatabase& db = *pane.View().GetListDatabase();
    EXPECT_EQ(db.GetRecordCount(), 2u);
    EXPECT_EQ(pane.View().GetListBox().GetSelectedCount(), 2);
    MRecord r;
    r.SetIgnoreRights(1);
    ASSERT_TRUE(db.GoToPosition(2) && db.ReadRecord(r, db.GetCurrentId()));
    EXPECT_STREQ(r.GetLastName(), "Baker");
    EXPECT_EQ(r.GetPhoneNumber(0).ToStdString(), "555-0100");
    ASSERT_TRUE(uitest::Drain());
    uitest::SaveScreenshot(&frame, "record_clipboard_pasted");
    testsupport::Touch(signalDir / "pasted");
}

TEST(RecordClipboard, RecordsCopiedInOneProgramArePastedInAnother) {
    xtest::XServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no X server could be started";
    testsupport::TempDir signalDir("orlotvn-clip");
    auto start = [&](const char* role) {
        return testsupport::StartChildTest(
            "RecordClipboardChild.DISABLED_Run",
            {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.Display(), std::string("ORLOTVN_CLIP_ROLE=") + role,
             "ORLOTVN_CLIP_SIGNALS=" + signalDir.str()});
    };
    pid_t copy = start("copy");
    ASSERT_GT(copy, 0);
    pid_t paste = start("paste");
    ASSERT_GT(paste, 0);
    int pasteStatus = testsupport::WaitChild(paste);
    // A paste side that failed early must not leave the copy side waiting.
    if (!std::filesystem::exists(signalDir / "pasted")) testsupport::Touch(signalDir / "pasted");
    int copyStatus = testsupport::WaitChild(copy);
    EXPECT_TRUE(WIFEXITED(pasteStatus) && WEXITSTATUS(pasteStatus) == 0);
    EXPECT_TRUE(WIFEXITED(copyStatus) && WEXITSTATUS(copyStatus) == 0);
}

}  // namespace
