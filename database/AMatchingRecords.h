#pragma once
// AMatchingRecords: the stored contacts of a database by their names and company, for a run
// that looks for the matching contact of many records one after the other (a restore that
// replaces or ignores matching records). The contacts are read once, in one pass over the
// contact table, and each look then costs about the same whatever the number of namesakes:
// ADatabase::FindMatchingRecord walks every contact of the record's names, which over a run
// grows as the square of them.
//
// A match is what ADatabase::FindMatchingRecord finds: a contact whose last, first and middle
// name and company equal the record's as MRecord::CompareName compares them (letters folded
// beyond ASCII, as the name order folds them); of several, one stored with the record's date,
// else the first in name order (equal names stand there by id). Unlike it, a run finds only
// contacts that were stored before it began and that it has not taken (Take): a record the run
// writes is never found by a later record of the run, nor is a contact that answered an earlier
// one when the run takes it, so that of a backup's two copies of one contact neither is written
// over the other.
//
// The run tells of its own writes; when anybody else has written a contact since the last look,
// the contacts are read again. A match is read once more before it is given: a
// contact changed or deleted meanwhile is never given for one it no longer matches.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ADatabase;
class ARecordTable;
class MRecord;
struct DbiScanValue;

class AMatchingRecords {
public:
    explicit AMatchingRecords(ADatabase& database);
    ~AMatchingRecords();
    AMatchingRecords(const AMatchingRecords&) = delete;
    AMatchingRecords& operator=(const AMatchingRecords&) = delete;

    // The id of the contact matching `record`, 0 when none (also when the contacts cannot be
    // read); `sameDate`, when given, is set to 1 when the contact's record date is the record's.
    double Find(MRecord& record, int* sameDate);
    // Contact `id` answered a record of the run, or the run wrote it: it is not found again.
    void Take(double id);
    // Called around each write of the run (an add, a replace, a commit): what changes between
    // the two is the run's own doing; what anybody else wrote before has the contacts read again
    // at the next look. (A commit of another program in the very moment between this program's
    // commit and Wrote is taken for the run's own: a contact it stored is then not found, and a
    // record that matches it is added beside it.)
    void WillWrite();
    void Wrote();
    // How much the run has taken so far, for DropSince.
    size_t Mark() const { return m_taken.size(); }
    // The run's writes since `mark` were undone (a transaction that did not land): what it took
    // since is given back, and the contacts are read again at the next look.
    void DropSince(size_t mark);

private:
    struct Entry {
        uint64_t key;  // the folded names and company, hashed
        double id;
        int32_t date;
    };
    // Contacts not yet taken, in one of the two orders: each position leads to the first
    // position from it on whose contact is still there.
    struct Order {
        std::vector<uint32_t> entries;  // entry numbers in the order
        std::vector<uint32_t> rank;     // entry number -> its position in the order
        std::vector<uint32_t> next;     // position -> a position at or after it, itself when there
        uint32_t FirstFrom(uint32_t position);
        void Remove(uint32_t entry);
    };
    bool IsCurrent();
    bool Build();
    static void Visit(void* context, uint32_t row, const DbiScanValue* values);
    void Add(MRecord& stored);
    void Take(double id, bool note);
    void Remove(uint32_t entry);
    // The first contact still there of the key (and of the date, when `byDate`); -1 when none.
    long First(uint64_t key, int32_t date, bool byDate);

    ADatabase& m_database;
    std::unique_ptr<ARecordTable> m_table;
    std::unique_ptr<ARecordTable> m_image;  // turns scanned values into a record
    std::unique_ptr<MRecord> m_scratch;
    std::vector<Entry> m_entries;  // by id
    Order m_byDate;                // by key, date, id
    Order m_byKey;                 // by key, id
    std::vector<double> m_taken;   // as the run took them
    bool m_built = false;
    bool m_stale = false;  // read the contacts again at the next look
    bool m_stampKnown = false;
    uint64_t m_stamp = 0;
};
