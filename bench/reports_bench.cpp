// A report of 10,000 records of six lines each to a PDF file: the report run (page printer with
// header, page numbers, separators, wrapping and entries kept together) against the same text
// laid out by a bare QPdfWriter/QTextDocument loop. Prints the times, pages per second and their
// ratio (goal: within 3x), and the peak resident memory of a run of 1,000 and of 10,000 records,
// each measured in a child process of its own so that one run's memory does not hide the other.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

#include "bench/BenchRatio.h"
#include "printing/AReportFormat.h"
#include "printing/AReportJob.h"
#include "printing/ui/AQtPrintSurface.h"

extern char** environ;

namespace {

constexpr int kRecords = 10000;
int thePages = 0;

std::string Line(int n, int l) {
    switch (l) {
        case 0: return "Contact" + std::to_string(n) + ", Person";
        case 1: return "Company Number " + std::to_string(n % 300);
        case 2: return std::to_string(100 + n % 900) + " Long Street Name";
        case 3: return "Springfield, ST 12345";
        case 4: return "Office\t(555) 010-" + std::to_string(1000 + n % 9000);
        default: return "Home\t(555) 020-" + std::to_string(1000 + n % 9000);
    }
}

QPageLayout Letter() { return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()); }

std::string PdfPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

AReportRunSettings Settings() {
    AReportRunSettings s;
    s.title = "Bench";
    s.header = "Phone Book";
    s.pageNumbers = true;
    s.separator = true;
    s.leftMargin = s.rightMargin = s.topMargin = s.bottomMargin = 50;
    return s;
}

int RunReport(int records) {
    AReportJob job(Settings(), [records](int32_t, int32_t, int n, MStringArray& lines) {
        if (n > records) return -1;
        for (int l = 0; l < 6; ++l) AddTextLine(lines, Line(n, l).c_str());
        return 1;
    });
    AQtPrintSurface surface(QString::fromStdString(PdfPath("orlotvn-bench-report.pdf")), Letter());
    if (RunPrintJob(job, surface) != APrintResult::kDone) return -1;
    return job.PageCount();
}

void BM_ReportRun(benchmark::State& state) {
    for (auto _ : state) {
        thePages = RunReport(kRecords);
        if (thePages < 0) state.SkipWithError("the run failed");
    }
}

// The same lines, a page's worth at a time as one QTextDocument drawn on the PDF page.
void BM_BareQTextDocument(benchmark::State& state) {
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(PdfPath("orlotvn-bench-bare.pdf")));
        writer.setResolution(1200);
        writer.setPageLayout(Letter());
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        const int linesPerPage = 55;
        QString page;
        int lines = 0;
        auto flush = [&](bool more) {
            QTextDocument doc;
            doc.setDefaultFont(font);
            doc.documentLayout()->setPaintDevice(&writer);
            doc.setPlainText(page);
            doc.drawContents(&painter);
            page.clear();
            lines = 0;
            if (more) writer.newPage();
        };
        for (int n = 1; n <= kRecords; ++n) {
            if (lines + 8 > linesPerPage) flush(true);
            for (int l = 0; l < 6; ++l) page += QString::fromStdString(Line(n, l)) + QLatin1Char('\n');
            page += QStringLiteral("__________________________\n\n");
            lines += 8;
        }
        flush(false);
    }
}

BENCHMARK(BM_ReportRun)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BareQTextDocument)->Unit(benchmark::kMillisecond)->Iterations(2);

// Peak resident memory in KiB of this program run with "--records n".
long PeakRss(const char* self, int records) {
    std::string count = std::to_string(records);
    char arg0[] = "reports_bench", arg1[] = "--records";
    char* argv[] = {arg0, arg1, count.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--records") == 0) {
        QApplication app(argc, argv);
        return RunReport(std::atoi(argv[2])) > 0 ? 0 : 1;
    }
    const long rss1000 = PeakRss("/proc/self/exe", 1000);
    const long rss10000 = PeakRss("/proc/self/exe", 10000);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto a = reporter.times.find("BM_ReportRun/iterations:2");
    auto b = reporter.times.find("BM_BareQTextDocument/iterations:2");
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
        std::printf("%d records to PDF (%d pages): report run %.0f ms (%.0f pages/s), bare QTextDocument %.0f ms, "
                    "ratio %.2f\n",
                    kRecords, thePages, a->second, thePages * 1000.0 / a->second, b->second, a->second / b->second);
    std::printf("peak RSS of a report run: 1,000 records %ld KiB, 10,000 records %ld KiB\n", rss1000, rss10000);
    std::filesystem::remove(PdfPath("orlotvn-bench-report.pdf"));
    std::filesystem::remove(PdfPath("orlotvn-bench-bare.pdf"));
    return 0;
}
