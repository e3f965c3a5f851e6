// The DDE command language driven as a client would: initiate, executes, requests,
// terminate, over a List view, document and frame made for the test. Records are real
// MRecords, "[SET(" goes through the real import field names and the layout requests through
// the real layout merge.
#include "shell/ADdeServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/ADBOrderRecord.h"
#include "database/AFindSpec.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "printing/LayoutText.h"

namespace {

// The string is created with a reference of its own, which is released here once the array holds
// the string. Without the release each name would leak.
void AddName(MStringArray& names, const char* text) {
    MString* s = new MString(text);
    names.Add(s);
    s->Release();
}

// The array is emptied first, so filling it a second time replaces the names instead of adding to
// them.
void FillNames(MStringArray& names, const std::vector<std::string>& from) {
    names.SetSize(0);
    for (const auto& n : from) AddName(names, n.c_str());
}

std::vector<std::string> Names(const MStringArray& names) {
    std::vector<std::string> out;
    for (int i = 0; i < names.GetSize(); ++i) out.push_back(names.GetStringAt(i)->ToStdString());
    return out;
}

// Stands for the document: it stores nothing and notes what it was asked to do. The tests set its
// path, read-only state and store result, then read the counters and the noted values.
class FakeDocument : public ADdeDocument {
public:
    void OnFileClose() override { ++closes; }
    void OnFileOpen() override {
        ++opens;
        // The open takes effect through the path alone, so a test makes "[OPEN()]" end without a
        // database by leaving pathAfterOpen empty.
        path = pathAfterOpen;
    }
    MString GetDatabasePath() override { return MString(path.c_str()); }
    bool IsReadOnly() override { return readOnly; }
    void SetIndexListView(int index, bool ascending) override {
        indexView = index;
        indexAscending = ascending;
    }
    void SetCategoryListView(int index, const MStringArray& names) override {
        indexView = index;
        categoryView = Names(names);
    }
    bool UpdateRecord(MRecord& record, bool) override {
        // An update notes the last name, while an insert notes the company. A test must therefore
        // set the field that belongs to the path it checks.
        written.push_back(record.GetLastName());
        // Read at the moment of writing, because the lock is gone again by the time the command
        // returns. The pointer is null for a document that was given no view.
        lockHeldWhileWriting = lockHeld && *lockHeld;
        ++updates;
        return storeResult;
    }
    bool InsertRecord(MRecord& record, bool) override {
        written.push_back(record.GetCompany());
        ++inserts;
        return storeResult;
    }

    std::string path = "/data/people.db";
    std::string pathAfterOpen = "/data/other.db";
    bool readOnly = false;
    bool storeResult = true;
    // Points at the locked flag of the view made last for this document; the constructor of
    // FakeView sets it.
    const bool* lockHeld = nullptr;
    bool lockHeldWhileWriting = false;
    int closes = 0, opens = 0, updates = 0, inserts = 0;
    // -1 means that no list view was asked for; the commands set 0 or higher.
    int indexView = -1;
    bool indexAscending = true;
    std::vector<std::string> categoryView;
    std::vector<std::string> written;
};

// One list box entry: a caption row or a record (first, last name).
struct Entry {
    // A caption row takes up a list position but holds no record, so it counts for "[MOVE(" and is
    // stepped over by the first, last, next and previous moves.
    bool caption;
    std::string first, last;
    bool selected = false;
};

class FakeView : public ADdeListView {
public:
    // The document may be null, which stands for a List view without one.
    explicit FakeView(FakeDocument* doc) : m_doc(doc) {
        if (doc) doc->lockHeld = &locked;
    }
    ADdeDocument* GetDocument() override { return m_doc; }

    bool ReadAndLockRecord(MRecord& record, int listIndex) override {
        // Counted before the refusals below, so a count of 0 proves that the server refused the
        // edit itself and did not ask the view.
        ++lockTries;
        // Runs before the lock is taken, so a test can end the conversation at the point where the
        // server does not yet know whether it will hold a lock.
        if (onLock) onLock();
        if (!HoldsRecord(listIndex + 1) || lockRefused) return false;
        record.SetFirstName(entries[listIndex].first.c_str());
        record.SetLastName(entries[listIndex].last.c_str());
        locked = true;
        return true;
    }
    void UnlockRecord() override {
        ++unlocks;
        locked = false;
    }
    bool DeleteRecordAt(int listIndex) override {
        // The index is noted even for a caption row, where the answer is false. The entry stays in
        // the list, so positions do not shift after a delete.
        deleted.push_back(listIndex);
        return HoldsRecord(listIndex + 1);
    }
    int GetItemCount(bool recordsOnly) override {
        int n = 0;
        // With the entries below this gives 6 for the whole list and 4 for the records alone.
        for (const auto& e : entries) n += (!recordsOnly || !e.caption) ? 1 : 0;
        return n;
    }
    int GetSelectedCount() override {
        int n = 0;
        for (auto& e : entries) {
            // Selecting everything marks the caption rows too, so their marks are taken off while
            // counting: after "[SELECTALL()]" six entries are marked and 4 are counted.
            if (e.caption) e.selected = false;
            n += e.selected ? 1 : 0;
        }
        return n;
    }
    void SetAllSelected(bool selected) override {
        for (auto& e : entries) e.selected = selected;
    }
    int FindNextRecordPosition(int position, bool selectedOnly) override {
        // From position 3 the search passes the caption at 4 and gives 5. Starting at 0 it gives
        // the first record, at 2.
        for (int p = position + 1; p <= static_cast<int>(entries.size()); ++p) {
            if (HoldsRecord(p) && (!selectedOnly || entries[p - 1].selected)) return p;
        }
        return 0;
    }
    int FindPreviousRecordPosition(int position, bool selectedOnly) override {
        // From position 1 or 0 the loop does not run and the answer is 0. To find the last record
        // the caller has to start past the end: 7 gives 6.
        for (int p = position - 1; p >= 1; --p) {
            if (HoldsRecord(p) && (!selectedOnly || entries[p - 1].selected)) return p;
        }
        return 0;
    }
    void UpdateStatusText() override { ++statusUpdates; }
    bool RunFind(const AFindSpec& spec, ADBOrderList& results) override {
        lastSpec = spec;
        ++finds;
        // Runs after the search is noted and before the results are added, inside the server's own
        // call. This is where a test sends further commands.
        if (duringFind) duringFind();
        for (double id : foundIds) {
            // As with the names, the creator's reference is released once the list holds the
            // record.
            ADBOrderRecord* r = new ADBOrderRecord(0, 0, id);
            results.GetArray().Add(r);
            r->Release();
        }
        // The records found are in the list even when this is false, so a caller has to look at
        // the answer before it uses them.
        return findCompletes;
    }
    // Sorting and showing are noted in one list, so a test can check their order as well as that
    // they happened.
    void SortResultList(ADBOrderList&, bool) override { calls.push_back("sort"); }
    void ShowResultList(const ADBOrderList& results) override {
        calls.push_back("show " + std::to_string(results.GetCount()));
    }
    void GetCategoryNames(MStringArray& names) override {
        // Counts how often the server asks, which shows whether an answer came from its cache.
        ++categoryLoads;
        FillNames(names, categories);
    }
    void GetFieldTypeNames(MStringArray& names) override { FillNames(names, {"Birthday", "Pet"}); }
    void GetPhoneTypeNames(MStringArray& names) override {
        FillNames(names, {"Home", "Work", "Fax"});
    }
    void GetPasteLayoutNames(MStringArray& names) override { FillNames(names, {"Letter"}); }
    bool LoadPasteLayout(const char* name, MString& text) override {
        if (std::string(name) != "Letter") return false;
        text = "Dear [FIRST]\r\n\t[LAST]";
        return true;
    }
    bool FormatRecordWithNamedLayout(int position, const char* name, MString& text) override {
        // The same string first receives the layout and is then replaced by the formatted record.
        // An unknown name stops before the formatting.
        return LoadPasteLayout(name, text) && FormatRecordWithLayout(position, text);
    }
    bool FormatRecordWithLayout(int position, MString& text) override {
        if (!HoldsRecord(position)) return false;
        MRecord record;
        record.SetFirstName(entries[position - 1].first.c_str());
        record.SetLastName(entries[position - 1].last.c_str());
        MString out;
        // No database is passed, as the layouts used with this view take just the first and last
        // name from the record itself.
        if (!MergeLayoutText(nullptr, out, ADdeServer::kMaxLayoutText, record, text.GetText())) {
            return false;
        }
        text = out;
        return true;
    }
    bool PickRecords(const char* layoutName) override {
        picked = layoutName;
        return pickConfirmed;
    }
    // Differs from the four records of the list, so that a count of the list cannot pass for a
    // count of the database.
    int GetDatabaseRecordCount() override { return 250; }

