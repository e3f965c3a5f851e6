#pragma once
// The interface of our database engine (libidapi32.so): the types, constants and entry points
// that callers pass and receive. The program never links the library; database/ loads it at
// run time and reaches each entry by name, so this header is all the two sides share.
//
// Every entry returns a DbiResult, 0 for success. Tables are files; each is one SQLite
// database marked as ours. Text is UTF-8 throughout; sizes of text fields count characters.
#include <cstdint>

using DbiResult = uint16_t;

// Opaque handles.
struct DbiDatabaseRec;
struct DbiCursorRec;
struct DbiObjectRec;
using DbiDbHandle = DbiDatabaseRec*;
using DbiCurHandle = DbiCursorRec*;
using DbiObjHandle = DbiObjectRec*;
using DbiTranHandle = uint32_t;

// ---- results -------------------------------------------------------------------------------
inline constexpr DbiResult kDbiOk = 0;
inline constexpr DbiResult kDbiNoMemory = 0x2101;
inline constexpr DbiResult kDbiNotInitialized = 0x2102;
inline constexpr DbiResult kDbiEngineMissing = 0x210A;  // the library or an entry is missing
inline constexpr DbiResult kDbiBof = 0x2201;            // at the beginning of the table
inline constexpr DbiResult kDbiEof = 0x2202;            // at the end of the table
inline constexpr DbiResult kDbiNoCurrentRecord = 0x2205;
inline constexpr DbiResult kDbiRecordNotFound = 0x2206;  // key seek found nothing
inline constexpr DbiResult kDbiRecordDeleted = 0x2207;   // the current row was removed meanwhile
inline constexpr DbiResult kDbiKeyViolation = 0x2601;
inline constexpr DbiResult kDbiInvalidParam = 0x2702;
inline constexpr DbiResult kDbiInvalidHandle = 0x2703;
inline constexpr DbiResult kDbiInvalidField = 0x2704;
inline constexpr DbiResult kDbiBlobNotOpen = 0x2705;
inline constexpr DbiResult kDbiBlobReadOnly = 0x2706;
inline constexpr DbiResult kDbiInvalidBlobOffset = 0x2707;
inline constexpr DbiResult kDbiTableReadOnly = 0x2708;
inline constexpr DbiResult kDbiInvalidDesc = 0x2709;
inline constexpr DbiResult kDbiTransactionActive = 0x270A;
inline constexpr DbiResult kDbiNoTransaction = 0x270B;
inline constexpr DbiResult kDbiNotSupported = 0x270C;
inline constexpr DbiResult kDbiIndexMissing = 0x270D;  // the index has not been built
// A write inside a transaction to a table that could not join it: it would commit alone.
inline constexpr DbiResult kDbiOutsideTransaction = 0x270E;
// The open transaction ended under the handle (its files changed or stayed locked while a
// table joined it): nothing of it remains to commit.
inline constexpr DbiResult kDbiTransactionLost = 0x270F;
inline constexpr DbiResult kDbiNoSuchTable = 0x2728;   // the table file does not exist
inline constexpr DbiResult kDbiLockedByUser = 0x2801;  // another process holds the row
inline constexpr DbiResult kDbiTableInUse = 0x2803;    // another process (or cursor) uses the table
inline constexpr DbiResult kDbiLockedByCursor = 0x2807;  // another cursor of this process holds it
inline constexpr DbiResult kDbiBusy = 0x2808;            // the table stayed busy too long
inline constexpr DbiResult kDbiNotLocked = 0x2809;
inline constexpr DbiResult kDbiNotOurTable = 0x2B02;     // the file is not one of our tables
inline constexpr DbiResult kDbiOsError = 0x2C01;
inline constexpr DbiResult kDbiDirNotFound = 0x2C02;
inline constexpr DbiResult kDbiFileExists = 0x2C06;
// The folder's tables are in use by a program that keeps its locks in another network control
// directory (named by the error's directory context; empty when its record cannot be read).
inline constexpr DbiResult kDbiOtherNetDir = 0x2C09;
// The folder's record of its network control directory (below) cannot be made or held by this
// program (the reason in the error's text, the record in its file context): without it a
// program of another directory could write the same rows unseen, so the folder's tables may
// only be read. Answered by everything that would write them: an open for writing, a create,
// copy into the folder, pack, delete, index build.
inline constexpr DbiResult kDbiFolderNotHeld = 0x2C0A;
// The file in a folder of tables in use that names the network control directory governing
// it; one no program holds a lock on is stale.
inline constexpr const char* kDbiFolderRecordName = "PNETCTL.LCK";
// The file in the network control directory that carries every row lock and table use.
inline constexpr const char* kDbiLockFileName = "IDAPILCK.NET";
inline constexpr DbiResult kDbiStorageError = 0x2F01;
// The disk (or the account's share of it) has no room for what was to be written.
inline constexpr DbiResult kDbiDiskFull = 0x2C0B;
// A path longer than a table file's may be (kDbiMaxTablePath, kDbiMaxNewTablePath): the table
// context names it, the detail its length and the limit; nothing was made.
inline constexpr DbiResult kDbiPathTooLong = 0x2C0C;

