#pragma once
// The X display of the test program (empty when no Xvfb could start) and a second program on
// it that reads the clipboard or receives a paste.
#include <QPoint>
#include <QProcess>
#include <QString>
#include <cstdint>
#include <string>

namespace x11test {

extern std::string theDisplay;

// The clipboard's text as another program on the display receives it.
QString ReadClipboard();

// A text window of another program that holds the focus; Text() waits for a paste into it.
// `instanceName`, when given, is the instance name of its WM_CLASS; `at`, when given, is
// where its 300 by 200 pixels lie on the screen.
class PasteTarget {
public:
    explicit PasteTarget(const QString& instanceName = {}, const QPoint& at = QPoint(-1, -1));
    ~PasteTarget();
    bool IsReady() const { return m_ready; }
    // The text pasted into the window, or a null string when none came in time.
    QString Text(int timeoutMs = 10000);

private:
    QProcess m_process;
    QByteArray m_out;
    bool m_ready = false;
};

// A real terminal program on the display ("xterm" or "lxterminal") running `od -c` on what is
// typed or pasted into it, holding the focus.
class TerminalTarget {
public:
    explicit TerminalTarget(const std::string& program);
    ~TerminalTarget();
    bool IsReady() const { return m_window != 0; }
    // Waits (letting this program's events through, as a selection owner must) until od has
    // printed something or `timeoutMs` has passed, then ends od's input with Ctrl+D and gives
    // all od printed.
    std::string Dump(int timeoutMs = 10000);

private:
    std::string m_dir;
    QProcess m_process;
    uint32_t m_window = 0;
};

}  // namespace x11test
