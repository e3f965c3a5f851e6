#pragma once
// The document's print commands (Print, Print Labels, Print Envelopes, Print Preview) run
// dialogs that live above the phone book, in printing/ui; the program installs them at start.
// Without them, or for a command they do not offer yet, the command stays disabled.
class ADatabaseDoc;
class ARecordView;

class ADocumentPrinting {
public:
    virtual ~ADocumentPrinting() = default;
    // Whether the command's dialog is part of this build.
    virtual bool HasCommand(int commandId) const = 0;
    // Runs the command's dialog for the document, modally.
    virtual void RunCommand(int commandId, ADatabaseDoc& document) = 0;
    // The Record window's Print record (when HasCommand answers it): the shown record as a
    // report with field labels.
    virtual void PrintRecord(ARecordView& view) { (void)view; }
};

// Installs the print dialogs (null removes them); the previous ones are answered.
ADocumentPrinting* SetDocumentPrinting(ADocumentPrinting* printing);
ADocumentPrinting* GetDocumentPrinting();
