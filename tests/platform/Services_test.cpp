/*
 * Exercises the replaceable services behind prompts, beeps, progress, time and idle waiting.
 * Constructing a scripted object makes it the current service, so calls such as ShowPrompt,
 * MessageBeep and GetTickCount reach it, and the test then reads back what it recorded. Tests
 * without a scripted object run against the default service. Scripted objects therefore have to be
 * declared before the calls they should receive.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ScriptedServices.h"
#include "platform/Services.h"

TEST(PromptTest, DefaultAnswerFollowsButtonSetAndDefaultButton) {
    // The style combines a button set, a default-button position and an icon, and the icon has no
    // effect on the answer. For example, MB_YESNOCANCEL with MB_DEFBUTTON3 picks the third of Yes,
    // No, Cancel, giving IDCANCEL.
    struct Case {
        unsigned style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONEXCLAMATION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
        {MB_OK | MB_DEFBUTTON2, IDOK},
    };
    for (const auto& c : cases) EXPECT_EQ(PromptDefaultAnswer(c.style), c.answer) << c.style;
    EXPECT_EQ(PromptButtons(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
}

TEST(PromptTest, DefaultServiceTakesDefaultAndWritesTextToStandardError) {
    testing::internal::CaptureStderr();
    int answer = ShowPrompt("Save changes?", MB_YESNOCANCEL | MB_DEFBUTTON2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDNO);
    EXPECT_NE(err.find("Save changes?"), std::string::npos);
    // No caption was passed, so the default one is written along with the text.
    EXPECT_NE(err.find("ORLO Telvan"), std::string::npos);
}

TEST(PromptTest, ScriptedAnswersInOrderThenDefaultsCountedAsUnexpected) {
    MScriptedPrompt prompt;
    prompt.QueueAnswer(IDNO);
    prompt.QueueAnswer(IDCANCEL);
    EXPECT_EQ(ShowPrompt("one", MB_YESNO), IDNO);
    EXPECT_EQ(ShowPrompt("two", MB_OKCANCEL, "Caption", 1020), IDCANCEL);
    EXPECT_EQ(prompt.Unexpected(), 0u);
    // The queue is empty by now, so the style decides: the second button of Yes/No is No. The call
    // is counted, not failed, so a test has to check Unexpected() itself.
    EXPECT_EQ(ShowPrompt("three", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(prompt.Unexpected(), 1u);

    ASSERT_EQ(prompt.Requests().size(), 3u);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(prompt.Requests()[0].caption, "ORLO Telvan");
    EXPECT_EQ(prompt.Requests()[1].caption, "Caption");
    EXPECT_EQ(prompt.Requests()[1].helpContext, 1020u);
    EXPECT_EQ(prompt.Requests()[2].style, MB_YESNO | MB_DEFBUTTON2);
}

// Each scripted prompt puts back the service it replaced, so nested ones must end in reverse order
// of creation, as block scopes ensure.
TEST(PromptTest, ScriptedServicesNestAndRestore) {
    MPromptService* before = &ThePromptService();
    {
        MScriptedPrompt outer;
        {
            MScriptedPrompt inner;
            EXPECT_EQ(&ThePromptService(), &inner);
        }
        EXPECT_EQ(&ThePromptService(), &outer);
    }
    EXPECT_EQ(&ThePromptService(), before);
}

TEST(BeepAndProgressTest, ScriptedRecordsWhatCoreShows) {
    MScriptedBeep beep;
    MessageBeep(0);
    MessageBeep(MB_ICONEXCLAMATION);
    EXPECT_EQ(beep.Beeps(), (std::vector<unsigned>{0u, MB_ICONEXCLAMATION}));

    MScriptedProgress progress;
    // Fetch this reference after the scripted object exists; taken earlier, it would name the
    // service that was current before.
    MProgressService& p = TheProgressService();
    p.Start("Copying", "/data/a.db", "Contacts", false);
    p.SetPercent(40);
    p.SetLine(1, "Telephone numbers");
    p.SetPercent(100);
    EXPECT_TRUE(progress.Active());
    EXPECT_EQ(progress.Title(), "Copying");
    EXPECT_EQ(progress.Line(0), "/data/a.db");
    EXPECT_EQ(progress.Line(1), "Telephone numbers");
    EXPECT_EQ(progress.Percents(), (std::vector<int>{40, 100}));
    // Zero would cancel at the first question, but the false passed to Start takes precedence.
    progress.CancelAfter(0);
    EXPECT_FALSE(p.Cancelled()) << "cancelling was not allowed";
    p.Finish();
    EXPECT_FALSE(progress.Active());
}

TEST(BeepAndProgressTest, ScriptedCancelAfterCountsQuestions) {
    MScriptedProgress progress;
    // The count is set before Start and survives it. Two questions are answered no, and from the
    // third on the answer stays yes.
    progress.CancelAfter(2);
    TheProgressService().Start("Deleting", "", "", true);
    EXPECT_FALSE(TheProgressService().Cancelled());
    EXPECT_FALSE(TheProgressService().Cancelled());
    EXPECT_TRUE(TheProgressService().Cancelled());
    EXPECT_TRUE(TheProgressService().Cancelled());
}

TEST(ClockTest, TickCountIsUnsignedAndWrapsInScriptedClock) {
    // The tick count starts 0x100 below the 32-bit limit, so adding 0x200 wraps it to 0x100.
    MScriptedClock clock(1000, 0xFFFFFF00u);
    uint32_t start = GetTickCount();
    clock.AdvanceMs(0x200);
    EXPECT_EQ(GetTickCount(), 0x100u);
    // Unsigned subtraction still gives the true elapsed time across the wrap; comparing the two
    // counts directly would not.
    EXPECT_EQ(static_cast<uint32_t>(GetTickCount() - start), 0x200u);
    // 0x200 is 512 ms, less than a full second. The remainder is kept: another 500 ms makes 1012
    // and moves the clock to 1001.
    EXPECT_EQ(TheClockService().Now(), 1000);
    clock.AdvanceMs(500);
    EXPECT_EQ(TheClockService().Now(), 1001);
}

TEST(ClockTest, ScriptedZoneConvertsBothWays) {
    MScriptedClock clock;
    clock.SetZone(-5 * 3600, false);
    // 2000-01-01 00:00:00 UTC is 1999-12-31 19:00 at UTC-5.
    std::tm local = TheClockService().ToLocal(946684800);
    EXPECT_EQ(local.tm_year, 99);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 31);
    EXPECT_EQ(local.tm_hour, 19);
    std::tm overflow{};
    overflow.tm_year = 99;
    overflow.tm_mon = 11;
    overflow.tm_mday = 32;  // normalised to 1 January 2000
    overflow.tm_hour = 0;
    // Local midnight at UTC-5 is 05:00 UTC, hence the added five hours. The argument is also
    // rewritten with the normalised date.
    EXPECT_EQ(TheClockService().MakeLocal(overflow), 946684800 + 5 * 3600);
    EXPECT_EQ(overflow.tm_mon, 0);
    EXPECT_EQ(overflow.tm_mday, 1);
    EXPECT_EQ(TheClockService().ZoneAt(0).secondsEast, -5 * 3600);
}

TEST(ClockTest, SystemClockFollowsTimeZoneRules) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards the pointer is only
    // tested for null.
    std::string saved = old ? old : "";
    // POSIX zone strings count west as positive, so CET-1 is one hour east of UTC. Summer time
    // runs from the last Sunday in March to the last Sunday in October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    MClockService& c = TheClockService();
    MZoneInfo winter = c.ZoneAt(1704067200);  // 2024-01-01 UTC
    MZoneInfo summer = c.ZoneAt(1719792000);  // 2024-07-01 UTC
    EXPECT_EQ(winter.secondsEast, 3600);
    EXPECT_FALSE(winter.dst);
    EXPECT_EQ(summer.secondsEast, 7200);
    EXPECT_TRUE(summer.dst);
    std::tm t = c.ToLocal(1719792000);
    EXPECT_EQ(t.tm_hour, 2);
    EXPECT_EQ(c.MakeLocal(t), 1719792000);
    // TZ belongs to the whole process, so it is restored, or unset if it was absent. The checks
    // above use EXPECT, which continues after a failure, so this is still reached.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();

    int64_t now = c.Now();
    EXPECT_GT(now, 1700000000);  // 64-bit seconds, past 2023
    uint32_t a = c.TickCount();
    uint32_t b = c.TickCount();
    EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);
}

TEST(IdleTest, ScriptedPumpAdvancesClockAndRunsHook) {
    // The idle service keeps a pointer to the clock, so the clock is declared first and destroyed
    // last.
    MScriptedClock clock(0, 0);
    MScriptedIdle idle(&clock);
    int hookRuns = 0;
    idle.SetHook([&] { ++hookRuns; });
    TheIdleService().PumpPending();
    TheIdleService().PumpFor(250);
    // Both calls count as pumps and run the hook once each, but only PumpFor adds waiting time and
    // moves the clock, here from 0 to 250.
    EXPECT_EQ(idle.Pumps(), 2);
    EXPECT_EQ(idle.WaitedMilliseconds(), 250u);
    EXPECT_EQ(GetTickCount(), 250u);
    EXPECT_EQ(hookRuns, 2);
}
