#include "shell/ui/ADdeBus.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/Services.h"
#include "platform/ui/QtServices.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"
#include "shell/ACommandLine.h"
#include "shell/ADdeBusNames.h"
#include "shell/ui/AMainFrame.h"
#include "shell/ui/ATelvanApp.h"

namespace {

// The File Open command of the main window.
constexpr int kCommandFileOpen = 1209;

QString Q(const char* text) { return QString::fromUtf8(text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

bool EqualNoCase(const std::string& a, const char* b) {
    return QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The one text argument of a call, or false.
bool TextArgument(const QDBusMessage& message, std::string& text) {
    const QList<QVariant> args = message.arguments();
    if (args.size() != 1 || message.signature() != QLatin1String("s")) return false;
    text = args.first().toString().toStdString();
    return true;
}

// How long a file handed over by the desktop waits between looks for the dialog that is up
// to end.
constexpr int kOpenRetryMs = 200;

}  // namespace

bool WindowsAreBusy() {
    // The program's own event loop is the first; a dialog, a question or a menu run as a
    // command's step runs one of its own above it. A long command that pumps events holds
    // MLongCommand.
    if (MLongCommand::Running() > 0 || QThread::currentThread()->loopLevel() > 1) return true;
    // Whatever holds the keyboard while it is up, with an event loop of its own or without:
    // a menu or a field's own right-button menu or list (a popup), a dialog, a question or the
    // Locate editor (a modal window). A message that only informs holds nothing up.
    if (QApplication::activePopupWidget()) return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->isModal() && !window->property(kOnlyInformsProperty).toBool();
    });
}

// ---- the transport ----

ADdeBus::ADdeBus(ADdeServer& server, QObject* parent)
    : QDBusVirtualObject(parent),
      m_server(server),
      m_connection(QString()),
      m_watcher(new QDBusServiceWatcher(this)),
      m_busName(Q(DdeBusName(ADdeServer::kServiceName))) {
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &ADdeBus::OnClientGone);
}

ADdeBus::~ADdeBus() { Stop(); }

bool ADdeBus::Start(const QDBusConnection& connection) {
    Stop();
    m_connection = connection;
    QDBusConnectionInterface* bus = m_connection.isConnected() ? m_connection.interface() : nullptr;
    if (!bus) return false;
    if (!m_connection.registerVirtualObject(Q(kDdeObjectRoot), this, QDBusConnection::SubPath)) {
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed = bus->registerService(
        m_busName, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_connection.unregisterObject(Q(kDdeObjectRoot), QDBusConnection::UnregisterTree);
        return false;
    }
    // The account the bus daemon knows this connection by; callers are compared with it.
    const QDBusReply<uint> own = bus->serviceUid(m_connection.baseService());
    if (!own.isValid()) {
        bus->unregisterService(m_busName);
        m_connection.unregisterObject(Q(kDdeObjectRoot), QDBusConnection::UnregisterTree);
        return false;
    }
    m_ownUid = own.value();
    m_watcher->setConnection(m_connection);
    m_started = true;
    return true;
}

void ADdeBus::Stop() {
    if (!m_started) return;
    m_started = false;
    m_watcher->setWatchedServices({});
    m_connection.unregisterObject(Q(kDdeObjectRoot), QDBusConnection::UnregisterTree);
    if (QDBusConnectionInterface* bus = m_connection.interface()) bus->unregisterService(m_busName);
}

QString ADdeBus::introspect(const QString& path) const {
    std::string topic;
    if (!DdeTopicFromPath(path.toStdString(), topic)) return {};
    return QStringLiteral(
               "<interface name=\"%1\">"
               "<method name=\"Initiate\"/>"
               "<method name=\"Execute\"><arg name=\"command\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"positive\" type=\"b\" direction=\"out\"/></method>"
               "<method name=\"Request\"><arg name=\"item\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"answered\" type=\"b\" direction=\"out\"/>"
               "<arg name=\"text\" type=\"s\" direction=\"out\"/></method>"
               "<method name=\"Terminate\"/>"
               "</interface>")
        .arg(Q(kDdeInterface));
}

bool ADdeBus::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (!message.interface().isEmpty() && message.interface() != Q(kDdeInterface)) return false;
    const QString member = message.member();
    if (member != QLatin1String("Initiate") && member != QLatin1String("Execute") &&
        member != QLatin1String("Request") && member != QLatin1String("Terminate")) {
        return false;
    }
    if (!IsOwnAccount(message.service())) {
        Send(message.createErrorReply(Q(kDdeErrorAccessDenied),
                                      QStringLiteral("this program serves its own account only")));
        return true;
    }
    std::string topic;
    const bool known = DdeTopicFromPath(message.path().toStdString(), topic);
    if (member == QLatin1String("Initiate")) {
        if (!known) {
            Send(message.createErrorReply(Q(kDdeErrorUnknownTopic), message.path()));
        } else {
            Initiate(message, topic);
        }
        return true;
    }
    const bool shell = known && EqualNoCase(topic, kDdeSystemTopic);
    if (member == QLatin1String("Terminate")) {
        if (shell) {
            Send(message.createReply());
        } else {
            Terminate(message);
        }
        return true;
    }
    std::string text;
    if (!TextArgument(message, text)) {
        Send(message.createErrorReply(Q(kDdeErrorInvalidArgs),
                                      QStringLiteral("one text argument expected")));
        return true;
    }
    if (member == QLatin1String("Execute")) {
        if (shell) {
            Send(message.createReply(QVariant(ExecuteShell(text))));
        } else {
            Execute(message, text);
        }
    } else if (shell) {
        Send(message.createReply(QList<QVariant>{false, QString()}));
    } else {
        Request(message, text);
    }
    return true;
}

