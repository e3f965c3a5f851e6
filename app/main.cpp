// The orlotvn program.
#include <QApplication>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/ADatabase.h"
#include "exchange/ImportFieldTable.h"
#include "exchange/ui/AAddressClipboard.h"
#include "exchange/ui/AExchangeDialogs.h"
#include "exchange/ui/AForeignPaste.h"
#include "foundation/ui/MHotKeyX11.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/AListColumns.h"
#include "phonebook/AListLayouts.h"
#include "phonebook/ARecordView.h"
#include "phonebook/ui/APhonebookWindows.h"
#include "platform/ui/QtServices.h"
#include "printing/AReportFormat.h"
#include "printing/LayoutText.h"
#include "printing/RecordFieldText.h"
#include "printing/ui/APrintCommands.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ASecuritySetup.h"
#include "shell/ui/AAboutDialog.h"
#include "shell/ui/ACompanionBus.h"
#include "shell/ui/ADdeBus.h"
#include "shell/ui/ADisplayGone.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/AMainWindowGone.h"
#include "shell/ui/AProgramEnd.h"
#include "shell/ui/ASessionEnd.h"
#include "shell/ui/AStopSignals.h"
#include "shell/ui/ATelvanApp.h"
#include "telephony/ui/ATelephonyCommands.h"

namespace {

void PrintVersion() { std::printf("%s %s\n", FindResourceString(IDS_PRODUCT_NAME), ORLOTVN_VERSION); }

void PrintHelp() {
    std::printf(
        "Usage: orlotvn [-iconic] [-e | PATH.db] [-T TOPIC]\n"
        "       orlotvn --create-security [PATH.db]...\n"
        "\n"
        "A contact manager and telephone book.\n"
        "\n"
        "  PATH.db      open this phone database (in the running program, when one runs)\n"
        "  -e           start with no database open\n"
        "  -T TOPIC     serve TOPIC as an extra scripting topic\n"
        "  -iconic      start minimised, without the splash screen\n"
        "  --create-security [PATH.db]...\n"
        "               switch security on in the network control directory, with this\n"
        "               account as its administrator; each PATH.db is placed under security\n"
        "               with the password asked for (without showing it)\n"
        "  --version    print the version and exit\n"
        "  --help       print this help and exit\n");
}

// The program from its windows' start to their end; what it returns main() returns.
int RunProgram(int& argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    // An administrator's step, run without any window.
    if (argc > 1 && std::strcmp(argv[1], "--create-security") == 0) {
        std::vector<std::string> databases(argv + 2, argv + argc);
        return RunCreateSecurityCommand(databases);
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            PrintVersion();
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintHelp();
            return 0;
        }
    }
    const int result = RunProgram(argc, argv);
    // A call still being hung up has run beside the rest of the end, the windows', the
    // database's and the toolkit's; what is left of the end's time is its own.
    ATelephonyCommands::FinishHangUps();
    return result;
}

namespace {

int RunProgram(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orlotvn"));
    // No display name: the toolkit would add it to every window's title, which already names
    // the product where it should.
    QApplication::setDesktopFileName(QStringLiteral("orlotvn"));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallImportFieldTable();
    SetListFieldTextProvider(GetRecordFieldText);
    SetListLayoutFunctions({MergeLayoutText, ReadLayoutText, BuildDefaultLabelLayout});
    ARecordView::theDisplayName = AppendRecordDisplayName;
    // The print dialogs of the document's print commands.
    APrintCommands printCommands;
    SetDocumentPrinting(&printCommands);
    AListPrintCommand listPrinting;
    SetListPrinting(&listPrinting);
    // Questions, beeps, progress and event pumping on the desktop; global hot keys on X11.
    MQtServices services;
    MX11HotKeyBackend::InstallForProgram();

    // The words after the program's name, once the toolkit has taken its own options out.
    std::vector<std::string> words;
    QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) words.push_back(args[i].toStdString());
    const bool iconic = ATelvanApp::TakeIconicRequest(words);

