// The Record window's logic on a real phone database: pages with field rights, the edit cycle
// (lock at the first change, the save question, blank records, insert and update, the List
// window told), the record commands, and the telephone and user-field rows.
#include <gtest/gtest.h>

#include <ctime>
#include <utility>

#include "database/ADBTable.h"
#include "database/ADetailTables.h"
#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "phonebook/APhonebookSettings.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "resources/ResourceData.h"
#include "tests/phonebook/RecordViewTestSupport.h"
#include "tests/support/TamperTable.h"

namespace {

std::string Text(ARecordView& v, int id) { return v.GetPage().GetText(id).GetText(); }

TEST_F(RecordViewTest, BindingShowsTheFirstLineAndSwitchingPagesKeepsTypedValues) {
    view.BindDocument(doc.get());
    EXPECT_EQ(view.GetShownPage(), kPageMain);
    EXPECT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_EQ(Text(view, IDC_REC_LAST_NAME), "Berg");
    EXPECT_EQ(host.caption, "Record - Bo Berg");
    // The layout's texts of the name edits became their grey descriptions.
    EXPECT_EQ(std::string(view.GetPage().Find(IDC_REC_FIRST_NAME)->description.GetText()), "First");
    EXPECT_EQ(view.GetPage().Find(IDC_REC_ZIP)->limit, 10);

    // A change locks the stored record at once; the value survives page switches.
    Type(IDC_REC_CITY, "Shelbyville");
    EXPECT_EQ(view.GetEditMode(), 2);
    EXPECT_TRUE(RecordDb().IsLocked());
    EXPECT_EQ(host.caption, "Edit - Bo Berg");
    for (int command : {kCmdPageSecondAddress, kCmdPagePhones, kCmdPageFields, kCmdPageFirstNotes,
                        kCmdPageSecondNotes, kCmdPageThirdAddress, kCmdPageMain}) {
        ASSERT_TRUE(view.OnCommand(command)) << command;
        EXPECT_EQ(view.GetShownPage(), CommandPage(command));
        EXPECT_TRUE(view.IsCommandChecked(command));
    }
    EXPECT_EQ(Text(view, IDC_REC_CITY), "Shelbyville");
    EXPECT_EQ(Text(view, IDC_REC_ZIP), "62701");

    // Save writes under the lock, lets it go and shows the stored record again.
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_TRUE(prompt.Requests().empty());
    EXPECT_FALSE(RecordDb().IsLocked());
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_EQ(std::string(Stored(bergId)->GetCity(0)), "Shelbyville");
    EXPECT_EQ(doc->events.back(), "written " + std::to_string(static_cast<int>(bergId)));
    // The rest of the record came through untouched.
    auto stored = Stored(bergId);
    EXPECT_EQ(stored->GetPhoneCount(), 1);
    EXPECT_EQ(std::string(stored->GetFirstNote()), "Call back");
    EXPECT_EQ(stored->GetCategoryCount(), 1);
}

// A contact whose notes cannot be read is not shown as if it were a new record without a word:
// the window says once that the record is damaged, whichever way it was asked for (from the
// List window or by stepping onto it), and then offers a new record. A record that is gone
// is passed over in silence.
TEST_F(RecordViewTest, ARecordThatCannotBeReadWholeIsNamedDamagedOnce) {
    const struct {
        const char* last;  // sorts between Berg and Lee
        const char* sql;   // on the contact's row; f19 holds its notes
        bool said;
    } cases[] = {
        {"Caa", "UPDATE data SET f19 = X'4E4F54450000' WHERE f1 = %d", true},            // a chunk of no length
        {"Cab", "UPDATE data SET f19 = zeroblob(65536) WHERE f1 = %d", true},             // zeros, as a huge zeroed value
        {"Cac", "UPDATE data SET f19 = X'4E4F544503006162004E4F54320000' WHERE f1 = %d", true},  // a sound chunk, then one of no length
        {"Cad", "DELETE FROM data WHERE f1 = %d", false},                                  // gone
    };
    doc.reset();
    std::vector<double> ids;
    {
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        for (const auto& c : cases) {
            MRecord r;
            rvtest::Contact(r, "Ed", c.last, "");
            ASSERT_TRUE(db.AddRecord(r));
            ids.push_back(r.GetId());
        }
    }
    DbiUseIdleTime();
    const std::string table = JoinPath(files->GetSubDirectory().View(), ARecordTable::kFileName);
    for (size_t i = 0; i < std::size(cases); ++i) {
        char sql[200];
        std::snprintf(sql, sizeof sql, cases[i].sql, static_cast<int>(ids[i]));
        testsupport::TamperTable(table, sql);
    }
    doc = std::make_unique<rvtest::TestDocument>(path);
    doc->SetView(&view);
    view.BindDocument(doc.get());
    ASSERT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
    ASSERT_TRUE(prompt.Texts().empty());

    const std::string damaged = FindResourceString(IDS_REC_DAMAGED);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].last);
        const size_t before = prompt.Texts().size();
        // Asked for from the List window, twice in a row: said once.
        EXPECT_FALSE(view.ShowRecord(ids[i], false));
        EXPECT_EQ(view.GetEditMode(), 1);
        EXPECT_EQ(Text(view, IDC_REC_LAST_NAME), "");
        EXPECT_FALSE(view.ShowRecord(ids[i], false));
        ASSERT_EQ(prompt.Texts().size(), before + (cases[i].said ? 1 : 0));
        if (cases[i].said) {
            EXPECT_EQ(prompt.Texts().back(), damaged);
            EXPECT_EQ(prompt.Requests().back().style, static_cast<unsigned>(MB_OK | MB_ICONEXCLAMATION));
        }
        // A sound record still shows.
        ASSERT_TRUE(view.ShowRecord(bergId, false));
        EXPECT_EQ(Text(view, IDC_REC_LAST_NAME), "Berg");
    }
    // Stepping from Berg onto the first damaged one says it again.
    const size_t before = prompt.Texts().size();
    ASSERT_TRUE(view.OnCommand(kCmdRecordNext));
    EXPECT_EQ(view.GetEditMode(), 1);
    ASSERT_EQ(prompt.Texts().size(), before + 1);
    EXPECT_EQ(prompt.Texts().back(), damaged);
}

