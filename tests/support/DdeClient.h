#pragma once
// The real command-line DDE client (orlotvn-dde from the build) run from a test. The event loop
// runs while it does, so a server in this process can answer it; a client still running after
// `timeoutMs` is killed and its run reports exit code -1. It may run as another account on a
// given bus; one that could not become that account ends with 126.
#include <grp.h>
#include <unistd.h>

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <string>

#include "tests/support/TestSupport.h"

namespace testsupport {

struct ClientRun {
    int exitCode = -1;  // -2: the client crashed
    std::string out, err;
};

// Where and as whom the client runs, when not as this process on its session bus.
struct ClientAccount {
    uid_t uid = 0;           // the account the client runs as (this process must be root)
    std::string busAddress;  // the bus it talks to
};

// Any client program run the same way (dbus-send as a companion program would, say).
inline ClientRun RunClientProgram(const QString& program, const QStringList& args, int timeoutMs = 20000,
                                  const ClientAccount* as = nullptr) {
    QProcess process;
    if (as) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(as->busAddress));
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/"));
        process.setProcessEnvironment(environment);
        const uid_t uid = as->uid;
        // In the child, before the program starts: the other account's group and user, for good.
        process.setChildProcessModifier([uid] {
            if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 || setuid(uid) != 0) _exit(126);
        });
    }
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, args);
    loop.exec();
    ClientRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

inline ClientRun RunDdeClient(const QStringList& args, int timeoutMs = 20000, const ClientAccount* as = nullptr) {
    return RunClientProgram(QString::fromStdString((BinDir() / "orlotvn-dde").string()), args, timeoutMs, as);
}

}  // namespace testsupport
