#include "platform/PrivateProfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <random>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/WriteAll.h"

namespace {

// ---- the file as lines -------------------------------------------------------------------
struct Line {
    enum Kind { kBlank, kComment, kSection, kEntry, kOther } kind = kOther;
    std::string raw;    // as in the file, without its line end
    std::string name;   // section or key name, trimmed
    std::string value;  // entry: text after '=', trimmed, quotes still on
};

struct Document {
    bool bom = false;
    bool crlf = false;
    std::vector<Line> lines;
};

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

Line Classify(std::string raw) {
    Line line;
    line.raw = std::move(raw);
    std::string_view t = Trim(line.raw);
    if (t.empty()) {
        line.kind = Line::kBlank;
    } else if (t.front() == ';') {
        line.kind = Line::kComment;
    } else if (t.front() == '[') {
        line.kind = Line::kSection;
        size_t close = t.rfind(']');
        std::string_view inner = close == std::string_view::npos || close == 0
                                     ? t.substr(1)
                                     : t.substr(1, close - 1);
        line.name = Trim(inner);
    } else {
        size_t eq = t.find('=');
        std::string_view key = Trim(t.substr(0, eq));
        if (key.empty()) {
            line.kind = Line::kOther;
        } else {
            line.kind = Line::kEntry;
            line.name = key;
            if (eq != std::string_view::npos) line.value = Trim(t.substr(eq + 1));
        }
    }
    return line;
}

Document Parse(std::string_view bytes) {
    Document doc;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.bom = true;
        bytes.remove_prefix(3);
    }
    size_t pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        size_t nl = bytes.find('\n', pos);
        std::string_view raw = bytes.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            if (first) doc.crlf = true;
        }
        first = false;
        doc.lines.push_back(Classify(std::string(raw)));
    }
    return doc;
}

