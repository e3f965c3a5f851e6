#pragma once
// A copy of a phone database (its main file and the tables of its sub-directory) for a run that
// changes it, made as `cp -p` would, without the engine: a user's table files were last written
// long before a run, and the engine trusts what it keeps of a table only once the file has
// settled for a moment.
#include <filesystem>
#include <string>

// Copies the database `source` into `folder` as `name`.db with its sub-directory; the path of
// the copy.
inline std::string CopyDatabaseFiles(const std::string& source, const std::filesystem::path& folder,
                                     const std::string& name) {
    namespace fs = std::filesystem;
    auto copyFile = [](const fs::path& a, const fs::path& b) {
        fs::copy_file(a, b, fs::copy_options::overwrite_existing);
        fs::last_write_time(b, fs::last_write_time(a));
    };
    const fs::path from = source;
    fs::create_directories(folder / name);
    const fs::path path = folder / (name + ".db");
    copyFile(from, path);
    for (const auto& entry : fs::directory_iterator(from.parent_path() / from.stem()))
        if (entry.is_regular_file()) copyFile(entry.path(), folder / name / entry.path().filename());
    return path.string();
}
