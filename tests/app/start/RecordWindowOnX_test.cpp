// The Record window in-process on an X display of its own with a window manager, driven with
// the X test extension's keys and pointer as a person drives it: its page laid out again when
// one of its bars goes or comes, the alphabet bar keeping a Rolodex page's letter over a new
// record, the information line keeping what a deletion reports, and the List window's caret
// record back in the Record window once each command whose save step emptied it has returned,
// Save As saying what it replaced and its engine message closing with Enter, Save As, New, Backup
// and Export refusing another database's table, and the fields of a database that may only be
// read looking so.
// The parent test starts Xvfb and openbox and runs the display's tests (disabled when run
// alone) in a second run of this program on that display.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "exchange/ImportFieldTable.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "foundation/MIniFile.h"
#include "foundation/ui/MToolBar.h"
#include "phonebook/ADocumentPrinting.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/ui/AListPane.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "platform/ScriptedServices.h"
#include "printing/ui/APrintCommands.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/app/start/ProgramOnXTest.h"
#include "tests/app/start/ProgramWindowsOnX.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace recwinonx {

namespace fs = std::filesystem;

TEST(RecordWindowOnX, BarsLettersConfirmationsAndCommandEndsOnADesktop) {
    RunTestsOnADesktop("RecordWindowOnXDisplay.DISABLED_*", "1024x768x24");
}


class RecordWindowOnXDisplay : public ProgramWindowsOnXTest {
protected:
    RecordWindowOnXDisplay() : ProgramWindowsOnXTest("orlotvn-recwinonx") {}
    ~RecordWindowOnXDisplay() override {
        run.reset();
        SetDocumentPrinting(formerPrinting);
    }

    void SetUp() override {
        ProgramOnXTest::SetUp();
        if (HasFatalFailure()) return;
        MakeDatabase("Club", [this](ADBFileSet&, ADatabase& db) {
            for (const char* last : {"Adams", "Baker", "Clark", "Davis", "Evans"}) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetLastName(last);
                r.SetCompany((std::string(last) + " Ltd").c_str());
                r.AddCategory("Members");
                r.SetFirstNote("Joined in spring");
                ASSERT_TRUE(db.AddRecord(r)) << last;
                ids[last] = r.GetId();
            }
        });
    }

    // Starts the program on the database with its window in front, with the dialogs of data
    // exchange and printing as the program has them.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartProgram(path, [&](Run& r) { r.windows.SetDialogs(&exchange); }));
        exchange.SetParent(frame);
    }

    // File > Save As the open database as test2.db beside it: the copy's .db file.
    std::string SaveACopy() {
        const std::string copy = (dir / "test2.db").string();
        answers.Queue({{"type:" + copy, "key:Return"}});
        Menu("f", "a");
        WaitForTheCommandsEnd();
        EXPECT_TRUE(fs::exists(copy)) << copy;
        return copy;
    }

    // A click on the record's line in the List window: the caret there, its record shown.
    void ClickRow(const std::string& name) {
        const int row = list->View().FindListIndex(ids.at(name), 0);
        ASSERT_GE(row, 0) << name;
        // A few records: every line is in sight. Two clicks in a row land apart, so that a
        // command quicker than the double-click time between them never makes them one.
        const int x = nextClickAside ? 30 + QGuiApplication::styleHints()->mouseDoubleClickDistance() : 20;
        nextClickAside = !nextClickAside;
        ASSERT_TRUE(Click(list->viewport()->mapToGlobal(QPoint(x, row * list->RowHeight() + list->RowHeight() / 2))))
            << "the click on " << name << " never came";
        ASSERT_TRUE(WaitOnDisplay([&] {
            return list->hasFocus() && record->View().GetCurrentId() == static_cast<uint32_t>(ids.at(name));
        }, 3000)) << record->windowTitle().toStdString();
        // Past the List window's wait before it shows its caret's record.
        ASSERT_TRUE(WaitForTheWindowsToFollow());
    }

    static QRect InPane(QWidget* widget, QWidget* pane) {
        return QRect(widget->mapTo(pane, QPoint(0, 0)), widget->size());
    }
    // The room under the Record window's bars, down to its bottom edge.
    QRect RoomUnderTheBars() const {
        int top = 0;
        for (MToolBar* bar : {record->ButtonBar(), record->CommandBar()})
            if (bar) top = std::max(top, InPane(bar, record).bottom() + 1);
        return QRect(0, top, record->width(), record->height() - top);
    }


    std::map<std::string, double> ids;
    bool nextClickAside = false;
    AExchangeDialogs exchange;
    APrintCommands printing;
    ADocumentPrinting* formerPrinting = SetDocumentPrinting(&printing);
};

