// Copy Address(es) and the record pickers on a real X display, read back by another program:
// the List window's selection with the built-in layout, with the only stored layout and with
// one chosen among several; the Record window's record; a selection that is too large; the
// Select Record(s) picker with several records; Hotkey Paste into another program's window
// that receives Ctrl+V.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include "exchange/AClipboardLayouts.h"
#include "exchange/ui/AAddressClipboard.h"
#include "exchange/ui/AForeignPaste.h"
#include "exchange/ui/ARecordPickerDialog.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/ADatabaseFrame.h"
#include "phonebook/ui/AListPane.h"
#include "platform/ScriptedServices.h"
#include "printing/LayoutText.h"
#include "printing/RecordFieldText.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ADdeServer.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/AStatusBar.h"
#include "tests/exchange_ui/x11/X11Display.h"
#include "tests/phonebook/ListTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

class X11AddressTest : public ListTest {
protected:
    void SetUp() override {
        if (x11test::theDisplay.empty()) GTEST_SKIP() << "no Xvfb";
        ListTest::SetUp();
        for (const char* s : {"Paste Filters", "Paste Filters-Short", "Paste Filters-Long"}) theIniFile.DeleteSection(s);
        theIniFile.DeleteKey("ORLO Telvan", "PasteFilter");
        theIniFile.DeleteKey("ORLO Telvan", "ClipboardLayout");
        InstallAddressCopy();
        path = Create();
        {
            ADBFileSet files(path.c_str());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            struct Contact {
                const char *first, *last, *street, *city, *state, *zip;
            } contacts[] = {
                {"Ann", "Adams", "1 Elm St", "Springfield", "IL", "62701"},
                {"Bob", "Baker", "2 Oak Ave", "Portland", "OR", "97201"},
                {"Cid", "Clark", "3 Pine Rd", "Austin", "TX", "73301"},
            };
            for (const Contact& c : contacts) {
                MRecord r;
                r.SetIgnoreRights(1);
                r.SetFirstName(c.first);
                r.SetLastName(c.last);
                r.SetAddress(0, c.street);
                r.SetCity(0, c.city);
                r.SetState(0, c.state);
                r.SetZip(0, c.zip);
                ASSERT_TRUE(db.AddRecord(r));
                ids[c.last] = r.GetId();
            }
        }
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        doc = std::make_unique<ADatabaseDoc>();
        ASSERT_TRUE(doc->OpenDatabase(path.c_str(), nullptr, false));
        frame = std::make_unique<ADatabaseFrame>(*doc);
        frame->resize(480, 240);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override {
        frame.reset();
        ADatabaseView::theAddressCopy = nullptr;
        ARecordView::theAddressCopy = nullptr;
        if (!x11test::theDisplay.empty()) ListTest::TearDown();
    }
    AListPane& Pane() { return frame->Pane(); }
    ADatabaseView& TheView() override { return Pane().View(); }
    // A mouse click on a row of the List window, with keys held.
    void ClickRow(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(Pane().viewport(), Qt::LeftButton, mods,
                          QPoint(20, row * Pane().RowHeight() + Pane().RowHeight() / 2));
    }
    void Store(const char* name, const char* text) {
        MStringArray names;
        names.LoadProfileSection(&theIniFile, "Paste Filters");
        theIniFile.WriteString("Paste Filters", std::to_string(names.GetSize()).c_str(), name);
        WriteLayoutText(theIniFile, PasteLayoutSection(name).GetText(), text);
    }
    std::unique_ptr<ADatabaseFrame> frame;
    ProgramFieldTexts fieldTexts;
};

TEST_F(X11AddressTest, ListSelectionWithEachLayout) {
    ClickRow(0);
    ClickRow(2, Qt::ControlModifier);
    ASSERT_TRUE(Pane().View().IsCommandEnabled(kCmdCopyAddresses));

    // No stored layout: the built-in one, nothing asked.
    Pane().RunCommand(kCmdCopyAddresses);
    EXPECT_EQ(x11test::ReadClipboard(),
              "Ann Adams\n1 Elm St\nSpringfield, IL 62701\n\nDear Ann,\n\n"
              "Cid Clark\n3 Pine Rd\nAustin, TX 73301\n\nDear Cid,\n\n");

    // The only stored layout is taken without a question and remembered.
    Store("Short", "[LAST]\t[CITY]");
    Pane().RunCommand(kCmdCopyAddresses);
    EXPECT_EQ(x11test::ReadClipboard(), "Adams\tSpringfield\nClark\tAustin\n");
    EXPECT_EQ(MStringHandle(theIniFile.GetString("ORLO Telvan", "ClipboardLayout", ""))->ToStdString(), "Short");

    // Of several, the user picks one.
    Store("Long", "[FIRST] [LAST], [ZIP/POSTAL CODE]");
    uitest::RunModal([&] {
        Pane().RunCommand(kCmdCopyAddresses);
        return 0;
    }, [](QWidget* d) {
        auto* list = uitest::ControlAs<QListWidget>(d, IDC_CHOOSE_LAYOUT_LIST);
        ASSERT_NE(list, nullptr);
        const QPoint at = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(x11test::ReadClipboard(), "Ann Adams, 62701\nCid Clark, 73301\n");
}

// A copy that lasts more than a moment (here: from its start) shows the progress window, where
// Escape may stop it: stopped, it leaves the clipboard as it was; run to its end, the clipboard
// holds every address.
TEST_F(X11AddressTest, ALongCopyShowsItsProgressAndEscapeKeepsTheClipboard) {
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    ASSERT_EQ(x11test::ReadClipboard(), "kept");
    const auto wait = theAddressProgressAfter;
    theAddressProgressAfter = std::chrono::milliseconds(0);
    ClickRow(0);
    ClickRow(2, Qt::ShiftModifier);
    {
        MScriptedProgress escape;
        escape.CancelAfter(0);
        Pane().RunCommand(kCmdCopyAddresses);
        EXPECT_EQ(escape.Starts(), 1);
        EXPECT_EQ(escape.Line(0), FindResourceString(IDS_COPYING_ADDRESSES));
        EXPECT_FALSE(escape.Active());
    }
    EXPECT_EQ(x11test::ReadClipboard(), "kept");
    {
        MScriptedProgress shown;
        Pane().RunCommand(kCmdCopyAddresses);
        EXPECT_EQ(shown.Starts(), 1);
        EXPECT_FALSE(shown.Active());
    }
    EXPECT_EQ(x11test::ReadClipboard(),
              "Ann Adams\n1 Elm St\nSpringfield, IL 62701\n\nDear Ann,\n\n"
              "Bob Baker\n2 Oak Ave\nPortland, OR 97201\n\nDear Bob,\n\n"
              "Cid Clark\n3 Pine Rd\nAustin, TX 73301\n\nDear Cid,\n\n");
    theAddressProgressAfter = wait;
}

TEST_F(X11AddressTest, RecordWindowCopiesItsRecord) {
    ADatabase* db = doc->GetListDatabase();
    MRecord record;
    ASSERT_TRUE(db->ReadRecord(record, ids["Baker"]));
    Store("Short", "[FIRST] [LAST]");
    CopyRecordAddress(*db, record);
    EXPECT_EQ(x11test::ReadClipboard(), "Bob Baker\n");
}

TEST_F(X11AddressTest, SelectRecordsPickerMergesWithTheGivenLayout) {
    ARecordPickerDialog dialog(nullptr, doc->GetListDatabase(), doc.get());
    dialog.SetLayoutText("<[LAST]>");
    int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
        ARecordPickerList* list = dialog.PickerList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->List().GetRowCount(), 3);
        // The first column has room for a long name beside the others.
        QFont font("DejaVu Sans", 8);
        font.setBold(true);
        list->List().GetColumns().Layout(list->viewport()->width());
        EXPECT_GE(list->List().GetColumns().GetColumn2Start() - list->List().GetTextIndent(),
                  QFontMetrics(font).horizontalAdvance(QStringLiteral("Papadopoulos, Konstantina")));
        EXPECT_FALSE(uitest::Control(d, IDOK)->isEnabled());
        // Down selects the first record, Shift+Down the second with it.
        uitest::Key(list, Qt::Key_Down);
        uitest::Key(list, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_TRUE(uitest::Control(d, IDOK)->isEnabled());
        uitest::SaveScreenshot(d, "select-records");
        // A double click on the third adds it and acts as OK.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->RowRect(2).center());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(x11test::ReadClipboard(), "<Adams><Baker><Clark>");
}

TEST_F(X11AddressTest, HotkeyPasteIntoAnotherProgramsWindow) {
    Store("Short", "[FIRST] [LAST]\r\n");
    x11test::PasteTarget target;
    ASSERT_TRUE(target.IsReady());
    const AForeignWindow window = ForegroundWindow();
    ASSERT_TRUE(window.IsValid());
    int result = uitest::RunModal([&] {
        RunHotkeyPaste(Pane());
        return 0;
    }, [&](QWidget* d) {
        auto* layouts = uitest::ControlAs<QComboBox>(d, IDC_HOTKEY_PASTE_LAYOUT);
        ASSERT_NE(layouts, nullptr);
        EXPECT_EQ(layouts->currentText(), "Short");
        if (auto* picker = qobject_cast<ARecordPickerDialog*>(d); picker && picker->PickerList()) {
            ARecordPickerList* names = picker->PickerList();
            QFont font("DejaVu Sans", 8);
            font.setBold(true);
            names->List().GetColumns().Layout(names->viewport()->width());
            EXPECT_GE(names->List().GetColumns().GetColumn2Start() - names->List().GetTextIndent(),
                      QFontMetrics(font).horizontalAdvance(QStringLiteral("Papadopoulos, Konstantina")));
        } else {
            ADD_FAILURE() << "the Hotkey Paste picker has no record list";
        }
        auto* list = uitest::ControlAs<ARecordPickerList>(d, IDC_PICKER_LIST);
        ASSERT_NE(list, nullptr);
        uitest::Key(list, Qt::Key_Down);
        uitest::Key(list, Qt::Key_Down, Qt::ShiftModifier);
        uitest::SaveScreenshot(d, "hotkey-paste");
        uitest::Click(d, IDOK);
    });
    (void)result;
    EXPECT_EQ(target.Text(), "Ann Adams\nBob Baker\n");
    EXPECT_EQ(MStringHandle(theIniFile.GetString("ORLO Telvan", "PasteFilter", ""))->ToStdString(), "Short");
}

// The pickers open centred over the window in front, as over their owner, not in the middle of
// the screen: Hotkey Paste over the window it is to paste into, Select Record(s) over the
// window that is active when a script asks for it; each follows the window where it is.
TEST_F(X11AddressTest, ThePickersOpenOverTheWindowInFront) {
    Store("Short", "[FIRST] [LAST]\r\n");
    const struct {
        const char* picker;
        QPoint at;
        std::function<void()> open;
    } cases[] = {
        {"Hotkey Paste", QPoint(280, 340), [&] { RunHotkeyPaste(Pane()); }},
        {"Select Record(s)", QPoint(230, 240), [&] { PickRecords(Pane().View(), "[LAST]"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picker);
        const QRect window(c.at, QSize(300, 200));
        x11test::PasteTarget target({}, c.at);
        ASSERT_TRUE(target.IsReady());
        const AForeignWindow front = ForegroundWindow();
        ASSERT_TRUE(front.IsValid());
        // Without a window manager the window is all there is of it.
        EXPECT_EQ(ForeignWindowPlace(front).frame, window);
        EXPECT_TRUE(ForeignWindowPlace(front).margins.isNull());
        QRect shown;
        uitest::RunModal([&] {
            c.open();
            return 0;
        }, [&](QWidget* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), c.picker);
            shown = d->frameGeometry();
            uitest::Click(d, IDCANCEL);
        });
        ASSERT_TRUE(QRect(0, 0, 800, 600).contains(shown)) << "the picture is wider than the test's screen";
        EXPECT_LE(std::abs(shown.center().x() - window.center().x()), 1) << shown.center().x();
        EXPECT_LE(std::abs(shown.center().y() - window.center().y()), 1) << shown.center().y();
    }
}

// The Hotkey Paste dialog over the window that has the focus: the first `rows` records are
// picked and pasted with the stored layout "Short".
void PickAndPaste(AListPane& pane, int rows) {
    uitest::RunModal([&] {
        RunHotkeyPaste(pane);
        return 0;
    }, [&](QWidget* d) {
        auto* list = uitest::ControlAs<ARecordPickerList>(d, IDC_PICKER_LIST);
        ASSERT_NE(list, nullptr);
        uitest::Key(list, Qt::Key_Down);
        for (int i = 1; i < rows; ++i) uitest::Key(list, Qt::Key_Down, Qt::ShiftModifier);
        uitest::Click(d, IDOK);
    });
}

// A terminal takes its own paste key, not Ctrl+V (there a control character for the program
// inside): xterm pastes the PRIMARY selection on Shift+Insert, a desktop terminal the clipboard
// on Ctrl+Shift+V, and the program running in it (od) reads the addresses as typed.
TEST_F(X11AddressTest, HotkeyPasteIntoATerminal) {
    Store("Short", "[FIRST] [LAST]\r\n");
    const std::string typed = testsupport::CommandOutput("printf 'Ann Adams\\nBob Baker\\nCid Clark\\n' | od -c");
    for (const char* program : {"xterm", "lxterminal"}) {
        SCOPED_TRACE(program);
        MScriptedPrompt prompt;
        x11test::TerminalTarget terminal(program);
        ASSERT_TRUE(terminal.IsReady()) << "the terminal did not start or take the focus";
        ASSERT_TRUE(ForegroundWindow().IsValid());
        PickAndPaste(Pane(), 3);
        EXPECT_EQ(terminal.Dump(), typed);
        EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
    }
}

// A terminal whose paste key is not known gets no key at all: the text stays on the clipboard
// and the user hears so.
TEST_F(X11AddressTest, HotkeyPasteIntoAnUnknownTerminalLeavesTheTextOnTheClipboard) {
    Store("Short", "[FIRST] [LAST]\r\n");
    MScriptedPrompt prompt;
    x11test::PasteTarget target(QStringLiteral("footerm"));
    ASSERT_TRUE(target.IsReady());
    ASSERT_TRUE(ForegroundWindow().IsValid());
    PickAndPaste(Pane(), 2);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{FindResourceString(IDS_PASTE_NO_KEY)}));
    EXPECT_TRUE(target.Text(1500).isNull());
    EXPECT_EQ(x11test::ReadClipboard(), "Ann Adams\nBob Baker\n");
}

// The main window as the scripting server sees it: it knows the List window and its
// information line, and nothing else.
class ListOnlyFrame : public ADdeFrame {
public:
    explicit ListOnlyFrame(ADdeListView* v) : view(v) {}
    ADdeListView* GetListView() override { return view; }
    void SetStatusText(const char* text) override {
        if (line) line->SetMessage(QString::fromUtf8(text));
    }
    bool DialNumber(const char*) override { return false; }
    bool DialSelection() override { return false; }
    void HangUp() override {}
    bool OpenDatabase(const char*) override { return false; }
    void OnFileOpen() override {}
    void PostMessageBox(const char*) override {}
    bool CloseFrame() override { return true; }
    ADdeListView* view;
    AStatusBar* line = nullptr;
};

TEST_F(X11AddressTest, SelectLayoutThroughTheScriptingClient) {
    std::string error;
    ASSERT_TRUE(testsupport::UsePrivateSessionBus(error)) << error;
    InstallHotkeyPaste();
    ADdeListViewAdapter adapter(Pane().View());
    ListOnlyFrame listFrame(&adapter);
    // The main window's information line, which the List window writes as well.
    std::unique_ptr<AStatusBar> line(CreateStatusBar(nullptr));
    listFrame.line = line.get();
    Pane().statusSink = [&line](const QString& text) { line->SetMessage(text); };
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    const QString count = QStringLiteral("2 of 3 records selected.");
    ASSERT_EQ(line->Message(), count);
    ADdeServer server(listFrame);
    ADdeBus bus(server);
    ASSERT_TRUE(bus.Start(QDBusConnection::sessionBus()));

    // The text after the command's name is the layout; a value that looks like a tag stays
    // text ("[LAST]" is Cid Clark's first name here).
    ADatabase* db = doc->GetListDatabase();
    MRecord clark;
    ASSERT_TRUE(db->ReadRecord(clark, ids["Clark"]));
    clark.SetIgnoreRights(1);
    clark.SetFirstName("[LAST]");
    ASSERT_TRUE(db->UpdateRecord(clark));
    ClearListCache();

    // The client waits for its answer while the picker is up; the picker runs inside this
    // program's event loop, so it is driven from there.
    auto run = [&](const QString& command, const std::function<void(ARecordPickerDialog*)>& script) {
        QProcess client;
        bool seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* picker = qobject_cast<ARecordPickerDialog*>(QApplication::activeModalWidget());
            if (!picker || seen) return;
            seen = true;
            watch.stop();
            script(picker);
        });
        watch.start(20);
        client.start(QString::fromStdString((testsupport::BinDir() / "orlotvn-dde").string()), {command});
        uitest::WaitUntil([&] { return client.state() == QProcess::NotRunning; });
        EXPECT_TRUE(seen) << "the picker did not open: " << client.readAllStandardError().toStdString();
        return client.exitCode();
    };
    int code = run(QStringLiteral("[SELECTLAYOUT(<[FIRST]> [LAST];)]"), [](ARecordPickerDialog* picker) {
        EXPECT_EQ(picker->windowTitle(), "Select Record(s)");
        ARecordPickerList* list = picker->PickerList();
        ASSERT_NE(list, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(0).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->RowRect(2).center());
        uitest::Click(picker, IDOK);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(x11test::ReadClipboard(), "<Ann> Adams;<[LAST]> Clark;");
    // Once the script is done the line shows the count again, not the command nor nothing.
    uitest::WaitUntil([&] { return line->Message() == count; });
    EXPECT_TRUE(uitest::Drain());
    EXPECT_EQ(line->Message().toStdString(), count.toStdString());

    // Cancel: the command is answered negatively and the clipboard keeps its text.
    code = run(QStringLiteral("[SELECTLAYOUT([LAST])]"), [](ARecordPickerDialog* picker) { uitest::Click(picker, IDCANCEL); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(x11test::ReadClipboard(), "<Ann> Adams;<[LAST]> Clark;");
    uitest::WaitUntil([&] { return line->Message() == count; });
    EXPECT_TRUE(uitest::Drain());
    EXPECT_EQ(line->Message().toStdString(), count.toStdString());
    Pane().statusSink = nullptr;
    bus.Stop();
    AListPane::SetHotkeyPasteRoutine({});
    SetDdeRecordPicker(nullptr);
}

}  // namespace
