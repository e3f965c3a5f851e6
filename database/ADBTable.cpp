/*
 * Drives one Paradox table through the Dbi engine calls, with a cursor and a record buffer shared
 * by the row and field methods. A read fills the buffer, then TransferFields(true) carries it into
 * members; Post runs TransferFields(false) first and sends the buffer back. Create needs the field
 * descriptions, and Open checks the file against them. A row is changed by BeginInsert or LockRow
 * followed by Post or Cancel. Unexpected results go through Check, which reports them, while
 * expected ones such as the end of the table only clear m_lastCallOk.
 */
#include "database/ADBTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "database/ADBEngine.h"
#include "database/ReportBdeError.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

namespace {
constexpr const char* kTableDriver = "PARADOX";

void CopyName(char* dest, size_t size, const char* name) {
    Utf8CopyField(dest, size, name ? name : "");
}

// A table's path goes to the engine whole or not at all: a cut one names another file.
bool CopyPath(char* dest, size_t size, const char* path) {
    // The terminating zero needs a byte too, so a field of 10 bytes takes a path of at most 9.
    if (!path || std::strlen(path) >= size) return false;
    CopyName(dest, size, path);
    return true;
}

MString ResourceText(int id) { return MString(id); }
}  // namespace

// Null until the engine exists. A table built on a null handle can be constructed, but Open,
// Create, Pack and BuildIndexes then return false.
DbiDbHandle StandardDatabase() {
    return theDBEngine ? theDBEngine->GetDatabaseHandle() : nullptr;
}

// Only stores the path and the handle; the file is first touched by a later call. The database
// handle is borrowed: the destructor closes the cursor and leaves the database alone.
ADBTable::ADBTable(DbiDbHandle db, const char* path) : m_path(path), m_db(db) {}

ADBTable::~ADBTable() {
    if (m_open) Close();
    FreeRecordBuffer();
}

// Reads pass true once the record buffer is filled, and Post passes false before it sends the
// buffer. This base version moves nothing and returns false, so a table class has to supply its
// own for those methods to succeed.
bool ADBTable::TransferFields(bool) { return false; }

// Takes successes as well as failures, so m_lastCallOk follows the latest checked call. The
// operation number goes only to the report and has no effect on the result.
bool ADBTable::Check(unsigned operation, DbiResult result) {
    ReportBdeError(operation, result);
    m_lastCallOk = result == kDbiOk;
    return m_lastCallOk;
}

// Only a regular file counts: a folder of the same name gives false. The database handle isn't
// used, so this works without an open database.
bool ADBTable::Exists() const {
    if (m_path.IsEmpty()) return false;
    struct stat st {};
    return ::stat(m_path.GetText(), &st) == 0 && S_ISREG(st.st_mode);
}

// Replaces earlier descriptions with blank ones. Engine field numbers start at 1 while the vector
// starts at 0, which is why other methods look a field up as m_fields[field - 1].
void ADBTable::AllocFieldDescs(int n) {
    m_fields.assign(static_cast<size_t>(n), DbiFieldDesc{});
    for (int i = 0; i < n; ++i) m_fields[i].fieldNum = static_cast<uint16_t>(i + 1);
}

// Index 0 is the primary key: unique and case-sensitive. The others ignore case and aren't marked
// unique. Their ids equal their positions, and UseIndex relies on the ids to tell which index is
// active.
void ADBTable::AllocIndexDescs(int n) {
    m_indexes.assign(static_cast<size_t>(n), DbiIndexDesc{});
    for (int i = 0; i < n; ++i) {
        DbiIndexDesc& d = m_indexes[i];
        d.indexId = static_cast<uint16_t>(i);
        d.maintained = true;
        if (i == 0) {
            d.primary = true;
            d.unique = true;
            d.caseInsensitive = false;
        } else {
            d.caseInsensitive = true;
        }
    }
}

// Here i is the position in the vector, one less than the field number, and AllocFieldDescs must
// have made room for it. For a text, size counts characters, not bytes.
void ADBTable::SetField(int i, const char* name, uint16_t type, uint16_t subType, uint16_t size) {
    DbiFieldDesc& f = m_fields[i];
    CopyName(f.name, sizeof f.name, name);
    f.type = type;
    f.subType = subType;
    f.units1 = size;
}

void ADBTable::SetIndex(int i, const char* name, std::initializer_list<uint16_t> keys) {
    DbiIndexDesc& d = m_indexes[i];
    CopyName(d.name, sizeof d.name, name);
    // Starting from zero lets a second call replace the keys instead of adding to them. Keys
    // beyond kDbiMaxKeyFields are left out.
    d.keyFieldCount = 0;
    for (uint16_t k : keys) {
        if (d.keyFieldCount < kDbiMaxKeyFields) d.keyFields[d.keyFieldCount++] = k;
    }
}

