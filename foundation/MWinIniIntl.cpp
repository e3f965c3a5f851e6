/*
 * Reads the listed keys in one call and compares them with a snapshot kept for the life of the
 * process. WinIniIntlChanged joins the steps: read, compare, hand over the formats, remember.
 * MFileStamp stands apart and turns one stat call into fields that can be compared.
 */
#include "foundation/MWinIniIntl.h"

#include <sys/stat.h>

#include <vector>

#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "platform/TextCase.h"

MWinIniIntl MWinIniIntl::Read() {
    static const std::vector<std::string_view> keys(kWinIniIntlKeys.begin(), kWinIniIntlKeys.end());
    std::vector<std::optional<std::string>> read =
        FindProfileStrings(theWinIni.GetPath().View(), "Intl", keys, kProfileReadLimit);
    MWinIniIntl out;
    // The result at i belongs to the key at i, an order Find relies on; values without a result
    // stay empty.
    for (size_t i = 0; i < out.values.size() && i < read.size(); ++i) out.values[i] = std::move(read[i]);
    return out;
}

const std::optional<std::string>& MWinIniIntl::Find(std::string_view key) const {
    static const std::optional<std::string> none;
    for (size_t i = 0; i < kWinIniIntlKeys.size(); ++i)
        if (Utf8CompareNoCase(kWinIniIntlKeys[i], key) == 0) return values[i];
    return none;
}

namespace {

std::optional<MWinIniIntl>& LastIntlSeen() {
    static std::optional<MWinIniIntl> last;
    return last;
}

}  // namespace

bool WinIniIntlChanged() {
    MWinIniIntl now = MWinIniIntl::Read();
    std::optional<MWinIniIntl>& last = LastIntlSeen();
    if (last && *last == now) return false;
    // This must come before the move below, because the lookup reads from `now`.
    SetCalTimeIntl(BuildCalTimeIntl([&now](const char* key) { return now.Find(key); }));
    last = std::move(now);
    return true;
}

MFileStamp MFileStamp::Of(const std::string& path) {
    MFileStamp stamp;
    struct stat st {};
    // Any failed stat, not only a missing file, gives the default stamp, so two failures compare
    // equal.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}
