#pragma once
// A print server of the test's own: cupsd with its configuration, spool, logs and socket in a
// temporary folder (no system queue or setting is touched) and one cups-pdf queue, whose PDF
// files land in that folder too. The cups-pdf backend reads its settings only from the system's
// folder, so cupsd runs in a mount namespace of its own where a private settings file is laid
// over the system's one; nothing outside the namespace sees it.
//
// Needs root (the backend refuses to run otherwise) and the cups and printer-driver-cups-pdf
// packages (scripts/setup.sh). The server ends with the object, and with the test process if
// that dies first.
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

class PrivateCupsServer {
public:
    static constexpr const char* kQueue = "OrloQueue";
    // The same queue as a printer that cannot print the outer quarter inch of a Letter page.
    static constexpr const char* kEdgedQueue = "OrloEdgedQueue";

    ~PrivateCupsServer() { Stop(); }

    // Starts the server and adds the queue; false with the reason when it cannot.
    bool Start(std::string& why) {
        namespace fs = std::filesystem;
        if (geteuid() != 0) return (why = "the cups-pdf backend runs only for root"), false;
        for (const char* needed : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/backend/cups-pdf",
                                   "/etc/cups/cups-pdf.conf", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"})
            if (!fs::exists(needed)) return (why = std::string(needed) + " is missing (scripts/setup.sh)"), false;
        const fs::path root = m_dir.path();
        // The filters run as the server's user "lp": the folders must let it in.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        for (const char* sub : {"etc/ppd", "spool", "cache", "state", "log", "out", "pdf-spool"})
            fs::create_directories(root / sub);
        fs::create_directories(root / "tmp");
        ::chmod((root / "tmp").c_str(), 01777);
        const std::string r = root.string();
        m_socket = r + "/cups.sock";
        testsupport::WriteFile(root / "etc/cupsd.conf",
                               "LogLevel debug\nListen " + m_socket +
                                   "\nBrowsing No\nWebInterface No\nDefaultShared No\n"
                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
        testsupport::WriteFile(root / "etc/cups-files.conf",
                               "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r +
                                   "/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog " + r +
                                   "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                                   "/log/page_log\nPrintcap " + r + "/printcap\nSystemGroup root\n");
        testsupport::WriteFile(root / "cups-pdf.conf", "Out " + r + "/out\nAnonDirName " + r + "/out\nSpool " + r +
                                                           "/pdf-spool\nLog " + r + "/log\nGrp root\n");

        // Everything the child needs is made before fork: after it only system calls run.
        const std::string privateConf = r + "/cups-pdf.conf";
        const std::string cupsdConf = r + "/etc/cupsd.conf";
        const std::string filesConf = r + "/etc/cups-files.conf";
        const std::string log = r + "/log/cupsd.out";
        char* argv[] = {const_cast<char*>("cupsd"), const_cast<char*>("-f"), const_cast<char*>("-c"),
                        const_cast<char*>(cupsdConf.c_str()), const_cast<char*>("-s"),
                        const_cast<char*>(filesConf.c_str()), nullptr};
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid < 0) return (why = "fork failed"), false;
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(125);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            if (unshare(CLONE_NEWNS) != 0) _exit(126);
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(126);
            if (mount(privateConf.c_str(), "/etc/cups/cups-pdf.conf", nullptr, MS_BIND, nullptr) != 0) _exit(126);
            execv("/usr/sbin/cupsd", argv);
            _exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(m_socket)) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                why = "cupsd ended at once (status " + std::to_string(status) + "): " +
                      testsupport::ReadFile(root / "log/cupsd.out") + testsupport::ReadFile(root / "log/error_log");
                return false;
            }
            if (std::chrono::steady_clock::now() > end) return (why = "cupsd did not open its socket"), false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        QString out;
        if (!AddQueueOn(m_socket, kQueue, &out)) return (why = "lpadmin failed: " + out.toStdString()), false;
        // Its Letter pages (under both their names) keep a quarter inch all round.
        std::string ppd = testsupport::ReadFile("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        for (const std::string name : {"Letter/US Letter", "AnsiA/ANSI A"}) {
            const std::string whole = "*ImageableArea " + name + ": \"0 0 612 792\"";
            const size_t at = ppd.find(whole);
            if (at == std::string::npos) return (why = "the cups-pdf PPD has no page " + name), false;
            ppd.replace(at, whole.size(), "*ImageableArea " + name + ": \"18 18 594 774\"");
        }
        testsupport::WriteFile(root / "edged.ppd", ppd);
        if (!Run(QStringLiteral("lpadmin"),
                 {QStringLiteral("-p"), QString::fromLatin1(kEdgedQueue), QStringLiteral("-E"), QStringLiteral("-v"),
                  QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), QString::fromStdString((root / "edged.ppd").string()),
                  QStringLiteral("-o"), QStringLiteral("pdftops-renderer-default=pdftocairo"), QStringLiteral("-o"),
                  QStringLiteral("PageSize=Letter")},
                 &out))
            return (why = "lpadmin failed: " + out.toStdString()), false;
        return true;
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
    }

    // Adds a queue `name` like the first one to the server at `socket` (a test's second run
    // adds one to its parent's server); false with lpadmin's words in `output`.
    static bool AddQueueOn(const std::string& socket, const char* name, QString* output = nullptr) {
        // The PDF filter through cairo keeps the texts of the document readable in the file
        // the queue writes (the PostScript way turns them into unnamed glyphs).
        return RunClient(socket, QStringLiteral("lpadmin"),
                         {QStringLiteral("-p"), QString::fromLatin1(name), QStringLiteral("-E"), QStringLiteral("-v"),
                          QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                          QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"), QStringLiteral("-o"),
                          QStringLiteral("pdftops-renderer-default=pdftocairo"), QStringLiteral("-o"),
                          QStringLiteral("PageSize=Letter")},
                         output);
    }

    const std::string& Socket() const { return m_socket; }
    std::filesystem::path OutDir() const { return m_dir.path() / "out"; }
    std::string ErrorLog() const { return testsupport::ReadFile(m_dir.path() / "log/error_log"); }

    // Runs a client program of the printing system against this server.
    bool Run(const QString& program, const QStringList& args, QString* output = nullptr) const {
        return RunClient(m_socket, program, args, output);
    }
    // Makes the queue the server's default, as a desktop's printer settings do; false with what
    // lpadmin said when it cannot.
    bool MakeQueueTheDefault(std::string& why) const {
        QString out;
        if (Run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QString::fromLatin1(kQueue)}, &out)) return true;
        why = out.toStdString();
        return false;
    }

    static bool RunClient(const std::string& socket, const QString& program, const QStringList& args,
                          QString* output = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), QString::fromStdString(socket));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (output) *output = QString::fromUtf8(p.readAll());
        return ok;
    }

