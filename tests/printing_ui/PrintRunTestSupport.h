#pragma once
// Runs printed into PDF files: a Letter page without margins, a surface whose page number
// `failAt` (from 1) cannot be started, as when a printer stops taking pages in the middle, and
// one that says it cannot print the paper's edges, as a printer with hardware margins says.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include "printing/ui/AQtPrintSurface.h"

inline QPageLayout Letter() { return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()); }

class FailingSurface : public AQtPrintSurface {
public:
    FailingSurface(const QString& path, const QPageLayout& page, int failAt)
        : AQtPrintSurface(path, page), m_failAt(failAt) {}
    bool StartPage() override { return ++m_pages == m_failAt ? false : AQtPrintSurface::StartPage(); }
    std::string DeviceName() const override { return device.empty() ? AQtPrintSurface::DeviceName() : device; }
    // The name the surface gives itself in messages, when not its own.
    std::string device;

private:
    int m_failAt;
    int m_pages = 0;
};

// A printer that cannot print the outer quarter inch at the sides, 0.4 inch at the top and 0.3
// at the bottom of the paper.
class EdgedPrinterSurface : public AQtPrintSurface {
public:
    using AQtPrintSurface::AQtPrintSurface;
    Edges UnprintableEdges() const override { return {25, 40, 25, 30}; }
};
