#pragma once
// One source record into one new contact: each column's text goes to the database field its
// column is attached to (the field-name list holds the import field names, then "Phone: " and
// "Field: " names of the database's types); a column attached to nothing goes to the first
// note when `undefinedToNotes` is set and is dropped otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ADatabase;
class MStringArray;

inline constexpr uint16_t kImportColumnUnattached = 0xFFFF;

// 1 when the record was added (its id, as a whole number, in *newId) and also when every
// column was empty (nothing added, *newId 0); 0 when the database refused it.
int ImportRecord(long* newId, const std::vector<uint16_t>& codes, const std::vector<std::string>& columns,
                 const MStringArray& names, ADatabase& database, bool undefinedToNotes);

// The records of an import run written in groups, each group in one transaction (bulk mode):
// a transaction per record would sync the disk several times for every record. A group would
// end after kImportGroupTime, or after kImportGroupRecords records or kImportGroupBytes of
// column text, so that other users wait for the database's write lock only briefly; where it
// would end while no other program works in the network control directory, nobody waits for it
// and it goes on (asked about again after as long). Every commit writes each changed page of the
// contact table's indexes twice (journal and file), and a group touches more of them the larger
// the database is: groups that end without need would make every record cost more the larger
// the database, one group for a run alone does not. The run's end and a Cancel commit the group
// in flight, so that a cancelled run keeps what it imported. Nothing is lost to the grouping: a
// record the database refuses inside a group takes the group back, the records before it are
// written again in groups of the bounds above (a group among them that does not land, from its
// first record on, one by one) and the refused one is tried once more on its own; a group whose
// commit fails is written again the same way. The copies for that lie in a scratch file in the
// temporary directory, not in memory, so that what a run holds does not grow with its groups;
// where no scratch file can be made or written, the group is written at once and the record
// goes in a transaction of its own. The ids of the records go to `onAdded` once they are
// written for good.
inline constexpr size_t kImportGroupRecords = 20000;
inline constexpr size_t kImportGroupBytes = 16u << 20;
inline constexpr std::chrono::milliseconds kImportGroupTime{1000};

class AImportBatch {
public:
    using IdSink = std::function<void(long id)>;

    AImportBatch(ADatabase& database, const MStringArray& names, bool undefinedToNotes, IdSink onAdded = {});
    // Writes the open group.
    ~AImportBatch();
    AImportBatch(const AImportBatch&) = delete;
    AImportBatch& operator=(const AImportBatch&) = delete;

    // ImportRecord for one source record: 1 when it is (or will be) written, 0 when the
    // database refused a record; then every record before the refused one is written and
    // LastLost() says how many of the last records handed here, this one included, were not.
    int Add(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns);
    long LastLost() const { return m_lost; }
    // Writes the open group: 0 when every record was written, else how many of the last
    // records handed to Add were not (counted from the first one the database refused).
    long Finish();
    // Where a group's age is read (the steady clock unless set). A test sets a clock it moves
    // by hand, so that where a group ends depends on the records alone, not on how fast the
    // machine wrote them.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

private:
    // Writes the record's copy after the group's others: the index of its column codes in
    // m_heldCodes (a run hands the same list every time) and its columns, each with its
    // length. False when the copy could not be written whole.
    bool Hold(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns);
    void ClearHeld();
    // Writes the held records again, in groups of the bounds, a group that does not land one by
    // one in their own transactions; returns how many of them, from the first refused one (or
    // the first whose copy cannot be read back), were not written.
    long WriteAgain();
    // Whether the group in flight has reached its bounds and somebody may be waiting for it.
    bool GroupDue();
    // A record outside any group, in a transaction of its own.
    int AddAlone(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns);
    void Added(long id);

    ADatabase& m_database;
    const MStringArray& m_names;
    bool m_undefinedToNotes;
    IdSink m_onAdded;
    std::FILE* m_heldFile = nullptr;  // made at the first group
    size_t m_heldRecords = 0;
    uint64_t m_heldBytes = 0;  // of the copies in m_heldFile, from its start
    uint64_t m_heldText = 0;   // column text among them
    std::vector<std::vector<uint16_t>> m_heldCodes;
    // The ids the group's records were given, as runs of consecutive ids (first, count).
    std::vector<std::pair<long, long>> m_heldIds;
    bool m_inGroup = false;
    long m_lost = 0;
    // Where the group's bounds count from: its start, or the last time it went on.
    std::chrono::steady_clock::time_point m_groupStart;
    size_t m_boundRecords = 0;
    uint64_t m_boundText = 0;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
};
