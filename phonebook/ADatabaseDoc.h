#pragma once
// ADatabaseDoc: the document of one open phone database. It opens (creating or validating)
// the database named by a path, owns its file set and the two record-access objects of the
// List window and the Record window, knows both views, and offers the record operations that
// the windows, the DDE server, printing, import, export and restore use.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/MString.h"
#include "foundation/MStringArray.h"
#include "phonebook/AListCommands.h"

class ADatabase;
class ADatabaseView;
class ADocumentDialogs;
class ADBFileSet;
class ADBKeyList;
class MRecord;

// Update hints of UpdateAllViews.
inline constexpr int kHintRebind = 0;
inline constexpr int kHintListChanged = 1;
inline constexpr int kHintRefillOnly = 16;
inline constexpr int kHintRecordsDeleted = 4;
inline constexpr int kHintPinAll = 32;
inline constexpr int kHintPinSelected = 64;
inline constexpr int kHintRecordsInserted = 256;

// What the document needs of the Record window (built by its own issue); without one the
// document answers as if the record needed no saving.
class ARecordViewLink {
public:
    virtual ~ARecordViewLink() = default;
    // The save question of the Record window; false stops the caller.
    virtual bool SaveModified() = 0;
    // The Record window's save with its prompt.
    virtual bool SaveRecordWindow() = 0;
    // Shows a record; false when it cannot be read.
    virtual bool ShowRecord(double id, bool focus) = 0;
    virtual void OnUpdate(int hint) = 0;
    // Reads the shown record again with the database's current type names (after they were
    // renamed, deleted or reordered) and offers the word lists as the settings now hold them.
    virtual void ReloadRecord() {}
    // Another program wrote to the database while this one showed it: the shown record, when it
    // is gone, is left for the previous entry of the list (unless `listSelects`: the list made a
    // selection of its own, whose record comes to the window), and one changed is read again.
    virtual void MeetOtherPrograms(bool listSelects) { (void)listSelects; }
};

// What the document needs of the main window and the application; the program's window
// installs its own, the default does nothing but forget the path's settings.
class ADocumentHost {
public:
    virtual ~ADocumentHost() = default;
    virtual void RepaintMainWindow() {}
    virtual void UpdateTitle() {}
    virtual void SetStatusText(const char* text) { (void)text; }
    // A file's path followed by `words`, shown by the rule of every shown path; the default
    // shows them as one text.
    virtual void SetStatusPathText(const std::string& path, const std::string& words) {
        SetStatusText((path + words).c_str());
    }
    // The platform's File Close handling: the document's windows go.
    virtual void CloseDocumentWindows() {}
    virtual void CloseFindDialog() {}
    // Forgets the per-database INI sections of a path.
    virtual void RemoveDatabaseSettings(const char* path);
    // A database was opened (or made and opened): it goes first in the File menu's list of
    // the databases opened last.
    virtual void AddToRecentFileList(const char* path) { (void)path; }
};

class ADatabaseDoc {
public:
    ADatabaseDoc();
    ~ADatabaseDoc();
    ADatabaseDoc(const ADatabaseDoc&) = delete;
    ADatabaseDoc& operator=(const ADatabaseDoc&) = delete;

    void SetHost(ADocumentHost* host);
    ADocumentHost& Host() { return *m_host; }

    // ---- opening and closing ----
    bool OpenDatabase(const char* path, const char* description, bool ask);
    bool LoadDatabase(const char* path, const char* description, bool ask);
    // File New: makes the database at `path` with the secondary indexes `sortFlags`, chosen
    // beforehand (ChooseNewDatabaseIndexes), in place of the database there when `replace`
    // (the user has agreed), and opens it as OpenDatabase does. The new database is made whole
    // before the open one closes or the one there goes: one that cannot be made (a full disk)
    // leaves nothing behind, and the open database open. False once the user has been told.
    bool CreateDatabase(const char* path, const char* description, int32_t sortFlags, bool replace = false);
    void CloseDatabase();
    bool IsOpen() const { return m_files != nullptr; }
    bool SaveModified();
    bool SaveRecordWindow();
    // The .db path ("" when none is open) and the description.
    MString GetDatabasePath() const;
    MString GetDescription() const;
    ADatabase* GetListDatabase() const { return m_listDb.get(); }
    ADatabase* GetRecordDatabase() const { return m_recordDb.get(); }
    ADBFileSet* GetFileSet() const { return m_files.get(); }

