#pragma once
// The X display of the test program (empty when no Xvfb could start) and a second program on
// it that reads the clipboard or receives a paste.
#include <QProcess>
#include <QString>
#include <string>

namespace x11test {

extern std::string theDisplay;

// The clipboard's text as another program on the display receives it.
QString ReadClipboard();

// A text window of another program that holds the focus; Text() waits for a paste into it.
class PasteTarget {
public:
    PasteTarget();
    ~PasteTarget();
    bool IsReady() const { return m_ready; }
    // The text pasted into the window, or a null string when none came in time.
    QString Text(int timeoutMs = 10000);

private:
    QProcess m_process;
    QByteArray m_out;
    bool m_ready = false;
};

}  // namespace x11test
