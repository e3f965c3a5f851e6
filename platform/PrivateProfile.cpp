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

// ---- the file as text --------------------------------------------------------------------
// A file is kept as the bytes read or written; lines are found in them where needed. Nothing is
// kept per line, so that a file of millions of lines the program never looks at costs its bytes
// and the finding of its sections, not a walk through each of its lines.

bool SameName(std::string_view a, std::string_view b) { return Utf8CompareNoCase(a, b) == 0; }

constexpr size_t npos = static_cast<size_t>(-1);

// Where the lines of a text begin: after a byte order mark.
size_t BodyStart(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

// The end of the line that starts at `at` without its line end (CR LF, LF, or a lone CR before
// the end of the text), and where the next line starts.
size_t ContentEnd(std::string_view text, size_t at) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at && text[end - 1] == '\r') --end;
    return end;
}
size_t NextLine(std::string_view text, size_t at) {
    const size_t nl = text.find('\n', at);
    return nl == std::string_view::npos ? text.size() : nl + 1;
}
std::string_view RawLine(std::string_view text, size_t at) { return text.substr(at, ContentEnd(text, at) - at); }

// The start of the line before the one that starts at `at` (which is above `from`).
size_t PreviousLine(std::string_view text, size_t from, size_t at) {
    size_t end = at;
    if (end > from && text[end - 1] == '\n') --end;
    if (end == from) return from;
    const size_t nl = text.rfind('\n', end - 1);
    return nl == std::string_view::npos || nl < from ? from : nl + 1;
}

bool BlankLine(std::string_view text, size_t at) { return Trim(RawLine(text, at)).empty(); }

// The line end the file uses: its first line's.
std::string_view LineEndOf(std::string_view text) {
    const size_t body = BodyStart(text);
    const size_t end = text.find('\n', body);
    const size_t last = end == std::string_view::npos ? text.size() : end;
    return last > body && text[last - 1] == '\r' ? "\r\n" : "\n";
}

bool HasLines(std::string_view text) { return text.size() > BodyStart(text); }
bool EndsOpen(std::string_view text) { return HasLines(text) && text.back() != '\n'; }

// Whether the file's last line is blank (false when it has none).
bool LastLineBlank(std::string_view text) {
    if (!HasLines(text)) return false;
    return BlankLine(text, PreviousLine(text, BodyStart(text), text.size()));
}

// Drops blank lines at the end of the text.
void DropTrailingBlankLines(std::string& text) {
    const size_t body = BodyStart(text);
    while (HasLines(text)) {
        const size_t last = PreviousLine(text, body, text.size());
        if (!BlankLine(text, last)) return;
        text.erase(last);
    }
}

// Changes of a text, each a range of it replaced, given from its start to its end.
class TextEdits {
public:
    void Replace(size_t from, size_t to, std::string text) { m_edits.push_back(Edit{from, to, std::move(text)}); }
    void Remove(size_t from, size_t to) { Replace(from, to, std::string()); }
    bool Empty() const { return m_edits.empty(); }
    std::string Apply(std::string_view text) const {
        size_t size = text.size();
        for (const Edit& e : m_edits) size = size - (e.to - e.from) + e.text.size();
        std::string out;
        out.reserve(size);
        size_t at = 0;
        for (const Edit& e : m_edits) {
            out.append(text.substr(at, e.from - at));
            out += e.text;
            at = e.to;
        }
        out.append(text.substr(at));
        return out;
    }

private:
    struct Edit {
        size_t from, to;
        std::string text;
    };
    std::vector<Edit> m_edits;
};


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
std::atomic<uint64_t> theReads{0};
std::mutex theReadsByFileMutex;
std::unordered_map<std::string, uint64_t> theReadsByFile;

// A settings file was read from the disk.
void CountRead(const std::string& path) {
    theReads.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(theReadsByFileMutex);
    ++theReadsByFile[path];
}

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

// A settings file as read or written: its bytes, where its sections stand, and, for the first
// section of each name, where the first key of each name in it stands, so that a name is found
// in a time that does not grow with the file. The sections are found once, at the first look
// (the parse: a search for the lines that open with '[', no walk through the others); a
// section's keys are listed at the first look into it, or ahead of time by Warm.
class ProfileView {
public:
    struct Section {
        size_t header;  // the start of its line
        size_t body;    // the start of the line after it
        size_t end;     // the start of the next section's line, or the end of the text
    };

    ProfileView() : m_counts(false) {}
    explicit ProfileView(std::string bytes) : m_text(std::move(bytes)) {}

