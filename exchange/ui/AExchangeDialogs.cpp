#include "exchange/ui/AExchangeDialogs.h"

#include "exchange/ui/AClipboardLayoutsDialog.h"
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
