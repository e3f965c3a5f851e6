#pragma once
// Inside the engine: tables as SQLite files attached to one connection per database handle,
// cursors that keep their place by key, the machine-wide lock registry and the error state.
#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/IdapiTypes.h"

namespace eng {

// A field value as the engine moves it between record buffers and SQL.
struct Value {
    enum Kind : uint8_t { Int, Real, Text, Bytes, Null } kind = Null;
    int64_t i = 0;
    double d = 0;
    std::string s;  // Text and Bytes
};

// ---- errors ----------------------------------------------------------------------------------
// Records the failure of the current call for DbiGetErrorInfo / DbiGetErrorContext and returns
// the code.
DbiResult Fail(DbiResult code, std::string_view table = {}, std::string_view detail = {});
void SetErrorContext(int context, std::string_view text);
// Whether a system error means that the disk (or the account's share of it) has no room.
bool IsNoRoom(int error);
// The failure of a system call on a table file, with the system's words: kDbiDiskFull when
// there was no room, else kDbiOsError.
DbiResult FailSystem(const std::string& table, int error);
const char* ErrorMessage(DbiResult code);
DbiResult LastErrorCode();
std::string LastErrorDetail();
std::string LastErrorContext(int context);

// ---- machine-wide row locks and table use ----------------------------------------------------
// How the lock file knows a table: by its file, never by the name that reached it, so that two
// paths, a symbolic link or a hard link of one table file meet on the same locks. The lock file
// is shared by every machine that works in the control directory, over a network file system
// where the device number of one file differs from machine to machine while its file number
// (the server's) is the same: the key is made of the file number, which every name of the file
// and every machine shares. The rows of a table are told apart from those of another table that
// has the same file number on another file system by what the table is (the layout of its
// fields). Keys are hashed into byte ranges of the lock file (see LockRegistry.cpp).
struct TableKey {
    uint64_t value = 0;
    bool operator==(const TableKey&) const = default;
};
// The key of a table's use (opened, deleted, packed, replaced): its file number alone, so that
// the operations on a file by its path, before anything of it is read, meet every open cursor.
TableKey UseKeyOfFile(uint64_t inode);
// The use key of the file at `path`; false when there is none.
bool UseKeyOfPath(const std::string& path, TableKey* key);
// The key of a table's rows: its file number and the layout of its fields.
struct FieldInfo;
TableKey RowKeyOfTable(uint64_t inode, const std::vector<FieldInfo>& fields);

// A registry file in the network control directory carries record locks: one byte per locked
// row and per table in use, one per running session. They are open-file-description locks on
// the registry's one descriptor, which no other descriptor's close can drop (LockRegistry.cpp);
// the kernel drops them when the process dies, so nothing is left behind by a crash. Cursors of
// this process are told apart by the in-process tables below (the locks of one description
// never conflict with each other).
class LockRegistry {
public:
    ~LockRegistry();
    DbiResult Open(const std::string& netDir, const std::string& userName);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& UserName() const { return m_user; }
    // The network control directory whose lock file this is, without a trailing '/' and with
    // its links resolved: the name under which folders of tables record who governs them.
    const std::string& Directory() const { return m_dir; }

    // Takes the write lock of a row for `owner`; answers kDbiLockedByCursor (another cursor of
    // this process) or kDbiLockedByUser (another process) with the holder's name.
    DbiResult LockRow(TableKey table, int64_t rid, const void* owner, std::string* holder);
    void UnlockRow(TableKey table, int64_t rid, const void* owner);
    // UnlockRow for many rows of one owner at once (the rows a transaction kept locked to its
    // end): the bytes freed are given up a stretch at a time, each stretch one call that holds
    // none of the bytes this process still locks, instead of one call per row.
    void UnlockRows(TableKey table, const std::set<int64_t>& rids, const void* owner);
    // Whether a row may be changed by `owner`: not held by anybody else.
    DbiResult TestRow(TableKey table, int64_t rid, const void* owner, std::string* holder);