    const std::string& Bytes() const { return m_text; }

    // Finds the sections (once).
    void Index() const {
        std::call_once(m_indexed, [this] { FindSections(); });
    }
    // Lists the keys of every section that is looked in, beforehand.
    void Warm() const {
        Index();
        for (size_t s = 0; s < m_sections.size(); ++s)
            if (FindSection(NameOf(s)) == s) Keys(s);
    }

    size_t SectionCount() const {
        Index();
        return m_sections.size();
    }
    const Section& SectionAt(size_t s) const { return m_sections[s]; }
    std::string_view NameOf(size_t s) const { return NameAt(m_sections[s].header); }

    // The first section of that name, or npos.
    size_t FindSection(std::string_view name) const {
        Index();
        return m_sectionTable.Find(Hash(name), [this, name](size_t s) { return SameName(NameOf(s), name); });
    }
    // The line of the first key of that name in section `s` (a first of its name), or npos.
    size_t FindKey(size_t s, std::string_view key) const {
        if (s == npos) return npos;
        return Keys(s).Find(Hash(key), [this, key](size_t line) { return SameName(NameAt(line), key); });
    }
    std::string_view ValueAt(size_t line) const { return Classify(RawLine(m_text, line)).value; }
    std::string_view NameAt(size_t line) const { return Classify(RawLine(m_text, line)).name; }

    // The names of the sections, each once (as first written), in file order.
    std::vector<std::string> SectionNames() const {
        std::vector<std::string> out;
        for (size_t s = 0; s < SectionCount(); ++s)
            if (FindSection(NameOf(s)) == s) out.emplace_back(NameOf(s));
        return out;
    }
    // The keys of section `s`, each once (as first written, with its value read), in file order.
    std::vector<MProfileEntry> Entries(size_t s) const {
        std::vector<MProfileEntry> out;
        if (s == npos) return out;
        const Section& section = m_sections[s];
        for (size_t at = section.body; at < section.end; at = NextLine(m_text, at)) {
            const LineParts parts = Classify(RawLine(m_text, at));
            if (parts.kind == Kind::kEntry && FindKey(s, parts.name) == at)
                out.emplace_back(parts.name, Unquote(parts.value));
        }
        return out;
    }

private:
    static uint64_t Hash(std::string_view name) { return Spread(Utf8HashNoCase(name)); }

    // A line opens a section when its first byte other than a blank is '['.
    void FindSections() const {
        if (m_counts) theParses.fetch_add(1, std::memory_order_relaxed);
        const std::string_view text(m_text);
        const size_t body = BodyStart(text);
        for (size_t at = body; at < text.size();) {
            const size_t bracket = text.find('[', at);
            if (bracket == std::string_view::npos) break;
            size_t start = bracket;
            while (start > body && IsBlank(text[start - 1])) --start;
            if (start == body || text[start - 1] == '\n') {
                if (!m_sections.empty()) m_sections.back().end = start;
                m_sections.push_back(Section{start, NextLine(text, bracket), text.size()});
            }
            at = NextLine(text, bracket);
        }
        for (size_t s = 0; s < m_sections.size(); ++s) {
            const std::string_view name = NameOf(s);
            m_sectionTable.Add(Hash(name), static_cast<uint32_t>(s), [this, name](size_t other) {
                return SameName(NameOf(other), name);
            });
        }
        m_keysListed = std::make_unique<std::once_flag[]>(m_sections.size());
        m_keys.resize(m_sections.size());
    }

    const FirstByName& Keys(size_t s) const {
        Index();
        std::call_once(m_keysListed[s], [this, s] {
            const Section& section = m_sections[s];
            FirstByName& keys = m_keys[s];
            for (size_t at = section.body; at < section.end; at = NextLine(m_text, at)) {
                const LineParts parts = Classify(RawLine(m_text, at));
                if (parts.kind != Kind::kEntry) continue;
                const std::string_view name = parts.name;
                keys.Add(Hash(name), static_cast<uint32_t>(at), [this, name](size_t line) { return SameName(NameAt(line), name); });
            }
        });
        return m_keys[s];
    }

