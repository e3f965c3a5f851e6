#include "tests/exchange_ui/x11/X11Display.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace x11test {

namespace {

QString Tool() { return QString::fromStdString((testsupport::BinDir() / "orlotvn-cliptool").string()); }

void Prepare(QProcess& process) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(theDisplay));
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
}

}  // namespace

QString ReadClipboard() {
    QProcess process;
    Prepare(process);
    process.start(Tool(), {"read"});
    // This program owns the clipboard: it must answer the reader while it waits.
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) uitest::Pump(10);
    return QString::fromUtf8(process.readAllStandardOutput());
}

PasteTarget::PasteTarget() {
    Prepare(m_process);
    m_process.start(Tool(), {"target"});
    QElapsedTimer timer;
    timer.start();
    while (!m_out.contains("ready\n") && timer.elapsed() < 10000 && m_process.state() != QProcess::NotRunning) {
        uitest::Pump(10);
        m_out += m_process.readAllStandardOutput();
    }
    m_ready = m_out.contains("ready\n");
}

PasteTarget::~PasteTarget() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString PasteTarget::Text(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!m_out.contains("text:") && timer.elapsed() < timeoutMs) {
        uitest::Pump(10);
        m_out += m_process.readAllStandardOutput();
    }
    // Whatever follows arrives with the program's end.
    while (m_process.state() != QProcess::NotRunning && timer.elapsed() < timeoutMs) {
        uitest::Pump(10);
        m_out += m_process.readAllStandardOutput();
    }
    m_out += m_process.readAllStandardOutput();
    const int at = m_out.indexOf("text:");
    return at < 0 ? QString() : QString::fromUtf8(m_out.mid(at + 5));
}

}  // namespace x11test
