#pragma once
// The few things core code needs from a user interface (asking the user, beeping, showing
// progress, letting events through while it works) and from the system clock, as small
// interfaces. The program's UI installs Qt implementations at start-up, tests install the
// scripted ones of platform/ScriptedServices.h, and a run without a UI keeps the defaults
// here: a prompt takes its default answer and writes its text to standard error.
//
// Installers take a pointer the caller keeps alive while installed (not owned) and return the
// one installed before; nullptr puts the default back.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Answers of a prompt.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Prompt style: one button set | one icon | one default button.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned MB_TYPEMASK = 0xF;

inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0xF0;

inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Beep types (MessageBeep): 0 and 0xFFFFFFFF are the plain beep, the others the icons' sounds.
inline constexpr unsigned MB_SIMPLEBEEP = 0xFFFFFFFFu;

// The caption a prompt gets when none is given.
inline constexpr std::string_view kDefaultPromptCaption = "ORLO Telvan";

// ---- prompt ------------------------------------------------------------------------------
// A message whose text may change while it is on the screen (how many like messages came
// since it appeared). The service that shows it fills in the two hooks; they stay safe to call
// once the message is gone. A service that shows nothing leaves them empty.
struct MPromptLiveText {
    std::function<bool()> shown;                    // true while the message is on the screen
    std::function<void(std::string_view)> setText;  // replaces the text shown
    bool IsShown() const { return shown && shown(); }
    void SetText(std::string_view text) const {
        if (setText) setText(text);
    }
};

struct MPromptRequest {
    std::string text;
    std::string caption;      // never empty once it reaches a service
    unsigned style = MB_OK;   // button set | icon | default button
    uint32_t helpContext = 0; // 0 = no help topic
    // A report of some length (an engine error with its details): shown, where the program
    // has one, in its message window with a scrolling text instead of a plain message box.
    bool report = false;
    // Set for a message whose text may change while it is up.
    std::shared_ptr<MPromptLiveText> live;
};

// The answers of the style's button set, left to right, and the answer of its default button
// (the first one when the default-button bits name a button the set does not have).
std::vector<int> PromptButtons(unsigned style);
int PromptDefaultAnswer(unsigned style);
// The answer of a question nobody is asked (the program ends): the one that does least,
// Cancel, No or Abort where offered, else the default.
int PromptLeastAnswer(unsigned style);

class MPromptService {
public:
    virtual ~MPromptService() = default;
    // Shows the request and answers one of PromptButtons(request.style).
    virtual int Prompt(const MPromptRequest& request) = 0;
};
MPromptService& ThePromptService();
MPromptService* SetPromptService(MPromptService* service);

// Asks through the installed service; an empty caption becomes "ORLO Telvan".
int ShowPrompt(std::string_view text, unsigned style = MB_OK, std::string_view caption = {},
               uint32_t helpContext = 0);
// Shows a report (OK and the exclamation icon) marked as one, see MPromptRequest::report.
int ShowReport(std::string_view text, std::string_view caption = {}, uint32_t helpContext = 0);
// Shows a message whose text `live` may change while it is up (see MPromptLiveText).
int ShowLivePrompt(std::string_view text, unsigned style, const std::shared_ptr<MPromptLiveText>& live);

// ---- beep --------------------------------------------------------------------------------
class MBeepService {
public:
    virtual ~MBeepService() = default;
    virtual void Beep(unsigned type) = 0;
};
MBeepService& TheBeepService();
MBeepService* SetBeepService(MBeepService* service);
void MessageBeep(unsigned type);

// ---- progress ----------------------------------------------------------------------------
// One progress display at a time: Start shows it (two text lines and a percentage bar),
// Finish takes it down. Cancelled() tells whether the user asked to stop; it is only ever
// true when the display was started with cancelAllowed.
class MProgressService {
public:
    virtual ~MProgressService() = default;
    virtual void Start(std::string_view title, std::string_view line1, std::string_view line2,
                       bool cancelAllowed) = 0;
    virtual void SetLine(int line, std::string_view text) = 0;  // line 0 or 1
    // A line that is a file's path, shown by the rule of every shown path (the lead and the
    // file's name whole, the folder's middle given up when it is too long); the default
    // shows it as a text.
    virtual void SetPathLine(int line, std::string_view path) { SetLine(line, path); }
    virtual void SetPercent(int percent) = 0;                   // 0..100
    virtual bool Cancelled() = 0;
    virtual void Finish() = 0;
};
MProgressService& TheProgressService();
MProgressService* SetProgressService(MProgressService* service);

