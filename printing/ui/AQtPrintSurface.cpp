/*
 * Turns print calls in hundredths of an inch into painter calls on a printer or on a PDF writer
 * that exists only from StartDoc on. A run calls StartDoc, then StartPage before drawing each
 * page, then EndDoc or AbortDoc; drawing without an active painter does nothing. Font and colour
 * are kept in members, so they can be chosen before the first page and are set again on each new
 * one. The font's metrics belong to the current device, and measuring text depends on them.
 */
#include "printing/ui/AQtPrintSurface.h"

#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <cmath>

namespace {
constexpr int kPdfResolution = 1200;
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

// The printer is already there, so text can be measured before StartDoc; the PDF constructor below
// has no device yet and leaves the metrics empty.
AQtPrintSurface::AQtPrintSurface(QPrinter* printer) : m_printer(printer) { ApplyFont(DefaultFont()); }

AQtPrintSurface::AQtPrintSurface(const QString& path, const QPageLayout& layout) : m_pdfPath(path), m_layout(layout) {
    ApplyFont(DefaultFont());
}

AQtPrintSurface::~AQtPrintSurface() {
    if (m_painter.isActive()) m_painter.end();
}

QFont AQtPrintSurface::DefaultFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    return font;
}

QFont AQtPrintSurface::ToQFont(const APrintFont& f) {
    if (f.IsDefault()) return DefaultFont();
    QFont font(QString::fromStdString(f.face));
    // Sizes outside 1 to 999 fall back to 10 points.
    font.setPointSize(f.pointSize > 0 && f.pointSize < 1000 ? f.pointSize : 10);
    font.setBold(f.weight >= 600);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

QPagedPaintDevice* AQtPrintSurface::Device() const {
    if (m_printer) return m_printer;
    return m_pdf.get();
}

// Device pixels per hundredth of an inch: 1200 dpi gives 12. Before the PDF writer exists its
// future resolution stands in, so the scale does not change at StartDoc.
double AQtPrintSurface::ScaleX() const {
    QPagedPaintDevice* d = Device();
    return (d ? d->logicalDpiX() : kPdfResolution) / 100.0;
}

double AQtPrintSurface::ScaleY() const {
    QPagedPaintDevice* d = Device();
    return (d ? d->logicalDpiY() : kPdfResolution) / 100.0;
}

void AQtPrintSurface::ApplyFont(const QFont& font) {
    m_font = font;
    if (QPagedPaintDevice* d = Device())
        m_metrics.emplace(font, d);
    else
        m_metrics.reset();
    if (m_painter.isActive()) m_painter.setFont(font);
}

bool AQtPrintSurface::StartDoc(std::string_view documentName) {
    m_title = Q(documentName);
    m_pages = 0;
    if (!m_printer) {
        // The file must be writable now: a failure shows before anything is printed.
        QFile probe(m_pdfPath);
        bool existed = probe.exists();
        // Append mode keeps an existing file's contents during the probe; a file that the probe
        // itself created is removed again.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
        probe.close();
        if (!existed) QFile::remove(m_pdfPath);
        m_pdf = std::make_unique<QPdfWriter>(m_pdfPath);
        m_pdf->setResolution(kPdfResolution);
        m_pdf->setTitle(m_title);
        m_pdf->setCreator(QStringLiteral("ORLO Telvan"));
        QPageLayout layout = m_layout;
        // The minimum goes to zero first, because a layout in standard mode refuses margins below
        // its minimum.
        layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        m_pdf->setPageLayout(layout);
    } else {
        m_printer->setDocName(m_title);
    }
    m_docStarted = true;
    // A PDF gets its device only now, so the metrics are built here for the font chosen earlier.
    ApplyFont(m_font);
    return true;
}

bool AQtPrintSurface::StartPage() {
    QPagedPaintDevice* d = Device();
    if (!m_docStarted || !d) return false;
    // Beginning the painter opens the first page by itself; only later pages need newPage. The
    // count rises after success, so a failed begin can be tried again.
    if (m_pages == 0) {
        if (!m_painter.begin(d)) return false;
    } else if (!d->newPage()) {
        return false;
    }
    ++m_pages;
    m_painter.setFont(m_font);
    m_painter.setPen(QPen(m_color, 0));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    return true;
}

bool AQtPrintSurface::EndPage() { return m_painter.isActive(); }

bool AQtPrintSurface::EndDoc() {
    if (!m_docStarted) return false;
    m_docStarted = false;
    if (m_painter.isActive()) return m_painter.end();
    // A document without pages: nothing is spooled, no empty file is left.
    if (m_pdf) QFile::remove(m_pdfPath);
    return true;
}

void AQtPrintSurface::AbortDoc() {
    // The abort must come while the painter is still active, since ending it first would finish
    // the job normally.
    if (m_printer && m_painter.isActive()) m_printer->abort();
    if (m_painter.isActive()) m_painter.end();
    m_docStarted = false;
    if (m_pdf) {
        m_pdf.reset();
        QFile::remove(m_pdfPath);
    }
}

bool AQtPrintSurface::SetCopyCount(int copies) {
    // A PDF file holds one copy; the job then prints its pages again itself.
    if (!m_printer || m_printer->outputFormat() == QPrinter::PdfFormat) return false;
    m_printer->setCopyCount(copies);
    // Reads the count back, so a printer that did not take the number counts as a failure.
    return m_printer->copyCount() == copies;
}

std::string AQtPrintSurface::DeviceName() const {
    if (m_printer) {
        QString name = m_printer->outputFormat() == QPrinter::PdfFormat ? m_printer->outputFileName()
                                                                         : m_printer->printerName();
        return name.toStdString();
    }
    return m_pdfPath.toStdString();
}

int AQtPrintSurface::PageWidth() const {
    QPagedPaintDevice* d = Device();
    // Fractions are cut off: 10200 pixels at 1200 dpi are 850 hundredths.
    if (d) return static_cast<int>(d->width() / ScaleX());
    return static_cast<int>(m_layout.paintRect(QPageLayout::Inch).width() * 100);
}

int AQtPrintSurface::PageHeight() const {
    QPagedPaintDevice* d = Device();
    if (d) return static_cast<int>(d->height() / ScaleY());
    return static_cast<int>(m_layout.paintRect(QPageLayout::Inch).height() * 100);
}

APrintSurface::Edges AQtPrintSurface::UnprintableEdges() const {
    if (!m_printer || m_printer->outputFormat() != QPrinter::NativeFormat) return {};
    QPageLayout layout = m_printer->pageLayout();
    layout.setUnits(QPageLayout::Inch);
    const QMarginsF m = layout.minimumMargins();
    // Rounds up so that no unprintable strip is understated: 0.123 inch becomes 13. The 0.01 taken
    // off keeps floating-point noise from turning 0.25 inch into 26 instead of 25.
    auto hundredths = [](double inches) { return std::max(0, static_cast<int>(std::ceil(inches * 100 - 0.01))); };
    return {hundredths(m.left()), hundredths(m.top()), hundredths(m.right()), hundredths(m.bottom())};
}

void AQtPrintSurface::SelectFont(const APrintFont* font) {
    if (!font || font->IsDefault()) {
        // An unchanged font is skipped, which saves rebuilding the metrics for each text.
        if (m_font != DefaultFont()) ApplyFont(DefaultFont());
        return;
    }
    QFont wanted = ToQFont(*font);
    if (wanted != m_font) ApplyFont(wanted);
}

void AQtPrintSurface::SetTextColor(uint32_t c) {
    // Red is in the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue.
    m_color = QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
    if (m_painter.isActive()) m_painter.setPen(QPen(m_color, 0));
}

void AQtPrintSurface::DrawRectangle(int left, int top, int right, int bottom) {
    if (!m_painter.isActive()) return;
    const double sx = ScaleX(), sy = ScaleY();
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, sx));  // a hundredth of an inch
    m_painter.save();
    m_painter.setPen(pen);
    // Negating y puts lower edges at larger device values: -100 becomes 1200 at 1200 dpi.
    // Normalizing accepts corners given in either order.
    m_painter.drawRect(QRectF(QPointF(left * sx, -top * sy), QPointF(right * sx, -bottom * sy)).normalized());
    m_painter.restore();
}

void AQtPrintSurface::DrawTextLine(int x, int y, std::string_view text) {
    if (!m_painter.isActive() || !m_metrics) return;
    // Qt places text by its baseline, so the ascent is added to make y the top of the line.
    m_painter.drawText(QPointF(x * ScaleX(), -y * ScaleY() + m_metrics->ascent()), Q(text));
}

int AQtPrintSurface::TextWidth(std::string_view text) {
    if (!m_metrics) return 0;
    // Rounds up so the text fits the width returned: 1201 pixels at 12 per unit give 101.
    return static_cast<int>(std::ceil(m_metrics->horizontalAdvance(Q(text)) / ScaleX()));
}

int AQtPrintSurface::LineHeight() {
    if (!m_metrics) return 17;
    // Rounds to the nearest unit but never to 0, so lines always advance; 195 pixels at 12 per
    // unit give 16.
    return std::max(1, static_cast<int>(std::lround(m_metrics->lineSpacing() / ScaleY())));
}
