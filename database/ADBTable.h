#pragma once
// ADBTable: the base of every table object. One object stands for one table file and at most
// one open engine cursor on it; the derived class names the file, describes the fields and
// indexes, keeps one member per field and moves the members to and from the record buffer.
// Every engine call goes through ReportBdeError with the operation number of its call site,
// except the few results that are answered on the spot (ends of the table, a missing table on
// open, a row another user holds).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/IdapiTypes.h"
#include "foundation/MString.h"

class ADBTable {
public:
    // Edit states.
    static constexpr int kBrowse = 0;
    static constexpr int kInsert = 1;
    static constexpr int kEdit = 2;

    ADBTable(DbiDbHandle db, const char* path);
    ADBTable(const ADBTable&) = delete;
    ADBTable& operator=(const ADBTable&) = delete;
    virtual ~ADBTable();

    // Members to empty values; nothing in the base.
    virtual void ClearFields() {}
    // TRUE: record buffer -> members; FALSE: members -> record buffer. The base fails.
    virtual bool TransferFields(bool fromBuffer);
    // After every post and every abandoned edit.
    virtual void EndEdit() {}

    const MString& GetPath() const { return m_path; }
    void SetPath(const char* path) { m_path = path; }
    DbiDbHandle GetDatabase() const { return m_db; }
    DbiCurHandle GetCursor() const { return m_cursor; }
    void* GetRecordBuffer() const { return m_record; }
    size_t GetRecordSize() const { return m_record ? m_buffer.size() : 0; }
    bool LastCallOk() const { return m_lastCallOk; }
    int GetEditState() const { return m_editState; }

    bool Exists() const;
    bool IsOpen() const { return m_open; }
    bool HasCursor() const { return m_cursor != nullptr; }
    bool IsReady() const { return m_open && m_cursor && m_record; }
    bool IsRowLocked() const { return m_rowLocked; }

    // Opens the table for writing; in a folder whose tables this program may only read
    // (kDbiFolderNotHeld), to be read (IsOpenedToRead), every write then refused by the engine.
    bool Open(const DbiIndexDesc* index = nullptr);
    // Opens read-only (test opens of a file that may not be ours).
    DbiResult OpenReadOnly();
    // The open table may only be read, as the engine reports it (a file or folder this
    // account may not write, a folder whose record the engine cannot keep, or any other reason
    // the engine has); false when not open.
    bool IsOpenedToRead();
    // Opens in `mode` and closes again, reporting nothing: whether the table could be opened so.
    DbiResult TestOpen(DbiOpenMode mode);
    void Close();
    bool Create();
    bool Pack();
    bool AddPrimaryIndex();
    bool AddSecondaryIndexes();
    bool BuildIndexes(const DbiIndexDesc* indexes, int count, bool progress);
    bool SwitchToIndex(const DbiIndexDesc* index);
    // Switches only when the cursor is on another index; either way the cursor then stands
    // before the first row only if it switched. For callers that set a range right after,
    // which places the cursor anew.
    bool UseIndex(const DbiIndexDesc* index);

    uint32_t GetRecordCount();
    bool IsEmpty() { return GetRecordCount() == 0; }
    bool SetToBegin();
    bool SetToEnd();
    // Reads the last row in index order without asking for sequence numbers.
    bool LastByKey();
    bool First() { return GoToSeqNo(1); }
    bool Last();
    bool GoToSeqNo(uint32_t n);
    uint32_t GetSeqNo();
    bool Next(int* atEnd = nullptr);
    bool Prior();
    bool SetToCursor(ADBTable* other);
    // Reads the current row again (unchanged rows come from the engine's row cache); false,
    // quietly, when it is gone.
    bool Reread();
    // Reads on from the current row in index order, forward or backward, up to `maxRows`
    // rows, handing `visit` each one's stored values of `fields` (DbiScanFields); the cursor
    // then stands on the last row read (its fields transferred), or past the end when fewer
    // were read. *rowsRead receives how many.
    bool ScanFields(bool forward, const uint16_t* fields, uint16_t fieldCount, uint32_t maxRows, DbiScanVisit visit,
                    void* context, uint32_t* rowsRead);
    // Stands on row `row` (from 0) of the rows the last ScanFields read and transfers its
    // fields: one read of the row, no seek. False, quietly, when the table changed since the
    // scan (the row is then to be found by its key).
    bool GoToScannedRow(uint32_t row);
    // Reads the rows `rows` of the last scan whole, a batch at a time, for GoToScannedRow to
    // stand on without reading each alone. False, quietly, when the table changed since.
    bool ReadScannedRows(const uint32_t* rows, uint32_t count);
    // The table's change stamp (DbiGetChangeStamp): another value after any write to it. False,
    // without a report, when it cannot be read.
    bool GetChangeStamp(uint64_t* stamp);
    // The count of other programs' commits to the table (DbiGetOthersStamp): another value once
    // another program has written to it, never after this program's own writes. False,
    // without a report, when it cannot be read.
    bool GetOthersStamp(uint64_t* stamp);

