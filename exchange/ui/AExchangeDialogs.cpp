/*
 * Runs the import, clipboard layout and export dialogs modally, each as a local object that is
 * gone when its call returns, with true from import and export only for IDOK.
 */
#include "exchange/ui/AExchangeDialogs.h"

#include "exchange/ui/AClipboardLayoutsDialog.h"
#include "exchange/ui/AExportDialog.h"
#include "exchange/ui/AImportDialog.h"
#include "platform/Services.h"

bool AExchangeDialogs::RunImport(const AImportRequest& request) {
    AImportDialog dialog(nullptr, request);
    return dialog.DoModal() == IDOK;
}

void AExchangeDialogs::RunClipboardLayouts(ADatabaseDoc& document) {
    AHotkeyClipboardLayoutsDialog dialog(&document, Parent());
    dialog.DoModal();
}

bool AExchangeDialogs::RunExport(const AExportRequest& request) {
    MStringArray names;
    // Names supplied by the request are copied in their order and replace the standard list;
    // otherwise the list is built from the document's own types.
    if (request.names) {
        for (int i = 0; i < request.names->GetSize(); ++i) names.AddString(*request.names->GetStringAt(i));
    } else {
        BuildExchangeFieldNames(request.document, names);
    }
    AExportDialog dialog(nullptr, names, request.document, request.database);
    return dialog.DoModal() == IDOK;
}
