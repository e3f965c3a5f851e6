/*
 * Holds the printing steps that do not depend on the device: working out the printable area,
 * turning a stored font setting into a print font, and driving a job. RunPrintJob calls Start,
 * then Step until it returns false or Cancel is set, then Finish.
 */
#include "printing/APrintSurface.h"

#include <algorithm>

#include "platform/Services.h"
#include "printing/APrintJob.h"
#include "resources/resource_ids.h"

int thePrintAbort = 0;

bool PrintAbortProc() {
    if (!thePrintAbort) TheIdleService().PumpPending();
    return true;
}

APrintSurface::Area APrintSurface::PrintableArea() const {
    // A printer's answer is outside input: edges below 0 count as none, and nothing overflows.
    const Edges e = UnprintableEdges();
    const int64_t pageWidth = std::max(0, PageWidth()), pageHeight = std::max(0, PageHeight());
    // On a page 850 wide, edges of 25 and 30 give left 25 and width 795; edges of 500 and 500
    // would give -150, which becomes 0.
    const int64_t left = std::clamp<int64_t>(e.left, 0, pageWidth), top = std::clamp<int64_t>(e.top, 0, pageHeight);
    const int64_t right = std::max(0, e.right), bottom = std::max(0, e.bottom);
    Area area;
    area.left = static_cast<int>(left);
    area.top = static_cast<int>(top);
    area.width = static_cast<int>(std::max<int64_t>(0, pageWidth - left - right));
    area.height = static_cast<int>(std::max<int64_t>(0, pageHeight - top - bottom));
    return area;
}

APrintFont APrintFont::FromSetting(MProfileFont& setting) {
    APrintFont font;
    if (!setting.IsSet() || !*setting.GetFaceName()) return font;
    const MLogFont& log = setting.GetLogFont();
    font.face = setting.GetFaceName();
    font.pointSize = setting.GetPointSize();
    // Weight 0 in a LOGFONT means "default", so it becomes the normal weight 400.
    font.weight = log.lfWeight == 0 ? 400 : log.lfWeight;
    font.italic = log.lfItalic != 0;
    font.underline = log.lfUnderline != 0;
    font.strikeOut = log.lfStrikeOut != 0;
    return font;
}

void SayPageFailed(const std::string& device) {
    MString text;
    text.Format(MString(IDS_PRINT_PAGE_FAILED).GetText(), device.c_str());
    ShowPrompt(text.View(), MB_OK | MB_ICONEXCLAMATION);
}

// `cancel` may be null. It is read again for Finish, so a Cancel during the last step still
// counts.
APrintResult RunPrintJob(APrintJob& job, APrintSurface& surface, const bool* cancel) {
    if (!job.Start(surface)) return APrintResult::kFailed;
    while (!(cancel && *cancel) && job.Step()) {
    }
    return job.Finish(cancel && *cancel);
}

