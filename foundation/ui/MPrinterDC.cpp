/*
 * Turns a stored printer spec into a QPrinter and converts between QPrinter settings and the
 * MDevMode and device-name blocks. CreateFromSpec parses the spec, picks an installed printer or a
 * PDF file, and applies the given settings last; CreateFromProfile feeds it a spec read from an
 * ini file. BuildDevMode merges stored settings over a printer's own by passing both through a
 * scratch QPrinter, using ApplyDevMode to write and DevModeFromPrinter to read back. Those two
 * share the paper table and the dmFields bits, so a field handled in one needs its counterpart in
 * the other.
 */
#include "foundation/ui/MPrinterDC.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>
#include <cstring>

#include "platform/Paths.h"
#include "platform/TextCase.h"

namespace {

// Pairs a dmPaperSize number with Qt's page size. The table is searched in both directions, so
// numbers and ids must each stay unique.
struct PaperEntry {
    int16_t dmPaper;
    QPageSize::PageSizeId id;
};
constexpr PaperEntry kPapers[] = {
    {1, QPageSize::Letter}, {5, QPageSize::Legal}, {7, QPageSize::Executive}, {8, QPageSize::A3},
    {9, QPageSize::A4},     {11, QPageSize::A5},   {13, QPageSize::B5},       {20, QPageSize::Comm10E},
    {27, QPageSize::DLE},   {28, QPageSize::C5E},  {3, QPageSize::Tabloid},   {4, QPageSize::Ledger},
};

}  // namespace

// The old printer is dropped before parsing, so after a false return none is held, not even the
// one from an earlier call.
bool MPrinterDC::CreateFromSpec(const char* spec, const MDevMode* devMode) {
    m_printer.reset();
    if (!m_spec.ParseSpec(spec)) return false;
    const QString device = QString::fromUtf8(m_spec.GetDevice().GetText());
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QPrinterInfo info = device.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(device);
    if (!info.isNull()) {
        m_printer->setPrinterName(info.printerName());
    } else {
        // Without an installed printer the pages go to a PDF: the port itself when it ends in .pdf
        // in any case, else a file in the temporary directory. Device "Office" with an empty port
        // gives "Office.pdf" there.
        QString port = QString::fromUtf8(m_spec.GetPort().GetText());
        QString file = port.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
                           ? port
                           : QDir(QString::fromStdString(TempDirectory()))
                                 .filePath((device.isEmpty() ? QStringLiteral("orlotvn") : device) + ".pdf");
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(file);
    }
    if (devMode) ApplyDevMode(*devMode, *m_printer);
    return true;
}

bool MPrinterDC::CreateFromProfile(MIniFile* file, int sectionId, int keyId) {
    if (!file) return false;
    MString section(sectionId), key(keyId);
    MStringHandle spec(file->GetString(section.GetText(), key.GetText(), ""));
    return CreateFromSpec(spec.Get() ? spec.Get()->GetText() : "", nullptr);
}

// On a false return `out` is left untouched.
bool MPrinterDC::BuildDevMode(const char* spec, const MDevMode* stored, MDevMode& out) {
    MPrinterSpec parsed;
    if (!stored || !parsed.ParseSpec(spec)) return false;
    // Only an installed printer has settings of its own to merge into (CreateFromSpec's file
    // for a printer that is not there has none).
    const QString device = QString::fromUtf8(parsed.GetDevice().GetText());
    const QPrinterInfo info = device.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(device);
    if (info.isNull()) return false;
    QPrinter printer(info, QPrinter::HighResolution);
    const MDevMode own = DevModeFromPrinter(printer);
    // The stored values win field by field for the fields they carry, as far as the printer
    // has them: a resolution it does not print at (another printer's, or nonsense) would
    // shrink the drawing of a page to nothing.
    MDevMode wanted = *stored;
    // Dropping the bit makes ApplyDevMode skip the field. With 300 and 600 supported, the printer
    // at 600 and 7 stored, the 600 applied from `own` stands.
    if ((wanted.dmFields & DM_PRINTQUALITY) && !info.supportedResolutions().contains(wanted.dmPrintQuality))
        wanted.dmFields &= ~DM_PRINTQUALITY;
    QPrinter merged(QPrinter::HighResolution);
    // Order matters: the printer's own settings form the base and the stored ones overwrite them.
    // A stored block carrying only the orientation leaves the printer's copies and colour mode as
    // they were.
    ApplyDevMode(own, merged);
    ApplyDevMode(wanted, merged);
    out = DevModeFromPrinter(merged);
    // `merged` was not made for the installed printer, so the device name has to come from `own`.
    std::memcpy(out.dmDeviceName, own.dmDeviceName, sizeof out.dmDeviceName);
    return true;
}

