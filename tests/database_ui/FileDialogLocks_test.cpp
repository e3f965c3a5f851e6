// The program's file dialog looking into the folders of an open database (its tables, its main
// file's folder, the network control directory with the lock file): the listing opens none of
// the files there, and the engine's locks stay whole (another program is still refused the
// record this one holds). The other program is this test program again, started for its hidden
// child test.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <set>

#include "foundation/ui/MFileDialog.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

// The names of the files (not folders) opened in the watched folders since the watch began.
class OpenWatch {
public:
    OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool Watch(const std::string& folder) { return m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) >= 0; }
    std::set<std::string> FilesOpened() {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[16384];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR)) names.insert(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

}  // namespace

// The other program: opens the database and tries to lock the first contact; writes "locked",
// or "refused by <holder>".
TEST(FileDialogLocksChild, DISABLED_Run) {
    LocateIniFiles();
    auto engine = dbtest::StartEngine(getenv("ORLOTVN_CHILD_NET"));
    std::string out = "not opened";
    {
        ADBFileSet files(getenv("ORLOTVN_CHILD_DB"));
        ADatabase db(files);
        if (db.Open()) out = db.LockRecord(1.0) ? "locked" : "refused by " + db.GetLockOwner().ToStdString();
    }
    dbtest::StopEngine(engine);
    testsupport::WriteFile(getenv("ORLOTVN_CHILD_OUT"), out);
}

class FileDialogLocksTest : public OneContactDbTest {
protected:
    std::string OtherProgramLocking(const std::string& path) {
        const auto out = dir / "child.out";
        const pid_t child = testsupport::StartChildTest(
            "FileDialogLocksChild.DISABLED_Run",
            {"ORLOTVN_CHILD_DB=" + path, "ORLOTVN_CHILD_NET=" + netDir, "ORLOTVN_CHILD_OUT=" + out.string()});
        EXPECT_GT(child, 0);
        testsupport::WaitChild(child);
        return testsupport::ReadFile(out);
    }
};

TEST_F(FileDialogLocksTest, ListingTheFoldersOfAnOpenDatabaseOpensNoFileAndDropsNoLock) {
    ASSERT_EQ(recordId, 1.0);  // the one the other program asks for
    ASSERT_TRUE(db->LockRecord(recordId));
    ASSERT_EQ(OtherProgramLocking(path), "refused by " + SecurityUserName().ToStdString());

    const std::vector<std::string> folders = {files->GetSubDirectory().ToStdString(), dir.str(), netDir};
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(netDir) / "IDAPILCK.NET"));
    OpenWatch watch;
    for (const std::string& folder : folders) ASSERT_TRUE(watch.Watch(folder)) << folder;

    // Save As..., a look into each folder, then Cancel (Escape).
    MFileDialog dialog(false, "db", nullptr, "All files (*.*)|*.*|", nullptr);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    dialog.SetInitialDir(QString::fromStdString(dir.str()));
    const int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* shown) {
        auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        for (const std::string& folder : folders) {
            SCOPED_TRACE(folder);
            dialog.setDirectory(QString::fromStdString(folder));
            const QString canonical = QString::fromStdString(std::filesystem::canonical(folder).string());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return dialog.directory().absolutePath() == canonical && model->rowCount(model->index(canonical)) > 0; },
                5000));
            // Every entry's size, type and icon, as the list shows them.
            const QModelIndex parent = model->index(canonical);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    model->index(row, column, parent).data(Qt::DisplayRole);
                    model->index(row, column, parent).data(Qt::DecorationRole);
                }
            }
            // The model's reader looks at each entry aside: it has, once every type is shown.
            EXPECT_TRUE(uitest::WaitUntil([&] {
                for (int row = 0; row < model->rowCount(parent); ++row)
                    if (model->index(row, 2, parent).data(Qt::DisplayRole).toString().isEmpty()) return false;
                return true;
            })) << "the folder's entries were never looked at";
            EXPECT_TRUE(uitest::Drain());
        }
        uitest::Key(name, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);

    EXPECT_EQ(watch.FilesOpened(), std::set<std::string>{});
    EXPECT_EQ(OtherProgramLocking(path), "refused by " + SecurityUserName().ToStdString());
}
