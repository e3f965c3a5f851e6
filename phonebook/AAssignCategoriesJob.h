#pragma once
// The Assign Categories run: adds category names to every record of the List window's current
// list, of its selected rows or of the whole database, one record per step. A record that
// already carries every name is neither locked nor written; the others are changed only while
// their lock is held, on their categories read after the lock was taken (another user's change
// made meanwhile stays), and only their links and record date are written; a record that
// another user holds is asked about, one deleted meanwhile passed over. The records are
// written in groups (AWriteGroup), each committed whole; the run's end, a Cancel and the
// destruction of the job commit the group in flight.
#include <cstdint>
#include <memory>
#include <vector>

#include "database/MRecord.h"
#include "foundation/MString.h"
#include "phonebook/ADeleteSelectionsJob.h"

class ADatabase;
class ADatabaseListBox;
class AWriteGroup;

class AAssignCategoriesJob : public AStepJob {
public:
    // The scopes, as in a search's flags.
    static constexpr uint16_t kEntireDatabase = 0x10;
    static constexpr uint16_t kCurrentList = 0x20;
    static constexpr uint16_t kSelections = 0x40;

    AAssignCategoriesJob(ADatabase& database, ADatabaseListBox& list, uint16_t scope,
                         std::vector<MString> categories);
    ~AAssignCategoriesJob() override;
    AAssignCategoriesJob(const AAssignCategoriesJob&) = delete;
    AAssignCategoriesJob& operator=(const AAssignCategoriesJob&) = delete;

    bool Start() override;
    bool Step() override;
    int GetPercent() const override;

    // False once the user answered Cancel at a lock question.
    bool IsRunning() const { return m_running; }
    int GetDone() const { return m_done; }
    int GetTotal() const { return m_total; }
    int GetSkipped() const { return m_skipped; }
    // Records changed, as far as their groups were committed.
    int GetChanged() const { return m_changed; }
    // Commits the group in flight (a run stopped between steps); false when it was lost, and
    // then the run counts as cancelled.
    bool EndWrites();
    AWriteGroup& WriteGroup() { return *m_group; }
    // The message about the records that could not be changed, when there were any.
    void ReportSkipped() const;

    // The lines of the categories edit, each trimmed of blanks at both ends, empty ones left out.
    static std::vector<MString> CategoriesFromLines(const char* text);

private:
    double NextId();
    // Reads the record's categories (and only them) into the record buffer.
    bool ReadCategories(double id);
    // Adds the names to the record read; true when that changed it.
    bool AddAll();
    // As in AReplaceJob: the changes of a group committed count, those of one lost are taken
    // back. False when the group was lost.
    bool GroupGoesOn(bool ok);

    ADatabase& m_database;
    ADatabaseListBox& m_list;
    uint16_t m_scope;
    std::vector<MString> m_categories;
    MRecord m_record;
    // The scope's records, taken when the run starts.
    std::vector<double> m_ids;
    int m_next = 0;
    int m_total = 0;
    int m_done = 0;
    int m_skipped = 0;
    int m_changed = 0;
    bool m_running = true;
    std::unique_ptr<AWriteGroup> m_group;
    int m_keptChanged = 0;  // as of the last group committed
};
