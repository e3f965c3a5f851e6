// Reads of settings: a key read from the program's settings file as a start leaves it, and from
// the same file after another program added 100,000 keys the program does not use (9.8 MB). A
// file is parsed once per change of it, so a read costs the same in both; what the large file
// costs is its one parse after each change (timed here after another program's write in place)
// and each write of the program (the whole file written again and flushed to the disk). The
// windows' thread waits at most 100 ms for such a parse: what a change of a file of 5.5 million
// keys (63 MB) costs there is timed too, beside the time until its parse is over.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "platform/PrivateProfile.h"

namespace {

namespace fs = std::filesystem;

struct Files {
    std::string dir, small, large, huge;
    std::string largeText, hugeText;
    Files() {
        char pattern[] = "/tmp/orlotvn-settings-bench-XXXXXX";
        dir = ::mkdtemp(pattern) ? pattern : "/tmp";
        small = dir + "/SMALL.INI";
        large = dir + "/LARGE.INI";
        std::string text = "[ORLO Telvan]\nSampleDB=No\nLeft=1\nTop=1\nSortFlags=255\nListCacheSize=200\nMaximized=No\n"
                           "Splash560=Yes\nDatabase=/home/me/Phones.db\n\n[Recent File List]\n";
        for (int i = 1; i <= 6; ++i) text += "File" + std::to_string(i) + "=/home/me/db" + std::to_string(i) + ".db\n";
        text += "\n[/home/me/Phones.db]\nLastIndex=1\nListViewChar=L\n\n[Modem Settings]\nPort=1\nCOM1=/dev/ttyS0\n"
                "Baud=9600\nTvnModemInit=Q0E0\nWinFax=No\nPrefix=9,\nLongDistance=1\nCountryCode=1\nAreaCode=603\n\n"
                "[Dial Code Table]\n9=ABC\n\n[Salutations]\n0=Mr.\n1=Mrs.\n2=Ms.\n3=Dr.\n";
        Write(small, text);
        text += "\n[Unused Settings]\n";
        char line[128];
        for (int i = 0; i < 100000; ++i) {
            std::snprintf(line, sizeof line, "UnusedKey%06d=%s\n", i,
                          "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefgh");
            text += line;
        }
        largeText = text;
        Write(large, text);
        huge = dir + "/HUGE.INI";
    }
    // The file of 4.7 million keys (63 MB, within the bound of a file read whole), made when
    // first asked for.
    const std::string& HugeText() {
        if (hugeText.empty()) {
            hugeText = largeText;
            hugeText.reserve(64'000'000);
            hugeText += "\n[More Unused Settings]\n";
            char line[32];
            for (int i = 0; i < 4'600'000; ++i) {
                std::snprintf(line, sizeof line, "K%07d=%s\n", i, i % 2 ? "v" : "vv");
                hugeText += line;
            }
        }
        return hugeText;
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

// The settings a window reads when it opens (the Dial dialog's, say).
constexpr const char* kRead[][2] = {
    {"Modem Settings", "Port"},   {"Modem Settings", "COM1"},         {"Modem Settings", "Baud"},
    {"Modem Settings", "Prefix"}, {"Modem Settings", "LongDistance"}, {"Modem Settings", "CountryCode"},
    {"Modem Settings", "Redial"}, {"Dial Code Table", "9"},           {"ORLO Telvan", "ListCacheSize"},
    {"Salutations", "3"},
};

void ReadSettings(benchmark::State& state, const std::string& path) {
    size_t length = 0;
    for (auto _ : state)
        for (const auto& [section, key] : kRead) length += ReadProfileString(path, section, key, "").size();
    benchmark::DoNotOptimize(length);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kRead)));
}

void BM_ReadSettings_SmallFile(benchmark::State& state) { ReadSettings(state, TheFiles().small); }
void BM_ReadSettings_LargeFile(benchmark::State& state) { ReadSettings(state, TheFiles().large); }