TEST_F(RecordViewTest, NewRecordsAreInsertedAndBlankOnesRefused) {
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.OnCommand(kCmdRecordNew));
    EXPECT_EQ(view.GetEditMode(), 1);
    EXPECT_EQ(host.focused, IDC_REC_FIRST_NAME);

    // Only a note: refused as blank, the record stays new and changed.
    ASSERT_TRUE(view.OnCommand(kCmdPageFirstNotes));
    Type(IDC_REC_FIRST_NOTE, "just a note");
    EXPECT_TRUE(view.IsModified());
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "Cannot save a blank record.");
    EXPECT_EQ(view.GetEditMode(), 1);
    EXPECT_TRUE(view.IsModified());
    EXPECT_EQ(doc->Ids().size(), 2u);

    // Names make it a record; the caption follows the typing.
    ASSERT_TRUE(view.OnCommand(kCmdPageMain));
    Type(IDC_REC_FIRST_NAME, "Anna");
    Type(IDC_REC_LAST_NAME, "Adams");
    EXPECT_EQ(host.caption, "New Record - Anna Adams");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    ASSERT_EQ(doc->Ids().size(), 3u);
    EXPECT_EQ(doc->events.back().rfind("inserted ", 0), 0u);
    EXPECT_EQ(doc->GetCurrentEntry(), 0);  // Adams sorts first and is selected
    double id = doc->Ids()[0];
    auto stored = Stored(id);
    EXPECT_EQ(std::string(stored->GetLastName()), "Adams");
    EXPECT_EQ(std::string(stored->GetFirstNote()), "just a note");
    EXPECT_EQ(theIniFile.GetLong(theDatabaseSection.GetText(), "LastIndex", 0), static_cast<int32_t>(id));
    // After the insert an empty new record waits on the main page.
    EXPECT_EQ(view.GetEditMode(), 1);
    EXPECT_FALSE(view.IsModified());
    EXPECT_EQ(Text(view, IDC_REC_LAST_NAME), "");

    // An address alone is enough.
    Type(IDC_REC_CITY, "Ogden");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(doc->Ids().size(), 4u);
}

