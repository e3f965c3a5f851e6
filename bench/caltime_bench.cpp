// CalTime::Format and CalTime::Parse against strftime and strptime: 1,000,000 dates written as
// "MM/DD/YYYY HH:MM:SS" and read back. Both run in the same process on the same dates; the
// ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "foundation/CalTime.h"

namespace {

constexpr int kCount = 1000000;
// The timing loops expect 19 characters from each date under both formats: 2+1+2+1+4 for the date,
// a space, and 2+1+2+1+2 for the time. A change to one format needs the same change to the other
// and to the 19L checks.
constexpr const char* kOurFormat = "%lm/%ld/%ly %lH:%ln:%ls";
constexpr const char* kCFormat = "%m/%d/%Y %H:%M:%S";

// One date every 3,001 seconds from 1 January 1990: about 95 years of dates and times.
struct Dates {
    // The three vectors run in parallel: index i is the same moment in each.
    std::vector<CalTime> ours;
    std::vector<std::tm> theirs;
    std::vector<std::string> texts;
};

const Dates& TheDates() {
    // The static is filled on the first call and shared by the four benchmarks. main makes that
    // first call before any of them runs.
    static const Dates dates = [] {
        Dates d;
        d.ours.reserve(kCount);
        d.theirs.reserve(kCount);
        d.texts.reserve(kCount);
        CalTime t(0, 0, 0, 1, 1, 1990, 0, 0);
        for (int i = 0; i < kCount; ++i) {
            d.ours.push_back(t);
            std::tm tm{};
            tm.tm_sec = t.GetSecond();
            tm.tm_min = t.GetMinute();
            tm.tm_hour = t.GetHour();
            tm.tm_mday = t.GetDay();
            // std::tm counts months and days of the year from 0 and years from 1900, so 1 January
            // 1990 is stored as month 0, year 90, day of year 0.
            tm.tm_mon = t.GetMonth() - 1;
            tm.tm_year = t.GetYear() - 1900;
            tm.tm_wday = t.GetWeekday();
            tm.tm_yday = t.GetDayOfYear() - 1;
            d.theirs.push_back(tm);
            d.texts.push_back(t.Format(kOurFormat));
            // 3,001 seconds is 50 minutes and 1 second, so the seconds field changes at every step
            // as well as the minutes.
            t.Add(RelTime(3001));
        }
        return d;
    }();
    return dates;
}

void BM_CalTimeFormat(benchmark::State& state) {
    const Dates& d = TheDates();
    char buffer[64];
    for (auto _ : state) {
        long total = 0;
        for (const CalTime& t : d.ours) total += t.Format(buffer, sizeof buffer, kOurFormat);
        if (total != 19L * kCount) state.SkipWithError("wrong length");
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Strftime(benchmark::State& state) {
    const Dates& d = TheDates();
    char buffer[64];
    for (auto _ : state) {
        long total = 0;
        // strftime returns the length without the closing null, or 0 when the buffer is too small,
        // so a failed call leaves the total short of 19,000,000.
        for (const std::tm& tm : d.theirs) total += static_cast<long>(std::strftime(buffer, sizeof buffer, kCFormat, &tm));
        if (total != 19L * kCount) state.SkipWithError("wrong length");
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_CalTimeParse(benchmark::State& state) {
    const Dates& d = TheDates();
    for (auto _ : state) {
        long sum = 0;
        CalTime t(0, 0, 0, 1, 1, 2000, 0, 0);
        for (const std::string& text : d.texts) {
            if (!t.Parse(text, kOurFormat)) {
                state.SkipWithError("parse failed");
                break;
            }
            // Summing the days puts each parsed result to use, so the compiler can't drop the
            // work.
            sum += t.GetDay();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Strptime(benchmark::State& state) {
    const Dates& d = TheDates();
    for (auto _ : state) {
        long sum = 0;
        std::tm tm{};
        for (const std::string& text : d.texts) {
            const char* end = strptime(text.c_str(), kCFormat, &tm);
            // strptime returns null on a mismatch and otherwise points at the first character it
            // did not read. Requiring the end of the text turns down a partial match.
            if (end == nullptr || *end != 0) {
                state.SkipWithError("parse failed");
                break;
            }
            sum += tm.tm_mday;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// main looks the times up by these function names and PrintRatio labels them ms, so a new name or
// unit has to be carried over there.
BENCHMARK(BM_CalTimeFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strftime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalTimeParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strptime)->Unit(benchmark::kMillisecond);


void PrintRatio(const RatioReporter& reporter, const char* what, const char* ours, const char* theirs,
                const char* theirName) {
    auto a = reporter.times.find(ours);
    auto b = reporter.times.find(theirs);
    // Nothing is printed when either benchmark did not run, for example under a
    // --benchmark_filter, or when the divisor is not above zero.
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("%-6s %d dates: CalTime %.1f ms, %s %.1f ms, ratio %.2f\n", what, kCount, a->second, theirName,
                b->second, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TheDates();  // built once, outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatio(reporter, "format", "BM_CalTimeFormat", "BM_Strftime", "strftime");
    PrintRatio(reporter, "parse", "BM_CalTimeParse", "BM_Strptime", "strptime");
    return 0;
}
