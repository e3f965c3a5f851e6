/*
 * Opens a modal preview and runs a complete print job for each paint request, on the printer that
 * request hands over.
 */
#include "printing/ui/APrintPreview.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include "printing/ui/APrintTarget.h"
#include "printing/ui/AQtPrintSurface.h"

int RunPrintPreview(QWidget* parent, const APrintTarget& target, const APrintJobFactory& makeJob) {
    // Declared before the dialog, which uses it through a plain pointer, so it is destroyed after
    // the dialog.
    std::unique_ptr<QPrinter> printer = target.CreatePrinter();
    QPrintPreviewDialog dialog(printer.get(), parent);
    // Its Print asks for the printer (or file) in a print dialog of its own.
    GuardChildPrintDialogs(dialog);
    int pages = 0;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* on) {
        std::unique_ptr<APrintJob> job = makeJob();
        if (!job) return;
        AQtPrintSurface surface(on);
        RunPrintJob(*job, surface);
        // Replaced, not added up: five pages drawn twice count as 5.
        pages = surface.PagesStarted();
    });
    dialog.exec();
    return pages;
}
