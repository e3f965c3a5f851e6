#include "printing/AReportJob.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "foundation/MString.h"
#include "platform/Services.h"
#include "printing/AReportFormat.h"
#include "printing/DrawWrappedText.h"
#include "resources/resource_ids.h"

namespace {

// The longest row of underscores drawn as a separator; a wider page still gets a full row of
// this many.
constexpr int kMaxSeparatorLength = 2000;

void Prompt(int id) { ShowPrompt(MString(id).View(), MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

// ---- the page printer ----

AReportPagePrinter::AReportPagePrinter(APrintSurface& surface, const AReportRunSettings& settings)
    : m_surface(surface), m_settings(settings) {}

bool AReportPagePrinter::Measure() {
    m_page = 0;
    m_surface.SelectFont(Font());
    m_lineHeight = std::max(1, m_surface.LineHeight());
    // Margins are measured from the printable area's edges: a margin of 0 starts where the
    // printer reaches, and every margin keeps its size on every printer.
    const APrintSurface::Area area = m_surface.PrintableArea();
    auto margin = [](int value) { return static_cast<int64_t>(std::max(0, value)); };
    const int64_t startX = int64_t{area.left} + margin(m_settings.leftMargin);
    const int64_t startY = int64_t{area.top} + margin(m_settings.topMargin);
    m_left = static_cast<int>(std::min<int64_t>(startX, INT_MAX / 4));
    m_top = static_cast<int>(std::min<int64_t>(startY, INT_MAX / 4));
    // In hundredths of an inch throughout: a page of 8.5 inches keeps its half inch.
    const int64_t width = int64_t{area.width} - margin(m_settings.leftMargin) - margin(m_settings.rightMargin);
    const int64_t height = int64_t{area.height} - margin(m_settings.topMargin) - margin(m_settings.bottomMargin);
    m_width = static_cast<int>(std::clamp<int64_t>(width, INT_MIN / 2, INT_MAX / 2));
    m_linesPerPage = height > 0 ? static_cast<int>(std::min<int64_t>(height / m_lineHeight, INT_MAX / 4)) : 0;

    const int left = m_left;
    m_tabStops.clear();
    if (m_width > 0) {
        if (m_settings.reportType == kReportAllInformationLabels) m_tabStops.push_back(left + m_width / 7);
        m_tabStops.push_back(left + m_width / 2);
        m_tabStops.push_back(left + m_width / 2 + m_width / 7);
    }
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int average = std::max(1, m_surface.TextWidth(kAlphabet) / static_cast<int>(kAlphabet.size()));
    m_tabWidth = 8 * average;

    m_separator.clear();
    if (m_width > 0) {
        const int one = std::max(1, m_surface.TextWidth("_"));
        size_t n = static_cast<size_t>(std::min(kMaxSeparatorLength, m_width / one + 1));
        m_separator.assign(n, '_');
        while (!m_separator.empty() && m_surface.TextWidth(m_separator) > m_width) m_separator.pop_back();
    }

    // A page must hold its header (two lines), its page number and at least one line of text,
    // or every page would end before anything was printed on it.
    const int needed = 1 + (m_settings.header.empty() ? 0 : 2) + (m_settings.pageNumbers ? 1 : 0);
    return m_width > 0 && m_linesPerPage >= needed;
}

int AReportPagePrinter::TextExtent(std::string_view text) {
    // Tabs count as default tabs here (as when measuring before the stops are known).
    int64_t x = 0;
    size_t start = 0;
    while (true) {
        size_t tab = text.find('\t', start);
        x += m_surface.TextWidth(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        x = (x / m_tabWidth + 1) * m_tabWidth;
        start = tab + 1;
        if (x > INT_MAX / 2) break;
    }
    return static_cast<int>(std::min<int64_t>(x, INT_MAX / 2));
}

void AReportPagePrinter::DrawTabbed(std::string_view text) {
    int64_t x = m_left;
    const int y = LineTop(m_line);
    size_t start = 0;
    while (true) {
        size_t tab = text.find('\t', start);
        std::string_view part = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (!part.empty()) {
            m_surface.DrawTextLine(static_cast<int>(x), y, part);
            x += m_surface.TextWidth(part);
        }
        if (tab == std::string_view::npos) break;
        // The next report tab stop to the right; past the last one, the next default tab.
        auto stop = std::upper_bound(m_tabStops.begin(), m_tabStops.end(), x);
        x = stop != m_tabStops.end() ? *stop : (x / m_tabWidth + 1) * m_tabWidth;
        start = tab + 1;
        if (x > INT_MAX / 2) break;
    }
}

void AReportPagePrinter::DrawCentered(int line, std::string_view text) {
    const int top = LineTop(line);
    DrawWrappedText(m_surface, text, m_left, top, m_left + m_width, top - m_lineHeight,
                    kDtCenter | kDtExpandTabs | kDtNoClip | kDtExternalLeading | kDtNoPrefix);
}

bool AReportPagePrinter::StartNewPage() {
    if (!m_surface.StartPage()) return false;
    m_line = 0;
    m_surface.SelectFont(Font());
    if (m_settings.textColor != 0) m_surface.SetTextColor(m_settings.textColor);
    ++m_page;
    if (!m_settings.header.empty()) {
        DrawCentered(0, m_settings.header);
        m_line = 2;  // the header and a blank line
    }
    if (m_settings.pageNumbers) {
        char number[24];
        std::snprintf(number, sizeof number, "-%d-", m_page);
        DrawCentered(m_linesPerPage - 1, number);
    }
    return true;
}

bool AReportPagePrinter::EndCurrentPage() {
    m_line = -1;
    return m_surface.EndPage();
}

bool AReportPagePrinter::Advance(int n) {
    m_line += n;
    // The last line belongs to the page number.
    if (m_settings.pageNumbers && m_linesPerPage - m_line == 1) ++m_line;
    if (m_line >= m_linesPerPage) return EndCurrentPage();
    return true;
}

bool AReportPagePrinter::PrintLine(std::string_view text) {
    if (!PageOpen() && !StartNewPage()) return false;
    return PrintText(text);
}

bool AReportPagePrinter::PrintText(std::string_view text) {
    if (text.empty()) {
        if (!PageOpen() && !StartNewPage()) return false;
        // A blank line between texts, never at the top of a page; the separator makes its own.
        if (!m_settings.separator && m_line > 0) return Advance(1);
        return true;
    }
    if (text.find_first_of("\r\n") == std::string_view::npos && TextExtent(text) <= m_width) {
        if (!PageOpen() && !StartNewPage()) return false;
        DrawTabbed(text);
        return Advance(1);
    }
    // Several lines (a note) or one too wide: each piece on lines of its own.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string piece(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (size_t cr = piece.find('\r'); cr != std::string::npos) piece[cr] = ' ';
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        if (!PageOpen() && !StartNewPage()) return false;
        if (piece.empty()) {
            if (m_line > 0 && !Advance(1)) return false;
        } else if (!WrapText(piece)) {
            return false;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

bool AReportPagePrinter::WrapText(std::string_view piece) {
    auto measure = [this](std::string_view s) { return m_surface.TextWidth(s); };
    for (const std::string& line : WrapTextLines(piece, m_width, kDtWordBreak | kDtExpandTabs, measure)) {
        if (!PageOpen() && !StartNewPage()) return false;
        m_surface.DrawTextLine(m_left, LineTop(m_line), line);
        if (!Advance(1)) return false;
    }
    return true;
}

bool AReportPagePrinter::PrintSeparator() {
    if (!PageOpen() && !StartNewPage()) return false;
    m_surface.DrawTextLine(m_left, LineTop(m_line), m_separator);
    return Advance(2);
}

// ---- the job ----

AReportJob::AReportJob(AReportRunSettings settings, AReportCallback callback)
    : m_settings(std::move(settings)), m_callback(std::move(callback)) {}

bool AReportJob::Start(APrintSurface& surface) {
    thePrintAbort = 0;
    m_surface = &surface;
    m_failed = false;
    m_done = false;
    m_entry = 1;
    m_printed = 0;
    m_copy = 1;
    if (!surface.StartDoc(m_settings.title)) {
        m_failed = true;
        m_surface = nullptr;
        Prompt(IDS_PRINT_CANNOT_START);
        return false;
    }
    const int copies = std::max(1, m_settings.copies);
    m_selfCopies = (copies > 1 && !surface.SetCopyCount(copies)) ? copies : 1;
    m_printer = std::make_unique<AReportPagePrinter>(surface, m_settings);
    if (!m_printer->Measure()) {
        // Nothing can be laid out: refused before any page is printed.
        surface.AbortDoc();
        m_failed = true;
        m_surface = nullptr;
        Prompt(IDS_REPORT_NO_ROOM);
        return false;
    }
    return true;
}

void AReportJob::Fail() {
    m_failed = true;
    thePrintAbort = 1;
}

bool AReportJob::NextCopy() {
    // A copy the job prints itself starts on a fresh page from the first entry.
    if (m_copy >= m_selfCopies) return false;
    if (m_printer->PageOpen() && !m_printer->EndCurrentPage()) {
        Fail();
        return false;
    }
    ++m_copy;
    m_entry = 1;
    m_printed = 0;
    return true;
}

bool AReportJob::Step() {
    if (!m_surface || m_failed || m_done || thePrintAbort) return false;
    MStringArray lines;
    const int r = m_callback ? m_callback(m_settings.reportType, m_settings.value, m_entry, lines) : -1;
    if (r < 0) {
        if (NextCopy()) return true;
        m_done = true;
        return false;
    }
    if (r > 0 && !PrintEntry(lines)) {
        Fail();
        return false;
    }
    ++m_entry;
    return true;
}

bool AReportJob::PrintEntry(MStringArray& lines) {
    AReportPagePrinter& printer = *m_printer;
    const int n = lines.GetSize();
    if (n > 0 && printer.PageOpen() && printer.Line() > 1) {
        // An entry that fits on a page of its own is not split: it starts on the next page.
        const int64_t needed = int64_t{printer.Line()} + n + (m_settings.pageNumbers ? 1 : 0) + (m_settings.separator ? 2 : 0);
        if (needed > printer.LinesPerPage() && !printer.EndCurrentPage()) return false;
    }
    if (n > 0 && m_printed > 0 && m_settings.separator && !printer.PrintSeparator()) return false;
    for (int i = 0; i < n; ++i) {
        const MString* line = lines.GetStringAt(i);
        if (!printer.PrintLine(line ? line->View() : std::string_view())) return false;
    }
    if (n > 0) ++m_printed;
    if (!m_settings.continuous && n > 0 && printer.PageOpen() && !printer.EndCurrentPage()) return false;
    return true;
}

int AReportJob::Percent() const {
    if (m_settings.expectedEntries <= 0) return 0;
    const int64_t total = int64_t{m_settings.expectedEntries} * m_selfCopies;
    const int64_t done = int64_t{m_copy - 1} * m_settings.expectedEntries + m_entry - 1;
    return static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
}

APrintResult AReportJob::Finish(bool cancelled) {
    if (!m_surface) return APrintResult::kFailed;
    APrintSurface& surface = *m_surface;
    m_surface = nullptr;
    if (!m_failed && !cancelled) {
        if ((!m_printer->PageOpen() || m_printer->EndCurrentPage()) && surface.EndDoc()) return APrintResult::kDone;
        Fail();
    }
    surface.AbortDoc();
    if (cancelled && !m_failed) return APrintResult::kCancelled;
    // A page that could not be started or ended: nothing half-printed passes for done.
    SayPageFailed(surface.DeviceName());
    return APrintResult::kFailed;
}

AReportCallback ReadyLinesCallback(std::vector<std::string> lines) {
    return [lines = std::move(lines)](int32_t, int32_t, int index, MStringArray& out) {
        if (index > 1) return -1;
        for (const std::string& line : lines) AddTextLine(out, line.c_str());
        return 1;
    };
}
