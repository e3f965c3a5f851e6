/*
 * Puts the document's file and tool dialogs on the screen as modal windows, each built on the
 * stack for one call. The file choosers differ in title, filter, start folder and help topic, then
 * share one helper that runs the dialog and hands back the path. Their answers come back through
 * reference parameters and count only when the call returns true. The remaining methods pass the
 * database objects or ids to a dialog that does its own work.
 */
#include "phonebook/ui/APhonebookDialogs.h"

#include "database/ui/ASecurityDialogs.h"
#include "foundation/ui/MFileDialog.h"
#include "phonebook/ui/AChooseListViewDialog.h"
#include "phonebook/ui/ARecordTransferDialogs.h"
#include "shell/ui/AAdminDialogs.h"
#include "shell/ui/ANewDatabaseDialog.h"
#include "shell/ui/AOptionsPropertySheet.h"
#include "database/ADBFileSet.h"
#include "platform/Services.h"
#include "platform/ui/HelpService.h"
#include "resources/resource_ids.h"
#include "foundation/ui/MResourceText.h"

namespace {

constexpr uint32_t kHelpFileNew = 2130;
constexpr uint32_t kHelpSaveAs = 3390;


// Path is untouched on cancel, but an OK with an empty name overwrites it with an empty string and
// still returns false.
bool Run(MFileDialog& dialog, MString& path, const ADocumentDialogs::NameRefusal& refusal) {
    if (refusal) {
        // The lambda keeps a reference to refusal, so it is valid only during this call: the
        // dialog must not be run again after Run returns.
        dialog.SetNameRefusal([&refusal](const QString& chosen) { return refusal(MString(chosen.toUtf8().constData())); });
    }
    if (dialog.DoModal() != IDOK) return false;
    // The chosen path keeps its letter case.
    path = MString(dialog.GetPathName().toUtf8().constData());
    return !path.IsEmpty();
}

}  // namespace

bool APhonebookDialogs::ChooseNewDatabase(const MString& folder, MString& path, MString& description) {
    ANewDatabaseDialog dialog(m_parent);
    dialog.SetInitialDir(ToQString(folder));
    dialog.SetHelpContext(kHelpFileNew, 0, HELP_CONTEXT);
    if (!Run(dialog, path, GetNameRefusal())) return false;
    // Read only after OK, so a cancelled dialog leaves the caller's description as it was.
    description = MString(dialog.m_description.toUtf8().constData());
    return true;
}

bool APhonebookDialogs::ChooseDatabase(int titleId, const MString& folder, uint32_t helpContext, MString& path) {
    MString extension(IDS_DB_EXTENSION), filter(IDS_DB_FILTER);
    MFileDialog dialog(true, extension.GetText(), "", filter.GetText(), m_parent);
    // A titleId of 0 leaves the dialog's own title in place.
    if (titleId) dialog.SetTitle(ToQString(MString(titleId)));
    dialog.SetInitialDir(ToQString(folder));
    dialog.SetHelpContext(helpContext, 0, HELP_CONTEXT);
    return Run(dialog, path, GetNameRefusal());
}

bool APhonebookDialogs::ChooseSaveAsPath(const MString& fileName, MString& path) {
    MString extension(IDS_DB_EXTENSION), filter(IDS_DB_FILTER);
    MFileDialog dialog(false, extension.GetText(), fileName.GetText(), filter.GetText(), m_parent);
    dialog.SetHelpContext(kHelpSaveAs, 0, HELP_CONTEXT);
    return Run(dialog, path, GetNameRefusal());
}

bool APhonebookDialogs::ChooseBackupFile(MString& path, bool& selectionsOnly) {
    ABackupFileDialog dialog(m_parent);
    if (!Run(dialog, path, GetNameRefusal())) return false;
    selectionsOnly = dialog.GetSelectionsOnly();
    return true;
}

bool APhonebookDialogs::ChooseRestoreFile(MString& path) {
    MFileDialog dialog(true, "tvb", "", MString(IDS_FILTER_BACKUP).GetText(), m_parent);
    dialog.SetHelpContext(3570, 0, HELP_CONTEXT);
    return Run(dialog, path, GetNameRefusal());
}

void APhonebookDialogs::RunIntegrityTest(ADBFileSet& files) {
    AIntegrityTestDialog dialog(&files, false);
    dialog.DoModal();
}

void APhonebookDialogs::RunDatabaseStatus(ADatabase& database) {
    ADatabaseStatusDialog dialog(&database, m_parent);
    dialog.DoModal();
}

void APhonebookDialogs::RunFileSecurity(int32_t fileId, int32_t userId) {
    AFileSecurityDialog dialog(m_parent, fileId, userId);
    dialog.LockFileName();
    dialog.DoModal();
}

void APhonebookDialogs::RunOptions(ADatabase& database) {
    AOptionsPropertySheet sheet(m_parent, &database, &CurrentRights());
    sheet.DoModal();
}

int APhonebookDialogs::RunChooseListView(ADatabaseDoc& document, const MStringArray& all, MStringArray& chosen) {
    AChooseListViewDialog dialog(m_parent, document, all, chosen);
    // Returns the dialog's result code, not a yes or no: compare it with IDOK instead of testing
    // for nonzero.
    return dialog.DoModal();
}