    std::string m_text;
    bool m_counts = true;
    mutable std::once_flag m_indexed;
    mutable std::vector<Section> m_sections;
    mutable FirstByName m_sectionTable;
    mutable std::unique_ptr<std::once_flag[]> m_keysListed;
    mutable std::vector<FirstByName> m_keys;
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
// A file read for the first time and a small one are parsed by the reader; what the program
// wrote is held as written (its sections are found at the next read), watched from before it
// was put in place. Any other change is parsed on a thread of the cache's own, and the file's
// parsed settings are swapped for the new ones only once they are complete, every section's
// keys listed. A reader without a limit (see LimitProfileParseWait) waits for that parse until
// it has read the file and found its sections, so it sees every change made before it began,
// as if it had parsed the file itself. A reader with a limit waits at most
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
            ::pthread_atfork(
                [] {
                    Instance().m_mutex.lock();
                    theReadsByFileMutex.lock();
                },
                [] {
                    theReadsByFileMutex.unlock();
                    Instance().m_mutex.unlock();
                },
                [] {
                    theReadsByFileMutex.unlock();
                    Instance().m_mutex.unlock();
                });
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
                    // The parse has read the file as it still is: its settings serve at once,
                    // while it goes on listing keys for the readers that may not wait.
                    if (entry.fresh && entry.parseWatch >= 0 && !entry.parseChanged && entry.freshStamp == Stamp::Of(st)) {
                        entry.used = ++m_clock;
                        return entry.fresh;
                    }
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

    // The settings of the file at `path` as it is now, for a change of it under the writers'
    // lock: those held when they are the file's (nothing changed it since they were read or
    // written), else the file read again. Nothing when it cannot be read; an empty view when
    // it is not there (`exists` false).
    std::shared_ptr<const ProfileView> Current(const std::string& path, bool& exists) {
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            Adopt();
            for (;;) {
                Drain();
                auto it = m_entries.find(path);
                struct stat st {};
                if (it == m_entries.end() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
                Entry& entry = it->second;
                const Stamp now = Stamp::Of(st);
                if (!entry.queued && !entry.parsing && entry.whole && entry.watch >= 0 && !entry.changed &&
                    entry.stamp == now) {
                    exists = true;
                    entry.used = ++m_clock;
                    return entry.view;
                }
                if (entry.parsing && entry.fresh && entry.parseWatch >= 0 && !entry.parseChanged && entry.freshStamp == now) {
                    exists = true;
                    return entry.fresh;
                }
                // A parse under way reads the file for the write too, rather than twice at once.
                if (!entry.queued && !(entry.parsing && !entry.fresh)) break;
                Hurry(entry);
                m_done->wait(hold);
            }
        }
        std::string bytes;
        const MReadResult r = ReadWholeFile(path, bytes);
        if (r == MReadResult::kUnreadable) return nullptr;
        exists = r == MReadResult::kRead;
        if (exists) CountRead(path);
        return std::make_shared<const ProfileView>(std::move(bytes));
    }

    // Watches a file the program has written, before it is put in place (see Wrote).
    int WatchWritten(int fd) {
        std::lock_guard<std::mutex> hold(m_mutex);
        Adopt();
        return Watch(fd);
    }

