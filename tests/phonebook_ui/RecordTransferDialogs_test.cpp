// The Restore dialog and Backup As on their real widgets: the mode chosen with a click, the
// file typed and Selections checked.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "foundation/MIniFile.h"
#include "platform/Services.h"
#include "phonebook/ui/ARecordTransferDialogs.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"

namespace {

TEST(RecordTransferDialogs, RestoreAnswersTheModeClicked) {
    struct Case {
        int radio;
        int button;
        int mode;
    };
    for (const Case& c : std::vector<Case>{{IDC_RESTORE_ADD, IDOK, 1},
                                           {IDC_RESTORE_REPLACE, IDOK, 2},
                                           {IDC_RESTORE_IGNORE, IDOK, 3},
                                           {IDC_RESTORE_IGNORE, IDCANCEL, 0}}) {
        SCOPED_TRACE(c.mode);
        int mode = uitest::RunModal([] { return RunRestoreDialog(nullptr); }, [&](QWidget* d) {
            // "Add all" is chosen at first.
            EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_RESTORE_ADD)->isChecked());
            if (c.mode == 2) uitest::SaveScreenshot(d, "restore-dialog");
            uitest::Click(d, c.radio);
            uitest::Click(d, c.button);
        });
        EXPECT_EQ(mode, c.mode);
    }
}

TEST(RecordTransferDialogs, BackupAsTakesTheFileAndTheSelectionsChoice) {
    testsupport::TempDir dir("orlotvn-backupas");
    for (bool selections : {false, true}) {
        SCOPED_TRACE(selections);
        ABackupFileDialog dialog(nullptr);
        dialog.SetInitialDir(QString::fromStdString(dir.str()));
        int result = uitest::RunModal([&] { return dialog.DoModal(); }, [&](QWidget* d) {
            EXPECT_TRUE(uitest::ControlAs<QRadioButton>(d, IDC_BACKUP_ALL)->isChecked());
            if (selections) {
                uitest::Click(d, IDC_BACKUP_SELECTIONS);
                uitest::SaveScreenshot(d, "backup-as-dialog");
            }
            auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            uitest::Type(edit, "Phones");
            uitest::Key(edit, Qt::Key_Return);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.GetSelectionsOnly(), selections);
        EXPECT_EQ(dialog.GetPathName().toStdString(), (dir / "Phones.tvb").string());
    }
}

}  // namespace