TEST_F(RecordViewTest, SaveQuestionAnswers) {
    struct Case {
        const char* name;
        bool autoSave;
        int command;
        int answer;  // 0: no question expected
        bool saved;
        int modeAfter;
    };
    const Case cases[] = {
        {"next asks, Yes saves", false, kCmdRecordNext, IDYES, true, 0},
        {"next asks, No drops", false, kCmdRecordNext, IDNO, false, 0},
        {"next asks, Cancel stays", false, kCmdRecordNext, IDCANCEL, false, 2},
        {"auto save does not ask", true, kCmdRecordNext, 0, true, 0},
        {"cancel asks even with auto save", true, kCmdRecordCancel, IDNO, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theIniFile.WriteString("ORLO Telvan", "RecordAutoSave", c.autoSave ? "Yes" : "No");
        theIniFile.WriteString("ORLO Telvan", "RememberLastRecord", "No");
        view.BindDocument(doc.get());
        ASSERT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
        std::string before = Stored(bergId)->GetState(0);
        std::string value = before + "X";
        Type(IDC_REC_STATE, value.c_str());
        ASSERT_EQ(view.GetEditMode(), 2);
        size_t asked = prompt.Requests().size();
        if (c.answer) prompt.QueueAnswer(c.answer);
        view.OnCommand(c.command);
        ASSERT_EQ(prompt.Requests().size(), asked + (c.answer ? 1 : 0));
        if (c.answer) {
            EXPECT_EQ(prompt.Requests().back().text, "Save changes?");
            EXPECT_EQ(prompt.Requests().back().caption, "Edit - Bo Berg");
        }
        EXPECT_EQ(std::string(Stored(bergId)->GetState(0)), c.saved ? value : before);
        EXPECT_EQ(view.GetEditMode(), c.modeAfter);
        EXPECT_EQ(RecordDb().IsLocked(), c.modeAfter == 2);
        if (c.modeAfter == 2) {
            prompt.QueueAnswer(IDNO);
            view.OnCommand(kCmdRecordCancel);
        }
        EXPECT_FALSE(RecordDb().IsLocked());
    }
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

TEST_F(RecordViewTest, CancelReadsTheStoredRecordAgain) {
    view.BindDocument(doc.get());
    Type(IDC_REC_LAST_NAME, "Changed");
    prompt.QueueAnswer(IDNO);
    ASSERT_TRUE(view.OnCommand(kCmdRecordCancel));
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_EQ(Text(view, IDC_REC_LAST_NAME), "Berg");
    EXPECT_FALSE(RecordDb().IsLocked());
}

TEST_F(RecordViewTest, DuplicateKeepsAddressesNumbersAndFieldsAndStoresANewRecord) {
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.OnCommand(kCmdRecordDuplicate));
    EXPECT_EQ(view.GetEditMode(), 1);
    EXPECT_TRUE(view.IsModified());
    EXPECT_EQ(view.GetCurrentId(), 0u);
    EXPECT_EQ(Text(view, IDC_REC_LAST_NAME), "");
    EXPECT_EQ(Text(view, IDC_REC_COMPANY), "Delta Ltd");
    EXPECT_EQ(Text(view, IDC_REC_CITY), "Springfield");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    ASSERT_EQ(doc->Ids().size(), 3u);
    double copy = 0;
    for (double id : doc->Ids()) {
        if (id != leeId && id != bergId) copy = id;
    }
    auto stored = Stored(copy);
    EXPECT_EQ(std::string(stored->GetCompany()), "Delta Ltd");
    EXPECT_EQ(std::string(stored->GetLastName()), "");
    EXPECT_EQ(stored->GetPhoneCount(), 1);
    EXPECT_EQ(stored->GetUserFieldCount(), 1);
    EXPECT_EQ(stored->GetCategoryCount(), 1);
    EXPECT_EQ(std::string(stored->GetFirstNote()), "");
    EXPECT_EQ(stored->GetCallCount(), 0);
}

TEST_F(RecordViewTest, DeleteAsksAndMovesToThePreviousRecord) {
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.ShowRecord(leeId, false));
    doc->ShowRecordInList(leeId, true);

    prompt.QueueAnswer(IDNO);
    ASSERT_TRUE(view.OnCommand(kCmdRecordDelete));
    EXPECT_EQ(prompt.Requests().back().text, "Delete this record?");
    EXPECT_EQ(prompt.Requests().back().caption, "Ann Lee");
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_FALSE(RecordDb().IsLocked());
    EXPECT_EQ(doc->Ids().size(), 2u);

    prompt.QueueAnswer(IDYES);
    ASSERT_TRUE(view.OnCommand(kCmdRecordDelete));
    EXPECT_EQ(doc->Ids().size(), 1u);
    EXPECT_EQ(doc->events.back(), "deleted " + std::to_string(static_cast<int>(leeId)));
    EXPECT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_EQ(prompt.Requests().size(), 2u);
}