    bool HoldsRecord(int position) const {
        // The bounds are tested before the entry is read, so 0, a negative position or one past
        // the end is simply no record.
        return position >= 1 && position <= static_cast<int>(entries.size()) &&
               !entries[position - 1].caption;
    }

    // Positions 1..6: a caption, two records, a caption, two records; the third record selected.
    std::vector<Entry> entries = {
        {true, "", ""},          {false, "Ann", "Archer"}, {false, "Bob", "Abbot"},
        {true, "", ""},          {false, "Cid", "Baker", true}, {false, "Dee", "Brown"},
    };
    std::vector<std::string> categories = {"Friends", "Work"};
    bool locked = false;
    bool lockRefused = false;
    std::function<void()> onLock;
    // Runs while the find worker's dialog is up (further calls come in then).
    std::function<void()> duringFind;
    int lockTries = 0, unlocks = 0, statusUpdates = 0, finds = 0, categoryLoads = 0;
    std::vector<int> deleted;
    AFindSpec lastSpec;
    bool findCompletes = true;
    std::vector<double> foundIds;
    std::vector<std::string> calls;
    std::string picked;
    bool pickConfirmed = true;

private:
    FakeDocument* m_doc;
};

// Stands for the main window. Dialling, opening and closing are noted and answered as the test
// chose, and nothing is shown or closed.
class FakeFrame : public ADdeFrame {
public:
    ADdeListView* GetListView() override { return view; }
    void SetStatusText(const char* text) override { status = text; }
    bool DialNumber(const char* number) override {
        dialed.push_back(number);
        return canDial;
    }
    bool DialSelection() override {
        ++selectionDials;
        return canDial;
    }
    void HangUp() override { ++hangUps; }
    bool OpenDatabase(const char* path) override {
        opened.push_back(path);
        // Opening replaces the List view even when it fails: with viewAfterOpen null the old view
        // is gone, and a test that needs it must set it again.
        view = viewAfterOpen;
        return view != nullptr;
    }
    void OnFileOpen() override {
        ++appOpens;
        view = viewAfterOpen;
    }
    void PostMessageBox(const char* text) override { messages.push_back(text); }
    bool CloseFrame() override {
        ++closes;
        return closeAllowed;
    }
    void EndAfterRunningCommands() override { ++endsAsked; }
    bool WindowsBusy() override { return dialogUp; }

    ADdeListView* view = nullptr;
    ADdeListView* viewAfterOpen = nullptr;
    std::string status;
    std::vector<std::string> dialed, opened, messages;
    int selectionDials = 0, hangUps = 0, appOpens = 0, closes = 0, endsAsked = 0;
    bool closeAllowed = true;
    bool canDial = true;
    // A dialog or the work of the windows is running.
    bool dialogUp = false;
};

class DdeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallImportFieldTable();
        frame.view = &view;
        ASSERT_TRUE(server.Initiate(kClient, "orlotvn", "Orlotvn"));
    }
    // The rights are locals of the tests, so the global pointer is cleared here too, in case a
    // failed assertion left a test before its own reset.
    void TearDown() override { theUserRights = nullptr; }

    // Served and positive are two answers: served says that the client has the conversation,
    // positive that the command did its work. A refused command is still served, so this helper
    // expects served and returns the other.
    bool Exec(const char* command) {
        const ADdeExecuteResult r = server.Execute(kClient, command);
        EXPECT_TRUE(r.served) << command;
        return r.positive;
    }
    ADdeRequestResult Ask(const char* item) { return server.Request(kClient, item); }
    // Expects data, though the text may be empty. Where an answer without data is right, the tests
    // use Ask.
    std::string Answer(const char* item) {
        const ADdeRequestResult r = Ask(item);
        EXPECT_TRUE(r.served && r.hasData) << item;
        return r.text.ToStdString();
    }

    static inline const std::string kClient = ":1.42";
    // The members are made in this order because each one refers to the one before: the view to
    // the document, the frame to the view and the server to the frame.
    FakeDocument doc;
    FakeView view{&doc};
    FakeFrame frame;
    ADdeServer server{frame};
};

// ---- conversation -------------------------------------------------------------------------

TEST(DdeConversation, InitiateAcceptsTheServiceWithItsTopicsIgnoringCase) {
    struct Case {
        const char* application;
        const char* topic;
        // A further topic that the program was given at its start. It is accepted beside the fixed
        // ones: "sales" matches "SALES", and without it the same topic is refused.
        const char* commandLineTopic;
        bool accepted;
    } cases[] = {
        {"ORLOTVN", "ORLOTVN", "", true},
        {"orlotvn", "dial", "", true},
        {"ORLOTVN", "SALES", "SALES", true},
        {"ORLOTVN", "sales", "SALES", true},
        {"ORLOTVN", "SALES", "", false},
        {"ORLOTVN", "", "", false},
        {"OTHER", "ORLOTVN", "", false},
        {"ORLOTVN", "System", "", false},  // the platform's own topic
    };
    for (const auto& c : cases) {
        // Each case has a server of its own, because an accepted conversation would make the next
        // Initiate fail.
        FakeFrame frame;
        ADdeServer server(frame);
        server.SetCommandLineTopic(c.commandLineTopic);
        EXPECT_EQ(server.Initiate(":1.1", c.application, c.topic), c.accepted)
            << c.application << "/" << c.topic;
        EXPECT_EQ(server.HasConversation(), c.accepted);
    }
}

