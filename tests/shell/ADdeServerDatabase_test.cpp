// The DDE command language over a real phone database: a List view and document made on one
// ADatabase, locks held by a second record access as another user would, and the access
// text of a database file set.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/ADBOrderRecord.h"
#include "database/AFindSpec.h"
#include "exchange/ImportFieldTable.h"
#include "printing/LayoutText.h"
#include "shell/ADdeServer.h"
#include "tests/database/DbTestSupport.h"

namespace {

// The List view and its document over one open database, one entry per record in name order.
class DatabaseView : public ADdeListView, public ADdeDocument {
public:
    // The file set is held by reference and the database is built over it, so the file set must
    // outlive this view.
    explicit DatabaseView(ADBFileSet& files) : m_files(files), m_db(files) {}
    bool Open() {
        if (!m_db.Open()) return false;
        Refill();
        return true;
    }
    ADatabase& Database() { return m_db; }

    ADdeDocument* GetDocument() override { return this; }
    // The lock is taken before the read, so no other user can change the record between the two.
    // When the read fails the lock is given back at once, so a false answer leaves no lock behind.
    // List indexes count from 0.
    bool ReadAndLockRecord(MRecord& record, int listIndex) override {
        const double id = IdAt(listIndex);
        if (!m_db.LockRecord(id)) return false;
        if (m_db.ReadRecord(record, id)) return true;
        m_db.Unlock();
        return false;
    }
    void UnlockRecord() override { m_db.Unlock(); }
    bool DeleteRecordAt(int listIndex) override {
        // The result is kept before the list is filled again, and the refill runs even when the
        // delete was refused, so the list follows the database either way.
        const bool deleted = m_db.DeleteRecord(IdAt(listIndex));
        Refill();
        return deleted;
    }
    int GetItemCount(bool) override { return static_cast<int>(m_ids.size()); }
    int GetSelectedCount() override { return static_cast<int>(m_selected.size()); }
    void SetAllSelected(bool selected) override {
        m_selected.clear();
        // With selected false the loop ends before its first step, and the clear alone does the
        // work. With three entries and selected true, positions 1, 2 and 3 go in.
        for (int p = 1; selected && p <= GetItemCount(false); ++p) m_selected.insert(p);
    }
    // Positions count from 1 and 0 means none, so a search that starts at 0 finds the first entry.
    // There are no caption rows here to step over.
    int FindNextRecordPosition(int position, bool selectedOnly) override {
        for (int p = position + 1; p <= GetItemCount(false); ++p) {
            if (!selectedOnly || m_selected.count(p)) return p;
        }
        return 0;
    }
    int FindPreviousRecordPosition(int position, bool selectedOnly) override {
        // The start is held to the last entry, so a position far past the end still works: with
        // one entry and position 5, min(4, 1) starts the search at 1.
        for (int p = std::min(position - 1, GetItemCount(false)); p >= 1; --p) {
            if (!selectedOnly || m_selected.count(p)) return p;
        }
        return 0;
    }
    void UpdateStatusText() override {}
    bool RunFind(const AFindSpec&, ADBOrderList&) override { return false; }
    void SortResultList(ADBOrderList&, bool) override {}
    void ShowResultList(const ADBOrderList&) override {}
    void GetCategoryNames(MStringArray& names) override {
        names.SetSize(0);
        m_db.GetCategoryNames(names);
    }
    void GetFieldTypeNames(MStringArray& names) override { names.SetSize(0); }
    void GetPhoneTypeNames(MStringArray& names) override { names.SetSize(0); }
    void GetPasteLayoutNames(MStringArray& names) override { names.SetSize(0); }
    bool LoadPasteLayout(const char*, MString&) override { return false; }
    bool FormatRecordWithNamedLayout(int, const char*, MString&) override { return false; }
    // The text carries the layout in and the formatted record out. The merge writes to a string of
    // its own, so a failure leaves the caller's layout as it was. The position counts from 1 and
    // IdAt from 0.
    bool FormatRecordWithLayout(int position, MString& text) override {
        MRecord record;
        if (!m_db.ReadRecord(record, IdAt(position - 1))) return false;
        MString out;
        if (!MergeLayoutText(&m_db, out, ADdeServer::kMaxLayoutText, record, text.GetText())) {
            return false;
        }
        text = out;
        return true;
    }
    bool PickRecords(const char*) override { return false; }
    // The count comes from the database and not from m_ids, so "[GETCOUNT(ALL)]" tells what is
    // really stored.
    int GetDatabaseRecordCount() override { return static_cast<int>(m_db.GetRecordCount()); }

