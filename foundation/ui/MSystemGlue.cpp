/*
 * Starts another program and fills the clipboard, both through Qt.
 */
#include "foundation/ui/MSystemGlue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include "foundation/MDateApp.h"

bool LaunchDateApp() {
    std::vector<std::string> command = DateAppCommand();
    if (command.empty()) return false;
    QStringList arguments;
    // Element 0 is the program itself, so the arguments start at 1.
    for (size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
    return QProcess::startDetached(QString::fromStdString(command[0]), arguments);
}

bool CopyFromForegroundWindow(MIniFile*, int, int) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    if (clipboard->supportsSelection()) {
        const QString selected = clipboard->text(QClipboard::Selection);
        if (!selected.isEmpty()) {
            clipboard->setText(selected, QClipboard::Clipboard);
            return true;
        }
    }
    // Without a selection nothing is written; the result only tells whether the clipboard already
    // has text.
    return !clipboard->text(QClipboard::Clipboard).isEmpty();
}
