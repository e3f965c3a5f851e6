#pragma once
// The Delete Selections job: deletes the records of the selected rows one per step, from the
// bottom of the list to the top, so that deleting a row never moves the rows still to visit.
// A record that cannot be deleted (another user holds it) keeps its row, stays selected and
// is remembered, so that the user can be told how many were left.
//
// Each record is locked, then deleted with its telephone numbers, user fields and category
// links. The deletes are written in groups (AWriteGroup), each one transaction: a transaction
// per record would sync the disk several times for every record. A group's rows leave the list
// once the group is committed, all in one pass; a group that cannot be committed leaves its
// records and rows as they were (they count as not deleted) and ends the run. The run's end,
// a Cancel between steps (Finish) and the destruction of the job commit the group in flight,
// so that every record deleted so far stays deleted.
#include <memory>
#include <vector>

class ADatabase;
class ADatabaseListBox;
class AWriteGroup;

class AStepJob {
public:
    virtual ~AStepJob() = default;
    // Prepares the run; false when there is nothing to do.
    virtual bool Start() = 0;
    // One step; false when the job is finished.
    virtual bool Step() = 0;
    // Progress in percent (0-100).
    virtual int GetPercent() const = 0;
};

class ADeleteSelectionsJob : public AStepJob {
public:
    ADeleteSelectionsJob(ADatabase& database, ADatabaseListBox& list);
    // Finishes the run.
    ~ADeleteSelectionsJob() override;
    ADeleteSelectionsJob(const ADeleteSelectionsJob&) = delete;
    ADeleteSelectionsJob& operator=(const ADeleteSelectionsJob&) = delete;

    bool Start() override;
    bool Step() override;
    int GetPercent() const override;
    // Commits the group in flight and takes its rows out of the list (a run stopped between
    // steps); false when that commit failed.
    bool Finish();

    int GetToDelete() const { return m_toDelete; }
    int GetProcessed() const { return m_processed; }
    // Records deleted, as far as their groups were committed.
    int GetDeleted() const { return m_deleted; }
    // Ids of the records that could not be deleted.
    const std::vector<double>& GetFailedIds() const { return m_failed; }
    // The groups of the run (tests make them smaller).
    AWriteGroup& WriteGroup() { return *m_group; }

private:
    // After the group's Wrote or End (`ok` its answer): a group committed takes its rows out of
    // the list; one lost leaves them, its records count as not deleted, and the run ends.
    bool GroupGoesOn(bool ok);
    void GroupKept();

    ADatabase& m_database;
    ADatabaseListBox& m_list;
    std::unique_ptr<AWriteGroup> m_group;
    int m_toDelete = 0;
    int m_processed = 0;
    int m_deleted = 0;
    int m_row = -1;
    bool m_stopped = false;
    std::vector<double> m_failed;
    // The rows and records of the group in flight.
    std::vector<int> m_groupRows;
    std::vector<double> m_groupIds;
};