    void OnFileClose() override {}
    void OnFileOpen() override {}
    MString GetDatabasePath() override { return m_files.GetPath(); }
    bool IsReadOnly() override { return false; }
    void SetIndexListView(int, bool) override {}
    void SetCategoryListView(int, const MStringArray&) override {}
    bool UpdateRecord(MRecord& record, bool) override {
        const bool written = m_db.UpdateRecord(record);
        // A changed name can move the record to another place in the order, so the ids are read
        // again after the write.
        Refill();
        return written;
    }
    bool InsertRecord(MRecord& record, bool) override {
        const bool stored = m_db.AddRecord(record);
        Refill();
        return stored;
    }

private:
    // An index outside the list gives the id 0.0 instead of reading past the vector: with one
    // record, index 0 gives its id, while 1 and -1 give 0.0.
    double IdAt(int listIndex) const {
        return listIndex >= 0 && listIndex < static_cast<int>(m_ids.size()) ? m_ids[listIndex] : 0.0;
    }
    // Rebuilds the ids by walking the database from position 1 to its count in order 0. A position
    // that cannot be reached is left out, so entry n of the list need not be database position n +
    // 1.
    void Refill() {
        m_ids.clear();
        m_db.SetOrder(0, true);
        const uint32_t count = m_db.GetRecordCount();
        for (uint32_t n = 1; n <= count; ++n) {
            if (m_db.GoToPosition(n)) m_ids.push_back(m_db.GetCurrentId());
        }
    }

    ADBFileSet& m_files;
    ADatabase m_db;
    std::vector<double> m_ids;
    // Holds list positions counted from 1, not record ids.
    std::set<int> m_selected;
};

class Frame : public ADdeFrame {
public:
    ADdeListView* GetListView() override { return view; }
    void SetStatusText(const char*) override {}
    bool DialNumber(const char*) override { return true; }
    bool DialSelection() override { return true; }
    void HangUp() override {}
    bool OpenDatabase(const char*) override { return false; }
    void OnFileOpen() override {}
    void PostMessageBox(const char*) override {}
    bool CloseFrame() override { return true; }
    // Not owned: the fixture points it at its view, and a test sets it to null to stand for a
    // program with no List window.
    ADdeListView* view = nullptr;
};

class DdeDatabaseTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        InstallImportFieldTable();
        path = Create();
        // The file set comes first because the view keeps a reference to it. The view must be open
        // and known to the frame before the conversation starts.
        files = std::make_unique<ADBFileSet>(path.c_str());
        view = std::make_unique<DatabaseView>(*files);
        ASSERT_TRUE(view->Open());
        frame.view = view.get();
        ASSERT_TRUE(server.Initiate(kClient, "ORLOTVN", "ORLOTVN"));
    }
    void TearDown() override {
        // The view goes first, since its database still refers to the file set. The base class
        // cleans up last, when both are gone.
        view.reset();
        files.reset();
        DbTest::TearDown();
    }
    bool Exec(const char* command) { return server.Execute(kClient, command).positive; }
    std::string Answer(const char* item) {
        const ADdeRequestResult r = server.Request(kClient, item);
        return r.hasData ? r.text.ToStdString() : "<none>";
    }
    // Adds "Ann Lee" of "Lee, Lee & Co" through the commands.
    void AddContact() {
        ASSERT_TRUE(Exec("[ADDNEW]"));
        ASSERT_TRUE(Exec("[SET(First,Ann)]"));
        ASSERT_TRUE(Exec("[SET(Last,Lee)]"));
        // The quotes keep the comma inside the value; without them the company would end at "Lee".
        ASSERT_TRUE(Exec("[SET(Company,\"Lee, Lee & Co\")]"));
        ASSERT_TRUE(Exec("[UPDATE()]"));
    }

    // Execute and Request must be called with the same client name that Initiate was given, or the
    // server does not serve them.
    static inline const std::string kClient = ":1.7";
    std::string path;
    std::unique_ptr<ADBFileSet> files;
    std::unique_ptr<DatabaseView> view;
    Frame frame;
    ADdeServer server{frame};
};

