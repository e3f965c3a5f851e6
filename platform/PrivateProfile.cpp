#include "platform/PrivateProfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "platform/WholeFile.h"
#include "platform/WriteAll.h"

namespace {

// ---- one line --------------------------------------------------------------------------------
enum class Kind : uint8_t { kBlank, kComment, kSection, kEntry, kOther };

struct LineParts {
    Kind kind = Kind::kOther;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // entry: text after '=', trimmed, quotes still on
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// What a line is, by the file format's rules (`raw` without its line end).
LineParts Classify(std::string_view raw) {
    LineParts line;
    std::string_view t = Trim(raw);
    if (t.empty()) {
        line.kind = Kind::kBlank;
    } else if (t.front() == ';') {
        line.kind = Kind::kComment;
    } else if (t.front() == '[') {
        line.kind = Kind::kSection;
        size_t close = t.rfind(']');
        std::string_view inner = close == std::string_view::npos || close == 0 ? t.substr(1) : t.substr(1, close - 1);
        line.name = Trim(inner);
    } else {
        size_t eq = t.find('=');
        std::string_view key = Trim(t.substr(0, eq));
        if (!key.empty()) {
            line.kind = Kind::kEntry;
            line.name = key;
            if (eq != std::string_view::npos) line.value = Trim(t.substr(eq + 1));
        }
    }
    return line;
}

// ---- the file as lines -------------------------------------------------------------------
// The file's text with the place of each line in it: a line costs a few bytes beside its text,
// whatever the file holds. Lines added by a change are appended to the text.
class Document {
public:
    Document() = default;
    explicit Document(std::string bytes) : m_text(std::move(bytes)) {
        std::string_view all(m_text);
        size_t pos = 0;
        if (all.substr(0, 3) == "\xEF\xBB\xBF") {
            bom = true;
            pos = 3;
        }
        bool first = true;
        while (pos < all.size()) {
            size_t nl = all.find('\n', pos);
            size_t end = nl == std::string_view::npos ? all.size() : nl;
            size_t size = end - pos;
            if (size > 0 && all[end - 1] == '\r') {
                --size;
                if (first) crlf = true;
            }
            first = false;
            m_lines.push_back(Line{static_cast<uint32_t>(pos), static_cast<uint32_t>(size),
                                   Classify(all.substr(pos, size)).kind});
            pos = nl == std::string_view::npos ? all.size() : nl + 1;
        }
    }

    bool bom = false;
    bool crlf = false;

    size_t Size() const { return m_lines.size(); }
    Kind KindAt(size_t i) const { return m_lines[i].kind; }
    std::string_view RawAt(size_t i) const { return std::string_view(m_text).substr(m_lines[i].at, m_lines[i].size); }
    LineParts PartsAt(size_t i) const { return Classify(RawAt(i)); }
    std::string_view NameAt(size_t i) const { return PartsAt(i).name; }
    // The text the document was made from (before any change).
    const std::string& Text() const { return m_text; }

    // Changes. A text given is copied first: views of lines do not outlive a change.
    void Insert(size_t at, const std::string& raw) {
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Add(raw));
    }
    void Insert(size_t at, const std::vector<std::string>& raws) {
        std::vector<Line> added;
        added.reserve(raws.size());
        for (const std::string& raw : raws) added.push_back(Add(raw));
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    void Append(const std::string& raw) { m_lines.push_back(Add(raw)); }
    void Replace(size_t i, const std::string& raw) { m_lines[i] = Add(raw); }
    void Erase(size_t from, size_t to) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(from), m_lines.begin() + static_cast<std::ptrdiff_t>(to));
    }
    void PopBack() { m_lines.pop_back(); }

    std::string Serialize() const {
        std::string out;
        const std::string_view eol = crlf ? "\r\n" : "\n";
        size_t size = bom ? 3 : 0;
        for (const Line& l : m_lines) size += l.size + eol.size();
        out.reserve(size);
        if (bom) out = "\xEF\xBB\xBF";
        for (size_t i = 0; i < m_lines.size(); ++i) {
            out += RawAt(i);
            out += eol;
        }
        return out;
    }

private:
    struct Line {
        uint32_t at;
        uint32_t size;
        Kind kind;
    };
    Line Add(const std::string& raw) {
        Line line{static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(raw.size()), Classify(raw).kind};
        m_text += raw;
        return line;
    }

