#include "exchange/AImportRecord.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>

#include "database/ADatabase.h"
#include "database/MRecord.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"
#include "platform/Paths.h"

namespace {

std::string TrimBlanks(const std::string& v) {
    size_t b = v.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = v.find_last_not_of(' ');
    return v.substr(b, e - b + 1);
}

}  // namespace

int ImportRecord(long* newId, const std::vector<uint16_t>& codes, const std::vector<std::string>& columns,
                 const MStringArray& names, ADatabase& database, bool undefinedToNotes) {
    if (newId) *newId = 0;
    MRecord record;
    bool allEmpty = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string t = TrimBlanks(columns[i]);
        if (t.empty()) continue;
        allEmpty = false;
        uint16_t code = i < codes.size() ? codes[i] : kImportColumnUnattached;
        const MString* entry = nullptr;
        if (code != kImportColumnUnattached && code < names.GetSize())
            entry = static_cast<const MString*>(names.GetAt(code));
        if (entry && entry->GetLength() > 0) {
            // A name that matches nothing lands in the first note, like an unattached column.
            record.SetFieldByName(entry->GetText(), t.c_str(), true);
            continue;
        }
        if (undefinedToNotes) {
            std::string note = std::string(record.GetFirstNote()) + t + "\r\n";
            MRecordIgnoreRights ignore(record);
            record.SetFirstNote(note.c_str());
        }
    }
    if (allEmpty) return 1;
    // An imported record is new: the fields the user may not change stay empty.
    record.KeepProtectedFields(nullptr);
    if (!database.AddRecord(record)) return 0;
    if (newId) *newId = static_cast<long>(std::floor(record.GetId()));
    return 1;
}

// ---- groups of records ----------------------------------------------------------------------