// First Notes, then View > Toolbars... with "Record Commands" cleared: the notes reach down to
// the window's bottom at once, with no strip of the page left below them. Every page, with
// either bar switched off and on again, fills the room under the bars, and a notes page's
// editor covers the whole page.
TEST_F(RecordWindowOnXDisplay, DISABLED_APageFillsTheRoomABarLeavesOrTakes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickRow("Baker");
    ASSERT_NE(record->CommandBar(), nullptr);
    Menu("r", "4");
    ASSERT_TRUE(WaitOnDisplay([&] { return record->View().GetShownPage() == kPageFirstNotes; }, 3000));
    // The notes editor of the page as it is now (a change of size builds the page anew).
    auto notes = [&] {
        QWidget* editor = uitest::Control(record->Page(), IDC_REC_FIRST_NOTE);
        return editor ? InPane(editor, record) : QRect();
    };
    ASSERT_NE(uitest::Control(record->Page(), IDC_REC_FIRST_NOTE), nullptr);
    ASSERT_EQ(notes(), RoomUnderTheBars());

    // The list of bars: Standard, Alphabet, Status Bar, Record View, Record Commands.
    answers.Queue({{"key:Down", "key:Down", "key:Down", "key:Down", "key:space", "key:Return"}});
    Menu("v", "t");
    ASSERT_TRUE(WaitOnDisplay([&] { return record->CommandBar() == nullptr; }, 5000)) << "the bar stayed";
    ASSERT_EQ(answers.titles, std::vector<std::string>{"Toolbars"});
    // Before the page is built again at its new size (a second after a change of size), once
    // the bar's going is laid out.
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(notes(), RoomUnderTheBars());
    EXPECT_EQ(notes().bottom(), record->height() - 1);
    uitest::SaveScreen("record_notes_without_command_bar");
    WaitForTheCommandsEnd();
    ASSERT_TRUE(WaitOnDisplay([&] { return !record->RebuildTimer().isActive(); })) << "the page is never built again";
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(notes(), RoomUnderTheBars());

    // Every page, each bar off and on.
    const int pages[] = {ID_RECORD_MAIN_ADDRESS,  ID_RECORD_PHONE_NUMBERS,  ID_RECORD_FIELDS,        ID_RECORD_FIRST_NOTES,
                         ID_RECORD_SECOND_NOTES, ID_RECORD_SECOND_ADDRESS, ID_RECORD_THIRD_ADDRESS};
    ASSERT_TRUE(frame->RunCommand(ID_RECORD_COMMAND_BAR));
    ASSERT_NE(record->CommandBar(), nullptr);
    for (int page : pages) {
        ASSERT_TRUE(frame->RunCommand(page));
        ASSERT_TRUE(uitest::Drain());
        for (int bar : {ID_RECORD_BUTTON_BAR, ID_RECORD_COMMAND_BAR}) {
            for (bool on : {false, true}) {
                SCOPED_TRACE("page command " + std::to_string(page) + ", bar " + std::to_string(bar) + (on ? " on" : " off"));
                ASSERT_TRUE(frame->RunCommand(bar));
                MToolBar* shown = bar == ID_RECORD_BUTTON_BAR ? record->ButtonBar() : record->CommandBar();
                ASSERT_EQ(shown != nullptr, on);
                ASSERT_TRUE(uitest::Drain());
                EXPECT_EQ(InPane(record->Page(), record), RoomUnderTheBars());
                for (int id : {IDC_REC_FIRST_NOTE, IDC_REC_SECOND_NOTE}) {
                    if (QWidget* editor = uitest::Control(record->Page(), id)) {
                        EXPECT_EQ(InPane(editor, record), RoomUnderTheBars());
                    }
                }
            }
        }
    }
    EXPECT_TRUE(MIniFile("ORLOTVN.INI").GetBool("ORLO Telvan", "ShowRecordButtonBar", false));
    EXPECT_TRUE(MIniFile("ORLOTVN.INI").GetBool("ORLO Telvan", "ShowRecordCommandBar", false));

    // The page built again a second after a bar went leaves the keyboard where it is (here in
    // the List window), and it is built once.
    ClickRow("Clark");
    int builds = 0;
    QObject::connect(&record->RebuildTimer(), &QTimer::timeout, record, [&] { ++builds; });
    ASSERT_TRUE(frame->RunCommand(ID_RECORD_COMMAND_BAR));
    ASSERT_TRUE(uitest::Drain());
    ASSERT_TRUE(WaitOnDisplay([&] { return builds > 0 && !record->RebuildTimer().isActive(); }))
        << "the page is never built again";
    ASSERT_TRUE(uitest::Drain());
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(InPane(record->Page(), record), RoomUnderTheBars());
}

