#pragma once
// The document's dialogs with those of data exchange added: the program installs this in
// place of the phone book's own set.
#include "phonebook/ui/APhonebookDialogs.h"

class AExchangeDialogs : public APhonebookDialogs {
public:
    using APhonebookDialogs::APhonebookDialogs;
    bool HasImport() const override { return true; }
    bool RunImport(const AImportRequest& request) override;
    bool HasClipboardLayouts() const override { return true; }
    void RunClipboardLayouts(ADatabaseDoc& document) override;
    bool HasExport() const override { return true; }
    bool RunExport(const AExportRequest& request) override;
};
