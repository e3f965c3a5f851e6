#pragma once
// The print commands of the open database's document, on the desktop: the program installs one
// object of this class at start (SetDocumentPrinting). Print (1224) runs the Print Report
// dialog, Print Labels (1225) the Print Labels dialog, Print Preview (1308) previews the report
// the Print Report dialog would print, and the Record window's Print record (1253) prints the
// shown record, Print Envelopes (1237) runs the Print Envelopes dialog.
#include "phonebook/ADocumentPrinting.h"

class QWidget;

class APrintCommands : public ADocumentPrinting {
public:
    bool HasCommand(int commandId) const override;
    void RunCommand(int commandId, ADatabaseDoc& document) override;
    void PrintRecord(ARecordView& view) override;
};
