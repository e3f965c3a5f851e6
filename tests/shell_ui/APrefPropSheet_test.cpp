// File > Preferences driven as a person does (tabs, typing, clicks), with what was stored read
// back from the settings; and the global hot keys of the main window on a real X server, one
// of them held by another program.
#include "shell/ui/APrefPropSheet.h"

#include <gtest/gtest.h>

#include <QFileDialog>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "foundation/MHotKey.h"
#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/ui/MHotKeyX11.h"
#include "platform/Paths.h"
#include "platform/ScriptedServices.h"
#include "platform/ui/HelpService.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/AFrameRules.h"
#include "shell/ui/AHotKeys.h"
#include "foundation/ui/MFileDialog.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AStatusBar.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/XTestServer.h"

namespace {

const char* kProduct = "ORLO Telvan";

class PrefTest : public ::testing::Test {
protected:
    void SetUp() override {
        theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
        theIniFile.DeleteSection(kProduct);
        // A usable network directory, so the Network page lets the user go to the others.
        theWinIni.WriteString("Paradox Engine", "NetNamePath", netDir.str().c_str());
    }
    void TearDown() override {
        theIniFile.DeleteSection(kProduct);
        theWinIni.DeleteSection("Paradox Engine");
    }
    testsupport::TempDir netDir;
    std::string Ini(const char* key) {
        MStringHandle v(theIniFile.GetString(kProduct, key, "<absent>"));
        return v->GetText();
    }
    // Opens the sheet over `parent`, runs the script on it and answers its result.
    int RunSheet(QWidget* parent, const std::function<void(QWidget*)>& script) {
        APrefPropSheet sheet(parent);
        return uitest::RunModal([&] { return sheet.DoModal(); }, script);
    }
    static void ShowTab(QWidget* sheet, int index) {
        auto* tabs = sheet->findChild<QTabWidget*>();
        QRect r = tabs->tabBar()->tabRect(index);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, r.center());
        uitest::Pump();
    }
    static void Retype(QWidget* sheet, int id, const QString& text) {
        QWidget* control = uitest::Control(sheet, id);
        if (auto* combo = qobject_cast<QComboBox*>(control)) control = combo->lineEdit();
        uitest::Retype(control, text);
    }
    static void Check(QWidget* sheet, int id, bool on) {
        auto* box = uitest::ControlAs<QAbstractButton>(sheet, id);
        if (box->isChecked() == on) return;
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_EQ(box->isChecked(), on) << id;
    }
    static void PickKey(QWidget* sheet, int comboId, const QString& name) {
        auto* combo = uitest::ControlAs<QComboBox>(sheet, comboId);
        combo->setFocus();
        // A box showing a typed letter has no item chosen: the first Down takes the first.
        if (combo->currentIndex() < 0) QTest::keyClick(combo, Qt::Key_Down);
        for (int i = 0; i < combo->count(); ++i) QTest::keyClick(combo, Qt::Key_Up);
        int wanted = combo->findText(name);
        for (int i = 0; i < wanted; ++i) QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentText(), name);
    }
};