std::string Serialize(const Document& doc) {
    std::string out;
    if (doc.bom) out = "\xEF\xBB\xBF";
    const char* eol = doc.crlf ? "\r\n" : "\n";
    for (const Line& l : doc.lines) {
        out += l.raw;
        out += eol;
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) { return Utf8CompareNoCase(a, b) == 0; }

constexpr size_t npos = static_cast<size_t>(-1);

size_t FindSection(const Document& doc, std::string_view section, size_t from = 0) {
    for (size_t i = from; i < doc.lines.size(); ++i)
        if (doc.lines[i].kind == Line::kSection && SameName(doc.lines[i].name, section)) return i;
    return npos;
}

size_t SectionEnd(const Document& doc, size_t header) {
    for (size_t i = header + 1; i < doc.lines.size(); ++i)
        if (doc.lines[i].kind == Line::kSection) return i;
    return doc.lines.size();
}

size_t FindKey(const Document& doc, size_t header, std::string_view key) {
    size_t end = SectionEnd(doc, header);
    for (size_t i = header + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::kEntry && SameName(doc.lines[i].name, key)) return i;
    return npos;
}

// A value as read: enclosing quotes (a matching pair) removed.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A value as written: quoted when reading it back plain would change it.
std::string QuoteForWrite(std::string_view value) {
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    if (v.empty()) return v;
    auto blank = [](char c) { return kBlanks.find(c) != std::string_view::npos; };
    bool needs = blank(v.front()) || blank(v.back()) ||
                 (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
    return needs ? "\"" + v + "\"" : v;
}

std::string Cut(std::string_view text, size_t maxChars) {
    if (maxChars == kProfileNoLimit) return std::string(text);
    return std::string(text.substr(0, Utf8PrefixBytes(text, maxChars)));
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool ValidSectionName(std::string_view section) {
    return !section.empty() && !HasLineBreak(section);
}

bool ValidKeyName(std::string_view key) {
    return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
           key.front() != '[' && key.front() != ';';
}

Line EntryLine(std::string_view key, std::string_view value) {
    std::string raw(key);
    raw += '=';
    raw += QuoteForWrite(value);
    return Classify(std::move(raw));
}

// ---- file access -------------------------------------------------------------------------
enum class ReadResult { kOk, kMissing, kError };

ReadResult ReadWhole(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::kMissing : ReadResult::kError;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadResult::kError;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::kOk;
}

Document Load(std::string_view file) {
    std::string bytes;
    if (ReadWhole(ResolveProfilePath(file), bytes) != ReadResult::kOk) return {};
    return Parse(bytes);
}

std::string UniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 rng{std::random_device{}()};
    return std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
           std::to_string(rng() & 0xFFFFFF);
}

// Holds an exclusive lock on the companion lock file of an INI file.
class FileLock {
public:
    explicit FileLock(const std::string& lockPath) {
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The file a write really replaces: a symbolic link is followed, so the link stays.
std::string WriteTarget(const std::string& path) {
    char buf[4096];
    std::string target = path;
    for (int hops = 0; hops < 16; ++hops) {
        ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
        if (n < 0) break;
        std::string link(buf, static_cast<size_t>(n));
        target = IsAbsolutePath(link) ? link : JoinPath(PathDirectory(target), link);
    }
    return target;
}

// Re-reads the file under the lock, lets `change` edit it (it answers whether anything
// changed) and puts the result in place atomically.
bool Modify(std::string_view file, const std::function<bool(Document&)>& change) {
    const std::string path = WriteTarget(ResolveProfilePath(file));
    std::string dir(PathDirectory(path));
    if (dir.empty()) dir = ".";
    std::string name(PathFileName(path));
    if (name.empty()) return false;

    FileLock lock(JoinPath(dir, "." + name + ".lock"));
    if (!lock.Held()) return false;

    std::string bytes;
    ReadResult r = ReadWhole(path, bytes);
    if (r == ReadResult::kError) return false;  // never replace what could not be read
    Document doc = Parse(bytes);
    if (!change(doc)) return true;
    std::string out = Serialize(doc);

    struct stat st {};
    bool existed = r == ReadResult::kOk && ::stat(path.c_str(), &st) == 0;

    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = JoinPath(dir, "." + name + ".tmp." + UniqueSuffix());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = WriteAll(fd, out);
    if (ok && existed && ::fchmod(fd, st.st_mode & 07777) != 0) {
        // Keeping the old permissions is best effort; the content matters more.
    }
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void RemoveTrailingBlanks(Document& doc, size_t from, size_t& end) {
    while (end > from && doc.lines[end - 1].kind == Line::kBlank) --end;
}

// Removes every section of that name with its lines; answers where the first one stood.
size_t RemoveSections(Document& doc, std::string_view section, bool& removed) {
    size_t first = npos;
    removed = false;
    for (size_t h = FindSection(doc, section); h != npos; h = FindSection(doc, section, h)) {
        size_t end = SectionEnd(doc, h);
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(h),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
        if (first == npos) first = h;
        removed = true;
    }
    while (!doc.lines.empty() && doc.lines.back().kind == Line::kBlank) doc.lines.pop_back();
    if (first != npos && first > doc.lines.size()) first = doc.lines.size();
    return first;
}

// Appends a section header at the end, a blank line before it when the file has content.
size_t AppendSection(Document& doc, std::string_view section) {
    if (!doc.lines.empty() && doc.lines.back().kind != Line::kBlank)
        doc.lines.push_back(Classify(std::string()));
    doc.lines.push_back(Classify("[" + std::string(section) + "]"));
    return doc.lines.size() - 1;
}

}  // namespace

std::string ResolveProfilePath(std::string_view file) {
    if (file.find_first_of("/\\") == std::string_view::npos && !file.empty())
        return SettingsFilePath(file);
    return ToSlashes(file);
}

std::optional<std::string> FindProfileString(std::string_view file, std::string_view section,
                                             std::string_view key, size_t maxChars) {
    section = Trim(section);
    key = Trim(key);
    Document doc = Load(file);
    size_t h = FindSection(doc, section);
    if (h == npos) return std::nullopt;
    size_t k = FindKey(doc, h, key);
    if (k == npos) return std::nullopt;
    return Cut(Unquote(doc.lines[k].value), maxChars);
}

std::vector<std::optional<std::string>> FindProfileStrings(std::string_view file, std::string_view section,
                                                           const std::vector<std::string_view>& keys,
                                                           size_t maxChars) {
    std::vector<std::optional<std::string>> out(keys.size());
    Document doc = Load(file);
    size_t h = FindSection(doc, Trim(section));
    if (h == npos) return out;
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t k = FindKey(doc, h, Trim(keys[i]));
        if (k != npos) out[i] = Cut(Unquote(doc.lines[k].value), maxChars);
    }
    return out;
}

std::string ReadProfileString(std::string_view file, std::string_view section,
                              std::string_view key, std::string_view defaultText,
                              size_t maxChars) {
    if (auto v = FindProfileString(file, section, key, maxChars)) return *v;
    size_t e = defaultText.find_last_not_of(' ');
    return Cut(e == std::string_view::npos ? std::string_view() : defaultText.substr(0, e + 1),
               maxChars);
}

int32_t ProfileTextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        char p = text[i + 1];
        if (p == 'x' || p == 'X') base = 16;
        else if (p == 'o' || p == 'O') base = 8;
        else if (p == 'b' || p == 'B') base = 2;
        if (base != 10) i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t ReadProfileInt(std::string_view file, std::string_view section, std::string_view key,
                       int32_t defaultValue) {
    auto v = FindProfileString(file, section, key);
    if (!v || v->empty()) return defaultValue;
    return ProfileTextToInt(*v);
}

std::vector<std::string> ReadProfileSections(std::string_view file) {
    Document doc = Load(file);
    std::vector<std::string> out;
    for (const Line& l : doc.lines) {
        if (l.kind != Line::kSection) continue;
        bool seen = false;
        for (const auto& s : out) seen = seen || SameName(s, l.name);
        if (!seen) out.push_back(l.name);
    }
    return out;
}

std::vector<MProfileEntry> ReadProfileEntries(std::string_view file, std::string_view section) {
    section = Trim(section);
    Document doc = Load(file);
    std::vector<MProfileEntry> out;
    size_t h = FindSection(doc, section);
    if (h == npos) return out;
    size_t end = SectionEnd(doc, h);
    for (size_t i = h + 1; i < end; ++i) {
        const Line& l = doc.lines[i];
        if (l.kind != Line::kEntry) continue;
        bool seen = false;
        for (const auto& e : out) seen = seen || SameName(e.first, l.name);
        if (!seen) out.emplace_back(l.name, std::string(Unquote(l.value)));
    }
    return out;
}

std::vector<std::string> ReadProfileKeys(std::string_view file, std::string_view section) {
    std::vector<std::string> out;
    for (auto& e : ReadProfileEntries(file, section)) out.push_back(std::move(e.first));
    return out;
}

bool ProfileSectionExists(std::string_view file, std::string_view section) {
    return FindSection(Load(file), Trim(section)) != npos;
}

bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (!ValidSectionName(section) || !ValidKeyName(key)) return false;
    return Modify(file, [&](Document& doc) {
        Line entry = EntryLine(key, value);
        size_t h = FindSection(doc, section);
        if (h == npos) {
            AppendSection(doc, section);
            doc.lines.push_back(std::move(entry));
            return true;
        }
        size_t k = FindKey(doc, h, key);
        if (k != npos) {
            // Keep the name as it stands in the file; only the value changes.
            Line updated = EntryLine(doc.lines[k].name, value);
            if (doc.lines[k].raw == updated.raw) return false;
            doc.lines[k] = std::move(updated);
            return true;
        }
        size_t end = SectionEnd(doc, h);
        RemoveTrailingBlanks(doc, h + 1, end);
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(end), std::move(entry));
        return true;
    });
}

bool DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    return Modify(file, [&](Document& doc) {
        bool changed = false;
        for (size_t h = FindSection(doc, section); h != npos; h = FindSection(doc, section, h + 1)) {
            for (size_t k = FindKey(doc, h, key); k != npos; k = FindKey(doc, h, key)) {
                doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(k));
                changed = true;
            }
        }
        return changed;
    });
}