// A script orders the list by company, descending ([LISTVIEWALL(COMPANY,D)]): the Record
// window follows the first entry, whose company begins with a letter of two bytes. The letter
// stored for the Rolodex and shown on the alphabet bar is that whole letter, and the settings
// file stays UTF-8.
TEST_F(RecordViewTest, TheStoredInitialIsAWholeLetter) {
    struct LetterHost : rvtest::TestHost {
        void SetAlphabetBarState(bool, bool, std::string_view shown) override { letter = shown; }
        std::string letter;
    } letterHost;
    view.SetHost(&letterHost);
    const struct {
        const char* company;
        const char* initial;
    } cases[] = {{"Северная Звезда", "С"}, {"東京商事", "東"}, {"😀 Smile Ltd", "😀"}, {"\xCC\x81" "cute", "\xCC\x81"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company);
        {
            ADatabase db(*files);
            ASSERT_TRUE(db.Open());
            MRecord r;
            rvtest::Contact(r, "Ivan", "", c.company);
            ASSERT_TRUE(db.AddRecord(r));
        }
        view.BindDocument(nullptr);
        doc = std::make_unique<rvtest::TestDocument>(path);
        doc->SetView(&view);
        view.BindDocument(doc.get());
        doc->document.SetIndexListView(kSortCompany, false);
        EXPECT_EQ(doc->list.GetListBox().GetCaretIndex(), 0);
        EXPECT_STREQ(RecordDb().GetSortInitial(view.GetRecord()).GetText(), c.initial);
        EXPECT_EQ(GetDatabaseString(kListViewChar).ToStdString(), c.initial);
        EXPECT_EQ(letterHost.letter, c.initial);
        EXPECT_TRUE(IsValidUtf8(testsupport::ReadFile(theIniFile.GetFullPath())));
        // The company goes again, for the next to come first.
        ADatabase db(*files);
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.DeleteRecord(view.GetRecord().GetId()));
    }
    view.SetHost(&host);
}

TEST_F(RecordViewTest, NavigationStopsAtTheEnds) {
    view.BindDocument(doc.get());
    EXPECT_FALSE(view.IsCommandEnabled(kCmdRecordPrevious));
    ASSERT_TRUE(view.OnCommand(kCmdRecordNext));
    EXPECT_EQ(view.GetCurrentId(), static_cast<uint32_t>(leeId));
    EXPECT_FALSE(view.IsCommandEnabled(kCmdRecordNext));
    ASSERT_TRUE(view.OnCommand(kCmdRecordPrevious));
    EXPECT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
    EXPECT_EQ(theIniFile.GetLong(theDatabaseSection.GetText(), "LastIndex", 0), static_cast<int32_t>(bergId));
    // Binding again shows the remembered record.
    ASSERT_TRUE(view.ShowRecord(leeId, false));
    view.BindDocument(doc.get());
    EXPECT_EQ(view.GetCurrentId(), static_cast<uint32_t>(leeId));
}

TEST_F(RecordViewTest, EnablingFollowsModeAndRights) {
    view.BindDocument(doc.get());
    EXPECT_TRUE(view.IsCommandEnabled(kCmdRecordNew));
    EXPECT_FALSE(view.IsCommandEnabled(kCmdRecordSave));
    EXPECT_FALSE(view.IsCommandEnabled(kCmdRecordCancel));
    EXPECT_TRUE(view.IsCommandEnabled(kCmdRecordDelete));
    Type(IDC_REC_ZIP, "1");
    EXPECT_TRUE(view.IsCommandEnabled(kCmdRecordSave));
    EXPECT_TRUE(view.IsCommandEnabled(kCmdRecordCancel));
    EXPECT_FALSE(view.IsCommandEnabled(kCmdRecordDelete));
    // Commands whose windows come later stay off.
    for (int command : {kCmdRecordPrint, kCmdCopyAddress, kCmdDialPrimary, kCmdRecordFont, kCmdReservedShown}) {
        EXPECT_FALSE(view.IsCommandEnabled(command)) << command;
    }
    rights.SetFeature(55, 0);
    EXPECT_FALSE(view.IsCommandEnabled(kCmdRecordSave));
    rights.SetFieldRight(kRightPhoneNumbers, kFieldNoAccess);
    EXPECT_FALSE(view.IsCommandEnabled(kCmdPagePhones));
    prompt.QueueAnswer(IDNO);
    view.OnCommand(kCmdRecordCancel);
    view.BindDocument(nullptr);
    EXPECT_FALSE(view.IsCommandEnabled(kCmdPageMain));
}