    std::string m_text;
    std::vector<Line> m_lines;
};

bool SameName(std::string_view a, std::string_view b) { return Utf8CompareNoCase(a, b) == 0; }

constexpr size_t npos = static_cast<size_t>(-1);

size_t FindSection(const Document& doc, std::string_view section, size_t from = 0) {
    for (size_t i = from; i < doc.Size(); ++i)
        if (doc.KindAt(i) == Kind::kSection && SameName(doc.NameAt(i), section)) return i;
    return npos;
}

size_t SectionEnd(const Document& doc, size_t header) {
    for (size_t i = header + 1; i < doc.Size(); ++i)
        if (doc.KindAt(i) == Kind::kSection) return i;
    return doc.Size();
}

size_t FindKey(const Document& doc, size_t header, std::string_view key) {
    size_t end = SectionEnd(doc, header);
    for (size_t i = header + 1; i < end; ++i)
        if (doc.KindAt(i) == Kind::kEntry && SameName(doc.NameAt(i), key)) return i;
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
    bool needs = IsBlank(v.front()) || IsBlank(v.back()) ||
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

std::string EntryLine(std::string_view key, std::string_view value) {
    std::string raw(key);
    raw += '=';
    raw += QuoteForWrite(value);
    return raw;
}

std::string SectionLine(std::string_view section) { return "[" + std::string(section) + "]"; }

// ---- the file as read --------------------------------------------------------------------
std::atomic<uint64_t> theParses{0};

// How long a read on this thread waits for a parse on the cache's thread.
thread_local std::chrono::milliseconds theParseWait = kProfileWaitUnlimited;

// First occurrences by name: open addressing over slots holding 1 + a reference (0: empty)
// and the name's hash, so that most other names are passed without being looked at and the
// table grows without hashing its names again. The owner compares names; the first stored
// under a name stays.
class FirstByName {
public:
    // The reference stored under a name `same` accepts, or npos.
    template <typename Same>
    size_t Find(uint64_t hash, const Same& same) const {
        if (m_slots.empty()) return npos;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.ref == 0) return npos;
            if (slot.hash == hash && same(slot.ref - 1)) return slot.ref - 1;
        }
    }
    // Stores `ref` unless a reference under the same name is there.
    template <typename Same>
    void Add(uint64_t hash, uint32_t ref, const Same& same) {
        if (Find(hash, same) != npos) return;
        if ((m_count + 1) * 4 > m_slots.size() * 3) Grow();
        Put(Slot{hash, ref + 1});
        ++m_count;
    }

private:
    struct Slot {
        uint64_t hash;
        uint32_t ref;  // 1 + the reference; 0: empty
    };
    void Put(const Slot& slot) {
        const size_t mask = m_slots.size() - 1;
        size_t i = static_cast<size_t>(slot.hash) & mask;
        while (m_slots[i].ref != 0) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
    void Grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{0, 0});
        for (const Slot& slot : old)
            if (slot.ref != 0) Put(slot);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

uint64_t Spread(uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ull;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dull;
    h ^= h >> 33;
    return h;
}

// A settings file as read, parsed once: its lines, and where the first section of each name
// and the first key of each name in it stand, found in a time that does not grow with the file.
class ProfileView {
    struct Section {
        uint32_t header;  // its line
        uint32_t end;     // the line after its last
    };

