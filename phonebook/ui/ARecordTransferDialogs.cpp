/*
 * Adds a records choice to the save dialog and runs the restore dialog. The backup dialog copies
 * its radio button into a plain bool on acceptance, so the caller reads the answer without
 * touching widgets. The restore function turns the checked button into a number, and a dialog
 * whose controls could not be made counts as cancelled.
 */
#include "phonebook/ui/ARecordTransferDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

#include "foundation/MString.h"
#include "foundation/ui/MDialog.h"
#include "foundation/ui/MDialogBuilder.h"
#include "platform/Services.h"
#include "resources/resource_ids.h"

namespace {

constexpr uint32_t kHelpBackup = 3620;
constexpr uint32_t kHelpRestore = 3570;
constexpr uint32_t kHelpContextCommand = 1;

QString Q(int id) { return QString::fromUtf8(MString(id).GetText()); }

}  // namespace

ABackupFileDialog::ABackupFileDialog(QWidget* parent)
    : MFileDialog(false, "tvb", "", MString(IDS_FILTER_BACKUP).GetText(), parent) {
    SetTitle(Q(IDS_BACKUP_AS));
    SetHelpContext(kHelpBackup, 0, kHelpContextCommand);
    auto* group = new QGroupBox(QStringLiteral("Records"), this);
    auto* row = new QHBoxLayout(group);
    auto* all = new QRadioButton(QStringLiteral("&All"), group);
    m_selections = new QRadioButton(QStringLiteral("&Selections"), group);
    SetControlId(all, IDC_BACKUP_ALL);
    SetControlId(m_selections, IDC_BACKUP_SELECTIONS);
    row->addWidget(all);
    row->addWidget(m_selections);
    row->addStretch();
    // Opening selects "All"; the choice is not remembered between runs.
    all->setChecked(true);
    // rowCount() is one past the last row, so the group lands below the rows already there: a grid
    // of 4 rows gets it at index 4.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(group, grid->rowCount(), 0, 1, grid->columnCount());
}

void ABackupFileDialog::accept() {
    // Taken before the base call, so the flag is already set when the base class accepts; a
    // further OK takes it afresh.
    m_selectionsOnly = m_selections && m_selections->isChecked();
    MFileDialog::accept();
}

int RunRestoreDialog(QWidget* parent) {
    MDialog dialog(IDD_RESTORE, parent, kHelpRestore);
    if (!dialog.CreateControls()) return 0;
    if (auto* add = dialog.Item<QRadioButton>(IDC_RESTORE_ADD)) add->setChecked(true);
    if (dialog.DoModal() != IDOK) return 0;
    if (auto* r = dialog.Item<QRadioButton>(IDC_RESTORE_REPLACE); r && r->isChecked()) return 2;
    // Add is not asked for: it is the answer left when neither of the other two is checked.
    if (auto* r = dialog.Item<QRadioButton>(IDC_RESTORE_IGNORE); r && r->isChecked()) return 3;
    return 1;
}
