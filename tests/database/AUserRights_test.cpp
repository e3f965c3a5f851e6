/*
 * Checks how a rights object derives what a user may do, using in-memory values only, with no
 * table or file opened. SetUser gives the starting level and the feature and field arrays, Merge
 * adds further grants to them, and SetReadOnly then adjusts the level. CanAdminister combines that
 * level with the security switch and the file set by SetFile, so the order of calls within a test
 * matters.
 */
#include "database/AUserRights.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AUserRights, FreshObjectHasFullAccess) {
    AUserRights r;
    EXPECT_EQ(r.GetAccessLevel(), kAccessFull);
    EXPECT_FALSE(r.IsSecurityActive());
    EXPECT_FALSE(r.CanAdminister());
    EXPECT_EQ(r.GetFileFlags(), 2u);
    for (int n = 0; n < AUserRights::kFieldCount; ++n) {
        EXPECT_TRUE(r.IsFeatureEnabled(n));
        EXPECT_TRUE(r.IsFieldVisible(n));
        EXPECT_FALSE(r.IsFieldReadOnly(n));
    }
    // Numbers outside the arrays name nothing.
    EXPECT_FALSE(r.IsFieldVisible(-1));
    EXPECT_FALSE(r.IsFeatureEnabled(128));
}

TEST(AUserRights, SetNoneTakesEverythingAway) {
    AUserRights r;
    r.SetNone();
    EXPECT_TRUE(r.HasNoAccess());
    EXPECT_EQ(r.GetFileFlags(), 1u);
    for (int n = 0; n < AUserRights::kFieldCount; ++n) {
        EXPECT_FALSE(r.IsFieldVisible(n));
        EXPECT_FALSE(r.IsFeatureEnabled(n));
    }
}

TEST(AUserRights, ReadOnlyModeLowersButNeverRaises) {
    struct Case {
        int32_t level;
        bool readOnly;
        int32_t expected;
    };
    // Switching the mode off is not neutral: a level of kAccessReadOnly comes out as kAccessFull,
    // while kAccessNone stays closed in both directions.
    const std::vector<Case> cases = {
        {kAccessNone, true, kAccessNone},  // a user without access does not gain reading
        {kAccessReadOnly, true, kAccessReadOnly},
        {kAccessFull, true, kAccessReadOnly},
        {kAccessAdministrator, true, kAccessReadOnly},
        {kAccessNone, false, kAccessNone},
        {kAccessReadOnly, false, kAccessFull},
        {kAccessFull, false, kAccessFull},
        {kAccessAdministrator, false, kAccessAdministrator},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps one case's mode from carrying over into the next.
        AUserRights r;
        r.SetUser(7, "pat", "", 0, 0, c.level, nullptr, nullptr);
        r.SetReadOnly(c.readOnly);
        EXPECT_EQ(r.GetAccessLevel(), c.expected) << "level " << c.level << " readOnly " << c.readOnly;
    }
}

TEST(AUserRights, MergeKeepsTheMostGenerousOfEachPoint) {
    AUserRights r;
    // A fresh object has every feature enabled, so the all-zero arrays are needed: whatever is
    // enabled later must have come from Merge.
    uint8_t noFeatures[128] = {};
    uint8_t noFields[128] = {};
    r.SetUser(3, "pat", "desk", 0, 99, kAccessReadOnly, noFeatures, noFields);
    EXPECT_EQ(r.GetUserId(), 3);
    EXPECT_STREQ(r.GetUserName(), "pat");

    uint8_t features[128] = {};
    uint8_t fields[128] = {};
    features[5] = 1;
    fields[9] = kFieldReadOnly;
    r.Merge(kAccessFull, features, fields);
    EXPECT_EQ(r.GetAccessLevel(), kAccessFull);
    EXPECT_TRUE(r.IsFeatureEnabled(5));
    EXPECT_FALSE(r.IsFeatureEnabled(6));
    EXPECT_TRUE(r.IsFieldReadOnly(9));

    // Level and field rights merge separately. This call's lower level is ignored, yet its field 9
    // still rises from kFieldReadOnly to kFieldModify.
    fields[9] = kFieldModify;
    r.Merge(kAccessReadOnly, features, fields);  // a lower level does not win
    EXPECT_EQ(r.GetAccessLevel(), kAccessFull);
    EXPECT_EQ(r.GetFieldRight(9), kFieldModify);
    // The reverse case: the level rises to administrator while the weaker right for field 9 takes
    // nothing away.
    fields[9] = kFieldNoAccess;
    r.Merge(kAccessAdministrator, features, fields);
    EXPECT_EQ(r.GetAccessLevel(), kAccessAdministrator);
    EXPECT_EQ(r.GetFieldRight(9), kFieldModify);
}

TEST(AUserRights, CanAdministerFollowsSecurityLevelAndFile) {
    AUserRights r;
    r.SetSecurityActive(true);
    r.SetUser(4, "pat", "", 0, 0, kAccessFull, nullptr, nullptr);
    EXPECT_TRUE(r.CanAdminister());  // database not under security
    // With a file under security, full access no longer suffices and the administrator level is
    // needed.
    r.SetFile(12, 1, "/data/a.db", "A", 0, 0, 0);
    EXPECT_FALSE(r.CanAdminister());
    r.SetUser(4, "pat", "", 0, 0, kAccessAdministrator, nullptr, nullptr);
    r.SetFile(12, 1, "/data/a.db", "A", 0, 0, 0);
    EXPECT_TRUE(r.CanAdminister());
    r.SetReadOnly(true);
    EXPECT_FALSE(r.CanAdminister());
    r.ClearFile();
    EXPECT_FALSE(r.CanAdminister());  // read only in every case
    EXPECT_STREQ(r.GetFilePath(), "/data/a.db");  // ClearFile keeps the texts
    // With security off the answer is false, even with no file set and read-only mode lifted.
    r.SetSecurityActive(false);
    r.SetReadOnly(false);
    EXPECT_FALSE(r.CanAdminister());
}

}  // namespace