    static uint64_t SectionHash(std::string_view name) { return Spread(Utf8HashNoCase(name)); }
    static uint64_t KeyHash(size_t s, std::string_view name) {
        return Spread(Utf8HashNoCase(name) ^ (static_cast<uint64_t>(s) * 0x9E3779B97F4A7C15ull));
    }
    auto SameSection(std::string_view name) const {
        return [this, name](size_t s) { return SameName(m_doc.NameAt(m_sections[s].header), name); };
    }
    auto SameKey(size_t s, std::string_view name) const {
        return [this, s, name](size_t line) {
            return line > m_sections[s].header && line < m_sections[s].end && SameName(m_doc.NameAt(line), name);
        };
    }


public:
    ProfileView() = default;
    explicit ProfileView(std::string bytes) : m_doc(std::move(bytes)) {
        theParses.fetch_add(1, std::memory_order_relaxed);
        for (size_t i = 0; i < m_doc.Size(); ++i) {
            if (m_doc.KindAt(i) != Kind::kSection) continue;
            if (!m_sections.empty()) m_sections.back().end = static_cast<uint32_t>(i);
            m_sections.push_back(Section{static_cast<uint32_t>(i), static_cast<uint32_t>(m_doc.Size())});
        }
        for (size_t s = 0; s < m_sections.size(); ++s) {
            const std::string_view name = m_doc.NameAt(m_sections[s].header);
            m_sectionTable.Add(SectionHash(name), static_cast<uint32_t>(s), SameSection(name));
        }
        // Only the first section of a name is ever looked in.
        for (size_t s = 0; s < m_sections.size(); ++s) {
            if (FindSection(m_doc.NameAt(m_sections[s].header)) != s) continue;
            for (size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i) {
                if (m_doc.KindAt(i) != Kind::kEntry) continue;
                const std::string_view name = m_doc.NameAt(i);
                m_keyTable.Add(KeyHash(s, name), static_cast<uint32_t>(i), SameKey(s, name));
            }
        }
    }

    const std::string& Bytes() const { return m_doc.Text(); }

    // The first section of that name, or npos.
    size_t FindSection(std::string_view name) const { return m_sectionTable.Find(SectionHash(name), SameSection(name)); }
    // The line of the first key of that name in section `s`, or npos.
    size_t FindKey(size_t s, std::string_view key) const {
        if (s == npos) return npos;
        return m_keyTable.Find(KeyHash(s, key), SameKey(s, key));
    }
    std::string_view ValueAt(size_t line) const { return m_doc.PartsAt(line).value; }

    // The names of the sections, each once (as first written), in file order.
    std::vector<std::string> SectionNames() const {
        std::vector<std::string> out;
        for (size_t s = 0; s < m_sections.size(); ++s) {
            const std::string_view name = m_doc.NameAt(m_sections[s].header);
            if (FindSection(name) == s) out.emplace_back(name);
        }
        return out;
    }
    // The keys of section `s`, each once (as first written, with its value read), in file order.
    std::vector<MProfileEntry> Entries(size_t s) const {
        std::vector<MProfileEntry> out;
        if (s == npos) return out;
        for (size_t i = m_sections[s].header + 1; i < m_sections[s].end; ++i) {
            if (m_doc.KindAt(i) != Kind::kEntry) continue;
            const LineParts parts = m_doc.PartsAt(i);
            if (FindKey(s, parts.name) == i) out.emplace_back(parts.name, Unquote(parts.value));
        }
        return out;
    }

private:
    Document m_doc;
    std::vector<Section> m_sections;
    FirstByName m_sectionTable;
    FirstByName m_keyTable;
};

// What tells one state of a file from another without reading it.
struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modifiedNs = 0, changedNs = 0;
    static Stamp Of(const struct stat& st) {
        return Stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    }
    bool operator==(const Stamp&) const = default;
};

