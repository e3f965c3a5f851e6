/*
 * Asks a running fax program over D-Bus to let go of the modem for as long as this object lives.
 * Start opens a conversation, asks for the status and, where needed, requests idle; End, run by
 * the destructor, undoes what Start achieved. Two flags carry that between them: one for an open
 * conversation, one for a program made idle. The owner must keep the object until it has finished
 * with the port.
 */
#include "telephony/ui/AWinFaxLink.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>

#include "foundation/MIniFile.h"
#include "foundation/MString.h"
#include "platform/PrivateProfile.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"
#include "shell/ADdeBusNames.h"

namespace {

constexpr char kFaxService[] = "FAXMNG";
constexpr char kFaxTopic[] = "CONTROL";

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AWinFaxLink::AWinFaxLink() : m_bus(QDBusConnection::sessionBus()) {}

AWinFaxLink::~AWinFaxLink() { End(); }

bool AWinFaxLink::Start(const MIniFile& ini) {
    const MString section(IDS_SECTION_MODEM_SETTINGS);
    bool handOff = true;
    {
        // As the settings are now: the dial that asks acts on them.
        ProfileReadsAsTheFilesAre asTheyAre;
        handOff = ini.GetBool(section.GetText(), "WinFax", true);
    }
    if (!handOff) return true;
    if (!m_bus.isConnected() || !m_bus.interface()) return true;
    m_service = Q(DdeBusName(kFaxService));
    m_path = Q(DdeObjectPath(kFaxTopic));
    if (!m_bus.interface()->isServiceRegistered(m_service).value()) return true;

    QElapsedTimer clock;
    clock.start();
    // The calls share one limit: if Initiate took 1200 ms, Request may wait 1800 ms. The floor of
    // 1 matters once the limit is spent: at 3001 ms the difference is -1, which Qt D-Bus takes as
    // its default time-out.
    auto remaining = [&] { return std::max<int>(1, kAnswerLimitMs - static_cast<int>(clock.elapsed())); };
    auto call = [&](const char* member, const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, m_path, QString::fromLatin1(kDdeInterface),
                                                              QString::fromLatin1(member));
        message.setArguments(args);
        // Other windows go on while the fax program answers, as they would for any wait.
        return m_bus.call(message, QDBus::BlockWithGui, remaining());
    };

    // A program that does not take up the conversation is no fax program to hand off from.
    if (call("Initiate", {}).type() != QDBusMessage::ReplyMessage) return true;
    // Set before the status is known, so that a refusal further down still ends the conversation
    // with Terminate.
    m_conversing = true;

    QDBusMessage status = call("Request", {QStringLiteral("Status")});
    if (status.type() != QDBusMessage::ReplyMessage || status.arguments().size() != 2 ||
        !status.arguments().at(0).toBool()) {
        return false;
    }
    QString text = status.arguments().at(1).toString();
    // The first line end is cut out before the comparisons: "IDLE\r\n" becomes "IDLE".
    if (int at = text.indexOf(QLatin1String("\r\n")); at >= 0) text.remove(at, 2);
    if (text == QLatin1String("IDLE")) return true;
    if (text == QLatin1String("BUSY")) {
        ShowPrompt(MString(IDS_FAX_BUSY).View(), MB_OK);
        return false;
    }
    if (text != QLatin1String("ACTIVE")) return false;
    QDBusMessage idle = call("Execute", {QStringLiteral("GoIdle")});
    const bool wentIdle = idle.type() == QDBusMessage::ReplyMessage && !idle.arguments().isEmpty() &&
                          idle.arguments().at(0).toBool();
    // Only a program that confirmed going idle is told to become active again; one found idle is
    // left so.
    m_madeIdle = wentIdle;
    return wentIdle;
}

void AWinFaxLink::End() {
    if (!m_conversing) return;
    m_conversing = false;
    auto send = [&](const char* member, const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, m_path, QString::fromLatin1(kDdeInterface),
                                                              QString::fromLatin1(member));
        message.setArguments(args);
        // The answer is not needed; nothing waits for it.
        m_bus.send(message);
    };
    // GoActive has to go out while the conversation is still open, so before Terminate.
    if (m_madeIdle) send("Execute", {QStringLiteral("GoActive")});
    send("Terminate", {});
}