TEST_F(DdeServerTest, OneConversationAtATimeServingOnlyItsClient) {
    // The service and topic are right; it is refused because the fixture's client already has the
    // conversation.
    EXPECT_FALSE(server.Initiate(":1.99", "ORLOTVN", "ORLOTVN"));
    EXPECT_EQ(server.GetClient(), kClient);

    // Another peer on the bus is neither served nor able to end the conversation.
    EXPECT_FALSE(server.Execute(":1.99", "[EXIT(]").served);
    EXPECT_FALSE(server.Request(":1.99", "[GETVERSION]").served);
    EXPECT_FALSE(server.Terminate(":1.99"));
    EXPECT_FALSE(server.GetExitFlag());
    EXPECT_TRUE(server.HasConversation());

    EXPECT_TRUE(server.Terminate(kClient));
    EXPECT_FALSE(server.HasConversation());
    EXPECT_FALSE(server.Execute(kClient, "[EXIT(]").served);
    EXPECT_FALSE(server.Request(kClient, "[GETVERSION]").served);
    EXPECT_FALSE(server.Terminate(kClient));

    // A new conversation starts at no position.
    ASSERT_TRUE(server.Initiate(":1.99", "ORLOTVN", "DIAL"));
    EXPECT_TRUE(server.Execute(":1.99", "[MOVEFIRST(]").positive);
    EXPECT_TRUE(server.Terminate(":1.99"));
    ASSERT_TRUE(server.Initiate(kClient, "ORLOTVN", "ORLOTVN"));
    // The conversation before this one had moved to the first record, so a position carried over
    // would show as 2.
    EXPECT_EQ(server.GetPosition(), 0);
}

// ---- matching ------------------------------------------------------------------------------

TEST(DdeMatching, TrimsOneClosingBracketAndOneParenthesis) {
    // A bracket is taken off first, then a parenthesis, at most one of each. "[X)]]" loses one
    // bracket, and as what is left ends in another bracket, the parenthesis stays. "[X))" has no
    // bracket to lose and gives up one parenthesis.
    const std::pair<const char*, const char*> cases[] = {
        {"[DIAL(555)]", "[DIAL(555"},
        {"[SET(First Note,(x))]", "[SET(First Note,(x)"},
        {"[X]]", "[X]"},
        {"[X))", "[X)"},
        {"[X)]]", "[X)]"},
        {"]", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimDdeCommand(in), out) << in;
}

TEST(DdeMatching, KeywordCountsOnlyAtTheStartOfTheText) {
    // The opening parenthesis is part of the keyword, so "[DIAL(" does not match the start of
    // "[DIALSELECTION(" whatever their order in the table.
    const char* keys[] = {"[DIAL(", "[DIALSELECTION(", "[MOVE("};
    struct Case {
        const char* text;
        int index;
        const char* args;
    } cases[] = {
        {"[dial(555-1234", 0, "555-1234"},
        {"  [DIAL(1", 0, "1"},
        {"[DIALSELECTION(", 1, ""},
        {"[MOVE(-2", 2, "-2"},
        {"[SET(x,[DIAL(1", -1, ""},
        {"x[MOVE(1", -1, ""},
        {"[DIA", -1, ""},
    };
    for (const auto& c : cases) {
        // Starts with a text that no case expects, so a match without arguments must really empty
        // it.
        MString args("unset");
        EXPECT_EQ(MatchDdeKeyword(MString(c.text), keys, 3, &args), c.index) << c.text;
        if (c.index >= 0) {
            EXPECT_EQ(args, c.args) << c.text;
        }
    }
}

TEST_F(DdeServerTest, DialCommandsWhateverTheirCase) {
    EXPECT_TRUE(Exec("[dial(555-1234)]"));
    EXPECT_TRUE(Exec("[DIALSELECTION()]"));
    EXPECT_TRUE(Exec("[HangUp()]"));
    EXPECT_EQ(frame.dialed, std::vector<std::string>{"555-1234"});
    EXPECT_EQ(frame.selectionDials, 1);
    EXPECT_EQ(frame.hangUps, 1);
    // The information line shows the command as the client sent it, with its case and closing
    // brackets, and not the trimmed text.
    EXPECT_EQ(frame.status, "[HangUp()]");
    // A program that cannot dial says so instead of acknowledging a call that never happened.
    frame.canDial = false;
    EXPECT_FALSE(Exec("[DIAL(555-1234)]"));
    EXPECT_FALSE(Exec("[DIALSELECTION()]"));
}

TEST_F(DdeServerTest, KeywordInsideAValueNeverRuns) {
    // With a current record and a buffer in place, a keyword wrongly run from inside a value would
    // find all it needs and would show in the checks below.
    ASSERT_TRUE(Exec("[MOVEFIRST(]"));
    ASSERT_TRUE(Exec("[ADDNEW]"));
    EXPECT_TRUE(Exec("[SET(First Note,see [DELETE( later)]"));
    EXPECT_TRUE(Exec("[SET(Second Note,[EXIT( (call back))]"));
    EXPECT_TRUE(view.deleted.empty());
    EXPECT_FALSE(server.GetExitFlag());
    EXPECT_STREQ(server.GetRecordBuffer()->GetFirstNote(), "see [DELETE( later");
    // The command ends in "))]": the bracket and one parenthesis belong to the command, and the
    // other parenthesis stays in the value.
    EXPECT_STREQ(server.GetRecordBuffer()->GetSecondNote(), "[EXIT( (call back)");
}

TEST_F(DdeServerTest, UnrecognisedCommandIsRefusedAtOnceWithAMessageLeftToTheFrame) {
    EXPECT_FALSE(Exec("[FROB(1)]"));
    // The keyword is known but does not open the text, so the whole command counts as
    // unrecognised.
    EXPECT_FALSE(Exec("please [EXIT("));
    EXPECT_FALSE(server.GetExitFlag());
    ASSERT_EQ(frame.messages.size(), 2u);
    EXPECT_EQ(frame.messages[0], "Unrecognized DDE command: [FROB(1)]");
    EXPECT_EQ(frame.messages[1], "Unrecognized DDE command: please [EXIT(");
}

// ---- record buffer -------------------------------------------------------------------------

TEST_F(DdeServerTest, NewRecordBuiltFieldByFieldAndInserted) {
    EXPECT_FALSE(Exec("[UPDATE()]"));  // no buffer
    EXPECT_FALSE(Exec("[SET(Company,Acme)]"));
    EXPECT_TRUE(Exec("[ADDNEW]"));
    // A buffer in use is not thrown away for a new one; it has to be ended by an update or a
    // cancel first.
    EXPECT_FALSE(Exec("[ADDNEW]"));
    // The quotes hold the comma, and they do not become part of the value.
    EXPECT_TRUE(Exec("[SET(Company,\"Smith, Jones & Co\")]"));
    // The command and the field name are matched without regard to case, and what follows the
    // value is ignored.
    EXPECT_TRUE(Exec("[set(last,Smith,ignored)]"));
    EXPECT_FALSE(Exec("[SET(Company)]"));  // no value
    // A name that matches nothing: the value goes into the first note, negative.
    EXPECT_FALSE(Exec("[SET(Shoe Size,44)]"));
    // A find result of 0 means that the note begins with the value.
    EXPECT_EQ(std::string(server.GetRecordBuffer()->GetFirstNote()).find("44"), 0u);

    EXPECT_TRUE(Exec("[UPDATE()]"));
    // A buffer made by "[ADDNEW]" goes to InsertRecord, one made by "[EDIT()]" to UpdateRecord.
    EXPECT_EQ(doc.inserts, 1);
    EXPECT_EQ(doc.updates, 0);
    EXPECT_EQ(doc.written, std::vector<std::string>{"Smith, Jones & Co"});
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);

    // A failed store is negative and still ends the buffer.
    doc.storeResult = false;
    ASSERT_TRUE(Exec("[ADDNEW]"));
    EXPECT_FALSE(Exec("[UPDATE()]"));
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);
}

