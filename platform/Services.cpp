/*
 * Routes the program's prompts, beeps, progress, event pumping and clock reads to whichever
 * service is installed, or to a built-in default that needs no UI. Each service has one slot, read
 * anew at every access, so an installation takes effect from the next call. The prompt functions
 * meet in AskPrompt, which builds the request or, once an end of the program has been put off,
 * answers without asking. That state is shared with the long-command count: DeferProgramEnd stores
 * what to resume, and the destructor of the last running command calls it.
 */
#include "platform/Services.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// ---- defaults for a run without a UI -------------------------------------------------------
class DefaultPrompt final : public MPromptService {
public:
    int Prompt(const MPromptRequest& request) override {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return PromptDefaultAnswer(request.style);
    }
};

class DefaultBeep final : public MBeepService {
public:
    void Beep(unsigned) override {}
};

// Cancelled() stays false, so without a UI no command is stopped through its progress display.
class DefaultProgress final : public MProgressService {
public:
    void Start(std::string_view, std::string_view, std::string_view, bool) override {}
    void SetLine(int, std::string_view) override {}
    void SetPercent(int) override {}
    bool Cancelled() override { return false; }
    void Finish() override {}
};

class DefaultIdle final : public MIdleService {
public:
    void PumpPending() override {}
    // Nothing to pump, but the wait itself is what callers time things by.
    void PumpFor(uint32_t milliseconds) override {
        if (milliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

class SystemClock final : public MClockService {
public:
    int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    MZoneInfo ZoneAt(int64_t epochSeconds) override {
        std::tm t = ToLocal(epochSeconds);
        // A negative tm_isdst means the zone does not know, which counts as no DST here.
        return MZoneInfo{static_cast<int32_t>(t.tm_gmtoff), t.tm_isdst > 0};
    }
    std::tm ToLocal(int64_t epochSeconds) override {
        std::tm out{};
        time_t t = static_cast<time_t>(epochSeconds);
        localtime_r(&t, &out);
        return out;
    }
    int64_t MakeLocal(std::tm& local) override { return static_cast<int64_t>(mktime(&local)); }
    uint32_t TickCount() override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        // Keeps the low 32 bits, so a later count may be the smaller one: from 0xFFFFFFFB to 5 the
        // unsigned difference is still 10.
        return static_cast<uint32_t>(static_cast<uint64_t>(ms));
    }
};

template <typename Service, typename Default>
struct Slot {
    Service* current = nullptr;
    // The default is built at the first access and kept for the rest of the run, even if a service
    // is installed later. The reference returned is not redirected by a later set(), so fetch it
    // again rather than keep it.
    Service& get() {
        static Default fallback;
        return current ? *current : fallback;
    }
    Service* set(Service* s) {
        Service* previous = current;
        current = s;
        return previous;
    }
};

Slot<MPromptService, DefaultPrompt> thePrompt;
Slot<MBeepService, DefaultBeep> theBeep;
Slot<MProgressService, DefaultProgress> theProgress;
Slot<MIdleService, DefaultIdle> theIdle;
Slot<MClockService, SystemClock> theClock;

int theLongCommands = 0;
// Stays true after the resume function has been taken out and called, so prompts go on being
// answered unasked until DeferProgramEnd finds no command running or ForgetProgramEnd is called.
bool theEndRequested = false;
std::function<void()> theEndResume;

}  // namespace

std::vector<int> PromptButtons(unsigned style) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        // Button sets not listed above count as a lone OK, so the list is never empty;
        // PromptDefaultAnswer relies on that when it takes the front.
        default: return {IDOK};
    }
}