    // The program has put `bytes` in place at `path` (renamed over it): they are what the next
    // reads get, without reading the file again, unless something else stands there by now.
    // `written` is the state of the file written before its rename, `watch` its watch.
    void Wrote(const std::string& path, std::string bytes, const struct stat& written, int watch,
               Clock::time_point at) {
        std::lock_guard<std::mutex> hold(m_mutex);
        Adopt();
        // The notices of the rename itself: the watch is nobody's yet.
        Drain();
        struct stat st {};
        const bool ours = watch >= 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == written.st_dev &&
                          st.st_ino == written.st_ino && st.st_size == written.st_size &&
                          st.st_mtim.tv_sec == written.st_mtim.tv_sec && st.st_mtim.tv_nsec == written.st_mtim.tv_nsec &&
                          static_cast<size_t>(st.st_size) == bytes.size();
        if (!ours) {
            Erase(path);
            Unwatch(watch);
            return;
        }
        Entry& entry = Fresh(path);
        entry.stamp = Stamp::Of(st);
        entry.view = std::make_shared<const ProfileView>(std::move(bytes));
        entry.watch = watch;
        entry.changed = false;
        entry.whole = true;
        entry.readAt = at;
        Evict();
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
        // The settings of the parse under way once it has read the file and found its
        // sections, with the file's state then: what a reader that waits gets meanwhile.
        std::shared_ptr<const ProfileView> fresh;
        Stamp freshStamp;
        // `view` holds what the file of `stamp` holds (not so when it could not be read: it
        // keeps the settings read before).
        bool whole = false;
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
        CountRead(path);
        std::shared_ptr<const ProfileView> view;
        if (it != m_entries.end() && it->second.view->Bytes() == bytes) view = it->second.view;
        else view = std::make_shared<const ProfileView>(std::move(bytes));
        view->Index();
        Entry& entry = it == m_entries.end() ? Fresh(path) : it->second;
        const int oldWatch = entry.watch;
        entry.stamp = Stamp::Of(file.Status());
        entry.view = view;
        entry.watch = watch;
        entry.changed = false;
        entry.whole = true;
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

    // The lock taken again after a step without it, the notices that came meanwhile taken
    // first: the entry of `job`, or nullptr (waiters told) when it went meanwhile.
    Entry* Retake(const Job& job, std::unique_lock<std::mutex>& hold) {
        hold.lock();
        Drain();
        Entry* entry = Find(job);
        if (!entry) m_done->notify_all();
        return entry;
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
        if (read) CountRead(job.path);
        std::shared_ptr<const ProfileView> view = old;
        if (read && old->Bytes() != bytes) view = std::make_shared<const ProfileView>(std::move(bytes));
        view->Index();

        // Readers that wait may have these settings now; the others get them once every
        // section's keys are listed, so that no look of theirs lists them on their thread.
        if (!(entry = Retake(job, hold))) return;
        if (read) {
            entry->fresh = view;
            entry->freshStamp = Stamp::Of(file.Status());
            m_done->notify_all();
        }
        hold.unlock();
        view->Warm();

        if (!(entry = Retake(job, hold))) return;
        entry->fresh.reset();
        const int oldWatch = entry->watch;
        entry->watch = entry->parseWatch;
        entry->parseWatch = -1;
        entry->changed = entry->parseChanged;
        entry->stamp = Stamp::Of(file.Status());
        entry->view = view;
        entry->whole = read;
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

// Changes the file as it is under the writers' lock: `change` gives the new text of the file
// from its settings (false: nothing to change), which is put in place atomically. The settings
// held are used when nothing changed the file since they were read or written, so that a write
// does not read the whole file again; what was written is what the next reads get.
using Change = std::function<bool(const ProfileView&, std::string& text)>;

bool Modify(std::string_view file, const Change& change) {
    const std::string named = ResolveProfilePath(file);
    const std::string path = WriteTarget(named);
    std::string dir(PathDirectory(path));
    if (dir.empty()) dir = ".";
    std::string name(PathFileName(path));
    if (name.empty()) return false;

    FileLock lock(JoinPath(dir, "." + name + ".lock"));
    if (!lock.Held()) return false;

    bool existed = false;
    const std::shared_ptr<const ProfileView> view = SettingsFiles::Instance().Current(path, existed);
    if (!view) return false;  // never replace what could not be read
    std::string out;
    if (!change(*view, out)) return true;

    struct stat st {};
    existed = existed && ::stat(path.c_str(), &st) == 0;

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
    struct stat written {};
    if (ok) ok = ::fstat(fd, &written) == 0;
    // Watched before it is put in place: whatever changes it afterwards is heard.
    const int watch = ok && path == named ? SettingsFiles::Instance().WatchWritten(fd) : -1;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    const auto placed = std::chrono::steady_clock::now();
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    if (path == named) {
        SettingsFiles::Instance().Wrote(path, std::move(out), written, watch, placed);
    } else {
        SettingsFiles::Instance().Forget(named);
        SettingsFiles::Instance().Forget(path);
    }
    return true;
}

// Every section of that name, first to last.
std::vector<size_t> SectionsNamed(const ProfileView& view, std::string_view section) {
    std::vector<size_t> out;
    for (size_t s = 0; s < view.SectionCount(); ++s)
        if (SameName(view.NameOf(s), section)) out.push_back(s);
    return out;
}

// The text without every section of that name and without blank lines at its end; `first`
// is where the first of them stood (npos: there was none).
std::string WithoutSections(const ProfileView& view, std::string_view section, size_t& first) {
    TextEdits edits;
    first = npos;
    for (size_t s : SectionsNamed(view, section)) {
        const ProfileView::Section& at = view.SectionAt(s);
        if (first == npos) first = at.header;
        edits.Remove(at.header, at.end);
    }
    std::string out = edits.Apply(view.Bytes());
    DropTrailingBlankLines(out);
    if (first != npos && first > out.size()) first = out.size();
    return out;
}

// `lines` (each followed by the file's line end) put at `at`, a line's start or the end.
void InsertLines(std::string& text, size_t at, std::string_view eol, const std::vector<std::string>& lines) {
    std::string block;
    if (at == text.size() && EndsOpen(text)) block += eol;
    for (const std::string& line : lines) {
        block += line;
        block += eol;
    }
    text.insert(at, block);
}

// `lines` put at the end as a section of their own: a blank line before them when the file
// has content.
void AppendLines(std::string& text, std::string_view eol, std::vector<std::string> lines) {
    if (HasLines(text) && !LastLineBlank(text)) lines.insert(lines.begin(), std::string());
    InsertLines(text, text.size(), eol, lines);
}

}  // namespace

uint64_t ProfileParseCount() { return theParses.load(std::memory_order_relaxed); }

uint64_t ProfileReadCount(std::string_view file) {
    if (file.empty()) return theReads.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(theReadsByFileMutex);
    const auto it = theReadsByFile.find(ResolveProfilePath(file));
    return it == theReadsByFile.end() ? 0 : it->second;
}

ProfileReadsAsTheFilesAre::ProfileReadsAsTheFilesAre() : m_limit(LimitProfileParseWait(kProfileWaitUnlimited)) {}

ProfileReadsAsTheFilesAre::~ProfileReadsAsTheFilesAre() { LimitProfileParseWait(m_limit); }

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
    return Modify(file, [&](const ProfileView& view, std::string& out) {
        const std::string& text = view.Bytes();
        const std::string_view eol = LineEndOf(text);
        const size_t s = view.FindSection(section);
        if (s == npos) {
            out = text;
            AppendLines(out, eol, {SectionLine(section), EntryLine(key, value)});
            return true;
        }
        const size_t k = view.FindKey(s, key);
        if (k != npos) {
            // Keep the name as it stands in the file; only the value changes.
            const std::string updated = EntryLine(view.NameAt(k), value);
            if (RawLine(text, k) == updated) return false;
            out = text;
            out.replace(k, ContentEnd(text, k) - k, updated);
            return true;
        }
        out = text;
        // New keys end their section, before the blank lines that part it from the next.
        const ProfileView::Section& at = view.SectionAt(s);
        size_t end = at.end;
        while (end > at.body && BlankLine(text, PreviousLine(text, at.body, end))) end = PreviousLine(text, at.body, end);
        InsertLines(out, end, eol, {EntryLine(key, value)});
        return true;
    });
}

bool DeleteProfileKey(std::string_view file, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    return Modify(file, [&](const ProfileView& view, std::string& out) {
        const std::string& text = view.Bytes();
        TextEdits edits;
        for (size_t s : SectionsNamed(view, section)) {
            const ProfileView::Section& at = view.SectionAt(s);
            for (size_t line = at.body; line < at.end; line = NextLine(text, line)) {
                const LineParts parts = Classify(RawLine(text, line));
                if (parts.kind == Kind::kEntry && SameName(parts.name, key)) edits.Remove(line, NextLine(text, line));
            }
        }
        if (edits.Empty()) return false;
        out = edits.Apply(text);
        return true;
    });
}

bool DeleteProfileSection(std::string_view file, std::string_view section) {
    section = Trim(section);
    return Modify(file, [&](const ProfileView& view, std::string& out) {
        size_t first = npos;
        out = WithoutSections(view, section, first);
        return first != npos;
    });
}

bool EnsureProfileSection(std::string_view file, std::string_view section) {
    section = Trim(section);
    if (!ValidSectionName(section)) return false;
    return Modify(file, [&](const ProfileView& view, std::string& out) {
        if (view.FindSection(section) != npos) return false;
        out = view.Bytes();
        AppendLines(out, LineEndOf(out), {SectionLine(section)});
        return true;
    });
}

bool ReplaceProfileSection(std::string_view file, std::string_view section,
                           const std::vector<MProfileEntry>& entries) {
    section = Trim(section);
    if (!ValidSectionName(section)) return false;
    for (const auto& e : entries)
        if (!ValidKeyName(Trim(e.first))) return false;
    return Modify(file, [&](const ProfileView& view, std::string& out) {
        const std::string_view eol = LineEndOf(view.Bytes());
        size_t at = npos;
        out = WithoutSections(view, section, at);
        std::vector<std::string> block;
        block.push_back(SectionLine(section));
        for (const auto& e : entries) block.push_back(EntryLine(Trim(e.first), e.second));
        if (at == npos) {
            AppendLines(out, eol, std::move(block));
        } else {
            if (at < out.size()) block.emplace_back();  // keep the next section apart
            InsertLines(out, at, eol, block);
        }
        return true;
    });
}