// ---- open and close --------------------------------------------------------------------------
std::vector<uint8_t> ADBTable::AllocRecordBuffer(DbiCurHandle cursor) {
    std::vector<uint8_t> buffer;
    if (!cursor) return buffer;
    DbiCursorProps props;
    if (!Check(4031, DbiGetCursorProps(cursor, &props)) || props.recordBufferSize == 0) return buffer;
    buffer.assign(props.recordBufferSize, 0);
    if (!Check(4032, DbiInitRecord(cursor, buffer.data()))) buffer.clear();
    return buffer;
}

// Compares two record buffers of this table field by field. BLOBs are passed over, so records that
// differ only in a BLOB count as the same. A failed read counts as a difference.
bool ADBTable::SameFields(const void* a, const void* b) {
    if (!m_cursor || !a || !b) return false;
    for (const DbiFieldDesc& f : m_fields) {
        if (f.type == kFldBlob) continue;
        // Each value as the engine hands it out; what follows a text's end stays zero.
        size_t room = std::max<size_t>({DbiTextBytes(f.units1) + 1, f.units1, 16});
        // Both start as zeros because the whole vectors are compared: stray bytes behind a short
        // text would make equal values differ. The minimum of 16 leaves room for numbers, whose
        // units1 may be small.
        std::vector<uint8_t> x(room, 0), y(room, 0);
        bool blankX = false, blankY = false;
        if (!Check(4033, DbiGetField(m_cursor, f.fieldNum, a, x.data(), &blankX)) ||
            !Check(4033, DbiGetField(m_cursor, f.fieldNum, b, y.data(), &blankY))) {
            return false;
        }
        // Two blanks are equal whatever bytes the engine left; a blank and a stored 0 are not.
        if (blankX != blankY || (!blankX && x != y)) return false;
    }
    return true;
}

// m_record points into m_buffer, so it has to be cleared together with it.
bool ADBTable::FreeRecordBuffer() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_record = nullptr;
    return true;
}

bool ADBTable::Open(const DbiIndexDesc* index) {
    if (m_open || !m_db) return false;
    const char* indexName = index ? index->name : "";
    uint16_t indexId = index ? index->indexId : 0;
    bool retried = false;
    DbiOpenMode mode = kDbiReadWrite;
    // Each retry removes one obstacle and can happen once: the mode drops from read-write to
    // read-only, and a missing index is built. With both in the way, the third pass can succeed.
    // Any other result ends the loop.
    for (;;) {
        DbiCurHandle cursor = nullptr;
        DbiResult r = DbiOpenTable(m_db, m_path.GetText(), kTableDriver, indexName, nullptr, indexId, mode,
                                   kDbiShared, kDbiXltField, false, nullptr, &cursor);
        if (r == kDbiOk) {
            m_lastCallOk = true;
            m_cursor = cursor;
            // Together with m_indexId this records the active index, so that UseIndex can skip a
            // needless switch.
            m_indexCursor = cursor;
            m_indexId = indexId;
            m_readOnly = mode == kDbiReadOnly;
            break;
        }
        if (r == kDbiFolderNotHeld && mode == kDbiReadWrite) {
            // A folder whose tables this program may not write (the database's check told the
            // user why): the table is read.
            mode = kDbiReadOnly;
            continue;
        }
        if (r == kDbiIndexMissing) {
            if (index && !retried) {
                retried = true;
                // A failed build was already reported by BuildIndexes, so there is nothing to add
                // here.
                if (BuildIndexes(index, 1, true)) continue;
                return false;
            }
            Check(4066, r);
            return false;
        }
        // A table that doesn't exist is an expected answer and gets no report.
        if (r == kDbiNoSuchTable) {
            m_lastCallOk = false;
            return false;
        }
        Check(4014, r);
        return false;
    }
    // Has to come before any row is read, and needs m_cursor but not m_open. On a mismatch the
    // cursor is closed again and the object stays closed.
    if (!StoredFieldsMatch()) {
        DbiCloseCursor(&m_cursor);
        m_cursor = nullptr;
        m_lastCallOk = false;
        return false;
    }
    m_buffer = AllocRecordBuffer(m_cursor);
    m_record = m_buffer.empty() ? nullptr : m_buffer.data();
    // The table counts as open only once it has a record buffer; without one the cursor is given
    // back.
    m_open = m_record != nullptr;
    if (!m_open) {
        DbiCloseCursor(&m_cursor);
        m_cursor = nullptr;
    }
    return m_open;
}

