#pragma once
// The printer a print dialog prints on, shared by every print dialog: a CUPS printer or a PDF
// file ("Print to file"), with its settings (paper, orientation, copies, ...).
//
// The INI form, in the section and file of the dialog that keeps it:
//   "Printer"     = device,driver,port          (a PDF file: "Print to File (PDF),PDF,<path>")
//   "PrinterMode" = the settings as MProfileDevMode's text
//   "SavePrinter" = Yes / No: whether the choice is kept at all (default Yes)
//
// A kept printer that is no longer installed gives way, as the dialog opens, to the printer a
// print without a kept printer uses (see Load); it stays kept and serves again once it is back.
// The chooser is the desktop's print dialog (QPrintDialog), which lists the CUPS printers and
// "Print to file" with the file's name; a printer chosen in it that has gone since is
// forgotten and the chooser opens on the defaults. Preview: printing/ui/APrintPreview.h; the
// progress dialog of a run: printing/ui/APrintJobDialog.h.
#include <QString>
#include <memory>

#include "foundation/MIniFile.h"
#include "foundation/MProfile.h"
#include "foundation/MString.h"

class AQtPrintSurface;
class QLabel;
class QPrintDialog;
class QPrinter;
class QWidget;

// Makes a desktop print dialog refuse, in the program's words and before it asks whether to
// replace the file, a "Print to file" name that is a file the program holds (AHeldFiles.h):
// the dialog stays open on the name. Every print dialog the program shows gets it.
void GuardPrintDialogFile(QPrintDialog& dialog);
// The same for every print dialog that `parent` shows of its own (the preview's Print).
void GuardChildPrintDialogs(QWidget& parent);

class APrintTarget {
public:
    APrintTarget();
    ~APrintTarget();

    // Reads the kept printer of `section` in `file` (when "SavePrinter" says so and, unless it
    // is a file, the printer is installed); without one, the printer chosen with File > Print
    // Setup in this run while it is installed, else the desktop's default printer, else a PDF
    // file in the home folder.
    void Load(MIniFile* file, const char* section);
    // The printer of File > Print Setup: what a print without a kept printer of its own uses,
    // for as long as the program runs (null: the desktop's default again). The caller keeps it
    // alive while it is set.
    static void SetProgramPrinter(const APrintTarget* target);
    // Writes "Printer" and "PrinterMode" when "SavePrinter" is Yes.
    void Store(MIniFile* file, const char* section) const;

    const MString& Spec() const { return m_spec; }
    void SetSpec(const MString& spec) {
        m_spec = spec;
        m_ownFile = false;
    }
    const MDevMode& DevMode() const { return m_devMode; }
    void SetDevMode(const MDevMode& devMode) { m_devMode = devMode; }
    bool IsPdfFile() const;
    QString PdfPath() const;
    // A PDF file target (used by "Print to file" and by tests).
    void SetPdfFile(const QString& path);
    // The file a run prints into (empty for a printer): the file chosen, or for want of any
    // printer the first of orlotvn.pdf, orlotvn-2.pdf, ... in the home folder that does not
    // exist yet. What the dialogs show and what a run writes come from here.
    QString OutputPath() const;
    // The text the dialogs show: the device, and for a file the path it prints into.
    QString DisplayText() const;
    // Shows DisplayText in a dialog's printer line by the rule of every printer line
    // (printing/ui/APrinterLine.h).
    void ShowIn(QLabel* label) const;
    QString OrientationText() const;
    QString PaperText() const;

    // The desktop's print dialog on this printer; on OK the choice and settings are taken over
    // and, when "SavePrinter" is Yes, stored in `section` of `file`. False on Cancel.
    bool RunSetupDialog(QWidget* parent, MIniFile* file, const char* section);

    // The surface a run prints on; null (after message 1273 with the device as caption) when
    // the printer does not exist any more, or (after the guard's message) when the file it
    // prints into is one the program holds. Without any printer the run prints into a file of
    // the home folder that does not exist yet (orlotvn.pdf, orlotvn-2.pdf, ...): an earlier
    // print is never replaced.
    std::unique_ptr<AQtPrintSurface> CreateSurface(std::unique_ptr<QPrinter>& printerHolder) const;
    // After a run on CreateSurface's surface that ended with `result`: a run that printed into
    // a file because there is no printer says which file.
    void SayWhereTheFileWent(int result) const;
    // A printer with this target's settings, for the preview.
    std::unique_ptr<QPrinter> CreatePrinter() const;

    static MString PdfSpec(const QString& path);

private:
    MString m_spec;
    MDevMode m_devMode{};
    // The file is the program's own choice, for want of a printer (not the user's).
    bool m_ownFile = false;
    mutable QString m_ownFilePrinted;
};
