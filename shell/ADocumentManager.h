#pragma once
// What the application object needs of the phone book document and its windows, which sit
// above the shell: the program installs the one that makes the real document, List window and
// Record window; without one no database can be opened and the caller says so.
#include <cstdint>
#include <string>

class ADocumentManager {
public:
    virtual ~ADocumentManager() = default;
    // Opens (or, with askToCreate answered yes or false for a new file, creates) the database at
    // path and shows it in the List and Record windows; an open database is closed first.
    // False when it cannot be opened or created; the windows then stay empty.
    virtual bool OpenDocument(const std::string& path, const std::string& description, bool askToCreate) = 0;
    // File New: makes the database at path with the secondary indexes `sortFlags`, chosen
    // beforehand, in place of the one there when `replace` (the user agreed), and shows it as
    // OpenDocument does. Nothing is left of a new database that cannot be made whole, and the
    // one there stays; false once the user has been told.
    virtual bool CreateDocument(const std::string& path, const std::string& description, int32_t sortFlags,
                                bool replace) = 0;
    // Reads a backup file into the open database (the first run's sample database).
    virtual bool RestoreFromFile(const std::string& backupPath) = 0;
    // The open database's .db path, "" when none is open.
    virtual std::string DocumentPath() const = 0;
    virtual std::string DocumentDescription() const = 0;
    // The document's save check (the Record window's "Save changes?"); false keeps things open.
    virtual bool SaveModified() = 0;
    // Closes the open database and its windows (no save check).
    virtual void CloseDocument() = 0;
};

// The installed document manager, null when none is installed.
ADocumentManager* GetDocumentManager();
void SetDocumentManager(ADocumentManager* manager);

// Forgets what the settings keep for a database path (its sections in the INI file), as when the
// database was deleted or is made again under the same name.
void ForgetDatabaseSettings(const std::string& path);