// Fields are matched by position, not by name. Extra fields at the end of the file are accepted: a
// description of 3 fields fits a file of 5, but with a file of 2 the third is reported as damage.
bool ADBTable::StoredFieldsMatch() {
    // Every field is copied into members sized by this object's description: the file must
    // keep the same type and size for each, or the table is not one this program can read.
    if (m_fields.empty()) return true;
    DbiCursorProps props;
    if (!Check(4031, DbiGetCursorProps(m_cursor, &props))) return false;
    std::vector<DbiFieldDesc> stored(props.fieldCount);
    if (!Check(4031, DbiGetFieldDescs(m_cursor, stored.data()))) return false;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const DbiFieldDesc& want = m_fields[i];
        // Size is compared for texts and byte fields only; for the other types the type alone
        // decides.
        bool sized = want.type == kFldZString || want.type == kFldBytes;
        if (i >= stored.size() || stored[i].type != want.type || (sized && stored[i].units1 != want.units1)) {
            ReportDamagedTable(4014, m_path.ToStdString(), want.name);
            return false;
        }
    }
    return true;
}

DbiResult ADBTable::OpenReadOnly() { return TestOpen(kDbiReadOnly); }

// Tries an open and closes the cursor at once. The engine's code is returned without a report and
// m_lastCallOk stays as it was, so the caller decides what a failure means. An object that is
// already open gets kDbiInvalidHandle.
DbiResult ADBTable::TestOpen(DbiOpenMode mode) {
    if (m_open || !m_db) return kDbiInvalidHandle;
    DbiCurHandle cursor = nullptr;
    DbiResult r = DbiOpenTable(m_db, m_path.GetText(), kTableDriver, "", nullptr, 0, mode, kDbiShared,
                               kDbiXltField, false, nullptr, &cursor);
    if (r == kDbiOk) DbiCloseCursor(&cursor);
    return r;
}

bool ADBTable::IsOpenedToRead() {
    if (!m_open || !m_cursor) return false;
    // Open had to fall back to read-only; otherwise the engine is asked, since it may have its own
    // reason to refuse writes.
    if (m_readOnly) return true;
    DbiCursorProps props;
    return Check(4031, DbiGetCursorProps(m_cursor, &props)) && props.readOnly;
}

// Drops an edit that wasn't posted. Path and descriptions survive, so the object can be opened
// again. On a table that isn't open it just resets the state.
void ADBTable::Close() {
    if (m_open && m_cursor) {
        // Must precede closing the cursor, because releasing the row lock needs it.
        if (m_editState != kBrowse) Cancel();
        Check(4017, DbiCloseCursor(&m_cursor));
    }
    m_cursor = nullptr;
    m_indexCursor = nullptr;
    m_open = false;
    m_editState = kBrowse;
    m_rowLocked = false;
    FreeRecordBuffer();
}

// Makes the table from the field descriptions alone. Indexes come afterwards, through
// AddPrimaryIndex and then AddSecondaryIndexes.
bool ADBTable::Create() {
    if (m_fields.empty() || !m_db) return false;
    DbiTableDesc desc;
    if (!CopyPath(desc.tableName, sizeof desc.tableName, m_path.GetText())) return Check(4005, kDbiInvalidParam);
    CopyName(desc.tableType, sizeof desc.tableType, kTableDriver);
    desc.fieldCount = static_cast<uint16_t>(m_fields.size());
    desc.fields = m_fields.data();
    return Check(4005, DbiCreateTable(m_db, true, &desc));
}

// Restructures the table with only the pack flag set: no new fields or indexes are described. A
// path too long for the descriptor is reported as an invalid parameter.
bool ADBTable::Pack() {
    if (!m_db) return false;
    DbiTableDesc desc;
    if (!CopyPath(desc.tableName, sizeof desc.tableName, m_path.GetText())) return Check(4004, kDbiInvalidParam);
    CopyName(desc.tableType, sizeof desc.tableType, kTableDriver);
    desc.pack = true;
    return Check(4004, DbiDoRestructure(m_db, 1, &desc, nullptr, nullptr, nullptr, false));
}

bool ADBTable::AddPrimaryIndex() {
    if (m_indexes.empty()) return true;
    return BuildIndexes(m_indexes.data(), 1, false);
}

// Starts at the second description. Paradox wants the primary key in place before maintained
// secondary indexes, so AddPrimaryIndex goes first. Fewer than two descriptions leave nothing to
// do and count as success.
bool ADBTable::AddSecondaryIndexes() {
    if (m_indexes.size() < 2) return true;
    return BuildIndexes(m_indexes.data() + 1, static_cast<int>(m_indexes.size()) - 1, false);
}

