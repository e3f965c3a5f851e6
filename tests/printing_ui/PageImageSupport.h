#pragma once
// Pictures of printed pages at 100 pixels per inch, so that a pixel is a hundredth of an inch
// from the paper's corner: a PDF page rendered by pdftoppm, and the page the print preview
// shows. Outlines are found as rows and columns of long dark runs.
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Page `page` (from 1) of a PDF file, in grey.
inline QImage RenderPdfPage(const std::string& pdf, const std::string& prefix, int page = 1) {
    QProcess p;
    const QString n = QString::number(page);
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"),
                                         QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-f"), n,
                                         QStringLiteral("-l"), n, QStringLiteral("-singlefile"),
                                         QString::fromStdString(pdf), QString::fromStdString(prefix)});
    p.waitForFinished(30000);
    return QImage(QString::fromStdString(prefix + ".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

// Page `page` (from 1) of a PDF file in its colours, smoothed as a reader shows it.
inline QImage RenderPdfPageInColour(const std::string& pdf, const std::string& prefix, int page = 1) {
    QProcess p;
    const QString n = QString::number(page);
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                         QStringLiteral("-f"), n, QStringLiteral("-l"), n, QStringLiteral("-singlefile"),
                                         QString::fromStdString(pdf), QString::fromStdString(prefix)});
    p.waitForFinished(30000);
    return QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_RGB32);
}

// The ink of a text inside `area` (pixels of a page rendered at 100 per inch), by colour: how many pixels are mostly `colour` and how many are dark grey or black. Smoothed
// edges of coloured text are paler shades of the colour, never grey.
struct InkColours {
    int ofColour = 0;
    int black = 0;
};
// The pixels inside a PDF word's box (points), a pixel in from each side so that a line drawn
// along the box stays out.
inline QRect PixelsInsideWord(double xMin, double yMin, double xMax, double yMax) {
    return QRect(QPoint(static_cast<int>(xMin / 0.72) + 1, static_cast<int>(yMin / 0.72) + 1),
                 QPoint(static_cast<int>(xMax / 0.72) - 1, static_cast<int>(yMax / 0.72) - 1));
}
inline InkColours InkColoursIn(const QImage& image, const QRect& area, const QColor& colour) {
    InkColours ink;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c(image.pixel(x, y));
            if (std::max({c.red(), c.green(), c.blue()}) < 100) ++ink.black;
            const int distance = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                 std::abs(c.blue() - colour.blue());
            if (distance < 90) ++ink.ofColour;
        }
    return ink;
}

// The first page an open print preview dialog shows, drawn as the preview draws it.
inline QImage PreviewPage(QWidget* previewDialog) {
    auto* dialog = qobject_cast<QPrintPreviewDialog*>(previewDialog);
    auto* view = previewDialog->findChild<QGraphicsView*>();
    if (!dialog || !view || !view->scene()) return QImage();
    // The pages stand one below the other; the first is the topmost.
    QGraphicsItem* first = nullptr;
    for (QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem() && (!first || item->pos().y() < first->pos().y())) first = item;
    if (!first) return QImage();
    // The item's bounds are the paper with a border all round.
    const QRectF bounds = first->boundingRect();
    const double border = -bounds.left();
    const QRectF paper(first->pos(), QSizeF(bounds.width() - 2 * border, bounds.height() - 2 * border));
    const double scale = 100.0 / dialog->printer()->resolution();
    QImage image(qRound(paper.width() * scale), qRound(paper.height() * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), paper);
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Where lines of at least `minRun` dark pixels in a row run across (`horizontal`) or down the
// picture: one position per line (the middle of neighbouring rows or columns).
inline std::vector<double> OutlinePositions(const QImage& image, bool horizontal, int minRun = 80) {
    const int outer = horizontal ? image.height() : image.width();
    const int inner = horizontal ? image.width() : image.height();
    std::vector<int> hits;
    for (int a = 0; a < outer; ++a) {
        int run = 0, longest = 0;
        for (int b = 0; b < inner; ++b) {
            const int x = horizontal ? b : a, y = horizontal ? a : b;
            run = qGray(image.pixel(x, y)) < 160 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= minRun) hits.push_back(a);
    }
    std::vector<double> lines;
    for (size_t i = 0; i < hits.size();) {
        size_t j = i;
        while (j + 1 < hits.size() && hits[j + 1] == hits[j] + 1) ++j;
        lines.push_back((hits[i] + hits[j]) / 2.0);
        i = j + 1;
    }
    return lines;
}

// The smallest rectangle around the dark pixels inside `area`.
inline QRect InkBounds(const QImage& image, const QRect& area) {
    QRect ink;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160) ink |= QRect(x, y, 1, 1);
    return ink;
}

// Whether one of the line positions lies within `tolerance` pixels of `at`.
inline bool HasLineNear(const std::vector<double>& lines, double at, double tolerance = 1.5) {
    return std::any_of(lines.begin(), lines.end(), [&](double v) { return std::abs(v - at) <= tolerance; });
}

// Whether two lists of line positions agree within `tolerance` pixels, one for one.
inline bool SameLines(const std::vector<double>& a, const std::vector<double>& b, double tolerance = 1.5) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

inline std::string LinePositionsText(const std::vector<double>& lines) {
    std::string s;
    for (double v : lines) s += std::to_string(v).substr(0, std::to_string(v).find('.') + 2) + " ";
    return s;
}