// View > View... with Rolodex, a letter's page, then New in the Record window: the new record
// has no name, and the alphabet bar keeps the page's letter instead of going to its first
// button.
TEST_F(RecordWindowOnXDisplay, DISABLED_ANewRecordLeavesTheRolodexLetter) {
    ASSERT_NO_FATAL_FAILURE(Start());
    answers.Queue({{"key:alt+r", "wait:300", "key:Return"}});
    Menu("v", "v");
    WaitForTheCommandsEnd();
    ASSERT_EQ(list->View().GetListType(), kListRolodex);
    MToolBar* alphabet = frame->AlphabetBar();
    ASSERT_NE(alphabet, nullptr);
    const int letterC = ID_ALPHA_LETTER_BASE + 2;
    const int i = alphabet->Buttons().FindCommand(letterC);
    ASSERT_GE(i, 0);
    const MTBRect r = alphabet->Buttons().GetButton(i)->rect;
    ASSERT_TRUE(Click(alphabet->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2))));
    ASSERT_TRUE(WaitOnDisplay([&] { return record->View().GetCurrentId() == static_cast<uint32_t>(ids["Clark"]); }, 3000))
        << record->windowTitle().toStdString();
    ASSERT_EQ(frame->CheckedAlphabetButton(), letterC);

    MToolBar* commands = record->CommandBar();
    ASSERT_NE(commands, nullptr);
    const MTBRect n = commands->Buttons().GetButton(commands->Buttons().FindCommand(ID_RECORD_NEW))->rect;
    ASSERT_TRUE(Click(commands->mapToGlobal(QPoint((n.left + n.right) / 2, (n.top + n.bottom) / 2))));
    ASSERT_TRUE(WaitOnDisplay([&] { return record->View().GetEditMode() == kEditNew; }, 3000));
    ASSERT_TRUE(WaitForTheWindowsToFollow());
    EXPECT_EQ(frame->CheckedAlphabetButton(), letterC);
    EXPECT_EQ(GetDatabaseString("ListViewChar", "").ToStdString(), "C");
    uitest::SaveScreen("rolodex_new_record");
}

