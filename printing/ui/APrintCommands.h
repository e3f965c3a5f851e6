#pragma once
// The print commands of the open database's document, on the desktop: the program installs one
// object of this class at start (SetDocumentPrinting). Print Labels (1225) runs the Print
// Labels dialog; Print (1224), Print Envelopes (1237) and Print Preview (1308) join here when
// their dialogs exist, and stay disabled until then.
#include "phonebook/ADocumentPrinting.h"

class QWidget;

class APrintCommands : public ADocumentPrinting {
public:
    bool HasCommand(int commandId) const override;
    void RunCommand(int commandId, ADatabaseDoc& document) override;
};
