#include "printing/APrintSurface.h"

#include "platform/Services.h"
#include "printing/APrintJob.h"

int thePrintAbort = 0;

bool PrintAbortProc() {
    if (!thePrintAbort) TheIdleService().PumpPending();
    return true;
}

APrintFont APrintFont::FromSetting(MProfileFont& setting) {
    APrintFont font;
    if (!setting.IsSet() || !*setting.GetFaceName()) return font;
    const MLogFont& log = setting.GetLogFont();
    font.face = setting.GetFaceName();
    font.pointSize = setting.GetPointSize();
    font.weight = log.lfWeight == 0 ? 400 : log.lfWeight;
    font.italic = log.lfItalic != 0;
    font.underline = log.lfUnderline != 0;
    font.strikeOut = log.lfStrikeOut != 0;
    return font;
}

APrintResult RunPrintJob(APrintJob& job, APrintSurface& surface, const bool* cancel) {
    if (!job.Start(surface)) return APrintResult::kFailed;
    while (!(cancel && *cancel) && job.Step()) {
    }
    return job.Finish(cancel && *cancel);
}