TEST_F(DdeDatabaseTest, RecordBuiltByCommandsIsStoredEditedAndDeleted) {
    AddContact();
    EXPECT_EQ(Answer("[GETCOUNT(ALL)]"), "1");
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    // The layout is taken whole up to the trimmed end, so its comma does not split it into
    // arguments.
    EXPECT_EQ(Answer("[FORMATLAYOUT([FIRST] [LAST], [COMPANY])]"), "Ann Lee, Lee, Lee & Co");

    ASSERT_TRUE(Exec("[EDIT()]"));
    // The lock lasts from "[EDIT()]" to "[UPDATE()]", and it is the database's own state that is
    // checked here, not a flag of the server.
    EXPECT_TRUE(view->Database().IsLocked());
    ASSERT_TRUE(Exec("[SET(Last,Leeds)]"));
    EXPECT_TRUE(Exec("[UPDATE()]"));
    EXPECT_FALSE(view->Database().IsLocked());
    EXPECT_EQ(Answer("[FORMATLAYOUT([LAST])]"), "Leeds");
    EXPECT_EQ(Answer("[GETCOUNT(ALL)]"), "1");  // changed, not copied

    EXPECT_TRUE(Exec("[DELETE()]"));
    EXPECT_EQ(Answer("[GETCOUNT(ALL)]"), "0");
    // The list was filled again after the delete and is empty, so there is no record to move to.
    EXPECT_FALSE(Exec("[MOVEFIRST()]"));
}

