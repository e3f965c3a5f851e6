#pragma once
// The real command-line DDE client (orlotvn-dde from the build) run from a test. The event loop
// runs while it does, so a server in this process can answer it; a client still running after
// `timeoutMs` is killed and its run reports exit code -1.
#include <QEventLoop>
#include <QProcess>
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

inline ClientRun RunDdeClient(const QStringList& args, int timeoutMs = 20000) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(QString::fromStdString((BinDir() / "orlotvn-dde").string()), args);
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

}  // namespace testsupport