    // Table use: every cursor counts; other processes see a shared lock on the table's byte.
    DbiResult AddUse(TableKey table);
    void RemoveUse(TableKey table);
    int LocalUse(TableKey table) const;
    bool UsedByOthers(TableKey table);
    // Whether another program works in the same network control directory: it registered its
    // session when its engine started, before it opened any table.
    bool OtherSessions();
    // Keeps other processes from opening the table while an exclusive operation runs.
    DbiResult BeginExclusive(TableKey table, bool* taken);
    void EndExclusive(TableKey table, bool taken);
    // Turns on the table files (see Turns.cpp). A process that waits for another's lock on a
    // table file says so from its first wait until the engine call that waited ends, on a
    // byte of its session's, and counts the waits it ended; one that holds a transaction (the
    // turn) says so on another byte of its session's.
    void BeginWaiting();
    void EndWaiting();
    bool IsWaiting() const { return m_waiting; }
    // The waits of other processes now: the session slot and its count of waits ended.
    struct Wait {
        int slot = 0;
        uint64_t served = 0;
    };
    std::vector<Wait> WaitsOfOthers();
    // Whether that wait goes on: neither ended nor gone with its process.
    bool StillWaiting(const Wait& wait);
    // The turn is held from a transaction's start to its end (counted: several databases).
    void TakeTurn();
    void GiveTurn();
    bool HoldsTurn() const { return m_turns > 0; }
    // Whether another process holds the turn and is at work (not waiting itself).
    bool TurnTakenByOneAtWork();

private:
    // The name of whoever holds the row byte at `offset`; empty when that cannot be told.
    std::string HolderName(int64_t offset);
    // Leaves this session's entry for the row byte at `offset`, just taken.
    void NoteRowHolder(int64_t offset);
    // The user name of the session in `slot` and, when `pid` is given, its process id.
    std::string SessionName(int slot, long* pid);
    bool SetLock(int64_t offset, short type, int64_t length = 1);
    // The session slots whose byte from `base` another process holds.
    std::vector<int> SlotsHeldElsewhere(int64_t base);
    uint64_t Served(int slot);
    int m_fd = -1;
    int m_slot = -1;
    long m_pid = 0;  // the process that took the slot, as its record names it
    bool m_waiting = false;
    int m_turns = 0;
    uint64_t m_served = 0;
    std::string m_user;
    std::string m_dir;
    struct RowKeyHash {
        size_t operator()(const std::pair<uint64_t, int64_t>& row) const {
            return size_t(row.first ^ (uint64_t(row.second) * 0x9E3779B97F4A7C15ull));
        }
    };
    std::unordered_map<std::pair<uint64_t, int64_t>, const void*, RowKeyHash> m_rowOwners;
    std::unordered_map<int64_t, int> m_rowRefs;
    std::unordered_map<uint64_t, int> m_useRefs;
};

// ---- SQLite's locks on the table files ----------------------------------------------------------
// Makes every lock SQLite takes in this process an open-file-description lock that no other
// descriptor's close can drop (SqliteLocks.cpp), once per process, before the engine opens any
// file; false when SQLite does not let its lock calls be replaced.
bool KeepSqliteLocksOnDescriptions();

// ---- which network control directory governs a folder of tables -----------------------------
// Row locks and table use live in the control directory's lock file, so two programs that use
// different control directories on one folder of tables would never see each other's locks.
// Every folder in which a table is in use therefore holds a record file naming the control
// directory whose lock file governs it. A program holds a shared open-file-description lock on
// the record for as long as it uses a table of the folder (the kernel drops it when the program
// ends, however it ends); the record is written only under the exclusive lock, which only one
// with no other holder can take. A program of another control directory is refused while
// anybody holds the record; a record nobody holds is stale and is taken over. A program writes
// a folder's tables only while it holds the record: where it cannot make or hold one (a folder
// or record it may not write, a directory, link, pipe or anything but a file of one name in its
// place, a file system without locks, a full disk) the tables are only read, as nothing would keep a program of another directory out.
// Records are small: anything longer is not one.
inline constexpr size_t kControlRecordMax = 4096;
// The bytes of a record naming `netDir`, and the reading of such bytes: false (and `netDir`
// untouched) for anything that is not a sound record.
std::string FormatControlRecord(const std::string& netDir);
bool ParseControlRecord(const void* data, size_t size, std::string* netDir);

class FolderControl {
public:
    ~FolderControl() { CloseAll(); }
    // This program's network control directory, as LockRegistry::Directory gives it.
    void SetControlDirectory(const std::string& dir) { m_controlDir = dir; }
    // One more use of the folder of the table at the canonical `tablePath`: the first takes
    // the folder's record, or finds that none can be kept there (then its tables may only be
    // read); `write`: the use writes the folder's tables, which needs the record held (taken
    // again when an earlier use could not). Fails with kDbiOtherNetDir while a program of
    // another control directory holds it, with kDbiFolderNotHeld when a write cannot hold it
    // (kDbiDiskFull for want of room to write the record, when `noRoomSaid`: the caller has no
    // reading to fall back on); no use is counted then.
    DbiResult Enter(const std::string& tablePath, bool write, bool noRoomSaid = false);
    // One use less; the last lets the record go, and removes it when no other program holds it.
    void Leave(const std::string& tablePath);
    // Whether this program holds the record of the table's folder (may write its tables).
    bool Holds(const std::string& tablePath) const;
    // The folders in use, whether their record is held or could not be.
    std::vector<std::string> Folders() const;
    void CloseAll();

private:
    struct Held {
        int fd = -1;  // -1: nothing could be held in the folder: its tables are only read
        int uses = 0;
    };
    // The record taken: held (fd), not held for `reason` (fd -1), or a refusal.
    struct Taken {
        DbiResult result = kDbiOk;
        int fd = -1;
        std::string reason;
        bool noRoom = false;  // not held for want of room on the disk
    };
    Taken Take(const std::string& tablePath, const std::string& file);
    void Release(const std::string& folder, Held& held);
    std::map<std::string, Held> m_folders;
    std::string m_controlDir;
};

// Holds the folder of a table for one engine call (a table opened, created, copied, packed,
// deleted): `result` tells whether it may go on. `Keep` hands the use on to a cursor, which
// gives it up when it is destroyed.
class FolderUse {
public:
    // What the call does with the folder's tables: reads them; opens one to write it (where the
    // folder cannot be held, the opener may read it instead); makes, packs or removes table
    // files (a full disk is said as such).
    enum Kind { kRead, kWrite, kMake };
    FolderUse(const std::string& tablePath, Kind kind);
    ~FolderUse();
    FolderUse(const FolderUse&) = delete;
    FolderUse& operator=(const FolderUse&) = delete;
    DbiResult result() const { return m_result; }
    void Keep() { m_kept = true; }

private:
    std::string m_path;
    DbiResult m_result;
    bool m_kept = false;
};

struct Database;
struct Cursor;

struct FieldInfo {
    DbiFieldDesc desc;
    std::string column;  // "f<n>"
};

struct IndexInfo {
    DbiIndexDesc desc;
    std::string sqlName;  // "x<id>"
};

// Ordered row ids of one index order (optionally limited to a range), valid for one stamp.
// Rows are numbered from both ends without reading the whole order: the first rows and the
// last rows are loaded in growing chunks as positions near either end are asked for. A
// position in the middle of a long order, or the number of a row not loaded, reads the block
// of the order's position marks that holds it (see OrderMarks); without marks to trust, or in
// a short order, the whole order is loaded once (and marks are made of it).
// A whole order takes the rows this process writes in place (Insert, Remove), so a write
// does not cost a reload: the row-to-position index keeps the positions it was built with,
// and the edits since then move them on when a position is asked for, until there are
// enough edits to build the index again.
struct OrderCache {
    uint64_t stamp = ~0ull;
    bool complete = false;    // head holds every row
    bool totalKnown = false;  // total is the number of rows (always when complete or tail loaded)
    uint32_t total = 0;
    std::vector<int64_t> head;  // rids of positions 1, 2, ...
    std::vector<int64_t> tail;  // rids of positions total, total - 1, ...
    std::vector<uint32_t> dense;  // complete: rid -> position + 1, when rids are compact
    std::unordered_map<int64_t, uint32_t> sparse;  // otherwise rid -> position
    // A row added at `pos` moves the rows from there on one down; one removed from `pos`
    // moves the rows after it one up.
    struct Edit {
        uint32_t pos;
        bool added;
    };
    std::vector<Edit> edits;
    // Rows added since the index was built: their position then and how many edits came
    // before them.
    std::unordered_map<int64_t, std::pair<uint32_t, uint32_t>> added;
    // Runs of rows read away from both ends (one block of the position marks each), by the
    // position of their first row; indexed like the ends.
    std::map<uint32_t, std::vector<int64_t>> middle;
    void AddMiddle(uint32_t first, std::vector<int64_t> rids);
    void Reset(uint64_t newStamp);
    uint32_t PositionOf(int64_t rid) const;     // 1-based; 0 when absent
    bool RidAt(uint32_t pos, int64_t* rid) const;  // false when not loaded
    void Index(int64_t rid, uint32_t pos) { sparse[rid] = pos; }
    // Builds the row-to-position index of a whole order anew.
    void IndexWhole();
    // Edits of a whole order; false (and nothing changed) when the row is not where it can be.
    bool Insert(uint32_t pos, int64_t rid);
    bool Remove(int64_t rid);
};

// Position marks of one index order (or the physical order), which number its rows without
// reading it whole. The order is cut into blocks of consecutive rows; a block is known by the
// row id of its first row (the first block starts where the order starts) and by how many rows
// it holds, so a position is the rows of the blocks before it plus a step into one block. The
// file keeps them (tables _order and _orderpart) and every write of the engine moves them on in
// the same commit; a counter that triggers in the file raise at every change of a row
// (_ordergen) tells marks another program left behind from marks that agree with the rows.
// The blocks are kept in pieces of kPieceBlocks, and a directory (in _order) holds the rows of
// each piece and its checksum: a position reads the directory and the one piece it falls in,
// so the cost of numbering a row grows with the log of the rows, not with the number of blocks.
// Blocks per kept piece.
inline constexpr size_t kPieceBlocks = 42;
// The blocks of marks are kept by pieces: the blocks of a piece are allocated when it is read
// (or made), so that numbering a row after opening touches the memory of the piece it reads
// alone, never pages of an array sized for every block of the order (each new page of memory
// costs more than reading the piece). A piece's blocks lie together, from its first block on.
template <typename T>
class PieceArray {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() {
        m_pieces.clear();
        m_size = 0;
    }
    // Room for `n` blocks; the pieces kept below `n` keep their blocks, the others have none
    // until one of their blocks is written.
    void resize(size_t n) {
        m_pieces.resize((n + kPieceBlocks - 1) / kPieceBlocks);
        m_size = n;
    }
    T& operator[](size_t i) {
        std::unique_ptr<T[]>& piece = m_pieces[i / kPieceBlocks];
        if (!piece) piece = std::make_unique<T[]>(kPieceBlocks);
        return piece[i % kPieceBlocks];
    }
    // A block of a piece never read is 0.
    T operator[](size_t i) const {
        const std::unique_ptr<T[]>& piece = m_pieces[i / kPieceBlocks];
        return piece ? piece[i % kPieceBlocks] : T();
    }
    void push_back(T v) {
        resize(m_size + 1);
        (*this)[m_size - 1] = v;
    }
    // Blocks after `at` move up (or down) one: every piece from there on is written.
    void insert(size_t at, T v) {
        resize(m_size + 1);
        for (size_t i = m_size - 1; i > at; --i) (*this)[i] = (*this)[i - 1];
        (*this)[at] = v;
    }
    void erase(size_t at) {
        for (size_t i = at; i + 1 < m_size; ++i) (*this)[i] = (*this)[i + 1];
        resize(m_size - 1);
    }

private:
    std::vector<std::unique_ptr<T[]>> m_pieces;
    size_t m_size = 0;
};

struct OrderMarks {
    uint64_t stamp = ~0ull;  // the change generation they were read or kept for
    bool valid = false;      // false: none that can be trusted at that stamp
    bool built = false;      // made from the whole order at that stamp (tried once)
    int64_t gen = 0;         // the file's change counter they agree with
    // Every block; those of pieces not read yet hold nothing to read.
    PieceArray<int64_t> start;  // start[0] is 0: the first block starts the order
    PieceArray<uint32_t> count;
    std::vector<uint32_t> pieceRows;  // rows of the blocks of each piece
    std::vector<char> loaded;         // the piece's blocks are read (or made here)
    // Checksums of the pieces as the file holds them, as last read or written (empty: not
    // known): a write rewrites only the pieces that changed.
    std::vector<uint64_t> keptSums;
    bool dirty = false;      // moved on inside the handle's transaction, written at its commit
    uint32_t writes = 0;     // writes of the open transaction that moved them
    uint64_t Total() const {
        uint64_t n = 0;
        for (uint32_t k : pieceRows) n += k;
        return n;
    }
};
// Build blocks this long; a block past twice as long is cut in two, neighbours that hold no
// more together are joined.
inline constexpr uint32_t kMarkRows = 64;
// Orders up to this long are read whole instead.
inline constexpr uint32_t kMarkedOrder = 2048;
// The kept directory of marks: false (and nothing kept) when the bytes are not a sound one.
// `blocks` is the number of blocks, `rows` and `sums` the rows and checksum of each piece.
bool ParseOrderMarks(const void* data, size_t size, size_t* blocks, std::vector<uint32_t>* rows,
                     std::vector<uint64_t>* sums);
std::string FormatOrderMarks(size_t blocks, const std::vector<uint32_t>& rows, const std::vector<uint64_t>& sums);
// One kept piece: the blocks from `first` on, checked against the directory's rows and
// checksum of the piece; false when they are not sound.
bool ParseMarkPiece(const void* data, size_t size, size_t first, size_t blocks, uint32_t rows, uint64_t sum,
                    int64_t* start, uint32_t* count);
std::string FormatMarkPiece(const int64_t* start, const uint32_t* count, size_t n);
uint64_t MarksChecksum(const void* data, size_t n);

// The SQL texts a cursor runs on one index with one range shape.
struct CursorSql {
    std::string first, last, next, nextIncl, prior, priorIncl, count, order, orderBack, byRid;
    // The same steps reading a batch of rows (the batch size bound last, as parameter
    // key fields + 4).
    std::string firstMany, lastMany, nextMany, nextInclMany, priorMany;
    // Row ids only, as many as the batch parameter says after skipping as many as the next
    // parameter says: those of the key bound from the row id bound on, then those of the keys
    // after it; run in turn, a block of the position marks.
    std::vector<std::string> ridsFrom;
    // The key fields alone of the row with the row id bound first.
    std::string keyByRid;
    // Row ids of the order from either end, as many as :n says after skipping :skip.
    std::string orderSlice, orderBackSlice;
};

// One table file as seen through one database handle.
// The first value of a new table's count of other programs' commits.
uint64_t NewOthersGeneration();

struct Table {
    Database* db = nullptr;
    sqlite3* conn = nullptr;  // the handle's connection, or a private one
    bool privateConn = false;
    std::string schema;  // attached name
    std::string path;    // canonical
    uint64_t device = 0, inode = 0;  // the file attached; a replaced file is attached anew
    // The file's keys in the lock file, fixed when it is attached: the locks taken under them
    // are given up under them.
    TableKey useKey, rowKey;
    std::vector<FieldInfo> fields;
    std::vector<IndexInfo> indexes;
    uint32_t recordSize = 0;
    bool hasAutoInc = false;
    int cursors = 0;
    uint64_t lastUse = 0;  // the handle's useClock at the table's last use by a cursor
    uint64_t changeGen = 1;
    // Moves only when another connection (another program) has committed to the file; starts
    // at a value no earlier table of this process had, so a table opened again never repeats
    // a number read of the one before.
    uint64_t othersGen = NewOthersGeneration();
    int64_t dataVersion = -1;
    // The database's transaction in which dataVersion was last read (0: outside one), and
    // the kept statement that reads it.
    uint64_t stampedInTransaction = 0;
    sqlite3_stmt* versionStatement = nullptr;
    // The file's commit stamp (header bytes 24..39, which every commit of a rollback journal
    // rewrites) as it stood when dataVersion was last read under SQLite's read lock. While the
    // bytes are the same nobody has committed since, and the version need not be read again.
    // Only on local file systems, where every process sees one page cache.
    sqlite3_file* file = nullptr;
    bool localFile = false;
    bool commitStampKnown = false;
    unsigned char commitStamp[16] = {};
    int64_t schemaVersion = -1;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    // The row insert, one of `statements`, kept at hand: an import inserts rows one after the
    // other and would otherwise build and look up its text every time.
    sqlite3_stmt* insertStatement = nullptr;
    // Cursor SQL by index and range shape; dropped whenever the schema is read again.
    std::unordered_map<std::string, std::shared_ptr<const CursorSql>> cursorSql;
    std::map<int, OrderCache> orders;  // by index id, -1 = physical order
    bool orderTable = false;           // the file has the tables of position marks
    std::map<int, OrderMarks> marks;   // by index id, -1 = physical order
    // The indexes with kept marks, as read inside the handle's transaction with this serial.
    std::vector<int> markedIndexes;
    uint64_t markedInTransaction = 0;
    // Rows read ahead of a walk by sequence numbers, by row id, valid for one stamp: a walk
    // reads them a batch at a time instead of one query (and one file lock) per row.
    struct KeptRow {
        std::vector<Value> row;
        uint64_t blank = 0;
    };
    std::unordered_map<int64_t, KeptRow> rowsAhead;
    uint64_t rowsAheadStamp = ~0ull;
    uint64_t countStamp = ~0ull;
    uint32_t count = 0;
    bool rowCounter = false;  // the file keeps its number of rows (table _count)
    int64_t pendingRows = 0;  // rows the open transaction added (less removed), not yet in _count
    uint32_t transactionWrites = 0;  // rows the open transaction wrote (see OrdersTakeWrite)
    // The kept number of rows was found right when the file was opened on this connection (the
    // connection's data version then): while no other connection has committed since, every
    // change was this connection's own, which keeps the number, and closing may vouch for it.
    bool countVouched = false;
    int64_t vouchedVersion = -1;

