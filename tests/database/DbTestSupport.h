#pragma once
// A started engine with its network control directory in a fresh folder, the standard
// database open, the current user's rights object, and helpers to make phone databases and
// whole contact records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ADatabase.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "database/MRecord.h"
#include "foundation/MIniFile.h"
#include "platform/ScriptedServices.h"
#include "platform/TextCase.h"
#include "tests/support/TestSupport.h"

namespace dbtest {

// Folders below `base` that bring the longest file of a database `name` made in them to
// `length` bytes, as the engine measures it: names of at most 60 letters, each a letter of
// its own.
inline std::string FoldersToLength(const std::filesystem::path& base, const std::string& name, size_t length) {
    const size_t shallow = LongestDatabaseFilePath((base / name).string().c_str()).size();
    EXPECT_GE(length, shallow + 2);
    size_t rest = length - shallow;  // each folder takes its name and a separator
    std::string folder;
    for (char letter = 'a'; rest > 0; ++letter) {
        size_t take = std::min<size_t>(rest, 61);
        if (rest - take == 1) --take;  // no folder is left without a letter
        folder += std::string(take - 1, letter) + "/";
        rest -= take;
    }
    return folder;
}

// Starts the engine for this process on `netDir`.
inline std::unique_ptr<ADBEngine> StartEngine(const std::string& netDir) {
    auto engine = std::make_unique<ADBEngine>();
    theDBEngine = engine.get();
    engine->SetNetDir(netDir.c_str());
    EXPECT_TRUE(engine->Start());
    EXPECT_TRUE(engine->OpenDatabase());
    return engine;
}

inline void StopEngine(std::unique_ptr<ADBEngine>& engine) {
    if (!engine) return;
    engine->CloseDatabase();
    engine->Shutdown();
    theDBEngine = nullptr;
    engine.reset();
}

// A record with every part filled: names, three addresses, notes, three telephone numbers,
// two user fields and two categories.
inline void FillRecord(MRecord& r, const std::string& last, int n = 0) {
    r.SetIgnoreRights(1);
    r.SetFirstName("Ann");
    r.SetMiddleName("B.");
    r.SetLastName(last.c_str());
    r.SetSalutation("Dr.");
    r.SetSuffix("Jr.");
    r.SetTitle("Engineer");
    r.SetCompany("ACME Corp");
    r.SetAddress(0, "Main St. 1");
    r.SetCity(0, "Springfield");
    r.SetState(0, "IL");
    r.SetZip(0, "62701");
    r.SetCountry(0, "USA");
    r.SetAddressDescription(0, "Home");
    r.SetAddress(1, "Elm Rd. 2\nFlat 3");
    r.SetCity(1, "Shelbyville");
    r.SetAddressDescription(1, "Cabin");
    r.SetAddress(2, "Lake Path 9");
    r.SetCountry(2, "Canada");
    r.SetFirstNote(("First note " + std::to_string(n)).c_str());
    r.SetSecondNote("Second note\nwith two lines");
    r.SetUserText("user text");
    r.SetCallCount(3);
    r.SetLastCall(1700000000);
    r.SetNextCall(1800000000);
    r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555-0100", "12"));
    r.GetPhoneList().AddOrReplace(APhoneRecord(1, "Home", 0, 0, 0, "555-0101", ""));
    r.GetPhoneList().AddOrReplace(APhoneRecord(5, "Mobile", 0, 0, 0, "555-0102", ""));
    r.GetFieldList().AddOrReplace(AFieldRecord(0, "Birthday", 0, "1 May"));
    r.GetFieldList().AddOrReplace(AFieldRecord(2, "Internet", 0, "ann@example.org"));
    r.AddCategory("FRIENDS");
    r.AddCategory("WORK");
}

// Enters the database file at `path` in the security tables and returns its id there.
inline int32_t AddSecuredFile(const std::string& path) {
    ASecuredFileTable files;
    EXPECT_TRUE(files.Open(0));
    EXPECT_TRUE(files.BeginInsert());
    files.m_path = path.c_str();
    EXPECT_TRUE(files.Post());
    return files.m_id;
}

// Places the database at `path` under security with one assignment for the current user:
// full access except the field rights given as {field-right number, 0 none / 1 read only},
// and loads the user's rights for it into `rights`. Creates the security tables when missing.
inline int32_t SecureForCurrentUser(const std::string& path, std::initializer_list<std::pair<int, uint8_t>> fields,
                                    AUserRights& rights) {
    if (!std::filesystem::exists(SecurityTablePath(AUserGroupTable::kFileName))) {
        EXPECT_TRUE(CreateSecurityTables());
    }
    int32_t file = AddSecuredFile(path);
    EXPECT_EQ(SetDatabaseSecurityId(file, 560, path.c_str()), file);
    int32_t user = GetOrCreateUserId(nullptr);
    EXPECT_NE(user, 0);
    EXPECT_TRUE(AddAssignment(file, user));
    {
        ARightsTable table;
        EXPECT_TRUE(table.FindAssignment(file, user));
        EXPECT_TRUE(table.LockRow());
        for (const auto& [right, level] : fields) table.m_fields[right] = level;
        EXPECT_TRUE(table.Post());
    }
    LoadUserRights(rights);
    LoadFileRights(file, rights);
    return file;
}
}  // namespace dbtest