TEST_F(DdeServerTest, EditWritesUnderTheLockAndCancelReleasesIt) {
    EXPECT_FALSE(Exec("[EDIT()]"));  // no position yet
    // Without a position the command is refused before the view is asked for a lock.
    EXPECT_EQ(view.lockTries, 0);
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    EXPECT_TRUE(Exec("[EDIT()]"));
    EXPECT_TRUE(server.IsLocked());
    EXPECT_STREQ(server.GetRecordBuffer()->GetLastName(), "Archer");
    EXPECT_FALSE(Exec("[EDIT()]"));   // a buffer exists
    EXPECT_FALSE(Exec("[ADDNEW]"));
    ASSERT_TRUE(Exec("[SET(Last,Archer-Smith)]"));

    EXPECT_TRUE(Exec("[UPDATE()]"));
    EXPECT_EQ(doc.updates, 1);
    // The lock has to last until the write is done; released earlier, it would let another user
    // change the record in between.
    EXPECT_TRUE(doc.lockHeldWhileWriting);
    EXPECT_EQ(doc.written, std::vector<std::string>{"Archer-Smith"});
    EXPECT_FALSE(view.locked);
    EXPECT_FALSE(server.IsLocked());
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);

    ASSERT_TRUE(Exec("[EDIT()]"));
    EXPECT_TRUE(Exec("[CANCEL()]"));
    EXPECT_FALSE(view.locked);
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);
    EXPECT_EQ(doc.updates, 1);
    EXPECT_TRUE(Exec("[CANCEL()]"));  // nothing to cancel: still positive
    // One unlock came from the update and one from the first cancel. The second cancel held
    // nothing and must not release a lock again.
    EXPECT_EQ(view.unlocks, 2);
}

TEST_F(DdeServerTest, RefusedEditLeavesNoBufferBehind) {
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    view.lockRefused = true;  // another user holds the record
    EXPECT_FALSE(Exec("[EDIT()]"));
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);
    EXPECT_FALSE(server.IsLocked());
    // So "[UPDATE(" cannot turn the refused record into a new copy of it.
    EXPECT_FALSE(Exec("[UPDATE()]"));
    EXPECT_EQ(doc.inserts, 0);
    // Works only because the refused edit left no buffer; an existing one would refuse it.
    EXPECT_TRUE(Exec("[ADDNEW]"));
}

