#pragma once
// The console reporter of the benchmarks that compare two ways of doing the same work in one run:
// it shows every run as usual and keeps each benchmark's real time per iteration, so the program
// can print the ratios at the end. Of repeated runs (--benchmark_repetitions) it keeps the
// fastest: on a shared machine the others paid for someone else's work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                // Kept under the name without its repetitions.
                std::string name = run.benchmark_name();
                if (size_t at = name.find("/repeats:"); at != std::string::npos)
                    name.erase(at, name.find('/', at + 1) - at);
                auto [it, added] = times.emplace(name, run.GetAdjustedRealTime());
                if (!added) it->second = std::min(it->second, run.GetAdjustedRealTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }
};
