// A scripting client walking the List window over the desktop bus: on a phone database of
// 100,000 contacts in name order, from the middle of the list, "[MOVENEXT(]" followed by
// "[FORMATLAYOUT([FIRST] [LAST])]" for each record, as a second bus connection of this process
// talking through a private bus daemon to the program's own DDE server (the List window's
// adapters over the real view and document). Prints the records walked per second (goal: at
// least 1,000).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchContacts.h"
#include "bench/BenchWorkspace.h"
#include "exchange/ImportFieldTable.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/ADdeListViewAdapter.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"
#include "printing/LayoutText.h"
#include "printing/RecordFieldText.h"
#include "shell/ADdeBusNames.h"
#include "shell/ui/ADdeBus.h"

extern char** environ;

namespace {

constexpr int kContacts = 100000;
// The walk starts 50,000 records in, so 2,000 steps stay well inside the 100,000 contacts.
constexpr int kWalk = 2000;

// A bus daemon of this run's own, so that the service name is free.
class PrivateBus {
public:
    ~PrivateBus() {
        // The check matters because kill with -1 would signal every process the user may signal.
        // Waiting afterwards collects the child so that it doesn't stay behind as a zombie.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Starts the daemon and returns the address it prints, or an empty string if the pipe or the
    // start fails. Reading that line also waits until the daemon has an address to offer.
    std::string Start() {
        int out[2];
        if (pipe(out) != 0) return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, and descriptor 1 is where
        // --print-address=1 sends the address.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // --nofork keeps the daemon in the process that was spawned, so m_pid is the one the
        // destructor has to stop.
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        int failed = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its own write end before reading. Otherwise a daemon that exits
        // early would never show as end of file and the read loop would hang.
        close(out[1]);
        std::string address;
        if (failed == 0) {
            char c;
            while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
        } else {
            // After a failed spawn the content of m_pid is not defined, so it is set back to the
            // value the destructor ignores.
            m_pid = -1;
        }
        close(out[0]);
        return address;
    }

private:
    pid_t m_pid = -1;
};

// The least frame the DDE server can work with: it hands out the list view, and the other commands
// do nothing or report failure.
class Frame : public ADdeFrame {
public:
    explicit Frame(ADdeListView& v) : view(v) {}
    ADdeListView* GetListView() override { return &view; }
    void SetStatusText(const char*) override {}
    bool DialNumber(const char*) override { return false; }
    bool DialSelection() override { return false; }
    void HangUp() override {}
    bool OpenDatabase(const char*) override { return false; }
    void OnFileOpen() override {}
    void PostMessageBox(const char*) override {}
    bool CloseFrame() override { return false; }
    ADdeListView& view;
};

// A call that waits without blocking the server in this process.
QDBusMessage Call(QDBusConnection& c, const char* method, const QList<QVariant>& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(DdeBusName("ORLOTVN")),
                                                    QString::fromStdString(DdeObjectPath("ORLOTVN")),
                                                    QLatin1String(kDdeInterface), QLatin1String(method));
    m.setArguments(args);
    QDBusPendingCallWatcher watcher(c.asyncCall(m));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // Client and server share this thread, so the nested loop is what lets the server receive the
    // call and answer it; a blocking call would wait for itself. The loop is skipped if the call
    // has already finished, for instance with an error.
    if (!watcher.isFinished()) loop.exec();
    return watcher.reply();
}

// True only when a normal reply arrives and its first argument is true; an error reply or an empty
// one counts as failure.
bool Execute(QDBusConnection& c, const char* command) {
    QDBusMessage reply = Call(c, "Execute", {QString::fromLatin1(command)});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().at(0).toBool();
}

// A good reply carries a success flag and then the text. Failure comes back as an empty string,
// which looks the same as an empty text, and the walk treats both as an error.
std::string Request(QDBusConnection& c, const char* item) {
    QDBusMessage reply = Call(c, "Request", {QString::fromLatin1(item)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2 ||
        !reply.arguments().at(0).toBool()) {
        return {};
    }
    return reply.arguments().at(1).toString().toStdString();
}

// Everything the walk needs, built in order of dependence: daemon, workspace, document and view,
// adapter, frame, server, bus. If a step fails, error is set and the pointers after it may stay
// null. The daemon is the first member, so it is destroyed last, after the objects that use its
// bus.
struct Setting {
    PrivateBus daemon;
    std::string address;
    std::unique_ptr<BenchWorkspace> ws;
    std::unique_ptr<ADatabaseDoc> doc;
    std::unique_ptr<ADatabaseView> view;
    std::unique_ptr<ADdeListViewAdapter> adapter;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<ADdeServer> server;
    std::unique_ptr<ADdeBus> bus;
    std::string error;

    Setting() {
        address = daemon.Start();
        if (address.empty()) {
            error = "no dbus-daemon";
            return;
        }
        ws = std::make_unique<BenchWorkspace>("orlotvn-ddebench");
        ws->rights.SetAll();
        SetListFieldTextProvider(GetRecordFieldText);
        InstallImportFieldTable();
        std::string path = CachedDatabase("names-v1", kContacts, benchcontacts::FillName);
        ClearListCache();
        doc = std::make_unique<ADatabaseDoc>();
        view = std::make_unique<ADatabaseView>();
        // The view is tied to the document before the database is opened, and the adapter made
        // later refers to this same view.
        view->OnInitialUpdate(doc.get());
        if (path.empty() || !doc->OpenDatabase(path.c_str(), nullptr, false)) {
            error = "no database";
            return;
        }
        // The server reaches the layout merge through this hook, which turns the result 1 into
        // true and anything else into false. The destructor takes the hook out again.
        SetDdeLayoutMerge([](ADatabase& db, MRecord& record, const char* layout, int size, MString& out) {
            return MergeLayoutText(&db, out, size, record, layout) == 1;
        });
        adapter = std::make_unique<ADdeListViewAdapter>(*view);
        frame = std::make_unique<Frame>(*adapter);
        server = std::make_unique<ADdeServer>(*frame);
        bus = std::make_unique<ADdeBus>(*server);
        // Qt identifies connections by name, so "server" here and "client" in BM_DdeWalk give two
        // separate connections to the one daemon.
        if (!bus->Start(QDBusConnection::connectToBus(QString::fromStdString(address), "server"))) {
            error = "the server took no bus name";
        }
    }
    ~Setting() {
        // The constructor may have returned before bus was made, hence the test. The rest is
        // released from the user to the used, because the server, frame and adapter hold
        // references to the objects they were built on.
        if (bus) bus->Stop();
        bus.reset();
        server.reset();
        SetDdeLayoutMerge(nullptr);
        adapter.reset();
        view.reset();
        doc.reset();
        ws.reset();
    }
};

// Benchmark functions receive only their state, so main passes the setting through this pointer
// for as long as the benchmarks run.
Setting* g_setting = nullptr;

void BM_DdeWalk(benchmark::State& state) {
    Setting& s = *g_setting;
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(s.address), "client");
    QDBusMessage hello = Call(client, "Initiate");
    if (hello.type() != QDBusMessage::ReplyMessage) {
        state.SkipWithError("no conversation");
        return;
    }
    double perSecond = 0;
    for (auto _ : state) {
        // Going back to the first record and moving 50,000 on gives each pass the same starting
        // point. Both commands come before the clock starts.
        if (!Execute(client, "[MOVEFIRST(]") || !Execute(client, "[MOVE(50000)]")) {
            state.SkipWithError("move");
            break;
        }
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kWalk; ++i) {
            // Each record costs two round trips over the bus, so a full pass makes 4,000 calls.
            if (!Execute(client, "[MOVENEXT(]") || Request(client, "[FORMATLAYOUT([FIRST] [LAST])]").empty()) {
                state.SkipWithError("walk");
                break;
            }
        }
        // The figure is replaced at each iteration, so the last pass is the one reported. A pass
        // of 2 seconds gives 1,000 records per second, just enough for the goal.
        perSecond = kWalk / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Call(client, "Terminate");
    state.counters["records_per_s"] = perSecond;
    std::printf("DDE walk over the bus at 100,000 contacts: %.0f records/s (goal at least 1,000: %s)\n", perSecond,
                perSecond >= 1000 ? "met" : "NOT met");
}
BENCHMARK(BM_DdeWalk)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    {
        // The inner block ends the setting while the application object still exists, since Qt's
        // event handling and the bus objects rely on it.
        Setting setting;
        g_setting = &setting;
        benchmark::RunSpecifiedBenchmarks();
        g_setting = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
