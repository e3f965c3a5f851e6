#pragma once
// Raw SQLite tables that keep what a phone database keeps, for the benchmarks that compare
// writing contacts through the program with raw SQLite writing the same rows: every contact
// column, the contact table's unique number index and its eight sort orders (texts compared
// without case by the comparison the database registers), and the numbers, user fields and
// category links, each unique by contact and type with an index by type. The four tables lie
// in one file with the journal, sync and page cache settings of each of the database's table
// files.
#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/TextCase.h"

namespace benchraw {

inline int Collate(void*, int la, const void* a, int lb, const void* b) {
    return Utf8CompareNoCase(std::string_view(static_cast<const char*>(a), size_t(la)),
                             std::string_view(static_cast<const char*>(b), size_t(lb)));
}

// The contact columns in the order of the insert below (after the number).
inline constexpr const char* kContactInsert =
    "INSERT INTO contacts(id,salutation,first,middle,last,title,company,address,city,state,zip,country,lastcall,"
    "calllength,callcount,nextcall,recorddate,flags,notes) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
inline constexpr const char* kPhoneInsert =
    "INSERT INTO phones(contact,type,number,flags,extension,prefix,suffix) VALUES(?,?,?,?,?,?,?)";
inline constexpr const char* kFieldInsert = "INSERT INTO fields(contact,type,value,flags) VALUES(?,?,?,?)";
inline constexpr const char* kCategoryInsert = "INSERT INTO categories(contact,category) VALUES(?,?)";

// Opens a new file at `path` with the tables; false when SQLite refuses any of it.
inline bool CreateTables(const std::string& path, sqlite3** out) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, Collate);
    std::string schema =
        "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-16384;"
        "CREATE TABLE contacts(rid INTEGER PRIMARY KEY, id REAL, salutation TEXT, first TEXT, middle TEXT,"
        " last TEXT, title TEXT, company TEXT, address BLOB, city TEXT, state TEXT, zip TEXT, country TEXT,"
        " lastcall REAL, calllength INTEGER, callcount INTEGER, nextcall REAL, recorddate REAL, flags INTEGER,"
        " notes BLOB);"
        "CREATE UNIQUE INDEX contacts_id ON contacts(id);";
    // The sort orders: each leads with its own column, then the name and the number.
    const char* const leads[] = {"", "zip", "recorddate", "country", "company", "title", "lastcall", "nextcall"};
    for (int k = 0; k < 8; ++k) {
        const std::string lead = leads[k];
        const bool text = lead == "zip" || lead == "country" || lead == "company" || lead == "title";
        schema += "CREATE INDEX contacts_" + std::to_string(k) + " ON contacts(" +
                  (lead.empty() ? "" : lead + (text ? " COLLATE TVNOCASE, " : ", ")) +
                  "last COLLATE TVNOCASE, first COLLATE TVNOCASE, middle COLLATE TVNOCASE, id);";
    }
    schema +=
        "CREATE TABLE phones(rid INTEGER PRIMARY KEY, contact REAL, type INTEGER, number TEXT, flags INTEGER,"
        " extension TEXT, prefix INTEGER, suffix INTEGER);"
        "CREATE UNIQUE INDEX phones_contact ON phones(contact, type);"
        "CREATE INDEX phones_type ON phones(type);"
        "CREATE TABLE fields(rid INTEGER PRIMARY KEY, contact REAL, type INTEGER, value TEXT, flags INTEGER);"
        "CREATE UNIQUE INDEX fields_contact ON fields(contact, type);"
        "CREATE INDEX fields_type ON fields(type);"
        "CREATE TABLE categories(rid INTEGER PRIMARY KEY, contact REAL, category INTEGER);"
        "CREATE UNIQUE INDEX categories_contact ON categories(contact, category);"
        "CREATE INDEX categories_category ON categories(category);";
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    *out = db;
    return true;
}

// A new file at `path` with the few columns and indexes a save writes, in the journal and sync
// settings of every table file, for the benchmarks that count the disk syncs of one save. With
// `apart`, each table lies in a file of its own (`path` and three files beside it, attached to
// one connection), as the database keeps them, so that one transaction commits the files
// together the way the engine's does; otherwise all four lie in `path`.
inline sqlite3* OpenSyncTables(const std::string& path, bool apart = false) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_create_collation(db, "TVNOCASE", SQLITE_UTF8, nullptr, Collate);
    std::string sql;
    auto file = [&](const char* schema) {
        if (apart && std::string(schema) != "main") {
            std::string name = path + "." + schema;
            for (size_t at = 0; (at = name.find('\'', at)) != std::string::npos; at += 2) name.insert(at, 1, '\'');
            sql += "ATTACH '" + name + "' AS " + schema + ";";
        }
        sql += std::string("PRAGMA ") + schema + ".journal_mode=DELETE; PRAGMA " + schema + ".synchronous=FULL;";
        return std::string(schema) + ".";
    };
    const std::string c = file("main");
    const std::string p = apart ? file("p") : c, u = apart ? file("u") : c, l = apart ? file("l") : c;
    sql += "CREATE TABLE " + c +
           "contacts(rid INTEGER PRIMARY KEY, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11,"
           " f12, f13, f14, f15, f16, f17, f18, f19);"
           "CREATE UNIQUE INDEX " + c + "c0 ON contacts(f1);"
           "CREATE INDEX " + c + "c1 ON contacts(f5 COLLATE TVNOCASE, f3 COLLATE TVNOCASE, f4 COLLATE TVNOCASE, f1);"
           "CREATE INDEX " + c + "c2 ON contacts(f11 COLLATE TVNOCASE, f5 COLLATE TVNOCASE, f3 COLLATE TVNOCASE,"
           " f4 COLLATE TVNOCASE, f1);"
           "CREATE INDEX " + c + "c6 ON contacts(f6 COLLATE TVNOCASE, f5 COLLATE TVNOCASE, f3 COLLATE TVNOCASE,"
           " f4 COLLATE TVNOCASE, f1);"
           "CREATE TABLE " + p + "phones(rid INTEGER PRIMARY KEY, f1, f2, f3, f4, f5, f6, f7);"
           "CREATE UNIQUE INDEX " + p + "p0 ON phones(f1, f2); CREATE INDEX " + p + "p1 ON phones(f2);"
           "CREATE TABLE " + u + "fields(rid INTEGER PRIMARY KEY, f1, f2, f3, f4);"
           "CREATE UNIQUE INDEX " + u + "u0 ON fields(f1, f2); CREATE INDEX " + u + "u1 ON fields(f2);"
           "CREATE TABLE " + l + "links(rid INTEGER PRIMARY KEY, f1, f2);"
           "CREATE UNIQUE INDEX " + l + "l0 ON links(f1, f2); CREATE INDEX " + l + "l1 ON links(f2);";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    return db;
}

}  // namespace benchraw
