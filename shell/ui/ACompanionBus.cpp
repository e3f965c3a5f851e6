#include "shell/ui/ACompanionBus.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QPointer>
#include <QWidget>

#include "platform/Services.h"
#include "shell/ADdeBusNames.h"
#include "shell/ui/ADdeBus.h"

namespace {

QString CompanionText(const char* text) { return QString::fromUtf8(text); }

// The requests, named as the companion programs name them.
constexpr const char* kCompanionKillApps = "FX_KILL_APPS";
constexpr const char* kCompanionKillAll = "ORLO_KILL_KORVAND_APPS";
constexpr const char* kCompanionMenuBuild = "ORLOLAUNCHMENUBUILD";

}  // namespace

ACompanionBus::ACompanionBus(std::function<QWidget*()> mainWindow, QObject* parent)
    : QDBusVirtualObject(parent), m_mainWindow(std::move(mainWindow)), m_connection(QString()) {}

ACompanionBus::~ACompanionBus() { Stop(); }

bool ACompanionBus::Start(const QDBusConnection& connection) {
    Stop();
    m_connection = connection;
    QDBusConnectionInterface* bus = m_connection.isConnected() ? m_connection.interface() : nullptr;
    if (!bus) return false;
    // The account the bus daemon knows this connection by; callers are compared with it.
    const QDBusReply<uint> own = bus->serviceUid(m_connection.baseService());
    if (!own.isValid()) return false;
    if (!m_connection.registerVirtualObject(CompanionText(kCompanionObjectPath), this, QDBusConnection::SingleNode)) return false;
    m_ownUid = own.value();
    m_started = true;
    return true;
}

void ACompanionBus::Stop() {
    if (!m_started) return;
    m_started = false;
    m_connection.unregisterObject(CompanionText(kCompanionObjectPath));
}

bool ACompanionBus::Busy() {
    // A close is refused under a message that only informs as well: the person has not read it.
    return WindowsAreBusy() || QApplication::activeModalWidget();
}

QString ACompanionBus::introspect(const QString& path) const {
    if (path != CompanionText(kCompanionObjectPath)) return {};
    return QStringLiteral(
               "<interface name=\"%1\">"
               "<method name=\"%2\"><arg name=\"closed\" type=\"b\" direction=\"out\"/></method>"
               "<method name=\"%3\"><arg name=\"closed\" type=\"b\" direction=\"out\"/></method>"
               "<method name=\"%4\"/>"
               "</interface>")
        .arg(CompanionText(kCompanionInterface), CompanionText(kCompanionKillApps), CompanionText(kCompanionKillAll), CompanionText(kCompanionMenuBuild));
}

bool ACompanionBus::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage || message.path() != CompanionText(kCompanionObjectPath)) return false;
    if (!message.interface().isEmpty() && message.interface() != CompanionText(kCompanionInterface)) return false;
    const QString member = message.member();
    const bool close = member == CompanionText(kCompanionKillApps) || member == CompanionText(kCompanionKillAll);
    if (!close && member != CompanionText(kCompanionMenuBuild)) return false;
    // The call is answered from this copy: the close may run a question first.
    const QDBusMessage call = message;
    if (!IsOwnAccount(call.service())) {
        m_connection.send(call.createErrorReply(CompanionText(kDdeErrorAccessDenied),
                                                QStringLiteral("this program serves its own account only")));
        return true;
    }
    if (!call.arguments().isEmpty()) {
        m_connection.send(call.createErrorReply(CompanionText(kDdeErrorInvalidArgs), QStringLiteral("no arguments expected")));
        return true;
    }
    if (!close) {
        // The companion menu's rebuild: nothing of this program's changes.
        m_connection.send(call.createReply());
        return true;
    }
    if (m_closing || Busy()) {
        m_connection.send(call.createErrorReply(
            CompanionText(kCompanionErrorBusy), QStringLiteral("a dialog or a command of the program is running: ask again later")));
        return true;
    }
    const bool closed = CloseMainWindow();
    m_connection.send(call.createReply(QVariant(closed)));
    return true;
}

bool ACompanionBus::CloseMainWindow() {
    QPointer<QWidget> window = m_mainWindow ? m_mainWindow() : nullptr;
    if (!window) return true;
    m_closing = true;
    // The caller waits for the answer: a message that only informs does not hold it up.
    MScriptCommand waiting;
    // The window's own close: the Record window's save question, then the program's end.
    const bool closed = window->close();
    m_closing = false;
    return closed;
}

bool ACompanionBus::IsOwnAccount(const QString& caller) const {
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus || caller.isEmpty()) return false;
    const QDBusReply<uint> uid = bus->serviceUid(caller);
    return uid.isValid() && uid.value() == m_ownUid;
}
