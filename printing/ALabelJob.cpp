/*
 * Drives a label run from the document's start to its end. Start resets the counters and prepares
 * the sheet; each Step asks the callback for one request and passes its text to the sheet, which
 * opens and closes pages itself. When requests run out, NextCopy may rewind them for another copy.
 * Finish must come last, since it releases the surface and chooses between EndDoc and AbortDoc. A
 * page failure raises both m_failed and the global thePrintAbort, which stops further steps.
 */
#include "printing/ALabelJob.h"

#include <algorithm>
#include <cstdio>

#include "foundation/MIniFile.h"
#include "platform/Services.h"
#include "printing/DrawWrappedText.h"
#include "resources/resource_ids.h"

ALabelJob::ALabelJob(ALabelRunSettings settings, ALabelTextCallback callback)
    : m_settings(std::move(settings)), m_callback(std::move(callback)) {}

bool ALabelJob::Start(APrintSurface& surface) {
    // A flag left raised by an earlier run would make the first Step return false.
    thePrintAbort = 0;
    m_surface = &surface;
    m_failed = false;
    m_done = false;
    m_request = 1;
    m_label = 1;
    m_copy = 1;
    m_sheet.SetTrace(theIniFile.GetBool(MString(IDS_PRODUCT_NAME).GetText(), "Debug", false));
    m_sheet.SetGeometry(ALabelGeometry::Read(theLabelIni, m_settings.sheetName.c_str()));
    // The justification is merged into the flag bits, so it is held to 0-2; a 5, for instance,
    // becomes 2.
    m_sheet.SetTextFormat(static_cast<unsigned>(std::clamp(m_settings.justification, 0, 2)) | kLabelTextFormat);
    m_sheet.SetPosition(m_settings.startRow, m_settings.startColumn);
    m_sheet.SetOutline(m_settings.outline);
    if (!surface.StartDoc(m_settings.sheetName)) {
        m_failed = true;
        ShowPrompt(MString(IDS_PRINT_CANNOT_START).View(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const int copies = std::max(1, m_settings.copies);
    // With 3 copies, a surface that accepts the count leaves 1 pass to the job; one that refuses
    // leaves 3.
    m_selfCopies = (copies > 1 && !surface.SetCopyCount(copies)) ? copies : 1;
    return true;
}

bool ALabelJob::NextCopy() {
    // A copy the job prints itself starts on a fresh page, at the chosen position.
    if (m_copy >= m_selfCopies) return false;
    if (!m_sheet.EndOpenPage(*m_surface)) {
        m_failed = true;
        thePrintAbort = 1;
        return false;
    }
    // m_label is not rewound, because Percent measures labels over all the job's own copies.
    ++m_copy;
    m_request = 1;
    m_sheet.SetPosition(m_settings.startRow, m_settings.startColumn);
    return true;
}

bool ALabelJob::Step() {
    if (!m_surface || m_failed || m_done || thePrintAbort) return false;
    if (m_settings.requestLimit > 0 && m_request > m_settings.requestLimit) {
        // True without printing: the next Step starts the new copy at request 1.
        if (NextCopy()) return true;
        m_done = true;
        return false;
    }
    MString text;
    int r = m_callback ? m_callback(m_request, text, kLabelTextBufferSize) : -1;
    if (r < 0) {
        if (NextCopy()) return true;
        m_done = true;
        return false;
    }
    if (r > 0) {
        const int perRecord = std::max(1, m_settings.labelsPerRecord);
        const APrintFont* font = m_settings.font.IsDefault() ? nullptr : &m_settings.font;
        for (int i = 0; i < perRecord && !thePrintAbort; ++i) {
            if (!m_sheet.PrintLabel(*m_surface, font, m_settings.textColor, text.View(), m_label)) {
                m_failed = true;
                thePrintAbort = 1;
                return false;
            }
            ++m_label;
        }
    }
    ++m_request;
    return true;
}

int ALabelJob::Percent() const {
    if (m_settings.requestLimit <= 0) return 0;
    // With 2 labels per record and a limit of 10, the total is 20, so 5 printed labels give 25.
    // Skipped requests print nothing and leave the figure lower.
    const int64_t total = int64_t{std::max(1, m_settings.labelsPerRecord)} * m_settings.requestLimit * m_selfCopies;
    return static_cast<int>(std::min<int64_t>(100, (m_label - 1) * 100 / total));
}

APrintResult ALabelJob::Finish(bool cancelled) {
    if (!m_surface) return APrintResult::kFailed;
    APrintSurface& surface = *m_surface;
    m_surface = nullptr;
    if (!m_failed && !cancelled) {
        // The last page is ended unless the last label filled it (then it is ended already).
        if (m_sheet.EndOpenPage(surface) && surface.EndDoc()) return APrintResult::kDone;
        m_failed = true;
        thePrintAbort = 1;
    }
    surface.AbortDoc();
    // A failure outranks Cancel, so a cancelled run that had already failed still reports kFailed.
    if (cancelled && !m_failed) return APrintResult::kCancelled;
    // A page that could not be started or ended: nothing half-printed passes for done.
    SayPageFailed(surface.DeviceName());
    return APrintResult::kFailed;
}
