/*
 * Walks the tables of one database and gathers what is wrong into a single Outcome, which each
 * check receives by reference. Run sets the order: the files as a whole, then shared contact
 * numbers, then for each detail table its contacts followed by its types. Progress goes through
 * Continue, whose cancelled flag in the Outcome ends the current loop and keeps later loops from
 * reading a row. The two templates carry the detail checks and differ in their repair: one deletes
 * detail rows, the other adds lookup rows.
 */
#include "shell/ADatabaseAdmin.h"

#include <cstdio>
#include <iterator>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADetailTables.h"
#include "database/ReportBdeError.h"
#include "resources/ResourceData.h"
#include "resources/resource_ids.h"

namespace {

// The contact table's key cursor, telling a missing contact apart from a failed lookup: only
// a contact the engine says is not there may lose its detail rows.
class AContactKeys : public ARecordKeyTable {
public:
    using ARecordKeyTable::ARecordKeyTable;
    enum class Lookup { Found, Missing, Failed };
    // Searches by exact key for one contact id. An unready cursor or a refused transfer gives
    // Failed, which callers must not take for Missing.
    Lookup Find(double id) {
        if (!IsReady()) return Lookup::Failed;
        ClearFields();
        m_id = id;
        if (!TransferFields(false)) return Lookup::Failed;
        DbiResult r = DbiSetToKey(m_cursor, kDbiKeyEq, false, 0, 0, m_record);
        // Tested before Check, so that an absent contact gets its own answer instead of ending up
        // as Failed.
        if (r == kDbiRecordNotFound) return Lookup::Missing;
        return Check(7401, r) ? Lookup::Found : Lookup::Failed;
    }
};

DbiDbHandle Database() { return theDBEngine ? theDBEngine->GetDatabaseHandle() : nullptr; }

}  // namespace

// Without an onRow callback a run cannot be cancelled. The flag is set here and not cleared, so
// one refusal holds for the rest of the run.
bool AIntegrityTest::Continue(uint32_t done, uint32_t total, Outcome& outcome) {
    if (onRow && !onRow(done, total)) outcome.cancelled = true;
    return !outcome.cancelled;
}

// Progress here counts files, not rows: onRow sees 1 of 8 up to 8 of 8. A damaged file is noted
// and the loop goes on; only a cancel ends it early.
void AIntegrityTest::CheckTableFiles(Outcome& outcome) {
    if (onCheck) onCheck(IDS_CHECK_TABLE_FILES);
    const MString* paths[] = {&m_files->GetPath(),          &m_files->GetContactsPath(),  &m_files->GetPhonePath(),
                              &m_files->GetPhoneTypePath(), &m_files->GetFieldPath(),     &m_files->GetFieldTypePath(),
                              &m_files->GetCategoryLinkPath(), &m_files->GetCategoryPath()};
    const uint32_t total = uint32_t(std::size(paths));
    uint32_t done = 0;
    for (const MString* path : paths) {
        // A file that is missing is the rest of the test's to report, as it is now.
        if (DbiCheckTable(Database(), path->GetText()) == kDbiStorageError) {
            // The engine's findings whole: they may name more than its fixed room holds.
            outcome.damagedFiles.push_back({path->ToStdString(), EngineErrorDetail()});
        }
        if (!Continue(++done, total, outcome)) return;
    }
}

void AIntegrityTest::CheckContactNumbers(Outcome& outcome) {
    if (onCheck) onCheck(IDS_CHECK_CONTACT_NUMBERS);
    // The callback goes through Continue, so a stop asked for during this walk also reaches the
    // checks after it.
    const ASharedNumbers shared = CheckSharedContactNumbers(
        Database(), *m_files, m_fix, [&](uint32_t done, uint32_t total) { return Continue(done, total, outcome); });
    outcome.found += shared.shared;
    outcome.duplicates = shared.shared;
    outcome.renumbered = shared.renumbered;
}