    ~Table();
    sqlite3_stmt* Prepare(const std::string& sql);
    void FinalizeAll();
    DbiResult LoadSchema();
    // Recounts the rows where the number the file keeps disagrees with them.
    DbiResult CheckRowCount();
    // Before the file is let go: where the kept number of rows is vouched for, the file records
    // that it was closed cleanly with it, so that the next open need not count the rows.
    void RecordCleanClose();
    // Notices writes of other connections; returns the current change generation.
    uint64_t Stamp();
    // Finds the table's file under SQLite and whether its commit stamp can be read unlocked.
    void WatchFile();
    void Touch() { ++changeGen; }
    const IndexInfo* FindIndex(const char* name, uint16_t id, bool byNameOnly) const;
    std::string ColumnList() const;  // "rid, _blank, f1, ..."
};

struct Database {
    sqlite3* conn = nullptr;
    std::string scratchPath;
    std::map<std::string, std::unique_ptr<Table>> tables;  // by canonical path
    std::set<Cursor*> cursors;
    int attachCounter = 0;
    uint64_t useClock = 0;  // counts uses of the handle's tables (Table::lastUse)
    // Rows the connection had changed when the transaction began, and the use clock then.
    int64_t changesAtBegin = 0;
    uint64_t useAtBegin = 0;
    // The transaction could not be taken up again after a table joined it: every write is
    // refused until it ends, and it cannot commit.
    bool transactionLost = false;
    bool inTransaction = false;
    DbiTranHandle transactionId = 0;
    uint64_t transactionSerial = 0;  // counts every transaction begun on the connection
    // A read transaction of the connection held across statements (DbiHoldReads); every
    // write, transaction, attach or detach ends it first.
    bool readsHeld = false;
    void EndReadHold();

