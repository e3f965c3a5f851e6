// 10,000 address labels of three lines each to a PDF file: the label run (sheet geometry, text
// callback, wrapped text on the print surface) against a bare QPdfWriter loop drawing the same
// texts at the same places. Prints the times and their ratio (goal: within 3x).
#include <QApplication>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchRatio.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "printing/ALabelJob.h"
#include "printing/ALabelSheet.h"
#include "printing/ui/AQtPrintSurface.h"

namespace {

constexpr int kLabels = 10000;

// The n values count from 1. The house number stays within 100 to 999 and repeats every 900
// labels: n = 1 gives 101, n = 899 gives 999, n = 900 gives 100.
std::string Text(int n) {
    return "Contact Number " + std::to_string(n) + "\r\n" + std::to_string(100 + n % 900) +
           " Long Street Name\r\nSpringfield, ST 12345";
}

std::string PdfPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_LabelRun(benchmark::State& state) {
    ALabelRunSettings settings;
    // Must match the sheet name that main saves before the benchmarks run.
    settings.sheetName = "Bench";
    for (auto _ : state) {
        // Label numbers start at 1 here, so the texts equal those of the bare loop, which passes i
        // + 1. Past kLabels the callback returns -1 and leaves the text alone.
        ALabelJob job(settings, [](int n, MString& text, int) {
            if (n > kLabels) return -1;
            text = MString(Text(n));
            return 1;
        });
        AQtPrintSurface surface(QString::fromStdString(PdfPath("orlotvn-bench-labels.pdf")),
                                QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        if (RunPrintJob(job, surface) != APrintResult::kDone) state.SkipWithError("the run failed");
    }
}

void BM_BareQPdfWriter(benchmark::State& state) {
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(PdfPath("orlotvn-bench-bare.pdf")));
        // 1200 dots per inch make the 12 pixels per hundredth of an inch used as scale below;
        // change both together.
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(10);
        painter.setFont(font);
        const double scale = 12.0;  // pixels per hundredth of an inch
        const double line = painter.fontMetrics().lineSpacing();
        const double ascent = painter.fontMetrics().ascent();
        for (int i = 0; i < kLabels; ++i) {
            const int slot = i % 30;
            // The writer starts with a page already open, so label 0 asks for none. 10,000 labels
            // at 30 a page take 334 pages, the last holding 10.
            if (i > 0 && slot == 0) writer.newPage();
            // Slots run across, then down: slot 4 is column 1, row 1, so x = (19 + 275) * 12 =
            // 3528 and y = (50 + 100) * 12 = 1800.
            const double x = (19 + 275 * (slot % 3)) * scale, y = (50 + 100 * (slot / 3)) * scale;
            const QStringList lines = QString::fromStdString(Text(i + 1)).split(QStringLiteral("\r\n"));
            // drawText takes the baseline, so the ascent is added to make y the top of the first
            // line.
            for (int l = 0; l < lines.size(); ++l) painter.drawText(QPointF(x, y + ascent + l * line), lines[l]);
        }
    }
}

// The iteration count becomes part of the reported name, which main looks up as "/iterations:3";
// with another count there the ratio line is not printed.
BENCHMARK(BM_LabelRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareQPdfWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Qt reads this when the application object is built, so it has to come first; no display is
    // needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The sheet lives in a settings directory of its own.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "orlotvn-bench-printing";
    std::filesystem::create_directories(home);
    setenv("ORLOTVN_HOME", home.c_str(), 1);
    LocateIniFiles();
    // These inches agree with the bare loop's hundredths: 0.19 and 0.5 with the offsets 19 and 50,
    // 2.63 + 0.12 = 2.75 with the column step 275, 1 with the row step 100.
    SaveLabelSheet(theLabelIni, "Bench", {"10", "3", "Inches", "0.19", "2.63", "0.12", "0.5", "1", ""}, {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto a = reporter.times.find("BM_LabelRun/iterations:3");
    auto b = reporter.times.find("BM_BareQPdfWriter/iterations:3");
    // A benchmark filter can leave either time out; then no ratio is printed.
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
        std::printf("%d labels to PDF: label run %.0f ms, bare QPdfWriter %.0f ms, ratio %.2f\n", kLabels, a->second,
                    b->second, a->second / b->second);
    std::filesystem::remove(PdfPath("orlotvn-bench-labels.pdf"));
    std::filesystem::remove(PdfPath("orlotvn-bench-bare.pdf"));
    std::filesystem::remove_all(home);
    return 0;
}
