#pragma once
// The one guard of every file the program writes at a user's choice (a print into a file, an
// export, a backup, a database made with New or Save As): a file the program or its engine
// holds is never written over, whatever name it is given by. Such a write would put text in
// place of the contacts, or take away the locks that keep two programs from writing one row.
//
// Held are the files of an open database (its database file and journal, and anything in its
// folder of tables, there yet or not), the security tables' folder, and what the engine holds
// (its open tables and their journals, its scratch files, the lock file of the network control
// directory, the records of the folders of tables in use). Files are compared by device and
// inode after following links; a name that does not exist yet counts where a file made under
// it would be one of them.
//
// Every command asks before it asks "replace?" and before it touches the file, and asks again
// when it writes (the name may have been chosen long before, or kept in the settings).
#include <string>

enum class AHeldFile {
    kNone,
    kDatabase,  // a file of an open database
    kEngine,    // a file the database engine holds
};

// What a file written under `path` would be. When the engine's files cannot be told (the
// engine answers with a failure) the file counts as held.
AHeldFile FindHeldFile(const char* path);

// True, once the user has been told why in a message that names `path`, when a file written
// under it would be a held one: the command stops.
bool RefuseHeldFile(const char* path);

// The same for the phone database New or Save As would make at `path`: its database file and
// the tables of its folder of tables.
bool RefuseHeldDatabase(const char* path);

// Another phone database's files are its own whether a program has it open or not. A database
// made at `path` would take them when its main file lies in that database's folder of tables
// (at any depth: its contact table is named like a database's main file) or when its folder of
// tables is that folder (the same name with ".db" in another letter case). A database is a
// file named like a folder beside it with ".db" in any letter case, the folder holding a table
// of a database's; the one at `path` itself is none other. Nothing is opened to tell.
//
// The other database's main file, or empty when there is none; `file` (when given) gets the
// name of the new database's file or folder that would be among its files.
std::string FindOtherDatabase(const char* path, std::string* file = nullptr);

// True, once the user has been told why in a message that names the other database, when New
// or Save As at `path` would make a database among another database's files: the command stops.
bool RefuseOtherDatabase(const char* path);
