/*
 * Connects print commands to the dialogs and jobs that carry them out. Commands with a database
 * open come through RunCommand or PrintRecord, while the frame handlers serve the main window
 * without one. Prints started here without a dialog load a target with no settings file and run at
 * once, in a preview or with a progress dialog.
 */
#include "printing/ui/APrintCommands.h"

#include <QApplication>

#include "phonebook/AListCommands.h"
#include "phonebook/ARecordView.h"
#include "printing/AReportJob.h"
#include "printing/APrintReport.h"
#include "printing/ui/APrintEnvelopesDialog.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintPreview.h"
#include "printing/ui/APrintReportDialog.h"
#include "printing/ui/APrintTarget.h"
#include "resources/resource_ids.h"
#include "shell/ui/AMainFrame.h"

APrintCommands::APrintCommands() = default;

// Withdraws the plain pointer that RunPrintSetup handed out, before the member frees the printer
// it points to.
APrintCommands::~APrintCommands() {
    if (m_programPrinter) APrintTarget::SetProgramPrinter(nullptr);
}

bool APrintCommands::RunPrintSetup(QWidget* parent) {
    // The dialog starts on the printer chosen before, else on the default one.
    auto chosen = std::make_unique<APrintTarget>();
    chosen->Load(nullptr, nullptr);
    if (!chosen->RunSetupDialog(parent, nullptr, nullptr)) return false;
    // The new printer is installed before the move, which destroys the former one, so the
    // installed pointer never refers to a freed object. Moving the unique_ptr doesn't change the
    // address.
    APrintTarget::SetProgramPrinter(chosen.get());
    m_programPrinter = std::move(chosen);
    return true;
}

// The handlers keep this object and the frame as plain pointers, so both must live as long as the
// commands can be called.
void APrintCommands::InstallFrameCommands(AMainFrame* frame) {
    if (!frame) return;
    frame->AddCommandHandler({ID_FILE_PRINT_SETUP}, [this, frame](int) {
        RunPrintSetup(frame);
        return true;
    });
    frame->AddCommandHandler({kCmdFilePrintLabels}, [frame](int) {
        APrintLabelsDialog dialog(frame, nullptr);
        dialog.DoModal();
        return true;
    });
}

// kCmdRecordPrint is accepted here but has no case in RunCommand: printing a record needs its
// view, which PrintRecord receives.
bool APrintCommands::HasCommand(int commandId) const {
    switch (commandId) {
        case kCmdFilePrint:
        case kCmdFilePrintLabels:
        case kCmdFilePrintEnvelopes:
        case kCmd1308:
        case kCmdRecordPrint: return true;
        default: return false;
    }
}

void APrintCommands::RunCommand(int commandId, ADatabaseDoc& document) {
    QWidget* parent = QApplication::activeWindow();
    switch (commandId) {
        case kCmdFilePrintLabels: {
            APrintLabelsDialog dialog(parent, &document);
            dialog.DoModal();
            break;
        }
        case kCmdFilePrint: {
            APrintReportDialog dialog(parent, &document);
            dialog.DoModal();
            break;
        }
        case kCmdFilePrintEnvelopes: {
            APrintEnvelopesDialog dialog(parent, &document);
            dialog.DoModal();
            break;
        }
        case kCmd1308: {
            APrintTarget target;
            target.Load(nullptr, nullptr);
            const AReportRunSettings run = StoredReportSettings(&document);
            const AReportCallback callback = ListReportCallback(&document);
            // Makes a new job at each call; run and callback are captured by reference and so must
            // outlive the preview.
            RunPrintPreview(parent, target, [&] { return std::make_unique<AReportJob>(run, callback); });
            break;
        }
        default: break;
    }
}

void APrintCommands::PrintRecord(ARecordView& view) {
    APrintTarget target;
    target.Load(nullptr, nullptr);
    const AReportRunSettings run = RecordReportSettings(view.GetCaptionText(false).ToStdString());
    RunReportWithProgress(QApplication::activeWindow(), target, run, RecordReportCallback(view));
}

namespace {
constexpr int kPaperEdgeMargin = 25;  // hundredths of an inch
}

void AListPrintCommand::PrintLines(QWidget* parent, const std::string& title, const std::vector<std::string>& lines) {
    APrintTarget standard;
    // The default printer is loaded only when SetTarget gave none.
    if (!m_target) standard.Load(nullptr, nullptr);
    AReportRunSettings run;
    run.title = title;
    run.header = title;
    run.pageNumbers = true;
    run.expectedEntries = 1;
    const APrintTarget& target = m_target ? *m_target : standard;
    // The lists have no margins of their own, and pages are measured from the paper's edge:
    // the usual quarter inch all round keeps the text off the edge on every printer.
    run.leftMargin = run.topMargin = run.rightMargin = run.bottomMargin = kPaperEdgeMargin;
    RunReportWithProgress(parent, target, run, ReadyLinesCallback(lines));
}
