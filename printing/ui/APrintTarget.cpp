#include "printing/ui/APrintTarget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstring>

#include "foundation/MPrinterSpec.h"
#include "platform/PrivateProfile.h"
#include "database/AHeldFiles.h"
#include "foundation/ui/MPrinterDC.h"
#include "platform/Services.h"
#include "printing/ui/APrinterLine.h"
#include "printing/ui/AQtPrintSurface.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr char kPdfDriver[] = "PDF";

const APrintTarget* theProgramPrinter = nullptr;


bool SavePrinter(MIniFile* file, const char* section) { return file && file->GetBool(section, "SavePrinter", true); }

MPrinterSpec Parse(const MString& spec) {
    MPrinterSpec parsed;
    parsed.ParseSpec(spec.GetText());
    return parsed;
}

// The desktop's print dialog starts on the default printer even for a printer that prints
// into a file (and makes it that printer): back to the file entry with the file's path, so the
// dialog opens on the current choice and OK keeps it.
void OpenPrintDialogOnFile(QPrintDialog& dialog, QPrinter& printer, const QString& path) {
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!printers || !file) return;
    const int at = printers->findText(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
    if (at < 0) return;
    file->setText(path);
    printers->setCurrentIndex(at);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

// The dialog adds its file entry only as it shows: the file is chosen then.
class APrintDialogFileChoice : public QObject {
public:
    APrintDialogFileChoice(QPrintDialog& dialog, QPrinter& printer, QString path)
        : QObject(&dialog), m_dialog(dialog), m_printer(printer), m_path(std::move(path)) {
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_dialog && event->type() == QEvent::Show && !m_done) {
            m_done = true;
            OpenPrintDialogOnFile(m_dialog, m_printer, m_path);
        }
        return false;
    }

private:
    QPrintDialog& m_dialog;
    QPrinter& m_printer;
    QString m_path;
    bool m_done = false;
};

// `path` when no file of that name exists, else the first of "name-2.ext", "name-3.ext", ...
// that does not.
QString UnusedFileNameLike(const QString& path) {
    if (!QFileInfo::exists(path)) return path;
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName());
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    for (int n = 2; n < 100000; ++n) {
        const QString candidate = stem + '-' + QString::number(n) + suffix;
        if (!QFileInfo::exists(candidate)) return candidate;
    }
    return path;
}

// The name in the dialog's file box when the dialog prints into a file (the box is enabled
// then); empty otherwise.
QString ChosenFile(QPrintDialog& dialog) {
    auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
    return file && file->isEnabled() ? file->text() : QString();
}

QPageLayout LayoutOf(const MDevMode& dm) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    MPrinterDC::ApplyDevMode(dm, printer);
    return printer.pageLayout();
}

}  // namespace

void GuardPrintDialogFile(QPrintDialog& dialog) {
    // OK runs the dialog's own check of the fields, which asks before an existing file is
    // replaced: the guard comes first, and passes the press on only for a file not held. (A
    // toolkit that wired its OK otherwise leaves the choice unguarded; the run still refuses
    // the file when it starts, in CreateSurface.)
    for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>()) {
        if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) continue;
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog] {
            const QString file = ChosenFile(dialog);
            if (!file.isEmpty() && RefuseHeldFile(file.toUtf8().constData())) {
                if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("filename"))) {
                    edit->setFocus();
                    edit->selectAll();
                }
                return;
            }
            QMetaObject::invokeMethod(&dialog, "_q_checkFields");
        });
    }
}

namespace {

// A child print dialog is guarded as it is first shown: it is whole by then, and nobody has
// pressed its OK yet.
class AChildPrintDialogGuard : public QObject {
public:
    explicit AChildPrintDialogGuard(QWidget& parent) : QObject(&parent) { parent.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::ChildPolished) {
            if (auto* dialog = qobject_cast<QPrintDialog*>(static_cast<QChildEvent*>(event)->child()))
                GuardPrintDialogFile(*dialog);
        }
        return false;
    }
};

}  // namespace

void GuardChildPrintDialogs(QWidget& parent) { new AChildPrintDialogGuard(parent); }

APrintTarget::APrintTarget() {
    m_devMode.dmSize = sizeof(MDevMode);
    m_devMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    m_devMode.dmOrientation = 1;
    m_devMode.dmPaperSize = QLocale().measurementSystem() == QLocale::MetricSystem ? 9 : 1;
}