// File > Delete of a database whose contacts table is gone: the engine's message about the
// missing table, then the main file alone is deleted, and the information line says so, still
// 150 ms and 2 s after the message's OK: the main window coming back to the front after the
// message leaves the line alone.
TEST_F(RecordWindowOnXDisplay, DISABLED_TheDeletionStaysOnTheInformationLine) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string copy = SaveACopy();
    ASSERT_FALSE(HasFailure());
    const fs::path tables = dir / "test2";
    ASSERT_TRUE(fs::exists(tables / "ORLOTVMN.DB"));
    fs::rename(tables / "ORLOTVMN.DB", dir / "ORLOTVMN.away");

    // The file, the question (Yes), the message about the missing table (OK).
    answers.Queue({{"type:" + copy, "key:Return"}, {"key:Return"}, {"key:Return"}});
    Menu("f", "d");
    QElapsedTimer sinceOk;
    ASSERT_TRUE(WaitOnDisplay([&] { return answers.Done(); }));
    ASSERT_TRUE(WaitOnDisplay([&] { return !QApplication::activeModalWidget(); }));
    sinceOk.start();
    EXPECT_FALSE(fs::exists(copy));
    ASSERT_EQ(answers.titles.size(), 3u);
    AStatusBar* bar = frame->StatusBar();
    ASSERT_NE(bar, nullptr);
    const QString deleted = QString::fromStdString(copy) + " has been deleted.";
    WaitOnDisplay([] { return false; }, static_cast<int>(150 - sinceOk.elapsed()));
    EXPECT_EQ(bar->Message().toLower().toStdString(), deleted.toLower().toStdString());
    uitest::SaveScreen("deleted_on_the_information_line");
    WaitOnDisplay([] { return false; }, static_cast<int>(2000 - sinceOk.elapsed()));
    EXPECT_EQ(bar->Message().toLower().toStdString(), deleted.toLower().toStdString());
    // Until the line's own rules replace it: a click in the List window shows its count.
    ClickRow("Baker");
    EXPECT_EQ(bar->Message().toStdString(), "1 of 5 records selected.");
}

// File > Save As over the copy made before says on the information line that the copy there was
// replaced (not that a database was deleted); Save As to a name whose folder of tables holds a
// contacts table already gets the engine's message, and Enter, with the keyboard in the
// message's text where the dialog puts it, closes it.
TEST_F(RecordWindowOnXDisplay, DISABLED_SaveAsSaysWhatItReplacedAndTheEnginesMessageClosesWithEnter) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string copy = SaveACopy();
    ASSERT_FALSE(HasFailure());

    // The file, then Yes to the replace question.
    answers.Queue({{"type:" + copy, "key:Return"}, {"key:Return"}});
    Menu("f", "a");
    WaitForTheCommandsEnd();
    EXPECT_EQ(answers.titles.size(), 2u);
    AStatusBar* bar = frame->StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Message().toLower().toStdString(), QString::fromStdString(copy + " has been replaced.").toLower().toStdString());
    uitest::SaveScreen("save_as_replaced_on_the_information_line");

    // A folder of tables that holds a contacts table, beside no main file.
    const std::string blocked = (dir / "test3.db").string();
    fs::create_directories(dir / "test3");
    fs::copy_file(dir / "test2" / "ORLOTVMN.DB", dir / "test3" / "ORLOTVMN.DB");
    std::string shown;
    answers.onAnswer = [&](QWidget* w) {
        if (auto* text = w->findChild<QPlainTextEdit*>()) {
            shown = text->toPlainText().toStdString();
            EXPECT_TRUE(text->hasFocus()) << "the keyboard is not in the message's text";
            uitest::SaveScreen("engine_message_of_save_as");
        }
    };
    answers.Queue({{"type:" + blocked, "key:Return"}, {"key:Return"}});
    Menu("f", "a");
    WaitForTheCommandsEnd();
    answers.onAnswer = nullptr;
    EXPECT_EQ(answers.titles.size(), 2u);
    EXPECT_EQ(shown.rfind("7204-", 0), 0u) << shown;
    EXPECT_FALSE(fs::exists(blocked));
}