// A buffer is written back only to the window and database it came from: a database opened in
// the window meanwhile (by the user) or another window makes the update stale.
TEST_F(DdeServerTest, UpdateOfABufferWhoseDatabaseOrWindowChangedIsRefused) {
    FakeDocument otherDoc;
    FakeView otherView{&otherDoc};
    struct Case {
        const char* what;
        const char* firstCommand;  // "[EDIT()]" or "[ADDNEW]"
        std::function<void()> change;
        // True where the window that took the lock is no longer the current one. The server then
        // has to forget the lock without an unlock, since that call would reach a different
        // window.
        bool lockKeptByOldView;
    } cases[] = {
        {"edit, database reopened", "[EDIT()]", [&] { doc.path = "/data/other.db"; }, false},
        {"new record, database reopened", "[ADDNEW]", [&] { doc.path = "/data/other.db"; }, false},
        {"edit, window replaced", "[EDIT()]", [&] { frame.view = &otherView; }, true},
        // The window was closed with its lock, and a new one of the same database took its
        // place at the same address.
        {"edit, window closed and made again", "[EDIT()]",
         [&] {
             // The frame's pointer is the same before and after, so comparing addresses would show
             // no change. The two calls announce that the window was replaced, and that alone
             // makes the buffer stale.
             SetDdeListView(&otherView);
             SetDdeListView(&view);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc.path = "/data/people.db";
        frame.view = &view;
        ASSERT_TRUE(Exec("[MOVEFIRST()]"));
        ASSERT_TRUE(Exec(c.firstCommand));
        ASSERT_TRUE(Exec("[SET(Last,Stale)]"));
        // The counts of both documents are added up, so a write that went to either of them would
        // be noticed.
        const int updates = doc.updates + otherDoc.updates, inserts = doc.inserts + otherDoc.inserts;
        const int unlocks = view.unlocks;
        c.change();
        EXPECT_FALSE(Exec("[UPDATE()]"));
        EXPECT_EQ(doc.updates + otherDoc.updates, updates);
        EXPECT_EQ(doc.inserts + otherDoc.inserts, inserts);
        EXPECT_EQ(server.GetRecordBuffer(), nullptr);
        EXPECT_FALSE(otherView.locked || otherView.unlocks > 0);  // never another view's lock
        if (!c.lockKeptByOldView) {
            EXPECT_FALSE(view.locked);
        } else {
            EXPECT_EQ(view.unlocks, unlocks);  // the window that holds it now took no lock of ours
        }
        // In the cases where the server must not unlock, the flag is still set; it is cleared by
        // hand so the next case starts without a lock.
        view.locked = false;
    }
    // Withdraws the announced window, so that the setting does not outlast this test's views.
    SetDdeListView(nullptr);
}

TEST_F(DdeServerTest, OpenAndCloseDropTheBufferAndItsLock) {
    for (const char* command : {"[OPEN(/data/second.db)]", "[OPEN()]", "[CLOSE()]"}) {
        SCOPED_TRACE(command);
        frame.view = &view;
        frame.viewAfterOpen = &view;
        ASSERT_TRUE(Exec("[MOVEFIRST()]"));
        ASSERT_TRUE(Exec("[EDIT()]"));
        // The answer is left unchecked, because this test is about what becomes of the buffer and
        // the lock.
        Exec(command);
        EXPECT_EQ(server.GetRecordBuffer(), nullptr);
        EXPECT_FALSE(view.locked);
        EXPECT_FALSE(Exec("[UPDATE()]"));
    }
    EXPECT_EQ(doc.updates, 0);
}

TEST_F(DdeServerTest, ConversationEndingWhileTheLockIsTakenKeepsNoLock) {
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    // The List view reports something while reading; meanwhile the client ends the talk.
    view.onLock = [&] { EXPECT_TRUE(server.Terminate(kClient)); };
    // The hook ends the conversation first and the view takes the lock afterwards. Terminate had
    // no lock to release yet, so the edit itself has to notice the end and give back the lock it
    // was just handed.
    EXPECT_FALSE(Exec("[EDIT()]"));
    EXPECT_FALSE(view.locked);
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);
}

TEST_F(DdeServerTest, RecordCommandsRespectRightsAndReadOnlyDatabases) {
    struct Case {
        const char* what;
        std::function<void(AUserRights&)> rights;
        bool readOnlyDatabase;
    } cases[] = {
        {"read-only user", [](AUserRights& r) { r.SetReadOnly(true); }, false},
        {"no access", [](AUserRights& r) { r.SetNone(); }, false},
        {"read-only database", [](AUserRights&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AUserRights rights;
        c.rights(rights);
        // The server reads the rights through this global pointer, which must not outlast the
        // local object it points to; that is why each round ends by clearing it.
        theUserRights = &rights;
        doc.readOnly = c.readOnlyDatabase;
        ASSERT_TRUE(Exec("[MOVEFIRST()]"));
        EXPECT_FALSE(Exec("[DELETE()]"));
        EXPECT_FALSE(Exec("[EDIT()]"));
        // Starting a new record is allowed even here, as it changes just the buffer. The refusal
        // comes when a field is set and again when the buffer is to be stored.
        ASSERT_TRUE(Exec("[ADDNEW]"));
        EXPECT_FALSE(Exec("[SET(Company,Acme)]"));
        EXPECT_FALSE(Exec("[UPDATE()]"));
        // The refused update also ends the buffer, or "[ADDNEW]" would fail in the next case.
        EXPECT_EQ(server.GetRecordBuffer(), nullptr);
        EXPECT_TRUE(view.deleted.empty());
        EXPECT_EQ(view.lockTries, 0);
        EXPECT_EQ(doc.inserts, 0);
        theUserRights = nullptr;
    }
}

TEST_F(DdeServerTest, RecordCommandsFollowTheirFeatureSwitches) {
    AUserRights rights;
    theUserRights = &rights;
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));

    rights.SetFeature(54, 0);  // Record: Delete Record
    EXPECT_FALSE(Exec("[DELETE()]"));
    EXPECT_TRUE(view.deleted.empty());
    rights.SetFeature(54, 1);
    EXPECT_TRUE(Exec("[DELETE()]"));
    // The current position is 2, and the view is given the list index, one less.
    EXPECT_EQ(view.deleted, std::vector<int>{1});

    rights.SetFeature(52, 0);  // Record: Edit
    EXPECT_FALSE(Exec("[EDIT()]"));
    rights.SetFeature(52, 1);

    rights.SetFeature(51, 0);  // Record: New Record
    // This switch is checked when the record is stored, not when the buffer is made, so the
    // command is positive and the update after it is not.
    ASSERT_TRUE(Exec("[ADDNEW]"));
    EXPECT_FALSE(Exec("[UPDATE()]"));
    EXPECT_EQ(doc.inserts, 0);

    rights.SetFeature(51, 1);
    rights.SetFeature(55, 0);  // Record: Save Record
    // The position is still 2, because the delete above took no entry out of the list. The edit
    // itself is allowed; only saving is switched off.
    ASSERT_TRUE(Exec("[EDIT()]"));
    EXPECT_FALSE(Exec("[UPDATE()]"));
    EXPECT_EQ(doc.updates, 0);
    EXPECT_FALSE(view.locked);  // the refused write still ends the edit
}

TEST_F(DdeServerTest, CommandsThatNeedAListViewRefuseWithoutOne) {
    // The frame answers with no List view, as when no database window is open.
    frame.view = nullptr;
    for (const char* c : {"[DELETE()]", "[EDIT()]", "[FIND(x)]", "[LISTVIEWALL(NAME)]",
                          "[LISTVIEWCATEGORY(NAME)]", "[MOVE(1)]", "[MOVEFIRST()]",
                          "[MOVELAST()]", "[MOVENEXT()]", "[MOVEPREV()]", "[SELECTLAYOUT(x)]"}) {
        EXPECT_FALSE(Exec(c)) << c;
    }
    // These need nothing.
    for (const char* c : {"[ADDNEW]", "[CANCEL()]", "[CLOSE()]", "[SELECTALL()]",
                          "[DESELECTALL()]", "[DIAL(1)]", "[EXIT()]"}) {
        // The order of the list matters: the buffer made by "[ADDNEW]" is ended by the cancel.
        // "[EXIT()]" just notes the wish, so the program does not close here.
        EXPECT_TRUE(Exec(c)) << c;
    }
}

// ---- moves ---------------------------------------------------------------------------------

TEST_F(DdeServerTest, MovesSkipCaptionRowsAndAnswerNegativeWhenNothingMoved) {
    // The table is one walk, each step starting where the last one ended. A failed "[MOVENEXT()]"
    // stays at 6, while a failed "[MOVEPREV()]", or a failed move among selected records, leaves
    // no position at all. "[MOVE(" counts caption rows and stays put when it would leave the list:
    // 3 + 4 is 7, past the 6 entries.
    struct Step {
        const char* command;
        bool positive;
        int position;
    } steps[] = {
        {"[MOVEPREV()]", false, 0},
        {"[MOVEFIRST()]", true, 2},
        {"[MOVENEXT()]", true, 3},
        {"[MOVENEXT()]", true, 5},  // over the caption row
        {"[MOVENEXT()]", true, 6},
        {"[MOVENEXT()]", false, 6},  // at the last entry nothing moves
        {"[MOVEPREV()]", true, 5},
        {"[MOVEPREV()]", true, 3},
        {"[MOVEPREV()]", true, 2},
        {"[MOVEPREV()]", false, 0},  // no record before the first: none
        {"[MOVELAST()]", true, 6},
        {"[MOVE(-3)]", true, 3},
        {"[MOVE(0)]", false, 3},
        {"[MOVE(4)]", false, 3},   // past the end: stays
        {"[MOVE(-3)]", false, 3},  // before the start: stays
        {"[MOVE( +3)]", true, 6},
        {"[MOVE(99999999999)]", false, 6},
        {"[MOVEFIRST(TRUE)]", true, 5},  // the selected record
        {"[MOVENEXT(true)]", false, 0},  // no selected record after it
        {"[MOVELAST(TRUE)]", true, 5},
        {"[MOVEPREV(TRUE)]", false, 0},
        {"[SELECTALL()]", true, 0},
        {"[MOVELAST(TRUE)]", true, 6},
        {"[DESELECTALL()]", true, 0},
        {"[MOVEFIRST(TRUE)]", false, 0},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Exec(s.command), s.positive) << s.command;
        EXPECT_EQ(server.GetPosition(), s.position) << s.command;
    }
    // Only the two selection commands refresh the count on the information line, once each; the
    // moves do not.
    EXPECT_EQ(view.statusUpdates, 2);
}

TEST_F(DdeServerTest, MovesOverAListWithoutRecords) {
    // One caption row: the list has an entry but no record.
    view.entries = {{true, "", ""}};
    EXPECT_FALSE(Exec("[MOVEFIRST()]"));
    EXPECT_FALSE(Exec("[MOVELAST()]"));
    EXPECT_EQ(server.GetPosition(), 0);
    EXPECT_TRUE(Exec("[MOVE(1)]"));  // a caption row still counts as an entry
    EXPECT_EQ(server.GetPosition(), 1);
    view.entries.clear();
    EXPECT_FALSE(Exec("[MOVE(1)]"));
    EXPECT_FALSE(Exec("[MOVENEXT()]"));
    // A failed move leaves the position alone, even when the list has become empty and nothing
    // stands there any more.
    EXPECT_EQ(server.GetPosition(), 1);
}

TEST_F(DdeServerTest, DeleteTakesTheCurrentRecord) {
    EXPECT_FALSE(Exec("[DELETE()]"));  // no position
    EXPECT_TRUE(view.deleted.empty());
    ASSERT_TRUE(Exec("[MOVELAST()]"));
    EXPECT_TRUE(Exec("[DELETE()]"));
    ASSERT_TRUE(Exec("[MOVE(-2)]"));  // a caption row
    EXPECT_FALSE(Exec("[DELETE()]"));
    // Position 6 is list index 5. Two back is the caption at position 4, index 3: the server
    // passes it on, and the refusal comes from the view.
    EXPECT_EQ(view.deleted, (std::vector<int>{5, 3}));
}

// ---- find, list views, open, close --------------------------------------------------------