TEST_F(PrefTest, NetworkPageFallsBackToTheEnginesIniAndKeepsThePathItReplaces) {
    testsupport::TempDir dir;
    std::string first = dir.str() + "/shared", second = dir.str() + "/other";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    theWinIni.WriteString("Paradox Engine", "NetNamePath", first.c_str());
    MScriptedPrompt prompt;
    MScriptedBeep beep;
    QString shown;
    int result = RunSheet(nullptr, [&](QWidget* sheet) {
        shown = uitest::ControlAs<QComboBox>(sheet, IDC_NET_DIRECTORY)->currentText();
        // A folder that does not exist is refused and the sheet stays.
        Retype(sheet, IDC_NET_DIRECTORY, QString::fromStdString(dir.str() + "/missing"));
        uitest::Click(sheet, IDOK);
        EXPECT_EQ(uitest::ActiveModal(), sheet);
        Retype(sheet, IDC_NET_DIRECTORY, QString::fromStdString(second) + "/PDOXUSRS.NET");
        uitest::Click(sheet, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown.toStdString(), first);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "The directory is invalid:\n" + dir.str() + "/missing\nNo such file or directory.");
    EXPECT_EQ(beep.Beeps().size(), 1u);
    EXPECT_EQ(Ini("LastNetPath"), first);  // the directory that was replaced
}

// A network control directory inside a database's folder of tables is refused, naming the
// database, and the sheet stays for another directory; nothing is taken for the engine.
TEST_F(PrefTest, NetworkPageRefusesADatabasesFolderOfTables) {
    testsupport::TempDir dir;
    const std::string other = dir.str() + "/Other.db";
    std::filesystem::create_directories(dir.path() / "Other" / "net");
    testsupport::WriteFile(other, "a database's file");
    testsupport::WriteFile(dir.path() / "Other" / "ORLOTVMN.DB", "its contact table");
    const std::string refused = dir.str() + "/Other/net";
    MScriptedPrompt prompt;
    MScriptedBeep beep;
    int result = RunSheet(nullptr, [&](QWidget* sheet) {
        Retype(sheet, IDC_NET_DIRECTORY, QString::fromStdString(refused));
        uitest::Click(sheet, IDOK);
        EXPECT_EQ(uitest::ActiveModal(), sheet);
        EXPECT_EQ(uitest::ControlAs<QComboBox>(sheet, IDC_NET_DIRECTORY)->currentText().toStdString(), refused);
        uitest::Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], NetDirectoryRefusalText(IDS_NET_DIR_IN_TABLES, refused, other));
    EXPECT_NE(prompt.Texts()[0].find(other), std::string::npos);
    EXPECT_EQ(Ini("LastNetPath"), "<absent>");
}

// Browse on the Network page opens the program's folder picker; the folder chosen there
// becomes the page's directory, and OK keeps the one it replaces as "LastNetPath".
TEST_F(PrefTest, NetworkBrowseTakesTheFolderChosenInTheFolderPicker) {
    testsupport::TempDir other;
    const QString chosenDir = QString::fromStdString(other.str());
    bool wasPicker = false;
    QString shown;
    int result = RunSheet(nullptr, [&](QWidget* sheet) {
        uitest::RunModal([&] { uitest::Click(sheet, IDC_NET_BROWSE); return 0; }, [&](QWidget* picker) {
            wasPicker = qobject_cast<MSelectDirectoryDialog*>(picker) != nullptr;
            auto* files = qobject_cast<QFileDialog*>(picker);
            ASSERT_NE(files, nullptr);
            files->setDirectory(chosenDir);
            uitest::Pump();
            QMetaObject::invokeMethod(files, "accept");
        });
        shown = uitest::ControlAs<QComboBox>(sheet, IDC_NET_DIRECTORY)->currentText();
        uitest::Click(sheet, IDOK);
    });
    EXPECT_TRUE(wasPicker);
    EXPECT_EQ(shown, chosenDir);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Ini("LastNetPath"), netDir.str());
}