// ---- idle --------------------------------------------------------------------------------
class MIdleService {
public:
    virtual ~MIdleService() = default;
    // Lets the events that are waiting through, then returns.
    virtual void PumpPending() = 0;
    // Keeps letting events through for `milliseconds` (0: once).
    virtual void PumpFor(uint32_t milliseconds) = 0;
    // Runs `work`, which touches no window, to its end. Where a long command lets events
    // through between its steps anyway, a service with events may run it on another thread
    // and let them through meanwhile, so that a step that waits long (a disk) holds nothing up.
    virtual void RunAside(const std::function<void()>& work) { work(); }
};
MIdleService& TheIdleService();
MIdleService* SetIdleService(MIdleService* service);

// ---- long commands and the end of the program ---------------------------------------------
// A command that lets events through while it works (a progress display, a job's dialog, a
// question, a search that pumps between steps) holds an MLongCommand for as long as it runs.
// The end of the program asked meanwhile (the main window closed, a signal) must not free the
// document or its windows under that command: the end is put off, the running commands see
// ProgramEndRequested() and end as cancelled (a question takes its Cancel or No answer, a
// dialog its Cancel), and the end is asked again once the last one has returned.
class MLongCommand {
public:
    MLongCommand();
    ~MLongCommand();
    MLongCommand(const MLongCommand&) = delete;
    MLongCommand& operator=(const MLongCommand&) = delete;
    // How many are running (nested ones count each).
    static int Running();
};

// True from a put-off end until it is asked again, and while an MProgramEnding lives: long
// commands stop at their next step and ask nothing more.
bool ProgramEndRequested();
// The end that nobody can refuse any more, from the moment the main window's close is settled
// (its question answered, or a signal that asks nothing) until the windows have gone. Nothing
// may wait for a person then: a message or a question that comes meanwhile (a refresh, a
// command's state that reads the database) is answered unseen (PromptLeastAnswer) and its
// text goes to standard error; a dialog is cancelled unseen.
class MProgramEnding {
public:
    MProgramEnding();
    ~MProgramEnding();
    MProgramEnding(const MProgramEnding&) = delete;
    MProgramEnding& operator=(const MProgramEnding&) = delete;
    static bool Active();
};
// Asked by whoever ends the program. False when no long command runs: the end goes on now,
// and any earlier put-off end is settled. Otherwise true: the end is put off and `resume` is
// called once the last running command has returned (it should post the end to the event
// loop, not carry it out inside the returning command's caller).
bool DeferProgramEnd(std::function<void()> resume);
// The window that put its end off is gone: nothing is waiting to end any more.
void ForgetProgramEnd();

// ---- commands another program waits for -------------------------------------------------
// A command sent by another program (a script on the desktop bus) holds an MScriptCommand
// while it runs; that program waits for the command's answer. A message that only informs (OK
// is its one button) must not hold that answer up until somebody at the screen, if anybody,
// closes it: the prompt service then shows it without waiting and answers OK at once, and the
// box stays up until it is closed. A question still waits, since its answer decides what the
// command does.
class MScriptCommand {
public:
    MScriptCommand();
    ~MScriptCommand();
    MScriptCommand(const MScriptCommand&) = delete;
    MScriptCommand& operator=(const MScriptCommand&) = delete;
    static bool Running();
};
// True for a style whose one button is OK: a message that asks nothing.
bool PromptOnlyInforms(unsigned style);

// ---- clock -------------------------------------------------------------------------------
struct MZoneInfo {
    int32_t secondsEast = 0;  // local time minus UTC, DST included
    bool dst = false;
};

class MClockService {
public:
    virtual ~MClockService() = default;
    // Seconds since 1 January 1970 UTC.
    virtual int64_t Now() = 0;
    // The local zone in force at `epochSeconds`.
    virtual MZoneInfo ZoneAt(int64_t epochSeconds) = 0;
    // Broken-down local time of `epochSeconds` (localtime) and back (mktime: fields out of
    // range are normalised, tm_isdst < 0 lets the zone decide). MakeLocal writes the
    // normalised fields back.
    virtual std::tm ToLocal(int64_t epochSeconds) = 0;
    virtual int64_t MakeLocal(std::tm& local) = 0;
    // Milliseconds on a monotonic clock as 32 bits; wraps after about 49.7 days, so callers
    // take unsigned differences.
    virtual uint32_t TickCount() = 0;
};
MClockService& TheClockService();
MClockService* SetClockService(MClockService* service);

uint32_t GetTickCount();