void ADdeBus::Initiate(const QDBusMessage& message, const std::string& topic) {
    // The shell's topic keeps no conversation.
    if (EqualNoCase(topic, kDdeSystemTopic)) {
        Send(message.createReply());
        return;
    }
    const QString client = message.service();
    if (m_server.Initiate(client.toStdString(), ADdeServer::kServiceName, topic)) {
        WatchClient(client);
        Send(message.createReply());
        // A client that left before it was watched never sends its terminate.
        QDBusConnectionInterface* bus = m_connection.interface();
        if (bus && !bus->isServiceRegistered(client).value()) OnClientGone(client);
        return;
    }
    if (m_server.HasConversation()) {
        Send(message.createErrorReply(Q(kDdeErrorBusy),
                                      QStringLiteral("another program is in a conversation")));
    } else {
        Send(message.createErrorReply(Q(kDdeErrorUnknownTopic),
                                      QStringLiteral("no such topic: %1").arg(Q(topic))));
    }
}

bool ADdeBus::IsOwnAccount(const QString& caller) const {
    // The client of the conversation was asked about when it began; a unique name is never
    // given to another connection while the bus runs.
    if (IsConversingClient(caller)) return true;
    QDBusConnectionInterface* bus = m_connection.interface();
    if (!bus || caller.isEmpty()) return false;
    const QDBusReply<uint> uid = bus->serviceUid(caller);
    return uid.isValid() && uid.value() == m_ownUid;
}

bool ADdeBus::IsConversingClient(const QString& caller) const {
    return m_server.HasConversation() && m_server.GetClient() == caller.toStdString();
}

void ADdeBus::RefuseStranger(const QDBusMessage& message) {
    if (m_server.HasConversation()) {
        Send(message.createErrorReply(Q(kDdeErrorBusy),
                                      QStringLiteral("another program is in a conversation")));
    } else {
        Send(message.createErrorReply(Q(kDdeErrorNoConversation),
                                      QStringLiteral("no conversation: call Initiate first")));
    }
}

void ADdeBus::Execute(const QDBusMessage& message, const std::string& text) {
    // The command may run a dialog; the reply is made from this copy once it has finished,
    // while the calls that arrive meanwhile are served.
    const QDBusMessage call = message;
    const ADdeExecuteResult result = m_server.Execute(call.service().toStdString(), text);
    if (!result.served) {
        RefuseStranger(call);
        return;
    }
    Send(call.createReply(QVariant(result.positive)));
}

