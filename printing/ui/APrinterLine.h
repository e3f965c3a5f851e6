#pragma once
// The printer line of the print dialogs and of their progress windows: the printer's name, or
// for a PDF file a lead ("Print to File (PDF): " in the dialogs) and the file's path, shown by
// the rule of every shown path (foundation/ui/MPathLabel.h).
#include <QString>

class QLabel;

// Shows `lead` followed by `path` (a file's path, empty for a printer: then the lead is the
// printer's name and gives up its middle when it is too long).
void ShowPrinterLine(QLabel* label, const QString& lead, const QString& path);

// The line of a progress window: the name of the device a run prints on, a printer's name or
// a file's path (which a printer's name never looks like: it has no '/').
void ShowDeviceLine(QLabel* label, const QString& device);
