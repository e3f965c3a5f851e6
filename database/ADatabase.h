#pragma once
// ADatabase: the record-access object of one open phone database. It keeps a cursor on the
// contact table in a chosen sort order and direction and a key cursor on the record id; it
// reads, adds, changes and deletes whole contacts across the contact table and the detail
// tables, draws record ids, keeps the lookup tables of telephone types, user-field types and
// categories, and answers the letter, date and category selections.
//
// Every add, update and delete of a contact is one engine transaction: it lands whole or not
// at all, also when the process dies in the middle. An update keeps the record's lock for the
// whole write and releases it afterwards.
//
// The header table and the six detail tables are shared by every record-access object open
// on the same database and live as long as one of them is open.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/ARecordLookup.h"
#include "database/ARecordParts.h"
#include "database/ARecordTable.h"
#include "foundation/MString.h"
#include "foundation/MStringArray.h"

class ADBFileSet;
class ADBHeaderTable;
class ADBOrderList;
class ALookupTable;
class AContactDetailTable;
class APhoneTable;
class APhoneTypeTable;
class AFieldTable;
class AFieldTypeTable;
class ACategoryLinkTable;
struct ALookupRows;
class ACategoryTable;
class ADetailSearch;
class ARecordKeyTable;
class MRecord;
struct ASharedTables;

// Sort indexes.
enum ASortIndex : int {
    kSortName = 0, kSortZip, kSortCountry, kSortCompany, kSortTitle, kSortLastCall, kSortNextCall,
    kSortRecordDate
};

// Edit modes (the Record window's).
inline constexpr int kEditViewing = 0;
inline constexpr int kEditNew = 1;
inline constexpr int kEditExisting = 2;

// While one lives, whole-record reads of this process (ADatabase::ReadRecord) run under one
// engine read hold instead of taking each table file's lock and checking the file again for
// every statement. The hold is given up every half second, so that other programs' commits
// wait no longer than that, and whenever this process writes. Loops reading many records
// (export, backup, copy) keep one for their run and end it when the run ends.
class ABulkReads {
public:
    ABulkReads();
    ~ABulkReads();
    ABulkReads(const ABulkReads&) = delete;
    ABulkReads& operator=(const ABulkReads&) = delete;
    // Takes the hold for the reads that follow, while one lives (ReadRecord takes it itself).
    static void Hold();
    // Gives the hold up; true when there was one, so that a read that failed under it is
    // worth one more try.
    static bool Release();
    // Called before each read of a run, as the run looks whether to give its hold up; lets
    // tests give it up there and write from another program, as happens whenever the hold has
    // lasted its longest. Null in the program.
    static void (*theNextReadHook)();
};

// The detail tables of a contact that a write rewrites (all of them unless told).
struct ADetailWrites {
    bool phones = true;
    bool fields = true;
    bool links = true;
};

class ADatabase : public ARecordLookup {
public:
    explicit ADatabase(ADBFileSet& files);
    ADatabase(const ADatabase&) = delete;
    ADatabase& operator=(const ADatabase&) = delete;
    ~ADatabase() override;

    // ---- order and state ----
    bool SetOrder(int sortIndex, bool ascending);
    int GetSortIndex() const { return m_sortIndex; }
    bool IsAscending() const { return m_ascending; }
    bool IsOpen() const;
    ADBFileSet& GetFiles() { return m_files; }
    void SetEditMode(int mode) {
        m_editMode = mode;
        m_modified = false;
    }
    int GetEditMode() const { return m_editMode; }
    void SetModified(bool modified) { m_modified = modified; }
    bool IsModified() const { return m_modified; }
    bool SetDescription(const char* text);
    bool LastCallOk() const { return m_lastCallOk; }

    // ---- open and close ----
    bool Open();
    void Close();
    // Some table of the open database may only be read, as the engine reports it: nothing of
    // the database can then be written whole.
    bool IsOpenedToRead();

