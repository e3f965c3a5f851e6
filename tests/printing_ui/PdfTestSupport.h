#pragma once
// Reading printed PDF files back: the words with their boxes (pdftotext -bbox) and the page
// count and size (pdfinfo). Positions are PDF points from the top-left corner of the page;
// a hundredth of an inch is 0.72 points.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/UiTestSupport.h"

struct PdfWord {
    int page = 0;  // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

inline QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline std::vector<PdfWord> PdfWords(const std::string& path) {
    std::vector<PdfWord> words;
    QString xml = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(path), QStringLiteral("-")});
    int page = 0;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (const QString& line : xml.split('\n')) {
        if (line.contains(QStringLiteral("<page "))) ++page;
        auto m = word.match(line);
        if (!m.hasMatch()) continue;
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), m.captured(5).toStdString()});
    }
    return words;
}

inline int PdfPages(const std::string& path) {
    QString info = RunTool(QStringLiteral("pdfinfo"), {QString::fromStdString(path)});
    auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

inline const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text) {
    for (const PdfWord& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

// Copies a printed file into the screenshot folder (as uitest::SaveScreenshot does with
// pictures), so a person can look at what the tests printed.
inline void KeepForReview(const std::string& path, const std::string& name) {
    std::error_code ec;
    std::filesystem::copy_file(path, uitest::ScreenshotFolder() / (name + ".pdf"), std::filesystem::copy_options::overwrite_existing, ec);
}