    // ---- views ----
    bool SetListView(ADatabaseView* view);
    bool ClearListView();
    bool SetRecordView(ARecordViewLink* view);
    bool ClearRecordView();
    ADatabaseView* GetListView() const { return m_listView; }
    void UpdateAllViews(int hint);
    // Meets, once, what other programs wrote to the database since the last look (or since it
    // was opened): the List window shows the records that are there now and the Record window
    // what stands of its record. Nothing is done, nor read beyond the tables' stamps, when
    // nobody else wrote. The windows call it between commands, never inside a question's or a
    // dialog's loop. True when something was met.
    bool MeetOtherPrograms();

    // ---- record operations ----
    bool UpdateRecord(MRecord& record, bool select);
    bool InsertRecord(MRecord& record, bool notify);
    bool DeleteRecord(MRecord& record);
    double FindMatchingRecord(MRecord& record, int* sameStamp);
    int GetListItemCount() const;
    int GetListSelCount() const;
    void GetPhoneTypeNames(MStringArray* names);
    void GetFieldTypeNames(MStringArray* names);
    int GetListViewType() const;
    bool ShowRecordInList(double id, bool select);
    bool ShowRecordInRecordWindow(double id, bool focus);
    void SelectFirstEntry();
    void SelectRecords(const ADBKeyList& ids);
    void SetCategoryListView(int sortIndex, const MStringArray& names);
    void SetIndexListView(int sortIndex, bool ascending);
    void ReloadListView(int hint);
    void UseIdleTime();
    // Reads a backup file's records into this database through the List window; false when
    // there is no List window or the file was not read to its end.
    bool RestoreFromFile(const char* path);

    // ---- commands ----
    void OnFileClose();
    void OnViewPendingCalls();

    // ---- File commands (ADatabaseDocCommands.cpp) ----
    // The dialogs the commands run; without them the commands that need one do nothing.
    void SetDialogs(ADocumentDialogs* dialogs) { m_dialogs = dialogs; }
    ADocCommandState GetCommandState() const;
    // Whether the document answers the command in this build, and its state; commands whose
    // windows are not here are left to the main window (which keeps them disabled).
    bool HandlesCommand(int id) const;
    bool IsCommandEnabled(int id) const;
    // Runs one of the document's commands when it is enabled; false when it is not the
    // document's.
    bool OnCommand(int id);
    void OnFileNew();
    void OnFileOpen();
    void OnFileSaveAs();
    void OnFileDelete();
    void OnFileRebuildIndexes();
    void OnIntegrityTest();
    void OnFileAdminister();
    void OnFileStatus();
    void OnOptions();
    void OnFileImport();
    void OnFileExport();
    void OnFileBackup();
    void OnFileRestore();
    // The end of Choose List View, after its dialog wrote the chosen type's settings: re-sorts
    // and refills for the chosen type (1-7); the categories are those chosen for type 3.
    void ApplyListViewChoice(int type, const MStringArray* categories);
    // The Choose List View command: its dialog, then the refill for the chosen type.
    bool CanChooseListView() const;
    void OnChooseListView();

    MStringArray& GetChosenCategories() { return m_categories; }

private:
    bool OrderBoth(int index, bool ascending);
    void SelectionSteps();
    bool FailOpen();
    static void InvalidName(const char* path);
    // A category renamed, merged or deleted (Options): the chosen categories of the list views,
    // those shown and those kept in the settings, follow it.
    void OnCategoryChanged(const char* oldName, const char* newName);

    ADocumentHost m_defaultHost;
    ADocumentHost* m_host = &m_defaultHost;
    std::unique_ptr<ADBFileSet> m_files;
    std::unique_ptr<ADatabase> m_listDb;
    std::unique_ptr<ADatabase> m_recordDb;
    ADatabaseView* m_listView = nullptr;
    ARecordViewLink* m_recordView = nullptr;
    MStringArray m_categories;
    ADocumentDialogs* m_dialogs = nullptr;
    // How many times a database was closed here.
    uint64_t m_closes = 0;
    // While CreateDatabase opens the database it has made.
    bool m_opensMade = false;
    // Other programs' commits to the open database's tables as last met (ADatabase::OthersStamps).
    std::vector<uint64_t> m_othersStamps;
};

// The form of a database path under which its settings are kept and by which an open database
// is recognised: absolute, with "." and ".." resolved and symbolic links followed; the letter
// case is kept. Empty for an empty path.
MString CanonicalDatabasePath(const char* path);
// True when two paths name the same database file.
bool IsSameDatabase(const char* a, const char* b);