// Builds four 16-bit words, low byte first, then the three strings, each ended by a zero byte. The
// first three words are the strings' offsets from the start of the block. Lengths 2, 3 and 1 give
// offsets 8, 11 and 15 in a block of 18 bytes. A spec that does not parse gives an empty vector.
std::vector<unsigned char> MPrinterDC::BuildDevNames(const char* spec) {
    MPrinterSpec parsed;
    if (!parsed.ParseSpec(spec)) return {};
    const std::string driver(parsed.GetDriver().View()), device(parsed.GetDevice().View()),
        port(parsed.GetPort().View());
    // The zero fill supplies the strings' end bytes, as only their characters are copied; 12 is 8
    // for the words, 3 for the ends and one spare.
    std::vector<unsigned char> block(driver.size() + device.size() + port.size() + 12, 0);
    auto put16 = [&](size_t at, size_t v) {
        block[at] = static_cast<unsigned char>(v & 0xFF);
        block[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    put16(0, 8);
    put16(2, 9 + driver.size());
    put16(4, 10 + driver.size() + device.size());
    put16(6, 0);
    std::memcpy(block.data() + 8, driver.data(), driver.size());
    std::memcpy(block.data() + 9 + driver.size(), device.data(), device.size());
    std::memcpy(block.data() + 10 + driver.size() + device.size(), port.data(), port.size());
    return block;
}

// A field whose bit is clear leaves the printer's setting alone, which is what lets BuildDevMode
// apply two blocks in turn. A paper number not in the table and a copy count or resolution of 0 or
// less are passed over too.
void MPrinterDC::ApplyDevMode(const MDevMode& dm, QPrinter& printer) {
    if (dm.dmFields & DM_ORIENTATION)
        printer.setPageOrientation(dm.dmOrientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (dm.dmFields & DM_PAPERSIZE) {
        for (const PaperEntry& p : kPapers)
            if (p.dmPaper == dm.dmPaperSize) printer.setPageSize(QPageSize(p.id));
    }
    if ((dm.dmFields & DM_COPIES) && dm.dmCopies > 0) printer.setCopyCount(dm.dmCopies);
    if ((dm.dmFields & DM_PRINTQUALITY) && dm.dmPrintQuality > 0) printer.setResolution(dm.dmPrintQuality);
    if (dm.dmFields & DM_COLOR) printer.setColorMode(dm.dmColor == 2 ? QPrinter::Color : QPrinter::GrayScale);
    if (dm.dmFields & DM_DUPLEX) {
        printer.setDuplex(dm.dmDuplex == 2   ? QPrinter::DuplexLongSide
                          : dm.dmDuplex == 3 ? QPrinter::DuplexShortSide
                                             : QPrinter::DuplexNone);
    }
}

MDevMode MPrinterDC::DevModeFromPrinter(const QPrinter& printer) {
    MDevMode dm{};
    const QByteArray name = printer.printerName().toUtf8();
    Utf8CopyField(dm.dmDeviceName, sizeof dm.dmDeviceName, std::string_view(name.constData(), static_cast<size_t>(name.size())));
    dm.dmSpecVersion = 0x400;
    dm.dmSize = sizeof(MDevMode);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION;
    dm.dmOrientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    const QPageSize::PageSizeId id = printer.pageLayout().pageSize().id();
    for (const PaperEntry& p : kPapers)
        if (p.id == id) dm.dmPaperSize = p.dmPaper;
    // The block starts zeroed, so 0 here means the page size is not in the table; clearing the bit
    // keeps a reader from taking 0 for a paper number.
    if (dm.dmPaperSize == 0) dm.dmFields &= ~DM_PAPERSIZE;
    dm.dmCopies = static_cast<int16_t>(printer.copyCount());
    dm.dmPrintQuality = static_cast<int16_t>(printer.resolution());
    dm.dmYResolution = dm.dmPrintQuality;
    dm.dmColor = printer.colorMode() == QPrinter::Color ? 2 : 1;
    // Any duplex mode other than long or short side, the automatic one included, is reported as 1,
    // which ApplyDevMode turns into none.
    dm.dmDuplex = printer.duplex() == QPrinter::DuplexLongSide    ? 2
                  : printer.duplex() == QPrinter::DuplexShortSide ? 3
                                                                  : 1;
    return dm;
}
