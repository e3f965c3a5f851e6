#pragma once
// The files a command may never write over while a phone database is open, each under the
// names a user may give it: the database file, a table file, the lock file of the network
// control directory and the record of the database's folder, by their path, a symbolic link and
// a hard link made beside the database. A command's test runs it once per target and checks the
// refusal, the file's bytes and the database afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/IdapiTypes.h"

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

}  // namespace heldtest