// File > Save As, and File > New with the database open and with none, onto the contacts table
// of a database beside the open one (a file in its folder of tables, named like a database),
// with Yes ready for a replace question: each is refused before that question in a message that
// names that database, the information line says nothing of a replacement, and that database
// keeps its tables and every contact.
TEST_F(RecordWindowOnXDisplay, DISABLED_SaveAsAndNewLeaveAnotherDatabasesTablesAlone) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string other = SaveACopy();
    ASSERT_FALSE(HasFailure());
    const fs::path tables = dir / "test2";
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(tables)) before.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());
    auto recordsInOther = [&] {
        ADBFileSet files(other.c_str());
        ADatabase db(files);
        return db.Open() ? db.GetRecordCount() : 0u;
    };
    ASSERT_EQ(recordsInOther(), 5u);

    const std::string table = (tables / "ORLOTVMN.DB").string();
    const std::string refusal = table + "\nbelongs to the database " + other + ".  Please choose another file.";
    std::vector<std::string> shown;
    answers.onAnswer = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown.push_back(box->text().toStdString());
            if (shown.size() == 1) uitest::SaveScreen("save_as_onto_another_databases_table");
        }
    };
    AStatusBar* bar = frame->StatusBar();
    ASSERT_NE(bar, nullptr);
    // The file name, then Return; then the message (its OK, or Yes to a question); then the
    // file dialog, back with the refused name, is cancelled.
    answers.Queue({{"type:" + table, "key:Return"}, {"key:Return"}, {"key:Escape"}});
    Menu("f", "a");
    WaitForTheCommandsEnd();
    EXPECT_EQ(answers.titles.size(), 3u);
    EXPECT_FALSE(bar->Message().contains(QStringLiteral("has been replaced"))) << bar->Message().toStdString();
    // The description, the file name, then Return; then the message; then the dialog, back
    // with the refused name, is cancelled.
    const std::vector<std::vector<std::string>> fileNew = {{"type:Fresh", "key:alt+n", "type:" + table, "key:Return"},
                                                           {"key:Return"}, {"key:Escape"}};
    answers.Queue(fileNew);
    Menu("f", "n");
    WaitForTheCommandsEnd();
    EXPECT_EQ(answers.titles.size(), 3u);
    ASSERT_TRUE(run->windows.Document().IsOpen());
    // With no database open the program's own New refuses it too.
    Menu("f", "c");
    ASSERT_TRUE(WaitOnDisplay([&] { return !run->windows.Document().IsOpen(); }, 5000));
    answers.Queue(fileNew);
    Menu("f", "n");
    WaitForTheCommandsEnd();
    answers.onAnswer = nullptr;
    EXPECT_EQ(answers.titles.size(), 3u);
    EXPECT_EQ(shown, (std::vector<std::string>{refusal, refusal, refusal}));
    EXPECT_FALSE(bar->Message().contains(QStringLiteral("has been replaced"))) << bar->Message().toStdString();

    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(tables)) after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(recordsInOther(), 5u);
}

// File > Backup and File > Export onto the contacts table of another database, closed, beside
// the open one, chosen in their file dialogs with Yes ready for a replace question: each is
// refused before any replace question in a message that names that database (Export's dialog
// stays open on the name), and that database keeps every byte of its table and every contact.
TEST_F(RecordWindowOnXDisplay, DISABLED_BackupAndExportLeaveAnotherDatabasesTablesAlone) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string other = SaveACopy();
    ASSERT_FALSE(HasFailure());
    // The copy's table as Save As left it (an open of the database would change its bytes).
    const std::string table = (dir / "test2" / "ORLOTVMN.DB").string();
    const std::string bytes = testsupport::ReadFile(table);
    ASSERT_FALSE(bytes.empty());

    const std::string refusal = table + "\nbelongs to the database " + other + ".  Please choose another file.";
    std::vector<std::string> shown;
    answers.onAnswer = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown.push_back(box->text().toStdString());
            if (shown.size() == 1) uitest::SaveScreen("backup_onto_another_databases_table");
        }
    };
    // The file name in the Backup dialog, then Return; then the message (its OK, or Yes to a
    // replace question); then the Backup dialog, back with the refused name, is cancelled.
    answers.Queue({{"type:" + table, "key:Return"}, {"key:Return"}, {"key:Escape"}});
    Menu("f", "k");
    WaitForTheCommandsEnd();
    EXPECT_EQ(answers.titles, (std::vector<std::string>{"Backup As", "ORLO Telvan", "Backup As"}));
    EXPECT_EQ(shown, std::vector<std::string>{refusal});
    EXPECT_TRUE(testsupport::ReadFile(table) == bytes) << "the table was written over";

    // Export: its File button, the name in the file dialog, then Export; then the message, and
    // the Export dialog, still open, is cancelled.
    answers.Queue({{"key:alt+f"}, {"type:" + table, "key:Return"}, {"key:alt+e"}, {"key:Return"}, {"key:Escape"}});
    Menu("f", "e");
    WaitForTheCommandsEnd();
    answers.onAnswer = nullptr;
    EXPECT_EQ(answers.titles, (std::vector<std::string>{"Export", "Export As", "Export", "ORLO Telvan", "Export"}));
    EXPECT_EQ(shown, (std::vector<std::string>{refusal, refusal}));
    EXPECT_TRUE(testsupport::ReadFile(table) == bytes) << "the table was written over";
    ADBFileSet files(other.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetRecordCount(), 5u);
}

