// Pictures of the running program for review, at the two window sizes people meet most (a small
// 800 by 600 screen and a roomy 1400 by 900 one): the main window in each of its states (no
// database, List and Record side by side and stacked, each pane alone, each Record page) and
// every dialog the menus open, each tab of a tabbed one. Each dialog is also checked for
// texts its controls cut short: a label or button narrower than its own text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/ADBEngine.h"
#include "exchange/ImportFieldTable.h"
#include "exchange/ui/AAddressClipboard.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "foundation/MIniFile.h"
#include "phonebook/AListColumns.h"
#include "phonebook/ADocumentPrinting.h"
#include "phonebook/AListLayouts.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "phonebook/ui/ARecordPane.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "printing/AReportFormat.h"
#include "printing/LayoutText.h"
#include "printing/RecordFieldText.h"
#include "printing/ui/APrintCommands.h"
#include "resources/resource_ids.h"
#include "shell/ADocumentManager.h"
#include "shell/AStartup.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ATelvanApp.h"
#include "telephony/ui/ATelephonyCommands.h"
#include "tests/app/ProgramTestSupport.h"
#include "tests/printing/ProgramTextHooks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The texts of the dialog's labels and buttons that their controls show only in part.
std::vector<std::string> CutTexts(QWidget* dialog) {
    std::vector<std::string> cut;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->width() <= 1) continue;
        QString text;
        int needed = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull() || label->textFormat() == Qt::RichText) continue;
            text = label->text();
            if (label->wordWrap()) {
                // A text that wraps must have the lines it needs at its width.
                const int lines = label->heightForWidth(label->width());
                if (lines > label->height() + 1)
                    cut.push_back(text.toStdString() + " (" + std::to_string(label->height()) + " high < " +
                                  std::to_string(lines) + ")");
                continue;
            }
            needed = label->minimumSizeHint().width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty()) continue;
            if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QCheckBox*>(button) &&
                !qobject_cast<QRadioButton*>(button))
                continue;
            text = button->text();
            needed = button->sizeHint().width();
            // Push buttons draw their text with a margin of their own beside the frame.
            if (qobject_cast<QPushButton*>(button)) needed -= 10;
        } else {
            continue;
        }
        if (w->width() + 1 < needed)
            cut.push_back(text.toStdString() + " (" + std::to_string(w->width()) + " < " + std::to_string(needed) + ")");
    }
    return cut;
}

// Lets the Record window lay its page out for its pane's new size now rather than after its
// delay.
void SettleRecordPage(AMainFrame* frame) {
    uitest::Pump();
    auto* record = qobject_cast<ARecordPane*>(frame->RecordPane());
    if (!record) return;
    // A rebuild may lay the page out anew and ask for another: each is hurried along until
    // none is due.
    QTimer& rebuild = record->RebuildTimer();
    EXPECT_TRUE(uitest::WaitUntil([&] {
        if (rebuild.isActive() && rebuild.interval() != 0) rebuild.start(0);
        return !rebuild.isActive();
    })) << "the Record window's page is rebuilt for ever";
    rebuild.setInterval(ARecordPane::kRebuildDelay);
    uitest::Pump();
}

// One run of the program with its windows and dialogs installed as main() installs them.
struct ProgramRun {
    APhonebookWindows windows;
    AExchangeDialogs dialogs;
    ATelvanApp app;
    std::unique_ptr<ATelephonyCommands> telephony;
    ProgramRun() {
        windows.SetDialogs(&dialogs);
        SetDocumentManager(&windows);
    }
    bool Start(const std::vector<std::string>& words) {
        if (!app.InitInstance(words)) return false;
        dialogs.SetParent(app.MainFrame());
        telephony = std::make_unique<ATelephonyCommands>(theIniFile);
        telephony->Install(app.MainFrame());
        return true;
    }
    ~ProgramRun() {
        app.ExitInstance();
        windows.CloseDocument();
        SetDocumentManager(nullptr);
        telephony.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

class WindowPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FreshProgramSettings(dir / "net", true));
        InstallImportFieldTable();
        SetDocumentPrinting(&printCommands);
        InstallAddressCopy();
    }
    void TearDown() override { SetDocumentPrinting(nullptr); }

    // Runs a menu command; every dialog it opens (one after another, or one left open beside the
    // main window) is photographed, each of its tabs too, checked for cut texts and closed as
    // Escape would close it.
    void PhotographCommand(AMainFrame* frame, int command, const std::string& name) {
        SCOPED_TRACE(name);
        std::set<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before.insert(w);
        int seen = 0;
        std::set<QWidget*> handled;
        auto photograph = [&](QWidget* dialog) {
            handled.insert(dialog);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            uitest::Pump();
            const std::string file = name + (seen ? "_" + std::to_string(seen) : std::string());
            ++seen;
            uitest::SaveScreenshot(dialog, file);
            for (const std::string& text : CutTexts(dialog)) ADD_FAILURE() << file << ": cut short: " << text;
            if (auto* tabs = dialog->findChild<QTabWidget*>()) {
                for (int i = 1; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    uitest::Pump();
                    const std::string tab = file + "_tab" + std::to_string(i);
                    uitest::SaveScreenshot(dialog, tab);
                    for (const std::string& text : CutTexts(dialog)) ADD_FAILURE() << tab << ": cut short: " << text;
                }
                tabs->setCurrentIndex(0);
            }
        };
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || handled.count(modal) || seen >= 3) return;
            photograph(modal);
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
            else modal->close();
        });
        poll.start();
        const bool ran = frame->RunCommand(command);
        poll.stop();
        EXPECT_TRUE(ran) << "the command is off";
        uitest::Pump();
        // A dialog that stays beside the main window.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || before.count(w) || handled.count(w) || w == frame) continue;
            if (!qobject_cast<QDialog*>(w)) continue;
            photograph(w);
            w->close();
        }
        uitest::Pump();
        EXPECT_GT(seen, 0) << "no dialog came up";
    }

    testsupport::TempDir dir{"orlotvn-pictures"};
    MScriptedPrompt prompt;
    ProgramFieldTexts fieldTexts;
    ProgramListLayouts layouts;
    ProgramDisplayName displayName;
    APrintCommands printCommands;
};


