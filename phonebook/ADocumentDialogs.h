#pragma once
// The dialogs that the document's File commands run. The program's windows supply them; the
// commands' own logic (questions, closing, deleting, copying, the starting folder) stays in
// the document, so it runs the same with scripted answers. A dialog that another part of the
// program supplies may be missing: the command that needs it is then disabled.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/MString.h"

class ADatabase;
class ADatabaseDoc;
class ADBFileSet;
class ADBKeyList;
class MStringArray;

// What the Import command hands its dialog: the field names offered, the code of each name
// (entry i holds i), the List window's record-access object the records go into, and the set
// that collects the new records' ids (at most kImportIdLimit).
struct AImportRequest {
    const MStringArray* names = nullptr;
    const std::vector<uint16_t>* columnMap = nullptr;
    ADatabase* database = nullptr;
    ADBKeyList* importedIds = nullptr;
};
inline constexpr int kImportIdLimit = 201;

// What the Export command hands its dialog: every field name a column may take (the export
// field table's names, then "Phone: " names with their " Ext" forms, then "Field: " names),
// the document and the List window's record-access object.
struct AExportRequest {
    const MStringArray* names = nullptr;
    ADatabaseDoc* document = nullptr;
    ADatabase* database = nullptr;
};

class ADocumentDialogs {
public:
    virtual ~ADocumentDialogs() = default;

    // The New Database dialog starting in `folder`: the chosen path and description; false
    // on Cancel.
    virtual bool ChooseNewDatabase(const MString& folder, MString& path, MString& description) = 0;
    // An open-file dialog for an existing phone database starting in `folder`, with the
    // caption of string `titleId` (0: the dialog's own); false on Cancel.
    virtual bool ChooseDatabase(int titleId, const MString& folder, uint32_t helpContext, MString& path) = 0;
    // The Save As dialog offering the file name `fileName`; false on Cancel.
    virtual bool ChooseSaveAsPath(const MString& fileName, MString& path) = 0;

    // The Integrity Test dialog on a file set (no fixing).
    virtual bool HasIntegrityTest() const { return false; }
    virtual void RunIntegrityTest(ADBFileSet& files) { (void)files; }
    // The Database Status dialog on the list database.
    virtual bool HasDatabaseStatus() const { return false; }
    virtual void RunDatabaseStatus(ADatabase& database) { (void)database; }
    // The file security dialog of a secured database for the current user.
    virtual bool HasFileSecurity() const { return false; }
    virtual void RunFileSecurity(int32_t fileId, int32_t userId) { (void)fileId; (void)userId; }
    // The Options sheet on the list database, for the current user's rights.
    virtual bool HasOptions() const { return false; }
    virtual void RunOptions(ADatabase& database) { (void)database; }
    // The Import dialog; true when it ended with its Import button.
    virtual bool HasImport() const { return false; }
    virtual bool RunImport(const AImportRequest& request) { (void)request; return false; }
    // The Hotkey & Clipboard Layouts dialog for the document.
    virtual bool HasClipboardLayouts() const { return false; }
    virtual void RunClipboardLayouts(ADatabaseDoc& document) { (void)document; }
    // Backup As (a file and whether only the selected records go) and the restore file.
    virtual bool HasBackup() const { return false; }
    virtual bool ChooseBackupFile(MString& path, bool& selectionsOnly) { (void)path; (void)selectionsOnly; return false; }
    virtual bool ChooseRestoreFile(MString& path) { (void)path; return false; }
    // The Export dialog; true when an export ran to its end.
    virtual bool HasExport() const { return false; }
    virtual bool RunExport(const AExportRequest& request) { (void)request; return false; }
    // The Choose List View dialog: it stores the choice in the database's settings and answers
    // the chosen list type (1-7), 0 when cancelled; `chosen` comes in with the categories chosen
    // before and leaves with those chosen for type 3.
    virtual bool HasChooseListView() const { return false; }
    virtual int RunChooseListView(ADatabaseDoc& document, const MStringArray& all, MStringArray& chosen) {
        (void)document; (void)all; (void)chosen;
        return 0;
    }

    // Asked by the file dialog a Choose function runs, with the name chosen, before it closes:
    // true when the name is refused (the user has been told why), and the dialog then stays
    // open with the name. A command sets it for its one choice (ANameRefusalScope); the command
    // still asks again once the dialog is gone.
    using NameRefusal = std::function<bool(const MString& path)>;
    void SetNameRefusal(NameRefusal refusal) { m_nameRefusal = std::move(refusal); }
    const NameRefusal& GetNameRefusal() const { return m_nameRefusal; }

private:
    NameRefusal m_nameRefusal;
};

// Sets the name refusal of the dialogs for as long as it lives.
class ANameRefusalScope {
public:
    ANameRefusalScope(ADocumentDialogs& dialogs, ADocumentDialogs::NameRefusal refusal) : m_dialogs(dialogs) {
        m_dialogs.SetNameRefusal(std::move(refusal));
    }
    ~ANameRefusalScope() { m_dialogs.SetNameRefusal({}); }
    ANameRefusalScope(const ANameRefusalScope&) = delete;
    ANameRefusalScope& operator=(const ANameRefusalScope&) = delete;

private:
    ADocumentDialogs& m_dialogs;
};