private:
    // The server's filters and the backend run as other accounts ("lp", "nobody").
    testsupport::TempDir m_dir{"orlotvn-cups", testsupport::Reach::EveryAccount};
    std::string m_socket;
    pid_t m_pid = -1;
};

// The PDF file the queue wrote for the next job: waits until the queue has no job left and a
// file that is not in `seen` stands in `outDir`; adds it to `seen`. Empty after a minute.
inline std::string NextQueueOutput(const std::string& socket, const std::filesystem::path& outDir,
                                   std::set<std::string>& seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        QString pending;
        PrivateCupsServer::RunClient(socket, QStringLiteral("lpstat"), {QStringLiteral("-o")}, &pending);
        if (pending.trimmed().isEmpty()) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(outDir, ec)) {
                const std::string p = entry.path().string();
                if (entry.path().extension() == ".pdf" && !seen.count(p)) {
                    seen.insert(p);
                    return p;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string();
}

// The jobs the queue `queue` of the server at `socket` has finished so far (`which`: "all"
// counts those still to print too).
inline int CompletedJobsOn(const std::string& socket, const char* queue, const char* which = "completed") {
    QString list;
    PrivateCupsServer::RunClient(socket, QStringLiteral("lpstat"),
                                 {QStringLiteral("-W"), QString::fromLatin1(which), QStringLiteral("-o"),
                                  QString::fromLatin1(queue)},
                                 &list);
    int jobs = 0;
    const QString mark = QString::fromLatin1(queue) + '-';
    for (const QString& line : list.split('\n'))
        if (line.startsWith(mark)) ++jobs;
    return jobs;
}

// Runs the hidden test `test` of this program in a second run whose printing system talks to
// `server` only, with `env` ("NAME=value") added; its wait status, after a failure of the
// test when it has not ended within five minutes.
inline int RunChildTestOnServer(const PrivateCupsServer& server, const std::string& test,
                                std::vector<std::string> env = {}) {
    env.push_back("ORLOTVN_TEST_CUPS_SERVER=" + server.Socket());
    env.push_back("ORLOTVN_TEST_CUPS_OUT=" + server.OutDir().string());
    const pid_t child = testsupport::StartChildTest(test, env);
    if (child <= 0) {
        ADD_FAILURE() << "the second run did not start";
        return -1;
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the second run did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

// The lines of the server's log that report errors.
inline std::string ServerErrors(const PrivateCupsServer& server) {
    std::string errors;
    for (const QString& line : QString::fromStdString(server.ErrorLog()).split('\n'))
        if (line.startsWith(QStringLiteral("E "))) errors += line.toStdString() + "\n";
    return errors;
}
