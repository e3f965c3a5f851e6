#include "database/ADatabase.h"
#include "database/ATypeOrder.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADBOrderRecord.h"
#include "database/ADetailSearch.h"
#include "database/ADetailTables.h"
#include "database/ASecurityTables.h"
#include "database/MRecord.h"
#include "database/ReportBdeError.h"
#include "foundation/MIniFile.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

// The rows of one lookup table (counter row included) in table order, kept while nothing has
// written the table. Writes through this process end the copy by the change count below;
// writes of other processes change the file, whose identity, size and modification time are
// compared on each use. A copy is kept only when the file's last change is older than a margin
// wider than the file system's time steps, so that a later write always shows as a new time.
// A copy read within a read hold or a write transaction stands until the hold ends: nobody else
// writes the table meanwhile.
//
// A name and a number are found without walking the rows (a table may hold thousands of them,
// and a record as many): the rows are indexed by name and by number at the first look-up after
// each read, and a row this process adds joins the copy and the index as it is written.
struct ALookupRows {
    bool valid = false;          // may be kept beyond the hold, while the file stays as it was
    bool filled = false;         // the rows are those of the table in the hold looked at
    uint64_t checkedInHold = 0;  // the read hold or write transaction in which it was looked at
    uint64_t changes = 0;
    struct stat file {};
    std::vector<std::pair<int16_t, MString>> rows;

    void Clear() {
        valid = filled = false;
        rows.clear();
        m_byName.clear();
        m_byNumber.clear();
        m_indexed = false;
    }
    // The number of the first row (the counter row `counter` left out) whose name is `key` in
    // upper case, as Utf8ToUpper gives it (names equal ignoring case have one such key).
    const int16_t* Number(const std::string& key, int16_t counter) {
        Index(counter);
        auto found = m_byName.find(key);
        return found == m_byName.end() ? nullptr : &found->second;
    }
    // The name of the first row of a number; null when none.
    const MString* Name(int16_t number, int16_t counter) {
        Index(counter);
        auto found = m_byNumber.find(number);
        return found == m_byNumber.end() ? nullptr : &rows[found->second].second;
    }
    // A row written at the end of the table (its number is above every other), and the counter
    // row's new text.
    void Append(int16_t number, const MString& name, int16_t counter, const MString& counterText) {
        Index(counter);
        if (const auto at = m_byNumber.find(counter); at != m_byNumber.end()) rows[at->second].second = counterText;
        m_byNumber.emplace(number, rows.size());
        m_byName.emplace(Utf8ToUpper(name.View()), number);
        rows.emplace_back(number, name);
    }

private:
    void Index(int16_t counter) {
        if (m_indexed) return;
        m_byName.reserve(rows.size());
        m_byNumber.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& [number, name] = rows[i];
            m_byNumber.emplace(number, i);
            if (number != counter) m_byName.emplace(Utf8ToUpper(name.View()), number);
        }
        m_indexed = true;
    }
    std::unordered_map<std::string, int16_t> m_byName;
    std::unordered_map<int16_t, size_t> m_byNumber;
    bool m_indexed = false;
};

// The tables every record-access object of one database shares.
struct ASharedTables {
    int users = 0;
    std::unique_ptr<ADBHeaderTable> header;
    std::unique_ptr<APhoneTable> phones;
    std::unique_ptr<APhoneTypeTable> phoneTypes;
    std::unique_ptr<AFieldTable> fields;
    std::unique_ptr<AFieldTypeTable> fieldTypes;
    std::unique_ptr<ACategoryLinkTable> links;
    std::unique_ptr<ACategoryTable> categories;
    ALookupRows lookupRows[3];
    bool idRangeReported = false;
};

namespace {
// Past 2^53 adding one to a double no longer gives a new number: the last id that can be drawn.
constexpr double kLastUsableId = 9007199254740991.0;
}  // namespace

void (*ADatabase::theWriteStepHook)(int) = nullptr;
void (*ADatabase::theLockHook)(double) = nullptr;

namespace {
std::map<std::string, std::unique_ptr<ASharedTables>>& SharedByPath() {
    static std::map<std::string, std::unique_ptr<ASharedTables>> shared;
    return shared;
}

struct OrderCache {
    MString text;
    bool stale = true;
};
OrderCache& PhoneOrder() {
    static OrderCache cache;
    return cache;
}
OrderCache& FieldOrder() {
    static OrderCache cache;
    return cache;
}

constexpr const char* kUnknownType = "Unknown";

// Counts the writes of lookup tables by this process and the ends of its transactions (an
// abandoned one takes back rows that other cursors of this connection saw).
uint64_t g_lookupChanges = 0;
void LookupsChanged() { ++g_lookupChanges; }

// Around a write of lookup rows: what was kept before is dropped, and so is what was read
// while the write ran.
class LookupWrite {
public:
    LookupWrite() { LookupsChanged(); }
    ~LookupWrite() { LookupsChanged(); }
    LookupWrite(const LookupWrite&) = delete;
    LookupWrite& operator=(const LookupWrite&) = delete;
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether a file changed at `changed` may be trusted not to change again unseen: its time is
// older than now by more than any file system's time step.
bool SettledSince(const struct timespec& changed) {
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    return changed.tv_sec + 2 < now.tv_sec;
}

// One engine transaction; abandoned unless committed. Inside another one of this process it
// does nothing: the outer one decides.
int g_transactionDepth = 0;
uint64_t g_writeSerial = 0;  // numbers the outermost write transactions begun

void EnterTransaction() {
    if (g_transactionDepth++ == 0) ++g_writeSerial;
}

class Transaction {
public:
    explicit Transaction(bool begin) {
        if (!begin || g_transactionDepth > 0) return;
        DbiTranHandle handle = 0;
        m_ok = ReportBdeError(7503, DbiBeginTran(StandardDatabase(), &handle)) == kDbiOk;
        m_active = m_ok;
        m_handle = handle;
        if (m_active) EnterTransaction();
    }
    ~Transaction() {
        if (m_active) {
            DbiEndTran(StandardDatabase(), m_handle, kDbiTranAbort);
            --g_transactionDepth;
            LookupsChanged();
        }
    }
    bool Ok() const { return m_ok; }
    bool Commit() {
        if (!m_active) return true;
        m_active = false;
        --g_transactionDepth;
        LookupsChanged();
        return ReportBdeError(7504, DbiEndTran(StandardDatabase(), m_handle, kDbiTranCommit)) == kDbiOk;
    }

private:
    bool m_ok = true;
    bool m_active = false;
    DbiTranHandle m_handle = 0;
};

// ---- bulk reads --------------------------------------------------------------------------------
int g_bulkReads = 0;
bool g_readsHeld = false;
uint64_t g_holdSerial = 0;  // numbers the holds taken
std::chrono::steady_clock::time_point g_readsSince;
// Another program's commit waits for the hold to end: at most this long.
constexpr auto kLongestReadHold = std::chrono::milliseconds(500);

void ReleaseReads() {
    if (!g_readsHeld) return;
    g_readsHeld = false;
    DbiReleaseReads(StandardDatabase());
}

// Called before each whole-record read: takes the hold while a bulk read runs, and gives it
// up once it has been held long enough (the next read takes it again, after the commits that
// waited for it). A write transaction of this process has ended it already.
void HoldReads() {
    if (g_bulkReads == 0 || g_transactionDepth > 0) return;
    if (ABulkReads::theNextReadHook) ABulkReads::theNextReadHook();
    const auto now = std::chrono::steady_clock::now();
    if (g_readsHeld && now - g_readsSince >= kLongestReadHold) ReleaseReads();
    if (!g_readsHeld) {
        g_readsSince = now;
        g_readsHeld = true;
        ++g_holdSerial;
    }
    // Taken again at once when a write of this process ended it; nothing when held.
    if (DbiHoldReads(StandardDatabase()) != kDbiOk) g_readsHeld = false;
}

// A counter row is held only for the moment of one write; another user's hold is waited out
// for a short while instead of failing at once.
bool LockCounterRow(ADBTable& table) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (table.LockRow()) return true;
        if (!table.IsReady() || table.GetEditState() != ADBTable::kBrowse) return false;
        ::usleep(10000);
    }
    // Still held after two seconds: the write that needs it fails, and says why.
    ReportBdeError(4025, kDbiLockedByUser);
    return false;
}

int32_t ParseCounter(const MString& text) { return static_cast<int32_t>(std::strtol(text.GetText(), nullptr, 10)); }

MString Upper(const char* text) { return MString(Utf8ToUpper(text ? text : "")); }
}  // namespace

ADatabase::ADatabase(ADBFileSet& files) : m_files(files) {
    ResetPhoneOrder();
    ResetFieldOrder();
}

ADatabase::~ADatabase() {
    if (m_bulk) EndBulk(false);
    Close();
}

void ADatabase::ResetPhoneOrder() {
    PhoneOrder().text = "";
    PhoneOrder().stale = true;
}

void ADatabase::ResetFieldOrder() {
    FieldOrder().text = "";
    FieldOrder().stale = true;
}

bool ADatabase::IsOpen() const { return m_sorted && m_sorted->IsOpen(); }

bool ADatabase::CheckCursors() const {
    return m_sorted && m_sorted->IsOpen() && m_keyCursor && m_keyCursor->IsOpen();
}

// ---- open and close ----------------------------------------------------------------------------
bool ADatabase::Open() {
    if (IsOpen()) return true;
    DbiDbHandle db = StandardDatabase();
    bool ok = m_files.CreateSubTables(false);
    std::string key = m_files.GetPath().ToStdString();
    auto& shared = SharedByPath()[key];
    if (!shared) shared = std::make_unique<ASharedTables>();
    m_shared = shared.get();
    ++m_shared->users;
    if (ok && !m_shared->header) {
        m_files.SetDescription("");
        m_shared->header = std::make_unique<ADBHeaderTable>(db, m_files.GetPath().GetText());
        ok = m_shared->header->Open() && m_shared->header->First();
        if (ok) m_files.SetDescription(m_shared->header->m_description.GetText());
    }
    if (ok) {
        if (!m_sorted) m_sorted = std::make_unique<ARecordTable>(db, m_files);
        if (!m_keyCursor) {
            m_keyCursor = std::make_unique<ARecordKeyTable>(db, m_files);
            ok = m_keyCursor->Open();
        }
    }
    if (ok) ok = ReopenSorted();
    auto openShared = [&](auto& table) {
        using T = typename std::remove_reference_t<decltype(table)>::element_type;
        if (!ok || table) return;
        table = std::make_unique<T>(db, m_files);
        ok = table->Open();
    };
    openShared(m_shared->phones);
    openShared(m_shared->phoneTypes);
    openShared(m_shared->fields);
    openShared(m_shared->fieldTypes);
    openShared(m_shared->links);
    openShared(m_shared->categories);
    if (ok && !m_shared->idRangeReported && m_keyCursor->LastByKey() && !(m_keyCursor->m_id <= kLastUsableId)) {
        // Such a contact stays readable; new ones are numbered after the highest usable id.
        m_shared->idRangeReported = true;
        ShowPrompt(MString(IDS_ID_OUT_OF_RANGE).View(), MB_OK | MB_ICONEXCLAMATION);
    }
    if (!ok) Close();
    return ok;
}