// The settings files as last read, each parsed once per change of it. Every read still asks
// the system whether the file is the one parsed: another name or file there (a replacement by
// rename, a link turned elsewhere), another size or time is a change. A write in place that
// leaves all of these alike (within one tick of the file system's clock) is told by the
// system's change notices on the file read (inotify); a file that cannot be watched is
// compared with the bytes parsed at each read instead.
//
// A file read for the first time, one the program has just written and a small one are parsed
// by the reader. Any other change is parsed on a thread of the cache's own, and the file's
// parsed settings are swapped for the new ones only once they are complete. A reader without
// a limit (see LimitProfileParseWait) waits for that parse, so it sees every change made
// before it began, as if it had parsed the file itself. A reader with a limit waits at most
// that long and meanwhile gets the settings last parsed whole; and when a file changed again
// while it was being parsed (another program that keeps writing it), such readers have it
// parsed again only after kRestFactor times the parse's length, so that the parsing of a file
// that never stops changing takes at most a twentieth of the time.
//
// A file that stops being readable (replaced by a fifo, a device or a link to one, grown past
// the bound) keeps the settings last read from it: the program keeps what it holds. A file
// that is gone reads as empty, as one never made.
class SettingsFiles {
    using Clock = std::chrono::steady_clock;

public:
    static SettingsFiles& Instance() {
        static SettingsFiles* files = [] {
            auto* made = new SettingsFiles;  // lives to the process's end, as its thread does
            // A fork while the thread holds the lock would leave the child's lock held for good.
            ::pthread_atfork([] { Instance().m_mutex.lock(); }, [] { Instance().m_mutex.unlock(); },
                             [] { Instance().m_mutex.unlock(); });
            return made;
        }();
        return *files;
    }

    std::shared_ptr<const ProfileView> Get(const std::string& path) {
        const Clock::time_point began = Clock::now();
        const std::chrono::milliseconds limit = theParseWait;
        const bool limited = limit != kProfileWaitUnlimited;
        std::unique_lock<std::mutex> hold(m_mutex);
        Adopt();
        for (;;) {
            Drain();
            auto it = m_entries.find(path);
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                if (errno == ENOENT || errno == ENOTDIR) return Gone(path);
                return Kept(it);
            }
            if (!S_ISREG(st.st_mode)) return Kept(it);
            if (it == m_entries.end()) return ReadHere(path, it);
            Entry& entry = it->second;
            if (entry.watch >= 0 && !entry.changed && entry.stamp == Stamp::Of(st)) return Kept(it);
            // Read by a parse begun after this read began: as new as a reading here would be.
            if (entry.readAt >= began) return Kept(it);
            if (entry.queued || entry.parsing) {
                if (!limited) {
                    Hurry(entry);
                    m_done->wait(hold);
                    continue;
                }
                const Clock::time_point until = std::min(entry.holdUntil, began + limit);
                if (Clock::now() >= until) return Kept(it);
                m_done->wait_until(hold, until);
                continue;
            }
            if (static_cast<unsigned long long>(st.st_size) <= kParseHereBytes || !StartWorker())
                return ReadHere(path, it);
            if (limited && Clock::now() < entry.notBefore) {
                Queue(path, entry, entry.notBefore, Clock::time_point::min());
                return Kept(it);
            }
            Queue(path, entry, Clock::now(), Clock::now() + (limited ? limit : std::chrono::milliseconds(0)));
        }
    }

    // The program changed the file: what was parsed is read again, by the next reader.
    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> hold(m_mutex);
        Adopt();
        Erase(path);
    }

    // The listener told of the parses done on the cache's thread.
    void SetListener(std::function<void(const std::string&)> listener) {
        std::lock_guard<std::mutex> hold(m_listenerMutex);
        m_listener = std::move(listener);
    }

