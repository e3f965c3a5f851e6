#pragma once
// Runs printed into PDF files: a Letter page without margins, and a surface whose page number
// `failAt` (from 1) cannot be started, as when a printer stops taking pages in the middle.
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

private:
    int m_failAt;
    int m_pages = 0;
};
