// Changes to a secured file's security: made by its administrators only, all or nothing, and
// never leaving the file without an administrator.
#include <gtest/gtest.h>

#include "database/ASecurityAdmin.h"
#include "database/ASecurityTables.h"
#include "tests/database/DbTestSupport.h"

namespace {

// Reads the stored level through a table object of its own on each call, so a test sees what a
// change left in the table. -1 means that the user has no assignment at all.
int32_t LevelOf(int32_t fileId, int32_t who) {
    ARightsTable table;
    return table.FindAssignment(fileId, who) ? table.m_accessRights : -1;
}

}  // namespace

// Starts each test with a secured file whose row and database name each other, and with two known
// users. SetUp itself makes nobody an administrator: a test that needs one calls
// GrantAdministrator, which works without an administrator being there first.
class SecurityAdminTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(CreateSecurityTables());
        path = Create();
        fileId = dbtest::AddSecuredFile(path);
        // The row has to exist before this call, because its id is what the database stores as its
        // link to the row.
        ASSERT_EQ(SetDatabaseSecurityId(fileId, 560, path.c_str()), fileId);
        // A null name gives the current user, the one whose rights the administration calls check.
        me = GetOrCreateUserId(nullptr);
        bob = GetOrCreateUserId("bob");
        ASSERT_NE(me, 0);
        ASSERT_NE(bob, 0);
    }
    std::string path;
    int32_t fileId = 0, me = 0, bob = 0;
    MScriptedPrompt prompt;
};

TEST_F(SecurityAdminTest, OnlyTheFilesAdministratorChangesAnything) {
    // Full access is not enough.
    ASSERT_TRUE(AddAssignment(fileId, me));
    // AddAssignment gave the user full access without asking for an administrator, unlike
    // AddAssignments below.
    EXPECT_FALSE(IsFileAdministrator(fileId));
    ASecuredFileChange change;
    change.path = path.c_str();
    change.description = "taken over";
    EXPECT_EQ(SaveSecuredFile(fileId, change), ASecurityResult::NotAdministrator);
    EXPECT_EQ(AddAssignments(fileId, {bob}), ASecurityResult::NotAdministrator);
    // The user tries to raise their own level, which would open every other change.
    EXPECT_EQ(SetAssignmentRights(fileId, me, kAccessAdministrator, nullptr, nullptr),
              ASecurityResult::NotAdministrator);
    EXPECT_EQ(RemoveAssignments(fileId, {me}), ASecurityResult::NotAdministrator);
    EXPECT_EQ(RemoveSecurity(fileId, path.c_str(), false), ASecurityResult::NotAdministrator);
    // The refusals must also have left the assignments, the database's link and the file's row
    // untouched, so each is read back.
    EXPECT_EQ(LevelOf(fileId, me), kAccessFull);
    EXPECT_EQ(LevelOf(fileId, bob), -1);
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), fileId);
    ASecuredFileTable files;
    ASSERT_TRUE(files.Open(0));
    ASSERT_TRUE(files.FindById(fileId));
    EXPECT_TRUE(files.m_description.IsEmpty());
}

TEST_F(SecurityAdminTest, TheLastAdministratorCannotBeLoweredOrRemoved) {
    ASSERT_TRUE(GrantAdministrator(fileId, me));
    // The id 0 in the list does not make the call fail, and bob starts with full access, not as an
    // administrator.
    ASSERT_EQ(AddAssignments(fileId, {bob, 0}), ASecurityResult::Done);
    EXPECT_EQ(LevelOf(fileId, bob), kAccessFull);

    EXPECT_EQ(SetAssignmentRights(fileId, me, kAccessFull, nullptr, nullptr), ASecurityResult::LastAdministrator);
    // Bob comes first in the list, so a removal done one by one would already have dropped him
    // when the last administrator is refused.
    EXPECT_EQ(RemoveAssignments(fileId, {bob, me}), ASecurityResult::LastAdministrator);
    EXPECT_EQ(LevelOf(fileId, me), kAccessAdministrator);
    EXPECT_EQ(LevelOf(fileId, bob), kAccessFull) << "nothing of a refused change stays";

    // With another administrator the user may step down, and then changes nothing more.
    ASSERT_EQ(SetAssignmentRights(fileId, bob, kAccessAdministrator, nullptr, nullptr), ASecurityResult::Done);
    // Bob had to be promoted first: with him as administrator, removing the user still leaves one.
    // The right to make this change is judged by the level the user holds before it.
    ASSERT_EQ(RemoveAssignments(fileId, {me}), ASecurityResult::Done);
    EXPECT_EQ(LevelOf(fileId, me), -1);
    EXPECT_EQ(AddAssignments(fileId, {me}), ASecurityResult::NotAdministrator);
}