private:
    // A changed file of at most this size is parsed by its reader (well within a millisecond).
    static constexpr unsigned long long kParseHereBytes = 64 * 1024;
    // Enough for the program's own files; the least used goes first.
    static constexpr size_t kMaxFiles = 16;
    // A file that keeps changing rests this many times as long as its last parse took.
    static constexpr int kRestFactor = 19;

    struct Entry {
        Stamp stamp;
        std::shared_ptr<const ProfileView> view;
        int watch = -1;
        bool changed = false;
        uint64_t used = 0;
        // Which file (of a name) this is: a parse begun for another is dropped.
        uint64_t serial = 0;
        // When the parse whose settings `view` holds began reading the file.
        Clock::time_point readAt = Clock::time_point::min();
        // A parse on the cache's thread: waiting for its time, or under way.
        bool queued = false;
        bool parsing = false;
        // Readers with a limit wait for that parse until then.
        Clock::time_point holdUntil = Clock::time_point::min();
        // The watch of the file being parsed, and whether it changed since it was watched.
        int parseWatch = -1;
        bool parseChanged = false;
        // A file that changed while it was being parsed is parsed again no sooner than this.
        Clock::time_point notBefore = Clock::time_point::min();
    };
    struct Job {
        std::string path;
        uint64_t serial;
        Clock::time_point due;
    };

    static const std::shared_ptr<const ProfileView>& Empty() {
        // Never destroyed: the cache's thread may still hold it at the process's end.
        static const auto* empty = new std::shared_ptr<const ProfileView>(std::make_shared<const ProfileView>());
        return *empty;
    }

    std::shared_ptr<const ProfileView> Kept(std::unordered_map<std::string, Entry>::iterator it) {
        if (it == m_entries.end()) return Empty();
        it->second.used = ++m_clock;
        return it->second.view;
    }

    Entry& Fresh(const std::string& path) {
        Erase(path);
        Entry& entry = m_entries[path];
        entry.view = Empty();
        entry.serial = ++m_serials;
        entry.used = ++m_clock;
        return entry;
    }

    void Erase(const std::string& path) {
        auto it = m_entries.find(path);
        if (it == m_entries.end()) return;
        const int watch = it->second.watch, parseWatch = it->second.parseWatch;
        m_entries.erase(it);
        Unwatch(watch);
        Unwatch(parseWatch);
        // Whoever waits for its parse looks again.
        m_done->notify_all();
    }

    // The file is not there: it reads as empty, and when it comes back it is a change of it.
    std::shared_ptr<const ProfileView> Gone(const std::string& path) {
        auto it = m_entries.find(path);
        if (it == m_entries.end() || it->second.view != Empty() || it->second.queued || it->second.parsing)
            Fresh(path);
        Evict();
        return Empty();
    }

    // Reads and parses the file on this thread.
    std::shared_ptr<const ProfileView> ReadHere(const std::string& path,
                                                std::unordered_map<std::string, Entry>::iterator it) {
        const Clock::time_point began = Clock::now();
        MReadFile file;
        const MReadResult opened = file.Open(path);
        if (opened == MReadResult::kMissing) return Gone(path);
        if (opened != MReadResult::kRead) return Kept(it);
        // Watched before it is read: a write after the reading is heard.
        const int watch = Watch(file.Descriptor());
        std::string bytes;
        if (file.ReadAll(bytes) != MReadResult::kRead) {
            if (it == m_entries.end() || it->second.watch != watch) Unwatch(watch);
            return Kept(it);
        }
        std::shared_ptr<const ProfileView> view;
        if (it != m_entries.end() && it->second.view->Bytes() == bytes) view = it->second.view;
        else view = std::make_shared<const ProfileView>(std::move(bytes));
        Entry& entry = it == m_entries.end() ? Fresh(path) : it->second;
        const int oldWatch = entry.watch;
        entry.stamp = Stamp::Of(file.Status());
        entry.view = view;
        entry.watch = watch;
        entry.changed = false;
        entry.readAt = began;
        entry.used = ++m_clock;
        Unwatch(oldWatch);
        Evict();
        return view;
    }

    // ---- the cache's thread ----
    bool StartWorker() {
        if (m_workerRunning) return true;
        if (m_workerFailed) return false;
        try {
            std::thread([this] { Work(); }).detach();
            m_workerRunning = true;
        } catch (const std::system_error&) {
            m_workerFailed = true;  // every file is parsed by its reader then
        }
        return m_workerRunning;
    }

    void Queue(const std::string& path, Entry& entry, Clock::time_point due, Clock::time_point holdUntil) {
        entry.queued = true;
        entry.holdUntil = holdUntil;
        m_jobs.push_back(Job{path, entry.serial, due});
        m_wake->notify_all();
    }

    // A reader without a limit wants the parse now.
    void Hurry(const Entry& entry) {
        if (!entry.queued) return;
        for (Job& job : m_jobs)
            if (job.serial == entry.serial) job.due = std::min(job.due, Clock::now());
        m_wake->notify_all();
    }

    void Work() {
        std::unique_lock<std::mutex> hold(m_mutex);
        const pid_t owner = m_owner;
        std::condition_variable* wake = m_wake;
        for (;;) {
            if (m_owner != owner) return;  // (never: a child of a fork has no copy of this thread)
            if (m_jobs.empty()) {
                wake->wait(hold);
                continue;
            }
            auto next = std::min_element(m_jobs.begin(), m_jobs.end(),
                                         [](const Job& a, const Job& b) { return a.due < b.due; });
            if (next->due > Clock::now()) {
                wake->wait_until(hold, next->due);
                continue;
            }
            const Job job = std::move(*next);
            m_jobs.erase(next);
            Parse(job, hold);
        }
    }

    Entry* Find(const Job& job) {
        auto it = m_entries.find(job.path);
        return it != m_entries.end() && it->second.serial == job.serial ? &it->second : nullptr;
    }

    // Reads and parses the file of `job` with the lock let go, and puts what it read in place.
    void Parse(const Job& job, std::unique_lock<std::mutex>& hold) {
        Entry* entry = Find(job);
        if (!entry) return;
        entry->queued = false;
        entry->parsing = true;
        const std::shared_ptr<const ProfileView> old = entry->view;
        hold.unlock();

        const Clock::time_point began = Clock::now();
        MReadFile file;
        const MReadResult opened = file.Open(job.path);
        hold.lock();
        entry = Find(job);
        if (!entry || opened != MReadResult::kRead) {
            // Gone or unreadable: the next read says which, as a read always does.
            if (entry) {
                entry->parsing = false;
                entry->readAt = began;
            }
            m_done->notify_all();
            return;
        }
        // Watched before it is read, so that a write after the reading is heard; the notices
        // that came before are taken first.
        Drain();
        entry->parseWatch = Watch(file.Descriptor());
        entry->parseChanged = false;
        hold.unlock();

        std::string bytes;
        const bool read = file.ReadAll(bytes) == MReadResult::kRead;
        std::shared_ptr<const ProfileView> view = old;
        if (read && old->Bytes() != bytes) view = std::make_shared<const ProfileView>(std::move(bytes));

        hold.lock();
        Drain();
        entry = Find(job);
        if (!entry) {
            m_done->notify_all();
            return;
        }
        const int oldWatch = entry->watch;
        entry->watch = entry->parseWatch;
        entry->parseWatch = -1;
        entry->changed = entry->parseChanged;
        entry->stamp = Stamp::Of(file.Status());
        entry->view = view;
        entry->readAt = began;
        entry->parsing = false;
        Unwatch(oldWatch);
        // A file that changed while it was parsed keeps changing: not parsed again for a while.
        const Clock::time_point ended = Clock::now();
        struct stat st {};
        const bool changing = entry->changed || ::stat(job.path.c_str(), &st) != 0 || Stamp::Of(st) != entry->stamp;
        entry->notBefore = changing ? ended + kRestFactor * (ended - began) : ended;
        m_done->notify_all();
        hold.unlock();
        if (view != old) {
            std::lock_guard<std::mutex> told(m_listenerMutex);
            if (m_listener) m_listener(job.path);
        }
        hold.lock();
    }

    // A process made by fork gets its own notices and its own thread: the ones it inherited
    // are its parent's.
    void Adopt() {
        const pid_t self = ::getpid();
        if (self == m_owner) return;
        if (m_notify >= 0) ::close(m_notify);
        m_notify = -1;
        m_notifyFailed = false;
        m_entries.clear();
        m_jobs.clear();
        if (m_owner != 0) {
            // The parent's thread may have been waiting on these: the child's are new ones.
            m_wake = new std::condition_variable;
            m_done = new std::condition_variable;
        }
        m_workerRunning = false;
        m_workerFailed = false;
        m_owner = self;
    }

    int Watch(int fd) {
        if (m_notify < 0 && !m_notifyFailed) {
            m_notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            m_notifyFailed = m_notify < 0;
        }
        if (m_notify < 0) return -1;
        // The file opened, whatever the name leads to by now.
        const std::string opened = "/proc/self/fd/" + std::to_string(fd);
        return ::inotify_add_watch(m_notify, opened.c_str(), IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
    }

    void Unwatch(int watch) {
        if (watch < 0 || m_notify < 0) return;
        for (const auto& [path, entry] : m_entries)
            if (entry.watch == watch || entry.parseWatch == watch) return;  // another name of the same file
        ::inotify_rm_watch(m_notify, watch);
    }

    // Takes the notices that came since the last read.
    void Drain() {
        if (m_notify < 0) return;
        alignas(struct inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_notify, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                const bool all = (event->mask & IN_Q_OVERFLOW) != 0, ignored = (event->mask & IN_IGNORED) != 0;
                for (auto& [path, entry] : m_entries) {
                    if (all || (entry.watch >= 0 && entry.watch == event->wd)) {
                        entry.changed = true;
                        if (ignored && entry.watch == event->wd) entry.watch = -1;
                    }
                    if (all || (entry.parseWatch >= 0 && entry.parseWatch == event->wd)) {
                        entry.parseChanged = true;
                        if (ignored && entry.parseWatch == event->wd) entry.parseWatch = -1;
                    }
                }
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    }

    void Evict() {
        while (m_entries.size() > kMaxFiles) {
            auto oldest = m_entries.begin();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (it->second.used < oldest->second.used) oldest = it;
            Erase(std::string(oldest->first));
        }
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    uint64_t m_clock = 0;
    uint64_t m_serials = 0;
    pid_t m_owner = 0;
    int m_notify = -1;
    bool m_notifyFailed = false;
    std::vector<Job> m_jobs;
    bool m_workerRunning = false;
    bool m_workerFailed = false;
    // Never destroyed (see Adopt).
    std::condition_variable* m_wake = new std::condition_variable;  // a job for the thread
    std::condition_variable* m_done = new std::condition_variable;  // a parse over
    std::mutex m_listenerMutex;
    std::function<void(const std::string&)> m_listener;
};

std::shared_ptr<const ProfileView> Load(std::string_view file) {
    return SettingsFiles::Instance().Get(ResolveProfilePath(file));
}

// ---- writing -----------------------------------------------------------------------------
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
    const std::string named = ResolveProfilePath(file);
    const std::string path = WriteTarget(named);
    std::string dir(PathDirectory(path));
    if (dir.empty()) dir = ".";
    std::string name(PathFileName(path));
    if (name.empty()) return false;

    FileLock lock(JoinPath(dir, "." + name + ".lock"));
    if (!lock.Held()) return false;

    std::string bytes;
    MReadResult r = ReadWholeFile(path, bytes);
    if (r == MReadResult::kUnreadable) return false;  // never replace what could not be read
    Document doc(std::move(bytes));
    if (!change(doc)) return true;
    std::string out = doc.Serialize();

    struct stat st {};
    bool existed = r == MReadResult::kRead && ::stat(path.c_str(), &st) == 0;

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
    SettingsFiles::Instance().Forget(named);
    if (path != named) SettingsFiles::Instance().Forget(path);
    return true;
}

void RemoveTrailingBlanks(const Document& doc, size_t from, size_t& end) {
    while (end > from && doc.KindAt(end - 1) == Kind::kBlank) --end;
}

// Removes every section of that name with its lines; answers where the first one stood.
size_t RemoveSections(Document& doc, std::string_view section, bool& removed) {
    size_t first = npos;
    removed = false;
    for (size_t h = FindSection(doc, section); h != npos; h = FindSection(doc, section, h)) {
        doc.Erase(h, SectionEnd(doc, h));
        if (first == npos) first = h;
        removed = true;
    }
    while (doc.Size() > 0 && doc.KindAt(doc.Size() - 1) == Kind::kBlank) doc.PopBack();
    if (first != npos && first > doc.Size()) first = doc.Size();
    return first;
}

// Appends a section header at the end, a blank line before it when the file has content.
size_t AppendSection(Document& doc, std::string_view section) {
    if (doc.Size() > 0 && doc.KindAt(doc.Size() - 1) != Kind::kBlank) doc.Append(std::string());
    doc.Append(SectionLine(section));
    return doc.Size() - 1;
}

}  // namespace