// A fresh folder with a network control directory and a started engine; `Create` makes a new
// phone database in it.
class DbTest : public ::testing::Test {
protected:
    // `reach`: who must reach the directory (another account, for a child run as one).
    explicit DbTest(testsupport::Reach reach = testsupport::Reach::ThisAccount) : dir("orlotvn-db", reach) {}

    void SetUp() override {
        LocateIniFiles();
        theIniFile.DeleteSection("ORLO Telvan");
        std::filesystem::create_directories(dir / "net");
        netDir = (dir / "net").string();
        engine = dbtest::StartEngine(netDir);
        theUserRights = &rights;
    }
    void TearDown() override {
        theUserRights = nullptr;
        dbtest::StopEngine(engine);
    }

    std::string DbPath(const std::string& name = "Contacts.db") const { return (dir / name).string(); }

    // Creates a database and returns its path.
    std::string Create(const std::string& name = "Contacts.db") {
        std::string path = DbPath(name);
        ADBFileSet files(path.c_str(), "Test database");
        EXPECT_TRUE(files.Create());
        return path;
    }

    testsupport::TempDir dir;
    std::string netDir;
    std::unique_ptr<ADBEngine> engine;
    AUserRights rights;
    MScriptedProgress progress;
};

// A DbTest whose database, made by `OpenNewDatabase`, stays open in `db` until the test ends.
class OpenDbTest : public DbTest {
protected:
    void TearDown() override {
        db.reset();
        files.reset();
        DbTest::TearDown();
    }

    // Creates the database at `path` and opens it; call it as
    // ASSERT_NO_FATAL_FAILURE(OpenNewDatabase()) so a database that does not open ends the test.
    void OpenNewDatabase() {
        path = Create();
        files = std::make_unique<ADBFileSet>(path.c_str());
        db = std::make_unique<ADatabase>(*files);
        ASSERT_TRUE(db->Open());
    }

    std::string path;
    std::unique_ptr<ADBFileSet> files;
    std::unique_ptr<ADatabase> db;
};

// A new database that is the current one: its settings section empty, checked as a document
// checks it, open, with one whole contact (Adams, `recordId`). The phone and field type orders
// are read afresh on both ends of the test.
class OneContactDbTest : public OpenDbTest {
protected:
    void SetUp() override {
        OpenDbTest::SetUp();
        path = Create();
        theDatabaseSection = path.c_str();
        theIniFile.DeleteSection(path.c_str());
        ADatabase::ResetPhoneOrder();
        ADatabase::ResetFieldOrder();
        files = std::make_unique<ADBFileSet>(path.c_str());
        ASSERT_TRUE(files->Validate(false));
        db = std::make_unique<ADatabase>(*files);
        ASSERT_TRUE(db->Open());
        MRecord r;
        dbtest::FillRecord(r, "Adams");
        ASSERT_TRUE(db->AddRecord(r));
        recordId = r.GetId();
    }
    void TearDown() override {
        db.reset();
        files.reset();
        ADatabase::ResetPhoneOrder();
        ADatabase::ResetFieldOrder();
        OpenDbTest::TearDown();
    }

    double recordId = 0;
};