    // ---- counting and positions (view positions count from 1 in the chosen direction) ----
    uint32_t GetRecordCount();
    bool IsEmpty() { return GetRecordCount() == 0; }
    uint32_t GetPosition();
    bool GoToPosition(uint32_t n);
    bool GoFirst();
    bool MoveNext();
    bool MovePrevious();
    // Reads on in the view's order after the current record (from the first one when
    // `fromStart`), up to `maxRows` records, handing `visit` each one's stored values of
    // `fields` (ARecordTable field numbers) and nothing else; the current record is then the
    // last one read. Returns how many were read (fewer when the order ended), -1 on failure.
    int ScanFields(bool fromStart, const uint16_t* fields, uint16_t fieldCount, uint32_t maxRows, DbiScanVisit visit,
                   void* context);
    // Stands on the record the last ScanFields handed `visit` as its row `row` (from 0): one
    // read of its row, no seek by id. False, quietly, when the rows changed since the scan.
    bool GoToScannedRow(uint32_t row);
    // Reads the records of the last scan's rows `rows` ahead, in a few queries, for
    // GoToScannedRow and ReadScannedMainFields; false, quietly, when the rows changed since.
    bool ReadScannedRows(const std::vector<uint32_t>& rows);
    // ReadMainFields of the record the last ScanFields handed `visit` as its row `row`, which
    // must be `id`'s, reached as GoToScannedRow does. False, the record reset, when that row
    // cannot be gone back to or this object holds a record lock: ReadMainFields then knows
    // what to do.
    bool ReadScannedMainFields(MRecord& record, uint32_t row, double id);
    // A look through every contact's telephone numbers, user fields and categories for a
    // text (see ADetailSearch); null when the text is empty or a table cannot be read.
    std::unique_ptr<ADetailSearch> SearchDetails(std::string_view text);
    // Whether the telephone, user-field and category tables are as they were when the search
    // began to read them (nobody, this process or another, has written them since); false
    // also when that cannot be told.
    bool DetailsUnchangedSince(const ADetailSearch& search);
    bool IsAtFirstRow();
    bool IsAtLastRow();
    double GetCurrentId();
    bool SeekId(double id);
    bool GoToId(double id);
    uint32_t Locate(const char* text);
    bool CheckCursors() const;

    // ---- reading ----
    bool ReadRecord(MRecord& record, double id);
    // ReadRecord of the main fields and only the parts asked for.
    bool ReadRecordParts(MRecord& record, double id, const ARecordParts& parts);
    // Reads the records at the view positions `first` .. `first + count - 1`, in the view's
    // order, a run of them at a time, and hands each to `visit` with its place in the run (from
    // 0) and its id; a record that cannot be read is handed as null. A record holds its id,
    // names, title, company, first address, flags and the parts asked for, read as ReadRecord
    // reads them; the record date and call length may be left out. A run reads the columns
    // needed of its rows in one query, in the order's index (whole rows, in a few queries, when
    // they are more than one query takes, or the texts are converted to a localised character
    // set), and the detail rows asked for record by record. The record handed is filled anew
    // for each. Stops when `visit` answers false or the order ends; the number of positions
    // handed. Loops over many records keep an ABulkReads for their run. `before`, when not 0,
    // is the record the caller found at position `first` - 1 (the last one of its run before):
    // when the cursor still stands on it, the reading goes on from there without a seek.
    using APositionVisit = std::function<bool(uint32_t at, double id, MRecord* record)>;
    uint32_t ReadPositions(uint32_t first, uint32_t count, const ARecordParts& parts, MRecord& buffer,
                           const APositionVisit& visit, double before = 0.0);
    bool ReadMainFields(MRecord& record, double id);
    bool ReadAddresses(MRecord& record);
    bool ReadNotes(MRecord& record);
    bool ReadPhoneNumbers(MRecord& record);
    bool ReadFields(MRecord& record);
    bool ReadCategories(MRecord& record);
    double FindMatchingRecord(MRecord& record, int* sameDate);
    bool HasRecordChanged(MRecord& record);