TEST_F(SecurityAdminTest, AChangeThatFailsPartWayLeavesEverythingAsItWas) {
    ASSERT_TRUE(GrantAdministrator(fileId, me));
    ASSERT_EQ(AddAssignments(fileId, {bob}), ASecurityResult::Done);
    int32_t carol = GetOrCreateUserId("carol");
    // Bob's assignment goes first, carol has none: the whole removal is undone.
    EXPECT_EQ(RemoveAssignments(fileId, {bob, carol}), ASecurityResult::NotFound);
    EXPECT_EQ(LevelOf(fileId, bob), kAccessFull);
    // Rights of a user without an assignment are not stored anywhere.
    uint8_t features[128] = {};
    // Setting rights changes an existing assignment and does not create one. Carol is a known
    // user, but without a row for this file the result is NotFound.
    EXPECT_EQ(SetAssignmentRights(fileId, carol, kAccessFull, features, nullptr), ASecurityResult::NotFound);
    EXPECT_EQ(LevelOf(fileId, carol), -1);
}

TEST_F(SecurityAdminTest, PasswordsAreKeptClearedOrSetAsSaltedHashes) {
    ASSERT_TRUE(GrantAdministrator(fileId, me));
    ASecuredFileChange change;
    change.path = path.c_str();
    change.description = "Phones";
    change.owner = me;
    // The password mode decides what happens to the stored password; newPassword counts with Set.
    change.password = ASecuredFileChange::Password::Set;
    change.newPassword = "OPEN SESAME";
    ASSERT_EQ(SaveSecuredFile(fileId, change), ASecurityResult::Done);
    EXPECT_TRUE(VerifyFilePassword(fileId, "OPEN SESAME"));
    {
        // The table object lives in this block only, so it is gone before the row is saved again.
        ASecuredFileTable files;
        ASSERT_TRUE(files.Open(0));
        ASSERT_TRUE(files.FindById(fileId));
        EXPECT_EQ(files.m_passwordHash.View().find("SESAME"), std::string_view::npos);
        EXPECT_STREQ(files.m_description.GetText(), "Phones");
    }
    // Keep must not take the empty newPassword for a new, empty password. The changed flags give
    // this save something else to write.
    change.password = ASecuredFileChange::Password::Keep;
    change.newPassword.clear();
    change.flags = 1;
    ASSERT_EQ(SaveSecuredFile(fileId, change), ASecurityResult::Done);
    EXPECT_TRUE(VerifyFilePassword(fileId, "OPEN SESAME"));
    change.password = ASecuredFileChange::Password::Clear;
    ASSERT_EQ(SaveSecuredFile(fileId, change), ASecurityResult::Done);
    EXPECT_FALSE(VerifyFilePassword(fileId, "OPEN SESAME"));
    ASecuredFileTable files;
    ASSERT_TRUE(files.Open(0));
    ASSERT_TRUE(files.FindById(fileId));
    // Clear resets the password field as well as making the old password fail, while the flags
    // stay 1 because the same change object still carries them.
    EXPECT_EQ(files.m_password, 0);
    EXPECT_EQ(files.m_flags, 1);
}

TEST_F(SecurityAdminTest, RemovingSecurityUnlinksTheDatabaseFirstAndAMismatchRemovesOnlyThisFilesRows) {
    ASSERT_TRUE(GrantAdministrator(fileId, me));
    // A second row that the database does not name.
    int32_t stray = dbtest::AddSecuredFile(path);
    // The administrator check goes by file id, so the user needs the level on the second row too.
    // Without it the next call would end in NotAdministrator before the mismatch could show.
    ASSERT_TRUE(GrantAdministrator(stray, me));
    EXPECT_EQ(RemoveSecurity(stray, path.c_str(), false), ASecurityResult::Mismatch);
    // Passing true accepts that the database names another row. Only the rows of the given id go,
    // and the link, which belongs to the other id, stays.
    ASSERT_EQ(RemoveSecurity(stray, path.c_str(), true), ASecurityResult::Done);
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), fileId) << "the database keeps its own row";
    EXPECT_EQ(LevelOf(stray, me), -1);
    EXPECT_EQ(LevelOf(fileId, me), kAccessAdministrator);

    // Here the database names this very id, so false is enough. The link becomes 0, and the
    // assignment and the file's row are gone.
    ASSERT_EQ(RemoveSecurity(fileId, path.c_str(), false), ASecurityResult::Done);
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), 0);
    EXPECT_EQ(LevelOf(fileId, me), -1);
    ASecuredFileTable files;
    ASSERT_TRUE(files.Open(0));
    EXPECT_FALSE(files.FindById(fileId));
}