TEST_F(DdeServerTest, FindBuildsItsSearchFromTheEightFields) {
    // An exclamation mark before the text asks for the opposite and is taken off it. A field name
    // that matches nothing gives 0, the same as leaving it out, and a search without a scope stays
    // in the current list.
    struct Case {
        const char* command;
        const char* text;
        int32_t field;
        uint16_t flags;
    } cases[] = {
        {"[FIND(smith)]", "smith", 0, AFindSpec::kCurrentList},
        {"[FIND(!smith,y,Y,company,S,Y,Y,Y)]", "smith", 8,
         AFindSpec::kNegate | AFindSpec::kMatchCase | AFindSpec::kWholeWord |
             AFindSpec::kSelections | AFindSpec::kKeepSelections | AFindSpec::kNewList |
             AFindSpec::kBeginsWith},
        {"[FIND(\"Smith, Jones\",N,N,Last Name,database)]", "Smith, Jones", 7,
         AFindSpec::kEntireDatabase},
        {"[FIND(x,,,Shoe Size,current)]", "x", 0, AFindSpec::kCurrentList},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Exec(c.command)) << c.command;
        EXPECT_EQ(view.lastSpec.m_findText, c.text) << c.command;
        EXPECT_EQ(view.lastSpec.m_fieldCode, c.field) << c.command;
        EXPECT_EQ(view.lastSpec.m_flags, c.flags) << c.command;
        EXPECT_EQ(view.lastSpec.m_resumeListPos, -1);
    }
    EXPECT_FALSE(Exec("[FIND()]"));
    // The four cases of the table ran; the command without a text was refused before it reached
    // the view.
    EXPECT_EQ(view.finds, 4);
}