TEST_F(RecordViewTest, HiddenAndReadOnlyFields) {
    rights.SetFieldRight(kRightCompany, kFieldNoAccess);
    rights.SetFieldRight(kRightLastName, kFieldReadOnly);
    rights.SetFieldRight(kRightTitle, kFieldReadOnly);
    rights.SetFieldRight(kRightFirstNote, kFieldReadOnly);
    rights.SetFieldRight(kRightUserFields, kFieldNoAccess);
    view.BindDocument(doc.get());
    ARecordPage& page = view.GetPage();
    EXPECT_FALSE(page.Has(IDC_REC_COMPANY));
    EXPECT_TRUE(page.Has(IDC_REC_ADDRESS_LABEL));  // the label stays
    EXPECT_TRUE(page.Find(IDC_REC_LAST_NAME)->readOnly);
    EXPECT_FALSE(page.Find(IDC_REC_TITLE)->enabled);
    EXPECT_FALSE(page.Find(IDC_REC_FIRST_NAME)->readOnly);
    EXPECT_EQ(host.caption, "Record - Bo Berg");

    // A read-only edit takes no typing.
    Type(IDC_REC_LAST_NAME, "Other");
    EXPECT_EQ(Text(view, IDC_REC_LAST_NAME), "Berg");
    EXPECT_EQ(view.GetEditMode(), 0);

    // A visible field is edited and saved; the hidden company and fields keep their values.
    Type(IDC_REC_FIRST_NAME, "Bob");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    rights.SetAll();
    auto stored = Stored(bergId);
    EXPECT_EQ(std::string(stored->GetFirstName()), "Bob");
    EXPECT_EQ(std::string(stored->GetLastName()), "Berg");
    EXPECT_EQ(std::string(stored->GetCompany()), "Delta Ltd");
    EXPECT_EQ(stored->GetUserFieldCount(), 1);

    // Read-only notes cannot be stamped.
    rights.SetFieldRight(kRightFirstNote, kFieldReadOnly);
    view.RebuildPage();
    ASSERT_TRUE(view.OnCommand(kCmdTimeStampNotes));
    EXPECT_EQ(Text(view, IDC_REC_FIRST_NOTE), "Call back");
    prompt.QueueAnswer(IDNO);
    view.OnCommand(kCmdRecordCancel);
}

TEST_F(RecordViewTest, ReadOnlyAccessNeverLocksOrSaves) {
    rights.SetReadOnly(true);
    view.BindDocument(doc.get());
    Type(IDC_REC_CITY, "Nowhere");
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_FALSE(RecordDb().IsLocked());
    EXPECT_TRUE(view.SaveRecord(false, false, false, true));
    EXPECT_FALSE(view.IsCommandEnabled(kCmdRecordNew));
    EXPECT_TRUE(prompt.Requests().empty());
}

TEST_F(RecordViewTest, CallDatesChangeOnlyInsideAnEditAndWithTheirRights) {
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.OnCommand(kCmdPagePhones));
    EXPECT_EQ(Text(view, IDC_REC_CALL_COUNT), "2");
    ASSERT_TRUE(view.CountCall(1750000000));
    EXPECT_TRUE(RecordDb().IsLocked());
    EXPECT_EQ(Text(view, IDC_REC_CALL_COUNT), "3");
    EXPECT_EQ(view.GetRecord().GetLastCall(), 1750000000);
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(Stored(bergId)->GetCallCount(), 3);

    // With the call fields read only the call is not counted and no date is lost.
    rights.SetFieldRight(kRightCallCount, kFieldReadOnly);
    rights.SetFieldRight(kRightLastCall, kFieldReadOnly);
    view.RebuildPage();
    view.CountCall(1760000000);
    EXPECT_EQ(view.GetRecord().GetCallCount(), 3);
    EXPECT_EQ(view.GetRecord().GetLastCall(), 1750000000);
    prompt.QueueAnswer(IDNO);
    view.OnCommand(kCmdRecordCancel);
    rights.SetAll();

    // Next call with the last-call move: the old next call becomes the last call.
    view.GetRecord();
    host.dateAnswer = 1800000000;
    ASSERT_TRUE(view.OnCommand(kCmdNextCall));
    EXPECT_EQ(host.dateCaptions.back(), "Select Next Call");
    EXPECT_EQ(view.GetRecord().GetNextCall(), 1800000000);
    host.dateAnswer = 1810000000;
    view.OnCommand(kCmdNextCall);
    EXPECT_EQ(view.GetRecord().GetLastCall(), 1800000000);
    EXPECT_EQ(view.GetRecord().GetNextCall(), 1810000000);
    // The Next: button keeps the last call; Clear empties the next call.
    host.clear = true;
    view.OnButton(IDC_REC_NEXT_BUTTON);
    EXPECT_EQ(view.GetRecord().GetNextCall(), 0);
    EXPECT_EQ(view.GetRecord().GetLastCall(), 1800000000);
    EXPECT_EQ(Text(view, IDC_REC_NEXT_CALL), "");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(Stored(bergId)->GetLastCall(), 1800000000);
}

