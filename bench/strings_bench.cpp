// Sorted MStringArray against std::set<std::string>: inserting 100,000 strings in random order
// and looking each of them up. Both run in the same process; the ratios are printed at the end.
// Then the cuts every cell written and read goes through: the cells of 100,000 records (ten
// text fields each) cut to their fields' characters and to a buffer's bytes.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/MStringArray.h"
#include "platform/TextCase.h"

namespace {

// Number of keys and also number of records. The search benchmarks compare their hit count with
// it, so the key list must hold exactly this many distinct strings.
constexpr int kCount = 100000;

// The list is built once, on the first call, and shared by the insert and search benchmarks, so
// both containers get the same strings in the same order. The fixed seed repeats that order from
// one run of the program to the next.
const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::mt19937 random(4711);
        std::vector<std::string> k;
        k.reserve(kCount);
        char buffer[64];
        for (int i = 0; i < kCount; ++i) {
            // The random hex number comes first and so decides the sort order; the index behind it
            // keeps keys distinct even when the generator repeats a number. A key is 8 + 8 + 1 + 5
            // = 22 characters, well inside the buffer, since the largest index, 99999, still has
            // five digits.
            std::snprintf(buffer, sizeof buffer, "Contact %08x %05d", static_cast<unsigned>(random()), i);
            k.emplace_back(buffer);
        }
        return k;
    }();
    return keys;
}

void FillArray(MStringArray& array) {
    array.SetSize(0, 1024);  // as list builders do before adding many elements
    for (const std::string& key : Keys()) {
        MStringHandle s(new MString(key.c_str()));
        array.Add(s.Get());
    }
}

void BM_MStringArrayInsert(benchmark::State& state) {
    for (auto _ : state) {
        MStringArrayHandle array(new MStringArray(true, true));
        FillArray(*array);
        benchmark::DoNotOptimize(array->GetSize());
        state.PauseTiming();
        // The array is let go while the clock stands, so that the time covers inserting only.
        array = MStringArrayHandle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdSetInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::set<std::string> set;
        // The temporary is built from a char pointer, as the MString on the array's side is, so
        // both sides pay for making a string per key.
        for (const std::string& key : Keys()) set.insert(std::string(key.c_str()));
        benchmark::DoNotOptimize(set.size());
        state.PauseTiming();
        // Emptied while the clock stands; the destructor at the end of the iteration then has no
        // nodes left to free on the clock.
        set.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_MStringArraySearch(benchmark::State& state) {
    MStringArray array(true, true);
    FillArray(array);
    // Probes are separate objects made before timing starts, so the loop measures lookups by text
    // and no string building.
    std::vector<MString> probes;
    probes.reserve(kCount);
    for (const std::string& key : Keys()) probes.emplace_back(key.c_str());
    for (auto _ : state) {
        long found = 0;
        // A result of 0 or more counts as found, since 0 is the first element's index.
        for (const MString& probe : probes) found += array.Find(&probe) >= 0;
        if (found != kCount) state.SkipWithError("not every key found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdSetSearch(benchmark::State& state) {
    std::set<std::string> set(Keys().begin(), Keys().end());
    std::vector<std::string> probes(Keys().begin(), Keys().end());
    for (auto _ : state) {
        long found = 0;
        // A set holds a key at most once, so count adds 0 or 1 and the sum can be checked against
        // kCount.
        for (const std::string& probe : probes) found += set.count(probe);
        if (found != kCount) state.SkipWithError("not every key found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Cells of ten fields for 100,000 records: names, streets and notes, a third of them longer
// than their field. `letters` mixes in accented letters (precomposed and with combining marks),
// Cyrillic, flags and joined emoji, at the ends that are cut too.
struct CutCell {
    std::string text;
    // One limit serves two measures in CutAll: characters for Utf8PrefixBytes and bytes for
    // Utf8FitBytes.
    size_t chars;
};

// Builds the same cells on each call with the same flag. The two flags give different texts
// throughout, not just swapped words: with `letters` off the `&&` stops before its random() call,
// so the generator's sequence is used differently.
std::vector<CutCell> Cells(bool letters) {
    static const char* const kAscii[] = {"Smith", "Johnson", "Main Street 1200", "Apartment 4B, rear entrance",
                                         "Chief Executive Officer", "Sales and marketing, region north-east"};
    // The literal of the doubled accented e is split on purpose: a hex escape takes every hex
    // digit that follows, so an "e" directly behind \x81 would be read as part of the number.
    static const char* const kLetters[] = {"M\u00fcller", "Jos\u00e9", "Ren\u00e9e", "e\xCC\x81" "e\xCC\x81",
                                           "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
                                           "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
                                           "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
                                           "o\xCC\x88\xCC\xA3"};
    // One limit per field, indexed by the field loop below, so the two must keep the same length
    // of ten.
    static const size_t kLimits[] = {29, 29, 19, 39, 49, 14, 9, 29, 49, 25};
    std::mt19937 random(99);
    std::vector<CutCell> cells;
    cells.reserve(static_cast<size_t>(kCount) * 10);
    for (int r = 0; r < kCount; ++r) {
        for (size_t f = 0; f < 10; ++f) {
            std::string text;
            // One to four words, joined by single spaces.
            const size_t words = 1 + random() % 4;
            for (size_t w = 0; w < words; ++w) {
                if (w) text += ' ';
                text += letters && random() % 3 == 0 ? kLetters[random() % std::size(kLetters)]
                                                     : kAscii[random() % std::size(kAscii)];
            }
            cells.push_back({std::move(text), kLimits[f]});
        }
    }
    return cells;
}

// The cells are built before the loop and stay unchanged, so only the cuts are timed. Summing the
// kept bytes keeps the calls from being optimized away. An item is a cell, not a cut: 1,000,000
// items per iteration stand for 2,000,000 cuts.
void CutAll(benchmark::State& state, bool letters) {
    const std::vector<CutCell> cells = Cells(letters);
    for (auto _ : state) {
        size_t kept = 0;
        for (const CutCell& c : cells) {
            kept += Utf8PrefixBytes(c.text, c.chars);
            kept += Utf8FitBytes(c.text, c.chars);
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
}

void BM_CutCellsAscii(benchmark::State& state) { CutAll(state, false); }
void BM_CutCellsLetters(benchmark::State& state) { CutAll(state, true); }

BENCHMARK(BM_MStringArrayInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSetInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MStringArraySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSetSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutCellsAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutCellsLetters)->Unit(benchmark::kMillisecond);


// Prints nothing when either benchmark has no recorded time, for instance because a filter left it
// out, or when the divisor is not positive. The ratio is ours over theirs: 30 ms against 20 ms
// prints 1.50, and a value below 1 means MStringArray was faster.
void PrintRatio(const RatioReporter& reporter, const char* what, const char* ours, const char* theirs) {
    auto a = reporter.times.find(ours);
    auto b = reporter.times.find(theirs);
    if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
    std::printf("%-8s %d strings: sorted MStringArray %.2f ms, std::set %.2f ms, ratio %.2f\n", what,
                kCount, a->second, b->second, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names are looked up as text, so they must follow any renaming of the benchmark
    // functions.
    PrintRatio(reporter, "insert", "BM_MStringArrayInsert", "BM_StdSetInsert");
    PrintRatio(reporter, "search", "BM_MStringArraySearch", "BM_StdSetSearch");
    return 0;
}
