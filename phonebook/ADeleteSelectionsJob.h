#pragma once
// The Delete Selections job: deletes the records of the selected rows one per step, from the
// bottom of the list to the top, so that deleting a row never moves the rows still to visit.
// A record that cannot be deleted (another user holds it) keeps its row, stays selected and
// is remembered, so that the user can be told how many were left.
#include <vector>

class ADatabase;
class ADatabaseListBox;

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

    bool Start() override;
    bool Step() override;
    int GetPercent() const override;

    int GetToDelete() const { return m_toDelete; }
    int GetProcessed() const { return m_processed; }
    int GetDeleted() const { return m_deleted; }
    // Ids of the records that could not be deleted.
    const std::vector<double>& GetFailedIds() const { return m_failed; }

private:
    ADatabase& m_database;
    ADatabaseListBox& m_list;
    int m_toDelete = 0;
    int m_processed = 0;
    int m_deleted = 0;
    int m_row = -1;
    std::vector<double> m_failed;
};