// Builds the indexes in order and stops at the first failure; those built before it remain. With
// progress set, the user sees a progress display for the duration.
bool ADBTable::BuildIndexes(const DbiIndexDesc* indexes, int count, bool progress) {
    if (!indexes || !m_db) return false;
    MProgressService& service = TheProgressService();
    if (progress) {
        // These views point into temporary strings that live only until Start returns.
        service.Start(MString(IDS_PRODUCT_NAME).View(), ResourceText(IDS_BUILDING_INDEXES).View(),
                      ResourceText(IDS_PLEASE_WAIT).View(), false);
    }
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        if (!Check(4012, DbiAddIndex(m_db, nullptr, m_path.GetText(), kTableDriver, &indexes[i], nullptr))) {
            ok = false;
            break;
        }
        // With 3 indexes the display goes to 33, 66 and 100.
        if (progress) service.SetPercent((i + 1) * 100 / count);
    }
    if (progress) {
        if (ok) service.SetPercent(100);
        // Runs after a failure too, so the progress display isn't left open.
        service.Finish();
    }
    return ok;
}

bool ADBTable::UseIndex(const DbiIndexDesc* index) {
    // The id is trusted only while m_indexCursor equals m_cursor. After a failed switch they
    // differ, and the next call goes to the engine again.
    if (index && m_cursor && m_indexCursor == m_cursor && m_indexId == index->indexId) return true;
    return SwitchToIndex(index);
}

bool ADBTable::SwitchToIndex(const DbiIndexDesc* index) {
    if (!index || !m_cursor) return false;
    bool retried = false;
    for (;;) {
        // Cleared before the attempt, so that a failure can't leave the old index recorded as
        // active.
        m_indexCursor = nullptr;
        DbiResult r = DbiSwitchToIndex(&m_cursor, index->name, nullptr, index->indexId, false);
        if (r == kDbiOk) {
            m_lastCallOk = true;
            // The engine receives the address of m_cursor and may change the handle, so it is
            // copied only after the call.
            m_indexCursor = m_cursor;
            m_indexId = index->indexId;
            return true;
        }
        if (r == kDbiIndexMissing && !retried) {
            retried = true;
            if (BuildIndexes(index, 1, true)) continue;
            return false;
        }
        // An index still missing after it was rebuilt is reported under its own operation number.
        return Check(r == kDbiIndexMissing ? 4067 : 4016, r);
    }
}

// ---- reading rows ------------------------------------------------------------------------------
uint32_t ADBTable::GetRecordCount() {
    if (!IsReady()) return 0;
    uint32_t count = 0;
    if (!Check(4018, DbiGetRecordCount(m_cursor, &count))) return 0;
    return count;
}

// Only moves the cursor: neither the buffer nor the members change until a row is read, for
// instance by Next.
bool ADBTable::SetToBegin() {
    if (m_rowLocked || !IsReady()) return false;
    return Check(4065, DbiSetToBegin(m_cursor));
}

bool ADBTable::SetToEnd() {
    if (m_rowLocked || !IsReady()) return false;
    return Check(4065, DbiSetToEnd(m_cursor));
}

bool ADBTable::LastByKey() {
    if (m_rowLocked || !IsReady()) return false;
    if (!Check(4065, DbiSetToEnd(m_cursor))) return false;
    // The end position lies behind the last row, so one step back reads the last one in the order
    // of the active index.
    return Prior();
}

// Goes by sequence number: with 12 rows it asks for number 12. LastByKey reaches its row from the
// end of the cursor instead.
bool ADBTable::Last() {
    if (!IsReady()) return false;
    uint32_t count = GetRecordCount();
    if (count == 0) return false;
    return GoToSeqNo(count);
}

bool ADBTable::GoToSeqNo(uint32_t n) {
    // Sequence numbers start at 1. While a row is locked no move is allowed, or the buffer would
    // hold one row and the lock another.
    if (m_rowLocked || !IsReady() || n == 0) return false;
    if (!Check(4020, DbiSetToSeqNo(m_cursor, n))) return false;
    if (!Check(4021, DbiGetRecord(m_cursor, kDbiNoLock, m_record, nullptr))) return false;
    return TransferFields(true);
}

uint32_t ADBTable::GetSeqNo() {
    if (!IsReady()) return 0;
    uint32_t seq = 0;
    if (!Check(4019, DbiGetSeqNo(m_cursor, &seq))) return 0;
    return seq;
}

// Returns false both at the end and on an error; atEnd is 1 only at the end, so a loop can tell
// them apart. In either case TransferFields isn't reached and the members keep the previous row.
bool ADBTable::Next(int* atEnd) {
    if (atEnd) *atEnd = 0;
    if (!m_open || m_rowLocked || !m_record) return false;
    DbiResult r = DbiGetNextRecord(m_cursor, kDbiNoLock, m_record, nullptr);
    if (r == kDbiEof) {
        if (atEnd) *atEnd = 1;
        m_lastCallOk = false;
        return false;
    }
    if (!Check(4022, r)) return false;
    return TransferFields(true);
}

bool ADBTable::Prior() {
    if (!m_open || m_rowLocked || !m_record) return false;
    DbiResult r = DbiGetPriorRecord(m_cursor, kDbiNoLock, m_record, nullptr);
    if (r == kDbiBof) {
        m_lastCallOk = false;
        return false;
    }
    if (!Check(4023, r)) return false;
    return TransferFields(true);
}