namespace {

// An unnamed file in the temporary directory, gone when closed; nullptr when none can be made.
std::FILE* OpenScratchFile() {
    const std::string dir = TempDirectory();
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string pattern = dir + "/orlotvn-import-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(pattern.c_str());
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    // Copies are written a record at a time and read back only after a refusal.
    std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    return file;
}

bool PutWord(std::FILE* f, uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

bool GetWord(std::FILE* f, uint32_t* v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    *v = b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

}  // namespace

AImportBatch::AImportBatch(ADatabase& database, const MStringArray& names, bool undefinedToNotes, IdSink onAdded)
    : m_database(database), m_names(names), m_undefinedToNotes(undefinedToNotes), m_onAdded(std::move(onAdded)) {}

AImportBatch::~AImportBatch() {
    Finish();
    if (m_heldFile) std::fclose(m_heldFile);
}

void AImportBatch::Added(long id) {
    if (id != 0 && m_onAdded) m_onAdded(id);
}

int AImportBatch::AddAlone(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns) {
    long id = 0;
    int ok = ImportRecord(&id, codes, columns, m_names, m_database, m_undefinedToNotes);
    if (ok) Added(id);
    m_lost = ok ? 0 : 1;
    return ok;
}

int AImportBatch::Add(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns) {
    m_lost = 0;
    if (!m_inGroup) {
        // A database that cannot start a group (another transaction runs) takes the record
        // in a transaction of its own.
        if (!m_database.BeginBulk()) return AddAlone(codes, columns);
        m_inGroup = true;
        m_groupStart = m_clock();
        m_boundRecords = kImportGroupRecords;
        m_boundText = kImportGroupBytes;
    }
    if (!Hold(codes, columns)) {
        // Without its copy the record cannot join the group: the group is written now and the
        // record on its own after it.
        if (long lost = Finish()) {
            m_lost = lost + 1;
            return 0;
        }
        return AddAlone(codes, columns);
    }
    long id = 0;
    if (ImportRecord(&id, codes, columns, m_names, m_database, m_undefinedToNotes)) {
        if (id != 0) {
            if (!m_heldIds.empty() && m_heldIds.back().first + m_heldIds.back().second == id) {
                ++m_heldIds.back().second;
            } else {
                m_heldIds.emplace_back(id, 1);
            }
        }
        if (GroupDue()) m_lost = Finish();
        return m_lost == 0 ? 1 : 0;
    }
    // A refusal inside the group may have left part of the record: the group goes back and
    // everything is written again, the refused record last.
    m_database.EndBulk(false);
    m_inGroup = false;
    m_lost = WriteAgain();
    return m_lost == 0 ? 1 : 0;
}

bool AImportBatch::GroupDue() {
    if (m_heldRecords < m_boundRecords && m_heldText < m_boundText && m_clock() - m_groupStart < kImportGroupTime)
        return false;
    if (ADatabase::OtherProgramsPresent()) return true;
    // Nobody waits for the database: the group goes on, and is asked about again after as long.
    m_groupStart = m_clock();
    m_boundRecords = m_heldRecords + kImportGroupRecords;
    m_boundText = m_heldText + kImportGroupBytes;
    return false;
}

long AImportBatch::Finish() {
    if (!m_inGroup) return 0;
    m_inGroup = false;
    if (m_database.EndBulk(true)) {
        for (const auto& [first, count] : m_heldIds)
            for (long k = 0; k < count; ++k) Added(first + k);
        ClearHeld();
        return 0;
    }
    return WriteAgain();
}

bool AImportBatch::Hold(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns) {
    if (!m_heldFile && !(m_heldFile = OpenScratchFile())) return false;
    if (columns.size() > UINT32_MAX) return false;
    if (m_heldCodes.empty() || m_heldCodes.back() != codes) m_heldCodes.push_back(codes);
    bool written = PutWord(m_heldFile, static_cast<uint32_t>(m_heldCodes.size() - 1)) &&
                   PutWord(m_heldFile, static_cast<uint32_t>(columns.size()));
    uint64_t bytes = 8, text = 0;
    for (size_t c = 0; written && c < columns.size(); ++c) {
        const std::string& column = columns[c];
        written = column.size() <= UINT32_MAX && PutWord(m_heldFile, static_cast<uint32_t>(column.size())) &&
                  std::fwrite(column.data(), 1, column.size(), m_heldFile) == column.size();
        bytes += 4 + column.size();
        text += column.size();
    }
    if (!written) {
        // What was written of this copy lies past the group's others, which are read back by
        // their number: it is never read.
        std::clearerr(m_heldFile);
        return false;
    }
    ++m_heldRecords;
    m_heldBytes += bytes;
    m_heldText += text;
    return true;
}

void AImportBatch::ClearHeld() {
    // The next group writes its copies over these, from the start of the file.
    m_heldRecords = 0;
    m_heldBytes = m_heldText = 0;
    m_heldCodes.clear();
    m_heldIds.clear();
    if (m_heldFile) {
        std::clearerr(m_heldFile);
        std::rewind(m_heldFile);
    }
}

namespace {

// The copies of a group's records read back in order from the scratch file. A copy is read back
// only as far as the copies written: a file cut or changed behind the program's back loses the
// records from there on, never more than was written.
class AHeldCopies {
public:
    AHeldCopies(std::FILE* file, uint64_t bytes, std::vector<std::vector<uint16_t>> codes)
        : m_file(file), m_left(bytes), m_codes(std::move(codes)) {
        m_readable = m_file && std::fflush(m_file) == 0 && std::fseek(m_file, 0, SEEK_SET) == 0;
    }
    struct Mark {
        long offset = 0;
        uint64_t left = 0;
    };
    Mark Here() const { return {m_file ? std::ftell(m_file) : 0L, m_left}; }
    void Back(const Mark& mark) {
        m_readable = m_readable && mark.offset >= 0 && std::fseek(m_file, mark.offset, SEEK_SET) == 0;
        m_left = mark.left;
    }
    // The next copy; false when it cannot be read back.
    bool Next(std::vector<std::string>& columns, const std::vector<uint16_t>** codes) {
        uint32_t codeList = 0, count = 0;
        m_readable = m_readable && m_left >= 8 && GetWord(m_file, &codeList) && GetWord(m_file, &count) &&
                     codeList < m_codes.size() && count <= (m_left - 8) / 4;
        if (m_readable) m_left -= 8;
        columns.resize(m_readable ? count : 0);
        for (uint32_t c = 0; m_readable && c < count; ++c) {
            uint32_t length = 0;
            m_readable = m_left >= 4 && GetWord(m_file, &length) && length <= m_left - 4;
            if (!m_readable) break;
            m_left -= 4 + uint64_t(length);
            columns[c].resize(length);
            m_readable = std::fread(columns[c].data(), 1, length, m_file) == length;
        }
        if (m_readable) *codes = &m_codes[codeList];
        return m_readable;
    }

private:
    std::FILE* m_file;
    uint64_t m_left;
    std::vector<std::vector<uint16_t>> m_codes;
    bool m_readable = false;
};

}  // namespace

long AImportBatch::WriteAgain() {
    const size_t held = m_heldRecords;
    AHeldCopies copies(m_heldFile, m_heldBytes, std::move(m_heldCodes));
    std::vector<std::string> columns;
    const std::vector<uint16_t>* codes = nullptr;
    std::vector<long> ids;
    long lost = 0;
    size_t next = 0;
    while (next < held) {
        // A group of the bounds; its ids count once it has landed.
        const AHeldCopies::Mark mark = copies.Here();
        const size_t first = next;
        ids.clear();
        bool landed = m_database.BeginBulk();
        for (; landed && next < held && next - first < kImportGroupRecords; ++next) {
            long id = 0;
            landed = copies.Next(columns, &codes) && ImportRecord(&id, *codes, columns, m_names, m_database, m_undefinedToNotes);
            if (landed && id != 0) ids.push_back(id);
        }
        if (landed) landed = m_database.EndBulk(true);
        if (m_database.InBulk()) m_database.EndBulk(false);
        if (landed) {
            for (long id : ids) Added(id);
            continue;
        }
        // The group did not land: its records and those after it one by one, each in its own
        // transaction; the first one refused ends the writing.
        copies.Back(mark);
        for (next = first; next < held; ++next) {
            long id = 0;
            if (!copies.Next(columns, &codes) ||
                !ImportRecord(&id, *codes, columns, m_names, m_database, m_undefinedToNotes)) {
                lost = static_cast<long>(held - next);
                break;
            }
            Added(id);
        }
        break;
    }
    ClearHeld();
    return lost;
}