bool ADatabase::IsOpenedToRead() {
    if (!IsOpen()) return false;
    std::vector<ADBTable*> tables = {m_keyCursor.get(), m_sorted.get()};
    if (m_shared) {
        for (ADBTable* t : std::initializer_list<ADBTable*>{m_shared->header.get(), m_shared->phones.get(),
                                                          m_shared->phoneTypes.get(), m_shared->fields.get(),
                                                          m_shared->fieldTypes.get(), m_shared->links.get(),
                                                          m_shared->categories.get()})
            tables.push_back(t);
    }
    for (ADBTable* t : tables) {
        if (t && t->IsOpenedToRead()) return true;
    }
    return false;
}

void ADatabase::Close() {
    if (m_shared) {
        if (--m_shared->users <= 0) {
            ASharedTables* s = m_shared;
            s->categories.reset();
            s->links.reset();
            s->fieldTypes.reset();
            s->fields.reset();
            s->phoneTypes.reset();
            s->phones.reset();
            s->header.reset();
            SharedByPath().erase(m_files.GetPath().ToStdString());
        }
        m_shared = nullptr;
    }
    if (m_keyCursor) {
        if (m_keyCursor->IsRowLocked()) Unlock();
        m_keyCursor.reset();
    }
    m_findCursor.reset();
    m_sorted.reset();
}

bool ADatabase::ReopenSorted() {
    if (!m_sorted) return false;
    if (m_sorted->IsOpen()) m_sorted->Close();
    if (!m_sorted->Open(m_sortIndex)) return false;
    GoFirst();
    return true;
}

bool ADatabase::SetOrder(int sortIndex, bool ascending) {
    int oldIndex = m_sortIndex;
    bool oldAscending = m_ascending;
    m_sortIndex = sortIndex;
    m_ascending = ascending;
    if (m_sorted && m_sorted->IsOpen()) {
        if (!ReopenSorted()) {
            m_sortIndex = oldIndex;
            m_ascending = oldAscending;
            ReopenSorted();
            return false;
        }
    }
    return true;
}

bool ADatabase::SetDescription(const char* text) {
    bool ok = true;
    if (m_shared && m_shared->header) {
        ADBHeaderTable& h = *m_shared->header;
        ok = h.First() && h.LockRow();
        if (ok) {
            h.m_description = text;
            ok = h.Post();
            if (!ok) h.Cancel();
        }
    }
    if (ok) m_files.SetDescription(text);
    return ok;
}

// ---- counting and positions --------------------------------------------------------------------
uint32_t ADatabase::GetRecordCount() { return m_sorted ? m_sorted->GetRecordCount() : 0; }

uint32_t ADatabase::ViewPosition(uint32_t seq) {
    if (m_ascending || seq == 0) return seq;
    return GetRecordCount() - seq + 1;
}

uint32_t ADatabase::GetPosition() {
    if (!m_sorted) return 0;
    HoldReads();
    return ViewPosition(m_sorted->GetSeqNo());
}

// The moves below read under the bulk-read hold while a run of reads keeps one (a walk or a
// sort of many records then takes the files' locks once, not once per statement).
bool ADatabase::GoToPosition(uint32_t n) {
    if (!CheckCursors() || n == 0) return false;
    HoldReads();
    uint32_t count = GetRecordCount();
    if (n > count || n > m_keyCursor->GetRecordCount()) return false;
    return m_sorted->GoToSeqNo(m_ascending ? n : count - n + 1);
}

bool ADatabase::GoFirst() {
    HoldReads();
    if (IsEmpty()) return false;
    if (m_ascending) m_sorted->First();
    else m_sorted->Last();
    return true;
}

bool ADatabase::MoveNext() {
    if (!m_sorted) return false;
    HoldReads();
    return m_ascending ? m_sorted->Next() : m_sorted->Prior();
}

int ADatabase::ScanFields(bool fromStart, const uint16_t* fields, uint16_t fieldCount, uint32_t maxRows,
                          DbiScanVisit visit, void* context) {
    if (!CheckCursors()) return -1;
    if (fromStart && !(m_ascending ? m_sorted->SetToBegin() : m_sorted->SetToEnd())) return -1;
    uint32_t read = 0;
    if (!m_sorted->ScanFields(m_ascending, fields, fieldCount, maxRows, visit, context, &read)) return -1;
    return static_cast<int>(read);
}

bool ADatabase::GoToScannedRow(uint32_t row) {
    return CheckCursors() && m_sorted->GoToScannedRow(row);
}

bool ADatabase::ReadScannedRows(const std::vector<uint32_t>& rows) {
    return CheckCursors() && m_sorted->ReadScannedRows(rows.data(), static_cast<uint32_t>(rows.size()));
}

bool ADatabase::MovePrevious() {
    HoldReads();
    if (IsEmpty()) return false;
    return m_ascending ? m_sorted->Prior() : m_sorted->Next();
}

bool ADatabase::IsAtFirstRow() {
    uint32_t pos = GetPosition();
    return m_ascending ? pos == 1 : pos == GetRecordCount();
}

bool ADatabase::IsAtLastRow() {
    uint32_t pos = GetPosition();
    return m_ascending ? pos == GetRecordCount() : pos == 1;
}

double ADatabase::GetCurrentId() {
    if (IsEmpty()) return 0.0;
    return m_sorted->m_id;
}

ARecordKeyTable* ADatabase::SeekCursor(double id) {
    if (!m_keyCursor) return nullptr;
    if (m_keyCursor->IsRowLocked()) {
        // The key cursor stays on the record this object holds locked (a seek would leave it
        // standing nowhere, and the record could no longer be read or written): the others are
        // found with a cursor of their own.
        if (m_keyCursor->m_id == id) return m_keyCursor.get();
        ARecordKeyTable* find = FindCursor();
        if (!find || find->IsEmpty() || !find->SeekId(id) || find->m_id != id) return nullptr;
        return find;
    }
    if (m_keyCursor->IsEmpty() || !m_keyCursor->SeekId(id)) return nullptr;
    return m_keyCursor.get();
}

ARecordKeyTable* ADatabase::FindCursor() {
    if (!m_findCursor) {
        auto cursor = std::make_unique<ARecordKeyTable>(StandardDatabase(), m_files);
        if (!cursor->Open()) return nullptr;
        m_findCursor = std::move(cursor);
    }
    return m_findCursor.get();
}

bool ADatabase::SeekId(double id) { return SeekCursor(id) != nullptr; }

bool ADatabase::GoToId(double id) {
    HoldReads();
    if (!CheckCursors()) return false;
    ARecordKeyTable* cursor = SeekCursor(id);
    if (!cursor || cursor->m_id != id || !m_sorted->SetToCursor(cursor)) return false;
    return m_sorted->m_id == id;
}

void ADatabase::PutSortKey(const char* key) {
    ARecordTable& t = *m_sorted;
    t.ClearFields();
    switch (m_sortIndex) {
    case kSortZip: t.m_zip = key; break;
    case kSortCountry: t.m_country = key; break;
    case kSortCompany: t.m_company = key; break;
    case kSortTitle: t.m_title = key; break;
    default: t.m_lastName = key; break;
    }
}

uint32_t ADatabase::SeekSortKey(const char* key, bool* pastEnd, bool* failed) {
    *pastEnd = false;
    *failed = false;
    if (!m_sorted->First()) {
        *failed = true;
        return 0;
    }
    PutSortKey(key);
    int atEnd = 0;
    if (m_sorted->SeekKey(false, &atEnd)) return m_sorted->GetSeqNo();
    if (atEnd) {
        *pastEnd = true;
        return 0;
    }
    *failed = true;
    return 0;
}

uint32_t ADatabase::Locate(const char* text) {
    if (!m_sorted || IsEmpty()) return 0;
    bool pastEnd = false, failed = false;
    uint32_t seq = SeekSortKey(text ? text : "", &pastEnd, &failed);
    if (failed) return 0;
    if (pastEnd) seq = GetRecordCount();
    return m_ascending ? seq : GetRecordCount() - seq + 1;
}

// ---- reading -----------------------------------------------------------------------------------
void (*ABulkReads::theNextReadHook)() = nullptr;

ABulkReads::ABulkReads() { ++g_bulkReads; }

ABulkReads::~ABulkReads() {
    if (--g_bulkReads == 0) ReleaseReads();
}

void ABulkReads::Hold() { HoldReads(); }

bool ABulkReads::Release() {
    const bool held = g_readsHeld;
    ReleaseReads();
    return held;
}

bool ADatabase::ReadRecord(MRecord& record, double id) {
    MRecordIgnoreRights ignore(record);
    HoldReads();
    auto read = [&] {
        return ReadMainFields(record, id) && ReadAddresses(record) && ReadNotes(record) &&
               ReadPhoneNumbers(record) && ReadFields(record) && ReadCategories(record);
    };
    if (read()) return true;
    if (!g_readsHeld) return false;
    // A table another program was committing to just as the hold began is read again
    // after the hold is given up.
    ReleaseReads();
    return read();
}

bool ADatabase::ReadRecordParts(MRecord& record, double id, const ARecordParts& parts) {
    MRecordIgnoreRights ignore(record);
    HoldReads();
    auto read = [&] {
        return ReadMainFields(record, id) && (!parts.addresses || ReadAddresses(record)) &&
               (!parts.notes || ReadNotes(record)) && (!parts.phones || ReadPhoneNumbers(record)) &&
               (!parts.fields || ReadFields(record)) && (!parts.categories || ReadCategories(record));
    };
    if (read()) return true;
    if (!g_readsHeld) return false;
    // As in ReadRecord: once more without the hold.
    ReleaseReads();
    return read();
}