// Another program writes the large file in place (a value of the same length: the same size),
// then the program reads a setting: one parse.
void BM_ReadAfterAChange_LargeFile(benchmark::State& state) {
    Files& files = TheFiles();
    std::string text = files.largeText;
    const size_t at = text.find("Port=1") + 5;
    const uint64_t parses = ProfileParseCount();
    for (auto _ : state) {
        state.PauseTiming();
        text[at] = text[at] == '1' ? '2' : '1';
        Files::Write(files.large, text);
        state.ResumeTiming();
        if (ReadProfileString(files.large, "Modem Settings", "Port", "") != std::string(1, text[at]))
            state.SkipWithError("the change was not read");
    }
    state.counters["parses"] = static_cast<double>(ProfileParseCount() - parses) / static_cast<double>(state.iterations());
    Files::Write(files.large, files.largeText);
}

// The program writes a setting into the large file: read, changed, written whole and flushed.
void BM_WriteSetting_LargeFile(benchmark::State& state) {
    int value = 0;
    for (auto _ : state)
        if (!WriteProfileString(TheFiles().large, "ORLO Telvan", "Left", std::to_string(++value % 2)))
            state.SkipWithError("not written");
}

// Another program writes a file in place, then a read on the windows' thread (which waits at
// most 100 ms for a parse): timed. Then, untimed, a read that waits sees the change.
void ReadAfterAChangeOnTheWindowsThread(benchmark::State& state, const std::string& path, std::string text) {
    const size_t at = text.find("Port=1") + 5;
    Files::Write(path, text);
    ReadProfileString(path, "Modem Settings", "Port", "");
    const std::chrono::milliseconds before = LimitProfileParseWait(std::chrono::milliseconds(100));
    double longestMs = 0, parseMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        text[at] = text[at] == '1' ? '2' : '1';
        Files::Write(path, text);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadProfileString(path, "Modem Settings", "Port", ""));
        const auto read = std::chrono::steady_clock::now();
        state.PauseTiming();
        LimitProfileParseWait(kProfileWaitUnlimited);
        const bool seen = ReadProfileString(path, "Modem Settings", "Port", "") == std::string(1, text[at]);
        LimitProfileParseWait(std::chrono::milliseconds(100));
        const auto parsed = std::chrono::steady_clock::now();
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(read - began).count());
        parseMs += std::chrono::duration<double, std::milli>(parsed - began).count();
        state.ResumeTiming();
        if (!seen) {
            state.SkipWithError("the change was not read");
            break;
        }
    }
    LimitProfileParseWait(before);
    state.counters["longest_read_ms"] = longestMs;
    state.counters["until_parsed_ms"] = parseMs / static_cast<double>(state.iterations());
}

void BM_ReadAfterAChangeOnTheWindowsThread_LargeFile(benchmark::State& state) {
    ReadAfterAChangeOnTheWindowsThread(state, TheFiles().large, TheFiles().largeText);
    Files::Write(TheFiles().large, TheFiles().largeText);
}
void BM_ReadAfterAChangeOnTheWindowsThread_HugeFile(benchmark::State& state) {
    ReadAfterAChangeOnTheWindowsThread(state, TheFiles().huge, TheFiles().HugeText());
}

BENCHMARK(BM_ReadSettings_SmallFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSettings_LargeFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadAfterAChange_LargeFile)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSetting_LargeFile)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAfterAChangeOnTheWindowsThread_LargeFile)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAfterAChangeOnTheWindowsThread_HugeFile)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto small = reporter.times.find("BM_ReadSettings_SmallFile");
    auto large = reporter.times.find("BM_ReadSettings_LargeFile");
    if (small != reporter.times.end() && large != reporter.times.end() && small->second > 0)
        std::printf("%zu settings read from a file of 100,000 unused keys (9.8 MB): %.1f us, from a small file %.1f us, "
                    "ratio %.2f\n",
                    std::size(kRead), large->second, small->second, large->second / small->second);
    return 0;
}