bool DeleteProfileSection(std::string_view file, std::string_view section) {
    section = Trim(section);
    return Modify(file, [&](Document& doc) {
        bool removed = false;
        RemoveSections(doc, section, removed);
        return removed;
    });
}

bool EnsureProfileSection(std::string_view file, std::string_view section) {
    section = Trim(section);
    if (!ValidSectionName(section)) return false;
    return Modify(file, [&](Document& doc) {
        if (FindSection(doc, section) != npos) return false;
        AppendSection(doc, section);
        return true;
    });
}

bool ReplaceProfileSection(std::string_view file, std::string_view section,
                           const std::vector<MProfileEntry>& entries) {
    section = Trim(section);
    if (!ValidSectionName(section)) return false;
    for (const auto& e : entries)
        if (!ValidKeyName(Trim(e.first))) return false;
    return Modify(file, [&](Document& doc) {
        bool removed = false;
        size_t at = RemoveSections(doc, section, removed);
        std::vector<Line> block;
        block.push_back(Classify("[" + std::string(section) + "]"));
        for (const auto& e : entries) block.push_back(EntryLine(Trim(e.first), e.second));
        if (at == npos) {
            if (!doc.lines.empty() && doc.lines.back().kind != Line::kBlank)
                doc.lines.push_back(Classify(std::string()));
            at = doc.lines.size();
        } else if (at < doc.lines.size()) {
            block.push_back(Classify(std::string()));  // keep the next section apart
        }
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), block.begin(),
                         block.end());
        return true;
    });
}
