#pragma once
// The print surface every print job draws on, and the pieces that all print runs share.
//
// Where to find what (labels, reports and envelopes all use these):
//  - APrintSurface (here): a document of pages in hundredths of an inch. x grows to the right
//    from the left edge of the paper, y grows UPWARD from its top edge, so everything on a page
//    has y <= 0. Label sheets are placed from the paper's corner (their labels are cut at fixed
//    places of the sheet, whatever the printer); report margins and envelope blocks are
//    measured from the corner of the printable area (PrintableArea), so a margin of 0 starts
//    where the printer reaches. A PDF file has no unprintable edge: its printable area is the
//    whole page. The preview draws on a printer of the same settings, so it shows the same.
//    The desktop binds it to a printer (QPrinter, CUPS) or a PDF file (QPdfWriter) in
//    printing/ui/AQtPrintSurface.h; tests and benchmarks use the same binding.
//  - APrintJob / RunPrintJob (printing/APrintJob.h): a job that prints step by step, so the
//    progress dialog (printing/ui/APrintJobDialog.h) can hear Cancel between steps and the
//    preview (printing/ui/APrintPreview.h) can replay the very same job.
//  - thePrintAbort (here): the failure flag of the running job.
//  - DrawWrappedText (printing/DrawWrappedText.h): multi-line text into a rectangle.
//  - The printer choice and its INI form: printing/ui/APrintTarget.h.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/MProfile.h"

// A font for printing: the stored font setting's face, weight, italic and size. An empty face
// stands for the surface's own default font.
struct APrintFont {
    std::string face;
    int32_t pointSize = 0;    // 0: the default size
    int32_t weight = 400;     // 700 and above print bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool IsDefault() const { return face.empty(); }
    // The font of a stored setting (MProfileFont); the default font when none is stored.
    static APrintFont FromSetting(MProfileFont& setting);
};

class APrintSurface {
public:
    virtual ~APrintSurface() = default;

    // ---- the document ----
    // False when the document cannot be started (no printer, an unwritable file).
    virtual bool StartDoc(std::string_view documentName) = 0;
    // False when the page cannot be started or finished: the run must stop and say so.
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    // Finishes the document; false when it could not be completed.
    virtual bool EndDoc() = 0;
    // Drops the document: nothing of it is printed (a PDF file is removed).
    virtual void AbortDoc() = 0;
    // Asks the printer for whole-document copies; false when the surface cannot make them
    // itself (a PDF file), so the job repeats its pages instead.
    virtual bool SetCopyCount(int copies) = 0;
    // The name shown as "printing on ..." and as the caption of printer messages.
    virtual std::string DeviceName() const = 0;

    // ---- the page ----
    // Size of the paper in hundredths of an inch.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    // The edges of the paper the printer cannot print on, in hundredths of an inch (none for a
    // file).
    struct Edges {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    virtual Edges UnprintableEdges() const { return {}; }
    // The part of the paper the printer prints on, from the paper's corner: left and top are
    // where a report margin or an envelope block of 0 starts. Edges wider than the paper leave
    // an empty area (width or height 0), never a negative one.
    struct Area {
        int left = 0, top = 0, width = 0, height = 0;
    };
    Area PrintableArea() const;

    // ---- drawing, in hundredths of an inch, y upward ----
    // Null or a default font: the surface's own font.
    virtual void SelectFont(const APrintFont* font) = 0;
    // 0x00BBGGRR; 0 is black.
    virtual void SetTextColor(uint32_t color) = 0;
    // The outline of a rectangle.
    virtual void DrawRectangle(int left, int top, int right, int bottom) = 0;
    // One line of text whose top-left corner is (x, y).
    virtual void DrawTextLine(int x, int y, std::string_view text) = 0;
    // Width of a text and the step from one line to the next (font height plus external
    // leading) in the selected font.
    virtual int TextWidth(std::string_view text) = 0;
    virtual int LineHeight() = 0;
};

// The failure flag of the running print job: cleared when a job starts, set when a page cannot
// be started or ended or the run cannot go on. While it is set every job loop stops.
extern int thePrintAbort;

// The shared abort procedure: lets the waiting events through (so Cancel is heard) unless the
// running job has already failed. Always true: a job stops itself through its cancel flag.
bool PrintAbortProc();