APrintTarget::~APrintTarget() = default;

MString APrintTarget::PdfSpec(const QString& path) {
    QString quoted = path.contains(',') ? '"' + path + '"' : path;
    return MString(FindResourceString(IDS_PRINT_TO_PDF)) + "," + kPdfDriver + "," + MString(quoted.toStdString());
}

bool APrintTarget::IsPdfFile() const {
    MPrinterSpec parsed = Parse(m_spec);
    return parsed.GetDriver().View() == std::string_view(kPdfDriver);
}

QString APrintTarget::PdfPath() const { return ToQString(Parse(m_spec).GetPort()); }

void APrintTarget::SetPdfFile(const QString& path) {
    m_spec = PdfSpec(path);
    m_ownFile = false;
}

QString APrintTarget::OutputPath() const {
    if (!IsPdfFile()) return QString();
    return m_ownFile ? UnusedFileNameLike(PdfPath()) : PdfPath();
}

QString APrintTarget::DisplayText() const {
    MPrinterSpec parsed = Parse(m_spec);
    if (IsPdfFile()) return ToQString(parsed.GetDevice()) + QStringLiteral(": ") + OutputPath();
    return ToQString(parsed.GetDevice());
}

void APrintTarget::ShowIn(QLabel* label) const {
    if (IsPdfFile()) ShowPrinterLine(label, ToQString(Parse(m_spec).GetDevice()) + QStringLiteral(": "), OutputPath());
    else ShowPrinterLine(label, DisplayText(), QString());
}

QString APrintTarget::OrientationText() const {
    if (!(m_devMode.dmFields & DM_ORIENTATION)) return QString();
    if (m_devMode.dmOrientation == 1) return QString::fromUtf8(FindResourceString(IDS_ORIENTATION_PORTRAIT));
    if (m_devMode.dmOrientation == 2) return QString::fromUtf8(FindResourceString(IDS_ORIENTATION_LANDSCAPE));
    return QString();
}

QString APrintTarget::PaperText() const {
    int n = m_devMode.dmPaperSize;
    if ((m_devMode.dmFields & DM_PAPERSIZE) && n >= 1 && n <= 41)
        return QString::fromUtf8(FindResourceString(static_cast<int>(IDS_PAPER_1) + n - 1));
    return QString::fromUtf8(FindResourceString(IDS_USER_DEFINED_SIZE));
}

void APrintTarget::Load(MIniFile* file, const char* section) {
    m_spec = MString();
    m_ownFile = false;
    if (SavePrinter(file, section)) {
        // A printer line that prints into a file names it whole: cut at a setting's usual
        // length, a deep path would print into another file.
        constexpr size_t kPrinterLineLimit = 4096;
        MStringHandle spec(file->GetPath().IsEmpty()
                               ? new MString()
                               : new MString(ReadProfileString(file->GetPath().View(), section, "Printer", "",
                                                               kPrinterLineLimit)));
        MProfileDevMode stored(file, section, "PrinterMode");
        std::vector<unsigned char> block = stored.GetDevModeHandle();
        if (spec && !spec->IsEmpty() && block.size() >= sizeof(MDevMode)) {
            m_spec = *spec;
            MDevMode image{};
            std::memcpy(&image, block.data(), sizeof image);
            if (IsPdfFile()) {
                m_devMode = image;
                return;
            }
            MDevMode merged{};
            if (MPrinterDC::BuildDevMode(m_spec.GetText(), &image, merged)) {
                m_devMode = merged;
                return;
            }
            // A kept printer that is no longer installed gives way to the one a print without
            // a kept printer uses. The setting stays as it is: the printer serves again once it
            // is back, and the dialog's Printer... replaces it.
            m_spec = MString();
        }
    }
    // The printer of Print Setup, while it is still there.
    if (theProgramPrinter && theProgramPrinter != this &&
        (theProgramPrinter->IsPdfFile() ||
         !QPrinterInfo::printerInfo(ToQString(Parse(theProgramPrinter->m_spec).GetDevice())).isNull())) {
        m_spec = theProgramPrinter->m_spec;
        m_devMode = theProgramPrinter->m_devMode;
        return;
    }
    // The desktop's default printer, else a PDF file in the home folder.
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        m_spec = MString(info.printerName().toStdString()) + ",CUPS," + MString(info.printerName().toStdString());
        QPrinter printer(info, QPrinter::HighResolution);
        m_devMode = MPrinterDC::DevModeFromPrinter(printer);
    } else {
        SetPdfFile(QDir::home().filePath(QStringLiteral("orlotvn.pdf")));
        m_ownFile = true;
    }
}

