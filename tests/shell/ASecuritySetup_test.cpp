// Switching security on: the four tables with the group "Everyone" and the account that runs
// the step as administrator, named databases placed under security with their password, the
// refusals that change nothing, and the permissions of the tables' folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "database/ASecurityAdmin.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "shell/ASecuritySetup.h"
#include "tests/database/DbTestSupport.h"

namespace {

namespace fs = std::filesystem;

class SecuritySetupTest : public DbTest {
protected:
    void SetUp() override {
        // The engine's configuration as a fresh installation has it, whatever an earlier test
        // of this program left there.
        fs::remove(RegistryFilePath());
        fs::remove(SettingsFilePath("IDAPI.CFG"));
        DbTest::SetUp();
    }
    ASecuritySetupRequest Request(std::vector<std::string> databases, const char* password = "Secret 1") {
        ASecuritySetupRequest request;
        request.databases = std::move(databases);
        request.askPassword = [password](std::string& out) {
            if (!password) return false;
            out = password;
            return true;
        };
        return request;
    }
    fs::path Folder() const { return fs::path(netDir) / "ORLOTVAD"; }
};

TEST_F(SecuritySetupTest, SwitchesSecurityOnWithThisAccountAsAdministratorAndSecuresTheNamedDatabase) {
    const std::string path = Create();
    std::string report;
    ASSERT_TRUE(CreateSecurity(Request({path}), report)) << report;
    for (const char* table : {"ORLOTVAU.DB", "ORLOTVAF.DB", "ORLOTVAS.DB", "ORLOTVAM.DB"})
        EXPECT_TRUE(fs::is_regular_file(Folder() / table)) << table;

    // The account is the administrator and belongs to Everyone; Administer is open to it.
    ASSERT_TRUE(LoadUserRights(rights));
    EXPECT_TRUE(rights.IsSecurityActive());
    EXPECT_EQ(std::string(rights.GetUserName()), SecurityUserName().ToStdString());
    EXPECT_TRUE(rights.IsAdministrator());
    EXPECT_TRUE(rights.CanAdminister());
    const int32_t everyone = GetEveryoneGroupId();
    ASSERT_NE(everyone, 0);
    EXPECT_TRUE(IsMemberOf(everyone, rights.GetUserId()));

    // The database is under security, administered by the account, with the password given.
    const int32_t file = GetDatabaseSecurityId(path.c_str());
    ASSERT_NE(file, 0);
    LoadFileRights(file, rights);
    EXPECT_TRUE(rights.IsAdministrator());
    EXPECT_TRUE(rights.CanAdminister());
    EXPECT_NE(rights.GetFilePassword(), 0u);
    EXPECT_TRUE(VerifyFilePassword(file, "Secret 1"));
    EXPECT_TRUE(VerifyFilePassword(file, "secret 1"));
    EXPECT_FALSE(VerifyFilePassword(file, "Secret 2"));

    // Another account, seen for the first time, joins Everyone and has what Everyone has: full
    // access at first, and what the administrator narrows it to afterwards.
    const int32_t carol = GetOrCreateUserId("carol");
    ASSERT_NE(carol, 0);
    auto carolsRights = [&] {
        AUserRights r;
        r.SetSecurityActive(true);
        uint8_t features[128], fields[128];
        std::memset(features, 1, sizeof features);
        std::memset(fields, 2, sizeof fields);
        r.SetUser(carol, "carol", "", 0, 0, kAccessFull, features, fields);
        LoadFileRights(file, r);
        return r;
    };
    AUserRights before = carolsRights();
    EXPECT_TRUE(before.IsFullAccess());
    EXPECT_FALSE(before.CanAdminister());
    uint8_t features[128], fields[128];
    std::memset(features, 1, sizeof features);
    std::memset(fields, 2, sizeof fields);
    fields[kRightCompany] = kFieldNoAccess;
    ASSERT_EQ(SetAssignmentRights(file, everyone, kAccessReadOnly, features, fields), ASecurityResult::Done);
    AUserRights after = carolsRights();
    EXPECT_TRUE(after.IsReadOnly());
    EXPECT_FALSE(after.IsFieldVisible(kRightCompany));
    EXPECT_FALSE(after.CanAdminister());
}

TEST_F(SecuritySetupTest, RefusalsChangeNothing) {
    const std::string path = Create();
    struct Case {
        const char* what;
        std::vector<std::string> databases;
        const char* password;
        const char* report;
    } cases[] = {
        {"a missing database", {DbPath("Missing.db")}, "x", "No phone database "},
        {"a file that is no database", {DbPath("notes.txt")}, "x", "No phone database "},
        {"the password question cancelled", {path}, nullptr, "Nothing was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string report;
        EXPECT_FALSE(CreateSecurity(Request(c.databases, c.password), report));
        EXPECT_EQ(report.rfind(c.report, 0), 0u) << report;
        EXPECT_FALSE(fs::exists(Folder()));
        EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), 0);
    }
    // Without a database nothing is asked; a second run finds security on and stops.
    std::string report;
    ASSERT_TRUE(CreateSecurity(Request({}, nullptr), report)) << report;
    EXPECT_FALSE(CreateSecurity(Request({path}), report));
    EXPECT_EQ(report.rfind("Security is on already", 0), 0u) << report;
    EXPECT_EQ(GetDatabaseSecurityId(path.c_str()), 0);
}

// The tables' folder takes the group of the network control directory; shared with its group
// (group-writable) the folder is 2770 and the tables 0660, private it is 0700 and they 0600.
TEST_F(SecuritySetupTest, TheTablesTakeTheGroupAndPermissionsOfTheNetworkDirectory) {
    // As root any group can be given; otherwise one of this account's.
    const gid_t group = geteuid() == 0 ? 65534 : getegid();
    struct Case {
        mode_t netMode;
        mode_t folderMode;
        mode_t fileMode;
    } cases[] = {{02770, 02770, 0660}, {0700, 0700, 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.netMode);
        fs::remove_all(Folder());
        ASSERT_EQ(::chown(netDir.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(::chmod(netDir.c_str(), c.netMode), 0);
        std::string report;
        ASSERT_TRUE(CreateSecurity(Request({}), report)) << report;
        struct stat st {};
        ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.folderMode);
        EXPECT_EQ(st.st_gid, group);
        int files = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(Folder())) {
            ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.fileMode) << e.path();
            EXPECT_EQ(st.st_gid, group) << e.path();
            ++files;
        }
        EXPECT_GE(files, 4);
    }
}

}  // namespace