// A change of the international settings shows the record's call dates again in the new
// formats at once, and leaves the record as it was: not edited, not locked.
TEST_F(RecordViewTest, CallDatesFollowTheInternationalSettings) {
    theWinIni.DeleteSection("Intl");
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.OnCommand(kCmdPagePhones));
    const CalTime call(0, 5, 14, 13, 12, 1998);
    ASSERT_TRUE(view.CountCall(static_cast<int32_t>(call.GetTime())));
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(Text(view, IDC_REC_LAST_CALL), "12/13/98 2:05 PM");
    ASSERT_TRUE(theWinIni.WriteString("Intl", "sShortDate", "yyyy-MM-dd"));
    ASSERT_TRUE(theWinIni.WriteString("Intl", "iTime", "1"));
    ASSERT_TRUE(theWinIni.WriteString("Intl", "s2359", "h"));
    view.ShowDatesAgain();
    EXPECT_EQ(Text(view, IDC_REC_LAST_CALL), "1998-12-13 14:05 h");
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_FALSE(RecordDb().IsLocked());
    theWinIni.DeleteSection("Intl");
}

TEST(StampNoteText, PlacesTheStampAndNeverDeletesSelectedText) {
    struct Case {
        int position;
        int selStart, selEnd;
        const char* text;
        int caret;
    };
    const Case cases[] = {
        {0, 2, 4, "NOW\r\nCall back", 3},
        {1, 5, 9, "Call NOW", 8},
        {1, 0, 0, "NOWCall back", 3},
        {2, 0, 0, "Call back\r\nNOW", 14},
        {7, 5, 9, "Call back", -1},
        {-1, 0, 4, "Call back", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        int s = c.selStart, e = c.selEnd;
        MString text = StampNoteText("Call back", "NOW", c.position, s, e);
        EXPECT_STREQ(text.GetText(), c.text);
        if (c.caret >= 0) {
            EXPECT_EQ(s, c.caret);
            EXPECT_EQ(e, c.caret);
        } else {
            EXPECT_EQ(s, c.selStart);
            EXPECT_EQ(e, c.selEnd);
        }
    }
    // Positions count characters, not bytes.
    int s = 1, e = 2;
    EXPECT_STREQ(StampNoteText("\xC3\xA9t\xC3\xA9", "X", 1, s, e).GetText(), "\xC3\xA9X\xC3\xA9");
}

TEST_F(RecordViewTest, DiallingCountsOnlyACallThatWasMade) {
    view.BindDocument(doc.get());
    // A program that cannot dial offers no dialling.
    EXPECT_FALSE(view.IsCommandEnabled(kCmdDialPrimary));
    host.canDial = true;
    view.RebuildPage();
    ASSERT_TRUE(view.IsCommandEnabled(kCmdDialPrimary));

    // The dialog closed without a dial going out: the record is not touched.
    host.dialAnswer = false;
    ASSERT_TRUE(view.OnCommand(kCmdDialPrimary));
    ASSERT_EQ(host.dials.size(), 1u);
    EXPECT_EQ(host.dials[0], (std::pair<std::string, std::string>{"555-0100", "Bo Berg"}));
    EXPECT_EQ(view.GetRecord().GetCallCount(), 2);
    EXPECT_FALSE(RecordDb().IsLocked());

    // A call made from a telephone row is counted and dated.
    host.dialAnswer = true;
    ASSERT_TRUE(view.OnCommand(kCmdPagePhones));
    const ARecordControl* row = view.GetPage().Find(IDC_REC_PHONE_ROW0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->enabled);
    const time_t before = time(nullptr);
    view.OnButton(IDC_REC_PHONE_ROW0);
    ASSERT_EQ(host.dials.size(), 2u);
    EXPECT_EQ(host.dials[1].first, "555-0100");
    EXPECT_EQ(view.GetRecord().GetCallCount(), 3);
    EXPECT_GE(view.GetRecord().GetLastCall(), before);
    EXPECT_TRUE(view.IsModified());

    // Without the right to the call fields the call is dialled but not counted.
    prompt.QueueAnswer(IDNO);
    view.OnCommand(kCmdRecordCancel);
    rights.SetFieldRight(kRightCallCount, kFieldReadOnly);
    rights.SetFieldRight(kRightLastCall, kFieldReadOnly);
    view.RebuildPage();
    view.OnCommand(kCmdDialPrimary);
    EXPECT_EQ(host.dials.size(), 3u);
    EXPECT_EQ(view.GetRecord().GetCallCount(), 2);
    rights.SetAll();
}

TEST_F(RecordViewTest, TimeStampAtTheEndAndTheNoteLineOnTop) {
    theIniFile.WriteString("ORLO Telvan", "TimeStampPos", "2");
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.OnCommand(kCmdTimeStampNotes));
    EXPECT_EQ(view.GetShownPage(), kPageFirstNotes);
    std::string note = Text(view, IDC_REC_FIRST_NOTE);
    ASSERT_EQ(note.rfind("Call back\r\n", 0), 0u);
    EXPECT_GT(note.size(), 12u);
    EXPECT_EQ(view.GetPage().Find(IDC_REC_FIRST_NOTE)->selStart, static_cast<int>(note.size()));
    EXPECT_EQ(view.GetEditMode(), 2);
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(std::string(Stored(bergId)->GetFirstNote()), note);

    // Stamps on top show a note below an empty line, and that line is not saved into it.
    theIniFile.WriteString("ORLO Telvan", "TimeStampPos", "0");
    view.RebuildPage();
    EXPECT_EQ(Text(view, IDC_REC_FIRST_NOTE), "\r\n" + note);
    Type(IDC_REC_FIRST_NOTE, ("\r\n" + note + "!").c_str());
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(std::string(Stored(bergId)->GetFirstNote()), note + "!");
}