// ---- field types -------------------------------------------------------------------------
inline constexpr uint16_t kFldZString = 1;  // zero-terminated text; units1 = maximum characters
inline constexpr uint16_t kFldBlob = 3;     // variable-length bytes
inline constexpr uint16_t kFldInt16 = 5;
inline constexpr uint16_t kFldInt32 = 6;
inline constexpr uint16_t kFldFloat = 7;  // 64-bit IEEE
inline constexpr uint16_t kFldBytes = 9;  // fixed-length raw bytes; units1 = length

inline constexpr uint16_t kFldSubNone = 0;
inline constexpr uint16_t kFldSubBinary = 23;   // BLOB of untyped bytes
inline constexpr uint16_t kFldSubAutoInc = 29;  // INT32 numbered by the engine on insert

inline constexpr int kDbiMaxName = 64;
// A whole path of the system's (PATH_MAX): a table deep in folders is never known by a cut name.
inline constexpr int kDbiMaxPath = 4096;
// The longest whole path of a table file the engine opens: the storage layer names files of up
// to 512 bytes, and a table's journal is named after it with "-journal". A longer one is
// refused with kDbiPathTooLong.
inline constexpr int kDbiMaxTablePath = 504;
// The longest whole path of a table the engine makes or copies: it is built beside its place,
// under its name and ".new-" with the process's number, and moved in whole.
inline constexpr int kDbiMaxNewTablePath = kDbiMaxTablePath - 12;
inline constexpr int kDbiMaxMsg = 128;      // error strings and context texts, with terminator
inline constexpr int kDbiMaxKeyFields = 16;
inline constexpr int kDbiMaxFields = 64;
inline constexpr int kDbiMaxTextChars = 4096;  // units1 of a text field
inline constexpr int kDbiMaxBytes = 4096;      // units1 of a BYTES field
inline constexpr int kDbiMaxUserName = 256;

// A text field holds at most units1 characters of UTF-8; its room in a record buffer and the
// destination a caller gives DbiGetField must take this many bytes.
inline constexpr uint32_t DbiTextBytes(uint32_t chars) { return chars * 4 + 1; }

struct DbiFieldDesc {
    uint16_t fieldNum = 0;  // 1-based
    char name[kDbiMaxName] = {};
    uint16_t type = 0;
    uint16_t subType = 0;
    uint16_t units1 = 0;  // text characters / byte length
    uint16_t units2 = 0;
    uint32_t offset = 0;  // filled by the engine: place in the record buffer
    uint32_t length = 0;  // filled by the engine: room in the record buffer
};

struct DbiIndexDesc {
    char name[kDbiMaxName] = {};  // empty for the primary index
    uint16_t indexId = 0;         // 0 = primary
    bool primary = false;
    bool unique = false;
    bool maintained = true;
    bool caseInsensitive = false;  // text keys compare after folding to upper case
    uint16_t keyFieldCount = 0;
    uint16_t keyFields[kDbiMaxKeyFields] = {};  // 1-based field numbers, most significant first
};

struct DbiTableDesc {
    char tableName[kDbiMaxPath] = {};
    char tableType[kDbiMaxName] = {};  // "PARADOX" or empty
    uint16_t fieldCount = 0;
    const DbiFieldDesc* fields = nullptr;
    uint16_t indexCount = 0;
    const DbiIndexDesc* indexes = nullptr;
    bool pack = false;  // restructure: compact the table
};

