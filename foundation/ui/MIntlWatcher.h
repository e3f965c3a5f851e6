#pragma once
// The watcher of WIN.INI: the change notice of the international settings is a change of that
// file, however it is made (the program's own writes, another program's in-place write or
// replacement by rename, the file deleted and made again). It watches the settings directory
// (a file replaced by rename is a new file, and a deleted one may come back) and the file itself
// (a write in place), folds a burst of events into one notice, and gives that notice to the core
// (WinIniIntlChanged, which re-reads the values and the calendar library's formats). A large file
// whose parse the windows did not wait for gives its notice when the parse is over. Only when a
// value the windows show differs does it broadcast intlChanged, to which every window that shows
// them connects when it is made.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <string>

#include "foundation/MWinIniIntl.h"

class MIntlWatcher : public QObject {
    Q_OBJECT
public:
    // The time within which the events of one change (an editor's truncate and write, a
    // replacement's create, rename and delete) make one notice.
    static constexpr int kBurstMs = 50;

    // The program's watcher, made at its first use as a child of the application and watching
    // the WIN.INI of the settings directory from then on.
    static MIntlWatcher& Instance();

    // Watches the WIN.INI of the settings directory as it is now (again, when the settings
    // directory was chosen anew), and gives a notice for what it holds.
    void Watch();
    // The notice now: what the file's events so far announced, without waiting for the rest of
    // their burst.
    void CheckNow();

    // How many times the windows were told of a change.
    int Broadcasts() const { return m_broadcasts; }
    // How many times the file was read for a notice.
    int Reads() const { return m_reads; }
    const std::string& WatchedFile() const { return m_file; }

signals:
    // A value of WIN.INI [Intl] that the windows show changed; the calendar library already
    // writes with the new formats.
    void intlChanged();

private:
    explicit MIntlWatcher(QObject* parent);
    ~MIntlWatcher() override;
    void OnEvent(bool aboutTheFile);
    void Notice();
    // Watches the file as it is now: a new file (by rename or re-creation) is watched anew.
    void FollowFile(const MFileStamp& stamp);

    QFileSystemWatcher m_watcher;
    QTimer m_burst;
    std::string m_file;
    MFileStamp m_stamp;
    MFileStamp m_watchedFile;
    bool m_fileTouched = false;
    int m_broadcasts = 0;
    int m_reads = 0;
};

// Calls `slot` of `receiver` after every change of the international settings, for as long as
// the receiver lives.
template <typename Receiver, typename Slot>
QMetaObject::Connection FollowIntlChanges(Receiver* receiver, Slot slot) {
    return QObject::connect(&MIntlWatcher::Instance(), &MIntlWatcher::intlChanged, receiver, slot);
}
