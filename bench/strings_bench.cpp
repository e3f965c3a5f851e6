// Sorted MStringArray against std::set<std::string>: inserting 100,000 strings in random order
// and looking each of them up. Both run in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/MStringArray.h"

namespace {

constexpr int kCount = 100000;

const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::mt19937 random(4711);
        std::vector<std::string> k;
        k.reserve(kCount);
        char buffer[64];
        for (int i = 0; i < kCount; ++i) {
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
        array = MStringArrayHandle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StdSetInsert(benchmark::State& state) {
    for (auto _ : state) {
        std::set<std::string> set;
        for (const std::string& key : Keys()) set.insert(std::string(key.c_str()));
        benchmark::DoNotOptimize(set.size());
        state.PauseTiming();
        set.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_MStringArraySearch(benchmark::State& state) {
    MStringArray array(true, true);
    FillArray(array);
    std::vector<MString> probes;
    probes.reserve(kCount);
    for (const std::string& key : Keys()) probes.emplace_back(key.c_str());
    for (auto _ : state) {
        long found = 0;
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
        for (const std::string& probe : probes) found += set.count(probe);
        if (found != kCount) state.SkipWithError("not every key found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_MStringArrayInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSetInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MStringArraySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSetSearch)->Unit(benchmark::kMillisecond);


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
    PrintRatio(reporter, "insert", "BM_MStringArrayInsert", "BM_StdSetInsert");
    PrintRatio(reporter, "search", "BM_MStringArraySearch", "BM_StdSetSearch");
    return 0;
}
