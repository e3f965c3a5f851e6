// Another program's saves while Assign Categories or Replace All runs over a whole phone
// database of 100,000 and 1,000,000 contacts, on a busy machine: beside the run, a second
// program (this one again, started for its part) reads and saves a contact of its own every
// 100 ms (its title, every other time a telephone number too: one table file or two committed),
// and two more keep a processor each busy with a loop that never waits. The run writes
// in groups (AWriteGroup) and hands the turn over to the waiting program between two groups;
// the saving program must never fail, however long a group takes.
//
// Each run works on a fresh copy of the database, with the saver's contact added (a contact
// neither run changes: its first name holds no "First" and it has the category already). For
// each run the benchmark reports the number of saves, how many failed, the median and longest
// save, and the run's records per second; at the end every save's time is printed, run by run,
// in milliseconds, in the order they were made (a failed one marked "!").
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRunCopies.h"
#include "bench/BenchWorkspace.h"
#include "database/ADBEngine.h"
#include "database/ADatabase.h"
#include "database/APhoneRecord.h"
#include "database/AWriteGroup.h"
#include "database/MRecord.h"
#include "phonebook/AAssignCategoriesJob.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AFindOptions.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include "phonebook/AReplaceJob.h"
#include "platform/ScriptedServices.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int32_t kFirstName = 5;
constexpr auto kSaveEvery = std::chrono::milliseconds(100);

// ---- the other programs ---------------------------------------------------------------------

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

void Touch(const fs::path& p) { std::ofstream(p) << "\n"; }

// The saving program: opens the database under the same control directory, says "ready", then
// saves contact `id` (a new title each time) every kSaveEvery until "stop" appears; writes each
// save's time in milliseconds and whether it landed, then the messages it was shown.
int RunSaver(const std::string& path, double id, const std::string& net, const fs::path& signals) {
    setenv("ORLOTVN_HOME", (signals / "home").c_str(), 1);
    fs::create_directories(signals / "home");
    LocateIniFiles();
    ADBEngine engine;
    theDBEngine = &engine;
    engine.SetNetDir(net.c_str());
    if (!engine.Start() || !engine.OpenDatabase()) return 2;
    AUserRights rights;
    rights.SetAll();
    theUserRights = &rights;
    MScriptedPrompt prompt;
    std::vector<std::pair<double, bool>> saves;
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        if (!db.Open()) return 3;
        Touch(signals / "ready");
        auto next = Clock::now();
        for (int n = 0; !Exists(signals / "stop"); ++n) {
            std::this_thread::sleep_until(next);
            next += kSaveEvery;
            const auto start = Clock::now();
            MRecord r;
            r.SetIgnoreRights(1);
            bool ok = db.ReadRecord(r, id);
            if (ok) {
                // The contact row and, every other save, a telephone number: a save that
                // commits two table files as well as one that commits one.
                r.SetTitle(("Save " + std::to_string(n)).c_str());
                if (n % 2 == 1) r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, ("555-" + std::to_string(n)).c_str(), ""));
                ok = db.UpdateRecord(r);
            }
            const auto took = Clock::now() - start;
            saves.emplace_back(std::chrono::duration<double, std::milli>(took).count(), ok);
            if (Clock::now() > next) next = Clock::now();
        }
        db.Close();
    }
    std::ofstream out(signals / "saves.tmp");
    for (const auto& [ms, ok] : saves) out << ms << " " << (ok ? 1 : 0) << "\n";
    for (const std::string& text : prompt.Texts()) out << "message " << text << "\n";
    out.close();
    fs::rename(signals / "saves.tmp", signals / "saves");
    theUserRights = nullptr;
    engine.CloseDatabase();
    engine.Shutdown();
    theDBEngine = nullptr;
    return 0;
}

// A loop that keeps a processor busy, until the benchmark ends it (or ends itself).
int RunSpinner() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    volatile uint64_t x = 1;
    for (;;) x = x * 6364136223846793005ull + 1442695040888963407ull;
}