TEST_F(DdeServerTest, FindShowsItsResultsOnlyWhenAskedForANewList) {
    view.foundIds = {4, 7};
    EXPECT_TRUE(Exec("[FIND(a)]"));
    // Two records were found, yet the list stays as it is, because the seventh argument was not
    // given.
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(Exec("[FIND(a,,,,,,Y)]"));
    EXPECT_EQ(view.calls, std::vector<std::string>{"show 2"});
    view.calls.clear();
    EXPECT_TRUE(Exec("[FIND(a,,,,,Y,Y)]"));
    // The results are sorted before they are shown, so the list does not appear in the order of
    // finding first.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"sort", "show 2"}));
    view.calls.clear();
    // The view still fills in both records, so this checks that the results of an unfinished find
    // are dropped.
    view.findCompletes = false;  // cancelled by the user
    EXPECT_FALSE(Exec("[FIND(a,,,,,Y,Y)]"));
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(DdeServerTest, ListViewsByIndexAndCategories) {
    EXPECT_TRUE(Exec("[LISTVIEWALL(COMPANY,D)]"));
    EXPECT_EQ(doc.indexView, 3);
    EXPECT_FALSE(doc.indexAscending);
    EXPECT_TRUE(Exec("[LISTVIEWALL(shoesize)]"));
    // A name that is no index falls back to index 0 instead of being refused, and without a "D"
    // the order is ascending.
    EXPECT_EQ(doc.indexView, 0);
    EXPECT_TRUE(doc.indexAscending);

    EXPECT_TRUE(Exec("[LISTVIEWCATEGORY(company,friends,\"a, b\")]"));
    EXPECT_EQ(doc.indexView, 3);
    // Categories named in the command arrive in capitals, and the quotes keep "a, b" as one name.
    EXPECT_EQ(doc.categoryView, (std::vector<std::string>{"FRIENDS", "A, B"}));
    EXPECT_TRUE(Exec("[LISTVIEWCATEGORY(NAME)]"));
    // With no category named, the view's whole list is used, in its own spelling.
    EXPECT_EQ(doc.categoryView, (std::vector<std::string>{"Friends", "Work"}));
    view.categories.clear();
    doc.categoryView.clear();
    // Nothing was named and the view has none to offer, so the document is not asked for a list
    // view.
    EXPECT_FALSE(Exec("[LISTVIEWCATEGORY(NAME)]"));
    EXPECT_TRUE(doc.categoryView.empty());

    FakeView orphan(nullptr);  // a List view without a document
    frame.view = &orphan;
    EXPECT_FALSE(Exec("[LISTVIEWALL(NAME)]"));
    EXPECT_FALSE(Exec("[LISTVIEWCATEGORY(NAME,X)]"));
}

// The picker runs with the layout; afterwards, confirmed or not, the information line shows
// the List window's count again instead of the command.
TEST_F(DdeServerTest, SelectLayoutRunsThePickerAndTheCountComesBack) {
    EXPECT_TRUE(Exec("[SELECTLAYOUT(Letter)]"));
    EXPECT_EQ(view.picked, "Letter");
    EXPECT_EQ(view.statusUpdates, 1);
    view.pickConfirmed = false;
    EXPECT_FALSE(Exec("[SELECTLAYOUT(Letter)]"));
    EXPECT_EQ(view.statusUpdates, 2);
}

TEST_F(DdeServerTest, OpenAndClose) {
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    EXPECT_TRUE(Exec("[CLOSE()]"));
    EXPECT_EQ(doc.closes, 1);
    EXPECT_EQ(server.GetPosition(), 0);

    // A path: the application opens it; positive when a document results.
    frame.viewAfterOpen = &view;
    // The spaces around the path are taken off, as the recorded path below shows.
    EXPECT_TRUE(Exec("[OPEN( /data/people.db )]"));
    frame.viewAfterOpen = nullptr;
    EXPECT_FALSE(Exec("[OPEN(/data/missing.db)]"));
    EXPECT_EQ(frame.opened, (std::vector<std::string>{"/data/people.db", "/data/missing.db"}));

    // No path with a document: the document's Open; positive when a database is open after.
    frame.view = &view;
    // The view had to be set again, because the failed open above left the frame without one.
    EXPECT_TRUE(Exec("[OPEN()]"));
    EXPECT_EQ(doc.opens, 1);
    doc.pathAfterOpen = "";
    EXPECT_FALSE(Exec("[OPEN()]"));

    // No path and no List view: the application's File Open.
    frame.view = nullptr;
    // The File Open ran but left no List view, so the answer is negative; the same command is
    // positive once a view results.
    EXPECT_FALSE(Exec("[OPEN()]"));
    frame.viewAfterOpen = &view;
    EXPECT_TRUE(Exec("[OPEN()]"));
    EXPECT_EQ(frame.appOpens, 2);

    // A path longer than the system takes never reaches the application; the information line
    // says why, and shows the command only as far as a line goes.
    frame.opened.clear();
    // Far beyond what a path can be, so the refusal does not depend on the exact limit of the
    // system.
    const std::string longPath = "/data/" + std::string(400 * 1024, 'x') + ".db";
    EXPECT_FALSE(Exec(("[OPEN(" + longPath + ")]").c_str()));
    EXPECT_TRUE(frame.opened.empty());
    EXPECT_EQ(frame.status, "The database path is longer than the system allows.");
    // "[OPEN(/data/" takes 12 bytes, so the letters that follow fill the rest of the limit, and
    // the dots are added after it.
    EXPECT_EQ(DdeShownCommandText("[OPEN(" + longPath + ")]").ToStdString(),
              "[OPEN(/data/" + std::string(ADdeServer::kMaxItemText - 12, 'x') + "...");
    // The accented letter takes two bytes and would end at 1,025, one past the limit, so it is
    // left out whole.
    EXPECT_EQ(DdeShownCommandText(std::string(1023, 'a') + "\xc3\xa9").ToStdString(), std::string(1023, 'a') + "...");
}

// ---- requests ------------------------------------------------------------------------------

TEST_F(DdeServerTest, RequestsWithoutADatabase) {
    frame.view = nullptr;
    EXPECT_EQ(Answer("[GETVERSION]"), "551");
    // An empty name is an answer with data, unlike the requests below, which are served but have
    // nothing to give.
    EXPECT_EQ(Answer("[getdatabasename()]"), "");
    for (const char* item : {"[GETCOUNT()]", "[GETCATEGORYCOUNT()]", "[GETPHONETEXT(0)]",
                             "[FORMATLAYOUT([LAST])]", "[NOSUCHITEM()]", "x[GETVERSION]"}) {
        const ADdeRequestResult r = Ask(item);
        EXPECT_TRUE(r.served) << item;
        EXPECT_FALSE(r.hasData) << item;
    }
    EXPECT_FALSE(Ask("").served);
    // The empty item was not served and did not touch the line, which still shows the last item of
    // the list above.
    EXPECT_EQ(frame.status, "x[GETVERSION]");
}

TEST_F(DdeServerTest, CountsAndNameLists) {
    struct Case {
        const char* item;
        const char* answer;  // null: answered without data
    } cases[] = {
        {"[GETCOUNT()]", "4"},
        {"[GETCOUNT(ALL)]", "250"},
        {"[GETCOUNT(selection)]", "1"},
        {"[GETRECORDCOUNT()]", "4"},
        {"[GETRECORDCOUNT(TRUE)]", "1"},
        {"[GETDATABASENAME()]", "/data/people.db"},
        {"[GETPHONECOUNT()]", "3"},
        {"[GETPHONETEXT(2)]", "Fax"},
        {"[GETPHONETEXT(3)]", nullptr},
        {"[GETPHONETEXT(-1)]", nullptr},
        {"[GETFIELDCOUNT()]", "2"},
        {"[GETFIELDTEXT( 1)]", "Pet"},
        {"[GETFILTERCOUNT()]", "1"},
        {"[GETFILTER(0)]", "Letter"},
        {"[GETFILTERLAYOUT(Letter)]", "Dear [FIRST]\r\n\t[LAST]"},
        {"[GETFILTERLAYOUT(Memo)]", nullptr},
        {"[GETSECURITY(/data/people.db)]", nullptr},  // no such database
    };
    // Moves the selection to one record and one caption, so each count of selected records must
    // come to 1. The numbers in the text requests count from 0: phone type 2 of three is the last,
    // and 3 is past the end.
    view.entries[1].selected = true;
    view.entries[0].selected = true;  // a caption row does not count
    view.entries[4].selected = false;
    for (const auto& c : cases) {
        const ADdeRequestResult r = Ask(c.item);
        EXPECT_TRUE(r.served) << c.item;
        EXPECT_EQ(r.hasData, c.answer != nullptr) << c.item;
        if (c.answer) {
            EXPECT_EQ(r.text, c.answer) << c.item;
        }
    }
}

TEST_F(DdeServerTest, CategoryNamesAreCachedUntilTheConversationEnds) {
    EXPECT_EQ(Answer("[GETCATEGORYTEXT(1)]"), "Work");  // fills the cache first
    EXPECT_EQ(view.categoryLoads, 1);
    view.categories = {"Clients", "Friends", "Work"};
    EXPECT_EQ(Answer("[GETCATEGORYTEXT(1)]"), "Work");  // still the cached names
    // The view has three names by now, but the cache still holds two, so index 2 has no answer.
    EXPECT_FALSE(Ask("[GETCATEGORYTEXT(2)]").hasData);
    EXPECT_EQ(Answer("[GETCATEGORYCOUNT()]"), "3");  // refills
    EXPECT_EQ(Answer("[GETCATEGORYTEXT(2)]"), "Work");
    // One load for the first text request and one for the count. A text request uses what is
    // cached, while the count fetches the names anew.
    EXPECT_EQ(view.categoryLoads, 2);

    ASSERT_TRUE(server.Terminate(kClient));
    EXPECT_EQ(server.GetCachedCategoryCount(), 0);
}

TEST_F(DdeServerTest, CountryCodeComesFromTheModemSettings) {
    theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
    // The section is removed first, so a value left from an earlier run cannot answer the request.
    theIniFile.DeleteSection("Modem Settings");
    EXPECT_EQ(Answer("[GETCURRENTCOUNTRYCODE()]"), "");
    ASSERT_TRUE(theIniFile.WriteString("Modem Settings", "CountryCode", "44"));
    EXPECT_EQ(Answer("[GETCURRENTCOUNTRYCODE()]"), "44");
    // The code comes from the settings file, so it is given without a List view too.
    frame.view = nullptr;
    EXPECT_EQ(Answer("[GETCURRENTCOUNTRYCODE()]"), "44");
    theIniFile.DeleteSection("Modem Settings");
}

TEST_F(DdeServerTest, LayoutRequestsFormatTheCurrentRecord) {
    EXPECT_FALSE(Ask("[FORMATLAYOUT([FIRST] [LAST])]").hasData);  // no position
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    // The layout's own closing bracket survives the trimming.
    EXPECT_EQ(Answer("[FORMATLAYOUT([FIRST] [LAST])]"), "Ann Archer");
    // The comma belongs to the layout and not to the command, so it comes through at the end of
    // the text.
    EXPECT_EQ(Answer("[FORMATLAYOUT(Dear [FIRST],)]"), "Dear Ann,");
    EXPECT_EQ(Answer("[FORMATFILTER(Letter)]"), "Dear Ann\r\n\tArcher");
    EXPECT_FALSE(Ask("[FORMATFILTER(Memo)]").hasData);
    // One back from position 2 is the caption at 1: a valid position, but with no record to
    // format.
    ASSERT_TRUE(Exec("[MOVE(-1)]"));  // the caption row
    EXPECT_FALSE(Ask("[FORMATLAYOUT([LAST])]").hasData);
    // An item longer than its 1,024 bytes loses its end, never half a letter: a Cyrillic letter
    // across the limit is left out whole.
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    // "[FORMATLAYOUT(" is 14 bytes, and 1,009 more make 1,023. The next letter needs two bytes, so
    // it would end one byte past the limit.
    const std::string head = "[FORMATLAYOUT(" + std::string(1009, 'a');  // 1,023 bytes
    EXPECT_EQ(Answer((head + "Жzz)]").c_str()), std::string(1009, 'a'));
    // The line shows the same shortened item that was answered. The cut also took the closing
    // brackets, so there was nothing left to trim.
    EXPECT_EQ(frame.status, head);
}

// ---- terminate -----------------------------------------------------------------------------

TEST_F(DdeServerTest, TerminateEndsTheBufferAndTheLock) {
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    ASSERT_TRUE(Exec("[EDIT()]"));
    // Fills the category cache as well, so the conversation ends with a buffer, a lock and cached
    // names to clear.
    ASSERT_TRUE(Answer("[GETCATEGORYCOUNT()]") == "2");
    EXPECT_TRUE(server.Terminate(kClient));
    EXPECT_FALSE(view.locked);
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);
    EXPECT_FALSE(server.IsLocked());
    // The line gives the command texts up to the List window's count, or to nothing.
    EXPECT_EQ(view.statusUpdates, 1);
    // No exit was asked for, so ending the conversation leaves the program open.
    EXPECT_EQ(frame.closes, 0);
    frame.view = nullptr;
    ASSERT_TRUE(server.Initiate(kClient, "ORLOTVN", "ORLOTVN"));
    ASSERT_FALSE(Exec("[MOVEFIRST()]"));
    // A refused command is shown on the line too. With no List view there is no count to put back,
    // so the end of the conversation has to empty it.
    EXPECT_EQ(frame.status, "[MOVEFIRST()]");
    EXPECT_TRUE(server.Terminate(kClient));
    EXPECT_EQ(frame.status, "");
}

