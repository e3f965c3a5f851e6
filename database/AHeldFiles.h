#pragma once
// The one guard of every file the program writes at a user's choice (a print into a file, an
// export, a backup, a database made with New or Save As, or deleted with Delete): a file the
// program or its engine holds, or a file of another phone database, is never written over,
// whatever name it is given by. Such a write would put text in place of the contacts, or take
// away the locks that keep two programs from writing one row.
//
// Held are the files of an open database (its database file and journal, and anything in its
// folder of tables, there yet or not), the security tables' folder, and what the engine holds
// (its open tables and their journals, its scratch files, the lock file of the network control
// directory, the records of the folders of tables in use). Another database's files are its
// own whether a program has it open or not: its database file and journal, and anything in its
// folder of tables at any depth (a second name elsewhere of a table whose database cannot be
// found counts too: it is some database's). Files are compared by device and inode after
// following links; a name that does not exist yet counts where a file made under it would be
// one of them, also in folders that are not made yet.
//
// A name that names a folder (it ends with "/", "." or "..") is no file's name, and is refused
// as such.
//
// Every command asks before it asks "replace?" and before it touches the file, and asks again
// when it writes (the name may have been chosen long before, or kept in the settings). No
// command keeps a guard of its own.
#include <string>

enum class AHeldFile {
    kNone,
    kDatabase,       // a file of an open database
    kEngine,         // a file the database engine holds
    kOtherDatabase,  // a file of another phone database, open or not
    kFolderName,     // the name names a folder, not a file
};

// What a file written under `path` would be; `database` (when given) gets the other database's
// main file for kOtherDatabase (empty for a table whose database was not found). When the engine's files cannot be told (the engine answers with
// a failure) the file counts as held.
AHeldFile FindHeldFile(const char* path, std::string* database = nullptr);

// True, once the user has been told why in a message that names `path` (and for another
// database's file, that database), when a file written under it would be a held one: the
// command stops.
bool RefuseHeldFile(const char* path);

// The same for the phone database New or Save As would make at `path`, or Delete would delete
// there: none of its database file and the tables of its folder of tables may be held, nor be
// among another database's files. With `openOneAllowed` the database open here may be the one
// at `path` (New over it and Delete of it close it first).
bool RefuseHeldDatabase(const char* path, bool openOneAllowed = false);

// Another phone database's files are its own whether a program has it open or not. A database
// made at `path` would take them when its main file or one of its tables is one of them (in
// that database's folder of tables at any depth, or another name of one of its files), or when
// its folder of tables is that folder (the same name with ".db" in another letter case). A
// database is a file named like a folder beside it with ".db" in any letter case, the folder
// holding a table of a database's; the one at `path` itself is none other. Told by names and
// identities: no table is opened.
//
// The other database's main file, or empty when there is none; `file` (when given) gets the
// name of the new database's file or folder that would be among its files.
std::string FindOtherDatabase(const char* path, std::string* file = nullptr);

// The database whose folder of tables the folder `folder` is, or is in at any depth (links
// followed): a database there (told as FindOtherDatabase tells one) or one open here. Empty
// when none. The engine's own files (the lock file of a network control directory) have no
// place there, among files that are moved, copied and removed as the database's.
std::string DatabaseOfTableFolder(const char* folder);