// A database that may only be read (its lock file cannot be made: a folder stands under its
// name): the fields that take no typing look so, as the greyed boxes beside them do: the
// window's face behind them, not a field's white. They keep that look when the desktop's
// colours change while the page is shown (another colour scheme, a new face and a new white),
// over the page as it was built and over a page built anew.
TEST_F(RecordWindowOnXDisplay, DISABLED_TheFieldsOfADatabaseThatMayOnlyBeReadLookSo) {
    fs::create_directories(dir / "PNETCTL.LCK");
    // The word that the database opens to be read only.
    answers.Queue({{"key:Return"}});
    ASSERT_NO_FATAL_FAILURE(Start());
    WaitForTheCommandsEnd();
    ClickRow("Baker");
    // The page's face, where the page below its fields is empty.
    auto faceOnScreen = [&](const QImage& screen) {
        return screen.pixel(record->mapToGlobal(QPoint(record->width() / 2, record->height() - 12)));
    };
    auto fieldsLookReadOnly = [&](const char* when, const char* screenshot) {
        SCOPED_TRACE(when);
        const QColor white = QApplication::palette().color(QPalette::Base);
        const QImage screen = uitest::Screen();
        const QRgb face = faceOnScreen(screen);
        EXPECT_EQ(face, QApplication::palette().color(QPalette::Window).rgb());
        for (int id : {IDC_REC_FIRST_NAME, IDC_REC_MIDDLE_NAME, IDC_REC_LAST_NAME, IDC_REC_SUFFIX, IDC_REC_ADDRESS,
                       IDC_REC_CITY, IDC_REC_PHONE, IDC_REC_CATEGORIES}) {
            auto* field = uitest::ControlAs<QWidget>(record, id);
            ASSERT_NE(field, nullptr) << id;
            // Inside the field, right of any text and left of a scroll bar, at its bottom and top.
            const QWidget* area = qobject_cast<QPlainTextEdit*>(field) ? qobject_cast<QPlainTextEdit*>(field)->viewport() : field;
            for (const QPoint at : {QPoint(area->width() - 6, area->height() - 4), QPoint(area->width() - 6, 3)}) {
                const QRgb inside = screen.pixel(area->mapToGlobal(at));
                EXPECT_EQ(inside, face) << id;
                EXPECT_NE(inside, white.rgb()) << id;
            }
        }
        uitest::SaveScreen(screenshot);
    };
    fieldsLookReadOnly("as opened", "record_fields_read_only");

    // Another colour scheme, as the desktop sets it: the program's palette changes under the
    // page that is shown; the former one comes back however the test ends.
    const QPalette former = QApplication::palette();
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{former};
    const QColor newFace(212, 208, 200), newWhite(255, 255, 240);
    QPalette scheme = former;
    scheme.setColor(QPalette::Window, newFace);
    scheme.setColor(QPalette::Button, newFace);
    // A field that takes typing is the new white; a greyed one shows the face.
    scheme.setColor(QPalette::Base, newWhite);
    scheme.setColor(QPalette::Disabled, QPalette::Base, newFace);
    QApplication::setPalette(scheme);
    ASSERT_TRUE(WaitOnDisplay([&] { return faceOnScreen(uitest::Screen()) == newFace.rgb(); }, 5000))
        << "the page kept its face";
    fieldsLookReadOnly("after the colours changed", "record_fields_read_only_new_colours");

    // A page built anew in those colours, and the first page again.
    ASSERT_TRUE(frame->RunCommand(ID_RECORD_SECOND_ADDRESS));
    ASSERT_TRUE(frame->RunCommand(ID_RECORD_MAIN_ADDRESS));
    ASSERT_TRUE(WaitOnDisplay([&] { return record->View().GetShownPage() == kPageMain; }, 3000));
    // The page built anew is on the screen: its fields are there and the screen shows its face
    // where a field was white before.
    ASSERT_TRUE(uitest::Drain());
    WaitOnDisplay([&] {
        auto* field = uitest::ControlAs<QWidget>(record, IDC_REC_CITY);
        if (!field || !field->isVisible()) return false;
        const QImage screen = uitest::Screen();
        return faceOnScreen(screen) == newFace.rgb() &&
               screen.pixel(field->mapToGlobal(QPoint(field->width() - 6, 3))) == newFace.rgb();
    }, 5000);
    fieldsLookReadOnly("on the page built again", "record_fields_read_only_page_again");
}