void ADdeBus::Request(const QDBusMessage& message, const std::string& text) {
    const QDBusMessage call = message;
    const ADdeRequestResult result = m_server.Request(call.service().toStdString(), text);
    if (!result.served && !IsConversingClient(call.service())) {
        RefuseStranger(call);
        return;
    }
    // The client of the conversation asked for nothing (an empty item): it has no data, and
    // no one else is to blame.
    Send(call.createReply(QList<QVariant>{result.hasData,
                                          result.hasData ? Q(result.text.GetText()) : QString()}));
}

void ADdeBus::Terminate(const QDBusMessage& message) {
    const QString client = message.service();
    if (!m_server.HasConversation() || m_server.GetClient() != client.toStdString()) {
        RefuseStranger(message);
        return;
    }
    // The client learns that its conversation ended before the program acts on an exit it
    // asked for (which may ask the user about unsaved changes and end the program).
    Send(message.createReply());
    m_watcher->removeWatchedService(client);
    m_server.Terminate(client.toStdString());
}

bool ADdeBus::ExecuteShell(const std::string& text) {
    std::vector<ADdeShellCommand> commands;
    if (!ParseDdeShellCommands(text, commands)) return false;
    // While a dialog is up the program is in the middle of something: nothing is opened
    // under it.
    if (QApplication::activeModalWidget() || WindowsAreBusy()) return false;
    // A conversation's record buffer belongs to the open database: opening another under it
    // would send the buffer's update to the wrong database.
    if (m_server.GetRecordBuffer()) return false;
    std::vector<std::string> paths;
    for (const ADdeShellCommand& command : commands) {
        // Printing from the file manager is not offered on this desktop.
        if (!EqualNoCase(command.name, "open") || command.args.size() != 1 ||
            command.args[0].empty()) {
            return false;
        }
        paths.push_back(command.args[0]);
    }
    if (!openFile) return false;
    // The caller (a second start of the program) is told at once that the path was taken;
    // the open runs right after, and reports its own failures in this program's window.
    for (const std::string& path : paths) OpenWhenFree(path);
    return true;
}

void ADdeBus::OpenWhenFree(const std::string& path, int delayMs) {
    // A dialog that came up since (its key was waiting before this call) keeps its window:
    // the open waits until it has ended.
    QTimer::singleShot(delayMs, this, [this, path] {
        if (WindowsAreBusy()) {
            OpenWhenFree(path, kOpenRetryMs);
        } else if (openFile) {
            openFile(path);
        }
    });
}

void ADdeBus::Send(const QDBusMessage& reply) { m_connection.send(reply); }

void ADdeBus::WatchClient(const QString& name) { m_watcher->addWatchedService(name); }

void ADdeBus::OnClientGone(const QString& name) {
    m_watcher->removeWatchedService(name);
    // Its record lock is released and its record buffer dropped.
    m_server.Terminate(name.toStdString());
}

// ---- the program's frame ----

ADdeMainFrame::ADdeMainFrame(ATelvanApp& app) : m_app(app) {}

AMainFrame* ADdeMainFrame::Frame() const { return m_app.MainFrame(); }

ADdeListView* ADdeMainFrame::GetListView() { return GetDdeListView(); }

void ADdeMainFrame::SetStatusText(const char* text) {
    if (AMainFrame* frame = Frame()) frame->SetStatusText(Q(text));
}

bool ADdeMainFrame::DialNumber(const char* number) {
    // The answer is positive whatever the dial came to: the Dial dialog tells the person.
    if (AMainFrame* frame = Frame()) frame->DialNumber(Q(number));
    return true;
}

bool ADdeMainFrame::DialSelection() {
    // The program in front copies its selection first; the dial follows on the frame's timers.
    if (AMainFrame* frame = Frame()) frame->OnDialSelection();
    return true;
}

void ADdeMainFrame::HangUp() {
    if (AMainFrame* frame = Frame()) frame->HangUp();
}

bool ADdeMainFrame::OpenDatabase(const char* path) { return m_app.OpenDatabase(path, "", true); }

void ADdeMainFrame::OnFileOpen() {
    if (AMainFrame* frame = Frame()) frame->RunCommand(kCommandFileOpen);
}