// Moves to the row where the other table object's cursor stands. Moving doesn't read, so the row
// is fetched separately before the members are filled.
bool ADBTable::SetToCursor(ADBTable* other) {
    if (!other || !other->m_cursor || !m_cursor || !m_record) return false;
    if (!Check(4002, DbiSetToCursor(m_cursor, other->m_cursor))) return false;
    if (!Check(4003, DbiGetRecord(m_cursor, kDbiNoLock, m_record, nullptr))) return false;
    return TransferFields(true);
}

bool ADBTable::Reread() {
    if (!IsReady()) return false;
    DbiResult r = DbiGetRecord(m_cursor, kDbiNoLock, m_record, nullptr);
    // The row may have gone since it was read, or the cursor may stand on none. Callers get false
    // and no error report.
    if (r == kDbiRecordDeleted || r == kDbiBof || r == kDbiEof || r == kDbiNoCurrentRecord) {
        m_lastCallOk = false;
        return false;
    }
    if (!Check(4003, r)) return false;
    return TransferFields(true);
}

bool ADBTable::ScanFields(bool forward, const uint16_t* fields, uint16_t fieldCount, uint32_t maxRows,
                          DbiScanVisit visit, void* context, uint32_t* rowsRead) {
    *rowsRead = 0;
    if (!m_open || m_rowLocked || !m_record) return false;
    if (!Check(4022, DbiScanFields(m_cursor, forward, fieldCount, fields, maxRows, visit, context, rowsRead))) {
        return false;
    }
    // A scan that stopped short of maxRows succeeds as it is; a full one also loads the cursor's
    // current row. With maxRows 100, 40 rows return true at once, while 100 rows make the result
    // depend on Reread.
    return *rowsRead < maxRows || Reread();
}

bool ADBTable::GoToScannedRow(uint32_t row) {
    if (!IsReady() || m_rowLocked) return false;
    // This call fills m_record itself, so no DbiGetRecord follows. A row number the engine can't
    // place gives a quiet false.
    DbiResult r = DbiSetToScanRow(m_cursor, row, m_record);
    if (r == kDbiNoCurrentRecord) {
        m_lastCallOk = false;
        return false;
    }
    if (!Check(4002, r)) return false;
    return TransferFields(true);
}

// Hands the engine a batch of scanned row numbers. The object's own record buffer and members
// aren't filled here; GoToScannedRow does that for a single row.
bool ADBTable::ReadScannedRows(const uint32_t* rows, uint32_t count) {
    if (!IsReady() || m_rowLocked) return false;
    DbiResult r = DbiReadScanRows(m_cursor, rows, count);
    if (r == kDbiNoCurrentRecord) {
        m_lastCallOk = false;
        return false;
    }
    return Check(4022, r);
}

// Goes round Check: a failure isn't reported and m_lastCallOk keeps its value. GetOthersStamp does
// the same.
bool ADBTable::GetChangeStamp(uint64_t* stamp) {
    return IsReady() && DbiGetChangeStamp(m_cursor, stamp) == kDbiOk;
}

bool ADBTable::GetOthersStamp(uint64_t* stamp) {
    return IsReady() && DbiGetOthersStamp(m_cursor, stamp) == kDbiOk;
}

// ---- changing rows -----------------------------------------------------------------------------
bool ADBTable::BeginInsert() {
    if (!IsReady() || m_editState != kBrowse) return false;
    ClearFields();
    DbiResult r = DbiInitRecord(m_cursor, m_record);
    m_editState = kInsert;
    return Check(4024, r);
}

// Takes the write lock while fetching the row again, so the buffer holds the row as it is under
// the lock. The members aren't refreshed, as TransferFields isn't called.
bool ADBTable::LockRow() {
    if (!IsReady() || m_editState != kBrowse) return false;
    DbiResult r = DbiGetRecord(m_cursor, kDbiWriteLock, m_record, nullptr);
    // Somebody else holding the row is normal in a shared table: the caller may try again, and no
    // error is shown.
    if (r == kDbiLockedByUser || r == kDbiLockedByCursor) {
        m_lastCallOk = false;
        return false;
    }
    if (!Check(4025, r)) return false;
    m_rowLocked = true;
    m_editState = kEdit;
    return true;
}

