#pragma once
// The requests that the maker's companion programs send to this one, as calls on the desktop's
// session bus. The program's bus name ("org.orlotvn.dde.ORLOTVN", the DDE service's) carries
// the object "/org/orlotvn/companion" with the interface "org.orlotvn.Companion", whose
// methods are named as the requests are:
//
//   FX_KILL_APPS() -> b             the main window closes as File Exit closes it: the Record
//   ORLO_KILL_KORVAND_APPS() -> b   window asks "Save changes?" first when a record is changed,
//                                   and a Cancel there keeps the program open; the answer
//                                   says whether the window closed
//   ORLOLAUNCHMENUBUILD()           answered, and nothing else is done
//
// Only programs of the account this program runs as are served: a caller of another account
// gets the bus's "access denied" error and nothing is done. A close never happens under
// something in progress: while a dialog or a message is up, a menu is open or a command runs
// (a search, a long list, a script's command), it is refused with the error
// "org.orlotvn.Companion.Error.Busy", and the caller may ask again later.
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <functional>

class QWidget;

inline constexpr const char* kCompanionObjectPath = "/org/orlotvn/companion";
inline constexpr const char* kCompanionInterface = "org.orlotvn.Companion";
inline constexpr const char* kCompanionErrorBusy = "org.orlotvn.Companion.Error.Busy";

class ACompanionBus : public QDBusVirtualObject {
    Q_OBJECT
public:
    // `mainWindow` gives the window a close request closes (null: none, nothing to close).
    explicit ACompanionBus(std::function<QWidget*()> mainWindow, QObject* parent = nullptr);
    ~ACompanionBus() override;

    // Serves the object on the connection (whichever names it owns). False without a bus, or
    // when the object's path is taken.
    bool Start(const QDBusConnection& connection);
    void Stop();
    bool IsStarted() const { return m_started; }

    // Whether a close now would come down on something in progress.
    static bool Busy();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool IsOwnAccount(const QString& caller) const;
    // Closes the main window through its own close; whether it closed.
    bool CloseMainWindow();

    std::function<QWidget*()> m_mainWindow;
    QDBusConnection m_connection;
    uint m_ownUid = 0;
    bool m_started = false;
    // A close request is being carried out (its question may be up).
    bool m_closing = false;
};