// The commands of the menus that open a dialog, with the picture's name. Left out: commands
// that change or remove data without a dialog of their own, that leave the program or open the
// desktop's browser, the dialling that would take a serial port, and those that are off for the
// sample database (Administer: it has no security; Copy Address(es) copies with the one layout
// there is).
struct Dialog {
    int command;
    const char* name;
};
const Dialog kDialogs[] = {
    {1221, "file_new"}, {1209, "file_open"}, {1208, "file_save_as"}, {1239, "file_delete"},
    {1290, "file_rebuild_indexes"}, {1270, "file_status"},
    {1228, "file_preferences"}, {1256, "file_options"}, {1226, "file_import"}, {1227, "file_export"},
    {1297, "file_backup"}, {1296, "file_restore"}, {1224, "file_print"}, {1225, "file_print_labels"},
    {1237, "file_print_envelopes"}, {1291, "edit_clipboard_layouts"},
    {1250, "view_list_view"}, {1203, "view_toolbars"},
    {1206, "list_find"}, {1207, "list_replace"}, {1320, "list_search_phones"}, {1322, "list_search_fields"},
    {1271, "list_locate"}, {1245, "list_select_range"}, {1310, "list_assign_categories"},
    {1248, "list_font"}, {1205, "dial_pad"}, {1233, "dial_modem_settings"}, {1309, "dial_codes"},
    {1283, "help_about"}, {ID_SECURITY_STATUS, "security_status"},
};

TEST_F(WindowPictures, EveryWindowAndDialogAtASmallAndALargeScreenSize) {
    {
        // The first start makes the sample database; its question which indexes to keep is
        // answered with OK.
        ProgramRun run;
        const int started = uitest::RunModal([&] { return run.Start({}) ? 1 : 0; },
                                             [](QWidget* indexes) {
                                                 uitest::SaveScreenshot(indexes, "window_first_start_select_indexes");
                                                 for (const std::string& text : CutTexts(indexes))
                                                     ADD_FAILURE() << "Select Indexes: cut short: " << text;
                                                 uitest::Click(indexes, IDOK);
                                             });
        ASSERT_EQ(started, 1);
    }
    const std::string sample = AStartup::SampleDatabasePath();
    ASSERT_TRUE(fs::exists(sample));
    for (QSize size : {QSize(800, 600), QSize(1400, 900)}) {
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "_";
        SCOPED_TRACE(at);
        {
            ProgramRun run;
            ASSERT_TRUE(run.Start({"-e"}));
            AMainFrame* frame = run.app.MainFrame();
            frame->resize(size);
            uitest::Pump();
            uitest::SaveScreenshot(frame, "window_" + at + "main_no_database");
            PhotographCommand(frame, 1228, "window_" + at + "preferences_no_database");
        }
        ProgramRun run;
        ASSERT_TRUE(run.Start({sample}));
        AMainFrame* frame = run.app.MainFrame();
        ASSERT_NE(frame->ListPane(), nullptr);
        frame->resize(size);
        SettleRecordPage(frame);
        uitest::SaveScreenshot(frame, "window_" + at + "main_side_by_side");
        const struct {
            int command;
            const char* name;
        } pages[] = {{1262, "record_phones"}, {1293, "record_fields"}, {1260, "record_first_notes"},
                     {1261, "record_second_notes"}, {1258, "record_second_address"},
                     {1259, "record_third_address"}, {1257, "record_main"}};
        for (const auto& page : pages) {
            EXPECT_TRUE(frame->RunCommand(page.command)) << page.name;
            SettleRecordPage(frame);
            uitest::SaveScreenshot(frame, "window_" + at + "main_" + page.name);
        }
        ASSERT_TRUE(frame->RunCommand(1202));
        SettleRecordPage(frame);
        uitest::SaveScreenshot(frame, "window_" + at + "main_stacked");
        ASSERT_TRUE(frame->RunCommand(1201));
        frame->ListPane()->setFocus();
        ASSERT_TRUE(frame->RunCommand(ID_WINDOW_SPLIT));
        uitest::Pump();
        uitest::SaveScreenshot(frame, "window_" + at + "main_list_alone");
        ASSERT_TRUE(frame->RunCommand(ID_WINDOW_SPLIT));
        frame->RecordPane()->setFocus();
        ASSERT_TRUE(frame->RunCommand(ID_WINDOW_SPLIT));
        SettleRecordPage(frame);
        uitest::SaveScreenshot(frame, "window_" + at + "main_record_alone");
        ASSERT_TRUE(frame->RunCommand(ID_WINDOW_SPLIT));
        frame->ListPane()->setFocus();
        uitest::Pump();
        for (const Dialog& d : kDialogs) PhotographCommand(frame, d.command, "window_" + at + d.name);
    }
}

}  // namespace
