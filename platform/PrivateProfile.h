#pragma once
// Private-profile (INI) files: sections of "key=value" lines, the way the program has always
// kept its settings, with the rules its readers rely on:
//  - section and key names match without regard to case (letters beyond ASCII too); blanks
//    around names and values do not count;
//  - sections and keys stay in file order, new keys go to the end of their section and new
//    sections to the end of the file; lines starting with ';' are comments;
//  - a value enclosed in a pair of double or single quotes is read without them; a value that
//    would lose something that way (it has blanks at either end, or is itself quoted) is
//    written inside quotes, so every value reads back exactly as written;
//  - a value read is cut to the caller's limit in characters (kProfileReadLimit for the
//    program's own settings), never in the middle of a character;
//  - files are UTF-8; a byte order mark and CR LF line ends are kept when present.
//
// Every change rewrites the file atomically (temporary file in the same directory, fsync,
// rename) while holding an exclusive lock on a companion lock file, and applies itself to the
// file as it is at that moment. Two programs writing different keys of one file therefore
// never lose each other's keys, and a reader never sees a half-written file. Reads always
// go to the file, so they see other programs' writes at once (a thread that must not stand
// still may take the settings last parsed meanwhile: LimitProfileParseWait); a file is read and
// parsed once per change of it, however many keys are read, and a key is found in a time that
// does not grow with the file. The program's own writes are not read back: what it wrote is
// what its next reads get, and a write while nothing else changed the file since starts from
// the settings held instead of reading the file again.
//
// A file is read as platform/WholeFile.h reads files: a regular file within the bound, opened
// without waiting. A file that stops being readable (a fifo, a device or a link to one put in
// its place, or grown past the bound) keeps the values last read from it; a write never
// replaces it. A file that is not there reads as empty.
//
// `file` is a full path, or a bare file name for a file in the settings directory. '\' is
// accepted as a separator.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The longest value, in characters, that the program's INI readers take.
inline constexpr size_t kProfileReadLimit = 254;
inline constexpr size_t kProfileNoLimit = static_cast<size_t>(-1);

using MProfileEntry = std::pair<std::string, std::string>;  // key, value

// The path a `file` argument stands for.
std::string ResolveProfilePath(std::string_view file);

// The value of `key`, or `defaultText` when the file, the section or the key is missing.
// Trailing blanks of the default are dropped. Both are cut to `maxChars` characters.
std::string ReadProfileString(std::string_view file, std::string_view section,
                              std::string_view key, std::string_view defaultText,
                              size_t maxChars = kProfileReadLimit);

// The value of `key` when present (cut to `maxChars`), else nothing.
std::optional<std::string> FindProfileString(std::string_view file, std::string_view section,
                                             std::string_view key,
                                             size_t maxChars = kProfileNoLimit);

// The values of several keys of one section, from one reading of the file: for each of `keys`,
// in that order, its value (cut to `maxChars`) or nothing when it is missing.
std::vector<std::optional<std::string>> FindProfileStrings(std::string_view file, std::string_view section,
                                                           const std::vector<std::string_view>& keys,
                                                           size_t maxChars = kProfileNoLimit);

// The value read as an integer: blanks, an optional sign, then digits up to the first other
// character, decimal unless the digits start with 0x (hexadecimal), 0o (octal) or 0b (binary);
// no digits give 0, larger numbers wrap to 32 bits. A missing key or an empty value gives
// `defaultValue`.
int32_t ReadProfileInt(std::string_view file, std::string_view section, std::string_view key,
                       int32_t defaultValue);

// The same conversion on a text (used by the above; exposed for callers that already hold
// the text).
int32_t ProfileTextToInt(std::string_view text);

// Names of all sections, and of all keys of one section, in file order, each name once
// (as first written).
std::vector<std::string> ReadProfileSections(std::string_view file);
std::vector<std::string> ReadProfileKeys(std::string_view file, std::string_view section);

// Every key of a section with its (unlimited) value, in file order.
std::vector<MProfileEntry> ReadProfileEntries(std::string_view file, std::string_view section);

bool ProfileSectionExists(std::string_view file, std::string_view section);

// Sets `key` to `value`, creating the file, the section and the key as needed. Line breaks in
// the value become blanks (a value is one line). False when the file cannot be written or a
// name cannot be stored (empty; a line break; a key with '=' or starting with '[' or ';').
bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value);

// Removes the key (every line of it in the section). True when the key is gone afterwards.
bool DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key);

// Removes the section with all its keys. True when it is gone afterwards.
bool DeleteProfileSection(std::string_view file, std::string_view section);

// Makes the section exist (empty when new). Existing keys are kept.
bool EnsureProfileSection(std::string_view file, std::string_view section);

// Replaces a section's keys with `entries` in one write: the section keeps its place (or is
// added at the end); the keys of the old section are gone.
bool ReplaceProfileSection(std::string_view file, std::string_view section,
                           const std::vector<MProfileEntry>& entries);

// How long a read on the calling thread may wait for the parse of a file another program
// changed; answers the limit it replaces. Unlimited (the default), a read sees every change
// made before it began. A thread that must not stand still (the windows') sets a limit: the
// parse of a changed file (beyond a few kilobytes) runs on a thread of its own, a read waits for
// it at most that long and meanwhile gets the settings last parsed whole, never a part of a
// change; and a file that changed again while it was parsed (a program that keeps writing it) is
// parsed again for such reads only after 19 times the parse's length, so that a file that never
// stops changing costs at most a twentieth of a processor. A file read for the first time is
// read at once, whatever the limit, and the program's own writes are seen by its next read.
// A command that acts on settings lifts the limit for its reads (ProfileReadsAsTheFilesAre).
inline constexpr std::chrono::milliseconds kProfileWaitUnlimited = std::chrono::milliseconds::max();
std::chrono::milliseconds LimitProfileParseWait(std::chrono::milliseconds limit);

// `listener` (nothing: none) is called, on the parsing thread, with the full path of a settings
// file whose new settings were parsed there and are now what every read gets: those who showed
// what the file held read it again. One listener at a time.
void SetProfileParsedListener(std::function<void(const std::string& path)> listener);

// How many times this process has parsed a settings file: once per change of a file read,
// whatever the number of reads (for the tests and benchmarks).
uint64_t ProfileParseCount();

// How many times this process has read settings files (`file`: that one) from the disk: once
// per change of one by another program; the program's own writes are not read back (for the
// tests and benchmarks).
uint64_t ProfileReadCount(std::string_view file = {});

// A command that acts on settings (a dial's port, a save) acts on the files as they are when it
// starts, whatever the windows show meanwhile: within this scope the reads of the calling
// thread wait for the parse of any change, however long the thread's limit otherwise is. That
// wait is short whatever the file's size: a parse reads the file and finds its sections, and
// the keys of a section are listed when it is first looked into.
class ProfileReadsAsTheFilesAre {
public:
    ProfileReadsAsTheFilesAre();
    ~ProfileReadsAsTheFilesAre();
    ProfileReadsAsTheFilesAre(const ProfileReadsAsTheFilesAre&) = delete;
    ProfileReadsAsTheFilesAre& operator=(const ProfileReadsAsTheFilesAre&) = delete;

private:
    std::chrono::milliseconds m_limit;
};