// A scripted value longer than its field is stored cut in whole letters as a reader sees them
// (29 characters for a name, 49 for a title or company), and read back so: never a bare letter
// that lost its mark, half a flag or a family cut after its joiner.
TEST_F(DdeDatabaseTest, ScriptedValuesAreStoredInWholeLetters) {
    auto repeated = [](const std::string& piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    const std::string acute = "e\xCC\x81", flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string syllable = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8";
    const struct {
        const char* field;
        const char* layout;
        std::string piece;
        // Follows from the field length divided by the characters in one piece. A name holds 29:
        // 14 letters with their marks are 28, and 9 syllables of three are 27. A company or title
        // holds 49: 24 flags of two are 48, and 9 families of five are 45.
        int kept;  // whole pieces of the 300
    } cases[] = {
        {"Last", "[LAST]", acute, 14},
        {"First", "[FIRST]", syllable, 9},
        {"Company", "[COMPANY]", flag, 24},
        {"Title", "[TITLE]", family, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(Exec("[ADDNEW]"));
        ASSERT_TRUE(Exec(("[SET(" + std::string(c.field) + "," + repeated(c.piece, 300) + ")]").c_str()));
        ASSERT_TRUE(Exec("[UPDATE()]"));
        ASSERT_TRUE(Exec("[MOVEFIRST()]"));
        EXPECT_EQ(Answer(("[FORMATLAYOUT(" + std::string(c.layout) + ")]").c_str()), repeated(c.piece, c.kept));
        // Each case removes its record, so that "[MOVEFIRST()]" in the next one can land only on
        // the record just stored.
        ASSERT_TRUE(Exec("[DELETE()]"));
    }
}

TEST_F(DdeDatabaseTest, RecordHeldByAnotherUserIsNotEditedNorCopied) {
    AddContact();
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    // A second access over the same file set has locks of its own, so it stands in the way of the
    // view just as another user's program would.
    ADatabase other(*files);
    ASSERT_TRUE(other.Open());
    MScriptedBeep beeps;
    ASSERT_TRUE(other.LockRecord(other.HighestStoredId()));

    EXPECT_FALSE(Exec("[EDIT()]"));
    // A refused edit must leave no buffer. Otherwise the "[UPDATE()]" below could store the record
    // a second time, and the count would be 2.
    EXPECT_EQ(server.GetRecordBuffer(), nullptr);
    EXPECT_FALSE(Exec("[UPDATE()]"));
    EXPECT_FALSE(Exec("[DELETE()]"));
    EXPECT_EQ(Answer("[GETCOUNT(ALL)]"), "1");

    ASSERT_TRUE(other.Unlock());
    EXPECT_TRUE(Exec("[EDIT()]"));
    EXPECT_TRUE(Exec("[CANCEL()]"));
    EXPECT_FALSE(view->Database().IsLocked());
    // The other access can take the lock again, which shows that "[CANCEL()]" released it in the
    // database and not just in the view's own state.
    EXPECT_TRUE(other.LockRecord(other.HighestStoredId()));
    other.Unlock();
    other.Close();
}

// A user who may only read the company and may not see the title changes neither through a
// script: setting them is refused, and a buffer changed some other way is written with the
// stored values (the client hears that not all of it was stored).
TEST_F(DdeDatabaseTest, FieldRightsHoldForScriptedEdits) {
    AddContact();
    ASSERT_TRUE(Exec("[MOVEFIRST()]"));
    ASSERT_TRUE(Exec("[EDIT()]"));
    ASSERT_TRUE(Exec("[SET(Title,Chief)]"));
    ASSERT_TRUE(Exec("[UPDATE()]"));
    // The rights are narrowed after the title "Chief" was stored, because from here on a script
    // can no longer set it.
    dbtest::SecureForCurrentUser(path, {{kRightCompany, kFieldReadOnly}, {kRightTitle, kFieldNoAccess}}, rights);
    ASSERT_TRUE(rights.IsFieldReadOnly(kRightCompany));
    ASSERT_FALSE(rights.IsFieldVisible(kRightTitle));
    auto stored = [&] {
        MRecord r;
        EXPECT_TRUE(view->Database().ReadRecord(r, view->Database().HighestStoredId()));
        // Without this the getters would follow the user's rights, and the hidden title could not
        // be compared.
        r.SetIgnoreRights(1);
        return std::string(r.GetLastName()) + "|" + r.GetCompany() + "|" + r.GetTitle();
    };

    ASSERT_TRUE(Exec("[EDIT()]"));
    EXPECT_FALSE(Exec("[SET(Company,Other Inc)]"));
    EXPECT_FALSE(Exec("[SET(Title,Janitor)]"));
    EXPECT_TRUE(Exec("[SET(Last,Leeds)]"));
    EXPECT_TRUE(Exec("[UPDATE()]"));
    EXPECT_EQ(stored(), "Leeds|Lee, Lee & Co|Chief");

    ASSERT_TRUE(Exec("[EDIT()]"));
    MRecord* buffer = server.GetRecordBuffer();
    ASSERT_NE(buffer, nullptr);
    // Rights are ignored just while the buffer is changed behind the server's back. They are
    // switched on again before the update, which then has to put the stored company and title
    // back.
    buffer->SetIgnoreRights(1);
    buffer->SetCompany("Other Inc");
    buffer->SetTitle("Janitor");
    buffer->SetLastName("Lane");
    buffer->SetIgnoreRights(0);
    // A negative answer does not mean that nothing was written: the last name "Lane" is stored,
    // and the two protected fields keep their values.
    EXPECT_FALSE(Exec("[UPDATE()]"));
    EXPECT_EQ(stored(), "Lane|Lee, Lee & Co|Chief");
    EXPECT_FALSE(view->Database().IsLocked());

    // A new record: what the user may not change stays empty.
    ASSERT_TRUE(Exec("[ADDNEW()]"));
    EXPECT_FALSE(Exec("[SET(Company,Other Inc)]"));
    EXPECT_TRUE(Exec("[SET(Last,Zed)]"));
    EXPECT_TRUE(Exec("[UPDATE()]"));
    // The new record has the highest id, so stored() now reads it and no longer the edited one.
    EXPECT_EQ(stored(), "Zed||");
}

TEST_F(DdeDatabaseTest, SecurityRequestTellsTheUsersAccessToADatabase) {
    // The space after "Modify" is part of the answer.
    EXPECT_EQ(Answer(("[GETSECURITY(" + path + ")]").c_str()), "Modify ");
    EXPECT_EQ(Answer(("[GETSECURITY(" + DbPath("Missing.db") + ")]").c_str()), "<none>");
    EXPECT_EQ(Answer("[GETSECURITY()]"), "<none>");
    frame.view = nullptr;  // needs no open database
    EXPECT_EQ(Answer(("[GETSECURITY(" + path + ")]").c_str()), "Modify ");
}

}  // namespace