template <typename Detail>
void AIntegrityTest::CheckContacts(int textId, Outcome& outcome) {
    if (onCheck) onCheck(textId);
    Detail detail(Database(), *m_files);
    AContactKeys contacts(Database(), *m_files);
    // A table that does not open ends this check with nothing counted.
    if (!detail.Open() || !contacts.Open()) return;
    const uint32_t total = detail.GetRecordCount();
    uint32_t done = 0;
    // The rows of one contact follow each other: one lookup serves them all.
    double lastId = 0;
    AContactKeys::Lookup last = AContactKeys::Lookup::Found;
    while (!outcome.cancelled) {
        if (!detail.Next()) break;
        // Zero marks that no lookup has been made yet, so the first row always makes one.
        if (lastId == 0 || detail.m_id != lastId) {
            lastId = detail.m_id;
            last = contacts.Find(lastId);
        }
        // A Failed lookup falls through like Found: the row stays and is not counted.
        if (last == AContactKeys::Lookup::Missing) {
            // Counted per row, not per contact: with repairs, three rows of one missing contact
            // add 3 to found, and to orphans as many as were really deleted.
            ++outcome.found;
            if (!m_fix) {
                ++outcome.orphans;
                return;
            }
            if (detail.Delete()) ++outcome.orphans;
        }
        if (!Continue(++done, total, outcome)) break;
    }
}

template <typename Detail, typename Lookup>
void AIntegrityTest::CheckTypes(int textId, Outcome& outcome) {
    if (onCheck) onCheck(textId);
    Detail detail(Database(), *m_files);
    Lookup lookup(Database(), *m_files);
    if (!detail.Open() || !lookup.Open()) return;
    const uint32_t total = detail.GetRecordCount();
    uint32_t done = 0;
    // A missing number is looked at once however many rows use it.
    int lastType = -1;
    const char* pattern = FindResourceString(IDS_ORPHAN_NAME);
    while (!outcome.cancelled) {
        if (!detail.Next()) break;
        // The lookup runs only when the type differs from the row before, so found grows per
        // change of type and not per row.
        if (detail.m_type != lastType) {
            lastType = detail.m_type;
            const bool missing = !lookup.SetRangeByType(detail.m_type) || lookup.GetRecordCount() == 0;
            if (missing) {
                ++outcome.found;
                if (!m_fix) {
                    ++outcome.orphans;
                    return;
                }
                char name[64];
                // With the fallback pattern, type 7 gives "orphan7". A longer text is cut to 63
                // characters and its end mark.
                std::snprintf(name, sizeof name, pattern ? pattern : "orphan%d", int(detail.m_type));
                if (lookup.WriteRow(detail.m_type, name)) ++outcome.orphans;
            }
        }
        if (!Continue(++done, total, outcome)) break;
    }
}

AIntegrityTest::Outcome AIntegrityTest::Run() {
    Outcome outcome;
    if (!m_files) return outcome;
    CheckTableFiles(outcome);
    if (outcome.cancelled) return outcome;
    CheckContactNumbers(outcome);
    // Contacts come before types for each table: with repairs, rows of missing contacts are
    // deleted first, so a type used by those rows alone gets no lookup row.
    CheckContacts<APhoneTable>(IDS_CHECK_PHONES, outcome);
    CheckTypes<APhoneTable, APhoneTypeTable>(IDS_CHECK_PHONE_TYPES, outcome);
    CheckContacts<AFieldTable>(IDS_CHECK_FIELDS, outcome);
    CheckTypes<AFieldTable, AFieldTypeTable>(IDS_CHECK_FIELD_TYPES, outcome);
    CheckContacts<ACategoryLinkTable>(IDS_CHECK_CATEGORIES, outcome);
    CheckTypes<ACategoryLinkTable, ACategoryTable>(IDS_CHECK_CATEGORY_TYPES, outcome);
    return outcome;
}