namespace {
// The positions a run of ReadPositions reads at a time.
constexpr uint32_t kPositionRun = 512;

void AppendScannedId(void* context, uint32_t, const DbiScanValue* values) {
    static_cast<std::vector<double>*>(context)->push_back(values[0].number);
}
}  // namespace

namespace {

// The contact columns a scan of ReadPositions reads for the parts asked for; 0 when they are
// more than one scan takes.
uint16_t ScanColumns(const ARecordParts& parts, uint16_t (&fields)[kDbiMaxScanFields]) {
    std::vector<uint16_t> wanted = {ARecordTable::kId,       ARecordTable::kFlags,    ARecordTable::kSalutation,
                                    ARecordTable::kFirstName, ARecordTable::kMiddleName, ARecordTable::kLastName,
                                    ARecordTable::kTitle,    ARecordTable::kCompany,  ARecordTable::kCity,
                                    ARecordTable::kState,    ARecordTable::kZip,      ARecordTable::kCountry};
    if (parts.calls) wanted.insert(wanted.end(), {ARecordTable::kLastCall, ARecordTable::kNextCall, ARecordTable::kCallCount});
    if (parts.addresses) wanted.push_back(ARecordTable::kAddress);
    if (parts.notes) wanted.push_back(ARecordTable::kNotes);
    if (wanted.size() > kDbiMaxScanFields) return 0;
    std::copy(wanted.begin(), wanted.end(), fields);
    return static_cast<uint16_t>(wanted.size());
}

// Fills the records of a run from the scanned values, inside the scan.
struct AScannedRecords {
    ARecordTable* image = nullptr;
    const uint16_t* fields = nullptr;
    uint16_t count = 0;
    std::vector<std::unique_ptr<MRecord>>* records = nullptr;
    std::vector<uint8_t> read;        // the row's values went into its record
    std::vector<MString> newerChunk;  // the first unknown chunk of its BLOBs

    static void Visit(void* context, uint32_t row, const DbiScanValue* values) {
        auto* self = static_cast<AScannedRecords*>(context);
        if (row >= self->records->size()) return;
        MRecord& record = *(*self->records)[row];
        record.Reset();
        self->read[row] = self->image->TransferScanned(record, self->fields, self->count, values) ? 1 : 0;
        self->newerChunk[row] = self->image->TakeUnknownChunk();
    }
};

}  // namespace

// What ReadPositions hands on, and how far it got.
struct ADatabase::APositionRun {
    const ARecordParts& parts;
    MRecord& buffer;
    const APositionVisit& visit;
    uint32_t done = 0;   // positions handed
    double last = 0.0;   // the record the cursor should stand on, read last
    bool stopped = false;  // `visit` answered false
    // Hands one record on: `record`, or when it could not be read whole, the record read again
    // by its id (null when that fails too).
    void Hand(ADatabase& db, double id, MRecord* record) {
        if (!record) record = db.ReadRecordParts(buffer, id, parts) ? &buffer : nullptr;
        stopped = !visit(done++, id, record);
    }
};

int ADatabase::ScanRun(APositionRun& run, bool fromStart, uint32_t want, const uint16_t* fields, uint16_t fieldCount) {
    if (!m_scanImage) m_scanImage = std::make_unique<ARecordTable>(StandardDatabase(), m_files);
    AScannedRecords scanned;
    scanned.image = m_scanImage.get();
    scanned.fields = fields;
    scanned.count = fieldCount;
    scanned.records = &m_scanRecords;
    while (m_scanRecords.size() < want) m_scanRecords.push_back(std::make_unique<MRecord>());
    scanned.read.assign(want, 0);
    scanned.newerChunk.assign(want, MString());
    const int read = ScanFields(fromStart, fields, fieldCount, want, AScannedRecords::Visit, &scanned);
    for (int i = 0; i < read && !run.stopped; ++i) {
        MRecord& record = *m_scanRecords[static_cast<size_t>(i)];
        ARecordTable::TellUnknownChunk(scanned.newerChunk[static_cast<size_t>(i)]);
        bool ok = scanned.read[static_cast<size_t>(i)] != 0;
        if (ok) {
            MRecordIgnoreRights ignore(record);
            ok = (!run.parts.phones || ReadPhoneNumbers(record)) && (!run.parts.fields || ReadFields(record)) &&
                 (!run.parts.categories || ReadCategories(record));
        }
        run.Hand(*this, record.GetId(), ok ? &record : nullptr);
    }
    if (read > 0) run.last = m_scanRecords[static_cast<size_t>(read) - 1]->GetId();
    return read;
}

int ADatabase::RowsRun(APositionRun& run, bool fromStart, uint32_t want) {
    static constexpr uint16_t kIdOnly[1] = {ARecordTable::kId};
    std::vector<double> ids;
    const int read = ScanFields(fromStart, kIdOnly, 1, want, AppendScannedId, &ids);
    if (read <= 0) return read;
    std::vector<uint32_t> rows(static_cast<size_t>(read));
    for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
    ReadScannedRows(rows);
    const ARecordParts& parts = run.parts;
    MRecord& buffer = run.buffer;
    for (uint32_t i = 0; i < static_cast<uint32_t>(read) && !run.stopped; ++i) {
        const double id = ids[i];
        bool ok = false;
        {
            // As ReadRecord reads: every field whatever the user's rights; the visitor then
            // sees the record with them.
            MRecordIgnoreRights ignore(buffer);
            auto readParts = [&] {
                return (!parts.addresses || ReadAddresses(buffer)) && (!parts.notes || ReadNotes(buffer)) &&
                       (!parts.phones || ReadPhoneNumbers(buffer)) && (!parts.fields || ReadFields(buffer)) &&
                       (!parts.categories || ReadCategories(buffer));
            };
            // Read from where the scan saw it; when the rows changed since, found by its id.
            ok = (ReadScannedMainFields(buffer, i, id) || ReadMainFields(buffer, id)) && readParts();
        }
        run.Hand(*this, id, ok ? &buffer : nullptr);
    }
    run.last = ids.back();
    return read;
}

uint32_t ADatabase::ReadPositions(uint32_t first, uint32_t count, const ARecordParts& parts, MRecord& buffer,
                                  const APositionVisit& visit, double before) {
    if (!CheckCursors() || first == 0 || count == 0) return 0;
    uint16_t fields[kDbiMaxScanFields] = {};
    // Texts the engine converts on their way out are not the stored bytes: whole rows then.
    const uint16_t fieldCount = theDBEngine && theDBEngine->IsLocalize() ? 0 : ScanColumns(parts, fields);
    APositionRun run{parts, buffer, visit};
    run.last = before;
    while (run.done < count && !run.stopped) {
        HoldReads();
        const uint32_t next = first + run.done;
        const bool fromStart = next == 1;
        // Each run goes on after the record read last, where the cursor stands unless a read
        // by id moved it.
        if (!fromStart && (run.last == 0.0 || GetCurrentId() != run.last) && !GoToPosition(next - 1)) break;
        const uint32_t want = std::min(count - run.done, kPositionRun);
        const int read = fieldCount > 0 ? ScanRun(run, fromStart, want, fields, fieldCount) : RowsRun(run, fromStart, want);
        if (read <= 0 || static_cast<uint32_t>(read) < want) break;
    }
    return run.done;
}

bool ADatabase::ReadMainFields(MRecord& record, double id) {
    m_modified = false;
    record.Reset();
    if (!CheckCursors()) return false;
    if (m_keyCursor->IsRowLocked() && m_keyCursor->m_id == id) {
        // This object holds the record: its key cursor stands on it already.
        if (!m_sorted->SetToCursor(m_keyCursor.get())) return false;
    } else if (m_sorted->m_id == id && m_sorted->Reread() && m_sorted->m_id == id) {
        // A walk in the view's order stands on the record already: no seek by id.
    } else {
        ARecordKeyTable* cursor = SeekCursor(id);
        if (!cursor || cursor->m_id != id) return false;
        // The BLOBs are read from the sorted cursor's row: a failed move must stop the read.
        if (!m_sorted->SetToCursor(cursor) || m_sorted->m_id != id) {
            record.Reset();
            return false;
        }
    }
    return m_sorted->TransferRecord(record, true, false);
}

bool ADatabase::ReadScannedMainFields(MRecord& record, uint32_t row, double id) {
    m_modified = false;
    record.Reset();
    if (!CheckCursors() || m_keyCursor->IsRowLocked()) return false;
    if (!m_sorted->GoToScannedRow(row) || m_sorted->m_id != id) return false;
    return m_sorted->TransferRecord(record, true, false);
}

bool ADatabase::ReadAddresses(MRecord& record) {
    MRecordIgnoreRights ignore(record);
    return m_sorted && m_sorted->ReadAddressChunks(record);
}

bool ADatabase::ReadNotes(MRecord& record) {
    MRecordIgnoreRights ignore(record);
    return m_sorted && m_sorted->ReadNotesChunks(record);
}

namespace {
// The name of a type number among a type table's rows (not its counter row); null when none.
const MString* TypeName(ALookupRows& rows, int32_t type) {
    return type != -1 ? rows.Name(static_cast<int16_t>(type), -1) : nullptr;
}

// The read hold or the write transaction of this process under way; 0 for none.
uint64_t CurrentHold() {
    return g_transactionDepth > 0 ? g_writeSerial << 1 | 1 : g_readsHeld ? g_holdSerial << 1 : 0;
}
}  // namespace

const std::vector<std::pair<int16_t, MString>>* ADatabase::LookupRows(Family f) {
    ALookupRows* cache = LookupCache(f);
    return cache ? &cache->rows : nullptr;
}

ALookupRows* ADatabase::LookupCache(Family f) {
    ALookupTable* t = LookupTable(f);
    if (!t || !t->IsOpen()) return nullptr;
    ALookupRows& cache = m_shared->lookupRows[static_cast<int>(f)];
    // Within one read hold (at most half a second), or one write transaction of this process (a
    // group of a long run, which keeps every other writer out of the database's files), the
    // names, once checked or read, stand.
    const uint64_t held = CurrentHold();
    if (held && cache.filled && cache.checkedInHold == held && cache.changes == g_lookupChanges) {
        return &cache;
    }
    struct stat file {};
    bool known = ::stat(t->GetPath().GetText(), &file) == 0;
    if (cache.valid && known && cache.changes == g_lookupChanges && SameFile(cache.file, file)) {
        // Looked at once in this hold: the next reads under it take the names as they stand.
        cache.checkedInHold = held;
        return &cache;
    }
    cache.Clear();
    if (!t->SetToBegin()) return nullptr;
    while (t->Next()) cache.rows.emplace_back(t->m_type, t->m_text);
    cache.valid = known && SettledSince(file.st_mtim);
    cache.filled = true;
    cache.changes = g_lookupChanges;
    cache.file = file;
    cache.checkedInHold = held;
    return &cache;
}