    // A database path given while the program runs already opens there.
    if (int handedOver = 0; HandOverToRunningProgram(words, handedOver)) return handedOver;

    // SIGTERM and SIGINT close the main window as the Exit command does (a command running then
    // ends first). One that comes while the program is still starting cancels the questions of
    // the start as they come, and the program ends once the start is over.
    AStopSignals stopSignals;
    // The desktop session's logout asks the Record window's save check (Cancel keeps the
    // session); its last request ends the program as SIGTERM does.
    ASessionEnd sessionEnd(stopSignals);

    // The phone book's document and windows: the start opens the database through them.
    APhonebookWindows windows;
    // The document's dialogs include those of data exchange.
    AExchangeDialogs documentDialogs;
    windows.SetDialogs(&documentDialogs);
    SetDocumentManager(&windows);
    ATelvanApp application;
    application.SetStartsMinimized(iconic);
    // The main window's X window destroyed by another program: the window can no longer ask,
    // and the program ends as a signal ends it (the edit saved), during the start as later.
    AMainWindowGone mainWindowGone([&application] { return static_cast<QWidget*>(application.MainFrame()); },
                                   [&stopSignals] {
                                       std::fprintf(stderr, "orlotvn: another program destroyed the main window: the "
                                                            "program ends, the Record window's edit saved where it can be\n");
                                       stopSignals.EndUnattended();
                                   });
    if (!application.InitInstance(words)) {
        windows.CloseDocument();
        application.ExitInstance();
        return 1;
    }
    // Other programs drive this one over the session bus (no bus: nobody can).
    SetDdeLayoutMerge([](ADatabase& db, MRecord& record, const char* layout, int size, MString& out) {
        return MergeLayoutText(&db, out, size, record, layout) == 1;
    });
    // Copy Address(es) of the List and Record windows.
    InstallAddressCopy();
    // The paste hot key's picker and paste, and the scripting command's picker.
    InstallHotkeyPaste();
    ADdeService dde(application);
    dde.Start();
    // The requests of the maker's companion programs on the same bus: the main window's close.
    ACompanionBus companion([&application] { return static_cast<QWidget*>(application.MainFrame()); });
    companion.Start(QDBusConnection::sessionBus());
    AMainFrame* frame = application.MainFrame();
    documentDialogs.SetParent(frame);
    // Dialling: the frame's dial routine and commands, the Record window's dial buttons.
    ATelephonyCommands telephony(theIniFile);
    telephony.Install(frame);
    telephony.LeaveHangUpsToTheEnd();
    // File > Print Setup (the printer of every print that keeps none of its own), and Print
    // Labels for text labels while no database is open.
    printCommands.InstallFrameCommands(frame);
    // The main window's accepted close is the program's end, whoever asked for it and whatever
    // other window is open: those windows leave the screen and every event loop ends.
    QObject::connect(frame, &AMainFrame::frameClosing, &app, [frame] { EndProgramEventLoops(frame); });
    stopSignals.SetFrame(frame);
    sessionEnd.SetFrame(frame);
    // The display going away ends the process inside the toolkit, at once: the edit and the
    // database are seen to before.
    auto displayGone = std::make_unique<ADisplayGone>([&application, target = QPointer<AMainFrame>(frame)] {
        // A commit that runs beside the window thread ends first: the database is one.
        if (!MQtIdleService::WaitForAsideWork(std::chrono::seconds(10))) {
            std::fprintf(stderr, "orlotvn: the database was busy and is left as it is\n");
            return;
        }
        if (ACommandTarget* record = target ? target->CommandTarget(AMainFrame::TargetSlot::RecordView) : nullptr)
            record->SaveForProgramEnd();
        // The engine closes every table and folder of the program (their lock files go) as it
        // stops; the document and its windows, which would retitle and repaint, stay as they are.
        application.Startup().CleanUp();
    });
    // A signal during the start may have closed the main window already.
    const int result = ProgramEventLoopsEnded() ? 0 : app.exec();
    displayGone.reset();
    windows.CloseDocument();
    application.ExitInstance();
    return result;
}

}  // namespace
