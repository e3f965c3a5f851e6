#include "printing/AEnvelopeJob.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/Services.h"
#include "platform/TextCase.h"
#include "printing/DrawWrappedText.h"
#include "resources/resource_ids.h"

namespace {

// At most the first `count` characters of a UTF-8 text, in whole letters.
std::string CutToCharacters(const std::string& text, size_t count) {
    return text.substr(0, Utf8PrefixBytes(text, count));
}

bool NoAddressee(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

int CheckEnvelopeRun() { return NoAddressee(ReadEnvelopeBlock(AEnvelopeSide::kTo).text) ? IDS_ENVELOPE_NO_TO_LAYOUT : 0; }

// ---- the page ----

void AEnvelopePage::DrawBlock(APrintSurface& surface, const APrintSurface::Area& area, const AEnvelopeBlock& block,
                              const std::string& text) {
    // A block stands from the printable area's corner (where a block at 0, 0 is still printed);
    // y grows upward: a block's top is below the area's top edge. Worked out in 64 bits, so a
    // hostile layout's sizes cannot wrap around into another place.
    auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 4, INT_MAX / 4)); };
    const int64_t x = int64_t{area.left} + block.left, y = int64_t{area.top} + block.top;
    const int left = clamp(x), top = clamp(-y), right = clamp(x + block.width), bottom = clamp(-(y + block.height));
    surface.SetTextColor(block.color);
    if (m_test) surface.DrawRectangle(left, top, right, bottom);
    surface.SelectFont(block.hasFont ? &block.font : nullptr);
    if (!text.empty())
        DrawWrappedText(surface, text, left, top, right, bottom,
                        static_cast<unsigned>(std::clamp(block.justification, 0, 2)) | kLabelTextFormat);
    surface.SelectFont(nullptr);
}

bool AEnvelopePage::PrintEnvelope(APrintSurface& surface, const std::string& toText) {
    if (!surface.StartPage()) return false;
    const APrintSurface::Area area = surface.PrintableArea();
    if (m_test) {
        // The printable area, framed three times, each frame's right and bottom edge one
        // hundredth further in.
        const int right = area.left + area.width, bottom = area.top + area.height;
        for (int i = 0; i < 3; ++i) surface.DrawRectangle(area.left, -area.top, right - i, -(bottom - i));
    }
    DrawBlock(surface, area, m_from, m_from.text);
    DrawBlock(surface, area, m_to, toText);
    surface.SetTextColor(0);
    return surface.EndPage();
}

// ---- the job ----

AEnvelopeJob::AEnvelopeJob(AEnvelopeRunSettings settings, AEnvelopeCallback callback)
    : m_settings(std::move(settings)), m_callback(std::move(callback)) {}

bool AEnvelopeJob::Start(APrintSurface& surface) {
    thePrintAbort = 0;
    m_failed = false;
    m_done = false;
    m_index = 1;
    m_envelope = 1;
    m_copyEnvelopes = 0;
    m_copy = 1;
    m_page.SetBlocks(ReadEnvelopeBlock(AEnvelopeSide::kFrom), ReadEnvelopeBlock(AEnvelopeSide::kTo));
    m_page.SetTest(m_settings.test);
    if (NoAddressee(m_page.To().text)) {
        // Without an addressee every envelope would be blank: nothing is started.
        m_failed = true;
        ShowPrompt(MString(IDS_ENVELOPE_NO_TO_LAYOUT).View(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (!surface.StartDoc(m_settings.documentName)) {
        m_failed = true;
        ShowPrompt(MString(IDS_PRINT_CANNOT_START).View(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_surface = &surface;
    const int copies = std::max(1, m_settings.copies);
    m_selfCopies = (copies > 1 && !surface.SetCopyCount(copies)) ? copies : 1;
    return true;
}

bool AEnvelopeJob::NextCopy() {
    // A copy the job prints itself goes over the entries again.
    if (m_copy >= m_selfCopies) return false;
    ++m_copy;
    m_index = 1;
    m_copyEnvelopes = m_envelope - 1;
    return true;
}

bool AEnvelopeJob::Step() {
    if (!m_surface || m_failed || m_done || thePrintAbort) return false;
    // The To layout, cut to what the merge's buffer takes.
    MString text(CutToCharacters(m_page.To().text, kEnvelopeTextSize));
    const int r = m_callback ? m_callback(m_settings.selections, m_index, text, kEnvelopeTextSize) : -1;
    if (r < 0) {
        if (NextCopy()) return true;
        m_done = true;
        return false;
    }
    if (r > 0) {
        if (!m_page.PrintEnvelope(*m_surface, text.ToStdString())) {
            m_failed = true;
            thePrintAbort = 1;
            return false;
        }
        ++m_envelope;
    }
    ++m_index;
    if (m_settings.expectedCount > 0 && m_index > m_settings.expectedCount) {
        if (NextCopy()) return true;
        m_done = true;
        return false;
    }
    return true;
}

int AEnvelopeJob::Percent() const {
    if (m_settings.expectedCount <= 0) return 0;
    const int64_t total = int64_t{m_settings.expectedCount} * m_selfCopies;
    return static_cast<int>(std::clamp<int64_t>(int64_t{m_envelope - 1} * 100 / total, 0, 100));
}

APrintResult AEnvelopeJob::Finish(bool cancelled) {
    if (!m_surface) return APrintResult::kFailed;
    APrintSurface& surface = *m_surface;
    m_surface = nullptr;
    if (!m_failed && !cancelled) {
        if (surface.EndDoc()) return APrintResult::kDone;
        m_failed = true;
        thePrintAbort = 1;
    }
    surface.AbortDoc();
    if (cancelled && !m_failed) return APrintResult::kCancelled;
    // A page that could not be started or ended: nothing half-printed passes for done.
    SayPageFailed(surface.DeviceName());
    return APrintResult::kFailed;
}