std::unique_ptr<ADetailSearch> ADatabase::SearchDetails(std::string_view text) {
    if (!m_shared || text.empty()) return nullptr;
    const std::string what(text);
    // The categories a record shows are the names of its links' numbers.
    std::vector<int16_t> categories;
    if (const auto* rows = LookupRows(Family::Category)) {
        for (const auto& [number, name] : *rows) {
            if (number != NotFound(Family::Category) &&
                MString::SearchIn(name.View(), what.c_str(), 0, false, false, false) >= 0) {
                categories.push_back(number);
            }
        }
    }
    std::unique_ptr<ADetailSearch> search(new ADetailSearch(what, std::move(categories)));
    // Noted before the first row is read: a write from now on, while the tables are read or
    // later, tells the finder that rows may have come that this search did not see.
    search->m_stampsKnown = DetailStamps(search->m_stamps);
    // Each table is read with a cursor of its own, so that the reads of whole records between
    // the steps leave its place alone. A table the database does not have holds nothing.
    auto add = [&](Family f, ADBTable* shared, std::initializer_list<uint16_t> fields, bool numbers) -> bool {
        if (!shared || !shared->IsOpen()) return true;
        ADetailSearch::Table t;
        std::unique_ptr<AContactDetailTable> cursor = PrivateUsers(f);
        if (!cursor->Open()) return false;
        t.cursor = std::move(cursor);
        for (uint16_t field : fields) t.fields[t.fieldCount++] = field;
        t.numbers = numbers;
        search->m_tables.push_back(std::move(t));
        return true;
    };
    // Telephone numbers: Id, Text, Extension; user fields: Id, Text; category links: Id, Type.
    bool ok = add(Family::PhoneType, m_shared->phones.get(), {1, 3, 5}, false) &&
              add(Family::FieldType, m_shared->fields.get(), {1, 3}, false);
    if (ok && !search->m_categories.empty()) ok = add(Family::Category, m_shared->links.get(), {1, 2}, true);
    if (!ok) return nullptr;
    return search;
}

bool ADatabase::DetailStamps(std::vector<uint64_t>& stamps) {
    stamps.clear();
    // The category names count too: a renamed category changes which links hold the text.
    for (ADBTable* t : std::initializer_list<ADBTable*>{m_shared->phones.get(), m_shared->fields.get(),
                                                          m_shared->links.get(), m_shared->categories.get()}) {
        uint64_t stamp = 0;
        if (t && t->IsOpen() && !t->GetChangeStamp(&stamp)) return false;
        stamps.push_back(stamp);
    }
    return true;
}

bool ADatabase::ContactStamp(uint64_t& stamp) {
    stamp = 0;
    return m_keyCursor && m_keyCursor->IsOpen() && m_keyCursor->GetChangeStamp(&stamp);
}

bool ADatabase::RecordStamps(std::vector<uint64_t>& stamps) {
    stamps.clear();
    uint64_t stamp = 0;
    if (!m_shared || !m_keyCursor || !m_keyCursor->IsOpen() || !m_keyCursor->GetChangeStamp(&stamp)) return false;
    stamps.push_back(stamp);
    for (ADBTable* t : std::initializer_list<ADBTable*>{m_shared->phones.get(), m_shared->phoneTypes.get(),
                                                          m_shared->fields.get(), m_shared->fieldTypes.get(),
                                                          m_shared->links.get(), m_shared->categories.get()}) {
        stamp = 0;
        if (t && t->IsOpen() && !t->GetChangeStamp(&stamp)) return false;
        stamps.push_back(stamp);
    }
    return true;
}

bool ADatabase::OthersStamps(std::vector<uint64_t>& stamps) {
    stamps.clear();
    uint64_t stamp = 0;
    if (!m_shared || !m_keyCursor || !m_keyCursor->IsOpen() || !m_keyCursor->GetOthersStamp(&stamp)) return false;
    stamps.push_back(stamp);
    for (ADBTable* t : std::initializer_list<ADBTable*>{m_shared->phones.get(), m_shared->phoneTypes.get(),
                                                          m_shared->fields.get(), m_shared->fieldTypes.get(),
                                                          m_shared->links.get(), m_shared->categories.get()}) {
        stamp = 0;
        if (t && t->IsOpen() && !t->GetOthersStamp(&stamp)) return false;
        stamps.push_back(stamp);
    }
    return true;
}

bool ADatabase::DetailsUnchangedSince(const ADetailSearch& search) {
    if (!m_shared || !search.m_stampsKnown) return false;
    std::vector<uint64_t> now;
    return DetailStamps(now) && now == search.m_stamps;
}

bool ADatabase::ReadPhoneNumbers(MRecord& record) {
    APhoneTable* t = m_shared ? m_shared->phones.get() : nullptr;
    if (!t || !t->IsOpen()) return true;
    double id = record.GetId();
    if (!t->SetRangeById(id, id)) return true;
    std::vector<APhoneRecord> items;
    while (t->Next()) {
        items.emplace_back();
        t->TransferRecord(items.back(), true);
    }
    if (items.empty()) return true;
    // A number without a type row keeps its number and an empty name, so that an update
    // writes it back unchanged.
    ALookupRows* rows = LookupCache(Family::PhoneType);
    for (APhoneRecord& item : items) {
        const MString* name = rows ? TypeName(*rows, item.m_type) : nullptr;
        if (name) item.m_typeName = *name;
        record.GetPhoneList().AddOrReplace(item);
    }
    return true;
}

bool ADatabase::ReadFields(MRecord& record) {
    AFieldTable* t = m_shared ? m_shared->fields.get() : nullptr;
    if (!t || !t->IsOpen()) return true;
    double id = record.GetId();
    if (!t->SetRangeById(id, id)) return true;
    std::vector<AFieldRecord> items;
    while (t->Next()) {
        items.emplace_back();
        t->TransferRecord(items.back(), true);
    }
    if (items.empty()) return true;
    ALookupRows* rows = LookupCache(Family::FieldType);
    for (AFieldRecord& item : items) {
        const MString* name = rows ? TypeName(*rows, item.m_type) : nullptr;
        if (name) item.m_typeName = *name;
        record.GetFieldList().AddOrReplace(item);
    }
    return true;
}

bool ADatabase::ReadCategories(MRecord& record) {
    ACategoryLinkTable* t = m_shared ? m_shared->links.get() : nullptr;
    if (!t || !t->IsOpen()) return true;
    double id = record.GetId();
    if (!t->SetRangeById(id, id)) return true;
    std::vector<int16_t> numbers;
    while (t->Next()) numbers.push_back(t->m_type);
    if (numbers.empty()) return true;
    // Links to a number without a category row are left out.
    ALookupRows* rows = LookupCache(Family::Category);
    if (!rows) return true;
    std::vector<std::string> names;
    names.reserve(numbers.size());
    for (int16_t n : numbers) {
        const MString* name = n != 0 ? rows->Name(n, 0) : nullptr;
        if (name) names.push_back(name->ToStdString());
    }
    record.AddCategories(names);
    return true;
}

double ADatabase::FindMatchingRecord(MRecord& record, int* sameDate) {
    if (sameDate) *sameDate = 0;
    ARecordTable cursor(StandardDatabase(), m_files);
    if (!cursor.Open(kSortName)) return 0.0;
    {
        MRecordIgnoreRights ignore(record);
        uint16_t flags = record.GetFlags();
        cursor.TransferRecord(record, false);
        record.SetFlags(flags);
    }
    // The name index orders contacts of equal names by record number, not by company: every
    // row with the record's last, first and middle name as the index holds them (a contact of
    // a company alone has the company there) is looked at, from the first of them on.
    const MString key[3] = {cursor.FitText(ARecordTable::kLastName, cursor.m_lastName.GetText()),
                            cursor.FitText(ARecordTable::kFirstName, cursor.m_firstName.GetText()),
                            cursor.FitText(ARecordTable::kMiddleName, cursor.m_middleName.GetText())};
    cursor.m_id = -std::numeric_limits<double>::max();
    int atEnd = 0;
    if (!cursor.SeekKey(false, &atEnd)) return 0.0;
    double first = 0.0;
    do {
        MRecord stored;
        if (!cursor.TransferRecord(stored, true, false)) break;
        if (Utf8CompareNoCase(cursor.m_lastName.View(), key[0].View()) != 0 ||
            Utf8CompareNoCase(cursor.m_firstName.View(), key[1].View()) != 0 ||
            Utf8CompareNoCase(cursor.m_middleName.View(), key[2].View()) != 0) {
            break;
        }
        int same = 0;
        if (record.CompareName(stored, &same) != 0) continue;
        // Of several contacts alike in name and company, one with the record's date is the
        // record itself, already stored: a restore leaves it, and never writes it over another.
        if (same) {
            if (sameDate) *sameDate = 1;
            return stored.GetId();
        }
        if (first == 0.0) first = stored.GetId();
    } while (cursor.Next());
    return first;
}

bool ADatabase::HasRecordChanged(MRecord& record) {
    if (!GoToId(record.GetId()) || m_sorted->m_id != record.GetId()) return true;
    MRecord stored;
    if (!m_sorted->TransferRecord(stored, true, false)) return true;
    return stored.GetRecordDate() != record.GetRecordDate();
}

// ---- writing -----------------------------------------------------------------------------------
bool ADatabase::ResolveItems(MRecord& record, std::vector<int16_t>& phoneTypes,
                             std::vector<int16_t>& fieldTypes, std::vector<int16_t>& categories) {
    // The types the items name without a number, each list's new ones added in one write.
    auto resolve = [this](Family f, auto& list, auto blank, std::vector<int16_t>& types) {
        std::vector<std::string> names;
        std::vector<int> unnumbered;
        for (int i = 0; i < list.GetCount(); ++i) {
            auto* item = list.GetAt(i);
            types.push_back(blank(*item) ? int16_t{-2} : static_cast<int16_t>(item->m_type));
            if (types.back() != -2 && item->m_type == -1) {
                names.push_back(item->m_typeName.ToStdString());
                unnumbered.push_back(i);
            }
        }
        if (names.empty()) return true;
        std::vector<int16_t> numbers;
        if (!AddLookups(f, names, numbers)) return false;
        for (size_t k = 0; k < numbers.size(); ++k) {
            if (numbers[k] < 0) return false;
            const int i = unnumbered[k];
            list.GetAt(i)->m_type = numbers[k];
            types[types.size() - list.GetCount() + i] = numbers[k];
        }
        return true;
    };
    return resolve(Family::PhoneType, record.GetPhoneList(),
                   [](const APhoneRecord& p) { return p.m_number.IsEmpty() && p.m_extension.IsEmpty(); }, phoneTypes) &&
           resolve(Family::FieldType, record.GetFieldList(), [](const AFieldRecord& e) { return e.m_value.IsEmpty(); },
                   fieldTypes) &&
           ResolveCategories(record, categories);
}

