#pragma once
// What the benchmarks of runs over a whole database share: the database of the Replace All and
// Assign Categories runs (made once, kept in the benchmarks' cache), a fresh copy of it for one
// run, and a document with its List window open on such a copy.
#include <filesystem>
#include <map>
#include <string>

#include "bench/BenchWorkspace.h"
#include "phonebook/ADatabaseDoc.h"
#include "phonebook/ADatabaseView.h"
#include "phonebook/AListCache.h"
#include "phonebook/APhonebookSettings.h"

// `count` contacts, each with the first name "First" and its number, a last name, a company and
// a city. Needs a started engine (a BenchWorkspace).
inline std::string ReplaceContacts(int count) {
    static std::map<int, std::string> made;
    if (auto it = made.find(count); it != made.end()) return it->second;
    const char* last[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Ford", "Green", "Hall"};
    std::string path = CachedDatabase("replace", count, [&](MRecord& r, int i) {
        std::string n = std::to_string(i);
        r.SetFirstName(("First" + n).c_str());
        r.SetLastName((std::string(last[i % 8]) + n).c_str());
        r.SetCompany(("Company " + std::to_string(i % 97)).c_str());
        r.SetCity(0, "Springfield");
    });
    made[count] = path;
    return path;
}

// A fresh copy of the database `original` (main file and sub-directory) in a folder of its own
// below `into`, for one run; its path.
inline std::string FreshCopy(const std::string& original, const std::filesystem::path& into, const std::string& tag) {
    namespace fs = std::filesystem;
    static int run = 0;
    fs::path from = original;
    fs::path to = into / ("run" + std::to_string(run++) + "-" + tag);
    fs::create_directories(to);
    // Copied as `cp -p` would: a user's table files were last written long before a run, and
    // the program trusts what it keeps of a table only once the file has settled for a moment.
    auto copyFile = [](const fs::path& a, const fs::path& b) {
        fs::copy_file(a, b);
        fs::last_write_time(b, fs::last_write_time(a));
    };
    copyFile(from, to / from.filename());
    fs::path sub = from.parent_path() / from.stem();
    fs::create_directories(to / from.stem());
    for (const auto& entry : fs::directory_iterator(sub))
        if (entry.is_regular_file()) copyFile(entry.path(), to / from.stem() / entry.path().filename());
    return (to / from.filename()).string();
}

// The setting of a benchmark program of runs over copies of the Replace All and Assign
// Categories database, the user allowed everything.
struct RunWorkspace : BenchWorkspace {
    explicit RunWorkspace(const std::string& prefix) : BenchWorkspace(prefix) { rights.SetAll(); }
    std::string Original(int count) { return ReplaceContacts(count); }
    std::string CopyOf(int count, const std::string& tag) { return FreshCopy(Original(count), dir, tag); }
};

// The database at `path` open in a document with its List window.
struct OpenedDocument {
    ADatabaseDoc doc;
    ADatabaseView view;
    explicit OpenedDocument(const std::string& path) {
        theDatabaseSection = CanonicalDatabasePath(path.c_str());
        ClearListCache();
        view.OnInitialUpdate(&doc);
        doc.OpenDatabase(path.c_str(), nullptr, false);
    }
    ~OpenedDocument() {
        view.OnDestroy();
        doc.CloseDatabase();
    }
};