// Every command that begins with the Record window's save (which leaves it on an empty new
// record, as before a database closes) and leaves the database open: once it has returned, the
// Record window shows the List window's caret record again, with New and Delete on its bar
// enabled. A refused Open leaves the open database's count on the information line.
TEST_F(RecordWindowOnXDisplay, DISABLED_AfterEachCommandTheCaretsRecordIsShown) {
    // A database opened once and gone since: the File menu's second entry after the start.
    const std::string missing = (dir / "Missing.db").string();
    MIniFile("ORLOTVN.INI").WriteString("Recent File List", "File1", missing.c_str());
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string backup = (dir / "Club.tvb").string();
    struct Case {
        const char* what;
        std::string menu, item;
        std::vector<std::vector<std::string>> answers;
        // Steps of the person before the command (New and a name typed).
        bool newRecord = false;
        // The keyboard in the Record window (a click into its city) rather than in the list.
        bool keyboardInRecord = false;
    };
    const std::vector<Case> cases = {
        {"Assign Categories closed", "l", "i", {{"key:Escape"}}},
        {"Assign Categories run on the selection", "l", "i",
          // From its Categories button to the names, then Selections and OK (the default button).
         {{"key:Tab", "type:Friends", "key:alt+s", "wait:300", "key:Return"}}},
        {"Options, OK", "e", "i", {{"key:Return"}}, false, true},
        {"Import cancelled", "f", "i", {{"key:Escape"}}},
        {"a new record saved by Assign Categories' question", "l", "i", {{"key:Return"}, {"key:Escape"}}, true},
        {"a new record dropped by Export's question", "f", "e", {{"key:alt+n"}, {"key:Escape"}}, true},
        {"Replace closed", "l", "e", {{"key:Escape"}}},
        {"Delete Selections answered No", "l", "d", {{"key:alt+n"}}},
        {"Copy Record(s)", "l", "r", {}},
        {"Paste Record(s)", "l", "p", {}},
        {"Backup", "f", "k", {{"type:" + backup, "key:Return"}}},
        {"Restore cancelled", "f", "t", {{"key:Escape"}}},
        {"Print cancelled", "f", "p", {{"key:Escape"}}, false, true},
        {"Export cancelled", "f", "e", {{"key:Escape"}}},
        {"Preferences, OK", "f", "r", {{"key:Return"}}},
        {"Save As cancelled", "f", "a", {{"key:Escape"}}},
        {"Delete cancelled", "f", "d", {{"key:Escape"}}},
        // Its item has no letter: its key.
        {"Rebuild Indexes cancelled", "", "ctrl+r", {{"key:Escape"}}},
        {"Open of a missing database from the recent list, not made", "f", "2", {{"key:alt+n"}}, false, true},
        {"List View cancelled", "v", "v", {{"key:Escape"}}},
        {"by Company", "v", "c", {}},
        {"by Last Name", "v", "l", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickRow("Clark");
        AStatusBar* bar = frame->StatusBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(WaitOnDisplay([&] { return bar->Message().contains("records selected"); }, 3000))
            << bar->Message().toStdString();
        if (c.keyboardInRecord) {
            QWidget* city = uitest::Control(record->Page(), IDC_REC_CITY);
            ASSERT_NE(city, nullptr);
            ASSERT_TRUE(Click(city->mapToGlobal(city->rect().center()))) << "the click on the city never came";
            ASSERT_TRUE(WaitOnDisplay([&] { return city->hasFocus(); }, 3000));
        }
        if (c.newRecord) {
            ASSERT_TRUE(frame->RunCommand(ID_RECORD_NEW));
            QWidget* last = uitest::Control(record->Page(), IDC_REC_LAST_NAME);
            ASSERT_NE(last, nullptr);
            ASSERT_TRUE(WaitOnDisplay([&] { return last->hasFocus() || (last->setFocus(), false); }, 3000));
            input.Type("Newman");
            ASSERT_TRUE(WaitOnDisplay([&] { return record->View().IsModified(); }, 3000));
        }
        answers.Queue(c.answers);
        if (c.menu.empty()) {
            const auto window = static_cast<xcb_window_t>(frame->winId());
            ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(window); }, 3000)) << "the keyboard is elsewhere";
            input.Key(c.item);
        } else {
            ASSERT_NO_FATAL_FAILURE(Menu(c.menu, c.item));
        }
        WaitForTheCommandsEnd();
        EXPECT_EQ(answers.titles.size(), c.answers.size());
        MToolBar* commands = record->CommandBar();
        ASSERT_NE(commands, nullptr);
        auto enabled = [&](int command) {
            const int i = commands->Buttons().FindCommand(command);
            return i >= 0 && commands->Buttons().GetButton(i)->IsEnabled();
        };
        // A command without a dialog (Paste Record(s)) may still be at work on a slow machine, and
        // the buttons follow the commands' state at the next update: the Record window is back
        // when it shows the caret's record, ready for New and Delete.
        WaitOnDisplay([&] {
            const double caret = list->View().GetCaretRecordId();
            return caret != 0.0 && record->View().GetCurrentId() == static_cast<uint32_t>(caret) &&
                   record->windowTitle().startsWith("Record - ") && enabled(ID_RECORD_NEW) &&
                   enabled(ID_RECORD_DELETE) && bar->Message().contains("records selected");
        }, 20000);
        const double caret = list->View().GetCaretRecordId();
        ASSERT_NE(caret, 0.0);
        EXPECT_EQ(record->View().GetCurrentId(), static_cast<uint32_t>(caret)) << record->windowTitle().toStdString();
        EXPECT_TRUE(record->windowTitle().startsWith("Record - ")) << record->windowTitle().toStdString();
        for (int command : {ID_RECORD_NEW, ID_RECORD_DELETE}) EXPECT_TRUE(enabled(command)) << command;
        EXPECT_TRUE(bar->Message().contains("records selected")) << bar->Message().toStdString();
    }
    EXPECT_TRUE(fs::exists(backup));

    // Find All into a new list, from the Find window beside the main window.
    ClickRow("Clark");
    Menu("l", "f");
    QWidget* find = nullptr;
    ASSERT_TRUE(WaitOnDisplay([&] {
        find = QApplication::activeWindow();
        return find && find != frame && find->windowTitle().startsWith("Find");
    }, 5000));
    ASSERT_TRUE(WaitOnDisplay([&] { return input.HasKeyboard(static_cast<xcb_window_t>(find->winId())); }, 3000));
    ASSERT_TRUE(WaitOnDisplay([&] { return find->isActiveWindow() && QApplication::focusWidget() && find->isAncestorOf(QApplication::focusWidget()); }, 5000));
    // The text, then the whole database (which always makes a new list), then Find All.
    input.Type("davis");
    input.Key("alt+e");
    input.Key("alt+a");
    ASSERT_TRUE(WaitOnDisplay([&] { return list->View().GetListBox().GetRowCount() == 1; }, 5000));
    input.Key("Escape");
    WaitForTheCommandsEnd();
    EXPECT_EQ(record->View().GetCurrentId(), static_cast<uint32_t>(ids["Davis"])) << record->windowTitle().toStdString();
    uitest::SaveScreen("record_window_after_commands");
}

}  // namespace recwinonx