bool ADatabase::ResolveCategories(MRecord& record, std::vector<int16_t>& categories) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(record.GetCategoryCount()));
    for (int i = 0; i < record.GetCategoryCount(); ++i) {
        const char* name = record.GetCategory(i);
        if (name && *name) names.push_back(Upper(name).ToStdString());
    }
    std::vector<int16_t> numbers;
    if (!AddLookups(Family::Category, names, numbers)) return false;
    // Names that differ only beyond the table's cut share a number, which is linked once: among
    // a few numbers looked for one by one, among many marked.
    std::vector<bool> linked;
    if (categories.size() + numbers.size() > 32) {
        linked.resize(1 << 16);
        for (int16_t n : categories) linked[static_cast<uint16_t>(n)] = true;
    }
    for (int16_t n : numbers) {
        if (n <= 0) return false;
        if (linked.empty() ? std::find(categories.begin(), categories.end(), n) != categories.end()
                           : linked[static_cast<uint16_t>(n)])
            continue;
        if (!linked.empty()) linked[static_cast<uint16_t>(n)] = true;
        categories.push_back(n);
    }
    return true;
}

namespace {
// Fills the members of one row of a detail table.
using RowFill = std::function<void()>;

// The rows a write of record `id` gives a telephone or user-field table, in the order they are
// written: one for each item whose type has a number.
template <class Table, class List>
std::vector<RowFill> DetailRows(Table& t, List& list, const std::vector<int16_t>& types, double id) {
    std::vector<RowFill> rows;
    for (int i = 0; i < list.GetCount() && i < static_cast<int>(types.size()); ++i) {
        if (types[i] < 0) continue;
        rows.push_back([&t, item = list.GetAt(i), type = types[i], id] {
            t.TransferRecord(*item, false);
            t.m_id = id;
            t.m_type = type;
        });
    }
    return rows;
}

std::vector<RowFill> LinkRows(ACategoryLinkTable& t, const std::vector<int16_t>& categories, double id) {
    std::vector<RowFill> rows;
    for (int16_t n : categories) {
        rows.push_back([&t, n, id] {
            t.m_id = id;
            t.m_type = n;
        });
    }
    return rows;
}

bool InsertRows(ADBTable& t, const std::vector<RowFill>& rows) {
    for (const RowFill& fill : rows) {
        if (!t.BeginInsert()) {
            t.Cancel();
            return false;
        }
        fill();
        if (!t.Post()) {
            t.Cancel();
            return false;
        }
    }
    return true;
}

// Whether `t` holds for record `id` exactly `rows` (in any order), each compared field by field
// as the engine would store it. Nothing is written; false also when a read fails.
bool HoldsRows(AContactDetailTable& t, double id, const std::vector<RowFill>& rows) {
    const size_t size = t.GetRecordSize();
    if (size == 0) return false;
    std::vector<std::vector<uint8_t>> wanted;
    for (const RowFill& fill : rows) {
        if (!t.BeginInsert()) {
            t.Cancel();
            return false;
        }
        fill();
        bool put = t.TransferFields(false);
        const auto* buffer = static_cast<const uint8_t*>(t.GetRecordBuffer());
        if (put) wanted.emplace_back(buffer, buffer + size);
        t.Cancel();
        if (!put) return false;
    }
    if (!t.SetRangeById(id, id)) return false;
    size_t stored = 0;
    std::vector<bool> matched(wanted.size(), false);
    while (t.Next()) {
        if (t.m_id != id) continue;
        if (++stored > wanted.size()) return false;
        bool found = false;
        for (size_t i = 0; i < wanted.size() && !found; ++i) {
            if (!matched[i] && t.SameFields(wanted[i].data(), t.GetRecordBuffer())) matched[i] = found = true;
        }
        if (!found) return false;
    }
    return stored == wanted.size();
}
}  // namespace

bool ADatabase::LeaveUnchanged(MRecord& record, const std::vector<int16_t>& phoneTypes,
                               const std::vector<int16_t>& fieldTypes, const std::vector<int16_t>& categories,
                               ADetailWrites* which) {
    const double id = record.GetId();
    APhoneTable& phones = *m_shared->phones;
    AFieldTable& fields = *m_shared->fields;
    ACategoryLinkTable& links = *m_shared->links;
    if (!phones.IsOpen() || !fields.IsOpen() || !links.IsOpen()) return true;
    which->phones = !HoldsRows(phones, id, DetailRows(phones, record.GetPhoneList(), phoneTypes, id));
    which->fields = !HoldsRows(fields, id, DetailRows(fields, record.GetFieldList(), fieldTypes, id));
    which->links = !HoldsRows(links, id, LinkRows(links, categories, id));
    return true;
}

bool ADatabase::WriteRows(MRecord& record, const std::vector<int16_t>& phoneTypes,
                          const std::vector<int16_t>& fieldTypes, const std::vector<int16_t>& categories,
                          ADetailWrites which, bool contact) {
    double id = record.GetId();
    if (contact) {
        if (!m_sorted->BeginInsert()) {
            m_sorted->Cancel();
            return false;
        }
        m_sorted->TransferRecord(record, false);
        if (!m_sorted->Post()) {
            m_sorted->Cancel();
            return false;
        }
    }
    Step(3);
    APhoneTable& phones = *m_shared->phones;
    if (which.phones && !InsertRows(phones, DetailRows(phones, record.GetPhoneList(), phoneTypes, id))) return false;
    Step(4);
    AFieldTable& fields = *m_shared->fields;
    if (which.fields && !InsertRows(fields, DetailRows(fields, record.GetFieldList(), fieldTypes, id))) return false;
    Step(5);
    ACategoryLinkTable& links = *m_shared->links;
    return !which.links || InsertRows(links, LinkRows(links, categories, id));
}

bool ADatabase::DeleteDetailRows(AContactDetailTable& table, double id) {
    if (!table.SetRangeById(id, id)) return false;
    // No count first: the first step finds whether the contact has rows here.
    while (table.Next()) {
        if (table.m_id == id && !table.Delete()) return false;
    }
    return true;
}

bool ADatabase::DeleteRows(double id, ADetailWrites which, bool contact) {
    if (which.phones && !DeleteDetailRows(*m_shared->phones, id)) return false;
    Step(1);
    if (which.fields && !DeleteDetailRows(*m_shared->fields, id)) return false;
    if (which.links && !DeleteDetailRows(*m_shared->links, id)) return false;
    Step(2);
    return !contact || m_keyCursor->Delete();
}

bool ADatabase::ChangeContactRow(MRecord& record) {
    if (!m_rowImage) m_rowImage = std::make_unique<ARecordTable>(StandardDatabase(), m_files);
    ARecordTable& image = *m_rowImage;
    image.TransferRecord(record, false);
    // Written through the key cursor, which read the row under the lock: the engine then
    // writes only the columns that differ from what it read, and SQLite rewrites only the
    // indexes over them, where a delete and an insert would rewrite every index of the table.
    bool opened[2] = {false, false};
    const bool ok = image.PutInto(*m_keyCursor, opened) && m_keyCursor->Post();
    if (opened[0]) m_keyCursor->FreeBlob(ARecordTable::kAddress);
    if (opened[1]) m_keyCursor->FreeBlob(ARecordTable::kNotes);
    // The view's cursor stands on the record written, as after an insert.
    if (ok) m_sorted->SetToCursor(m_keyCursor.get());
    return ok;
}

bool ADatabase::AddRecord(MRecord& record, bool keepId) {
    if (!CheckCursors() || !m_shared) return false;
    MRecordIgnoreRights ignore(record);
    // The transaction holds the database's write lock from its start, so the id and the
    // lookup numbers drawn inside it are read and written by one writer at a time, and a
    // failure takes them back with the rows.
    Transaction transaction(!m_bulk);
    if (!transaction.Ok()) return false;
    std::vector<int16_t> phoneTypes, fieldTypes, categories;
    if (!ResolveItems(record, phoneTypes, fieldTypes, categories)) return false;
    double oldId = record.GetId();
    if (keepId && m_bulk && m_bulkLastId != 0.0 && record.GetId() > m_bulkLastId) {
        m_bulkLastId = record.GetId();
        m_bulkIdPending = true;
    }
    if (!keepId) {
        double id = NewRecordId();
        if (id == 0.0) return false;
        record.SetId(id);
    }
    if (!WriteRows(record, phoneTypes, fieldTypes, categories) || !transaction.Commit()) {
        if (!keepId) record.SetId(oldId);
        return false;
    }
    m_modified = false;
    return true;
}

bool ADatabase::UpdateRecord(MRecord& record) {
    if (!CheckCursors() || !m_shared) return false;
    double id = record.GetId();
    if (id == 0.0) return false;
    MRecordIgnoreRights ignore(record);
    // The record stays locked for the whole write: the caller's lock when this object holds
    // it, else one taken here. Another user's lock refuses the update.
    if (m_keyCursor->IsRowLocked()) {
        if (m_keyCursor->m_id != id) return false;
    } else {
        if (!SeekId(id) || m_keyCursor->m_id != id || !LockCurrent()) return false;
    }
    bool ok;
    {
        Transaction transaction(!m_bulk);
        std::vector<int16_t> phoneTypes, fieldTypes, categories;
        // The contact row is written every time (it keeps the time of the change), in place;
        // a detail table whose rows stay as they are is left alone, so that the commit reaches
        // no more table files than the change needs.
        ADetailWrites which;
        ok = transaction.Ok() && ResolveItems(record, phoneTypes, fieldTypes, categories) &&
             LeaveUnchanged(record, phoneTypes, fieldTypes, categories, &which) &&
             DeleteRows(id, which, false) && ChangeContactRow(record) &&
             WriteRows(record, phoneTypes, fieldTypes, categories, which, false);
        if (ok) {
            Step(6);
            ok = transaction.Commit();
        }
    }
    // The key cursor's lock is released now, also when the write failed.
    m_keyCursor->Cancel();
    if (ok) m_modified = false;
    return ok;
}

