#pragma once
// The Replace run: walks the records of the List window's scope (the list's rows, its selected
// rows or the whole database in the view's order), stops at each match of the search in a
// record's fields so that the user can replace it, skip it or replace everything, and writes
// each changed record back. A record is changed only while its lock is held, on a copy read
// after the lock was taken, so another user's change made meanwhile is never overwritten; a
// record that another user holds is asked about, and skipped when the user gives up on it.
#include <cstdint>
#include <memory>
#include <vector>

#include "database/AFindSpec.h"
#include "database/MRecord.h"
#include "foundation/MString.h"

class ADatabase;
class ADatabaseListBox;
class AWriteGroup;

// The record's name as the program's windows show it (the display name the program installs;
// "Last, First" without one).
MString RecordShownName(MRecord& record);

// The record ids of a run's scope (AFindSpec's scope flags): the list's rows (a caption row
// stands as 0), its selected rows, or every record of the database, each once whatever other
// programs write meanwhile, in the view's order (in the order of the ids when another program
// wrote a contact while they were read).
std::vector<double> ScopeRecordIds(ADatabase& database, ADatabaseListBox& list, uint16_t scope);
// The entire database's ids are read this many at a time, each run under a read hold.
inline constexpr uint32_t kScopeIdRun = 16384;

// Asks whether to try a record that another user holds again: IDYES, IDNO or IDCANCEL.
int AskLockedRecord(MRecord& record, ADatabase& database);

class AReplaceJob {
public:
    enum class State {
        Scanning,  // looking for the next record with a match
        AtMatch,   // a match is shown and waits for the user
        Done,      // the scan ran out (the summary is due)
        Cancelled  // the user cancelled, or a write failed
    };

    // `spec` is a Find Next search with one of the three scopes.
    AReplaceJob(ADatabase& database, ADatabaseListBox& list, const AFindSpec& spec, const char* replacement);
    // Commits what Replace All wrote.
    ~AReplaceJob();
    AReplaceJob(const AReplaceJob&) = delete;
    AReplaceJob& operator=(const AReplaceJob&) = delete;

    // Counts the scope; Scanning (or Done when the scope is empty).
    State Start();
    // One candidate of the scan: Scanning while more are to come, AtMatch when the candidate
    // has a match, Done at the end.
    State ScanStep();
    // The user skips the match: the next one in the record, else the scan goes on.
    State FindNext();
    // Replaces the match shown (asking about a lock another user holds), then looks for the
    // next match as FindNext does.
    State Replace();
    // Replace All: every further match is replaced without stopping. Its records are written
    // in groups (AWriteGroup); a replacement the user confirms is written on its own.
    void SetReplaceAll(bool on) { m_replaceAll = on; }
    bool IsReplaceAll() const { return m_replaceAll; }
    // Stops the run; what was written so far is kept.
    void Cancel();
    // The groups of Replace All (tests make them smaller).
    AWriteGroup& WriteGroup() { return *m_group; }
    State GetState() const { return m_state; }

    // The match shown.
    const MString& GetRecordName() const { return m_recordName; }
    const MString& GetFieldName() const { return m_fieldName; }
    const MString& GetFieldText() const { return m_fieldText; }
    // Byte offset and length of the match inside the field text (the whole text when the
    // search is negated).
    int GetMatchOffset() const { return m_matchOffset; }
    int GetMatchLength() const;

    int GetPercent() const;
    int GetProcessed() const { return m_processed; }
    int GetReplacements() const { return m_replacements; }
    int GetChangedRecords() const { return m_changedRecords; }
    int GetMatchesShown() const { return m_shown; }
    int GetSkipped() const { return m_skipped; }
    // Matches in fields the user may only read: left as they are.
    int GetFieldsKept() const { return m_fieldsKept; }
    // The counts above are of changes committed: a group that could not be committed is
    // taken back from them (and the run ends as cancelled).
    // The messages that end a run that was not cancelled, in the order they are shown.
    void ShowSummary() const;

private:
    bool Scope(uint16_t flag) const { return (m_spec.m_flags & flag) != 0; }
    double PickCandidate();
    bool ReadCurrent();
    // Looks for a match in the record from the field position and offset; AtMatch or, when
    // there is none, the record counts as processed and the scan goes on.
    State SeekMatch();
    State AfterMatch(int nextOffset, bool nextField);
    bool MatchStillThere();
    // Ends the group in flight with `commit`; a group lost takes its changes back from the
    // counts. False when the group was lost.
    bool EndGroup(bool commit = true);
    // After a group's commit: its changes count for good.
    void GroupKept();
    // After the group's Tick or Wrote (`ok` its answer): the changes of a group committed
    // count, those of a group lost are taken back. False when the group was lost.
    bool GroupGoesOn(bool ok);
    // The state the run stands in after a step; a run at its end commits its last group.
    State Conclude();
    State ReplaceMatch();

    ADatabase& m_database;
    ADatabaseListBox& m_list;
    AFindSpec m_spec;
    MString m_replacement;
    MRecord m_record;
    std::vector<double> m_ids;
    State m_state = State::Scanning;
    int m_position = 0;
    int m_total = 0;
    int m_processed = 0;
    int m_replacements = 0;
    int m_shown = 0;
    int m_changedRecords = 0;
    int m_skipped = 0;
    int m_fieldsKept = 0;
    int m_matchOffset = 0;
    int m_fieldPos = 0;
    double m_id = 0.0;
    double m_lastChangedId = 0.0;
    // The record tables' change stamps as they stood before the last read of m_record: equal
    // stamps once the record is locked mean the read under the lock would read the same.
    std::vector<uint64_t> m_readStamps;
    bool m_readStampsKnown = false;
    bool m_replaceAll = false;
    std::unique_ptr<AWriteGroup> m_group;
    // The counts as of the last group committed.
    int m_keptReplacements = 0;
    int m_keptChangedRecords = 0;
    MString m_recordName, m_fieldName, m_fieldText;
};
