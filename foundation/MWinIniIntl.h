#pragma once
// The values of WIN.INI [Intl] that the windows show: the date and time formats the calendar
// library writes with (CalTime), the separators the number boxes take besides digits, and the
// country code that chooses the alphabet bar's letters.
//
// WIN.INI changes under the running program, however it is written: through theWinIni, by
// another program that replaces the file or writes it in place, or deleted and made again. The
// change notice (WinIniIntlChanged) reads these values again in one pass of the file and counts
// a change only when one of them differs from the last values seen; then the calendar library
// takes the new formats at once, and the windows that show them follow (the UI's watcher,
// foundation/ui/MIntlWatcher.h, tells them).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The keys, in the order their values are kept.
inline constexpr std::array<const char*, 10> kWinIniIntlKeys = {
    "iTime", "s1159", "s2359", "sShortDate", "sLongDate", "iTLZero", "sTime",  // the calendar library's
    "sDecimal", "sThousand",                                                   // the number boxes'
    "iCountry",                                                                // the alphabet bar's
};

struct MWinIniIntl {
    // Each key's text as stored (cut to the read limit of the settings readers, so a difference
    // past it, which no reader sees, is no change), or nothing when the key is missing.
    std::array<std::optional<std::string>, kWinIniIntlKeys.size()> values;

    // The values of WIN.INI as it is now, from one reading of the file.
    static MWinIniIntl Read();
    // The value of `key` (one of kWinIniIntlKeys, any case), or nothing.
    const std::optional<std::string>& Find(std::string_view key) const;
    bool operator==(const MWinIniIntl& other) const { return values == other.values; }
    bool operator!=(const MWinIniIntl& other) const { return !(*this == other); }
};

// The change notice. Reads the values again; when they differ from those of the previous notice
// (or there was none), the calendar library takes the formats just read and the answer is true.
// Otherwise nothing changes and the answer is false.
bool WinIniIntlChanged();

// What tells one state of a file from another without reading it: its identity (device and
// inode: a file replaced by rename is a new one), size, and the times of its last change of
// contents and of state. A missing file has a stamp of its own.
struct MFileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    static MFileStamp Of(const std::string& path);
    bool operator==(const MFileStamp& other) const = default;
};