pid_t StartSelf(const std::vector<std::string>& args) {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> all = {self};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// ---- the runs ---------------------------------------------------------------------------------

RunWorkspace& TheWorkspace() {
    static RunWorkspace ws("orlotvn-turnsbench");
    return ws;
}

using Opened = OpenedDocument;

struct Saves {
    std::string run;
    std::vector<std::pair<double, bool>> times;
    std::vector<std::string> messages;
};
std::vector<Saves> g_saves;

// Runs `job` on a fresh copy with the saving program and the two busy loops beside it.
void RunBeside(benchmark::State& state, const char* tag, const std::function<int64_t(ADatabaseView&)>& job) {
    const int count = static_cast<int>(state.range(0));
    TheWorkspace().Original(count);
    MScriptedPrompt prompt;
    for (auto _ : state) {
        const std::string path = TheWorkspace().CopyOf(count, tag);
        const fs::path signals = fs::path(path).parent_path() / "saver";
        fs::create_directories(signals);
        double seconds = 0;
        int64_t records = 0;
        {
            Opened db(path);
            MRecord own;
            own.SetIgnoreRights(1);
            own.SetLastName("Saver");
            own.SetFirstName("Keep");
            own.AddCategory("Golf");
            if (!db.view.GetListDatabase()->AddRecord(own)) state.SkipWithError("the saver's contact was not added");
            char id[32];
            std::snprintf(id, sizeof id, "%.0f", own.GetId());
            const pid_t saver = StartSelf({"--saver", path, id, (TheWorkspace().dir / "net").string(), signals.string()});
            while (!Exists(signals / "ready") && saver > 0 && waitpid(saver, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const pid_t spinners[2] = {StartSelf({"--spin"}), StartSelf({"--spin"})};
            const auto start = Clock::now();
            records = job(db.view);
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            Touch(signals / "stop");
            int status = 0;
            if (saver > 0) waitpid(saver, &status, 0);
            for (pid_t spinner : spinners) {
                if (spinner <= 0) continue;
                kill(spinner, SIGKILL);
                waitpid(spinner, nullptr, 0);
            }
        }
        Saves saves{std::string(tag) + "/" + std::to_string(count), {}, {}};
        std::ifstream in(signals / "saves");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("message ", 0) == 0) {
                saves.messages.push_back(line.substr(8));
                continue;
            }
            std::istringstream fields(line);
            double ms = 0;
            int ok = 0;
            fields >> ms >> ok;
            saves.times.emplace_back(ms, ok != 0);
        }
        std::vector<double> ms;
        int failed = 0;
        for (const auto& [t, ok] : saves.times) {
            ms.push_back(t);
            failed += ok ? 0 : 1;
        }
        std::sort(ms.begin(), ms.end());
        state.counters["saves"] = static_cast<double>(ms.size());
        state.counters["failed"] = failed;
        state.counters["median_save_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
        state.counters["longest_save_ms"] = ms.empty() ? 0 : ms.back();
        state.counters["records_per_second"] = seconds > 0 ? static_cast<double>(records) / seconds : 0;
        state.SetIterationTime(seconds);
        if (ms.empty()) state.SkipWithError("the saving program saved nothing");
        g_saves.push_back(std::move(saves));
        fs::remove_all(fs::path(path).parent_path());
    }
}

void BM_AssignCategoriesBesideSaves(benchmark::State& state) {
    RunBeside(state, "assign", [&](ADatabaseView& view) -> int64_t {
        AAssignCategoriesJob job(*view.GetListDatabase(), view.GetListBox(), AAssignCategoriesJob::kEntireDatabase,
                                 {MString("Golf")});
        job.Start();
        while (job.Step()) {
        }
        if (!job.EndWrites() || job.GetChanged() != state.range(0)) state.SkipWithError("not every record was changed");
        return job.GetDone();
    });
}

void BM_ReplaceAllBesideSaves(benchmark::State& state) {
    RunBeside(state, "replace", [&](ADatabaseView& view) -> int64_t {
        AFindChoices choices;
        choices.text = "First";
        choices.fieldCode = kFirstName;
        choices.scope = AFindSpec::kEntireDatabase;
        AReplaceJob job(*view.GetListDatabase(), view.GetListBox(), BuildFindSpec(choices, false), "Given");
        job.SetReplaceAll(true);
        job.Start();
        for (;;) {
            const AReplaceJob::State s = job.GetState();
            if (s == AReplaceJob::State::Scanning) job.ScanStep();
            else if (s == AReplaceJob::State::AtMatch) job.Replace();
            else break;
        }
        if (job.GetChangedRecords() != state.range(0)) state.SkipWithError("not every record was changed");
        return job.GetProcessed();
    });
}

}  // namespace

// One run each: a run over a million contacts takes minutes. --benchmark_filter='/100000/' keeps
// to the smaller database.
BENCHMARK(BM_AssignCategoriesBesideSaves)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReplaceAllBesideSaves)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--saver") == 0)
        return RunSaver(argv[2], std::atof(argv[3]), argv[4], argv[5]);
    if (argc == 2 && std::strcmp(argv[1], "--spin") == 0) return RunSpinner();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nEvery save of the other program, in ms, in the order made (\"!\": failed):\n");
    for (const Saves& s : g_saves) {
        double longest = 0;
        int failed = 0;
        for (const auto& [ms, ok] : s.times) {
            longest = std::max(longest, ms);
            failed += ok ? 0 : 1;
        }
        std::printf("%s: %zu saves, %d failed, longest %.0f ms\n", s.run.c_str(), s.times.size(), failed, longest);
        for (size_t i = 0; i < s.times.size(); ++i) {
            std::printf("%s%.0f%s", i % 20 == 0 ? "  " : " ", s.times[i].first, s.times[i].second ? "" : "!");
            if (i % 20 == 19 || i + 1 == s.times.size()) std::printf("\n");
        }
        for (const std::string& m : s.messages) std::printf("  message: %s\n", m.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