uint64_t ProfileParseCount() { return theParses.load(std::memory_order_relaxed); }

std::chrono::milliseconds LimitProfileParseWait(std::chrono::milliseconds limit) {
    // A wait longer than a day is no limit (and the times it would make could not be told).
    if (limit > std::chrono::hours(24)) limit = kProfileWaitUnlimited;
    return std::exchange(theParseWait, std::max(limit, std::chrono::milliseconds(0)));
}

void SetProfileParsedListener(std::function<void(const std::string& path)> listener) {
    SettingsFiles::Instance().SetListener(std::move(listener));
}

std::string ResolveProfilePath(std::string_view file) {
    if (file.find_first_of("/\\") == std::string_view::npos && !file.empty())
        return SettingsFilePath(file);
    return ToSlashes(file);
}

std::optional<std::string> FindProfileString(std::string_view file, std::string_view section,
                                             std::string_view key, size_t maxChars) {
    const auto view = Load(file);
    const size_t k = view->FindKey(view->FindSection(Trim(section)), Trim(key));
    if (k == npos) return std::nullopt;
    return Cut(Unquote(view->ValueAt(k)), maxChars);
}

std::vector<std::optional<std::string>> FindProfileStrings(std::string_view file, std::string_view section,
                                                           const std::vector<std::string_view>& keys,
                                                           size_t maxChars) {
    std::vector<std::optional<std::string>> out(keys.size());
    const auto view = Load(file);
    const size_t s = view->FindSection(Trim(section));
    if (s == npos) return out;
    for (size_t i = 0; i < keys.size(); ++i) {
        const size_t k = view->FindKey(s, Trim(keys[i]));
        if (k != npos) out[i] = Cut(Unquote(view->ValueAt(k)), maxChars);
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

std::vector<std::string> ReadProfileSections(std::string_view file) { return Load(file)->SectionNames(); }

std::vector<MProfileEntry> ReadProfileEntries(std::string_view file, std::string_view section) {
    const auto view = Load(file);
    return view->Entries(view->FindSection(Trim(section)));
}

std::vector<std::string> ReadProfileKeys(std::string_view file, std::string_view section) {
    std::vector<std::string> out;
    for (auto& e : ReadProfileEntries(file, section)) out.push_back(std::move(e.first));
    return out;
}

bool ProfileSectionExists(std::string_view file, std::string_view section) {
    return Load(file)->FindSection(Trim(section)) != npos;
}

bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (!ValidSectionName(section) || !ValidKeyName(key)) return false;
    return Modify(file, [&](Document& doc) {
        size_t h = FindSection(doc, section);
        if (h == npos) {
            AppendSection(doc, section);
            doc.Append(EntryLine(key, value));
            return true;
        }
        size_t k = FindKey(doc, h, key);
        if (k != npos) {
            // Keep the name as it stands in the file; only the value changes.
            std::string updated = EntryLine(doc.NameAt(k), value);
            if (doc.RawAt(k) == updated) return false;
            doc.Replace(k, updated);
            return true;
        }
        size_t end = SectionEnd(doc, h);
        RemoveTrailingBlanks(doc, h + 1, end);
        doc.Insert(end, EntryLine(key, value));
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
                doc.Erase(k, k + 1);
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
        std::vector<std::string> block;
        block.push_back(SectionLine(section));
        for (const auto& e : entries) block.push_back(EntryLine(Trim(e.first), e.second));
        if (at == npos) {
            if (doc.Size() > 0 && doc.KindAt(doc.Size() - 1) != Kind::kBlank) doc.Append(std::string());
            at = doc.Size();
        } else if (at < doc.Size()) {
            block.emplace_back();  // keep the next section apart
        }
        doc.Insert(at, block);
        return true;
    });
}
