#pragma once
// The report run: asks a report callback for the text lines of entry 1, 2, 3 ... and lays them
// out on pages through the page printer (a centred header, page numbers on the last line,
// tab stops by report type, wrapped long lines, a separator between entries, an entry kept
// on one page when it fits there). One entry is one step of the print job (APrintJob.h), so
// the progress dialog hears Cancel between entries.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MStringArray.h"
#include "printing/APrintJob.h"
#include "printing/APrintSurface.h"

// Appends the lines of entry `index` (from 1) to `lines`: above 0 prints them, 0 skips the
// entry, below 0 ends the run.
using AReportCallback = std::function<int(int32_t reportType, int32_t value, int index, MStringArray& lines)>;

struct AReportRunSettings {
    std::string title;        // the document's name
    int32_t reportType = 0;   // string id of the report type: its tab stops, and for the callback
    int32_t value = 0;        // handed to the callback unchanged
    bool continuous = true;   // false: every entry starts on a new page
    int copies = 1;
    int leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;  // hundredths of an inch
    std::string header;       // centred on top of every page when not empty
    bool pageNumbers = false; // "-n-" centred on the last line of every page
    bool separator = false;   // a row of underscores between entries
    APrintFont font;          // the surface's default font when its face is empty
    uint32_t textColor = 0;   // 0: the surface's own colour
    int expectedEntries = 0;  // for the percentage; 0 when not known
};

// The page printer: places text lines on the pages of one document.
class AReportPagePrinter {
public:
    AReportPagePrinter(APrintSurface& surface, const AReportRunSettings& settings);

    // Line height, lines per page, margins, width and tab stops from the surface and the
    // settings.
    // False when the margins and font leave no room for one line of text on a page (with its
    // header and page number).
    bool Measure();

    // One entry line (wrapped, split at line feeds); false when a page could not be started
    // or ended.
    bool PrintLine(std::string_view text);
    bool PrintSeparator();
    bool EndCurrentPage();
    bool StartNewPage();

    bool PageOpen() const { return m_line >= 0; }
    int Line() const { return m_line; }
    int LinesPerPage() const { return m_linesPerPage; }
    int LineHeight() const { return m_lineHeight; }
    int Width() const { return m_width; }
    int Pages() const { return m_page; }
    const std::vector<int>& TabStops() const { return m_tabStops; }

private:
    bool Advance(int n);
    bool PrintText(std::string_view text);
    bool WrapText(std::string_view piece);
    int TextExtent(std::string_view text);
    void DrawTabbed(std::string_view text);
    void DrawCentered(int line, std::string_view text);
    int LineTop(int line) const { return -(line * m_lineHeight + m_top); }
    const APrintFont* Font() const { return m_settings.font.IsDefault() ? nullptr : &m_settings.font; }

    APrintSurface& m_surface;
    const AReportRunSettings& m_settings;
    int m_line = -1;
    int m_linesPerPage = 0;
    int m_lineHeight = 1;
    int m_page = 0;
    int m_width = 0;
    // Where the text starts from the paper's corner: the printable area's edge plus the margin.
    int m_left = 0, m_top = 0;
    int m_tabWidth = 1;  // a default tab: eight average characters
    std::vector<int> m_tabStops;
    std::string m_separator;
};

class AReportJob : public APrintJob {
public:
    AReportJob(AReportRunSettings settings, AReportCallback callback);

    bool Start(APrintSurface& surface) override;
    bool Step() override;
    APrintResult Finish(bool cancelled) override;
    bool Failed() const override { return m_failed; }
    int Percent() const override;

    const AReportRunSettings& Settings() const { return m_settings; }
    int PageCount() const { return m_printer ? m_printer->Pages() : 0; }
    int EntryNumber() const { return m_entry; }
    const AReportPagePrinter* PagePrinter() const { return m_printer.get(); }

private:
    bool PrintEntry(MStringArray& lines);
    bool NextCopy();
    void Fail();
    AReportRunSettings m_settings;
    AReportCallback m_callback;
    std::unique_ptr<AReportPagePrinter> m_printer;
    APrintSurface* m_surface = nullptr;
    int m_entry = 1;
    int m_printed = 0;
    int m_copy = 1;
    int m_selfCopies = 1;  // copies the job prints itself when the surface cannot
    bool m_failed = false;
    bool m_done = false;
};

// A callback that hands `lines` over once, as entry 1 (the lists of the Options pages).
AReportCallback ReadyLinesCallback(std::vector<std::string> lines);