struct DbiCursorProps {
    char tableName[kDbiMaxPath] = {};
    uint16_t fieldCount = 0;
    uint32_t recordBufferSize = 0;
    uint16_t indexCount = 0;     // indexes built on the table
    uint16_t currentIndex = 0;   // id of the cursor's index
    bool hasPrimary = false;
    bool readOnly = false;  // the cursor may only read: opened so, or the table cannot be written
    bool ranged = false;
};

struct DbiRecordProps {
    uint32_t seqNo = 0;  // filled only where cheap; 0 otherwise
    bool deleted = false;
    bool locked = false;  // locked by this cursor
};

struct DbiErrorInfo {
    DbiResult errorCode = 0;
    char codeText[kDbiMaxMsg] = {};
    char context[4][kDbiMaxMsg] = {};
};

// One row of the configuration list (DbiOpenCfgInfoList read with DbiGetNextRecord).
struct DbiCfgDesc {
    uint16_t nodeId = 0;
    char nodeName[kDbiMaxName] = {};
    char description[kDbiMaxName] = {};
    uint16_t dataType = kFldZString;
    char value[kDbiMaxPath] = {};
    bool hasSubnodes = false;
};

// What DbiInitFn may be given; every member optional.
struct DbiEnv {
    const char* configFile = nullptr;  // the engine's configuration (INI format)
    const char* netDir = nullptr;      // the network control directory (row locks)
    const char* userName = nullptr;    // the name recorded with this process's locks
};

enum DbiOpenMode : uint16_t { kDbiReadWrite = 0, kDbiReadOnly = 1 };
enum DbiShareMode : uint16_t { kDbiShared = 0, kDbiExclusive = 1 };
enum DbiXltMode : uint16_t { kDbiXltNone = 0, kDbiXltField = 1 };
enum DbiLockType : uint16_t { kDbiNoLock = 0, kDbiReadLock = 1, kDbiWriteLock = 2 };
enum DbiSearchCond : uint16_t { kDbiKeyEq = 0, kDbiKeyGeq = 1 };
enum DbiCfgMode : uint16_t { kDbiCfgPersistent = 0, kDbiCfgSession = 1 };
enum DbiTranEnd : uint16_t { kDbiTranCommit = 0, kDbiTranAbort = 1 };

// Engine error contexts for DbiGetErrorContext.
enum DbiErrContext : int16_t {
    kEcToken = 1, kEcTableName = 3, kEcFieldName = 4, kEcImageRow = 5, kEcUserName = 6,
    kEcFileName = 7, kEcIndexName = 8, kEcDirName = 9, kEcKeyName = 10, kEcAlias = 11,
    kEcDriveName = 12, kEcNativeCode = 13, kEcNativeMsg = 14, kEcLineNumber = 15,
    kEcCapability = 16
};

inline constexpr uint16_t kDbiInterfaceVersion = 300;

// ---- entry points ----------------------------------------------------------------------------
// The library defines these; the program's loader defines forwarding functions of the same
// names and types that reach them through dlsym.
#define DBI_API __attribute__((visibility("default")))

