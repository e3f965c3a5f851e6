#include "exchange/ui/AExchangeDialogs.h"

#include "exchange/ui/AImportDialog.h"
#include "platform/Services.h"

bool AExchangeDialogs::RunImport(const AImportRequest& request) {
    AImportDialog dialog(nullptr, request);
    return dialog.DoModal() == IDOK;
}
