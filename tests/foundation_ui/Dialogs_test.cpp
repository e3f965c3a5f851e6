/*
 * Drives the message, popup edit, progress, property sheet and file dialogs, and the percentage
 * indicator, through real Qt widgets and key or mouse events. Most modal cases hand
 * uitest::RunModal two callables: one opens the dialog and yields its result, the other receives
 * the open dialog's widget, checks it and must bring it to a close so the first can return. What
 * the dialogs ask of the outside is read back afterwards from scripted help and prompt objects
 * that live in the test. The property sheet tests instead share one global log of load and save
 * calls, which has to be cleared before each sheet is built. Tests that register an application
 * main window unregister it before that window goes out of scope.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "foundation/ui/MDil.h"
#include "foundation/ui/MEdit.h"
#include "foundation/ui/MFileDialog.h"
#include "foundation/ui/MMessageDialog.h"
#include "foundation/ui/MPopupEditDialog.h"
#include "foundation/ui/MProgressDialog.h"
#include "foundation/ui/MPropertySheet.h"
#include "foundation/ui/MStatic.h"
#include "foundation/ui/MWindowUtil.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/HelpService.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

// ---- message dialog --------------------------------------------------------------------------
TEST(MMessageDialog, ShowsCaptionLinesIconAndAlwaysAWorkingHelpButton) {
    // Collects the help requests made while it is in scope, so it has to exist before a dialog's
    // Help button is pressed.
    MScriptedHelp help;
    std::string text = "Line one\r\nLine two";
    // Two lines to begin with and forty more make the 42 text blocks expected below, so each CR LF
    // pair has to count as one line break, not two.
    for (int i = 0; i < 40; ++i) text += "\r\nmore";
    // The two zeros leave the help context and the icon to the dialog. The checks after the run
    // show what it falls back to: IDI_EXCLAMATION, and its own dialog id added to kDialogHelpBase.
    MMessageDialog d(nullptr, "Database error", text.c_str(), 0, 0);
    int result = uitest::RunModal([&] { return d.DoModal(); }, [&](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Database error");
        auto* edit = uitest::ControlAs<QPlainTextEdit>(dlg, IDC_MESSAGE_TEXT);
        // A failed ASSERT in a lambda like this one returns from the lambda alone, not from the
        // test, so the lines after RunModal are not skipped by it.
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->document()->blockCount(), 42);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);  // long texts scroll
        uitest::SaveScreenshot(dlg, "message_dialog");
        auto* helpButton = uitest::ControlAs<QPushButton>(dlg, ID_HELP);
        EXPECT_TRUE(helpButton->isEnabled());
        uitest::Click(helpButton);
        uitest::Click(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(d.IconId(), IDI_EXCLAMATION);
    ASSERT_EQ(help.Requests().size(), 1u);
    EXPECT_EQ(help.Requests()[0].context, static_cast<uint32_t>(IDD_MESSAGE_DIALOG) + kDialogHelpBase);

    // Null caption and null text have to show as empty strings. A context and an icon that are not
    // zero are used as given, so Help asks for 1020 itself, with no base added.
    MMessageDialog stop(nullptr, nullptr, nullptr, 1020, IDI_HAND);
    uitest::RunModal([&] { return stop.DoModal(); }, [](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "");
        EXPECT_EQ(uitest::ControlAs<QPlainTextEdit>(dlg, IDC_MESSAGE_TEXT)->toPlainText(), "");
        uitest::Click(dlg, ID_HELP);
        uitest::Key(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(stop.IconId(), IDI_HAND);
    EXPECT_EQ(help.Requests().back().context, 1020u);
}

// Enter in the message's text, where the dialog puts the focus, presses OK: a box that does not
// keep Enter for its lines hands it to the dialog. One that keeps it starts a line.
TEST(MMessageDialog, EnterInItsTextPressesOk) {
    // The focus is set on the text and Return is sent to the text itself, so an IDOK result means
    // that the read-only box passed the key on and did not swallow it.
    MMessageDialog d(nullptr, "ORLO Telvan", "7204-2B04: Table already exists.\r\nfile: /tmp/x", 1020, 0);
    int result = uitest::RunModal([&] { return d.DoModal(); }, [&](QWidget* dlg) {
        auto* edit = uitest::ControlAs<QPlainTextEdit>(dlg, IDC_MESSAGE_TEXT);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        uitest::Key(edit, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);

    // The same rule on bare controls: two multi-line boxes that differ in ES_WANTRETURN share a
    // dialog with a default button, and the click count tells where each Enter went.
    QDialog dialog;
    MEditMLE keeps(MDialogItemTemplate{}, &dialog);
    SetControlStyle(&keeps, WS_CHILD | ES_MULTILINE | ES_WANTRETURN);
    MEditMLE hands(&dialog);
    SetControlStyle(&hands, WS_CHILD | ES_MULTILINE);
    QPushButton ok("OK", &dialog);
    // QDialog answers an Enter that reaches it by clicking its default button, so this button is
    // the detector for a key that was handed on.
    ok.setDefault(true);
    int clicks = 0;
    QObject::connect(&ok, &QPushButton::clicked, [&] { ++clicks; });
    dialog.show();
    uitest::Key(&keeps, Qt::Key_Return);
    EXPECT_EQ(keeps.toPlainText(), "\n");
    EXPECT_EQ(clicks, 0);
    // Ctrl+Return starts a new line even in the box without ES_WANTRETURN, which leaves the user a
    // way to enter line breaks there. The dialog must not see it, so the count stays 0.
    uitest::Key(&hands, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(hands.toPlainText(), "\n");
    EXPECT_EQ(clicks, 0);
    // Key_Enter is the keypad's key and must act like Return. The text keeps the one line break
    // from the step before, and the button gets its first click.
    uitest::Key(&hands, Qt::Key_Enter);
    EXPECT_EQ(hands.toPlainText(), "\n");
    EXPECT_EQ(clicks, 1);
}

// ---- popup editor ----------------------------------------------------------------------------
TEST(MPopupEditDialog, EditsInCapitalsOverTheCoveredWindow) {
    QWidget list;
    list.setGeometry(100, 100, 300, 200);
    list.show();
    // The second argument is the text the editor opens with, as when a letter typed in a list
    // starts the edit.
    MPopupEditDialog popup(&list, "S");
    int result = uitest::RunModal([&] { return popup.Run(); }, [&](QWidget* dlg) {
        auto* edit = uitest::ControlAs<MEdit>(dlg, 1001);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), "S");
        EXPECT_EQ(edit->cursorPosition(), 1);
        // The cursor stands behind the S with nothing selected. Were the S selected, the first
        // typed letter would replace it and the result would be MITH.
        EXPECT_FALSE(edit->hasSelectedText());
        // Both positions are compared in screen coordinates. The editor has to open inside the
        // covered window near its left edge: for a corner at x = 100, its own x must be from 101
        // to 139.
        const QPoint corner = list.mapToGlobal(QPoint(0, 0));
        EXPECT_GT(dlg->pos().x(), corner.x());
        EXPECT_LT(dlg->pos().x(), corner.x() + 40);
        EXPECT_GT(dlg->pos().y(), corner.y());
        // Typed in small letters on purpose: the field turns them into capitals, so S and mith
        // come out as SMITH.
        uitest::Type(edit, "mith");
        uitest::Key(edit, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(popup.GetText(), "SMITH");

    // Escape drops what was typed: GetText gives back the opening J and not JONES, so a caller
    // that ignores the result still sees the old text.
    MPopupEditDialog cancelled(&list, "J");
    result = uitest::RunModal([&] { return cancelled.Run(); }, [](QWidget* dlg) {
        uitest::Type(uitest::Control(dlg, 1001), "ones");
        uitest::Key(uitest::Control(dlg, 1001), Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(cancelled.GetText(), "J");

    // An emptied field confirmed with Return is a valid answer. It gives IDOK with an empty text,
    // which the result code tells apart from a cancelled edit.
    MPopupEditDialog emptied(&list, "X");
    result = uitest::RunModal([&] { return emptied.Run(); }, [](QWidget* dlg) {
        uitest::Key(uitest::Control(dlg, 1001), Qt::Key_Backspace);
        uitest::Key(uitest::Control(dlg, 1001), Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(emptied.GetText(), "");
}

// While the editor is up, the window under it stays modal to the user without being blocked:
// keys meant for its widgets go on into the editor's field, in order; its buttons take no
// click and its shortcuts do not run.
TEST(MPopupEditDialog, TheWindowUnderItsKeysGoIntoItsFieldAndItsClicksAndShortcutsAreDropped) {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* list = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    button->move(0, 60);
    // Both counters must still be 0 at the end. They would catch a click or a shortcut that got
    // through to the covered window.
    int clicks = 0, shortcuts = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* locate = new QAction(&window);
    locate->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    // With the application-wide context the shortcut could run from whichever window of the
    // program is active, the editor included. That makes it the hardest kind to hold back.
    locate->setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(locate);
    QObject::connect(locate, &QAction::triggered, [&] { ++shortcuts; });
    window.show();
    MPopupEditDialog popup(&window, "H");
    const int result = uitest::RunModal([&] { return popup.Run(); }, [&](QWidget* dlg) {
        // The covered window is not disabled while the editor runs, so Qt would deliver input to
        // it as usual. Holding that input back is the editor's own work.
        EXPECT_TRUE(window.isEnabled());
        // Sent to the covered window's field, not to the editor. The letters must turn up behind
        // the opening H, in order and in capitals, as HAM.
        QTest::keyClicks(list, "am");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(list, Qt::Key_K, Qt::ControlModifier);
        // The same shortcut is tried a second time from the editor's side. When nothing in the
        // dialog has the focus, the key goes to the dialog itself.
        QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, Qt::Key_K, Qt::ControlModifier);
        EXPECT_EQ(uitest::ControlAs<MEdit>(dlg, 1001)->text(), "HAM");
        // Return is redirected like the letters, so pressing it in the covered field ends the
        // editor with IDOK.
        QTest::keyClick(list, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(popup.GetText(), "HAM");
    // The covered field stays empty: keys are moved to the editor, not copied to both.
    EXPECT_EQ(list->text(), "");
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(shortcuts, 0);
}

// A window that comes up while the editor is up (a dialog a script's command opens meanwhile)
// lies above it: its keys, clicks and shortcuts are its own, and once it has gone the editor
// takes the keys of the window it covers again.
TEST(MPopupEditDialog, AWindowThatComesUpAboveItKeepsItsOwnKeysClicksAndShortcuts) {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* list = new QLineEdit(&window);
    window.show();
    MPopupEditDialog popup(&window, "H");
    int clicks = 0, shortcuts = 0;
    // Kept outside the lambda because the upper dialog and its field are destroyed when the lambda
    // ends, before the checks at the bottom run.
    QString typed;
    const int result = uitest::RunModal([&] { return popup.Run(); }, [&](QWidget* dlg) {
        // A child of the covered window and not of the editor. Parentage alone must therefore not
        // make the editor claim this dialog's input.
        QDialog above(&window);
        auto* edit = new QLineEdit(&above);
        auto* button = new QPushButton(QStringLiteral("OK"), &above);
        button->move(0, 40);
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), &above);
        shortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcuts; });
        above.show();
        // Shortcuts of the program go to whichever of its windows is active: on a busy machine
        // the new window's activation may come a moment after it shows.
        above.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&above));
        QTest::keyClicks(edit, "555");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
        typed = edit->text();
        // None of the keys sent to the upper dialog may leak down, so the editor still holds its
        // opening letter.
        EXPECT_EQ(uitest::ControlAs<MEdit>(dlg, 1001)->text(), "H");
        // Escape closes the upper dialog alone. The editor below goes on running, which the
        // letters sent next depend on.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_FALSE(above.isVisible());
        // With the upper dialog hidden the redirection is back in force: am goes from the covered
        // field into the editor and makes HAM, and Return confirms it.
        QTest::keyClicks(list, "am");
        QTest::keyClick(list, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(typed, "555");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shortcuts, 1);
    EXPECT_EQ(popup.GetText(), "HAM");
    EXPECT_EQ(list->text(), "");
}

// ---- indicator and progress dialog -------------------------------------------------------------
// A long text in a box of several lines wraps at words and shows whole; in a box of one line it
// stays on that line.
TEST(MDil, LongTextsWrapInBoxesOfSeveralLines) {
    QWidget parent;
    parent.resize(220, 120);
    const QString text = QStringLiteral("Choose the indexes you wish to regularly use for this database. "
                                        "The database will be faster with fewer indexes.");
    MDil tall(&parent), low(&parent);
    // The box heights are measured in lines of the parent's font, so the test does not depend on
    // the font installed: five lines for the tall box, one line and six pixels for the low one.
    const int line = QFontMetrics(parent.font()).lineSpacing();
    tall.setGeometry(0, 0, 220, 5 * line);
    low.setGeometry(0, 5 * line + 4, 220, line + 6);
    tall.SetText(text);
    low.SetText(text);
    parent.show();
    uitest::Pump();
    // Rows of the picture with dark text pixels in them.
    auto inkRows = [](QWidget& w) {
        // The text is judged from a rendered picture, since Text() would be the same whether or
        // not it was cut off. A margin of 3 rows and 4 columns is skipped to keep the box's edge
        // out of the count.
        const QImage image = w.grab().toImage();
        int rows = 0;
        for (int y = 3; y < image.height() - 3; ++y) {
            bool ink = false;
            // The scan of a row stops at its first dark pixel; a grey value below 100 counts as
            // text. One such pixel is enough to count the row.
            for (int x = 4; x < image.width() - 4 && !ink; ++x) ink = qGray(image.pixel(x, y)) < 100;
            rows += ink;
        }
        return rows;
    };
    // A single line of text can ink at most its own line height, so more than twice that height of
    // inked rows cannot come from two lines.
    EXPECT_GT(inkRows(tall), 2 * line);  // three lines of text, or more
    EXPECT_LE(inkRows(low), line);
}

// The indicator puts off painting for small changes and paints at once for big ones, which keeps a
// long run from spending its time on repaints. The test follows this through PaintCount, measured
// from a baseline, and RepaintPending.
TEST(MDil, SmallStepsRepaintLaterBigStepsAndTheEndAtOnce) {
    QWidget parent;
    parent.resize(200, 40);
    MDil dil(&parent);
    dil.setGeometry(0, 0, 200, 20);
    parent.show();
    uitest::Pump();
    // Taken after the window is shown and its events are handled, so the first paint is part of
    // the baseline and later counts are differences from it.
    int paints = dil.PaintCount();
    dil.SetPercent(1, true, true);
    EXPECT_TRUE(dil.RepaintPending());
    EXPECT_EQ(dil.PaintCount(), paints);
    // Still a small step from what is on the screen, which is 0 and not 1. The second call must
    // neither paint nor add a paint of its own later.
    dil.SetPercent(2, true, true);
    EXPECT_EQ(dil.PaintCount(), paints);
    // Eighteen points on from 2 is a big step, so it paints inside the call. That paint also
    // covers the two steps put off before, so nothing stays pending and the count rises by one,
    // not by three.
    dil.SetPercent(20, true, true);
    EXPECT_FALSE(dil.RepaintPending());
    EXPECT_EQ(dil.PaintCount(), paints + 1);
    EXPECT_EQ(dil.Text(), "20%");
    // Setting the value already shown costs no paint.
    dil.SetPercent(20, true, true);
    EXPECT_EQ(dil.PaintCount(), paints + 1);
    // A value above 100 is held at 100, in the number as well as in the text. Reaching the end
    // paints at once.
    dil.SetPercent(150, true, true);
    EXPECT_EQ(dil.Percent(), 100u);
    EXPECT_EQ(dil.Text(), "100%");
    EXPECT_EQ(dil.PaintCount(), paints + 2);
    // Going back from 100 to 98 is a small step too, so it is put off like a small step forward.
    dil.SetPercent(98, true, true);
    EXPECT_TRUE(dil.RepaintPending());
    // The deferred repaint comes (within a second on a quiet machine).
    uitest::WaitUntil([&] { return !dil.RepaintPending(); });
    EXPECT_FALSE(dil.RepaintPending());
    EXPECT_EQ(dil.PaintCount(), paints + 3);
    // A total of 0 must give 0 percent and not a division by zero.
    dil.SetProgress(5, 0, false);
    EXPECT_EQ(dil.Percent(), 0u);
}

// Follows one progress window from creation to cancelling. The main window is disabled the whole
// time, even at 100 percent, and comes back when the progress window ends.
TEST(MProgressDialog, KeepsTheMainWindowDisabledUntilItEnds) {
    QMainWindow main;
    main.resize(640, 480);
    main.show();
    // Create() below gets no parent, so the main window it disables is the one registered here.
    SetAppMainWindow(&main);
    // Escape hides this window but does not delete it: the test still asks it for Cancelled()
    // afterwards and then deletes it itself.
    auto* progress = new MProgressDialog;
    ASSERT_TRUE(progress->Create());
    progress->SetLine1("Rebuilding indexes");
    progress->SetLine2("/home/user/Phone book.db");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->isEnabled());
    EXPECT_FALSE(main.isEnabled());
    // Both numbers are above the signed 32-bit range, and 3000000000 times 100 does not fit in 32
    // bits at all. The percentage has to be worked out in a wider type to come to 75.
    progress->SetProgress(3000000000u, 4000000000u, true);
    EXPECT_EQ(progress->GetIndicator()->Percent(), 75u);
    uitest::SaveScreenshot(progress, "progress_dialog");
    progress->SetPercent(100, true);
    EXPECT_FALSE(main.isEnabled()) << "given back only when the window ends";
    // Escape and Enter do nothing unless cancelling is allowed.
    uitest::Key(progress, Qt::Key_Escape);
    uitest::Key(progress, Qt::Key_Return);
    EXPECT_TRUE(progress->isVisible());
    // May be switched on while the window is already up; the next Escape obeys it.
    progress->cancelAllowed = true;
    uitest::Key(progress, Qt::Key_Escape);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(progress->Cancelled());
    EXPECT_TRUE(main.isEnabled());
    delete progress;
    // The registered window is a local of this test, so the registration is taken back before that
    // window is destroyed.
    SetAppMainWindow(nullptr);
}

TEST(MProgressDialog, ZeroTotalShowsNothingDoneAndDestroyGivesTheWindowBack) {
    QMainWindow main;
    main.show();
    SetAppMainWindow(&main);
    {
        // The inner block destroys the progress window while the main window still exists and is
        // still registered.
        MProgressDialog progress;
        ASSERT_TRUE(progress.Create(&main));
        progress.SetProgress(10, 0, false);
        EXPECT_EQ(progress.GetIndicator()->Percent(), 0u);
        EXPECT_FALSE(main.isEnabled());
        // Ending the window from the program, with no Cancel involved, has to enable the main
        // window again at once, before the object itself is destroyed.
        progress.Destroy();
        EXPECT_TRUE(main.isEnabled());
    }
    SetAppMainWindow(nullptr);
}

// The progress window's path line: at its own narrow width the name stays whole, the window
// growing for it; the other line and the bar span the grown window.
TEST(MProgressDialog, APathLineKeepsTheFileNameAndTheWindowGrowsForIt) {
    QMainWindow main;
    main.resize(800, 600);
    main.show();
    SetAppMainWindow(&main);
    {
        MProgressDialog progress;
        ASSERT_TRUE(progress.Create(&main));
        // The width before the path is set, kept to show later that the window grew.
        const int width = progress.width();
        const QString path = QStringLiteral(
            "/home/ann/reports of the club/the year of the big move/for the members/"
            "the members of the club who asked for a phone book of their own.db");
        progress.SetPathLine(0, path);
        progress.SetLine2(QStringLiteral("Creating database..."));
        // The text as shown, which is shorter than the path: it keeps the leading slash and the
        // whole file name and gives up folders in between.
        const QString shown = progress.Line1()->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/")));
        EXPECT_TRUE(shown.endsWith(path.mid(path.lastIndexOf('/'))));
        // U+2026 is the ellipsis that marks where folders were left out. Its presence shows that
        // the window did not simply grow until the full path fitted.
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        // The shortened text must fit the label's inner width, or the label would cut it a second
        // time and lose the end of the file name.
        EXPECT_LE(progress.Line1()->fontMetrics().horizontalAdvance(shown), progress.Line1()->contentsRect().width());
        // The tooltip carries the full path, so nothing that was shortened is lost to the user.
        EXPECT_EQ(progress.Line1()->toolTip(), path);
        EXPECT_GT(progress.width(), width);
        // The line beside it and the bar span the grown window as they spanned the narrow one.
        EXPECT_GE(progress.Line2()->geometry().right(), progress.width() - 4);
        // QRect::right() is x + width - 1, so a bar that ends flush with the window has right()
        // equal to width() - 1. The check leaves one pixel to spare.
        EXPECT_GE(progress.GetIndicator()->geometry().right(), progress.width() - 2);
        uitest::SaveScreenshot(&progress, "progress_path_line");
        progress.Destroy();
    }
    SetAppMainWindow(nullptr);
}

// Escape stops a run whose progress window allows it wherever the keyboard is: here in the
// main window, which the window manager left with the keyboard. Without cancelling allowed,
// the key does nothing there.
TEST(MProgressDialog, EscapeInTheMainWindowStopsWhatMayBeStopped) {
    QMainWindow main;
    main.resize(640, 480);
    main.show();
    SetAppMainWindow(&main);
    {
        MProgressDialog fixed;
        ASSERT_TRUE(fixed.Create(&main));
        // Sent to the main window while Create() has it disabled. The progress window has to
        // notice the key there, although it ignores it as long as cancelling is not allowed.
        QTest::keyClick(&main, Qt::Key_Escape);
        uitest::Pump();
        EXPECT_TRUE(fixed.isVisible());
        EXPECT_FALSE(fixed.Cancelled());
        fixed.Destroy();
    }
    {
        MProgressDialog stoppable;
        // Set before Create() here, where the earlier test sets it on a window already up; both
        // orders have to work.
        stoppable.cancelAllowed = true;
        ASSERT_TRUE(stoppable.Create(&main));
        QTest::keyClick(&main, Qt::Key_Escape);
        // Waits for the cancel and the hiding together, since neither has to be finished when
        // keyClick returns.
        uitest::WaitUntil([&] { return stoppable.Cancelled() && !stoppable.isVisible(); });
        EXPECT_TRUE(stoppable.Cancelled());
        EXPECT_FALSE(stoppable.isVisible());
    }
    EXPECT_TRUE(main.isEnabled());
    SetAppMainWindow(nullptr);
}

// ---- property sheet --------------------------------------------------------------------------
namespace {

// Shared by the pages and sheets below so that the order of their calls can be compared as one
// list. It outlives a test, so a test clears it before it builds its sheet.
std::vector<std::string> theLog;

// A page with two edit fields and two check boxes that records its loads and saves and can be told
// to refuse a save or refuse to be left. The refusal to save is fixed at construction, the refusal
// to be left can be switched while the sheet is open.
class LoggingPage : public MPropertyPage {
public:
    LoggingPage(const char* name, bool refuseSave = false) : MPropertyPage(QString::fromUtf8(name)), m_name(name), m_refuse(refuseSave) {
        CreateTemplate(WS_CHILD | DS_SETFONT, 0, 0, 210, 120, "", "", 8, "MS Sans Serif", "");
        AddTemplateItem("&Name:", IDC_STATIC, "static", WS_CHILD | WS_VISIBLE, 7, 9, 40, 8);
        AddTemplateItem("", 100, "edit", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 50, 7, 150, 12);
        AddTemplateItem("Options", IDC_STATIC, "button", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 7, 26, 196, 50);
        AddTemplateItem("&Remember last record", 101, "button", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 14, 38, 150, 10);
        AddTemplateItem("Save &automatically", 102, "button", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 14, 52, 150, 10);
        AddTemplateItem("&Cache size:", IDC_STATIC, "static", WS_CHILD | WS_VISIBLE, 7, 86, 50, 8);
        // For the integer field the text also carries its setup: the part before the bar is the
        // range 1 to 9999, the part after it the starting text 200. The first sheet test reads
        // back both the 200 and the upper limit.
        AddTemplateItem("1:9999|200", 103, "edit", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 60, 84, 40, 12);
        // Has control 103 made as an MEditInt and not as a plain edit field, which the lookup by
        // that type in the tests depends on.
        UseItemClass<MEditInt>(103);
    }
    // The call is logged before the answer is given, so a refused save shows in the log as well.
    // Loading is never refused.
    bool ExchangeData(bool save) override {
        theLog.push_back(m_name + (save ? " save" : " load"));
        return !(save && m_refuse);
    }
    // The hook runs before the answer is returned, whichever way it falls, so a test can look at
    // the sheet at the very moment a refusal would be on the screen.
    bool OnKillActive() override {
        if (whileChecking) whileChecking();
        return !refuseLeave;
    }
    bool refuseLeave = false;
    // Runs while the page checks whether it may be left (where a refusal shows its message).
    std::function<void()> whileChecking;

private:
    std::string m_name;
    bool m_refuse;
};

// Logs the sheet's own exchange beside those of its pages, which shows where it falls: before the
// first page on loading and after the pages on saving.
class LoggingSheet : public MPropertySheet {
public:
    explicit LoggingSheet(QWidget* parent = nullptr) : MPropertySheet(QStringLiteral("Preferences"), parent) {}
    bool ExchangeData(bool save) override {
        theLog.push_back(save ? "sheet save" : "sheet load");
        return true;
    }
};

using Log = std::vector<std::string>;

}  // namespace

// Three pages are added but just the first is ever opened. Network and Hot Keys must be missing
// from the log, so OK cannot write back fields that were never filled.
TEST(MPropertySheet, OnlyOpenedPagesLoadAndSaveAndOkCloses) {
    theLog.clear();
    LoggingSheet sheet;
    sheet.AddPage(new LoggingPage("General"));
    sheet.AddPage(new LoggingPage("Network"));
    sheet.AddPage(new LoggingPage("Hot Keys"));
    int result = uitest::RunModal([&] { return sheet.DoModal(); }, [&](QWidget* dlg) {
        // Opening loads the sheet's own data first and then the page on top.
        EXPECT_EQ(theLog, (Log{"sheet load", "General load"}));
        auto* cache = uitest::ControlAs<MEditInt>(sheet.GetPage(0), 103);
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->text(), "200");
        EXPECT_EQ(cache->Maximum(), 9999);
        uitest::SaveScreenshot(dlg, "property_sheet");
        uitest::Click(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(theLog, (Log{"sheet load", "General load", "General save", "sheet save"}));
}

// Saving goes page by page and stops at the first refusal. General has then already saved, while
// the sheet's own save is not reached.
TEST(MPropertySheet, ARefusedSaveKeepsTheSheetOpenAfterThePagesBeforeIt) {
    theLog.clear();
    LoggingSheet sheet;
    sheet.AddPage(new LoggingPage("General"));
    sheet.AddPage(new LoggingPage("Network", /*refuseSave=*/true));
    int result = uitest::RunModal([&] { return sheet.DoModal(); }, [&](QWidget* dlg) {
        // Opening the second page is what loads it and makes it take part in the save; an unopened
        // page would never be asked and could not refuse.
        ASSERT_TRUE(sheet.SetActivePage(1));
        uitest::Click(dlg, IDOK);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(theLog, (Log{"sheet load", "General load", "Network load", "General save", "Network save"}));
        uitest::Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(theLog.back(), "Network save");  // Cancel saves nothing
}

// Covers Apply, a page that refuses to be left, and Help in one sheet. The refusal has to block
// both a change of page and OK.
TEST(MPropertySheet, ApplyNowStaysOpenAndARefusingPageIsNotLeft) {
    theLog.clear();
    MScriptedHelp help;
    LoggingSheet sheet;
    auto* general = new LoggingPage("General");
    sheet.AddPage(general);
    sheet.AddPage(new LoggingPage("Network"));
    int result = uitest::RunModal([&] { return sheet.DoModal(); }, [&](QWidget* dlg) {
        uitest::Click(sheet.Button(MPropertySheet::kApplyNowId));
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(theLog, (Log{"sheet load", "General load", "General save", "sheet save"}));
        general->refuseLeave = true;
        EXPECT_FALSE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // Emptied so that the check after the next OK sees that click alone: a page that may not
        // be left stops OK before anything is saved.
        theLog.clear();
        uitest::Click(dlg, IDOK);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(theLog.empty());
        // Help: the page's topic when it has one, else the sheet's.
        uitest::Click(sheet.Button(ID_HELP));
        // The first Help click came before this call and went to the sheet's own topic. From here
        // on the page has its own, so the second request must carry 3110.
        general->SetHelpContext(3110, HELP_CONTEXT);
        uitest::Click(sheet.Button(ID_HELP));
        // Lifts the refusal so that the last OK can close the sheet and let the modal run end.
        general->refuseLeave = false;
        uitest::Click(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(help.Requests().size(), 2u);
    EXPECT_EQ(help.Requests()[0].context, kDialogHelpBase);
    EXPECT_EQ(help.Requests()[1].context, 3110u);
}

// Enter and Esc typed in a page's field are the sheet's: Enter is OK (the page saves), Esc is
// Cancel; the page itself never closes inside the open sheet.
// Counts the times a widget is shown.
class ShowCounter : public QObject {
public:
    // Counting starts when the filter is installed, so showings before that are not included.
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int shows = 0;

protected:
    // Returning false passes the event on, so watching does not change how the widget behaves.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        return false;
    }
};

// A page whose check refuses to be left keeps the sheet on it, whichever way the change is
// asked for: the page wanted is never shown, not even under the refusal's message, nor loaded,
// and the tabs still mark the page shown. Once the check passes, the same way changes the page.
TEST(MPropertySheet, ARefusedTabChangeNeverShowsThePageWanted) {
    // Pairs a way of asking for the second page with a name for the failure message. The same
    // function is called twice per sheet: first refused, then allowed.
    struct Way {
        const char* name;
        std::function<void(LoggingSheet&)> ask;
    };
    const Way ways[] = {
        {"a click on its tab",
         [](LoggingSheet& s) {
             QTabBar* bar = s.Tabs()->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
         }},
        {"the arrow key on the tabs", [](LoggingSheet& s) { QTest::keyClick(s.Tabs()->tabBar(), Qt::Key_Right); }},
        {"Ctrl+Tab", [](LoggingSheet& s) { QTest::keyClick(s.Tabs(), Qt::Key_Tab, Qt::ControlModifier); }},
        {"the program", [](LoggingSheet& s) { s.SetActivePage(1); }},
    };
    // A new sheet and an empty log for each way, so that a page opened in one round cannot hide a
    // fault in the next.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        theLog.clear();
        LoggingSheet sheet;
        auto* general = new LoggingPage("General");
        auto* network = new LoggingPage("Network");
        sheet.AddPage(general);
        sheet.AddPage(network);
        // Shown without a modal loop, so the steps below can run one after another in the test
        // itself.
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ShowCounter networkShown(network);
        int checks = 0;
        // Looks at the sheet from inside the page's check. Going to the new page first and coming
        // back after the refusal would pass the checks further down on the active index, but fail
        // here.
        general->whileChecking = [&] {
            ++checks;
            // What is on the screen while the refusal's message would be up.
            EXPECT_FALSE(network->isVisible());
            EXPECT_TRUE(general->isVisible());
            EXPECT_EQ(sheet.Tabs()->tabBar()->currentIndex(), 0);
        };
        general->refuseLeave = true;
        way.ask(sheet);
        uitest::Pump();
        // Exactly one check for one request: a second would show the user the refusal's message
        // twice.
        EXPECT_EQ(checks, 1);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(sheet.Tabs()->tabBar()->currentIndex(), 0);
        // Visibility at the end would miss a page that flashed up and was hidden again; the count
        // of showings does not.
        EXPECT_EQ(networkShown.shows, 0);
        EXPECT_FALSE(network->IsPageInitialised());
        EXPECT_EQ(theLog, (Log{"sheet load", "General load"}));

        general->refuseLeave = false;
        general->whileChecking = nullptr;
        way.ask(sheet);
        uitest::Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_EQ(networkShown.shows, 1);
        EXPECT_TRUE(network->isVisible());
        // The second page loads once, when it is first shown, and moving between pages saves
        // nothing.
        EXPECT_EQ(theLog, (Log{"sheet load", "General load", "Network load"}));
    }
}

// Runs Enter and Esc through a text field, the integer field and a check box, since these kinds of
// control may treat the keys differently. Enter must save the page and then the sheet, Esc must
// add nothing to the log after loading.
TEST(MPropertySheet, EnterAndEscInAPagesFieldAreTheSheetsOkAndCancel) {
    // A row gives the control that gets the key, the key, the result expected from DoModal and the
    // full log expected.
    struct Case {
        int control;
        Qt::Key key;
        int result;
        Log log;
    } const cases[] = {
        {100, Qt::Key_Return, IDOK, {"sheet load", "General load", "General save", "sheet save"}},
        {103, Qt::Key_Enter, IDOK, {"sheet load", "General load", "General save", "sheet save"}},
        {101, Qt::Key_Return, IDOK, {"sheet load", "General load", "General save", "sheet save"}},
        {100, Qt::Key_Escape, IDCANCEL, {"sheet load", "General load"}},
        {101, Qt::Key_Escape, IDCANCEL, {"sheet load", "General load"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " in control " << c.control);
        theLog.clear();
        LoggingSheet sheet;
        auto* page = new LoggingPage("General");
        sheet.AddPage(page);
        const int result = uitest::RunModal([&] { return sheet.DoModal(); }, [&](QWidget* dlg) {
            // Looked up in the page and not in the sheet, so the key really starts inside the
            // page.
            QWidget* control = uitest::Control(page, c.control);
            ASSERT_NE(control, nullptr);
            uitest::Key(control, c.key);
            uitest::Pump();
            // If the key did not close the sheet, done(-1) ends the modal run. The test then fails
            // with a message instead of waiting for good, and -1 matches none of the expected
            // results.
            if (dlg->isVisible()) {
                ADD_FAILURE() << "the sheet stayed open, its page " << (page->isVisible() ? "shown" : "gone");
                sheet.done(-1);
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(theLog, c.log);
    }
}

// ---- file dialogs ----------------------------------------------------------------------------
TEST(MFileDialog, StartsInTheFolderOfAnyPathAndNeverMovesTheCurrentDirectory) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "data");
    testsupport::WriteFile(dir / "data" / "book.db", "x");
    // Compared again after the dialogs are set up and after one has run, because a changed current
    // directory would alter what relative paths mean for the whole program.
    const auto cwd = std::filesystem::current_path();
    const QString data = QString::fromStdString((dir / "data").string());

    MFileDialog fromFile(true, "db", nullptr, "Phone books (*.db)|*.db|All files|*.*|", nullptr);
    // A path to a file is accepted as well: the dialog starts in the folder that holds the file.
    fromFile.SetInitialDir(data + "/book.db");
    EXPECT_EQ(fromFile.directory().absolutePath(), data);
    MFileDialog missing(true, "db", nullptr, nullptr, nullptr);
    // A folder that does not exist is not kept; the initial folder reads back as empty.
    missing.SetInitialDir(data + "/no/such/folder");
    EXPECT_EQ(missing.InitialDir(), "");
    // A name that ends in a slash is a folder, so no file name may be proposed. The part after the
    // last slash must be empty, and value(0) gives an empty string even when nothing is selected.
    MFileDialog folderName(true, "db", (data + "/").toUtf8().constData(), nullptr, nullptr);
    EXPECT_EQ(folderName.selectedFiles().value(0).section('/', -1), "");
    EXPECT_EQ(std::filesystem::current_path(), cwd);

    // Choosing a file: its path and folder.
    MFileDialog open(true, "db", nullptr, "Phone books (*.db)|*.db|All files|*.*|", nullptr);
    open.SetInitialDir(data);
    int result = uitest::RunModal([&] { return open.DoModal(); }, [&](QWidget* dlg) {
        // This is the object name of the name field in Qt's own file dialog, so the lookup works
        // with that dialog and not with one drawn by the desktop.
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("book.db");
        uitest::Key(name, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(open.GetPathName(), data + "/book.db");
    EXPECT_EQ(open.GetFolderPath(), data);
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

// A file in a folder this account may not enter cannot be seen, but it is not missing: the open
// dialog takes it (the command that opens it then says that the account may not), where the
// toolkit would call it not found. A file that is missing from a folder the account may read
// is still called so, and the dialog stays.
TEST(MFileDialog, AFileBehindAFolderThisAccountMayNotEnterIsTakenAMissingOneIsNot) {
    testsupport::TempDir dir("orlotvn-test", testsupport::Reach::EveryAccount);
    // Lets other accounts enter and read the outer folder, so that the inner folder's mode is the
    // one obstacle in the test.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::filesystem::create_directories(dir / "locked");
    testsupport::WriteFile(dir / "locked" / "Phones.db", "x");
    // With no permission bits set, another account can neither list the folder nor look up a file
    // in it.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    const QString locked = QString::fromStdString((dir / "locked" / "Phones.db").string());
    const QString missing = QString::fromStdString((dir / "Missing.db").string());
    {
        // The dialogs in this block run as a different account, because the mode bits do not bind
        // root. The block ends before the folder's mode is set back, which takes the owner's
        // rights.
        testsupport::AnotherAccount other;
        MFileDialog open(true, "db", nullptr, "Phone books (*.db)|*.db|", nullptr);
        open.SetInitialDir(QString::fromStdString(dir.str()));
        int result = uitest::RunModal([&] { return open.DoModal(); }, [&](QWidget* dlg) {
            auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(locked);
            uitest::Key(name, Qt::Key_Return);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(open.GetPathName(), locked);

        MFileDialog again(true, "db", nullptr, "Phone books (*.db)|*.db|", nullptr);
        again.SetInitialDir(QString::fromStdString(dir.str()));
        QString said;
        bool stayed = false;
        result = uitest::RunModal([&] { return again.DoModal(); }, [&](QWidget* dlg) {
            auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(missing);
            // Return opens a message box that blocks inside the key press, so the key press is
            // itself run as the modal call and the second lambda closes the box. The 0 is there
            // because RunModal expects a result.
            uitest::RunModal([&] { uitest::Key(name, Qt::Key_Return); return 0; }, [&](QWidget* box) {
                if (auto* message = qobject_cast<QMessageBox*>(box)) said = message->text();
                box->close();
            });
            stayed = dlg->isVisible();
            // The dialog is still open after the message, and Escape ends it with IDCANCEL.
            uitest::Key(name, Qt::Key_Escape);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(said.contains("File not found")) << said.toStdString();
    }
    ::chmod((dir / "locked").c_str(), 0700);
}

// Saving over an existing file asks first. The first Return is answered with No and must leave the
// dialog open, the second with Yes and must close it with IDOK.
TEST(MFileDialog, AsksBeforeAnExistingFileIsTaken) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "backup.tvb", "x");
    const QString folder = QString::fromStdString(dir.str());
    MScriptedPrompt prompt;
    // Answers are used in the order they are queued, one for each question the dialog asks.
    prompt.QueueAnswer(IDNO);
    prompt.QueueAnswer(IDYES);
    MFileDialog save(false, "tvb", "backup.tvb", "Backup files (*.tvb)|*.tvb|", nullptr);
    save.SetTitle("Backup");
    save.SetInitialDir(folder);
    // The dialog puts the full path in front of this text, which is why it starts with a space.
    save.SetOverwriteQuestion(" already exists.\nDo you want to replace it?");
    bool openAfterNo = false;
    int result = uitest::RunModal([&] { return save.DoModal(); }, [&](QWidget* dlg) {
        uitest::SaveScreenshot(dlg, "file_dialog");
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        name->setText("backup.tvb");
        uitest::Key(name, Qt::Key_Return);
        openAfterNo = dlg->isVisible();
        uitest::Key(name, Qt::Key_Return);
    });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(prompt.Requests().size(), 2u);
    EXPECT_EQ(prompt.Requests()[0].caption, "Backup");
    EXPECT_EQ(prompt.Requests()[0].text, (folder + "/backup.tvb already exists.\nDo you want to replace it?").toStdString());
    // MB_DEFBUTTON2 makes No the default button, so a careless Enter does not replace the file.
    EXPECT_EQ(prompt.Requests()[0].style, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);

    // A new name is taken without a question.
    MFileDialog fresh(false, "tvb", nullptr, "Backup files (*.tvb)|*.tvb|", nullptr);
    fresh.SetInitialDir(folder);
    fresh.SetOverwriteQuestion(" already exists.");
    result = uitest::RunModal([&] { return fresh.DoModal(); }, [](QWidget* dlg) {
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        name->setText("new.tvb");
        uitest::Key(name, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    // Still the two questions from the first dialog, so the new name was taken without one. No
    // answer is queued for it either.
    EXPECT_EQ(prompt.Requests().size(), 2u);
}

// F1 anywhere in the dialog, the file name's field included, and the Help button open the help
// context given; Escape then still cancels. Without a context there is no Help button and F1
// shows nothing.
TEST(MFileDialog, F1AndTheHelpButtonOpenTheDialogsHelpContext) {
    testsupport::TempDir dir;
    MScriptedHelp help;
    MFileDialog open(true, "db", nullptr, "Phone books (*.db)|*.db|", nullptr);
    open.SetInitialDir(QString::fromStdString(dir.str()));
    open.SetHelpContext(2140, 0, HELP_CONTEXT);
    bool closedByEscape = false;
    int result = uitest::RunModal([&] { return open.DoModal(); }, [&](QWidget* dlg) {
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        dlg->activateWindow();
        // Waits until the dialog is really active before giving the name field the focus, since
        // the window system may activate it a little later.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
        name->setFocus();
        uitest::Key(name, Qt::Key_F1);
        // The file list takes keys on its own, so F1 is tried there as well as in the name field.
        auto* list = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(list, nullptr);
        uitest::Key(list, Qt::Key_F1);
        auto* helpButton = uitest::ControlAs<QPushButton>(dlg, ID_HELP);
        ASSERT_NE(helpButton, nullptr);
        EXPECT_TRUE(helpButton->isVisible());
        uitest::Click(helpButton);
        uitest::Key(name, Qt::Key_Escape);
        closedByEscape = !dlg->isVisible();
    });
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(result, IDCANCEL);
    // One request from F1 in the name field, one from F1 in the list and one from the button.
    ASSERT_EQ(help.Requests().size(), 3u);
    for (const auto& request : help.Requests()) {
        EXPECT_EQ(request.context, 2140u);
        EXPECT_EQ(request.command, HELP_CONTEXT);
    }

    MFileDialog plain(true, "db", nullptr, nullptr, nullptr);
    plain.SetInitialDir(QString::fromStdString(dir.str()));
    uitest::RunModal([&] { return plain.DoModal(); }, [&](QWidget* dlg) {
        EXPECT_EQ(uitest::Control(dlg, ID_HELP), nullptr);
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        uitest::Key(name, Qt::Key_F1);
        uitest::Key(name, Qt::Key_Escape);
    });
    // The dialog without a context adds nothing to the three requests from before.
    EXPECT_EQ(help.Requests().size(), 3u);
}

// A file's name, size, type and date show side by side without a scroll bar, and the places
// beside the list show their names whole.
TEST(MFileDialog, ShowsEveryColumnAndPlaceWhole) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "Phone book of the club.db", std::string(30000, 'x'));
    MFileDialog open(true, "db", nullptr, "Phone books (*.db)|*.db|", nullptr);
    open.SetInitialDir(QString::fromStdString(dir.str()));
    uitest::RunModal([&] { return open.DoModal(); }, [&](QWidget* dlg) {
        auto* view = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // The folder is read aside: its file listed, the columns are laid out for it.
        ASSERT_TRUE(uitest::WaitUntil([&] { return view->model()->rowCount(view->rootIndex()) > 0; }));
        uitest::Pump();
        // The header's length is the sum of its column widths. As long as it is no wider than the
        // visible area, no horizontal scroll bar is needed.
        EXPECT_LE(view->header()->length(), view->viewport()->width());
        const QFontMetrics metrics(view->font());
        // A sample with two digits in day, month and hour, so the column is measured against a
        // long date and not against that of the file just written.
        const QString date = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QLocale::ShortFormat);
        // Section 3 is the modification date in Qt's file system model, after name, size and type.
        EXPECT_GE(view->header()->sectionSize(3), metrics.horizontalAdvance(date));
        auto* places = dlg->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
        ASSERT_NE(places, nullptr);
        for (int row = 0; row < places->model()->rowCount(); ++row) {
            const QModelIndex place = places->model()->index(row, 0);
            const QString name = place.data().toString();
            // Room is needed for the icon and the full name together, or the name would be cut.
            EXPECT_GE(places->viewport()->width(), metrics.horizontalAdvance(name) + places->iconSize().width())
                << name.toStdString();
        }
        uitest::SaveScreenshot(dlg, "file_dialog_columns");
        uitest::Key(dlg, Qt::Key_Escape);
    });
}

// The folder goes in and comes out through the same argument: OK overwrites it with the folder
// shown, Cancel leaves the caller's value as it was.
TEST(MSelectDirectoryDialog, OkTakesTheFolderShownAndCancelLeavesTheCallersFolder) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "Net Dir" / "sub");
    const QString netDir = QString::fromStdString((dir / "Net Dir").string());
    MSelectDirectoryDialog picker(nullptr);
    QString folder = netDir;
    bool chosen = false;
    // SelectDirectory returns a bool, so its answer is kept in chosen and the lambda returns 0 to
    // satisfy RunModal.
    uitest::RunModal([&] { chosen = picker.SelectDirectory(folder); return 0; }, [&](QWidget* dlg) {
        auto* fd = qobject_cast<QFileDialog*>(dlg);
        fd->setDirectory(netDir + "/sub");
        uitest::Pump();
        // QFileDialog::accept is protected, so it is called by name through Qt's meta-object
        // system.
        QMetaObject::invokeMethod(fd, "accept");
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(picker.Result(), 1);
    EXPECT_EQ(folder, netDir + "/sub");  // the case is kept

    MSelectDirectoryDialog cancelled(nullptr);
    QString kept = netDir;
    // chosen is still true from the first picker, so finding it false afterwards shows that this
    // call returned false.
    uitest::RunModal([&] { chosen = cancelled.SelectDirectory(kept); return 0; },
                     [](QWidget* dlg) { uitest::Key(dlg, Qt::Key_Escape); });
    EXPECT_FALSE(chosen);
    EXPECT_EQ(cancelled.Result(), 2);
    EXPECT_EQ(kept, netDir);
}