bool ADBTable::Post() {
    if (!IsReady() || m_editState == kBrowse) return false;
    // Nothing has been sent yet, so a failure here keeps the edit state and any lock; the caller
    // can post again or cancel.
    if (!TransferFields(false)) return false;
    DbiResult r;
    bool ok;
    if (m_editState == kInsert) {
        r = DbiInsertRecord(m_cursor, kDbiNoLock, m_record);
        ok = Check(4026, r);
    } else {
        r = DbiModifyRecord(m_cursor, m_record, true);
        ok = Check(4027, r);
        // A change that failed leaves the row locked in the engine: the lock goes here too,
        // as it does with a change that landed, so that nobody finds the row held by a
        // cursor that no longer knows it holds it.
        if (!ok && m_rowLocked) DbiRelRecordLock(m_cursor, false);
        m_rowLocked = false;
    }
    // Remembered because the state returns to browse before the steps below need to know whether
    // this was an insert.
    int state = m_editState;
    m_editState = kBrowse;
    EndEdit();
    // Saves only a change the engine accepted; a failed save makes the whole Post fail.
    if (ok) ok = Check(4068, DbiSaveChanges(m_cursor));
    if (ok && state == kInsert) {
        bool autoInc = std::any_of(m_fields.begin(), m_fields.end(), [](const DbiFieldDesc& f) {
            return f.type == kFldInt32 && f.subType == kFldSubAutoInc;
        });
        if (autoInc) {
            // The engine assigns the auto-increment number, so the row is read back to bring it
            // into the members. By now the row is already saved.
            if (!Check(4062, DbiGetRecord(m_cursor, kDbiNoLock, m_record, nullptr))) return false;
            return TransferFields(true);
        }
    }
    return ok;
}

// Only an edit holds a lock to release. An insert has put no row in the table yet, so resetting
// the state is enough.
void ADBTable::Cancel() {
    if (IsReady() && m_editState == kEdit) {
        Check(4028, DbiRelRecordLock(m_cursor, false));
        m_rowLocked = false;
    }
    m_editState = kBrowse;
    EndEdit();
}

bool ADBTable::Delete() {
    // The row this object holds locked may be deleted; the lock goes with the row.
    bool heldRow = m_editState == kEdit && m_rowLocked;
    // A row being inserted can't be deleted, since it isn't in the table yet. If the engine
    // refuses the deletion, the lock and the edit state stay.
    if (!IsReady() || (m_editState != kBrowse && !heldRow)) return false;
    if (!Check(4029, DbiDeleteRecord(m_cursor, m_record))) return false;
    if (heldRow) {
        m_rowLocked = false;
        m_editState = kBrowse;
    }
    return true;
}

// ---- typed fields ------------------------------------------------------------------------------
bool ADBTable::GetFloat(uint16_t field, double* out) {
    if (!out) return false;
    *out = 0;
    if (field == 0 || !m_cursor || !m_record) return false;
    bool blank = false;
    double value = 0;
    if (!Check(4033, DbiGetField(m_cursor, field, m_record, &value, &blank))) return false;
    if (!blank) *out = value;
    return true;
}

bool ADBTable::GetLong(uint16_t field, int32_t* out) {
    if (!out) return false;
    *out = 0;
    if (field == 0 || !m_cursor || !m_record) return false;
    bool blank = false;
    int32_t value = 0;
    if (!Check(4034, DbiGetField(m_cursor, field, m_record, &value, &blank))) return false;
    if (!blank) *out = value;
    return true;
}

bool ADBTable::GetShortAsLong(uint16_t field, int32_t* out) {
    if (!out) return false;
    *out = 0;
    if (field == 0 || !m_cursor || !m_record) return false;
    bool blank = false;
    // The engine writes a 16-bit value, so it needs a variable of that size; the assignment then
    // keeps the sign, and -5 stays -5.
    int16_t value = 0;
    if (!Check(4035, DbiGetField(m_cursor, field, m_record, &value, &blank))) return false;
    if (!blank) *out = value;
    return true;
}

bool ADBTable::GetShort(uint16_t field, int16_t* out) {
    if (!out) return false;
    *out = 0;
    if (field == 0 || !m_cursor || !m_record) return false;
    bool blank = false;
    int16_t value = 0;
    if (!Check(4036, DbiGetField(m_cursor, field, m_record, &value, &blank))) return false;
    if (!blank) *out = value;
    return true;
}

bool ADBTable::GetString(uint16_t field, MString& out) {
    out = theEmptyString;
    if (field == 0 || field > m_fields.size() || !m_cursor || !m_record) return false;
    // Every text of every record read comes through here: a short field's text is taken on the
    // stack.
    const size_t size = DbiTextBytes(m_fields[field - 1].units1) + 1;
    char onStack[1024];
    std::vector<char> onHeap;
    std::span<char> text(onStack, size);
    if (size > sizeof onStack) {
        onHeap.assign(size, 0);
        text = onHeap;
    } else {
        // The engine ends the text it copies; what lies past the end is never read.
        onStack[0] = '\0';
    }
    bool blank = false;
    if (!Check(4064, DbiGetField(m_cursor, field, m_record, text.data(), &blank))) return false;
    // A blank text is a success with an empty string.
    if (blank) return true;
    // With localisation on, the stored text is in the driver's character set and is converted
    // before it is handed out.
    if (theDBEngine && theDBEngine->IsLocalize()) {
        DbiObjHandle driver = nullptr;
        if (!Check(4070, DbiGetLdObj(m_cursor, &driver))) return false;
        std::vector<char> converted(text.size(), 0);
        if (!Check(4071, DbiNativeToAnsi(driver, converted.data(), text.data(),
                                         static_cast<uint32_t>(std::strlen(text.data())), nullptr))) {
            return false;
        }
        out = converted.data();
        return true;
    }
    out = std::string_view(text.data(), strnlen(text.data(), text.size()));
    return true;
}