// ---- telephone numbers and user fields ----------------------------------------------------------
TEST_F(RecordViewTest, TelephoneRowsAndTheComboRow) {
    std::vector<std::string> types;
    {
        MStringArray names;
        RecordDb().GetPhoneTypeNames(names);
        for (int i = names.GetSize(); i < 12; ++i) RecordDb().AddPhoneType(("Line " + std::to_string(i)).c_str());
        names.SetSize(0);
        RecordDb().GetPhoneTypeNames(names);
        for (int i = 0; i < names.GetSize(); ++i) types.push_back(names.GetStringAt(i)->GetText());
    }
    ASSERT_GE(types.size(), 12u);
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.OnCommand(kCmdPagePhones));
    ARecordPage& page = view.GetPage();
    for (int r = 0; r < 10; ++r) {
        EXPECT_EQ(Text(view, IDC_REC_PHONE_ROW0 + r), types[r]);
        EXPECT_EQ(std::string(page.Find(IDC_REC_PHONE_NUMBER0 + r)->description.GetText()), types[r]);
    }
    ARecordControl* combo = page.Find(IDC_REC_PHONE_TYPE);
    ASSERT_EQ(combo->items.size(), types.size() - 10);
    EXPECT_EQ(std::string(combo->items[0].GetText()), " " + types[10]);
    EXPECT_TRUE(page.Find(IDC_REC_PHONE)->enabled);

    int office = static_cast<int>(std::find(types.begin(), types.end(), "Office") - types.begin());
    ASSERT_LT(office, 10);
    EXPECT_EQ(Text(view, IDC_REC_PHONE_NUMBER0 + office), "555-0100");
    EXPECT_EQ(Text(view, IDC_REC_PHONE_EXT0 + office), "12");

    // A number typed in the combo row is stored under its type when another type is chosen;
    // the marker follows.
    Type(IDC_REC_PHONE, "555-0111");
    view.OnComboSelect(IDC_REC_PHONE_TYPE, 1);
    EXPECT_EQ(std::string(combo->items[0].GetText()), "*" + types[10]);
    EXPECT_EQ(Text(view, IDC_REC_PHONE), "");
    // Emptying a row removes its number.
    Type(IDC_REC_PHONE_NUMBER0 + office, "");
    Type(IDC_REC_PHONE_EXT0 + office, "");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    auto stored = Stored(bergId);
    ASSERT_EQ(stored->GetPhoneCount(), 1);
    EXPECT_EQ(std::string(stored->GetPhoneTypeName(0).GetText()), types[10]);
    EXPECT_EQ(std::string(stored->GetPhoneNumber(0).GetText()), "555-0111");
}

