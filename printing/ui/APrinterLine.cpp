/*
 * Picks which half of the printer line a device fills: with a slash or backslash it is the path,
 * otherwise the lead.
 */
#include "printing/ui/APrinterLine.h"

#include "foundation/ui/MPathLabel.h"

void ShowPrinterLine(QLabel* label, const QString& lead, const QString& path) { ShowPathText(label, lead, path); }

void ShowDeviceLine(QLabel* label, const QString& device) {
    if (device.contains('/') || device.contains('\\')) ShowPrinterLine(label, QString(), device);
    else ShowPrinterLine(label, device, QString());
}
