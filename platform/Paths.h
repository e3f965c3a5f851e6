#pragma once
// Where the program keeps and finds its files, and path texts.
//
// Path texts stored in settings or typed by users may use '\' as well as '/'; every helper
// here takes both as separators. Paths are never case-folded: a name is created and found
// exactly as written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The settings directory (ORLOTVN.INI, REGISTRY.INI, ...): $ORLOTVN_HOME when set, else
// $XDG_CONFIG_HOME/orlotvn, else ~/.config/orlotvn. Created when missing. No trailing '/'.
std::string SettingsDirectory();

// The directory of shipped data files: $ORLOTVN_DATA_DIR when set, else share/orlotvn beside
// the program's directory (<prefix>/bin -> <prefix>/share/orlotvn, the same layout as the
// build tree's bin/ and share/orlotvn). Not created.
std::string DataDirectory();

// The directory of the program's own executable ($ORLOTVN_BIN_DIR when set, for tests whose
// executable is not the program). Run-time loaded libraries are found here.
std::string ProgramDirectory();

// The program's private library directory of an install (<prefix>/bin ->
// <prefix>/lib/orlotvn, the library directory the install chose), where the run-time loaded
// libraries go instead of the directory of programs.
std::string PrivateLibraryDirectory();

// $TMPDIR when set and not empty, else /tmp. No trailing '/'.
std::string TempDirectory();

// Full name of a file in the settings or data directory.
std::string SettingsFilePath(std::string_view name);
std::string DataFilePath(std::string_view name);

// Turns every '\' into '/'. Nothing else changes.
std::string ToSlashes(std::string_view path);

// Joins a directory and a name with one '/' between them (either may bring its own separator,
// of either kind). An empty directory gives the name; an absolute name is kept as it is.
std::string JoinPath(std::string_view directory, std::string_view name);

// The part after the last separator ('\' or '/'); the whole text when there is none.
std::string_view PathFileName(std::string_view path);

// Everything before the last separator, without it ("/" for a file in the root, "" for a
// bare name). Separators are kept as written.
std::string_view PathDirectory(std::string_view path);

// The file name's extension with its dot ("" when the name has none; a leading dot of a
// hidden file's name is not an extension).
std::string_view PathExtension(std::string_view path);

// The path with its extension replaced (newExtension with or without its dot; empty removes).
std::string ReplacePathExtension(std::string_view path, std::string_view newExtension);

// True for a path that starts at the root ('/' or '\').
bool IsAbsolutePath(std::string_view path);

// Bytes free for an unprivileged user on the file system holding `path` (statvfs, 64-bit);
// nothing when the path cannot be examined.
std::optional<uint64_t> FreeDiskSpace(std::string_view path);

// Creates the directory and its missing parents; true when it exists afterwards.
bool MakeDirectories(std::string_view path);

// As MakeDirectories, for a directory that holds the account's data: the directory itself, when
// it is made here, is the account's alone (0700), or in a directory with the set-group-id bit
// (one set up for a group to share) its group's too (2770), whatever the umask.
bool MakeDataDirectories(std::string_view path);