std::string ADdeMainFrame::PostedMessage::Shown() const {
    if (more == 0) return text;
    MString count;
    count.Format(FindResourceString(IDS_DDE_MORE_MESSAGES), more);
    return text + "\n\n" + count.ToStdString();
}

void ADdeMainFrame::PostMessageBox(const char* text) {
    // The box comes after the command has returned, so the client has its answer first. One
    // box at a time: a script that sends thousands of such commands gets one box that counts
    // them, not thousands one after another.
    AMainFrame* frame = Frame();
    if (!frame) return;
    std::shared_ptr<PostedMessage> message = m_message;
    if (message->waiting || (message->live && message->live->IsShown())) {
        ++message->more;
        if (message->live) message->live->SetText(message->Shown());
        return;
    }
    message->text = text ? text : "";
    message->more = 0;
    message->waiting = true;
    message->live = std::make_shared<MPromptLiveText>();
    QTimer::singleShot(0, frame, [message] {
        const std::shared_ptr<MPromptLiveText> live = message->live;
        {
            // Like the messages of the script's commands, the box stays up without holding
            // anything: no event loop of its own, in which the windows would count as busy
            // and the script's next commands would be refused.
            MScriptCommand scripted;
            ShowLivePrompt(message->Shown(), MB_OK | MB_ICONEXCLAMATION, live);
        }
        message->waiting = false;
    });
}

bool ADdeMainFrame::WindowsBusy() { return WindowsAreBusy(); }

bool ADdeMainFrame::CloseFrame() {
    AMainFrame* frame = Frame();
    if (!frame) return false;
    // An end put off under a running command comes by itself once that command has returned.
    if (ProgramEndRequested()) return true;
    return frame->RequestClose();
}

void ADdeMainFrame::EndAfterRunningCommands() {
    // The window's close is put off while the command runs: the command's dialogs are closed as
    // cancelled, and the close comes again once it has returned.
    if (AMainFrame* frame = Frame()) frame->RequestClose();
}

// ---- the program's service ----

ADdeService::ADdeService(ATelvanApp& app)
    : m_frame(app), m_server(m_frame), m_bus(std::make_unique<ADdeBus>(m_server)) {
    m_server.SetCommandLineTopic(app.DdeTopic().c_str());
    ATelvanApp* application = &app;
    m_bus->openFile = [application](const std::string& path) {
        // A file handed over by the desktop ends the splash, as the recent-file entries do.
        application->RemoveSplash();
        if (AMainFrame* frame = application->MainFrame()) {
            if (frame->isMinimized()) frame->showNormal();
            frame->raise();
            frame->activateWindow();
        }
        return application->OpenDatabase(path, "", true);
    };
}

ADdeService::~ADdeService() = default;

bool ADdeService::Start() { return m_bus->Start(QDBusConnection::sessionBus()); }

// ---- handing a file to the running program ----

bool HandOverToRunningProgram(const std::vector<std::string>& words, int& exitCode) {
    const ACommandLine line = ParseCommandLine(words);
    // Only a plain path goes over; "-e", "-T" and an empty command line start a program.
    if (line.kind != ACommandLine::Kind::Path || line.path.empty() || !line.ddeTopic.empty()) {
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    const QString service = Q(DdeBusName(ADdeServer::kServiceName));
    if (!names || !names->isServiceRegistered(service).value()) return false;
    // The running program has its own working directory.
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(line.path, error);
    if (error) path = line.path;
    QDBusMessage call = QDBusMessage::createMethodCall(service, Q(DdeObjectPath(kDdeSystemTopic)),
                                                       Q(kDdeInterface), QStringLiteral("Execute"));
    call << Q(DdeShellOpenCommand(path.string()));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 15000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().toBool()) {
        exitCode = 0;
        return true;
    }
    // The program that owned the name has just gone: this start serves instead.
    if (!names->isServiceRegistered(service).value()) return false;
    std::fprintf(stderr, "orlotvn: the running program did not take %s%s%s\n", path.c_str(),
                 reply.type() == QDBusMessage::ErrorMessage ? ": " : " (it is busy with a dialog)",
                 reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage().toLocal8Bit().constData() : "");
    exitCode = 1;
    return true;
}
