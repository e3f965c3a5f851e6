// When the List window's and the document's commands are enabled, as tables of cases.
#include <gtest/gtest.h>

#include "database/AUserRights.h"
#include "phonebook/AListCommands.h"

namespace {

// Checks, case by case, which commands are enabled for a given window or document state and a
// given user, and which ranges the Select Range rule accepts. The command tests pass an id, a
// state and the rights built here to one function and compare its answer with the table. Rights
// starts from full rights and then takes away: read-only if asked, and one feature by number,
// where -1 takes none. SetAll therefore has to come first.
AUserRights Rights(bool readOnly, int missingFeature = -1) {
    AUserRights r;
    r.SetAll();
    if (readOnly) r.SetReadOnly(true);
    if (missingFeature >= 0) r.SetFeature(missingFeature, 0);
    return r;
}

TEST(ListCommandsTest, MenuEnabling) {
    // The members stand in the order database open, row count, selected count, records on the
    // clipboard.
    AListCommandState none;                               // no database
    AListCommandState empty{true, 0, 0, false};           // database, no rows
    AListCommandState rows{true, 5, 0, false};            // rows, nothing selected
    AListCommandState sel{true, 5, 2, false};             // two selected
    AListCommandState clip{true, 5, 2, true};             // records on the clipboard
    // A command can be refused by the state, by a missing feature or, if it writes, by a read-only
    // user. Deleting shows all three: with two of five rows selected it is enabled, and it goes
    // off with nothing selected, without feature 46, or for a read-only user. Copying also needs a
    // selection but stays on for a read-only user.
    struct Case {
        int id;
        AListCommandState state;
        bool readOnly;
        int missing;
        bool enabled;
    } cases[] = {
        {kCmdListSelectRange, rows, false, -1, true},
        {kCmdListSelectRange, empty, false, -1, false},
        {kCmdListSelectRange, rows, false, 43, false},
        {kCmdListSelectAll, rows, true, -1, true},
        {kCmdListSelectAll, none, false, -1, false},
        {kCmdListSelectAll, rows, false, 44, false},
        {kCmdListDeselectAll, rows, false, -1, false},
        {kCmdListDeselectAll, sel, false, 45, false},
        {kCmdListDeselectAll, sel, false, -1, true},
        {kCmdListDeleteSelections, sel, false, -1, true},
        {kCmdListDeleteSelections, sel, true, -1, false},
        {kCmdListDeleteSelections, rows, false, -1, false},
        {kCmdListDeleteSelections, sel, false, 46, false},
        {kCmdListView, empty, true, -1, true},
        {kCmdListView, none, false, -1, false},
        {kCmdListView, empty, false, 38, false},
        {kCmdViewPendingCalls, empty, false, 39, false},
        {kCmdListLocate, empty, false, -1, true},
        {kCmdListLocate, empty, false, 50, false},
        {kCmdCopyRecords, sel, true, -1, true},
        {kCmdCopyRecords, rows, false, -1, false},
        {kCmdCopyRecords, sel, false, 41, false},
        {kCmdCopyAddresses, sel, true, -1, true},  // copying addresses writes nothing
        {kCmdCopyAddresses, rows, false, -1, false},
        {kCmdCopyAddresses, sel, false, 20, false},
        {kCmdPasteRecords, clip, false, -1, true},
        {kCmdPasteRecords, clip, true, -1, false},  // read only, even with records on the clipboard
        {kCmdPasteRecords, sel, false, -1, false},
        {kCmdPasteRecords, clip, false, 42, false},
    };
    // EXPECT lets the loop go on after a failure, so the message carries the id and rights to tell
    // which case failed.
    for (const Case& c : cases) {
        EXPECT_EQ(IsListCommandEnabled(c.id, c.state, Rights(c.readOnly, c.missing)), c.enabled)
            << c.id << " readOnly " << c.readOnly << " missing " << c.missing;
    }
}

TEST(ListCommandsTest, PopupEnabling) {
    AListCommandState all{true, 5, 5, false};
    AListCommandState sel{true, 5, 2, true};
    // Here Select All also looks at the selected count: five of five leaves nothing to add, so it
    // is off, while two of five keeps it on.
    struct Case {
        int id;
        AListCommandState state;
        bool readOnly;
        bool enabled;
    } cases[] = {
        {kCmdListSelectAll, all, false, false},  // everything already selected
        {kCmdListSelectAll, sel, false, true},
        {kCmdListDeleteSelections, sel, true, false},
        {kCmdPasteRecords, sel, true, false},
        {kCmdPasteRecords, sel, false, true},
        {kCmdListReplace, sel, true, false},
        {kCmdListAssignCategories, sel, true, false},
        {kCmdListReplace, sel, false, true},
        {kCmdListFind, sel, true, true},  // left as it is
    };
    // Rights gets no missing feature here, so only the state and read-only vary.
    for (const Case& c : cases)
        EXPECT_EQ(IsListPopupItemEnabled(c.id, c.state, Rights(c.readOnly)), c.enabled) << c.id;
}

TEST(DocCommandsTest, EnablingByRightsOpenDatabaseAndEntries) {
    // The members are database open, entries present, and whether a record window can be had; with
    // the last one false, kCmdDocRecordNew is off even though the database is open.
    ADocCommandState closed;
    ADocCommandState open{true, false, true};
    ADocCommandState full{true, true, true};
    // An open database is not enough for kCmdFilePrint, which turns on only once there are
    // entries. Labels can be printed with no database open at all, and envelopes are refused in
    // that same state when feature 10 is missing. Opening a file and the integrity test need
    // neither a database nor the right to write.
    struct Case {
        int id;
        ADocCommandState state;
        bool readOnly;
        int missing;
        bool enabled;
    } cases[] = {
        // A read-only user: the writing commands go, the reading ones stay.
        {kCmdFileNew, closed, true, -1, false},
        {kCmdFileSaveAs, open, true, -1, false},
        {kCmdFileDelete, closed, true, -1, false},
        {kCmdFileRebuildIndexes, closed, true, -1, false},
        {kCmdFileImport, open, true, -1, false},
        {kCmdFileRestore, open, true, -1, false},
        {kCmdDocRecordNew, open, true, -1, false},
        {kCmdFileExport, open, true, -1, true},
        {kCmdFileBackup, open, true, -1, true},
        {kCmdFileStatus, open, true, -1, true},
        // Features.
        {kCmdFileNew, closed, false, 1, false},
        {kCmdFileClose, open, false, 2, false},
        {kCmdFileExport, open, false, 12, false},
        {kCmdDocRecordNew, open, false, 51, false},
        // An open database, entries, a record window.
        {kCmdFileClose, closed, false, -1, false},
        {kCmdFileSaveAs, closed, false, -1, false},
        {kCmdFilePrint, open, false, -1, false},
        {kCmdFilePrint, full, false, -1, true},
        {kCmdFilePrintLabels, closed, false, -1, true},
        {kCmdFilePrintEnvelopes, closed, false, 10, false},
        {kCmdListView, closed, false, -1, false},
        {kCmdViewPendingCalls, open, false, 39, false},
        {kCmdDocRecordNew, {true, false, false}, false, -1, false},
        {kCmdIntegrityTest, closed, true, -1, true},
        {kCmdFileOpen, closed, true, -1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDocCommandEnabled(c.id, c.state, Rights(c.readOnly, c.missing)), c.enabled)
            << c.id << " readOnly " << c.readOnly << " missing " << c.missing;
}

}  // namespace

#include "phonebook/ASelectRange.h"

namespace {

TEST(SelectRangeRuleTest, OkNeedsBothNumbersInOrder) {
    // The ends are compared as numbers, not as text: "10" to "9" is refused and "2" to "10"
    // accepted, where comparing characters would give the opposite. Equal ends are a valid range
    // of one, and an empty end is refused on either side.
    struct Case {
        const char *from, *to;
        bool ok;
    } cases[] = {
        {"1", "250", true}, {"5", "5", true}, {"7", "5", false}, {"", "5", false}, {"1", "", false},
        {"10", "9", false}, {"2", "10", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSelectRangeAcceptable(c.from, c.to), c.ok) << c.from << "-" << c.to;
    // Only an empty text gives 0, which keeps "nothing typed" apart from a typed number: "0" and
    // "-4" are both raised to 1, the lowest row number.
    EXPECT_EQ(SelectRangeValue(""), 0);
    EXPECT_EQ(SelectRangeValue("0"), 1);
    EXPECT_EQ(SelectRangeValue("-4"), 1);
    EXPECT_EQ(SelectRangeValue("42"), 42);
}

}  // namespace