TEST_F(DdeServerTest, ExitClosesTheFrameAtTerminateAndARefusedCloseForgetsIt) {
    frame.closeAllowed = false;  // the user keeps unsaved changes
    ASSERT_TRUE(Exec("[EXIT()]"));
    // "[EXIT()]" only sets a flag. The frame closes when the client ends the conversation, so the
    // client still gets its answer.
    EXPECT_EQ(frame.closes, 0);
    EXPECT_TRUE(server.Terminate(kClient));
    EXPECT_EQ(frame.closes, 1);
    // The flag is cleared although the close was refused; kept, it would close the program at the
    // end of the next conversation.
    EXPECT_FALSE(server.GetExitFlag());

    // The next conversation does not close the program unasked.
    ASSERT_TRUE(server.Initiate(kClient, "ORLOTVN", "ORLOTVN"));
    EXPECT_TRUE(server.Terminate(kClient));
    EXPECT_EQ(frame.closes, 1);

    frame.closeAllowed = true;
    ASSERT_TRUE(server.Initiate(kClient, "ORLOTVN", "ORLOTVN"));
    ASSERT_TRUE(Exec("[EXIT()]"));
    EXPECT_TRUE(server.Terminate(kClient));
    EXPECT_EQ(frame.closes, 2);
}

}  // namespace

namespace {

TEST_F(DdeServerTest, CallsDuringACommandsDialogCannotPullTheListFromUnderIt) {
    view.foundIds = {7};
    // While the find's dialog is up, the client asks to exit and to close, then leaves: the
    // end is asked for at once (the frame closes the dialog as cancelled, whoever is at the
    // screen), and the frame closes once the find has returned.
    bool exitTaken = false, closeTaken = true;
    // Runs inside the find, so these commands reach the server while its own Execute has not
    // returned. The two results start at the opposite of what is expected, so a hook that never
    // ran would fail the test.
    view.duringFind = [&] {
        exitTaken = Exec("[EXIT(]");
        closeTaken = Exec("[CLOSE(]");
        EXPECT_EQ(Answer("[GETVERSION"), "551");  // requests are answered meanwhile
        EXPECT_EQ(frame.endsAsked, 0);
        EXPECT_TRUE(server.Terminate(kClient));
        EXPECT_EQ(frame.endsAsked, 1);
        EXPECT_EQ(frame.closes, 0);  // not under the dialog
    };
    // The conversation is over before this call returns, but the find itself completed, so its
    // answer is still positive.
    const ADdeExecuteResult find = server.Execute(kClient, "[FIND(x,N,N,,D,N,Y)]");
    EXPECT_TRUE(exitTaken);
    EXPECT_FALSE(closeTaken);
    EXPECT_EQ(doc.closes, 0);
    EXPECT_TRUE(find.positive);
    // The frame closes once the find has finished.
    EXPECT_EQ(frame.closes, 1);

    // A List view replaced while the dialog was up is not touched afterwards.
    ASSERT_TRUE(server.Initiate(kClient, "ORLOTVN", "ORLOTVN"));
    FakeView other{&doc};
    view.calls.clear();
    // Replaces the window in the middle of the find. The server has to compare the view afterwards
    // with the one it started on, and neither sort nor show on the old one.
    view.duringFind = [&] { frame.view = &other; };
    EXPECT_FALSE(Exec("[FIND(x,N,N,,D,N,Y)]"));
    EXPECT_TRUE(view.calls.empty());
}

// While a dialog of the windows runs (Select Range, the Locate editor, a question, a job's
// window), a command that would close, replace or refill the List window, change its selection
// or records, or put a picker over it is refused and leaves everything as it was; the others
// and the requests are served as scripts expect. Once the dialog has ended, the refused
// command goes through.
TEST_F(DdeServerTest, CommandsThatChangeTheWindowsAreRefusedWhileADialogRuns) {
    frame.viewAfterOpen = &view;
    // Gives position 2 before the dialog starts, where the moves in the table begin.
    ASSERT_TRUE(Exec("[MOVEFIRST(]"));
    frame.dialogUp = true;
    struct Case {
        const char* command;
        bool served;
    } cases[] = {
        {"[CLOSE(]", false},
        {"[OPEN(/data/other.db)]", false},
        {"[OPEN(]", false},
        {"[DELETE(]", false},
        {"[SELECTALL(]", false},
        {"[DESELECTALL(]", false},
        {"[FIND(Baker)]", false},
        {"[FIND(Baker,N,N,,D,N,Y)]", false},
        {"[LISTVIEWALL(COMPANY)]", false},
        {"[LISTVIEWCATEGORY(NAME,WORK)]", false},
        {"[SELECTLAYOUT(Letter)]", false},
        {"[MOVENEXT(]", true},
        {"[MOVE(2)]", true},
        {"[ADDNEW]", true},
        {"[SET(Company,Acme)]", true},
        {"[DIAL(555-0101)]", true},
        {"[HANGUP(]", true},
        {"[EXIT(]", true},
        // The buffer built meanwhile is kept for the update the dialog held up.
        {"[UPDATE(]", false},
    };
    for (const Case& c : cases) {
        // Cleared for each command, so the text tested below was written by this command and not
        // by the one before.
        frame.status.clear();
        EXPECT_EQ(Exec(c.command), c.served) << c.command;
        // The rfind from 0 is a test of the beginning of the text: the reason appears on the line
        // exactly when the command was held back.
        EXPECT_EQ(frame.status.rfind("A dialog is open", 0) == 0, !c.served) << c.command << ": " << frame.status;
    }
    EXPECT_EQ(doc.closes, 0);
    EXPECT_EQ(doc.opens, 0);
    EXPECT_TRUE(frame.opened.empty());
    EXPECT_TRUE(view.deleted.empty());
    // The one record selected from the start still is, so neither selection command got through.
    EXPECT_EQ(view.GetSelectedCount(), 1);
    EXPECT_EQ(view.finds, 0);
    EXPECT_EQ(doc.indexView, -1);
    EXPECT_TRUE(view.picked.empty());
    EXPECT_EQ(doc.inserts, 0);
    EXPECT_EQ(frame.dialed, std::vector<std::string>{"555-0101"});
    EXPECT_EQ(frame.hangUps, 1);
    // The moves were served: from 2 to the next record at 3, then two entries on to 5.
    EXPECT_EQ(server.GetPosition(), 5);
    ASSERT_NE(server.GetRecordBuffer(), nullptr);
    EXPECT_EQ(Answer("[GETCOUNT(]"), "4");
    EXPECT_EQ(Answer("[FORMATLAYOUT([LAST])]"), "Baker");

    frame.dialogUp = false;
    // The buffer filled while the dialog was up is stored now. A refusal for a dialog keeps the
    // buffer, unlike one for missing rights, which ends it.
    EXPECT_TRUE(Exec("[UPDATE(]"));
    EXPECT_EQ(doc.written, std::vector<std::string>{"Acme"});
    EXPECT_TRUE(Exec("[CLOSE(]"));
    EXPECT_EQ(doc.closes, 1);
}

}  // namespace