    // The table of a file, attached on first use. Fails with kDbiNoSuchTable or
    // kDbiNotOurTable.
    DbiResult Acquire(const std::string& path, Table** table);
    // Detaches tables no cursor uses (never inside a transaction).
    void ReleaseIdle(const std::string& onlyPath = {});
    // Lets the memory maps of the open tables' files go (outside a transaction); the next read
    // of a table maps what it needs again.
    void UnmapFiles();
    // Before a transaction: tables on connections of their own join the handle's connection,
    // so that the transaction spans them: where it has room (idle tables let go first), else in
    // place of a table used longer ago, which goes to a connection of its own.
    void GatherTables();
    // Moves a table between the handle's connection and one of its own (outside a
    // transaction); false, with the table where it was, when that cannot be done.
    bool MoveTable(Table& t, bool shared);
    // Inside a transaction that has changed nothing yet: a table on a connection of its own
    // joins it (the transaction is begun again around the attach). False, with the table
    // left apart, where the transaction has written or another program changed a file read in
    // it meanwhile.
    bool JoinTransaction(Table& t);
    // Attaches a table's file to the handle's connection under a new schema name.
    DbiResult AttachShared(Table& t);
    // The journal, sync and cache settings every table file gets on its connection.
    DbiResult SetFileModes(Table& t);
    // Files attached to the connection, as SQLite counts them (main and temp aside).
    int AttachedCount();
    // Moves the connection's scratch main file (and so a commit's super-journal) into the
    // directory of a table about to join, while no table is attached (Scratch.cpp).
    void PlaceScratchBeside(const std::string& tablePath);
    // Detaches a schema; one SQLite refuses now is tried again by the next ReleaseIdle.
    void Detach(const std::string& schema);
    // Schemas whose detach SQLite refused: gone from `tables`, still attached.
    std::vector<std::string> leftAttached;
    DbiResult Exec(const std::string& sql, sqlite3* conn = nullptr);
    // Commits the connection's transaction, or rolls it back when the commit fails; the files
    // it holds without having changed them are left out of the commit (EngineCore.cpp).
    DbiResult Commit();
    // Files whose journal mode a commit could not set back: no write runs until it is.
    std::vector<std::string> journalsInMemory;
    DbiResult JournalsOnDisk();
};

// Where a cursor stands: before the first row, after the last, on a row, or in the gap just
// before the place of a key (after a seek or a delete).
struct Position {
    enum Kind : uint8_t { Bof, Eof, On, Before } kind = Bof;
    std::vector<Value> key;  // the current index's key values
    int64_t rid = 0;
};

struct Blob {
    bool writable = false;
    std::string data;
};

struct Cursor {
    enum Kind : uint8_t { TableCursor, ConfigList } kind = TableCursor;
    Database* db = nullptr;
    Table* table = nullptr;
    bool readOnly = false;
    bool xlt = false;
    int indexId = -1;  // -1: physical order
    DbiIndexDesc index{};
    bool ranged = false;
    bool hasLow = false, hasHigh = false, lowIncl = true, highIncl = true;
    Value low, high;
    Position pos;
    std::set<int64_t> locks;
    // Locks of rows this cursor changed or deleted inside the open transaction: kept until the
    // transaction ends, so that another program cannot lock and read the old row before the
    // change is committed (and then write over it).
    std::set<int64_t> locksToTranEnd;
    std::map<std::pair<const void*, uint16_t>, Blob> blobs;
    OrderCache rangeOrder;  // ranged cursors keep their own
    // The last row read, reused while nothing changed.
    uint64_t rowStamp = ~0ull;
    int64_t rowRid = 0;
    uint32_t lastSeqNo = 0;  // the last position set by number, to tell a walk
    uint32_t walkLength = 0;  // positions set one after the other up to lastSeqNo
    // Rows the last step's query read past the row it stepped to, in its direction: the next
    // steps take them while the cursor stands on the row they follow and nothing changed.
    std::vector<std::pair<int64_t, Table::KeptRow>> ahead;
    size_t aheadNext = 0;
    int64_t aheadAfter = 0;
    uint64_t aheadStamp = ~0ull;
    bool aheadForward = true;
    bool aheadAtEnd = false;  // the query read to the end of the order
    uint32_t aheadBatch = 0;
    void DropAhead() {
        ahead.clear();
        aheadNext = 0;
        aheadStamp = ~0ull;
        aheadBatch = 0;
    }
    std::vector<Value> row;
    uint64_t rowBlank = 0;
    // The row ids of the rows the last scan read, in the order it handed them on, and the
    // table's change stamp they hold for (~0: none to go back to).
    std::vector<int64_t> scanRids;
    uint64_t scanStamp = ~0ull;
    // The rows the last DbiReadScanRows read whole (the first scanKeptCount; `taken` once the
    // cursor went to one): the rows of a batch go into the storage of the rows of the batch
    // before, whose values the cursor took in their turn.
    struct ScanKept {
        int64_t rid = 0;
        bool taken = false;
        Table::KeptRow kept;
    };
    std::vector<ScanKept> scanKept;
    size_t scanKeptCount = 0;
    // Another index or range orders the rows anew: the last scan's rows are not to be gone back to.
    void DropScan() {
        scanRids.clear();
        scanStamp = ~0ull;
        scanKeptCount = 0;
    }
    // SQL of the current index and range, built once per table for each index and range
    // shape and shared by the cursors that use it.
    std::shared_ptr<const CursorSql> sql;
    // Configuration rows.
    std::vector<DbiCfgDesc> cfgRows;
    size_t cfgNext = 0;
};

// ---- record buffers -----------------------------------------------------------------------
// [0,4) magic, [4,8) field count, [8,16) row id the buffer was read from (0 = new),
// [16,24) blank bits, then the fields at their offsets.
inline constexpr uint32_t kRecMagic = 0x52454342;  // "BCER"
inline constexpr uint32_t kRecHeader = 24;

void LayoutFields(std::vector<FieldInfo>& fields, uint32_t* recordSize);

// Engine-wide state.
struct Engine {
    bool initialized = false;
    std::string privateDir;
    std::string netDir;
    std::string userName;
    std::string configFile;
    LockRegistry locks;
    FolderControl folders;
    std::set<Database*> databases;
    std::set<Cursor*> configCursors;
    bool budgetSet = false;  // the engine set SQLite's soft heap limit (see kCacheBudgetBytes)
    // SQLite's progress calls since the current engine call began: one call that never ends
    // (a file another program wrote) is given up as damaged.
    uint64_t progressCalls = 0;
};
Engine& TheEngine();
// Sets SQLite's soft heap limit to kCacheBudgetBytes while a database of the engine has a
// transaction open, and takes it away when none has; called wherever one begins or ends.
void KeepWriteBudget();

std::string CanonicalPath(const char* path);
// The path a table is opened and worked on by: canonical, and a symbolic link to the file
// followed, so that the file is attached under its own name (a connection of the engine never
// follows a link) and is one table whatever name reached it. Deleting, making or copying a
// table works on the name given.
std::string TablePathOf(const char* path);
int CollateNoCase(void*, int la, const void* a, int lb, const void* b);
DbiResult MapSqlite(int rc, sqlite3* conn, const std::string& table);
// Opens a table file (or makes it, with the mode NewFileMode gives) on a connection of its own,
// set up to read it as data only: no trusted schema, no statement without end.
DbiResult OpenPrivateConnection(const std::string& path, bool create, sqlite3** conn);
// kDbiPathTooLong, with the length and the limit, for a path longer than `most` bytes (the
// storage layer would only say that it cannot open it); kDbiOk otherwise.
DbiResult CheckPathLength(const std::string& path, size_t most);
// The mode of a file the engine makes: the account's alone, or its group's too in a directory
// with the set-group-id bit.
mode_t NewFileMode(const std::string& path);
DbiResult ReadConfigList(const std::string& file, const std::string& nodePath,
                         std::vector<DbiCfgDesc>* rows);
std::string DefaultUserName();
// A new scratch main file for a connection in `dir`, after clearing away those of processes
// of this machine that died (Scratch.cpp).
DbiResult OpenScratch(const std::string& dir, std::string* path, sqlite3** conn);
void ClearDeadScratch(const std::string& dir);
// What crashed processes left beside a table about to be opened: an empty journal of the
// table no writer holds, and the scratch files of dead processes in its directory.
void ClearLeftovers(const std::string& tablePath);

// How long a statement waits for another program's lock on a file, counting only the time no
// other program at work holds the turn (a transaction).
inline constexpr int kBusyWaitMs = 10000;
// Turns on the table files between programs (Turns.cpp). A statement that finds a file locked
// by another program waits for it, and says so in the lock registry while it waits; a
// transaction about to begin first lets every such waiter have its turn, so that a program
// that writes group after group never keeps another one out.
void WaitWhenBusy(sqlite3* conn);
void YieldToWaiters();
// Begins a write transaction on every file of the connection, or on none: SQLite takes the
// files' write locks one after the other, and a begin that waited for one file while holding
// those before it could wait for a program that waits for those in turn (its files attached in
// another order), until one of them gives up. A begin that finds a file taken lets go of all
// of them and waits holding nothing, as a statement waits, before it tries again. SQLite's
// result code.
int BeginWriting(sqlite3* conn);
// Ends, at the end of an engine call, the wait the call said it was in.
class CallScope {
public:
    CallScope() {
        ++s_depth;
        ++t_depth;
    }
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    // Whether this thread is inside an engine call (a visit of a scan calls out from one).
    static bool ThisThreadInside() { return t_depth > 0; }

private:
    static int s_depth;
    static thread_local int t_depth;
};
// SQLite's memory while the engine writes: from the start of a transaction of any of its
// databases to the end of the last one, SQLite keeps all its memory together to this (its soft
// heap limit, unless the program set one of its own). The page caches of every file then take
// their least used pages for new ones instead of growing, and a transaction's changed pages past
// it go to the file before the commit, so a long write (an import of any size) holds no more
// than this however many files it writes. Outside the engine's transactions the process is left
// as it was (a program's own use of SQLite is not held to the engine's budget). It leaves room
// for each of the files a transaction writes (a contact and its telephone numbers, user fields
// and category links, the lookup tables) to fill its own cache of kFileCacheBytes, which then
// writes its changed pages out a cache at a time, one journal sync for many pages. Near the
// limit SQLite empties every cache of its unchanged pages at each allocation, and a cache then
// writes out a changed page, and syncs its journal, for nearly every page it changes: a large
// database's run of writes (records deleted in groups, say) took several times as long.
inline constexpr int64_t kCacheBudgetBytes = int64_t(64) << 20;
// The page cache of one file. Reads go through the mapped file and need little of it.
inline constexpr int64_t kFileCacheBytes = int64_t(8) << 20;
// The most of a table file that is read through a memory map.
inline constexpr int64_t kMapBytes = int64_t(256) << 20;

inline constexpr int32_t kAppId = 0x4F54564E;  // marks a file as one of our tables
inline constexpr int kFormatVersion = 1;

}  // namespace eng
