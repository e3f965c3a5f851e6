/*
 * Stands in for the prompt, beep, progress, idle and clock services, so that a test sets their
 * answers beforehand and reads back what was asked. Each object swaps itself into its service's
 * global slot as it is built, and its destructor puts back the pointer it replaced. A timed pump
 * does not wait: it moves the linked clock, if there is one.
 */
#include "platform/ScriptedServices.h"

#include <ctime>

// ---- prompt --------------------------------------------------------------------------------
MScriptedPrompt::MScriptedPrompt() : m_previous(SetPromptService(this)) {}
// Objects of one kind that overlap must end in reverse order of their making, or a destructor
// would put back a service that is already gone.
MScriptedPrompt::~MScriptedPrompt() { SetPromptService(m_previous); }

int MScriptedPrompt::Prompt(const MPromptRequest& request) {
    m_requests.push_back(request);
    if (m_answers.empty()) {
        ++m_unexpected;
        return PromptDefaultAnswer(request.style);
    }
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::vector<std::string> MScriptedPrompt::Texts() const {
    std::vector<std::string> out;
    for (const auto& r : m_requests) out.push_back(r.text);
    return out;
}

// ---- beep ----------------------------------------------------------------------------------
MScriptedBeep::MScriptedBeep() : m_previous(SetBeepService(this)) {}
MScriptedBeep::~MScriptedBeep() { SetBeepService(m_previous); }

// ---- progress ------------------------------------------------------------------------------
MScriptedProgress::MScriptedProgress() : m_previous(SetProgressService(this)) {}
MScriptedProgress::~MScriptedProgress() { SetProgressService(m_previous); }

void MScriptedProgress::Start(std::string_view title, std::string_view line1,
                              std::string_view line2, bool cancelAllowed) {
    m_title = title;
    m_lines[0] = line1;
    m_lines[1] = line2;
    m_percent = 0;
    m_active = true;
    m_cancelAllowed = cancelAllowed;
    ++m_starts;
    m_events.push_back({Event::kStart, std::string(title), 0});
}

void MScriptedProgress::SetLine(int line, std::string_view text) {
    m_lines[line == 1 ? 1 : 0] = text;
    m_events.push_back({Event::kLine, std::string(text), line});
}

void MScriptedProgress::SetPercent(int percent) {
    m_percent = percent;
    m_events.push_back({Event::kPercent, {}, percent});
}

// Questions count only while cancelling is allowed and a limit is set. With a limit of 2, the
// first two questions find the count at 0 and 1 and answer false; the third finds 2 and sets the
// flag, which then stays set.
bool MScriptedProgress::Cancelled() {
    if (!m_cancelAllowed) return false;
    if (m_cancelAfter >= 0 && m_questions++ >= m_cancelAfter) m_cancelled = true;
    return m_cancelled;
}

void MScriptedProgress::Finish() {
    m_active = false;
    m_events.push_back({Event::kFinish, {}, 0});
}

std::vector<int> MScriptedProgress::Percents() const {
    std::vector<int> out;
    for (const auto& e : m_events)
        if (e.kind == Event::kPercent) out.push_back(e.value);
    return out;
}

// ---- idle ----------------------------------------------------------------------------------
MScriptedIdle::MScriptedIdle(MScriptedClock* clock)
    : m_previous(SetIdleService(this)), m_clock(clock) {}
MScriptedIdle::~MScriptedIdle() { SetIdleService(m_previous); }

void MScriptedIdle::PumpPending() {
    ++m_pumps;
    if (m_hook) m_hook();
}

void MScriptedIdle::PumpFor(uint32_t milliseconds) {
    ++m_pumps;
    m_waited += milliseconds;
    // The clock moves before the hook runs, so the hook sees the time after the wait.
    if (m_clock) m_clock->AdvanceMs(milliseconds);
    if (m_hook) m_hook();
}

// ---- clock ---------------------------------------------------------------------------------
MScriptedClock::MScriptedClock(int64_t now, uint32_t ticks)
    : m_previous(SetClockService(this)), m_nowMs(now * 1000), m_ticks(ticks) {}
MScriptedClock::~MScriptedClock() { SetClockService(m_previous); }

// A step back from AdvanceSeconds(-1) arrives as 2^64 - 1000; the signed cast makes it -1000
// again, and the ticks drop by 1000 modulo 2^32.
void MScriptedClock::AdvanceMs(uint64_t milliseconds) {
    m_nowMs += static_cast<int64_t>(milliseconds);
    m_ticks += static_cast<uint32_t>(milliseconds);  // wraps like the real tick count
}

// At -1500 ms this gives -(2499 / 1000) = -2, where plain division would give -1.
int64_t MScriptedClock::Now() {
    // Floor division so that times before 1970 keep whole seconds below them.
    return m_nowMs >= 0 ? m_nowMs / 1000 : -((-m_nowMs + 999) / 1000);
}

std::tm MScriptedClock::ToLocal(int64_t epochSeconds) {
    std::tm out{};
    time_t t = static_cast<time_t>(epochSeconds + m_zone.secondsEast);
    gmtime_r(&t, &out);
    out.tm_isdst = m_zone.dst ? 1 : 0;
    out.tm_gmtoff = m_zone.secondsEast;
    return out;
}

// Reads the fields as UTC and takes the fixed offset off, so the caller's tm_isdst plays no part:
// 01:00 on 1 January 1970 in a zone of 3600 gives 0.
int64_t MScriptedClock::MakeLocal(std::tm& local) {
    std::tm copy = local;
    int64_t asUtc = static_cast<int64_t>(timegm(&copy));
    int64_t result = asUtc - m_zone.secondsEast;
    local = ToLocal(result);
    return result;
}
