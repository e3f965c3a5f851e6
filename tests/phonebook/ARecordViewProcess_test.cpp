// The Record window against a second program on the same database: a record locked there is
// not edited here (the typed change is taken back and the holder named), and a save that fails
// keeps the edit and the lock and says so; another user's save just before an edit starts is
// not overwritten.
#include <gtest/gtest.h>

#include "tests/phonebook/LockHolderChild.h"
#include "tests/phonebook/RecordViewTestSupport.h"

namespace {

class RecordProcessTest : public RecordViewTest {
protected:
    void StartHolding(const std::string& role, double id) { holder.Start(role, path, netDir, id); }
    void Release() { holder.Release(); }
    void TearDown() override {
        Release();
        RecordViewTest::TearDown();
    }
    LockHolder holder{dir / "signals"};
};

TEST_F(RecordProcessTest, ARecordLockedElsewhereIsNotEditedAndTheHolderIsNamed) {
    view.BindDocument(doc.get());
    ASSERT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
    StartHolding("record", bergId);

    view.OnControlText(IDC_REC_CITY, "Elsewhere");
    ASSERT_EQ(prompt.Texts().size(), 1u);
    // Both programs run as this account: the holder's name is the account's.
    EXPECT_EQ(prompt.Texts()[0], std::string("The record is currently locked by:\r\n") + SecurityUserName().GetText());
    EXPECT_EQ(prompt.Requests()[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(view.GetPage().GetText(IDC_REC_CITY), MString("Springfield"));
    EXPECT_EQ(view.GetEditMode(), 0);
    EXPECT_FALSE(view.IsModified());

    // Nor can it be deleted.
    ASSERT_TRUE(view.OnCommand(kCmdRecordDelete));
    EXPECT_EQ(prompt.Texts().back(), "Cannot delete record.");
    EXPECT_EQ(doc->Ids().size(), 2u);

    // Once the other program lets go, the same change locks it here.
    Release();
    view.OnControlText(IDC_REC_CITY, "Elsewhere");
    EXPECT_EQ(view.GetEditMode(), 2);
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    EXPECT_EQ(std::string(Stored(bergId)->GetCity(0)), "Elsewhere");
}

TEST_F(RecordProcessTest, AFailedSaveKeepsTheEditAndTheLockAndSaysWhy) {
    view.BindDocument(doc.get());
    view.OnControlText(IDC_REC_CITY, "Ogden");
    ASSERT_TRUE(RecordDb().IsLocked());
    // A telephone type the database does not know yet has to be added by the write; while the
    // other program holds the types' counter, that write fails.
    view.GetRecord().GetPhoneList().AddOrReplace(APhoneRecord(-1, "Satellite 7", 0, 0, 0, "555-0999", ""));
    StartHolding("counter", 0);

    view.OnCommand(kCmdRecordSave);
    // The database layer may report the held counter first; the window then says why the
    // record was not saved.
    ASSERT_FALSE(prompt.Texts().empty());
    EXPECT_EQ(prompt.Texts().back(), MString(IDS_REC_SAVE_FAILED).GetText());
    EXPECT_EQ(beep.Beeps().size(), 1u);
    EXPECT_EQ(view.GetEditMode(), 2);
    EXPECT_TRUE(view.IsModified());
    EXPECT_TRUE(RecordDb().IsLocked());
    EXPECT_EQ(view.GetPage().GetText(IDC_REC_CITY), MString("Ogden"));
    EXPECT_EQ(std::string(Stored(bergId)->GetCity(0)), "Springfield");

    Release();
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    auto stored = Stored(bergId);
    EXPECT_EQ(std::string(stored->GetCity(0)), "Ogden");
    EXPECT_EQ(stored->GetPhoneCount(), 2);
    EXPECT_FALSE(RecordDb().IsLocked());
}

// Another user saves the record in the moment this window asks for its lock (the only moment
// in which the lock is free and the check for a change could already have been made).
namespace otheruser {
ADBFileSet* files = nullptr;
bool saved = false;
void SaveCompany(double id) {
    ADatabase::theLockHook = nullptr;
    ADatabase other(*files);
    ASSERT_TRUE(other.Open());
    MRecord r;
    ASSERT_TRUE(other.ReadRecord(r, id));
    // Most often within the second in which this window read the record: the save's date
    // stamp alone cannot show the change.
    r.SetCompany("Other Co");
    ASSERT_TRUE(other.UpdateRecord(r));
    saved = true;
}
}  // namespace otheruser

TEST_F(RecordProcessTest, AnotherUsersSaveJustBeforeTheLockIsNotOverwritten) {
    view.BindDocument(doc.get());
    ASSERT_EQ(view.GetCurrentId(), static_cast<uint32_t>(bergId));
    otheruser::files = files.get();
    otheruser::saved = false;
    ADatabase::theLockHook = otheruser::SaveCompany;

    view.OnControlText(IDC_REC_CITY, "Elsewhere");
    ADatabase::theLockHook = nullptr;
    ASSERT_TRUE(otheruser::saved);
    // The window read the record again under its lock and says why.
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{MString(IDS_REC_CHANGED_BY_OTHER).GetText()});
    EXPECT_EQ(view.GetPage().GetText(IDC_REC_COMPANY), MString("Other Co"));
    EXPECT_TRUE(RecordDb().IsLocked());

    view.OnControlText(IDC_REC_CITY, "Elsewhere");
    ASSERT_TRUE(view.OnCommand(kCmdRecordSave));
    auto stored = Stored(bergId);
    EXPECT_EQ(std::string(stored->GetCity(0)), "Elsewhere");
    EXPECT_EQ(std::string(stored->GetCompany()), "Other Co");
}

}  // namespace
