#pragma once
// ADBFileSet: the files of one phone database. The main file (".db", any letter case) is the
// header table; beside it a sub-directory named like the main file without its last extension
// holds the contact table and the six detail tables. The file set creates a database, checks
// one before it is opened (presence, version, signature, rights, password), upgrades older
// ones, tells the user's access, and copies, deletes and rebuilds whole databases.
//
// Naming a file set never touches the disk nor the rights in force; only Create and CopyTo make
// directories, and only Validate (before an open) sets the rights.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/MString.h"

class AUserRights;

// Secondary-index bits of "SortFlags", in the order of the Select Indexes choice.
inline constexpr int32_t kSortFlagsDefault = 0xEFFF;

class ADBFileSet {
public:
    static constexpr int16_t kVersion = 560;

    ADBFileSet(const char* path, const char* description = nullptr);
    ADBFileSet(const ADBFileSet&) = delete;
    ADBFileSet& operator=(const ADBFileSet&) = delete;
    virtual ~ADBFileSet();

    void SetPath(const char* path);
    void SetDescription(const char* text) { m_description = text; }
    const MString& GetDescription() const { return m_description; }
    const MString& GetPath() const { return m_path; }
    const MString& GetSubDirectoryName() const { return m_subDirectoryName; }
    // The sub-directory with a trailing '/'.
    const MString& GetSubDirectory() const { return m_subDirectory; }
    const MString& GetContactsPath() const { return m_contacts; }
    const MString& GetPhonePath() const { return m_phones; }
    const MString& GetCategoryLinkPath() const { return m_categoryLinks; }
    const MString& GetCategoryPath() const { return m_categories; }
    const MString& GetPhoneTypePath() const { return m_phoneTypes; }
    const MString& GetFieldPath() const { return m_fields; }
    const MString& GetFieldTypePath() const { return m_fieldTypes; }
    bool LastCallOk() const { return m_lastCallOk; }

    bool Exists() const;
    // CheckDatabaseAccess for this database.
    bool CheckAccess() const;
    // Checks the database before it is opened and sets the rights in force (theUserRights) to
    // the user's rights for it. One whose folders this program may only read (the engine cannot
    // keep the record of their network control directory there) may be opened, to be read: the
    // user is told why, the rights become read-only and IsOpenedToRead answers true until the
    // next Validate.
    bool Validate(bool allowUpgrade, bool askPassword = true);
    // The same check, with the user's rights for the database put into `rights` alone.
    bool Validate(AUserRights& rights, bool allowUpgrade, bool askPassword);
    // The checks of Validate in their order, asking nothing (no password, no upgrade), for a
    // rebuild: the first that fails tells why. A database this program may only read here (its
    // folders cannot be held) is refused too, after them (TellFolderOnlyRead). `rights` gets
    // the user's rights for the database; the rights in force stay.
    bool MayBeRebuilt(AUserRights& rights);
    bool IsOpenedToRead() const { return m_openedToRead; }
    // Tells the user, once, with the text `messageId` (its "%s": the record file, the reason),
    // when the engine cannot keep the record of a table folder's network control directory
    // (the folder of the main file or of the tables): the tables may then only be read. True
    // then.
    bool TellFolderOnlyRead(int messageId);
    // Asks for the secondary indexes (ChooseNewDatabaseIndexes), then makes the database.
    bool Create();
    // Makes the database with the secondary indexes `sortFlags` (bits of "SortFlags"). A
    // database that cannot be made whole (a full disk) leaves nothing of what was made here:
    // the files and folders that were missing are missing again.
    bool Create(int32_t sortFlags);
    // Makes a new database as Create does, in place of the database there when `replace`: the
    // new one is made whole beside it under passing names, `beforeReplacing` runs (it lets go
    // of the old one where it is open), and only then the old one goes, as a copy replaces one
    // (CopyTo). False once the user has been told why; nothing of the new database is left
    // then, and the old one stays unless it was being taken away.
    bool CreateInPlace(int32_t sortFlags, bool replace, const std::function<void()>& beforeReplacing = {});
    bool CreateSubTables(bool progress);
    bool WriteInitialRows();
    bool Upgrade();
    bool GetAccessText(MString& text);
    bool UseIdleTime();

