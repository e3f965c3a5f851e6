#pragma once
// One source record into one new contact: each column's text goes to the database field its
// column is attached to (the field-name list holds the import field names, then "Phone: " and
// "Field: " names of the database's types); a column attached to nothing goes to the first
// note when `undefinedToNotes` is set and is dropped otherwise.
#include <chrono>
#include <cstdint>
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
// a transaction per record would sync the disk several times for every record. A group ends
// after kImportGroupTime, so other users wait for the database's write lock only briefly and a
// cancelled run keeps what it imported, or after kImportGroupRecords records or
// kImportGroupBytes of column text, which bound the copies the group keeps whatever the file
// holds. Every commit writes each changed page of the contact table's indexes twice (journal
// and file), and in a large database a group touches most of them: the fewer commits, the less
// of that. Nothing is lost to the grouping: a record the database refuses
// inside a group takes the group back, the records before it are written again one by one and
// the refused one is tried once more on its own; a group whose commit fails is written again
// the same way. The ids of the records go to `onAdded` once they are written for good.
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
    // A record of the open group, kept to write it again on its own: its columns' texts lie
    // end to end in m_heldText (one allocation for the group instead of one per column), and
    // its column codes are the group's list `codes` (a run hands the same list every time).
    struct HeldRecord {
        size_t firstColumn = 0;  // into m_heldEnds
        uint32_t columns = 0;
        uint32_t codes = 0;  // into m_heldCodes
        long id = 0;
    };
    void Hold(const std::vector<uint16_t>& codes, const std::vector<std::string>& columns, long id);
    void ClearHeld();
    // Writes the held records one by one in their own transactions; returns how many of them,
    // from the first refused one, were not written.
    long WriteSingly();
    void Added(long id);

    ADatabase& m_database;
    const MStringArray& m_names;
    bool m_undefinedToNotes;
    IdSink m_onAdded;
    std::vector<HeldRecord> m_held;
    std::string m_heldText;
    std::vector<size_t> m_heldEnds;  // end of each held column in m_heldText
    std::vector<std::vector<uint16_t>> m_heldCodes;
    bool m_inGroup = false;
    long m_lost = 0;
    std::chrono::steady_clock::time_point m_groupStart;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
};
