#include "foundation/ui/MIntlWatcher.h"

#include <QCoreApplication>
#include <QPointer>
#include <filesystem>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"

MIntlWatcher& MIntlWatcher::Instance() {
    static QPointer<MIntlWatcher> watcher;
    if (!watcher) {
        watcher = new MIntlWatcher(QCoreApplication::instance());
        watcher->Watch();
    }
    return *watcher;
}

MIntlWatcher::MIntlWatcher(QObject* parent) : QObject(parent) {
    m_burst.setSingleShot(true);
    m_burst.setInterval(kBurstMs);
    connect(&m_burst, &QTimer::timeout, this, &MIntlWatcher::Notice);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { OnEvent(true); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { OnEvent(false); });
    // A large file is parsed on a thread of its own while the windows go on with what they
    // read before: its new values are read once they are all there.
    SetProfileParsedListener([this](const std::string& path) {
        QMetaObject::invokeMethod(
            this, [this, path] {
                if (path == m_file) OnEvent(true);
            },
            Qt::QueuedConnection);
    });
}

MIntlWatcher::~MIntlWatcher() { SetProfileParsedListener({}); }

void MIntlWatcher::Watch() {
    const std::string file = theWinIni.GetFullPath();
    if (file != m_file) {
        const QStringList watched = m_watcher.files() + m_watcher.directories();
        if (!watched.isEmpty()) m_watcher.removePaths(watched);
        m_file = file;
        m_watchedFile = MFileStamp();
        if (!file.empty()) {
            const std::string directory = std::filesystem::path(file).parent_path().string();
            if (!directory.empty()) m_watcher.addPath(QString::fromStdString(directory));
        }
    }
    m_fileTouched = true;
    Notice();
}

void MIntlWatcher::CheckNow() {
    m_burst.stop();
    Notice();
}

void MIntlWatcher::OnEvent(bool aboutTheFile) {
    // Every settings file of the directory is replaced by rename at each write: the directory's
    // events mostly concern other files, which the file's stamp tells apart at the notice.
    if (aboutTheFile) m_fileTouched = true;
    if (!m_burst.isActive()) m_burst.start();
}

void MIntlWatcher::FollowFile(const MFileStamp& stamp) {
    const QString path = QString::fromStdString(m_file);
    const bool sameFile = stamp.exists && m_watchedFile.exists && stamp.device == m_watchedFile.device &&
                          stamp.inode == m_watchedFile.inode;
    if (sameFile && m_watcher.files().contains(path)) return;
    // The watch of a replaced file stays on the old one while something holds it open: it is
    // given up for the new one.
    if (m_watcher.files().contains(path)) m_watcher.removePath(path);
    m_watchedFile = MFileStamp();
    if (stamp.exists && m_watcher.addPath(path)) m_watchedFile = stamp;
}

void MIntlWatcher::Notice() {
    if (m_file != theWinIni.GetFullPath()) {
        Watch();
        return;
    }
    // The file is watched before it is read, so that a write after the reading is heard.
    FollowFile(MFileStamp::Of(m_file));
    const MFileStamp stamp = MFileStamp::Of(m_file);
    if (!m_fileTouched && stamp == m_stamp) return;
    m_fileTouched = false;
    m_stamp = stamp;
    ++m_reads;
    if (!WinIniIntlChanged()) return;
    ++m_broadcasts;
    emit intlChanged();
}