    // Copies the database to `newPath`. A database there is refused, or with `replace` taken
    // away only once the copy is whole beside it, which then takes its place: taken away as File
    // Delete does (the user's rights on it, its password, a program using it may keep it), and
    // whole, also when it fails the checks of an open (a table missing, a newer version's, a
    // main file that is no table), every file under the set's names going. False once the
    // user has been told why; nothing of the copy is left then.
    bool CopyTo(const char* newPath, bool replace = false);
    // Deletes the main file and the tables. `whole`: the set makes room for another database,
    // so a file under one of its names that is no table goes as well, as a plain file.
    bool DeleteTables(bool whole = false);
    bool Rebuild();
    bool RebuildSubTables(bool progress);
    uint64_t GetTotalSize() const;

private:
    friend class APassingDatabase;
    bool Check(AUserRights& rights, bool allowUpgrade, bool askPassword, bool rebuilding);
    // Create, without taking away what it made when it fails.
    bool MakeTables(int32_t sortFlags);

    bool m_lastCallOk = true;
    bool m_openedToRead = false;
    MString m_subDirectoryName;
    MString m_description;
    MString m_path;
    // The path a set under passing names is meant for, which its progress shows.
    MString m_shownPath;
    MString m_subDirectory;
    MString m_contacts, m_phones, m_categoryLinks, m_categories, m_phoneTypes, m_fields, m_fieldTypes;
};

// The file operations of the File menu.
bool DeleteDatabase(const char* path);
// DeleteDatabase of a database that another is to replace: whole, without the checks of an
// open (see ADBFileSet::CopyTo).
bool DeleteDatabaseForReplacing(const char* path);
bool RebuildIndexes(const char* path);
// Whether the database at `path` may be rebuilt here, told to the user when not: its files can
// be reached, this program can hold its folders (else it may only be read) and the rights
// allow a rebuild. Asks nothing, so that a rebuild refused is refused before its question;
// RebuildIndexes checks the same and then asks for the password.
bool MayRebuildIndexes(const char* path);
bool RemoveIndexFiles(const char* path);
bool RemoveLockFiles(const char* path);
// Test hook: called by RemoveLockFiles with each lock file it opened, before it locks it.
extern void (*theLockFileOpenedHook)(const std::string& file);

// The first of the files and folders of the database at `path` that is there but that this
// account may not read (a folder: list and enter), or the folder above that keeps it from
// being seen; empty when there is none.
std::string FindInaccessibleDatabaseFile(const char* path);
// Tells the user about such a file or folder, naming it, and answers false; true when there is
// none. Touches neither the disk nor the current rights.
bool CheckDatabaseAccess(const char* path);

// The file of the database at `path` (its main file or a table) whose path is longest as the
// engine takes it: whole, with the links among its folders followed.
std::string LongestDatabaseFilePath(const char* path);
// The longest that path may be: for the database to be opened, or to be made, copied or put in
// the place of another (`making`), when each table is first made under a passing name.
size_t MostDatabaseFilePath(bool making);
// Tells the user, naming the database, that file and the limit, when that path is longer than
// the limit, and answers false; true otherwise. Touches nothing.
bool CheckDatabasePathLength(const char* path, bool making);

// Whether a database can be made under `path`, told to the user, naming it, when not: its
// folder of tables is named by the part of the file's name before its extension, which must
// name a folder of its own beside the file. None (".db", whose only "." begins the name, or a
// name without an extension) would be the file itself, "." ("..db") the folder around it and
// ".." ("...db") the one above. Touches nothing.
bool CheckDatabaseFileName(const char* path);

// TRUE when the path's file name has the extension ".db" in any letter case.
bool IsDatabasePath(const char* path);
// Appends ".db" to a name without extension; FALSE for an empty text or another extension.
// The letter case is kept.
bool NormalizeDatabaseName(MString& name);
// The sub-directory name of a main file: its file name without the last extension.
MString DatabaseSubDirectoryName(const char* path);

// The "SortFlags" setting.
int32_t GetSortFlags();
void SetSortFlags(int32_t flags);
// The secondary indexes of a new database: the Select Indexes choice preset with "SortFlags",
// and kept there. False when the user cancels. Asked before anything is made or replaced.
bool ChooseNewDatabaseIndexes(int32_t& sortFlags);

// The current user's rights object (theUserRights, or a private one while the program has
// none, as in tools and tests).
AUserRights& CurrentRights();
// The rights in force while no database is open: the user's own, read only under the
// "ReadOnly" setting. The start and every close of a database come back to them.
void LoadRightsWithoutDatabase(AUserRights& rights);

// Keeps the wait cursor for as long as it lives.
class AWaitCursor {
public:
    AWaitCursor();
    ~AWaitCursor();
    AWaitCursor(const AWaitCursor&) = delete;
    AWaitCursor& operator=(const AWaitCursor&) = delete;
};