    // ---- writing ----
    bool AddRecord(MRecord& record, bool keepId = false);
    bool UpdateRecord(MRecord& record);
    // Adds `names` to the categories of record `id`, which this object holds locked
    // (LockRecord): each name is cut and compared as MRecord::AddCategory does, and for each one
    // the stored record lacks a link row is written, with the record date. Nothing else of the
    // record is read or written: not its other columns, BLOBs, telephone numbers, user fields or
    // the links it keeps. 1 when links were added, 0 when the record had every name (nothing
    // written), -1 when the write failed or the record is not the one held. One transaction (or
    // the bulk mode's); the lock is released afterwards, as UpdateRecord releases it.
    int AddRecordCategories(double id, const std::vector<MString>& names);
    bool DeleteRecord(double id);
    // Bulk mode (imports): every add until the mode ends lands in one transaction. Ending it
    // with commit = false drops everything added meanwhile. A caller whose loop lets events
    // through between its steps anyway (and that no event starts again) may have the commit's
    // flush run on another thread while they go on: `eventsMeanwhile`.
    bool BeginBulk();
    bool EndBulk(bool commit = true, bool eventsMeanwhile = false);
    bool InBulk() const { return m_bulk; }
    // Whether another program works in the engine's network control directory now, so that a
    // long bulk transaction would keep it waiting (true also when that cannot be told).
    static bool OtherProgramsPresent();

    // ---- locks ----
    bool IsLocked() const;
    bool LockCurrent();
    bool LockRecord(double id);
    bool Unlock();
    MString GetLockOwner();

    // ---- record ids ----
    double NewRecordId();
    double HighestStoredId();

    // ---- lookup tables ----
    int16_t FindCategory(const char* name);
    int16_t FindPhoneType(const char* name);
    int16_t FindFieldType(const char* name);
    bool GetCategoryName(int16_t number, MString& name);
    bool GetPhoneTypeName(int16_t number, MString& name);
    bool GetFieldTypeName(int16_t number, MString& name);
    int16_t NextCategoryNumber();
    int16_t NextPhoneTypeNumber();
    int16_t NextFieldTypeNumber();
    // The number of a name, added when new; the not-found answer (0 for categories, -1 for
    // types) when it can be neither found nor added.
    int16_t AddCategory(const char* name);
    int16_t AddPhoneType(const char* name);
    int16_t AddFieldType(const char* name);
    bool RenameCategory(const char* oldName, const char* newName);
    bool RenamePhoneType(const char* oldName, const char* newName);
    bool RenameFieldType(const char* oldName, const char* newName);
    bool DeleteCategory(int16_t number);
    // Told after a category was renamed, merged into another or deleted through this object:
    // the name it had, and the name it goes by now (that of the category it was merged into),
    // null when it was deleted. Whoever keeps category names elsewhere follows the change.
    using ACategoryChangeListener = std::function<void(const char* oldName, const char* newName)>;
    void SetCategoryChangeListener(ACategoryChangeListener listener) { m_categoryChanged = std::move(listener); }
    bool DeletePhoneType(int16_t number);
    bool DeleteFieldType(int16_t number);
    void GetCategoryNames(MArray& names);
    void GetPhoneTypeNames(MStringArray& names) override;
    void GetFieldTypeNames(MStringArray& names) override;
    uint32_t GetCategoryCount();
    uint32_t GetPhoneTypeCount();
    uint32_t GetFieldTypeCount();
    static void ResetPhoneOrder();
    static void ResetFieldOrder();

