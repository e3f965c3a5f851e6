#include "shell/AFrameRules.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "database/AHeldFiles.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

// The UTF-8 characters of a text, one string each.
std::vector<std::string> Characters(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        n = std::min(n, text.size() - i);
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

APaneLayout LayoutPanes(const ARect& c, bool stacked, int paneSize, int thickness, int rest) {
    APaneLayout out;
    thickness = std::max(thickness, 0);
    // In 64 bits: a stored size and the rest may each be as large as an int holds.
    const long long limit = static_cast<long long>(stacked ? c.Height() : c.Width()) - std::max(rest, 0) - thickness;
    const int s = (stacked ? c.top : c.left) + static_cast<int>(std::max(std::min<long long>(paneSize, limit), 0LL));
    const int end = s + thickness;
    if (stacked) {
        out.list = {c.left, c.top, c.right, s};
        out.divider = {c.left, s, c.right, end};
        out.record = {c.left, end, c.right, std::max(c.bottom, end)};
    } else {
        out.list = {c.left, c.top, s, c.bottom};
        out.divider = {s, c.top, end, c.bottom};
        out.record = {end, c.top, std::max(c.right, end), c.bottom};
    }
    return out;
}

std::string FrameTitle(std::string_view product, bool databaseOpen, bool minimized, std::string_view path,
                       std::string_view description) {
    std::string title(product);
    if (!databaseOpen) return title;
    std::string_view name = PathFileName(path);
    if (minimized) {
        if (!path.empty()) title.append(" ").append(name);
    } else if (!description.empty()) {
        title.append(" - [").append(description).append("]");
    } else if (!path.empty()) {
        title.append(" - [").append(name).append("]");
    }
    return title;
}

int AlphabetLettersId(int iCountry) {
    if (iCountry == 47) return IDS_ALPHABET_NORDIC;
    if (iCountry == 49) return IDS_ALPHABET_GERMAN;
    return IDS_ALPHABET;
}

int AlphabetButtonForLetter(std::string_view letters, std::string_view letter) {
    if (letter.empty()) return 0;
    if (letter == ">") return ID_ALPHA_LAST;
    if (static_cast<unsigned char>(letter[0]) <= '@') return ID_ALPHA_FIRST;
    std::string wanted = Utf8ToUpper(letter);
    std::vector<std::string> chars = Characters(letters);
    for (size_t i = 0; i < chars.size(); ++i) {
        if (Utf8ToUpper(chars[i]) == wanted) return ID_ALPHA_LETTER_BASE + static_cast<int>(i);
    }
    return 0;
}

std::string CleanNetDirectory(std::string_view typed) {
    std::string text(typed);
    std::string upper = Utf8ToUpper(text);
    size_t at = upper.find("PDOXUSRS.NET");
    // Byte positions agree while the text before the name is ASCII; a name behind letters whose
    // upper case is longer is searched again in the text itself.
    if (at != std::string::npos && Utf8ToUpper(text.substr(0, at)) == upper.substr(0, at)) {
        text.erase(at, 12);
    }
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

int CheckNetDirectory(std::string_view cleaned, std::string* detail) {
    if (cleaned.empty() || !IsAbsolutePath(cleaned)) return IDS_NET_DIR_FORM;
    std::string path = ToSlashes(cleaned);
    // Why it cannot serve, in the system's words: missing (itself or a folder on its way), a
    // file, a folder this account may not enter or write in.
    auto invalid = [&](int error) {
        if (detail) *detail = std::strerror(error);
        return IDS_DIRECTORY_INVALID;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return invalid(errno);
    if (!S_ISDIR(st.st_mode)) return invalid(ENOTDIR);
    if (::access(path.c_str(), R_OK | W_OK | X_OK) != 0) return invalid(errno);
    if (std::string owner = DatabaseOfTableFolder(path.c_str()); !owner.empty()) {
        if (detail) *detail = owner;
        return IDS_NET_DIR_IN_TABLES;
    }
    return 0;
}

std::string NetDirectoryRefusalText(int refusal, std::string_view directory, std::string_view detail) {
    // An invalid directory is named whole in the text, with the reason: the caption that also
    // carries it is cut where it is longer than the title bar.
    if (refusal == IDS_DIRECTORY_INVALID && !detail.empty()) {
        std::string text(FindResourceString(IDS_DIRECTORY_INVALID_BECAUSE));
        for (std::string_view part : {directory, detail}) {
            if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, part);
        }
        return text;
    }
    std::string text(FindResourceString(refusal));
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, detail);
    return text;
}

std::string FormatThousands(std::string_view digits) {
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        size_t rest = n - i - 1;
        if (rest > 0 && rest % 3 == 0) out += ',';
    }
    return out;
}

ADatabaseNameCheck CheckDatabaseName(std::string_view typed) {
    ADatabaseNameCheck check;
    check.normalized = std::string(typed);
    if (PathExtension(check.normalized).empty()) check.normalized += ".db";
    check.hasDbExtension = Utf8ToUpper(PathExtension(check.normalized)) == ".DB";
    return check;
}
