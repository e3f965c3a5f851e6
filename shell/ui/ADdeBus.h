#pragma once
// The DDE server on the desktop's session bus. The service "ORLOTVN" owns the bus name
// "org.orlotvn.dde.ORLOTVN"; each topic is an object under "/org/orlotvn/dde" (see
// shell/ADdeBusNames.h). Initiate, Execute, Request and Terminate are method calls of the
// caller's connection, whose unique bus name stands for the client: only the client of the open
// conversation is served, anyone else is told the server is busy. The reply to a call leaves
// when its command has finished, including any dialog the command runs; while that dialog is up
// further calls are served. Calls arrive in every event loop the program runs, a dialog's too:
// while one is up, the commands that would change the windows under it are refused (see
// ADdeFrame::WindowsBusy). A message that only informs (a damaged file, a refused lock) does not
// hold the reply up: it stays on the screen while the client has its answer. A client that
// leaves the bus ends its conversation: its record lock is released and its record buffer
// dropped.
//
// Only programs of the account this program runs as are served, whatever the bus lets
// connect: a call from another account's connection (a system-wide or shared bus) is refused
// with the bus's "access denied" error before anything is done for it.
//
// The shell's topic "SYSTEM" needs no conversation: its "[open("path")]" opens a database in
// the running program, which is how a second start of the program hands its file over (refused
// while a dialog is up).
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "shell/ADdeServer.h"

class AMainFrame;
class ATelvanApp;
class QDBusServiceWatcher;

class ADdeBus : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit ADdeBus(ADdeServer& server, QObject* parent = nullptr);
    ~ADdeBus() override;

    // Claims the service's bus name on the connection and serves the topics. False when there
    // is no bus or another program already owns the name (nothing is served then).
    bool Start(const QDBusConnection& connection);
    void Stop();
    bool IsStarted() const { return m_started; }
    const QString& BusName() const { return m_busName; }

    // The shell's open of a database path; true when the request was taken. The default asks
    // the application object.
    std::function<bool(const std::string& path)> openFile;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void Initiate(const QDBusMessage& message, const std::string& topic);
    void Execute(const QDBusMessage& message, const std::string& text);
    void Request(const QDBusMessage& message, const std::string& text);
    void Terminate(const QDBusMessage& message);
    bool ExecuteShell(const std::string& text);
    // Opens the path handed over by the desktop once no dialog of the windows runs.
    void OpenWhenFree(const std::string& path, int delayMs = 0);
    void Send(const QDBusMessage& reply);
    // The error for a caller that is not the conversation's client.
    void RefuseStranger(const QDBusMessage& message);
    bool IsConversingClient(const QString& caller) const;
    // The caller's connection belongs to this program's account, as the bus daemon knows it.
    bool IsOwnAccount(const QString& caller) const;
    void WatchClient(const QString& name);
    void OnClientGone(const QString& name);

    ADdeServer& m_server;
    QDBusConnection m_connection;
    QDBusServiceWatcher* m_watcher;
    QString m_busName;
    // The account of this program's own connection, as the bus daemon reports it.
    uint m_ownUid = 0;
    bool m_started = false;
};

// The ADdeFrame of the program: the main window and the application object behind it; the
// List view is the one registered with SetDdeListView.
class ADdeMainFrame : public ADdeFrame {
public:
    ADdeMainFrame(ATelvanApp& app);
    ADdeListView* GetListView() override;
    void SetStatusText(const char* text) override;
    bool DialNumber(const char* number) override;
    bool DialSelection() override;
    void HangUp() override;
    bool OpenDatabase(const char* path) override;
    void OnFileOpen() override;
    void PostMessageBox(const char* text) override;
    bool CloseFrame() override;
    void EndAfterRunningCommands() override;
    bool WindowsBusy() override;

private:
    AMainFrame* Frame() const;
    ATelvanApp& m_app;
    // The one message box of unrecognized commands: those that come while it is waiting to
    // show or on the screen are counted into it. Shared with the queued call that shows it,
    // which may outlive this frame when the program ends under the box.
    struct PostedMessage {
        std::string text;  // the first message
        long more = 0;     // messages that came after it
        bool waiting = false;
        std::shared_ptr<MPromptLiveText> live;
        std::string Shown() const;
    };
    std::shared_ptr<PostedMessage> m_message = std::make_shared<PostedMessage>();
};

// The running program's DDE service: its server, its frame and its place on the session bus.
class ADdeService {
public:
    explicit ADdeService(ATelvanApp& app);
    ~ADdeService();
    // Serves on the session bus; false when there is none or another instance serves already.
    bool Start();
    ADdeServer& Server() { return m_server; }
    ADdeBus& Bus() { return *m_bus; }

private:
    ADdeMainFrame m_frame;
    ADdeServer m_server;
    std::unique_ptr<ADdeBus> m_bus;
};

// True while a dialog, a question, the Locate editor, a menu (also a field's right-button menu
// or list) or a long command of the program's windows runs, in an event loop of its own or
// without one, or holding MLongCommand: nothing may close or replace the windows then. A
// message box that only informs does not count.
bool WindowsAreBusy();

// A start of the program with one database path while another instance serves the bus hands
// the path to that instance. True when it did so: `exitCode` is then what this start ends
// with (0: the running program took the path, 1: it refused). False: this start goes on.
// `words` are the command line's words after the program's name.
bool HandOverToRunningProgram(const std::vector<std::string>& words, int& exitCode);