void APrintTarget::SetProgramPrinter(const APrintTarget* target) { theProgramPrinter = target; }

void APrintTarget::Store(MIniFile* file, const char* section) const {
    if (!SavePrinter(file, section)) return;
    file->WriteString(section, "Printer", m_spec.GetText());
    MProfileDevMode stored(file, section, "PrinterMode");
    stored.Assign(&m_devMode);
}

std::unique_ptr<QPrinter> APrintTarget::CreatePrinter() const {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (IsPdfFile()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(PdfPath());
    } else {
        QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(Parse(m_spec).GetDevice()));
        if (!info.isNull()) printer->setPrinterName(info.printerName());
    }
    MPrinterDC::ApplyDevMode(m_devMode, *printer);
    // Every printer (and the preview of it) draws from the paper's corner: label sheets are
    // placed from there; report margins and envelope blocks add the printable area's edge that
    // the printer reports (APrintSurface::PrintableArea).
    printer->setFullPage(true);
    return printer;
}

std::unique_ptr<AQtPrintSurface> APrintTarget::CreateSurface(std::unique_ptr<QPrinter>& printerHolder) const {
    MPrinterSpec parsed = Parse(m_spec);
    if (IsPdfFile()) {
        if (PdfPath().isEmpty()) {
            ShowPrompt(MString(IDS_PRINT_INVALID_PRINTER).View(), MB_OK | MB_ICONEXCLAMATION, parsed.GetDevice().View());
            return nullptr;
        }
        const QString path = OutputPath();
        if (m_ownFile) m_ownFilePrinted = path;
        // The name may have been chosen long ago, or kept in the settings: asked again now.
        if (RefuseHeldFile(path.toUtf8().constData())) return nullptr;
        return std::make_unique<AQtPrintSurface>(path, LayoutOf(m_devMode));
    }
    // A printer that is not there any more is said so, never replaced by a file behind the
    // user's back.
    QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(parsed.GetDevice()));
    if (parsed.GetDevice().IsEmpty() || info.isNull()) {
        ShowPrompt(MString(IDS_PRINT_INVALID_PRINTER).View(), MB_OK | MB_ICONEXCLAMATION, parsed.GetDevice().View());
        return nullptr;
    }
    printerHolder = CreatePrinter();
    return std::make_unique<AQtPrintSurface>(printerHolder.get());
}

void APrintTarget::SayWhereTheFileWent(int result) const {
    if (result != IDOK || !m_ownFile || m_ownFilePrinted.isEmpty() || !QFileInfo::exists(m_ownFilePrinted)) return;
    const std::string text = MString(IDS_PRINTED_TO_OWN_FILE).ToStdString();
    std::string said;
    const std::string path = m_ownFilePrinted.toStdString();
    const size_t at = text.find("%s");
    said = at == std::string::npos ? text + " " + path : text.substr(0, at) + path + text.substr(at + 2);
    ShowPrompt(said, MB_OK | MB_ICONINFORMATION);
}

bool APrintTarget::RunSetupDialog(QWidget* parent, MIniFile* file, const char* section) {
    if (!IsPdfFile() && QPrinterInfo::printerInfo(ToQString(Parse(m_spec).GetDevice())).isNull()) {
        // The kept printer has gone: forget it and start from the defaults.
        if (file) {
            file->DeleteKey(section, "Printer");
            file->WriteString(section, "PrinterMode", "");
        }
        MIniFile none;
        Load(&none, section);
    }
    std::unique_ptr<QPrinter> printer = CreatePrinter();
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // The dialog chooses a printer here and prints nothing: it says so in its title and button.
    dialog.setWindowTitle(QString::fromUtf8(FindResourceString(IDS_CMDNAME_57606)));
    for (QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("OK"));
    if (IsPdfFile()) new APrintDialogFileChoice(dialog, *printer, OutputPath());
    GuardPrintDialogFile(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        SetPdfFile(printer->outputFileName());
    } else {
        const std::string name = printer->printerName().toStdString();
        m_spec = MString(name) + ",CUPS," + MString(name);
    }
    m_ownFile = false;
    m_devMode = MPrinterDC::DevModeFromPrinter(*printer);
    if (file) Store(file, section);
    return true;
}
