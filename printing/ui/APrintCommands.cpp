#include "printing/ui/APrintCommands.h"

#include <QApplication>

#include "phonebook/AListCommands.h"
#include "phonebook/ARecordView.h"
#include "printing/APrintReport.h"
#include "printing/ui/APrintEnvelopesDialog.h"
#include "printing/ui/APrintLabelsDialog.h"
#include "printing/ui/APrintPreview.h"
#include "printing/ui/APrintReportDialog.h"
#include "printing/ui/APrintTarget.h"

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