    bool BeginInsert();
    bool LockRow();
    bool Post();
    void Cancel();
    bool Delete();

    // Whether two record buffers of this table hold the same value, or both none, in every
    // field but the BLOBs.
    bool SameFields(const void* a, const void* b);

    // A new zeroed record buffer of the cursor's size (engine-initialised), or empty.
    std::vector<uint8_t> AllocRecordBuffer(DbiCurHandle cursor);

    bool GetFloat(uint16_t field, double* out);
    bool GetLong(uint16_t field, int32_t* out);
    bool GetShortAsLong(uint16_t field, int32_t* out);
    bool GetShort(uint16_t field, int16_t* out);
    // Text of a text field into `out` (cleared first).
    bool GetString(uint16_t field, MString& out);
    // Raw bytes of a BYTES field (the field's whole length).
    bool GetBytes(uint16_t field, uint8_t* out, uint32_t length);
    bool PutFloat(uint16_t field, double value, void* buffer = nullptr);
    bool PutLong(uint16_t field, int32_t value, void* buffer = nullptr);
    bool PutShortAsLong(uint16_t field, int32_t value, void* buffer = nullptr);
    bool PutShort(uint16_t field, int16_t value, void* buffer = nullptr);
    // Text longer than the column is cut to the column's characters, never splitting one.
    bool PutText(uint16_t field, const char* text, void* buffer = nullptr);
    bool PutString(uint16_t field, const MString& text, void* buffer = nullptr) {
        return PutText(field, text.GetText(), buffer);
    }
    bool PutBytes(uint16_t field, const uint8_t* bytes, void* buffer = nullptr);
    // Cuts a text to a field's column width in characters, as a write cuts it.
    MString FitText(uint16_t field, const char* text) const;

    uint32_t OpenBlobRead(uint16_t field);
    bool OpenBlobWrite(uint16_t field);
    bool GetBlobData(uint16_t field, uint32_t offset, void* buffer, uint32_t length);
    bool GetBlobChunkHeader(uint16_t field, uint32_t offset, uint8_t header[6]);
    bool PutBlobData(uint32_t& offset, uint16_t field, const char* data, uint32_t length);
    bool PutBlobChunkHeader(uint32_t& offset, uint16_t field, const char* tag, uint16_t value);
    bool PutBlobChunk(uint32_t& offset, uint16_t field, const char* tag, const MString& text);
    bool FreeBlob(uint16_t field);

    // The descriptors the derived constructor fills.
    void AllocFieldDescs(int n);
    void AllocIndexDescs(int n);
    DbiFieldDesc& FieldDesc(int i) { return m_fields[i]; }
    DbiIndexDesc& IndexDesc(int i) { return m_indexes[i]; }
    const DbiIndexDesc* GetIndexDescs() const { return m_indexes.empty() ? nullptr : m_indexes.data(); }
    int GetIndexCount() const { return static_cast<int>(m_indexes.size()); }
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    // Fills field descriptor i (0-based; field number i + 1).
    void SetField(int i, const char* name, uint16_t type, uint16_t subType = 0, uint16_t size = 0);
    // Fills index descriptor i with its name and key fields.
    void SetIndex(int i, const char* name, std::initializer_list<uint16_t> keys);

protected:
    // Reports a result through ReportBdeError and keeps the last-call flag; true for success.
    bool Check(unsigned operation, DbiResult result);
    bool FreeRecordBuffer();
    // Whether the table file keeps every described field with its type and size; a file that
    // does not is reported as damaged.
    bool StoredFieldsMatch();

    bool m_lastCallOk = true;
    MString m_path;
    DbiCurHandle m_cursor = nullptr;
    bool m_open = false;
    bool m_readOnly = false;
    std::vector<uint8_t> m_buffer;
    void* m_record = nullptr;
    int m_editState = kBrowse;
    DbiDbHandle m_db = nullptr;
    bool m_rowLocked = false;
    // The index the cursor was opened on or last switched to, and that cursor.
    DbiCurHandle m_indexCursor = nullptr;
    uint16_t m_indexId = 0;
    std::vector<DbiIndexDesc> m_indexes;
    std::vector<DbiFieldDesc> m_fields;
};

// The standard database handle of the engine connection (null while it is closed).
DbiDbHandle StandardDatabase();
