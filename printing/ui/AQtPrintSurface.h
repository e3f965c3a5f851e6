#pragma once
// The print surface (printing/APrintSurface.h) on Qt: a printer (QPrinter: a CUPS queue, or the
// preview's printer) or a PDF file written with QPdfWriter. Hundredths of an inch become device
// pixels at the device's resolution; y upward becomes Qt's y downward; the origin is the top
// left corner of the paper (the printer is set to its full page, APrintTarget::CreatePrinter).
// A printer's unprintable edges are those its driver reports (a CUPS queue's PPD); a PDF file,
// and a printer that prints into one, has none.
//
// The painter begins with the first page, so a document without pages spools nothing and
// leaves no file behind.
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QString>
#include <memory>
#include <optional>

#include "printing/APrintSurface.h"

class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

class AQtPrintSurface : public APrintSurface {
public:
    // On a printer that the caller owns (a CUPS printer or the preview's printer).
    explicit AQtPrintSurface(QPrinter* printer);
    // A PDF file at `path` with the page layout.
    AQtPrintSurface(const QString& path, const QPageLayout& layout);
    ~AQtPrintSurface() override;

    bool StartDoc(std::string_view documentName) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    bool SetCopyCount(int copies) override;
    std::string DeviceName() const override;
    int PageWidth() const override;
    int PageHeight() const override;
    Edges UnprintableEdges() const override;
    void SelectFont(const APrintFont* font) override;
    void SetTextColor(uint32_t color) override;
    void DrawRectangle(int left, int top, int right, int bottom) override;
    void DrawTextLine(int x, int y, std::string_view text) override;
    int TextWidth(std::string_view text) override;
    int LineHeight() override;

    int PagesStarted() const { return m_pages; }
    // The printer's default font for labels and texts without a font of their own.
    static QFont DefaultFont();
    static QFont ToQFont(const APrintFont& font);

private:
    QPagedPaintDevice* Device() const;
    double ScaleX() const;
    double ScaleY() const;
    void ApplyFont(const QFont& font);

    QPrinter* m_printer = nullptr;
    std::unique_ptr<QPdfWriter> m_pdf;
    QString m_pdfPath;
    QPageLayout m_layout;
    QPainter m_painter;
    QFont m_font;
    std::optional<QFontMetricsF> m_metrics;
    QColor m_color = Qt::black;
    QString m_title;
    int m_pages = 0;
    bool m_docStarted = false;
};
