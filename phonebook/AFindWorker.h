#pragma once
// The find worker: searches the records of a List window for the text of a search
// specification, one record per step, so that a dialog can show its progress and let the user
// cancel between steps. Its scope is the whole database (in the view's order), the list's rows
// or only its selected rows; each matching record enters the result list as {0, row or
// position, record id}. Searching the list without making a new list shows the matches there
// as selections while the scan runs. A Find Next stops at the first match and leaves the
// specification's resume position just after it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/AFindSpec.h"
#include "engine/IdapiTypes.h"
#include "database/MRecord.h"
#include "phonebook/ADeleteSelectionsJob.h"

class ADatabase;
class ADatabaseListBox;
class ADBOrderList;
class ADetailSearch;
class ARecordKeyTable;

class AFindWorker : public AStepJob {
public:
    // The list's rows are changed only by the worker while it runs; `spec` receives the resume
    // position and count of a Find Next.
    AFindWorker(ADatabase& database, ADatabaseListBox& list, AFindSpec& spec, ADBOrderList& results);
    ~AFindWorker() override;

    bool Start() override;
    bool Step() override;
    int GetPercent() const override;

    // The processed count carried between Find Next steps.
    void SetProcessed(int count) { m_count = count; }
    int GetProcessed() const { return m_count; }
    // True when a step changed the selection of a row (the status line needs updating).
    bool SelectionChanged() const { return m_selectionChanged; }
    // True when the last step of a Find Next found its record.
    bool FoundNext() const { return m_foundNext; }
    // How many records a step of a whole-database scan takes (at least one); the default
    // keeps a step to a few milliseconds, so that progress and Cancel still show at once.
    void SetRunLength(int records) { m_runLength = records > 0 ? records : 1; }
    // True when a Find All over the whole database found records after another program
    // wrote contacts meanwhile: those are listed after the others, not at their places in the
    // view's order, and the result list is to be sorted (ADatabaseView::SortResultList).
    bool ResultsNeedSorting() const { return m_byId; }

private:
    bool Scope(uint16_t flag) const { return (m_spec.m_flags & flag) != 0; }
    // The candidate of the current position; 0 when it gives none. Moves the position past
    // rows that are passed over (and counts those that count).
    double PickCandidate(int& where);
    // Reads what the field code needs of record `id` into m_record. `scanRow` (0 or more) is
    // the record's row in the last scan, where the cursor goes back to it without a seek.
    bool Load(double id, int scanRow = -1);
    bool LoadOnce(double id, int scanRow);
    // One record: the body of a step.
    bool StepOne();
    // A whole-database find of a text that can only be in a few fields of the contact table
    // first reads those fields' stored values for a run of records and looks for the text in
    // them, so that only the records that may hold it are read and searched as usual (which
    // has the last word). Chooses those fields at the start; none when the search cannot be
    // told that way. A find in the whole record looks through the telephone numbers, user
    // fields and categories of every contact first (a few steps), then through the contact
    // table's texts, and reads the records that may hold the text in either.
    void PlanScan();
    bool StepDetails();
    // Reads the detail rows again, whole, when they changed since they were read; false when
    // that failed (the record by record walk then takes over).
    bool DetailsCurrent();
    bool StepScan();
    static void ScanVisit(void* context, uint32_t row, const DbiScanValue* values);
    // A Find All over the whole database walks the view's order only while nobody writes a
    // contact: a record another program moves in the order (a rename) would be met twice or
    // not at all. The ids of the records looked at are kept; once the contacts' change stamp
    // is not the one of the start, the records not looked at yet are taken in the order of
    // the ids, which no write moves, each once.
    bool OrderStillStands();
    bool StepById();
    void Found(int where, double id);

    bool m_guardOrder = false;
    uint64_t m_orderStamp = 0;
    std::vector<double> m_looked;   // ids of the records looked at in the view's order
    std::vector<double> m_runIds;   // ids of the run being scanned
    bool m_byId = false;
    std::unique_ptr<ARecordKeyTable> m_keys;
    bool m_keysStarted = false;

    // Each step's read hold takes and lets go of the files' locks once: a thousand records a
    // step keep that to a few calls per thousand records.
    int m_runLength = 1024;
    // A scan of the whole database walks the view's order with the database's cursor: it
    // stands on position m_walkPos (1-based; 0 when unknown), the record m_walkId, unless
    // somebody else moved it meanwhile.
    uint32_t m_walkPos = 0;
    double m_walkId = 0.0;
    // The scan by stored values: the id field first, then the fields looked at; the records of
    // the run that may match (their place in the run and id); the record last read by it.
    uint16_t m_scanFields[kDbiMaxScanFields] = {};
    uint16_t m_scanFieldCount = 0;
    std::vector<std::pair<uint32_t, double>> m_scanHits;
    std::vector<uint32_t> m_hitRows;
    std::string m_scanUpper;  // the looked-for text in ASCII capitals; empty when it is not ASCII
    double m_scanId = 0.0;
    std::unique_ptr<ADetailSearch> m_details;  // a whole-record find's, until read through
    bool m_detailsRead = false;
    bool m_detailsRetried = false;

    ADatabase& m_database;
    ADatabaseListBox& m_list;
    AFindSpec& m_spec;
    ADBOrderList& m_results;
    MRecord m_record;
    int m_position = 0;
    int m_count = 0;
    int m_total = 0;
    int m_end = 0;
    bool m_selectionChanged = false;
    bool m_foundNext = false;
};