    // ---- selections ----
    // The record's text in the current order, upper-cased; a record without one (no name or
    // company) sorts as a blank.
    int GetSortText(MRecord& record, MString& text);
    MString GetSortText(MRecord& record) override;
    // The first character of the record's sort text, whole (a letter beyond ASCII is several
    // bytes); empty when the record has none (the blank it sorts as is no letter).
    MString GetSortInitial(MRecord& record);
    // The Rolodex page of the first character of `letter`: "<" the records before "A", ">" and
    // any character after "Z" the records from "[" on.
    uint32_t GetLetterRange(const char* letter, const char* endText, uint32_t* count);
    uint32_t GetNextCallRange(int32_t from, int32_t to, uint32_t* count);
    bool GetCategoryRecords(const char* name, ADBOrderList& list);
    bool IsInCategory(double id, int16_t number);
    bool FindNextLetter(MRecord& record, MString& letter);
    bool FindPreviousLetter(MRecord& record, MString& letter);

    // Called between the steps of a contact write with the step's number; lets tests stop a
    // process in the middle of a write. Null in the program.
    static void (*theWriteStepHook)(int step);
    // Called as a record lock is asked for, before it is taken; lets tests act as another user
    // in that moment. Null in the program.
    static void (*theLockHook)(double id);

    // The change stamps of every table a whole-record read (ReadRecord) reads. Stamps taken
    // before a read and again later that are equal say nobody wrote any of them in between:
    // a read at the later moment would give what the earlier one gave. False when one of them
    // cannot be read.
    bool RecordStamps(std::vector<uint64_t>& stamps);
    // The change stamp of the contact table alone: equal stamps say nobody wrote a contact in
    // between, so nothing moved in any order of the contacts (different ones only that somebody
    // may have). False when it cannot be read.
    bool ContactStamp(uint64_t& stamp);
    // The counts of other programs' commits to every table a record and the lists show (the
    // contacts, their details and the three type tables): stamps that differ from ones taken
    // earlier say another program wrote since; this program's own writes leave them. False,
    // without a report, when one cannot be read.
    bool OthersStamps(std::vector<uint64_t>& stamps);

private:
    // The record's sort text, upper-cased, empty when it has none.
    MString SortKeyText(MRecord& record) const;
    // The change stamps of the tables a detail search reads, in its order.
    bool DetailStamps(std::vector<uint64_t>& stamps);
    enum class Family { Category, PhoneType, FieldType };
    ALookupTable* LookupTable(Family f) const;
    std::unique_ptr<ALookupTable> PrivateLookup(Family f) const;
    std::unique_ptr<AContactDetailTable> PrivateUsers(Family f) const;
    int16_t NotFound(Family f) const { return f == Family::Category ? 0 : -1; }
    MString LookupName(Family f, const char* name) const;
    int16_t FindLookup(Family f, const char* name);
    // The lookup table's rows in table order, counter row included; kept between calls while
    // nobody writes the table. Null when the table is not open or cannot be read.
    const std::vector<std::pair<int16_t, MString>>* LookupRows(Family f);
    // The same rows with their index by name and number.
    ALookupRows* LookupCache(Family f);
    bool GetLookupName(Family f, int16_t number, MString& name);
    bool LocateCounter(Family f, ALookupTable& table);
    int16_t NextLookupNumber(Family f);
    int16_t AddLookup(Family f, const char* name);
    // The numbers of the names, in their order; the names new to the table are added in one
    // write. False when one can be neither found nor added.
    bool AddLookups(Family f, const std::vector<std::string>& names, std::vector<int16_t>& numbers);
    // Inside AddLookups' transaction: the names at `asked` looked up, the missing ones added.
    bool DrawLookups(Family f, const std::vector<std::string>& names, const std::vector<size_t>& asked,
                     std::vector<int16_t>& numbers);
    int16_t DrawLookupNumber(Family f);
    double DrawRecordId();
    double DrawStoredRecordId();
    bool RenameLookupRow(Family f, int16_t number, const char* newName);
    bool DeleteLookup(Family f, int16_t number);
    void GetTypeNames(Family f, MStringArray& names);
    uint32_t LookupCount(Family f);
    bool MergeCategory(int16_t from, int16_t into);