int PromptDefaultAnswer(unsigned style) {
    std::vector<int> buttons = PromptButtons(style);
    // The default-button bits hold a zero-based index. MB_YESNO | MB_DEFBUTTON2 is 0x104, which
    // gives index 1 and so IDNO; with MB_DEFBUTTON3 the index 2 is past the two buttons and IDYES
    // is answered.
    size_t index = (style & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int PromptLeastAnswer(unsigned style) {
    const std::vector<int> answers = PromptButtons(style);
    // The outer loop sets the preference, not the order of the buttons: Yes/No/Cancel gives Cancel
    // although No stands before it. A lone OK matches none of the three and falls to the default.
    for (int least : {IDCANCEL, IDNO, IDABORT})
        for (int a : answers)
            if (a == least) return a;
    return PromptDefaultAnswer(style);
}

MPromptService& ThePromptService() { return thePrompt.get(); }
MPromptService* SetPromptService(MPromptService* service) { return thePrompt.set(service); }

namespace {
// Declared ahead for the callers below; the default for live may stand only here, not again at the
// definition.
int AskPrompt(std::string_view text, unsigned style, std::string_view caption, uint32_t helpContext, bool report,
              const std::shared_ptr<MPromptLiveText>& live = nullptr);
}  // namespace

int ShowPrompt(std::string_view text, unsigned style, std::string_view caption, uint32_t helpContext) {
    return AskPrompt(text, style, caption, helpContext, false);
}

int ShowReport(std::string_view text, std::string_view caption, uint32_t helpContext) {
    return AskPrompt(text, MB_OK | MB_ICONEXCLAMATION, caption, helpContext, true);
}

int ShowLivePrompt(std::string_view text, unsigned style, const std::shared_ptr<MPromptLiveText>& live) {
    return AskPrompt(text, style, {}, 0, false, live);
}

namespace {
int AskPrompt(std::string_view text, unsigned style, std::string_view caption, uint32_t helpContext, bool report,
              const std::shared_ptr<MPromptLiveText>& live) {
    if (theEndRequested) {
        // The program is ending under a command: nobody is asked, and the answer is the one
        // that does least (Cancel, No or Abort where offered). Once the end is settled
        // (MProgramEnding) the service still hears the request: the one the end's own save puts
        // in place collects the reasons a save failed, and the desktop's answers unseen.
        return PromptLeastAnswer(style);
    }
    MPromptRequest request;
    request.text = text;
    request.caption = caption.empty() ? kDefaultPromptCaption : caption;
    request.style = style;
    request.helpContext = helpContext;
    request.report = report;
    request.live = live;
    return ThePromptService().Prompt(request);
}
}  // namespace

MBeepService& TheBeepService() { return theBeep.get(); }
MBeepService* SetBeepService(MBeepService* service) { return theBeep.set(service); }
void MessageBeep(unsigned type) { TheBeepService().Beep(type); }

MProgressService& TheProgressService() { return theProgress.get(); }
MProgressService* SetProgressService(MProgressService* service) { return theProgress.set(service); }

MIdleService& TheIdleService() { return theIdle.get(); }
MIdleService* SetIdleService(MIdleService* service) { return theIdle.set(service); }

MClockService& TheClockService() { return theClock.get(); }
MClockService* SetClockService(MClockService* service) { return theClock.set(service); }

uint32_t GetTickCount() { return TheClockService().TickCount(); }

// ---- long commands and the end of the program ---------------------------------------------

MLongCommand::MLongCommand() { ++theLongCommands; }

MLongCommand::~MLongCommand() {
    // The count must drop on every path, so the decrement comes first in the condition. Nested
    // commands leave here until the outermost one ends.
    if (--theLongCommands > 0 || !theEndResume) return;
    std::function<void()> resume = std::move(theEndResume);
    // The slot is emptied before the call because resume may start another long command, whose own
    // end would otherwise find the function again, or may store a new one through DeferProgramEnd.
    // As this runs in a destructor, an exception leaving resume would terminate the program.
    theEndResume = nullptr;
    resume();
}

int MLongCommand::Running() { return theLongCommands; }

namespace {
int theScriptCommands = 0;
}  // namespace

MScriptCommand::MScriptCommand() { ++theScriptCommands; }
MScriptCommand::~MScriptCommand() { --theScriptCommands; }
bool MScriptCommand::Running() { return theScriptCommands > 0; }

bool PromptOnlyInforms(unsigned style) {
    const std::vector<int> buttons = PromptButtons(style);
    return buttons.size() == 1 && buttons[0] == IDOK;
}

namespace {
int theEndings = 0;
}  // namespace

MProgramEnding::MProgramEnding() { ++theEndings; }
MProgramEnding::~MProgramEnding() { --theEndings; }
bool MProgramEnding::Active() { return theEndings > 0; }

// Either state is enough: an end put off under a command, or one already settled and being carried
// out.
bool ProgramEndRequested() { return theEndRequested || theEndings > 0; }

// Drops only the put-off end; a living MProgramEnding still keeps ProgramEndRequested() true.
void ForgetProgramEnd() {
    theEndRequested = false;
    theEndResume = nullptr;
}

bool DeferProgramEnd(std::function<void()> resume) {
    if (theLongCommands == 0) {
        theEndRequested = false;
        theEndResume = nullptr;
        return false;
    }
    theEndRequested = true;
    // A second request during the same commands replaces the first function, so only the latest
    // one is called.
    theEndResume = std::move(resume);
    return true;
}
