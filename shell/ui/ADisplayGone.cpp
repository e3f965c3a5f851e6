#include "shell/ui/ADisplayGone.h"

#include <QApplication>
#include <QString>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

#include "database/ADatabaseUi.h"
#include "platform/Services.h"

namespace {

// The toolkit says this, on the window thread, just before it ends the process for a display
// that has gone (from its event reading, and from the X library's I/O error).
constexpr char kConnectionBroke[] = "The X11 connection broke";

QtMessageHandler thePreviousHandler = nullptr;
std::function<void()> theRescue;
bool theRescueStarted = false;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (thePreviousHandler)
        thePreviousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type != QtWarningMsg || !text.startsWith(QLatin1String(kConnectionBroke))) return;
    // Only on the window thread, which the rescue and its objects belong to (and which alone
    // touches the rescue's state), and only once the connection is really broken.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    if (!theRescue || theRescueStarted || !ADisplayGone::DisplayBroken()) return;
    theRescueStarted = true;
    std::fprintf(stderr, "orlotvn: the display went away: the Record window's edit is saved (where it can be) and "
                         "the database closed before the program ends\n");
    // Nobody can be asked, nothing shown, and no event may be let through: reading events
    // again would end the process in the middle of the rescue. No window paints or changes
    // its cursor any more: some of that goes through the X library, which ends the process
    // at once when it finds the connection broken.
    SetPromptService(nullptr);
    SetProgressService(nullptr);
    SetIdleService(nullptr);
    SetBeepService(nullptr);
    SetDatabaseUi(nullptr);
    for (QWidget* window : QApplication::topLevelWidgets()) window->setUpdatesEnabled(false);
    theRescue();
    std::fprintf(stderr, "orlotvn: the program ends without its display\n");
    std::fflush(nullptr);
    // What the toolkit's own end would go on to do next (take apart objects that threads of
    // its own and the window objects still use, with the display gone) is not waited for.
    std::_Exit(1);
}

}  // namespace

ADisplayGone::ADisplayGone(std::function<void()> rescue) {
    theRescue = std::move(rescue);
    theRescueStarted = false;
    thePreviousHandler = qInstallMessageHandler(OnToolkitMessage);
}

ADisplayGone::~ADisplayGone() {
    qInstallMessageHandler(thePreviousHandler);
    thePreviousHandler = nullptr;
    theRescue = nullptr;
}

bool ADisplayGone::DisplayBroken() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}
