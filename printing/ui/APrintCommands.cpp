#include "printing/ui/APrintCommands.h"

#include <QApplication>

#include "phonebook/AListCommands.h"
#include "printing/ui/APrintLabelsDialog.h"

bool APrintCommands::HasCommand(int commandId) const { return commandId == kCmdFilePrintLabels; }

void APrintCommands::RunCommand(int commandId, ADatabaseDoc& document) {
    if (commandId != kCmdFilePrintLabels) return;
    APrintLabelsDialog dialog(QApplication::activeWindow(), &document);
    dialog.DoModal();
}
