#pragma once
// Scripted services for tests. Each one installs itself when constructed and puts the
// previous service back when it ends, so a test just declares the ones it needs:
//
//     MScriptedPrompt prompt;
//     prompt.QueueAnswer(IDNO);
//     ... code under test ...
//     ASSERT_EQ(prompt.Requests().size(), 1u);
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"

// Answers prompts from a queue filled in advance; an empty queue answers the style's default
// button and counts the prompt as unexpected. Every request is recorded.
class MScriptedPrompt final : public MPromptService {
public:
    MScriptedPrompt();
    ~MScriptedPrompt() override;
    MScriptedPrompt(const MScriptedPrompt&) = delete;
    MScriptedPrompt& operator=(const MScriptedPrompt&) = delete;

    void QueueAnswer(int answer) { m_answers.push_back(answer); }
    const std::vector<MPromptRequest>& Requests() const { return m_requests; }
    // Texts of every prompt so far, in order.
    std::vector<std::string> Texts() const;
    size_t Unexpected() const { return m_unexpected; }
    size_t PendingAnswers() const { return m_answers.size(); }

    int Prompt(const MPromptRequest& request) override;

private:
    MPromptService* m_previous;
    std::deque<int> m_answers;
    std::vector<MPromptRequest> m_requests;
    size_t m_unexpected = 0;
};

class MScriptedBeep final : public MBeepService {
public:
    MScriptedBeep();
    ~MScriptedBeep() override;
    MScriptedBeep(const MScriptedBeep&) = delete;
    MScriptedBeep& operator=(const MScriptedBeep&) = delete;

    const std::vector<unsigned>& Beeps() const { return m_beeps; }
    void Beep(unsigned type) override { m_beeps.push_back(type); }

private:
    MBeepService* m_previous;
    std::vector<unsigned> m_beeps;
};

// Records everything shown. Cancelled() turns true once it has been asked `CancelAfter(n)`
// times (n = 0: at the first question) when the display allows cancelling, or at once after
// Cancel().
class MScriptedProgress final : public MProgressService {
public:
    struct Event {
        enum Kind { kStart, kLine, kPercent, kFinish } kind;
        std::string text;  // title for kStart, the line's text for kLine
        int value = 0;     // line number for kLine, percentage for kPercent
    };

    MScriptedProgress();
    ~MScriptedProgress() override;
    MScriptedProgress(const MScriptedProgress&) = delete;
    MScriptedProgress& operator=(const MScriptedProgress&) = delete;

    void CancelAfter(int questions) { m_cancelAfter = questions; }
    void Cancel() { m_cancelled = true; }

    const std::vector<Event>& Events() const { return m_events; }
    bool Active() const { return m_active; }
    const std::string& Title() const { return m_title; }
    const std::string& Line(int line) const { return m_lines[line == 1 ? 1 : 0]; }
    int Percent() const { return m_percent; }
    std::vector<int> Percents() const;
    int Starts() const { return m_starts; }

    void Start(std::string_view title, std::string_view line1, std::string_view line2,
               bool cancelAllowed) override;
    void SetLine(int line, std::string_view text) override;
    void SetPercent(int percent) override;
    bool Cancelled() override;
    void Finish() override;

private:
    MProgressService* m_previous;
    std::vector<Event> m_events;
    std::string m_title;
    std::string m_lines[2];
    int m_percent = 0;
    int m_starts = 0;
    bool m_active = false;
    bool m_cancelAllowed = false;
    bool m_cancelled = false;
    int m_cancelAfter = -1;
    int m_questions = 0;
};

class MScriptedClock;

// Counts pumps instead of waiting. PumpFor advances the given scripted clock (when one is
// attached) by the time asked for; the hook, when set, runs at every pump so a test can act
// "while the events are let through" (press Cancel, change a file, ...).
class MScriptedIdle final : public MIdleService {
public:
    explicit MScriptedIdle(MScriptedClock* clock = nullptr);
    ~MScriptedIdle() override;
    MScriptedIdle(const MScriptedIdle&) = delete;
    MScriptedIdle& operator=(const MScriptedIdle&) = delete;

    void SetHook(std::function<void()> hook) { m_hook = std::move(hook); }
    int Pumps() const { return m_pumps; }
    uint64_t WaitedMilliseconds() const { return m_waited; }

    void PumpPending() override;
    void PumpFor(uint32_t milliseconds) override;

private:
    MIdleService* m_previous;
    MScriptedClock* m_clock;
    std::function<void()> m_hook;
    int m_pumps = 0;
    uint64_t m_waited = 0;
};

// A clock that moves only when told. The zone is fixed (UTC unless set).
class MScriptedClock final : public MClockService {
public:
    explicit MScriptedClock(int64_t now = 946684800 /* 2000-01-01 00:00:00 UTC */,
                            uint32_t ticks = 0);
    ~MScriptedClock() override;
    MScriptedClock(const MScriptedClock&) = delete;
    MScriptedClock& operator=(const MScriptedClock&) = delete;

    void SetNow(int64_t epochSeconds) { m_nowMs = epochSeconds * 1000; }
    void SetTicks(uint32_t ticks) { m_ticks = ticks; }
    void SetZone(int32_t secondsEast, bool dst) { m_zone = MZoneInfo{secondsEast, dst}; }
    // Moves the wall clock and the tick count together.
    void AdvanceMs(uint64_t milliseconds);
    void AdvanceSeconds(int64_t seconds) { AdvanceMs(static_cast<uint64_t>(seconds) * 1000); }

    int64_t Now() override;
    MZoneInfo ZoneAt(int64_t) override { return m_zone; }
    std::tm ToLocal(int64_t epochSeconds) override;
    int64_t MakeLocal(std::tm& local) override;
    uint32_t TickCount() override { return m_ticks; }

private:
    MClockService* m_previous;
    int64_t m_nowMs;
    uint32_t m_ticks;
    MZoneInfo m_zone;
};