TEST_F(PrefTest, GeneralPageStoresWordsStampPlaceAndSwitchesAsTyped) {
    theIniFile.WriteString(kProduct, "Copy", "");
    theIniFile.WriteString(kProduct, "TimeStampPos", "2");
    MScriptedHelp help;
    QString copyShown, pasteShown;
    bool endChecked = false;
    int result = RunSheet(nullptr, [&](QWidget* sheet) {
        ShowTab(sheet, 1);
        copyShown = uitest::ControlAs<QLineEdit>(sheet, IDC_GEN_COPY)->text();
        pasteShown = uitest::ControlAs<QLineEdit>(sheet, IDC_GEN_PASTE)->text();
        endChecked = uitest::ControlAs<QAbstractButton>(sheet, IDC_GEN_STAMP_END)->isChecked();
        Retype(sheet, IDC_GEN_PASTE, QString());               // empty: the default word again
        Retype(sheet, IDC_GEN_COPY, QStringLiteral("Kopieren"));
        uitest::Click(sheet, IDC_GEN_STAMP_TOP);
        Check(sheet, IDC_GEN_AUTOSAVE, true);
        Check(sheet, IDC_GEN_COUNT_CALLS, false);
        uitest::Click(sheet, ID_HELP);  // the sheet's topic, whichever page is shown
        uitest::Click(sheet, IDOK);
    });
    ASSERT_EQ(help.Requests().size(), 1u);
    EXPECT_EQ(help.Requests()[0].context, 3210u);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(copyShown, "Copy");  // an empty word is filled in (and written) when the page opens
    EXPECT_EQ(pasteShown, "Paste");
    EXPECT_TRUE(endChecked);
    EXPECT_EQ(Ini("Copy"), "Kopieren");
    EXPECT_EQ(Ini("Paste"), "Paste");
    EXPECT_EQ(Ini("TimeStampPos"), "0");
    EXPECT_EQ(Ini("RecordAutoSave"), "Yes");
    EXPECT_EQ(Ini("CountCalls"), "No");
    EXPECT_EQ(Ini("Database"), "");

    // Cancel stores nothing; a sheet whose General page was never shown leaves its keys alone.
    theIniFile.DeleteSection(kProduct);
    RunSheet(nullptr, [&](QWidget* sheet) {
        ShowTab(sheet, 1);
        Retype(sheet, IDC_GEN_COPY, QStringLiteral("X"));
        uitest::Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(Ini("Copy"), "Copy");  // only the word filled in when the page opened
    EXPECT_EQ(Ini("TimeStampPos"), "<absent>");
}

// Enter typed in a page's field is the sheet's OK, Esc its Cancel: the sheet closes, and the
// page is never left closed inside an open sheet.
TEST_F(PrefTest, EnterInAFieldIsOkAndEscIsCancel) {
    struct Case {
        Qt::Key key;
        int result;
        const char* stored;
    } const cases[] = {{Qt::Key_Return, IDOK, "Kopieren"}, {Qt::Key_Escape, IDCANCEL, "Copy"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        theIniFile.DeleteSection(kProduct);
        const int result = RunSheet(nullptr, [&](QWidget* sheet) {
            ShowTab(sheet, 1);
            Retype(sheet, IDC_GEN_COPY, QStringLiteral("Kopieren"));
            QWidget* page = uitest::Control(sheet, IDC_GEN_COPY)->parentWidget();
            uitest::Key(uitest::Control(sheet, IDC_GEN_COPY), c.key);
            uitest::Pump();
            if (sheet->isVisible()) {
                ADD_FAILURE() << "the sheet stayed open, its page " << (page->isVisible() ? "shown" : "gone");
                uitest::Click(sheet, IDCANCEL);
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Ini("Copy"), c.stored);
    }
}

TEST_F(PrefTest, GeneralPageRefusesADatabaseThatIsNotThere) {
    MScriptedPrompt prompt;
    MScriptedBeep beep;
    int result = RunSheet(nullptr, [&](QWidget* sheet) {
        ShowTab(sheet, 1);
        Retype(sheet, IDC_GEN_DATABASE, QStringLiteral("/nowhere/phones"));
        uitest::Click(sheet, IDOK);
        EXPECT_EQ(uitest::ActiveModal(), sheet);
        uitest::Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].caption, "/nowhere/phones.db");
    EXPECT_EQ(Ini("Database"), "<absent>");
}

TEST_F(PrefTest, HotKeysPageWritesThePackedKeysAndOpensCentredAtItsFullSize) {
    QWidget owner;
    owner.resize(900, 700);
    owner.move(40, 30);
    owner.show();
    QSize before, after;
    QPoint centreOffset;
    QString note;
    int result = RunSheet(&owner, [&](QWidget* sheet) {
        before = sheet->size();
        QPoint centre = sheet->frameGeometry().center() - owner.geometry().center();
        centreOffset = centre;
        ShowTab(sheet, 2);
        after = sheet->size();
        note = uitest::ControlAs<QLabel>(sheet, IDC_HK_NOTE)->text();
        uitest::SaveScreenshot(sheet, "shell_preferences_hot_keys");
        // Dial: Ctrl+Shift+F5; Paste: none; Activate: Alt+Z typed into the key box.
        Check(sheet, IDC_HK_DIAL_CTRL, true);
        Check(sheet, IDC_HK_DIAL_ALT, false);
        Check(sheet, IDC_HK_DIAL_SHIFT, true);
        PickKey(sheet, IDC_HK_DIAL_KEY, QStringLiteral("F5"));
        PickKey(sheet, IDC_HK_PASTE_KEY, QStringLiteral("None"));
        Check(sheet, IDC_HK_ACTIVATE_ALT, true);
        Retype(sheet, IDC_HK_ACTIVATE_KEY, QStringLiteral("z"));
        uitest::Click(sheet, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(before, after);  // the sheet does not grow when the tab is shown
    EXPECT_LE(std::abs(centreOffset.x()), 4);
    EXPECT_LE(std::abs(centreOffset.y()), 4);
    // No X server for this test's program: the note says why, once for all three keys.
    EXPECT_EQ(note, FindResourceString(IDS_HOTKEY_UNAVAILABLE));
    EXPECT_EQ(std::stoul(Ini("HKDial")), 0x10000000u | 0x10000u | 0x20000u | 0x74u);
    EXPECT_EQ(Ini("HKPaste"), "0");
    EXPECT_EQ(std::stoul(Ini("HKActivate")), 0x10000000u | 0x40000u | 'Z');
}

// A letter typed in a key box is that letter with the boxes ticked; a second letter is not
// taken, and a text that names no key is refused with a word, the sheet staying open with that
// box in front and nothing stored.
TEST_F(PrefTest, HotKeyBoxesTakeOneLetterAndRefuseATextThatNamesNoKey) {
    MScriptedPrompt prompt;
    MScriptedBeep beep;
    QString typed;
    int result = RunSheet(nullptr, [&](QWidget* sheet) {
        ShowTab(sheet, 2);
        Check(sheet, IDC_HK_ACTIVATE_CTRL, true);
        Check(sheet, IDC_HK_ACTIVATE_SHIFT, true);
        Retype(sheet, IDC_HK_ACTIVATE_KEY, QStringLiteral("fg"));
        typed = uitest::ControlAs<QComboBox>(sheet, IDC_HK_ACTIVATE_KEY)->currentText();
        // "Page Down" chosen, then its last letter erased.
        PickKey(sheet, IDC_HK_DIAL_KEY, QStringLiteral("Page Down"));
        auto* dial = uitest::ControlAs<QComboBox>(sheet, IDC_HK_DIAL_KEY);
        dial->lineEdit()->end(false);
        uitest::Key(dial->lineEdit(), Qt::Key_Backspace);
        uitest::Click(sheet, IDOK);
        EXPECT_EQ(uitest::ActiveModal(), sheet);
        EXPECT_TRUE(dial->hasFocus());
        PickKey(sheet, IDC_HK_DIAL_KEY, QStringLiteral("F5"));
        uitest::Click(sheet, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(typed, "f");
    ASSERT_EQ(prompt.Requests().size(), 1u);
    EXPECT_EQ(prompt.Requests()[0].text,
              "\"Page Dow\" is not a key for the dial hot key.  Choose a key from the list, or type one letter or digit.");
    EXPECT_EQ(prompt.Requests()[0].caption, kProduct);
    EXPECT_EQ(beep.Beeps().size(), 1u);
    EXPECT_EQ(std::stoul(Ini("HKActivate")), 0x10030046u);  // Ctrl+Shift+F
    EXPECT_EQ(std::stoul(Ini("HKDial")), 0x10050074u);      // the boxes ticked before, F5
}

// ---- the main window's hot keys on a real X server ----------------------------------------

constexpr uint32_t kControlL = 0xFFE3, kShiftL = 0xFFE1, kAltL = 0xFFE9, kF5 = 0xFFC2;

class NullTarget : public QWidget {};

class HotKeyFrameTest : public PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        if (server.Display().empty()) GTEST_SKIP() << "no Xvfb";
        backend = std::make_unique<MX11HotKeyBackend>(TheHotKeyManager(), server.Display());
        TheHotKeyManager().SetBackend(backend.get());
        other.SetBackend(otherBackend.get());
    }
    void TearDown() override {
        other.RemoveWindowHotKeys(&otherWindow);
        TheHotKeyManager().SetBackend(nullptr);
        backend.reset();
        PrefTest::TearDown();
    }
    bool WaitFor(const std::function<bool()>& done) { return uitest::WaitUntil(done); }
    xtest::XServer server;
    std::unique_ptr<MX11HotKeyBackend> backend;
    // Another program on the same desktop.
    MHotKeyManager other;
    std::unique_ptr<MX11HotKeyBackend> otherBackend = std::make_unique<MX11HotKeyBackend>(other, server.Display());
    NullTarget otherWindow;
};

TEST_F(HotKeyFrameTest, KeysRegisterAtStartAKeyHeldElsewhereIsNamedAndPreferencesMovesThem) {
    // The other program holds Ctrl+Alt+D, the dial key's default.
    ASSERT_TRUE(AddWindowHotKey(&otherWindow, 0x111, 1, 0, 0x10050044, "OTHER PROGRAM", other)) << other.LastError();
    theIniFile.WriteString(kProduct, "HKActivate", std::to_string(0x10030041).c_str());  // Ctrl+Shift+A

    AMainFrame frame;
    QStringList dialled;
    frame.SetDialRoutine([&](const QString& number) {
        dialled << number;
        return true;
    });
    frame.RegisterHotKeys();
    frame.show();
    frame.ReportHotKeyProblems();
    const std::string activateName = FindResourceString(IDS_HOTKEY_ACTIVATE_ATOM);
    const std::string dialName = FindResourceString(IDS_HOTKEY_DIAL_ATOM);
    EXPECT_TRUE(TheHotKeyManager().IsNameRegistered(activateName));
    EXPECT_FALSE(TheHotKeyManager().IsNameRegistered(dialName));
    QString told = frame.StatusBar()->TemporaryMessage();
    EXPECT_TRUE(told.contains("dial hot key Ctrl+Alt+D")) << told.toStdString();
    EXPECT_TRUE(told.contains(FindResourceString(IDS_HOTKEY_TAKEN))) << told.toStdString();

    // The activate key brings the minimised window back.
    xtest::Keyboard keyboard(server.Display());
    frame.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return frame.isMinimized(); }));
    keyboard.Chord({kControlL, kShiftL, 'a'});
    EXPECT_TRUE(WaitFor([&] { return !frame.isMinimized(); }));

    // Preferences moves the dial key to Ctrl+Shift+F5; the Hot Keys page named the held key.
    QString note;
    uitest::RunModal([&] { return frame.RunCommand(ID_FILE_PREFERENCES) ? 0 : -1; }, [&](QWidget* sheet) {
        ShowTab(sheet, 2);
        note = uitest::ControlAs<QLabel>(sheet, IDC_HK_NOTE)->text();
        uitest::SaveScreenshot(sheet, "shell_preferences_hot_key_held");
        Check(sheet, IDC_HK_DIAL_ALT, false);
        Check(sheet, IDC_HK_DIAL_SHIFT, true);
        PickKey(sheet, IDC_HK_DIAL_KEY, QStringLiteral("F5"));
        uitest::Click(sheet, IDOK);
    });
    EXPECT_TRUE(note.contains("Ctrl+Alt+D")) << note.toStdString();
    ASSERT_TRUE(TheHotKeyManager().IsNameRegistered(dialName)) << TheHotKeyManager().LastError();
    EXPECT_TRUE(HotKeyProblem(kDialHotKey).isEmpty());

    // A press copies the selection of the program in front and dials it without its line end.
    QGuiApplication::clipboard()->setText(QStringLiteral("555 0199\r\n"));
    keyboard.Chord({kControlL, kShiftL, kF5});
    ASSERT_TRUE(WaitFor([&] { return !dialled.isEmpty(); }));
    EXPECT_EQ(dialled.first(), "555 0199");

    // The old combination is free again for the other program.
    other.RemoveWindowHotKeys(&otherWindow);
    MHotKeyManager third;
    MX11HotKeyBackend thirdBackend(third, server.Display());
    third.SetBackend(&thirdBackend);
    EXPECT_FALSE(AddWindowHotKey(&otherWindow, 0x111, 1, 0, 0x10030074, "THIRD", third));  // ours now
    EXPECT_TRUE(AddWindowHotKey(&otherWindow, 0x111, 1, 0, 0x10050044, "THIRD", third));
    third.RemoveWindowHotKeys(&otherWindow);
}

TEST_F(HotKeyFrameTest, WithoutATelephonyPartTheDialKeySaysDiallingIsNotAvailable) {
    AMainFrame frame;
    frame.RegisterHotKeys();
    frame.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("12345"));
    xtest::Keyboard keyboard(server.Display());
    keyboard.Chord({kControlL, kAltL, 'd'});
    EXPECT_TRUE(WaitFor([&] { return frame.StatusBar()->Message() == FindResourceString(IDS_DDE_NO_DIALLING); }));
}

}  // namespace