int ADatabase::AddRecordCategories(double id, const std::vector<MString>& names) {
    if (!CheckCursors() || !m_shared) return -1;
    // Only under this object's own lock, taken on this record: the key cursor then holds the
    // contact row as it was read under the lock.
    if (id == 0.0 || !m_keyCursor->IsRowLocked() || m_keyCursor->m_id != id) return -1;
    ACategoryLinkTable& links = *m_shared->links;
    int result = -1;
    {
        Transaction transaction(!m_bulk);
        // The names as a record keeps them: cut to their limit, each once ignoring case.
        MRecord wanted;
        wanted.SetIgnoreRights(1);
        for (const MString& name : names) wanted.AddCategory(name.GetText());
        std::vector<int16_t> categories;
        bool ok = transaction.Ok() && links.IsOpen() && ResolveCategories(wanted, categories);
        std::vector<int16_t> missing;
        if (ok) {
            // Read under the lock: the links stored now stay, whoever wrote them.
            std::vector<int16_t> stored;
            if (links.SetRangeById(id, id)) {
                while (links.Next())
                    if (links.m_id == id) stored.push_back(links.m_type);
            }
            for (int16_t n : categories)
                if (std::find(stored.begin(), stored.end(), n) == stored.end()) missing.push_back(n);
        }
        if (ok && !missing.empty()) {
            ok = InsertRows(links, LinkRows(links, missing, id));
            Step(5);
            // The contact row as read under the lock with only its record date changed: the
            // engine writes that one column and the one index over it.
            if (ok) {
                ok = m_keyCursor->PutFloat(ARecordTable::kRecordDate, static_cast<double>(TheClockService().Now())) &&
                     m_keyCursor->Post();
            }
            Step(6);
        }
        // A category new to the database was added to its table even when no link was.
        if (ok && transaction.Commit()) result = missing.empty() ? 0 : 1;
    }
    m_keyCursor->Cancel();
    if (result >= 0) m_modified = false;
    return result;
}

bool ADatabase::DeleteRecord(double id) {
    if (!CheckCursors() || !m_shared) return false;
    bool heldHere = m_keyCursor->IsRowLocked();
    if (heldHere) {
        if (m_keyCursor->m_id != id) return false;
    } else {
        if (!SeekId(id) || m_keyCursor->m_id != id) return false;
        // A record locked by another user cannot be deleted; the lock is kept for the delete.
        if (!LockCurrent()) return false;
    }
    Transaction transaction(!m_bulk);
    bool ok = transaction.Ok() && DeleteRows(id) && transaction.Commit();
    m_keyCursor->Cancel();
    if (ok) m_modified = false;
    return ok;
}

bool ADatabase::BeginBulk() {
    if (m_bulk) return false;
    if (g_transactionDepth > 0) return false;
    DbiTranHandle handle = 0;
    if (ReportBdeError(7503, DbiBeginTran(StandardDatabase(), &handle)) != kDbiOk) return false;
    EnterTransaction();
    m_bulk = true;
    m_bulkLastId = 0.0;
    m_bulkIdPending = false;
    ForgetBulkNames();
    return true;
}

bool ADatabase::OtherProgramsPresent() {
    bool others = true;
    return DbiOtherSessions(&others) != kDbiOk || others;
}

namespace {
void RunCommitAside(void*, void (*work)(void*), void* state) {
    TheIdleService().RunAside([&] { work(state); });
}
}  // namespace

bool ADatabase::EndBulk(bool commit, bool eventsMeanwhile) {
    if (!m_bulk) return false;
    bool wanted = commit;
    // The ids given out from memory meanwhile are written to the header once, inside the
    // transaction.
    if (commit && m_bulkIdPending) {
        ADBHeaderTable& h = *m_shared->header;
        commit = h.First() && LockCounterRow(h);
        if (commit) {
            h.m_id = std::max(h.m_id, m_bulkLastId);
            commit = h.Post();
            if (!commit) h.Cancel();
        }
    }
    m_bulk = false;
    m_bulkIdPending = false;
    ForgetBulkNames();
    --g_transactionDepth;
    LookupsChanged();
    // A commit flushes every table file the group changed: on a slow disk that takes long, and
    // the windows of a command that lets events through meanwhile go on answering.
    DbiResult r = commit && eventsMeanwhile
                      ? DbiEndTranAside(StandardDatabase(), 0, kDbiTranCommit, &RunCommitAside, nullptr)
                      : DbiEndTran(StandardDatabase(), 0, commit ? kDbiTranCommit : kDbiTranAbort);
    return ReportBdeError(7504, r) == kDbiOk && commit == wanted;
}

// ---- locks -------------------------------------------------------------------------------------
bool ADatabase::IsLocked() const { return m_keyCursor && m_keyCursor->IsRowLocked(); }

bool ADatabase::LockCurrent() {
    if (!m_keyCursor) return false;
    if (m_keyCursor->IsRowLocked()) {
        MessageBeep(0);
        return false;
    }
    return m_keyCursor->LockRow();
}

bool ADatabase::LockRecord(double id) {
    if (id == 0.0) return false;
    if (theLockHook) theLockHook(id);
    if (IsLocked()) {
        MessageBeep(0);
        return false;
    }
    return SeekId(id) && m_keyCursor->m_id == id && LockCurrent();
}

bool ADatabase::Unlock() {
    if (!IsLocked()) return false;
    m_keyCursor->Cancel();
    return true;
}

MString ADatabase::GetLockOwner() {
    // The holder's name whole, however long.
    const std::string name = EngineErrorContext(kEcUserName);
    if (name.empty()) return MString(IDS_ANOTHER_USER);
    return MString(name.c_str());
}

// ---- record ids --------------------------------------------------------------------------------
double ADatabase::HighestStoredId() {
    // Ids past the usable range (a damaged row) are passed over, so adding goes on after the
    // highest usable id instead of failing on an id that one more cannot change.
    auto highest = [](ARecordKeyTable& cursor) {
        if (!cursor.LastByKey()) return 0.0;
        while (!(cursor.m_id <= kLastUsableId)) {
            if (!cursor.Prior()) return 0.0;
        }
        return cursor.m_id;
    };
    // The key cursor serves when it holds no lock; otherwise a private one.
    if (m_keyCursor && m_keyCursor->IsReady() && !m_keyCursor->IsRowLocked()) return highest(*m_keyCursor);
    ARecordKeyTable cursor(StandardDatabase(), m_files);
    if (!cursor.Open()) return 0.0;
    return highest(cursor);
}

double ADatabase::NewRecordId() {
    if (!m_shared || !m_shared->header) return 0.0;
    // Drawn under the database's write lock: a counter read here is the latest one.
    Transaction transaction(true);
    if (!transaction.Ok()) return 0.0;
    double id = DrawRecordId();
    if (id == 0.0 || !transaction.Commit()) return 0.0;
    return id;
}

double ADatabase::DrawRecordId() {
    // In bulk mode this object holds the database's write lock until the mode ends: after the
    // first id the next ones come from memory.
    if (m_bulk && m_bulkLastId != 0.0) {
        m_bulkLastId += 1.0;
        m_bulkIdPending = true;
        m_highestId = m_bulkLastId;
        return m_bulkLastId;
    }
    double id = DrawStoredRecordId();
    if (m_bulk) m_bulkLastId = id;
    return id;
}

double ADatabase::DrawStoredRecordId() {
    ADBHeaderTable& h = *m_shared->header;
    if (h.IsEmpty()) {
        // A missing header row starts after the highest stored id, never on one in use.
        double id = HighestStoredId() + 1.0;
        if (!h.BeginInsert()) {
            h.Cancel();
            return 0.0;
        }
        h.m_id = id;
        h.m_idLast = 0;
        h.m_version = ADBHeaderTable::kCurrentVersion;
        h.m_signature = ADBHeaderTable::kSignature;
        h.m_subDirectory = m_files.GetSubDirectoryName();
        h.m_description = m_files.GetDescription();
        if (!h.Post()) {
            h.Cancel();
            return 0.0;
        }
        m_highestId = id;
        return id;
    }
    if (!h.First() || !LockCounterRow(h)) return 0.0;
    // Under the header's lock the highest stored id is read afresh, so a counter that lags
    // behind the stored contacts never hands out an id in use.
    double highest = HighestStoredId();
    double candidate = h.m_id + 1.0;
    // Past 2^53 adding one no longer gives a new id (and a damaged counter may hold anything):
    // such a counter is set back to follow the highest stored id.
    if (!(candidate >= 1.0 && candidate <= kLastUsableId)) candidate = 0.0;
    double id = candidate > highest ? candidate : highest + 1.0;
    h.m_id = id;
    if (!h.Post()) {
        h.Cancel();
        return 0.0;
    }
    m_highestId = id;
    return id;
}

// ---- lookup tables -----------------------------------------------------------------------------
ALookupTable* ADatabase::LookupTable(Family f) const {
    if (!m_shared) return nullptr;
    switch (f) {
    case Family::Category: return m_shared->categories.get();
    case Family::PhoneType: return m_shared->phoneTypes.get();
    default: return m_shared->fieldTypes.get();
    }
}

std::unique_ptr<ALookupTable> ADatabase::PrivateLookup(Family f) const {
    DbiDbHandle db = StandardDatabase();
    switch (f) {
    case Family::Category: return std::make_unique<ACategoryTable>(db, m_files);
    case Family::PhoneType: return std::make_unique<APhoneTypeTable>(db, m_files);
    default: return std::make_unique<AFieldTypeTable>(db, m_files);
    }
}

std::unique_ptr<AContactDetailTable> ADatabase::PrivateUsers(Family f) const {
    DbiDbHandle db = StandardDatabase();
    switch (f) {
    case Family::Category: return std::make_unique<ACategoryLinkTable>(db, m_files);
    case Family::PhoneType: return std::make_unique<APhoneTable>(db, m_files);
    default: return std::make_unique<AFieldTable>(db, m_files);
    }
}

MString ADatabase::LookupName(Family f, const char* name) const {
    std::string_view text(name ? name : "");
    if (f == Family::PhoneType && text.empty()) text = kUnknownType;
    // Names are kept within their column, so a name is found again as it was stored.
    uint16_t chars = f == Family::Category ? 25 : 30;
    return MString(text.substr(0, Utf8PrefixBytes(text, chars)));
}

