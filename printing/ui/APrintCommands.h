#pragma once
// The print commands of the open database's document, on the desktop: the program installs one
// object of this class at start (SetDocumentPrinting). Print (1224) runs the Print Report
// dialog, Print Labels (1225) the Print Labels dialog, Print Preview (1308) previews the report
// the Print Report dialog would print, and the Record window's Print record (1253) prints the
// shown record, Print Envelopes (1237) runs the Print Envelopes dialog. The Options pages' Print
// buttons print their lists through AListPrintCommand, installed the same way (SetListPrinting).
#include <memory>

#include "phonebook/ADocumentPrinting.h"
#include "shell/ui/AListPrinting.h"

class AMainFrame;
class APrintTarget;
class QWidget;

class APrintCommands : public ADocumentPrinting {
public:
    APrintCommands();
    ~APrintCommands() override;
    // File > Print Setup: the desktop's print dialog in setup mode; on OK its printer and
    // settings serve every print that keeps no printer of its own, until the program ends.
    bool RunPrintSetup(QWidget* parent);
    // The main window's print commands that need no open database: Print Setup, and Print
    // Labels for text labels (with a database open, its document's Print Labels runs instead).
    void InstallFrameCommands(AMainFrame* frame);
    bool HasCommand(int commandId) const override;
    void RunCommand(int commandId, ADatabaseDoc& document) override;
    void PrintRecord(ARecordView& view) override;

private:
    std::unique_ptr<APrintTarget> m_programPrinter;
};

// A ready list of lines as a report: the list's title as the document's name and page header,
// page numbers on, a quarter inch from the paper's edge all round; the report
// run's progress dialog with Cancel.
class AListPrintCommand : public AListPrinting {
public:
    void PrintLines(QWidget* parent, const std::string& title, const std::vector<std::string>& lines) override;
    // The printer to print on instead of the desktop's default (null: the default again); the
    // caller keeps it alive while it is set.
    void SetTarget(const APrintTarget* target) { m_target = target; }

private:
    const APrintTarget* m_target = nullptr;
};