extern "C" {
// Start and stop.
DBI_API DbiResult DbiInitFn(uint16_t version, const DbiEnv* env);
DBI_API DbiResult DbiExit();
DBI_API DbiResult DbiSetPrivateDir(const char* directory);
DBI_API DbiResult DbiOpenDatabase(const char* name, const char* type, DbiOpenMode mode, DbiShareMode share,
                          const char* password, DbiDbHandle* db);
DBI_API DbiResult DbiCloseDatabase(DbiDbHandle* db);
DBI_API DbiResult DbiGetNetUserName(char* name);  // room for kDbiMaxUserName bytes
DBI_API DbiResult DbiOpenCfgInfoList(DbiObjHandle config, DbiOpenMode mode, DbiCfgMode cfgMode,
                             const char* nodePath, DbiCurHandle* cursor);
DBI_API DbiResult DbiUseIdleTime();

// Tables.
DBI_API DbiResult DbiOpenTable(DbiDbHandle db, const char* path, const char* driverType,
                       const char* indexName, const char* indexTag, uint16_t indexId,
                       DbiOpenMode mode, DbiShareMode share, DbiXltMode xlt, bool uniDirectional,
                       const void* optParams, DbiCurHandle* cursor);
DBI_API DbiResult DbiCloseCursor(DbiCurHandle* cursor);
DBI_API DbiResult DbiGetCursorProps(DbiCurHandle cursor, DbiCursorProps* props);
// The table's field descriptions as its file keeps them: room for the fieldCount of
// DbiGetCursorProps. Callers compare them with the fields they expect before reading rows.
DBI_API DbiResult DbiGetFieldDescs(DbiCurHandle cursor, DbiFieldDesc* descs);
DBI_API DbiResult DbiCreateTable(DbiDbHandle db, bool overwrite, const DbiTableDesc* desc);
DBI_API DbiResult DbiDoRestructure(DbiDbHandle db, uint16_t descCount, const DbiTableDesc* desc,
                           const char* saveAs, const char* keyViolTable,
                           const char* problemsTable, bool analyzeOnly);
DBI_API DbiResult DbiAddIndex(DbiDbHandle db, DbiCurHandle cursor, const char* path,
                      const char* driverType, const DbiIndexDesc* index,
                      const char* keyViolTable);
DBI_API DbiResult DbiSwitchToIndex(DbiCurHandle* cursor, const char* indexName, const char* indexTag,
                           uint16_t indexId, bool keepCurrent);
DBI_API DbiResult DbiCopyTable(DbiDbHandle db, bool overwrite, const char* source,
                       const char* driverType, const char* destination);
DBI_API DbiResult DbiDeleteTable(DbiDbHandle db, const char* path, const char* driverType);
// Checks a table file whole as its storage sees it (pages, rows against every index):
// kDbiStorageError, with the findings as the error's text and the table named, when it is
// damaged. Packing the table (DbiDoRestructure) builds its indexes anew from its rows.
DBI_API DbiResult DbiCheckTable(DbiDbHandle db, const char* path);

// Rows.
DBI_API DbiResult DbiSetToBegin(DbiCurHandle cursor);
DBI_API DbiResult DbiSetToEnd(DbiCurHandle cursor);
DBI_API DbiResult DbiGetNextRecord(DbiCurHandle cursor, DbiLockType lock, void* recordBuffer,
                           DbiRecordProps* props);
DBI_API DbiResult DbiGetPriorRecord(DbiCurHandle cursor, DbiLockType lock, void* recordBuffer,
                            DbiRecordProps* props);
DBI_API DbiResult DbiGetRecord(DbiCurHandle cursor, DbiLockType lock, void* recordBuffer,
                       DbiRecordProps* props);
DBI_API DbiResult DbiGetRecordCount(DbiCurHandle cursor, uint32_t* count);
// A number that changes with every write to the cursor's table, this handle's own and other
// programs' commits alike: two equal numbers read while a cursor on the table stayed open mean
// that nothing was written to it in between. Cheap enough to ask before each run of reads.
DBI_API DbiResult DbiGetChangeStamp(DbiCurHandle cursor, uint64_t* stamp);
// A number that changes only when another program (another connection to the file) has
// committed to the cursor's table since it was last asked: this handle's own writes leave it
// alone. How a program notices, cheaply and without reading rows, that what it shows may
// have been changed or deleted elsewhere.
DBI_API DbiResult DbiGetOthersStamp(DbiCurHandle cursor, uint64_t* stamp);
DBI_API DbiResult DbiGetSeqNo(DbiCurHandle cursor, uint32_t* seqNo);
DBI_API DbiResult DbiSetToSeqNo(DbiCurHandle cursor, uint32_t seqNo);
DBI_API DbiResult DbiSetToCursor(DbiCurHandle destination, DbiCurHandle source);
// keyBuffer is a record buffer holding the key fields; fieldCount 0 = every key field.
DBI_API DbiResult DbiSetToKey(DbiCurHandle cursor, DbiSearchCond cond, bool directKey,
                      uint16_t fieldCount, uint16_t partialLength, const void* keyBuffer);
// A range over the first key field of the current index; a null key leaves that end open.
DBI_API DbiResult DbiSetRange(DbiCurHandle cursor, bool keyItself, uint16_t fieldCount1,
                      uint16_t partialLength1, const void* key1, bool key1Included,
                      uint16_t fieldCount2, uint16_t partialLength2, const void* key2,
                      bool key2Included);
DBI_API DbiResult DbiResetRange(DbiCurHandle cursor);
DBI_API DbiResult DbiInitRecord(DbiCurHandle cursor, void* recordBuffer);
DBI_API DbiResult DbiInsertRecord(DbiCurHandle cursor, DbiLockType lock, void* recordBuffer);
DBI_API DbiResult DbiModifyRecord(DbiCurHandle cursor, void* recordBuffer, bool freeLock);
DBI_API DbiResult DbiDeleteRecord(DbiCurHandle cursor, void* recordBuffer);
DBI_API DbiResult DbiRelRecordLock(DbiCurHandle cursor, bool all);
DBI_API DbiResult DbiSaveChanges(DbiCurHandle cursor);

// Fields (1-based) on a record buffer; a null source blanks the field.
DBI_API DbiResult DbiGetField(DbiCurHandle cursor, uint16_t fieldNum, const void* recordBuffer,
                      void* destination, bool* blank);
DBI_API DbiResult DbiPutField(DbiCurHandle cursor, uint16_t fieldNum, void* recordBuffer,
                      const void* source);

// BLOBs.
DBI_API DbiResult DbiOpenBlob(DbiCurHandle cursor, void* recordBuffer, uint16_t fieldNum,
                      DbiOpenMode mode);
DBI_API DbiResult DbiGetBlobSize(DbiCurHandle cursor, const void* recordBuffer, uint16_t fieldNum,
                         uint32_t* size);
DBI_API DbiResult DbiGetBlob(DbiCurHandle cursor, const void* recordBuffer, uint16_t fieldNum,
                     uint32_t offset, uint32_t length, void* destination, uint32_t* got);
DBI_API DbiResult DbiPutBlob(DbiCurHandle cursor, void* recordBuffer, uint16_t fieldNum,
                     uint32_t offset, uint32_t length, const void* source);
DBI_API DbiResult DbiTruncateBlob(DbiCurHandle cursor, void* recordBuffer, uint16_t fieldNum,
                          uint32_t length);
DBI_API DbiResult DbiFreeBlob(DbiCurHandle cursor, void* recordBuffer, uint16_t fieldNum);

// Character sets: the engine's native text is UTF-8, as is the program's, so the conversions
// copy (bounded by length, never splitting a character).
DBI_API DbiResult DbiGetLdObj(DbiCurHandle cursor, DbiObjHandle* languageDriver);
DBI_API DbiResult DbiNativeToAnsi(DbiObjHandle languageDriver, char* ansi, const char* native,
                          uint32_t length, bool* dataLoss);
DBI_API DbiResult DbiAnsiToNative(DbiObjHandle languageDriver, char* native, const char* ansi,
                          uint32_t length, bool* dataLoss);

// Errors of the last failed call of this thread. The texts of these three take at most
// kDbiMaxMsg bytes with their terminator: one longer (a path deep in folders) is cut at a whole
// letter and ends with "…" (three bytes) where it was cut, so that it is never taken for the
// whole.
DBI_API DbiResult DbiGetErrorInfo(bool full, DbiErrorInfo* info);
DBI_API DbiResult DbiGetErrorString(DbiResult code, char* message);           // kDbiMaxMsg bytes
DBI_API DbiResult DbiGetErrorContext(int16_t context, char* text);           // kDbiMaxMsg bytes
// A text of the last failure whole, however long: `which` 0 its detail (the code text of
// DbiGetErrorInfo), else an error context (DbiErrContext). `*length` gets its length in bytes;
// `text` (may be null), with room for `size` bytes, gets as much of it as fits, ended, cut at a
// whole letter: room for length + 1 bytes takes it whole.
DBI_API DbiResult DbiGetErrorText(int16_t which, char* text, uint32_t size, uint32_t* length);

// Transactions on a database handle: every table write between begin and commit lands
// together or not at all, also across tables and when the process dies meanwhile. A begin
// first lets another program that waits for one of the engine's table files have its turn
// (for a moment at most), so that a run of transactions one after the other keeps nobody out.
DBI_API DbiResult DbiBeginTran(DbiDbHandle db, DbiTranHandle* transaction);
DBI_API DbiResult DbiEndTran(DbiDbHandle db, DbiTranHandle transaction, DbiTranEnd end);
// DbiEndTran with its work (a commit writes and flushes every table file it changed, which a
// slow disk makes long) handed to `run`, which calls `work(workState)` once, on another thread
// while the caller's goes on with other things, or on its own; the failure, if any, is the
// calling thread's to read afterwards. Without `run`, or from inside another engine call of this
// thread, the work runs here.
typedef void (*DbiRunWork)(void* context, void (*work)(void* workState), void* workState);
DBI_API DbiResult DbiEndTranAside(DbiDbHandle db, DbiTranHandle transaction, DbiTranEnd end, DbiRunWork run,
                                  void* context);
// A run of reads on a database handle under one read lock per table file instead of one per
// statement, until released. Other programs still read and may prepare a write meanwhile;
// their commit waits for the release, and the next read after it waits for their commit, so
// a holder releases at least every second. A write, transaction or table operation of this
// handle releases the hold first. Inside a transaction it does nothing.
DBI_API DbiResult DbiHoldReads(DbiDbHandle db);
DBI_API DbiResult DbiReleaseReads(DbiDbHandle db);
// Whether another program works in this engine's network control directory now (true also
// when that cannot be told). A program starts its session there before it opens any table,
// so one that answers false and asks again at least every second keeps nobody waiting longer.
DBI_API DbiResult DbiOtherSessions(bool* others);
// Whether a file written under `path` would be one this engine holds: a table file open on any
// database handle (or the file attached under its name), its journal, a handle's scratch file
// or the super-journal of a commit beside it, the lock file of the network control directory,
// or the record of a folder of tables in use. Links are followed and files compared by device
// and inode; a name that does not exist yet counts when it is one of these files' names in
// their folder (a journal about to be made, a lock file or folder record removed under the
// engine). A program asks before it writes a file a user named.
DBI_API DbiResult DbiHoldsFile(const char* path, bool* held);
// Whether the regular file at `path` is a table of this engine's, told by its first bytes (no
// table is attached, and the engine need not be started). Only a regular file is opened, without
// blocking; one that cannot be read is none.
DBI_API DbiResult DbiIsTableFile(const char* path, bool* table);
// Whether the table file at `path` (one DbiIsTableFile takes for a table) has a field named
// `field` (in any letter case), read from the file alone: no table is attached, nothing is
// written, nothing waits. A file that cannot be read has none.
DBI_API DbiResult DbiTableFileHasField(const char* path, const char* field, bool* has);

// One field's stored value as a scan sees it: the bytes of a text (not terminated) or of a
// BLOB or BYTES field, valid during the call only; a number field's value as a number (and no
// bytes).
struct DbiScanValue {
    const char* data;
    uint32_t size;
    double number;
};
// Called for each row a scan reads, `row` counting from 0, with the values of the fields asked
// for, in their order. It runs inside the engine and must not call it.
typedef void (*DbiScanVisit)(void* context, uint32_t row, const DbiScanValue* values);
// Reads on from the cursor's place in its order (from its first row when it stands before
// them), forward or backward, up to `maxRows` rows, handing each one's values of `fields`
// (1-based numbers, at most kDbiMaxScanFields) to `visit`, and leaves the cursor on the last
// row read. *rowsRead receives how many were read: fewer than asked when the order ended,
// and then the cursor is past its end. Only the fields asked for are read: a caller that
// looks through a whole order for a few fields' texts reads those and not whole rows.
inline constexpr uint16_t kDbiMaxScanFields = 16;
DBI_API DbiResult DbiScanFields(DbiCurHandle cursor, bool forward, uint16_t fieldCount, const uint16_t* fields,
                                uint32_t maxRows, DbiScanVisit visit, void* context, uint32_t* rowsRead);
// Stands the cursor on row `row` (counting from 0) of the rows its last scan read and reads
// that row, into `recordBuffer` when one is given, as DbiGetRecord would: one read of the row,
// found by the place the scan saw it at, not by a key. A caller that looked through a run for a
// few fields' texts reads whole only the rows that may match. kDbiNoCurrentRecord when the
// table changed since the scan (or no scan read that row): the caller finds the row anew.
DBI_API DbiResult DbiSetToScanRow(DbiCurHandle cursor, uint32_t row, void* recordBuffer);
// Reads whole, a few at a time, the rows `rows` (numbers as DbiSetToScanRow takes them) of the
// cursor's last scan, which DbiSetToScanRow then stands on without reading them again (until
// the next call reads others): the rows a caller goes to after a scan cost one query per batch
// instead of one each.
// kDbiNoCurrentRecord when the table changed since the scan; kDbiInvalidParam for a number
// the scan did not read.
DBI_API DbiResult DbiReadScanRows(DbiCurHandle cursor, const uint32_t* rows, uint32_t count);
}