int16_t ADatabase::FindLookup(Family f, const char* name) {
    ALookupTable* t = LookupTable(f);
    MString wanted = LookupName(f, name);
    // In bulk mode nobody else can change the table: names found once are kept.
    std::map<std::string, int16_t>& cache = m_bulkNames[static_cast<int>(f)];
    const std::string key = Utf8ToUpper(wanted.View());
    if (m_bulk) {
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    ALookupRows* rows = LookupCache(f);
    if (!t || !rows) return NotFound(f);
    const int16_t* found = rows->Number(key, t->GetCounterType());
    if (!found) return NotFound(f);
    if (m_bulk) cache[key] = *found;
    return *found;
}

int16_t ADatabase::FindCategory(const char* name) { return FindLookup(Family::Category, name); }
int16_t ADatabase::FindPhoneType(const char* name) { return FindLookup(Family::PhoneType, name); }
int16_t ADatabase::FindFieldType(const char* name) { return FindLookup(Family::FieldType, name); }

bool ADatabase::GetLookupName(Family f, int16_t number, MString& name) {
    ALookupTable* t = LookupTable(f);
    ALookupRows* rows = LookupCache(f);
    if (!t || !rows) return false;
    const MString* found = rows->Name(number, t->GetCounterType());
    if (!found) return false;
    name = *found;
    return true;
}

bool ADatabase::GetCategoryName(int16_t n, MString& name) { return GetLookupName(Family::Category, n, name); }
bool ADatabase::GetPhoneTypeName(int16_t n, MString& name) { return GetLookupName(Family::PhoneType, n, name); }
bool ADatabase::GetFieldTypeName(int16_t n, MString& name) { return GetLookupName(Family::FieldType, n, name); }

bool ADatabase::LocateCounter(Family f, ALookupTable& table) {
    if (f == Family::Category) return table.SetToBegin() && table.Next() && table.m_type == 0;
    return table.SetRangeByType(-1) && table.First() && table.m_type == -1;
}

int16_t ADatabase::NextLookupNumber(Family f) {
    Transaction transaction(true);
    if (!transaction.Ok()) return 0;
    int16_t n = DrawLookupNumber(f);
    if (n == 0 || !transaction.Commit()) return 0;
    return n;
}

int16_t ADatabase::DrawLookupNumber(Family f) {
    LookupWrite write;
    std::unique_ptr<ALookupTable> t = PrivateLookup(f);
    if (!t->Open()) return 0;
    if (t->IsEmpty()) return t->WriteRow(t->GetCounterType(), "1") ? 1 : 0;
    // The highest number in use guards against a counter that lags behind the table.
    int32_t highest = t->LastByKey() ? t->m_type : 0;
    if (!LocateCounter(f, *t) || !LockCounterRow(*t)) return 0;
    int32_t n = std::max(ParseCounter(t->m_text) + 1, highest + 1);
    if (n > 32767) {
        t->Cancel();
        return 0;
    }
    t->m_text.Format("%u", static_cast<unsigned>(n));
    if (!t->Post()) {
        t->Cancel();
        return 0;
    }
    return static_cast<int16_t>(n);
}

int16_t ADatabase::NextCategoryNumber() { return NextLookupNumber(Family::Category); }
int16_t ADatabase::NextPhoneTypeNumber() { return NextLookupNumber(Family::PhoneType); }
int16_t ADatabase::NextFieldTypeNumber() { return NextLookupNumber(Family::FieldType); }

void ADatabase::ForgetBulkNames() {
    for (auto& cache : m_bulkNames) cache.clear();
    for (auto& cache : m_bulkGivenNames) cache.clear();
}

int16_t ADatabase::AddLookup(Family f, const char* name) {
    std::vector<int16_t> numbers;
    if (!AddLookups(f, {std::string(name ? name : "")}, numbers)) return NotFound(f);
    return numbers[0];
}

bool ADatabase::AddLookups(Family f, const std::vector<std::string>& names, std::vector<int16_t>& numbers) {
    numbers.assign(names.size(), NotFound(f));
    // An import names the same few types and categories in every record.
    auto& known = m_bulkGivenNames[static_cast<int>(f)];
    std::vector<size_t> asked;
    for (size_t i = 0; i < names.size(); ++i) {
        if (m_bulk) {
            if (auto it = known.find(names[i]); it != known.end()) {
                numbers[i] = it->second;
                continue;
            }
        }
        asked.push_back(i);
    }
    if (asked.empty()) return true;
    Transaction transaction(true);
    if (!transaction.Ok() || !DrawLookups(f, names, asked, numbers) || !transaction.Commit()) return false;
    if (m_bulk) {
        for (size_t i : asked) known.emplace(names[i], numbers[i]);
    }
    return true;
}

bool ADatabase::DrawLookups(Family f, const std::vector<std::string>& names, const std::vector<size_t>& asked,
                            std::vector<int16_t>& numbers) {
    // The transaction keeps every other writer out of the table until it ends: a name not found
    // now is not there, and its row is written with the others under one hold of the counter row.
    std::vector<size_t> missing;
    std::vector<MString> wanted(names.size());
    for (size_t i : asked) {
        wanted[i] = LookupName(f, names[i].c_str());
        numbers[i] = FindLookup(f, wanted[i].GetText());
        if (numbers[i] == NotFound(f)) missing.push_back(i);
    }
    if (missing.empty()) return true;
    ALookupTable* shared = LookupTable(f);
    if (!shared || !shared->IsOpen()) return false;
    std::unique_ptr<ALookupTable> counter = PrivateLookup(f);
    if (!counter->Open()) return false;
    if (counter->IsEmpty()) {
        LookupWrite write;
        if (!counter->WriteRow(counter->GetCounterType(), "0")) return false;
    }
    int32_t highest = counter->LastByKey() ? counter->m_type : 0;
    // The counter row stays locked while the rows are written, so two users adding names at
    // once do not draw the same numbers.
    if (!LocateCounter(f, *counter) || !LockCounterRow(*counter)) return false;
    int32_t n = std::max(ParseCounter(counter->m_text), highest);
    ALookupRows& cache = m_shared->lookupRows[static_cast<int>(f)];
    // What was known of the rows before the writes, all of them in this transaction. A name the
    // engine stores in another code page may come back otherwise, and is read back.
    const bool known = cache.filled && cache.checkedInHold == CurrentHold() && cache.changes == g_lookupChanges &&
                       !(theDBEngine && theDBEngine->IsLocalize());
    // Names alike but for case come as one row.
    std::unordered_map<std::string, int16_t> drawn;
    std::vector<std::pair<int16_t, MString>> written;
    bool counted = false;
    {
        LookupWrite write;
        for (size_t i : missing) {
            auto [at, isNew] = drawn.emplace(Utf8ToUpper(wanted[i].View()), 0);
            if (isNew) {
                if (++n > 32767 || !shared->WriteRow(static_cast<int16_t>(n), wanted[i].GetText())) {
                    counter->Cancel();
                    return false;
                }
                at->second = static_cast<int16_t>(n);
                if (known) written.emplace_back(static_cast<int16_t>(n), shared->FitText(2, wanted[i].GetText()));
            }
            numbers[i] = at->second;
        }
        counter->m_text.Format("%u", static_cast<unsigned>(n));
        counted = counter->Post();
        if (!counted) counter->Cancel();
    }
    // The new rows are the last ones, above the highest number: the rows known before and these
    // are the table until the transaction ends. Once it has ended, the file is looked at again.
    if (known && counted) {
        for (const auto& [number, name] : written)
            cache.Append(number, name, counter->GetCounterType(), counter->m_text);
        cache.changes = g_lookupChanges;
        cache.valid = false;
    }
    return true;
}

int16_t ADatabase::AddCategory(const char* name) { return AddLookup(Family::Category, name); }
int16_t ADatabase::AddPhoneType(const char* name) { return AddLookup(Family::PhoneType, name); }
int16_t ADatabase::AddFieldType(const char* name) { return AddLookup(Family::FieldType, name); }

bool ADatabase::RenameLookupRow(Family f, int16_t number, const char* newName) {
    ForgetBulkNames();
    LookupWrite write;
    std::unique_ptr<ALookupTable> t = PrivateLookup(f);
    if (!t->Open() || !t->SetRangeByType(number)) return false;
    bool result = false;
    while (t->Next()) {
        if (t->m_type != number) continue;
        if (!LockCounterRow(*t)) return false;
        t->m_text = LookupName(f, newName);
        result = t->Post();
        if (!result) t->Cancel();
    }
    return result;
}

bool ADatabase::RenameCategory(const char* oldName, const char* newName) {
    ForgetBulkNames();
    LookupWrite write;
    int16_t a = FindCategory(oldName);
    int16_t b = FindCategory(newName);
    if (a == 0) return false;
    MString before;
    GetCategoryName(a, before);
    bool done;
    if (b != 0 && b != a) {
        std::unique_ptr<ALookupTable> t = PrivateLookup(Family::Category);
        if (!t->Open() || !t->SetRangeByType(a)) return false;
        while (t->Next()) {
            if (t->m_type == a && !t->Delete()) return false;
        }
        t->Close();
        done = MergeCategory(a, b);
    } else {
        done = RenameLookupRow(Family::Category, a, newName);
        b = a;
    }
    // The name as the table now keeps it (cut to its field, or the merged category's own).
    MString after;
    if (done && m_categoryChanged && !before.IsEmpty() && GetCategoryName(b, after)) m_categoryChanged(before.GetText(), after.GetText());
    return done;
}

bool ADatabase::MergeCategory(int16_t from, int16_t into) {
    Transaction transaction(!m_bulk);
    if (!transaction.Ok()) return false;
    // Contacts in both categories lose their link to the old one first.
    ACategoryLinkTable links(StandardDatabase(), m_files);
    if (!links.Open() || !links.SetRangeByType(into)) return false;
    std::vector<double> members;
    while (links.Next()) {
        if (links.m_type == into) members.push_back(links.m_id);
    }
    ACategoryLinkTable byId(StandardDatabase(), m_files);
    if (!byId.Open()) return false;
    for (double id : members) {
        if (!byId.SetRangeById(id, id)) return false;
        while (byId.Next()) {
            if (byId.m_id == id && byId.m_type == from && !byId.Delete()) return false;
        }
    }
    if (!links.SetRangeByType(from)) return false;
    bool result = true;
    while (links.Next()) {
        if (links.m_type != from) continue;
        if (!links.LockRow()) return false;
        links.m_type = into;
        result = links.Post();
        if (!result) {
            links.Cancel();
            return false;
        }
        // The moved row left the range: start over from its beginning.
        if (!links.SetRangeByType(from)) return false;
    }
    return result && transaction.Commit();
}

bool ADatabase::RenamePhoneType(const char* oldName, const char* newName) {
    int16_t n = FindPhoneType(oldName);
    return n != -1 && RenameLookupRow(Family::PhoneType, n, newName);
}

bool ADatabase::RenameFieldType(const char* oldName, const char* newName) {
    int16_t n = FindFieldType(oldName);
    return n != -1 && RenameLookupRow(Family::FieldType, n, newName);
}

bool ADatabase::DeleteLookup(Family f, int16_t number) {
    ForgetBulkNames();
    LookupWrite write;
    Transaction transaction(!m_bulk);
    if (!transaction.Ok()) return false;
    std::unique_ptr<ALookupTable> t = PrivateLookup(f);
    if (!t->Open() || !t->SetRangeByType(number)) return false;
    bool rows = true;
    while (t->Next()) {
        if (t->m_type == number) rows = t->Delete();
        if (!rows) break;
    }
    if (f == Family::Category) rows = true;
    if (!rows) return false;
    std::unique_ptr<AContactDetailTable> users = PrivateUsers(f);
    if (!users->Open() || !users->SetRangeByType(number)) return false;
    bool ok = true;
    while (users->Next()) {
        if (users->m_type == number) ok = users->Delete();
        if (!ok) break;
    }
    return ok && transaction.Commit();
}

bool ADatabase::DeleteCategory(int16_t number) {
    MString name;
    const bool named = GetCategoryName(number, name);
    if (!DeleteLookup(Family::Category, number)) return false;
    if (named && m_categoryChanged) m_categoryChanged(name.GetText(), nullptr);
    return true;
}
bool ADatabase::DeletePhoneType(int16_t number) { return DeleteLookup(Family::PhoneType, number); }
bool ADatabase::DeleteFieldType(int16_t number) { return DeleteLookup(Family::FieldType, number); }

void ADatabase::GetCategoryNames(MArray& names) {
    names.SetSize(0);
    names.SetSorted(true);
    const auto* rows = LookupRows(Family::Category);
    if (!rows) return;
    // The first row is the counter's.
    for (size_t i = 1; i < rows->size(); ++i) {
        if ((*rows)[i].first == 0) continue;
        MString* name = new MString((*rows)[i].second);
        names.Add(name);
        name->Release();
    }
}

void ADatabase::GetTypeNames(Family f, MStringArray& names) {
    names.SetSize(0);
    const auto* rows = LookupRows(f);
    if (!rows) return;
    std::vector<std::string> collected;
    // The first row is the counter's.
    for (size_t i = 1; i < rows->size(); ++i) {
        if ((*rows)[i].first != -1) collected.push_back((*rows)[i].second.ToStdString());
    }
    OrderCache& cache = f == Family::PhoneType ? PhoneOrder() : FieldOrder();
    if (cache.stale) {
        int key = f == Family::PhoneType ? IDS_KEY_PHONE_ORDER : IDS_KEY_FIELD_ORDER;
        MString* text = theIniFile.GetString(theDatabaseSection.GetText(), MString(key).GetText(), "");
        cache.text = text ? *text : MString();
        if (text) text->Release();
        cache.stale = false;
    }
    for (const std::string& part : SplitTypeOrder(cache.text.View())) {
        auto it = std::find(collected.begin(), collected.end(), part);
        if (it != collected.end()) {
            MString* name = new MString(part.c_str());
            names.Add(name);
            name->Release();
            collected.erase(it);
        }
    }
    for (const std::string& rest : collected) {
        MString* name = new MString(rest.c_str());
        names.Add(name);
        name->Release();
    }
}

void ADatabase::GetPhoneTypeNames(MStringArray& names) { GetTypeNames(Family::PhoneType, names); }
void ADatabase::GetFieldTypeNames(MStringArray& names) { GetTypeNames(Family::FieldType, names); }

uint32_t ADatabase::LookupCount(Family f) {
    const auto* rows = LookupRows(f);
    return rows ? static_cast<uint32_t>(rows->size()) : 0;
}

uint32_t ADatabase::GetCategoryCount() { return LookupCount(Family::Category); }
uint32_t ADatabase::GetPhoneTypeCount() { return LookupCount(Family::PhoneType); }
uint32_t ADatabase::GetFieldTypeCount() { return LookupCount(Family::FieldType); }

// ---- selections --------------------------------------------------------------------------------
MString ADatabase::SortKeyText(MRecord& record) const {
    MString text;
    switch (m_sortIndex) {
    case kSortCompany:
        text = *record.GetCompany() ? record.GetCompany() : record.GetLastName();
        break;
    case kSortTitle:
        text = record.GetTitle();
        break;
    default:
        text = record.GetLastName();
        if (text.IsEmpty() && !*record.GetFirstName() && !*record.GetMiddleName()) text = record.GetCompany();
        break;
    }
    return Upper(text.GetText());
}

int ADatabase::GetSortText(MRecord& record, MString& text) {
    text = SortKeyText(record);
    if (text.IsEmpty()) text = " ";
    return text.GetLength();
}

MString ADatabase::GetSortText(MRecord& record) {
    MString text;
    GetSortText(record, text);
    return text;
}

MString ADatabase::GetSortInitial(MRecord& record) {
    const MString text = SortKeyText(record);
    return MString(Utf8FirstChar(text.View()));
}

uint32_t ADatabase::GetLetterRange(const char* letter, const char* endText, uint32_t* count) {
    if (!letter || !count) return 0;
    *count = 0;
    if (!m_sorted || IsEmpty()) return 0;
    // A page is one whole character's: a letter beyond ASCII is never sought by its first byte.
    std::string key(Utf8FirstChar(letter));
    if (key.empty()) key = "<";
    size_t at = 0;
    const char32_t initial = Utf8Decode(key, at);
    if (key == ">" || (key != "<" && initial > 'Z')) key = "[";
    uint32_t total = GetRecordCount();
    uint32_t first = 0;
    bool pastEnd = false, failed = false;
    if (key == "<") {
        first = 1;
    } else {
        first = SeekSortKey(key.c_str(), &pastEnd, &failed);
        if (failed) return 0;
    }
    if (first == 0) return 0;
    if (key == "[") {
        *count = total - first + 1;
    } else {
        // Up to the next character: what sorts after this one's records.
        std::string end = key == "<" ? std::string("A") : std::string(1, static_cast<char>(initial + 1));
        if (endText) end = Utf8FirstChar(endText);
        uint32_t seq = SeekSortKey(end.c_str(), &pastEnd, &failed);
        if (failed) return m_ascending ? first : first;
        *count = pastEnd ? total - first + 1 : seq - first;
    }
    if (m_ascending) return first;
    return total - *count - first + 2;
}

uint32_t ADatabase::GetNextCallRange(int32_t from, int32_t to, uint32_t* count) {
    if (!count) return 0;
    *count = 0;
    if (!m_sorted || IsEmpty()) return 0;
    uint32_t total = GetRecordCount();
    auto seek = [&](int32_t date, bool* pastEnd, bool* failed) -> uint32_t {
        *pastEnd = *failed = false;
        if (!m_sorted->First()) {
            *failed = true;
            return 0;
        }
        m_sorted->ClearFields();
        m_sorted->m_nextCall = date;
        int atEnd = 0;
        if (m_sorted->SeekKey(false, &atEnd)) return m_sorted->GetSeqNo();
        if (atEnd) *pastEnd = true;
        else *failed = true;
        return 0;
    };
    bool pastEnd = false, failed = false;
    uint32_t first = seek(from, &pastEnd, &failed);
    if (first == 0) return 0;
    uint32_t seq = seek(to, &pastEnd, &failed);
    if (!failed) *count = pastEnd ? total - first + 1 : seq - first;
    if (m_ascending) return first;
    return total - *count - first + 2;
}

bool ADatabase::GetCategoryRecords(const char* name, ADBOrderList& list) {
    if (IsEmpty()) return false;
    int16_t number = FindCategory(name);
    if (number == 0) return true;
    HoldReads();
    ACategoryLinkTable links(StandardDatabase(), m_files);
    if (!links.Open()) return false;
    if (links.SetRangeByType(number)) {
        while (links.Next()) {
            if (links.m_type == number) list.Add(ADBOrderRecord(0, 0, links.m_id));
            TheIdleService().PumpFor(0);
        }
    }
    return true;
}

bool ADatabase::IsInCategory(double id, int16_t number) {
    HoldReads();
    ACategoryLinkTable links(StandardDatabase(), m_files);
    if (!links.Open() || !links.SetRangeById(id, id)) return false;
    while (links.Next()) {
        if (links.m_id == id && links.m_type == number) return true;
    }
    return false;
}

// The letters step through the groups of the order, where the records without a sort text
// make the group of the blank they sort as.
bool ADatabase::FindNextLetter(MRecord& record, MString& letter) {
    if (!GoToId(record.GetId())) return false;
    const MString current(Utf8FirstChar(GetSortText(record).View()));
    for (;;) {
        if (!MoveNext()) return false;
        double id = GetCurrentId();
        MRecord scratch;
        if (id == 0.0 || !m_sorted->TransferRecord(scratch, true, false)) return false;
        MString initial(Utf8FirstChar(GetSortText(scratch).View()));
        if (initial != current) {
            letter = initial;
            return true;
        }
    }
}

bool ADatabase::FindPreviousLetter(MRecord& record, MString& letter) {
    if (!GoToId(record.GetId())) return false;
    bool found = false;
    MString current(Utf8FirstChar(GetSortText(record).View()));
    for (;;) {
        if (!MovePrevious()) break;
        double id = GetCurrentId();
        MRecord scratch;
        if (id == 0.0 || !m_sorted->TransferRecord(scratch, true, false)) break;
        MString initial(Utf8FirstChar(GetSortText(scratch).View()));
        if (initial != current) {
            if (found) {
                MoveNext();
                break;
            }
            found = true;
            current = initial;
            letter = initial;
        }
    }
    return found;
}

std::vector<std::string> OpenDatabasePaths() {
    std::vector<std::string> paths;
    for (const auto& [path, shared] : SharedByPath()) paths.push_back(path);
    return paths;
}