TEST_F(RecordViewTest, MainPageTelephoneEntryMovesThePrimaryNumber) {
    {
        MRecord r;
        ASSERT_TRUE(RecordDb().ReadRecord(r, bergId));
        r.GetPhoneList().AddOrReplace(APhoneRecord(-1, "Home", 0, 0, 0, "555-0200", ""));
        ASSERT_TRUE(RecordDb().UpdateRecord(r));
    }
    view.BindDocument(doc.get());
    ARecordControl* combo = view.GetPage().Find(IDC_REC_PHONE_TYPE);
    ASSERT_GE(combo->selection, 0);
    EXPECT_EQ(std::string(combo->items[combo->selection].GetText()), "*Office");
    EXPECT_EQ(Text(view, IDC_REC_PHONE), "555-0100");
    int home = -1, empty = -1;
    for (size_t i = 0; i < combo->items.size(); ++i) {
        std::string item = combo->items[i].GetText();
        if (item == "*Home") home = static_cast<int>(i);
        if (item[0] == ' ' && empty < 0) empty = static_cast<int>(i);
    }
    ASSERT_GE(home, 0);
    ASSERT_GE(empty, 0);
    // A type without a number leaves the primary number alone.
    view.OnComboSelect(IDC_REC_PHONE_TYPE, empty);
    EXPECT_EQ(view.GetEditMode(), 0);
    // A type with a number becomes the primary number and marks the record changed.
    view.OnComboSelect(IDC_REC_PHONE_TYPE, home);
    EXPECT_EQ(Text(view, IDC_REC_PHONE), "555-0200");
    EXPECT_EQ(view.GetEditMode(), 2);
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    auto stored = Stored(bergId);
    EXPECT_EQ(std::string(stored->GetPrimaryPhoneNumber(false).GetText()), "555-0200");

    // With read-only numbers choosing a type moves nothing.
    rights.SetFieldRight(kRightPhoneNumbers, kFieldReadOnly);
    view.RebuildPage();
    combo = view.GetPage().Find(IDC_REC_PHONE_TYPE);
    for (size_t i = 0; i < combo->items.size(); ++i) {
        if (std::string(combo->items[i].GetText()) == "*Office") view.OnComboSelect(IDC_REC_PHONE_TYPE, static_cast<int>(i));
    }
    EXPECT_EQ(Text(view, IDC_REC_PHONE), "555-0100");
    EXPECT_EQ(view.GetEditMode(), 0);
}

TEST_F(RecordViewTest, UserFieldRows) {
    for (const char* name : {"Spouse", "Web"}) RecordDb().AddFieldType(name);
    view.BindDocument(doc.get());
    ASSERT_TRUE(view.OnCommand(kCmdPageFields));
    EXPECT_EQ(view.GetFieldRowCount(), 13);
    MStringArray names;
    RecordDb().GetFieldTypeNames(names);
    int birthday = -1;
    for (int r = 0; r < 13; ++r) {
        std::string label = Text(view, IDC_REC_FIELD_LABEL0 + r);
        ARecordControl* value = view.GetPage().Find(IDC_REC_FIELD_VALUE0 + r);
        if (r < names.GetSize()) {
            EXPECT_EQ(label, names.GetStringAt(r)->GetText());
            EXPECT_TRUE(value->enabled);
        } else {
            EXPECT_EQ(label, "");
            EXPECT_FALSE(value->enabled);
            EXPECT_EQ(std::string(value->description.GetText()), "Field");
        }
        if (label == "Birthday") birthday = r;
    }
    ASSERT_GE(birthday, 0);
    EXPECT_EQ(Text(view, IDC_REC_FIELD_VALUE0 + birthday), "1 May");
    int spouse = -1;
    for (int r = 0; r < 13; ++r) {
        if (Text(view, IDC_REC_FIELD_LABEL0 + r) == "Spouse") spouse = r;
    }
    ASSERT_GE(spouse, 0);
    Type(IDC_REC_FIELD_VALUE0 + spouse, "Kim");
    Type(IDC_REC_FIELD_VALUE0 + birthday, "");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    auto stored = Stored(bergId);
    ASSERT_EQ(stored->GetUserFieldCount(), 1);
    EXPECT_EQ(std::string(stored->GetUserFieldName(0).GetText()), "Spouse");
    EXPECT_EQ(std::string(stored->GetUserFieldText(0).GetText()), "Kim");
}

}  // namespace