    // The numbers of the record's categories, each added to the category table when new.
    bool ResolveCategories(MRecord& record, std::vector<int16_t>& categories);
    bool ResolveItems(MRecord& record, std::vector<int16_t>& phoneTypes,
                      std::vector<int16_t>& fieldTypes, std::vector<int16_t>& categories);
    // `contact`: the contact row is inserted too (DeleteRows: deleted too).
    bool WriteRows(MRecord& record, const std::vector<int16_t>& phoneTypes,
                   const std::vector<int16_t>& fieldTypes, const std::vector<int16_t>& categories,
                   ADetailWrites which = {}, bool contact = true);
    // Changes the contact row the key cursor holds locked in place to the record's values.
    bool ChangeContactRow(MRecord& record);
    // Leaves out of `which` each detail table that holds for the record exactly the rows
    // WriteRows would write into it.
    bool LeaveUnchanged(MRecord& record, const std::vector<int16_t>& phoneTypes,
                        const std::vector<int16_t>& fieldTypes, const std::vector<int16_t>& categories,
                        ADetailWrites* which);
    bool DeleteRows(double id, ADetailWrites which = {}, bool contact = true);
    bool DeleteDetailRows(AContactDetailTable& table, double id);
    bool ReopenSorted();
    uint32_t ViewPosition(uint32_t seq);
    uint32_t SeekSortKey(const char* key, bool* pastEnd, bool* failed);
    void PutSortKey(const char* key);
    void Step(int step) const {
        if (theWriteStepHook) theWriteStepHook(step);
    }

    bool m_lastCallOk = false;
    bool m_ascending = true;
    int m_sortIndex = kSortName;
    int m_editMode = kEditViewing;
    bool m_modified = false;
    ADBFileSet& m_files;
    std::unique_ptr<ARecordKeyTable> m_keyCursor;
    // Finds records by id while the key cursor holds one locked; opened when first needed.
    std::unique_ptr<ARecordKeyTable> m_findCursor;
    ARecordKeyTable* FindCursor();
    // The key cursor moved to the record with the id (or the next one), or, while it holds a
    // record locked, the cursor that stands on the record; null when there is none.
    ARecordKeyTable* SeekCursor(double id);
    std::unique_ptr<ARecordTable> m_sorted;
    // Holds the values of a contact row being changed in place (no cursor of its own).
    std::unique_ptr<ARecordTable> m_rowImage;
    // The records of a run of ReadPositions, and the row values that go into them.
    std::unique_ptr<ARecordTable> m_scanImage;
    std::vector<std::unique_ptr<MRecord>> m_scanRecords;
    // One run of ReadPositions from the cursor's place (from the order's start with
    // `fromStart`), at most `want` records: the columns one scan reads, or the ids and then the
    // rows whole. The rows read, fewer when the order ended; -1 when none could be.
    struct APositionRun;
    int ScanRun(APositionRun& run, bool fromStart, uint32_t want, const uint16_t* fields, uint16_t fieldCount);
    int RowsRun(APositionRun& run, bool fromStart, uint32_t want);
    double m_highestId = 0.0;
    ASharedTables* m_shared = nullptr;
    bool m_bulk = false;
    double m_bulkLastId = 0.0;
    bool m_bulkIdPending = false;
    std::map<std::string, int16_t> m_bulkNames[3];
    // In bulk mode also the numbers of the names as callers gave them, found without folding
    // or cutting them again; dropped with m_bulkNames.
    std::map<std::string, int16_t, std::less<>> m_bulkGivenNames[3];
    void ForgetBulkNames();
    ACategoryChangeListener m_categoryChanged;
};

// The database files (main files) of the databases open in this process.
std::vector<std::string> OpenDatabasePaths();