bool ADBTable::GetBytes(uint16_t field, uint8_t* out, uint32_t length) {
    if (!out || field == 0 || field > m_fields.size() || !m_cursor || !m_record) return false;
    // Large enough for both the field and the request. If the field has 4 bytes and 8 are asked
    // for, the last 4 come out as zeros.
    std::vector<uint8_t> bytes(std::max<uint32_t>(m_fields[field - 1].units1, length), 0);
    bool blank = false;
    if (!Check(4064, DbiGetField(m_cursor, field, m_record, bytes.data(), &blank))) return false;
    // A blank field returns true but leaves out untouched, unlike the numeric getters, so the
    // caller should set it beforehand.
    if (!blank) std::memcpy(out, bytes.data(), length);
    return true;
}

bool ADBTable::PutFloat(uint16_t field, double value, void* buffer) {
    // Null means this object's current record. Passing another buffer, such as one from
    // AllocRecordBuffer, fills that one and leaves the current record as it is. The other Put
    // methods work alike.
    if (!buffer) buffer = m_record;
    if (field == 0 || !buffer || !m_cursor) return false;
    return Check(4040, DbiPutField(m_cursor, field, buffer, &value));
}

bool ADBTable::PutLong(uint16_t field, int32_t value, void* buffer) {
    if (!buffer) buffer = m_record;
    if (field == 0 || !buffer || !m_cursor) return false;
    return Check(4041, DbiPutField(m_cursor, field, buffer, &value));
}

bool ADBTable::PutShortAsLong(uint16_t field, int32_t value, void* buffer) {
    if (!buffer) buffer = m_record;
    if (field == 0 || !buffer || !m_cursor) return false;
    int16_t v = static_cast<int16_t>(value);
    return Check(4042, DbiPutField(m_cursor, field, buffer, &v));
}

bool ADBTable::PutShort(uint16_t field, int16_t value, void* buffer) {
    if (!buffer) buffer = m_record;
    if (field == 0 || !buffer || !m_cursor) return false;
    return Check(4043, DbiPutField(m_cursor, field, buffer, &value));
}

// Cuts by characters, never inside one: with units1 of 3, "abcde" becomes "abc", and a letter of
// two bytes still counts as one. An unknown field or a size of 0 returns the text whole.
MString ADBTable::FitText(uint16_t field, const char* text) const {
    std::string_view view(text ? text : "");
    if (field == 0 || field > m_fields.size()) return MString(view);
    uint16_t chars = m_fields[field - 1].units1;
    if (chars == 0) return MString(view);
    return MString(view.substr(0, Utf8PrefixBytes(view, chars)));
}

bool ADBTable::PutText(uint16_t field, const char* text, void* buffer) {
    if (!buffer) buffer = m_record;
    if (field == 0 || !buffer || !m_cursor || !text) return false;
    const bool localize = theDBEngine && theDBEngine->IsLocalize();
    if (!localize && field <= m_fields.size() && m_fields[field - 1].units1 != 0) {
        // A text that fits its field goes in as it is, without a copy.
        std::string_view view(text);
        // When the prefix that fits is as long as the text, nothing would be cut.
        if (Utf8PrefixBytes(view, m_fields[field - 1].units1) == view.size())
            return Check(4063, DbiPutField(m_cursor, field, buffer, text));
    }
    MString fitted = FitText(field, text);
    // The text is cut to the field's size first and converted afterwards, so the cut works on
    // UTF-8.
    if (localize) {
        DbiObjHandle driver = nullptr;
        if (!Check(4072, DbiGetLdObj(m_cursor, &driver))) return false;
        std::vector<char> converted(static_cast<size_t>(fitted.GetLength()) + 1, 0);
        if (!Check(4073, DbiAnsiToNative(driver, converted.data(), fitted.GetText(),
                                         static_cast<uint32_t>(fitted.GetLength()), nullptr))) {
            return false;
        }
        return Check(4063, DbiPutField(m_cursor, field, buffer, converted.data()));
    }
    return Check(4063, DbiPutField(m_cursor, field, buffer, fitted.GetText()));
}

