#pragma once
// The files a command may never write over while a phone database is open, each under the
// names a user may give it: the database file, a table file, the lock file of the network
// control directory and the record of the database's folder, by their path, a symbolic link and
// a hard link made beside the database. A command's test runs it once per target and checks the
// refusal, the file's bytes and the database afterwards. Another database's files (closed, beside
// the open one) are refused alike, naming that database (OtherDatabaseTargets).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "engine/IdapiTypes.h"
#include "tests/support/TestSupport.h"

namespace heldtest {

struct HeldTarget {
    std::string label;    // what the name reaches, and how
    std::string name;     // the name the user gives
    std::string file;     // the file it reaches, which keeps every byte
    std::string refusal;  // the message that refuses it
};

inline std::string OfTheDatabase(const std::string& name) {
    return name + "\nis a file of the open database.  Please choose another file.";
}

inline std::string OfTheEngine(const std::string& name) {
    return name + "\nis in use by the database engine (a table, its journal or a lock file).  Please choose another file.";
}

// `database`: the open database's file; `netDir`: the network control directory; the links are
// made in `links` (created), named with `extension` (".db" for a command that makes a database).
inline std::vector<HeldTarget> HeldTargets(const std::filesystem::path& database, const std::filesystem::path& netDir,
                                           const std::filesystem::path& links, const std::string& extension) {
    namespace fs = std::filesystem;
    fs::create_directories(links);
    const fs::path folder = database.parent_path();
    const fs::path tables = folder / database.stem();
    const struct {
        const char* what;
        fs::path file;
        bool ofDatabase;
    } files[] = {
        {"database file", database, true},
        {"table file", tables / "ORLOTVMN.DB", true},
        {"lock file", netDir / kDbiLockFileName, false},
        {"folder record", folder / kDbiFolderRecordName, false},
    };
    std::vector<HeldTarget> targets;
    int n = 0;
    for (const auto& f : files) {
        const fs::path symbolic = links / ("symbolic-" + std::to_string(n) + extension);
        const fs::path hard = links / ("hard-" + std::to_string(++n) + extension);
        if (!fs::exists(symbolic)) fs::create_symlink(f.file, symbolic);
        if (!fs::exists(hard)) fs::create_hard_link(f.file, hard);
        for (const auto& [how, name] : {std::pair{"by its path", f.file}, {"by a symbolic link", symbolic},
                                        {"by a hard link", hard}}) {
            const std::string text = name.string();
            targets.push_back({std::string(f.what) + " " + how, text, f.file.string(),
                               f.ofDatabase ? OfTheDatabase(text) : OfTheEngine(text)});
        }
    }
    return targets;
}

// Makes another phone database at `other` (closed) with three contacts.
inline void MakeOtherDatabase(const std::string& other) {
    ADBFileSet files(other.c_str(), "Another database");
    ASSERT_TRUE(files.Create());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    for (const char* last : {"Carter", "Dunn", "Evans"}) {
        MRecord r;
        r.SetIgnoreRights(1);
        r.SetLastName(last);
        ASSERT_TRUE(db.AddRecord(r));
    }
}

// The other database still opens with its three contacts.
inline void ExpectOtherDatabaseWhole(const std::string& other) {
    ADBFileSet files(other.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open()) << other;
    EXPECT_EQ(db.GetRecordCount(), 3u) << other;
}

// The files of another database `other` (made by MakeOtherDatabase) under the names a user may
// give them: its contact table and its database file by their paths, the table by a symbolic
// link and by a hard link made in `links`, and a new file in its folder of tables (the table
// keeps its bytes). Refused naming that database.
inline std::vector<HeldTarget> OtherDatabaseTargets(const std::string& other, const std::filesystem::path& links,
                                                    const std::string& extension) {
    namespace fs = std::filesystem;
    fs::create_directories(links);
    const fs::path tables = fs::path(other).parent_path() / fs::path(other).stem();
    const fs::path table = tables / "ORLOTVMN.DB";
    const fs::path symbolic = links / ("other-symbolic" + extension);
    const fs::path hard = links / ("other-hard" + extension);
    if (!fs::exists(symbolic)) fs::create_symlink(table, symbolic);
    if (!fs::exists(hard)) fs::create_hard_link(table, hard);
    const struct {
        const char* label;
        fs::path name, file;
    } forms[] = {
        {"another database's table by its path", table, table},
        {"another database's file by its path", other, other},
        {"another database's table by a symbolic link", symbolic, table},
        {"another database's table by a hard link", hard, table},
        {"a new file in another database's folder of tables", tables / ("new" + extension), table},
    };
    std::vector<HeldTarget> targets;
    for (const auto& f : forms) {
        targets.push_back({f.label, f.name.string(), f.file.string(),
                           f.name.string() + "\nbelongs to the database " + other + ".  Please choose another file."});
    }
    return targets;
}

// Every target above for the program's `database` and another database made at `other` (closed),
// their links in `dir`/links and the network directory `dir`/net.
inline void AllHeldTargets(const std::filesystem::path& database, const std::string& other,
                           const std::filesystem::path& dir, const std::string& extension,
                           std::vector<HeldTarget>& targets) {
    ASSERT_NO_FATAL_FAILURE(MakeOtherDatabase(other));
    targets = HeldTargets(database, dir / "net", dir / "links", extension);
    for (HeldTarget& target : OtherDatabaseTargets(other, dir / "links", extension)) targets.push_back(std::move(target));
}

}  // namespace heldtest