bool ADBTable::PutBytes(uint16_t field, const uint8_t* bytes, void* buffer) {
    if (!buffer) buffer = m_record;
    if (field == 0 || !buffer || !m_cursor || !bytes) return false;
    return Check(4063, DbiPutField(m_cursor, field, buffer, bytes));
}

// ---- BLOBs -------------------------------------------------------------------------------------
uint32_t ADBTable::OpenBlobRead(uint16_t field) {
    if (!m_cursor || !m_record) return 0;
    if (!Check(4047, DbiOpenBlob(m_cursor, m_record, field, kDbiReadOnly))) return 0;
    uint32_t size = 0;
    if (!Check(4048, DbiGetBlobSize(m_cursor, m_record, field, &size)) || size == 0) {
        FreeBlob(field);
        return 0;
    }
    return size;
}

bool ADBTable::OpenBlobWrite(uint16_t field) {
    if (!m_cursor || !m_record) return false;
    if (!Check(4049, DbiOpenBlob(m_cursor, m_record, field, kDbiReadWrite))) return false;
    // Emptied first, or new content shorter than the old would leave the old tail behind it.
    return Check(4050, DbiTruncateBlob(m_cursor, m_record, field, 0));
}

bool ADBTable::GetBlobData(uint16_t field, uint32_t offset, void* buffer, uint32_t length) {
    if (!m_cursor || !m_record || !buffer) return false;
    uint32_t got = 0;
    return Check(4061, DbiGetBlob(m_cursor, m_record, field, offset, length, buffer, &got));
}

bool ADBTable::GetBlobChunkHeader(uint16_t field, uint32_t offset, uint8_t header[6]) {
    if (!m_cursor || !m_record) return false;
    uint32_t got = 0;
    // Exactly 6 bytes are needed: fewer means the BLOB ends here, and the result is false even
    // though the engine call succeeded.
    return Check(4060, DbiGetBlob(m_cursor, m_record, field, offset, 6, header, &got)) && got == 6;
}

bool ADBTable::PutBlobData(uint32_t& offset, uint16_t field, const char* data, uint32_t length) {
    if (!m_cursor || !m_record || !data) return false;
    // A length of 0 means a zero-terminated text, written with its zero: "abc" takes 4 bytes. An
    // empty text writes nothing and leaves offset alone.
    if (length == 0) {
        if (*data == 0) return true;
        length = static_cast<uint32_t>(std::strlen(data)) + 1;
    }
    bool ok = Check(4052, DbiPutBlob(m_cursor, m_record, field, offset, length, data));
    // Moves on whether or not the write succeeded, so the caller has to look at the result before
    // writing more.
    offset += length;
    return ok;
}

bool ADBTable::PutBlobChunkHeader(uint32_t& offset, uint16_t field, const char* tag, uint16_t value) {
    if (!m_cursor || !m_record || !tag) return false;
    uint8_t header[6] = {};
    // The tag fills four bytes, padded with zeros if shorter. The value follows with its low byte
    // first, so 258 is stored as 2, 1.
    for (int i = 0; i < 4 && tag[i]; ++i) header[i] = static_cast<uint8_t>(tag[i]);
    header[4] = static_cast<uint8_t>(value & 0xFF);
    header[5] = static_cast<uint8_t>(value >> 8);
    bool ok = Check(4051, DbiPutBlob(m_cursor, m_record, field, offset, 6, header));
    offset += 6;
    return ok;
}

// Writes a header and then the text with its zero. For "abc" the header says 4 and offset grows by
// 6 + 4 = 10. An empty text leaves no chunk at all, so a reader finds no header for it.
bool ADBTable::PutBlobChunk(uint32_t& offset, uint16_t field, const char* tag, const MString& text) {
    if (text.IsEmpty()) return true;
    // The 16-bit length counts the terminating zero, so a chunk holds at most 65,534 bytes.
    uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(text.GetLength()), 65534);
    // Never split a character: back off continuation bytes.
    while (length > 0 && length < static_cast<uint32_t>(text.GetLength()) &&
           (static_cast<unsigned char>(text.GetText()[length]) & 0xC0) == 0x80) {
        --length;
    }
    // A copy of the cut text gives it a terminating zero right after its last whole character,
    // which the length + 1 below includes.
    std::string bytes(text.GetText(), length);
    if (!PutBlobChunkHeader(offset, field, tag, static_cast<uint16_t>(length + 1))) return false;
    return PutBlobData(offset, field, bytes.c_str(), length + 1);
}

// Ends the access begun by OpenBlobRead or OpenBlobWrite, and needs the same record buffer still
// in place.
bool ADBTable::FreeBlob(uint16_t field) {
    if (!m_cursor || !m_record) return false;
    return Check(4054, DbiFreeBlob(m_cursor, m_record, field));
}
