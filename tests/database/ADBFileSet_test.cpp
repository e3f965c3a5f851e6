// The file set: paths, creation with its default rows, validation and upgrade, copy, delete
// and rebuild of whole databases; the contact table's chunk format.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "database/ADatabase.h"
#include "database/ADatabaseUi.h"
#include "database/ADetailTables.h"
#include "database/ASecurityTables.h"
#include "tests/database/DbTestSupport.h"

namespace {

std::vector<std::pair<int, std::string>> Rows(ALookupTable& t) {
    std::vector<std::pair<int, std::string>> rows;
    EXPECT_TRUE(t.Open());
    EXPECT_TRUE(t.SetToBegin());
    while (t.Next()) rows.emplace_back(t.m_type, t.m_text.ToStdString());
    return rows;
}

void SetHeader(const std::string& path, int16_t version, double idLast) {
    ADBHeaderTable header(StandardDatabase(), path.c_str());
    ASSERT_TRUE(header.Open());
    ASSERT_TRUE(header.First());
    ASSERT_TRUE(header.LockRow());
    header.m_version = version;
    header.m_idLast = idLast;
    ASSERT_TRUE(header.Post());
}

int16_t Version(const std::string& path) {
    ADBHeaderTable header(StandardDatabase(), path.c_str());
    EXPECT_TRUE(header.Open());
    EXPECT_TRUE(header.First());
    return header.m_version;
}

}  // namespace

TEST(DatabasePaths, NamesAndSubDirectoriesKeepTheirCase) {
    struct Case {
        const char* path;
        const char* subDirectory;
        const char* contacts;
    };
    const Case cases[] = {
        {"/data/Contacts.db", "Contacts", "/data/Contacts/ORLOTVMN.DB"},
        {"/data/my.contacts.DB", "my.contacts", "/data/my.contacts/ORLOTVMN.DB"},
        {"\\data\\Work.Db", "Work", "/data/Work/ORLOTVMN.DB"},
    };
    for (const Case& c : cases) {
        ADBFileSet files(c.path);
        EXPECT_STREQ(files.GetSubDirectoryName().GetText(), c.subDirectory);
        EXPECT_STREQ(files.GetContactsPath().GetText(), c.contacts);
    }
    testsupport::TempDir dir("orlotvn-paths");
    ADBFileSet lookOnly((dir / "Nothing.db").string().c_str());
    EXPECT_FALSE(std::filesystem::exists(dir / "Nothing")) << "naming a database creates nothing";

    struct Name {
        const char* in;
        const char* out;
        bool ok;
    };
    const Name names[] = {{"contacts", "contacts.db", true},
                          {"Contacts.DB", "Contacts.DB", true},
                          {"notes.txt", "notes.txt", false},
                          {"", "", false}};
    for (const Name& n : names) {
        MString s(n.in);
        EXPECT_EQ(NormalizeDatabaseName(s), n.ok) << n.in;
        EXPECT_STREQ(s.GetText(), n.out);
    }
    EXPECT_TRUE(IsDatabasePath("/a/b.Db"));
    EXPECT_FALSE(IsDatabasePath("/a.db/b"));
}

namespace {
// Stores `raw` as the BLOB `field` of contact 1 exactly as given, past the record's own chunk
// writer: the way a damaged or foreign file holds it.
void WriteRawBlob(ARecordTable& table, uint16_t field, const std::string& raw) {
    ASSERT_TRUE(table.FindById(1));
    ASSERT_TRUE(table.LockRow());
    ASSERT_TRUE(table.PutFields());
    ASSERT_TRUE(table.OpenBlobWrite(field));
    ASSERT_EQ(DbiPutBlob(table.GetCursor(), table.GetRecordBuffer(), field, 0,
                         static_cast<uint32_t>(raw.size()), raw.data()),
              kDbiOk);
    ASSERT_EQ(DbiModifyRecord(table.GetCursor(), table.GetRecordBuffer(), false), kDbiOk);
    table.FreeBlob(field);
    table.Cancel();
}
}  // namespace

TEST_F(DbTest, NewDatabaseHoldsItsDefaultRowsAndValidates) {
    SetSortFlags(0);
    std::string path = Create();
    // Without secondary indexes the progress goes from 5 % straight to 60 %.
    std::vector<int> percents;
    for (const auto& e : progress.Events()) {
        if (e.kind == MScriptedProgress::Event::kPercent) percents.push_back(e.value);
    }
    ASSERT_GE(percents.size(), 3u);
    EXPECT_EQ(percents[0], 5);
    EXPECT_EQ(percents[1], 60);
    EXPECT_EQ(percents.back(), 100);
    SetSortFlags(kSortFlagsDefault);

    ADBFileSet files(path.c_str());
    APhoneTypeTable phoneTypes(StandardDatabase(), files);
    EXPECT_EQ(Rows(phoneTypes), (std::vector<std::pair<int, std::string>>{
                                    {-1, "7"}, {0, "Office"}, {1, "Home"}, {2, "FAX"}, {3, "PC"},
                                    {4, "Pager"}, {5, "Mobile"}, {6, "Other"}}));
    AFieldTypeTable fieldTypes(StandardDatabase(), files);
    EXPECT_EQ(Rows(fieldTypes), (std::vector<std::pair<int, std::string>>{
                                    {-1, "3"}, {0, "Birthday"}, {1, "CompuServe"}, {2, "Internet"}}));
    ACategoryTable categories(StandardDatabase(), files);
    EXPECT_EQ(Rows(categories), (std::vector<std::pair<int, std::string>>{{0, "0"}}));
    {
        ADBHeaderTable header(StandardDatabase(), path.c_str());
        ASSERT_TRUE(header.Open());
        ASSERT_TRUE(header.First());
        EXPECT_EQ(header.m_version, 560);
        EXPECT_STREQ(header.m_signature.GetText(), "ORLOTVN");
        EXPECT_STREQ(header.m_subDirectory.GetText(), "Contacts");
        EXPECT_STREQ(header.m_description.GetText(), "Test database");
    }
    EXPECT_TRUE(files.Validate(true));
    EXPECT_GT(files.GetTotalSize(), std::filesystem::file_size(path) + std::filesystem::file_size(dir / "Contacts" / "ORLOTVMN.DB"));
    MString access;
    ASSERT_TRUE(files.GetAccessText(access));
    EXPECT_STREQ(access.GetText(), "Modify ");

    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.AddPhoneType("Pager"), 4);
    EXPECT_EQ(db.AddPhoneType("Satellite"), 8);
    EXPECT_EQ(db.AddPhoneType(""), 9);
    EXPECT_EQ(db.FindPhoneType("Unknown"), 9);
    EXPECT_EQ(db.AddFieldType("Hobby"), 4);
    EXPECT_EQ(db.AddCategory("CLUB"), 1);
    EXPECT_EQ(db.FindCategory("0"), 0);
    EXPECT_EQ(db.FindPhoneType("7"), -1);
}

TEST_F(DbTest, ValidationRefusesWhatItMayNotOpen) {
    std::string path = Create();
    MScriptedPrompt prompt;
    struct Case {
        int16_t version;
        double idLast;
        int answer;  // to the upgrade question, 0 = none asked
        bool ok;
        const char* message;
        int16_t versionAfter;
    };
    const Case cases[] = {
        {559, 0, IDNO, false, nullptr, 559},
        {559, 0, IDYES, true, nullptr, 560},
        {561, 0, 0, false, "This database was modified by a newer version", 561},
        {560, -1, 0, true, nullptr, 560},
    };
    for (const Case& c : cases) {
        SetHeader(path, c.version, c.idLast);
        size_t before = prompt.Texts().size();
        if (c.answer) prompt.QueueAnswer(c.answer);
        rights.SetAll();
        ADBFileSet files(path.c_str());
        EXPECT_EQ(files.Validate(true), c.ok) << c.version;
        std::vector<std::string> all = prompt.Texts();
        std::vector<std::string> texts(all.begin() + static_cast<long>(before), all.end());
        if (c.answer) {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts[0].rfind("Your database is about to be upgraded", 0), 0u);
            texts.erase(texts.begin());
        }
        if (c.message) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].rfind(c.message, 0), 0u);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_EQ(Version(path), c.versionAfter);
        if (c.idLast == -1) {
            EXPECT_TRUE(rights.IsReadOnly());
        }
    }
    // A read-only user cannot upgrade.
    SetHeader(path, 559, -1);
    {
        ADBFileSet files(path.c_str());
        EXPECT_FALSE(files.Validate(true));
        EXPECT_EQ(prompt.Texts().back().rfind("This read only database needs to be upgraded", 0), 0u);
    }
    // A missing contact table.
    std::filesystem::remove(dir / "Contacts" / "ORLOTVMN.DB");
    ADBFileSet files(path.c_str());
    EXPECT_FALSE(files.Validate(true));
    EXPECT_EQ(prompt.Texts().back().rfind("Cannot find database sub table.", 0), 0u);
}

TEST_F(DbTest, CopyMakesAWholeUnsecuredDatabaseOrNothing) {
    std::string path = Create();
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "Lee");
        ASSERT_TRUE(db.AddRecord(r));
    }
    SetHeader(path, 560, -1);
    std::string copy = DbPath("Copy.db");
    ADBFileSet files(path.c_str());
    ASSERT_TRUE(files.CopyTo(copy.c_str()));
    EXPECT_EQ(GetDatabaseSecurityId(copy.c_str()), 0);
    {
        ADBHeaderTable header(StandardDatabase(), copy.c_str());
        ASSERT_TRUE(header.Open());
        ASSERT_TRUE(header.First());
        EXPECT_EQ(header.m_idLast, 0.0);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir / "Copy")) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    {
        ADBFileSet copied(copy.c_str());
        ADatabase db(copied);
        ASSERT_TRUE(db.Open());
        MRecord r;
        ASSERT_TRUE(db.ReadRecord(r, 1.0));
        EXPECT_STREQ(r.GetLastName(), "Lee");
        EXPECT_EQ(r.GetPhoneCount(), 3);
        EXPECT_EQ(r.GetCategoryCount(), 2);
    }

    // A target whose sub-directory holds a contact table: refused, nothing else written.
    MScriptedPrompt prompt;
    std::filesystem::create_directories(dir / "Busy");
    testsupport::WriteFile(dir / "Busy" / "ORLOTVMN.DB", "not ours");
    testsupport::WriteFile(dir / "Busy" / "notes.txt", "keep");
    EXPECT_FALSE(files.CopyTo(DbPath("Busy.db").c_str()));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0].rfind("7204-", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(DbPath("Busy.db")));
    EXPECT_EQ(testsupport::ReadFile(dir / "Busy" / "ORLOTVMN.DB"), "not ours");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Busy"), {}), 2);
}

// Save As in a program that never opened the original: the copy's main file, written while
// copying under the name it had before it took its place, is the copy's own main file; the
// copy opened next takes a new record at once and keeps it.
TEST_F(DbTest, ACopyTakesRecordsAtOnceInAProgramThatNeverOpenedTheOriginal) {
    std::string path = Create();
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        for (const char* name : {"Lee", "Ito"}) {
            MRecord r;
            dbtest::FillRecord(r, name);
            ASSERT_TRUE(db.AddRecord(r));
        }
    }
    dbtest::StopEngine(engine);
    engine = dbtest::StartEngine(netDir);
    MScriptedPrompt prompt;
    std::string copy = DbPath("Copy.db");
    ASSERT_TRUE(ADBFileSet(path.c_str()).CopyTo(copy.c_str()));
    {
        ADBFileSet copied(copy.c_str());
        ASSERT_TRUE(copied.Validate(false));
        ADatabase db(copied);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "New");
        EXPECT_TRUE(db.AddRecord(r));
        EXPECT_EQ(db.GetRecordCount(), 3u);
    }
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
    dbtest::StopEngine(engine);
    engine = dbtest::StartEngine(netDir);
    for (const auto& [file, records] : {std::pair{copy, 3u}, {path, 2u}}) {
        ADBFileSet files(file.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        EXPECT_EQ(db.GetRecordCount(), records) << file;
    }
}

TEST_F(DbTest, DeleteRemovesOnlyTheDatabaseFiles) {
    std::string path = Create();
    testsupport::WriteFile(dir / "Contacts" / "mine.txt", "user file");
    testsupport::WriteFile(dir / "Photos.lck", "user file");
    struct StatusUi : ADatabaseUi {
        void SetStatusText(const std::string& text) override { status = text; }
        std::string status;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    EXPECT_TRUE(DeleteDatabase(path.c_str()));
    EXPECT_EQ(ui.status, path + " has been deleted.");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir / "Contacts" / "ORLOTVMN.DB"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Contacts" / "mine.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Photos.lck"));

    ui.status.clear();
    EXPECT_TRUE(DeleteDatabase(path.c_str())) << "a database that is gone is deleted";
    EXPECT_TRUE(ui.status.empty());

    // Without its contact table only the main file goes.
    std::string second = Create("Second.db");
    std::filesystem::remove(dir / "Second" / "ORLOTVMN.DB");
    MScriptedPrompt prompt;
    EXPECT_TRUE(DeleteDatabase(second.c_str()));
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(prompt.Texts().at(0).rfind("Cannot find database sub table.", 0), 0u);
    EXPECT_EQ(ui.status, second + " has been deleted.");
    SetDatabaseUi(previous);
}

// A network control directory set (before it was refused) in a database's folder of tables:
// Delete of that database, open or not, leaves the engine's lock file there, which every program
// of that directory relies on for its record locks.
TEST_F(DbTest, DeleteLeavesTheEnginesFilesInTheFolderOfTables) {
    std::string path = Create();
    const std::filesystem::path tables = dir / "Contacts";
    dbtest::StopEngine(engine);
    engine = dbtest::StartEngine(tables.string());
    const std::filesystem::path lockFile = tables / kDbiLockFileName;
    ASSERT_TRUE(std::filesystem::exists(lockFile));
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        if (!open) path = Create();
        std::unique_ptr<ADatabase> db;
        if (open) {
            ADBFileSet files(path.c_str());
            db = std::make_unique<ADatabase>(files);
            ASSERT_TRUE(db->Open());
            db.reset();
        }
        MScriptedPrompt prompt;
        EXPECT_TRUE(DeleteDatabase(path.c_str()));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(tables / "ORLOTVMN.DB"));
        EXPECT_TRUE(std::filesystem::exists(lockFile));
        // The engine still holds it: a record lock taken now is seen through it.
        bool held = false;
        EXPECT_EQ(DbiHoldsFile(lockFile.c_str(), &held), kDbiOk);
        EXPECT_TRUE(held);
    }
}

// A copy over an existing database says that the name was replaced, never that it was
// deleted: the whole copy stands there. A copy to a new name says nothing.
TEST_F(DbTest, ACopyOverADatabaseSaysItReplacedIt) {
    std::string path = Create();
    std::string target = Create("Target.db");
    struct StatusUi : ADatabaseUi {
        void SetStatusText(const std::string& text) override { status.push_back(text); }
        std::vector<std::string> status;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    ASSERT_TRUE(ADBFileSet(path.c_str()).CopyTo(target.c_str(), true));
    EXPECT_EQ(ui.status, (std::vector<std::string>{target + " has been replaced."}));
    ui.status.clear();
    ASSERT_TRUE(ADBFileSet(path.c_str()).CopyTo(DbPath("Fresh.db").c_str(), true));
    EXPECT_TRUE(ui.status.empty()) << ui.status.front();
    SetDatabaseUi(previous);
    ADBFileSet copied(target.c_str());
    EXPECT_TRUE(copied.Validate(false));
}

TEST_F(DbTest, ADatabaseRemovedWithItsFolderLeavesTheNextOneWritable) {
    // A database made, written and closed in a folder that is then removed as a whole (by
    // the user, outside the program): the next database made elsewhere is made whole and
    // takes records, whose writes span several table files.
    for (const char* folder : {"first", "second"}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(dir / folder);
        std::string path = (dir / folder / "Phones.db").string();
        ADBFileSet files(path.c_str(), "Test database");
        ASSERT_TRUE(files.Create());
        {
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName("Lee");
            r.GetPhoneList().AddOrReplace(APhoneRecord(0, "Office", 1, 0, 0, "555", ""));
            r.AddCategory("FRIENDS");
            ASSERT_TRUE(db.AddRecord(r));
            EXPECT_EQ(db.GetRecordCount(), 1u);
        }
        std::filesystem::remove_all(dir / folder);
    }
}

TEST_F(DbTest, RebuildKeepsEveryRecord) {
    std::string path = Create();
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        for (int i = 0; i < 5; ++i) {
            MRecord r;
            dbtest::FillRecord(r, "Name" + std::to_string(i), i);
            ASSERT_TRUE(db.AddRecord(r));
        }
        ASSERT_TRUE(db.DeleteRecord(3.0));
    }
    struct StatusUi : ADatabaseUi {
        void SetStatusText(const std::string& text) override { status = text; }
        std::string status;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    ASSERT_TRUE(RebuildIndexes(path.c_str()));
    EXPECT_EQ(ui.status, path + " has been rebuilt.");
    SetDatabaseUi(previous);
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetRecordCount(), 4u);
    MRecord r;
    ASSERT_TRUE(db.ReadRecord(r, 5.0));
    EXPECT_STREQ(r.GetFirstNote(), "First note 4");
    EXPECT_EQ(r.GetPhoneCount(), 3);
    EXPECT_EQ(db.NewRecordId(), 6.0);
}

// A database deep in folders (its paths longer than the 259 bytes a table name once held) is
// made, filled and rebuilt under its own names, as deep as the engine can make it wherever the
// test's folder is: no table may land under a cut name beside it.
TEST_F(DbTest, ADatabaseDeepInFoldersKeepsItsTablesUnderTheirWholeNames) {
    const std::string folder = dbtest::FoldersToLength(dir.path(), "Deep.db", MostDatabaseFilePath(true));
    std::filesystem::create_directories(dir / folder);
    const std::string path = Create(folder + "Deep.db");
    ASSERT_GT(path.size() + std::string("/Deep/ORLOTVMN.DB").size(), 400u);
    ASSERT_EQ(LongestDatabaseFilePath(path.c_str()).size(), MostDatabaseFilePath(true));
    {
        ADBFileSet files(path.c_str());
        EXPECT_TRUE(files.Validate(true));
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "Deep", 1);
        ASSERT_TRUE(db.AddRecord(r));
    }
    ASSERT_TRUE(RebuildIndexes(path.c_str()));
    // Only the folders on the way, the main file (and its journal), the folder of tables and the
    // engine's control directory.
    std::set<std::filesystem::path> allowed;
    for (std::filesystem::path p = dir / folder; p != dir.path(); p = p.parent_path()) allowed.insert(p.lexically_normal());
    const std::filesystem::path tables = (dir / folder / "Deep").lexically_normal();
    std::vector<std::string> strays;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::filesystem::path p = entry.path().lexically_normal();
        const std::string name = p.string();
        if (allowed.count(p) || p == tables || p.parent_path() == tables || name.rfind(path, 0) == 0 ||
            name.rfind(netDir, 0) == 0)
            continue;
        strays.push_back(name);
    }
    EXPECT_TRUE(strays.empty()) << (strays.empty() ? "" : strays.front());
    for (const char* table : {"ORLOTVMN.DB", "ORLOTVNB.DB", "ORLOTVTY.DB", "ORLOTVTP.DB", "ORLOTVTT.DB",
                              "ORLOTVUF.DB", "ORLOTVTF.DB"})
        EXPECT_TRUE(std::filesystem::exists(dir / folder / "Deep" / table)) << table;
    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetRecordCount(), 1u);
}

// A database deeper than the engine can make it (or, moved there, open it) is refused before
// anything is made or read, with a word that names the file and the limit, instead of the
// storage layer's "cannot open" taken for a missing table.
TEST_F(DbTest, ADatabaseTooDeepForTheEngineIsRefusedByNameAndLimitAndNothingIsMade) {
    namespace fs = std::filesystem;
    MScriptedPrompt prompt;
    for (int i = 0; i < 3; ++i) prompt.QueueAnswer(IDOK);  // one word for each refusal
    auto said = [](const std::string& path, size_t most) {
        const std::string longest = LongestDatabaseFilePath(path.c_str());
        return path + "\nlies too deep in folders: the path of its file\n" + longest + "\nhas " +
               std::to_string(longest.size()) + " bytes, and the database engine takes paths of at most " +
               std::to_string(most) + " bytes.  Please choose a folder nearer the top, or a shorter name.";
    };
    // A byte deeper than a new database may lie: neither made anew nor copied there.
    const fs::path made = dir / "made";
    const std::string folder = dbtest::FoldersToLength(made, "Deep.db", MostDatabaseFilePath(true) + 1);
    fs::create_directories(made / folder);
    const std::string deep = (made / folder / "Deep.db").string();
    ADBFileSet files(deep.c_str(), "Test database");
    EXPECT_FALSE(files.Create());
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts().back(), said(deep, MostDatabaseFilePath(true)));
    EXPECT_TRUE(fs::is_empty(made / folder)) << "nothing of the database is made";
    {
        const std::string shallow = Create("Shallow.db");
        ADBFileSet source(shallow.c_str());
        ADatabase open(source);
        ASSERT_TRUE(open.Open());
        EXPECT_FALSE(source.CopyTo(deep.c_str(), false));
        ASSERT_EQ(prompt.Texts().size(), 2u);
        EXPECT_EQ(prompt.Texts().back(), said(deep, MostDatabaseFilePath(true)));
        EXPECT_TRUE(fs::is_empty(made / folder)) << "nothing of the copy is made";
    }

    // A database moved deeper than the engine opens: said so, not taken for one without its
    // tables.
    const std::string moved = Create("Moved.db");
    const fs::path far = dir / "far";
    const std::string farFolder = dbtest::FoldersToLength(far, "Moved.db", MostDatabaseFilePath(false) + 1);
    fs::create_directories(far / farFolder);
    fs::rename(moved, far / farFolder / "Moved.db");
    fs::rename(dir / "Moved", far / farFolder / "Moved");
    const std::string farPath = (far / farFolder / "Moved.db").string();
    ADBFileSet farFiles(farPath.c_str());
    EXPECT_FALSE(farFiles.Validate(false));
    ASSERT_EQ(prompt.Texts().size(), 3u);
    EXPECT_EQ(prompt.Texts().back(), said(farPath, MostDatabaseFilePath(false)));
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// Before a rebuild the engine's lock files that nobody holds go (a program that died left
// them), in the folder of the tables and beside the main file. Those a program holds, as this
// program's own open database does, stay: a program of another control directory would
// otherwise find the database free while it is in use.
TEST_F(DbTest, RebuildRemovesOnlyTheLockFilesNobodyHolds) {
    std::string path = Create();
    const std::filesystem::path beside = dir / kDbiFolderRecordName, tables = dir / "Contacts" / kDbiFolderRecordName;
    for (const std::filesystem::path& f : {beside, tables, dir / "Contacts" / "PDOXUSRS.LCK"}) {
        testsupport::WriteFile(f, "IDAPI NET CONTROL 1\nNET DIR=/gone\n");
    }
    testsupport::WriteFile(dir / "PROJECT.LCK", "the user's");
    EXPECT_TRUE(RemoveLockFiles(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(beside));
    EXPECT_FALSE(std::filesystem::exists(tables));
    EXPECT_FALSE(std::filesystem::exists(dir / "Contacts" / "PDOXUSRS.LCK"));
    EXPECT_TRUE(std::filesystem::exists(dir / "PROJECT.LCK"));

    ADBFileSet files(path.c_str());
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    ASSERT_TRUE(std::filesystem::exists(beside));
    ASSERT_TRUE(std::filesystem::exists(tables));
    MScriptedPrompt prompt;
    for (int look = 0; look < 2; ++look) {
        EXPECT_FALSE(RemoveLockFiles(path.c_str()));
        EXPECT_TRUE(std::filesystem::exists(beside));
        EXPECT_TRUE(std::filesystem::exists(tables));
    }
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], "A database lock file cannot be removed, another user may have this database open.");
    db.Close();
    EXPECT_FALSE(std::filesystem::exists(beside)) << "a folder is recorded only while in use";
    EXPECT_FALSE(std::filesystem::exists(tables));
}

// Something in the place of a folder's lock file that the engine cannot hold (a directory, a
// pipe, a link, a second name of another file), beside the main file or beside the tables:
// the database opens to be read, the user told which file and why, and Rebuild Indexes is
// refused with the reason before it asks anything, changing no file of the database.
TEST_F(DbTest, AFolderWhoseLockFileCannotBeHeldOpensToBeReadAndIsNotRebuilt) {
    struct Case {
        const char* what;
        const char* folder;  // "" beside the main file, "Contacts" beside the tables
        const char* plant;
        const char* reason;
    };
    const Case cases[] = {
        {"a directory", "", "dir", "cannot be opened for writing: Is a directory"},
        {"a pipe", "", "fifo", "it is not an ordinary file"},
        {"a link", "", "link", "it is a symbolic link"},
        {"a link to nothing", "", "dangling", "it is a symbolic link"},
        {"a second name", "", "hardlink", "it has more than one name"},
        {"a directory beside the tables", "Contacts", "dir", "cannot be opened for writing: Is a directory"},
        {"a pipe beside the tables", "Contacts", "fifo", "it is not an ordinary file"},
    };
    struct AskingUi : ADatabaseUi {
        bool ChooseIndexes(int32_t&, bool, bool&) override {
            ++asked;
            return true;
        }
        void SetStatusText(const std::string& text) override { status = text; }
        int asked = 0;
        std::string status;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    const std::string victim = (dir / "victim.txt").string();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = dir / ("case" + std::to_string(++n));
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "Contacts.db").string();
        {
            ADBFileSet made(path.c_str(), "Test database");
            ASSERT_TRUE(made.Create());
            ADatabase db(made);
            ASSERT_TRUE(db.Open());
            MRecord r;
            dbtest::FillRecord(r, "Lee");
            ASSERT_TRUE(db.AddRecord(r));
        }
        std::map<std::string, std::string> before;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file()) before[e.path().string()] = testsupport::ReadFile(e.path());
        testsupport::WriteFile(victim, "precious");
        const std::string record = (folder / c.folder / kDbiFolderRecordName).lexically_normal().string();
        const std::string plant = c.plant;
        const int planted = plant == "dir"        ? ::mkdir(record.c_str(), 0700)
                            : plant == "fifo"     ? ::mkfifo(record.c_str(), 0600)
                            : plant == "link"     ? ::symlink(victim.c_str(), record.c_str())
                            : plant == "dangling" ? ::symlink((dir / "nowhere").c_str(), record.c_str())
                                                  : ::link(victim.c_str(), record.c_str());
        ASSERT_EQ(planted, 0);
        const std::string why = "its lock file\n" + record + "\n" + c.reason + ".  Without that file";

        MScriptedPrompt prompt;
        ui.status.clear();
        const int asked = ui.asked;
        EXPECT_FALSE(RebuildIndexes(path.c_str()));
        EXPECT_EQ(ui.asked, asked);
        EXPECT_EQ(ui.status, "");
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_EQ(prompt.Texts()[0].rfind("This database may only be read and cannot be rebuilt: ", 0), 0u) << prompt.Texts()[0];
        EXPECT_NE(prompt.Texts()[0].find(why), std::string::npos) << prompt.Texts()[0];
        std::map<std::string, std::string> after;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.path().string() != record) after[e.path().string()] = testsupport::ReadFile(e.path());
        EXPECT_TRUE(after == before) << "a table file changed";
        EXPECT_EQ(testsupport::ReadFile(victim), "precious");

        {
            ADBFileSet reading(path.c_str());
            ASSERT_TRUE(reading.Validate(false));
            EXPECT_TRUE(reading.IsOpenedToRead());
            EXPECT_TRUE(CurrentRights().IsReadOnly());
            ASSERT_EQ(prompt.Texts().size(), 2u);
            EXPECT_EQ(prompt.Texts()[1].rfind("This database is opened to be read only: ", 0), 0u) << prompt.Texts()[1];
            EXPECT_NE(prompt.Texts()[1].find(why), std::string::npos) << prompt.Texts()[1];
            ADatabase db(reading);
            ASSERT_TRUE(db.Open());
            EXPECT_TRUE(db.IsOpenedToRead());
            EXPECT_EQ(db.GetRecordCount(), 1u);
            MRecord r;
            ASSERT_TRUE(db.GoFirst() && db.ReadRecord(r, db.GetCurrentId()));
            EXPECT_STREQ(r.GetLastName(), "Lee");
        }
        EXPECT_EQ(prompt.Texts().size(), 2u);
        EXPECT_EQ(testsupport::ReadFile(victim), "precious");
        std::filesystem::remove(record);
        LoadUserRights(rights);
    }
    SetDatabaseUi(previous);
}

// Rebuild Indexes of a file that is no whole database says what it is, by the first check of
// an open that fails, before it asks anything: a main file without its folder of tables (also
// beside an empty folder of that name) lacks its tables, it is not a database that may only be
// read; a text file or another table under the name, beside a folder of tables, is no valid
// database; a newer version's is told so. Nothing is made or removed, not even the folder of
// tables that is missing.
TEST_F(DbTest, RebuildIndexesOfNoWholeDatabaseSaysWhatItIsBeforeItAsks) {
    namespace fs = std::filesystem;
    const std::string model = Create("Model.db");
    const fs::path tables = dir / "Model";
    const std::string noTables = "Cannot find database sub table.  If you moved the main database file to a new "
                                 "location, you need to move its subdirectory as well.\n";
    const std::string notValid = "The file is not a valid ORLO Telvan database!\n";
    struct Case {
        const char* what;
        const char* name;
        const char* mainFile;  // "model", "text", a table of the model's folder, or "newer"
        bool withFolder;       // a folder of tables of its name
        const char* tablesIn;  // the folder's content: "" empty, "contacts" a contact table
        std::string said;      // the message's start; the path follows it
        bool contactsNamed;    // the message names the contact table (else the main file)
    };
    const Case cases[] = {
        {"a main file without its folder of tables", "Lonely.db", "model", false, "", noTables, true},
        {"a main file beside an empty folder of its name", "Empty.db", "model", true, "", noTables, true},
        {"a text file", "Junk.db", "text", false, "", noTables, true},
        {"a contact table under a main file's name", "Table.db", "ORLOTVMN.DB", false, "", noTables, true},
        {"a text file beside a folder of tables", "Text.db", "text", true, "contacts", notValid, false},
        {"a newer version's database", "Newer.db", "newer", true, "tables", "This database was modified by a newer "
         "version of ORLO Telvan!  Please contact your network administrator or ORLO Software for upgrade "
         "information.\n", false},
    };
    struct AskingUi : ADatabaseUi {
        bool ChooseIndexes(int32_t&, bool, bool&) override {
            ++asked;
            return true;
        }
        int asked = 0;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    auto listing = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            files[e.path().string()] = e.is_regular_file() ? testsupport::ReadFile(e.path()) : "folder";
        return files;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = DbPath(c.name);
        const fs::path folder = fs::path(path).replace_extension();
        const std::string mainFile = c.mainFile;
        if (mainFile == "model" || mainFile == "newer") {
            fs::copy_file(model, path);
        } else if (mainFile == "text") {
            testsupport::WriteFile(path, "Some words, no table of any kind.\n");
        } else {
            fs::copy_file(tables / mainFile, path);
        }
        if (c.withFolder) {
            fs::create_directories(folder);
            const std::string in = c.tablesIn;
            if (in == "contacts") fs::copy_file(tables / "ORLOTVMN.DB", folder / "ORLOTVMN.DB");
            if (in == "tables") fs::copy(tables, folder);
        }
        if (mainFile == "newer") SetHeader(path, ADBFileSet::kVersion + 1, 0);
        const auto before = listing();
        MScriptedPrompt prompt;
        EXPECT_FALSE(MayRebuildIndexes(path.c_str()));
        EXPECT_FALSE(RebuildIndexes(path.c_str()));
        EXPECT_EQ(ui.asked, 0);
        const std::string named = c.contactsNamed ? (folder / "ORLOTVMN.DB").string() : path;
        ASSERT_EQ(prompt.Texts().size(), 2u);
        for (const std::string& text : prompt.Texts()) EXPECT_EQ(text, c.said + named);
        EXPECT_TRUE(listing() == before) << "a file was made, changed or removed";
    }
    SetDatabaseUi(previous);
}

// A database is made (New, an open of one not there) or copied (Save As) only under a name
// whose part before its extension can name its folder of tables beside it: ".db" (whose only
// "." begins the name), a name without an extension, "..db" and "...db" would put the tables in
// the main file itself, the folder around it or the one above. Refused, naming the file, before
// anything is made or asked; other names with dots are taken.
TEST_F(DbTest, ANameThatCannotNameItsFolderOfTablesIsRefusedBeforeAnythingIsMade) {
    namespace fs = std::filesystem;
    const std::string source = Create();
    const fs::path copied = dir / "copied", made = dir / "made";
    fs::create_directories(copied);
    fs::create_directories(made);
    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {".db", false}, {"Phones", false}, {"..db", false}, {"...db", false},
        {"Phones.db", true}, {"my.phones.DB", true}, {".hidden.db", true},
    };
    const std::string refusal = "\ncannot be the name of a database: its folder of tables is named by the part of "
                                "the name before its extension, and this name has none that can name a folder.  "
                                "Please choose a name such as Phones.db.";
    std::set<std::string> takenFiles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = (copied / c.name).string(), fresh = (made / c.name).string();
        MScriptedPrompt prompt;
        EXPECT_EQ(CheckDatabaseFileName(copy.c_str()), c.taken);
        EXPECT_EQ(ADBFileSet(source.c_str()).CopyTo(copy.c_str()), c.taken);
        EXPECT_EQ(ADBFileSet(fresh.c_str(), "Made").CreateInPlace(0, false), c.taken);
        if (c.taken) {
            EXPECT_TRUE(prompt.Texts().empty());
            for (const std::string& path : {copy, fresh}) {
                EXPECT_TRUE(ADBFileSet(path.c_str()).Validate(false)) << path;
                takenFiles.insert(std::string(PathFileName(path)));
                takenFiles.insert(DatabaseSubDirectoryName(path.c_str()).ToStdString());
            }
        } else {
            // Made as an open makes a database that is not there, it is refused alike.
            EXPECT_FALSE(ADBFileSet(fresh.c_str(), "Made").Create());
            EXPECT_EQ(prompt.Texts(),
                      (std::vector<std::string>{copy + refusal, copy + refusal, fresh + refusal, fresh + refusal}));
        }
    }
    // Nothing of the refused names was made.
    for (const fs::path& folder : {copied, made}) {
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_EQ(takenFiles.count(e.path().filename().string()), 1u) << e.path();
    }
}

TEST_F(DbTest, ChunksAreWrittenInTheirFormatAndReadInAnyOrder) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ARecordTable table(StandardDatabase(), files);
    ASSERT_TRUE(table.Open(-1));
    ASSERT_TRUE(table.BeginInsert());
    table.m_id = 1;
    table.m_lastName = "Lee";
    table.m_address = "Main St. 1";
    ASSERT_TRUE(table.Post());
    ASSERT_TRUE(table.FindById(1));
    uint32_t size = table.OpenBlobRead(ARecordTable::kAddress);
    ASSERT_EQ(size, 17u);
    char bytes[17];
    ASSERT_TRUE(table.GetBlobData(ARecordTable::kAddress, 0, bytes, 17));
    EXPECT_EQ(std::string(bytes, 17), std::string("ADDR\x0B\x00Main St. 1\0", 17));
    table.FreeBlob(ARecordTable::kAddress);
    EXPECT_EQ(table.OpenBlobRead(ARecordTable::kNotes), 0u);

    // Raw chunks: an unknown tag is shown and skipped, a short last chunk is read as far as it
    // goes, a zero length in the notes stops the read.
    auto writeRaw = [&](uint16_t field, const std::string& raw) { WriteRawBlob(table, field, raw); };
    std::string address = std::string("XTRA\x03\x00hi\0", 9) + std::string("SUFX\x04\x00Jr.\0", 10) +
                          std::string("CIT2\x64\x00Shelbyville and more", 26);
    writeRaw(ARecordTable::kAddress, address);
    writeRaw(ARecordTable::kNotes, std::string("NOT2\x02\x00x\0NOTE\x00\x00", 14));
    MScriptedPrompt prompt;
    ASSERT_TRUE(table.FindById(1));
    MRecord r;
    EXPECT_FALSE(table.TransferRecord(r, true, true));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("(XTRA)"), std::string::npos);
    r.SetIgnoreRights(1);
    EXPECT_STREQ(r.GetSuffix(), "Jr.");
    EXPECT_STREQ(r.GetCity(1), "Shelbyville and more");
    EXPECT_STREQ(r.GetSecondNote(), "x");
}

// A damaged contact whose BLOBs are megabytes of chunks with tags nobody knows: reading it tells
// the user once, whichever BLOB holds them, and still reads the known chunks around them.
TEST_F(DbTest, ManyUnknownChunksInOneRecordGiveOneMessage) {
    std::string path = Create();
    ADBFileSet files(path.c_str());
    ARecordTable table(StandardDatabase(), files);
    ASSERT_TRUE(table.Open(-1));
    ASSERT_TRUE(table.BeginInsert());
    table.m_id = 1;
    table.m_lastName = "Lee";
    ASSERT_TRUE(table.Post());
    auto writeRaw = [&](uint16_t field, const std::string& raw) { WriteRawBlob(table, field, raw); };
    // Garbage chunks of 60,000 bytes each with varying control-byte tags: 2 MB in the address.
    auto garbage = [](int chunks, unsigned seed) {
        std::string out;
        for (int i = 0; i < chunks; ++i) {
            char header[6] = {static_cast<char>(1 + (seed + i) % 30), '\x7f', static_cast<char>(0x80 + i % 100),
                              'z', static_cast<char>(0x60), static_cast<char>(0xEA)};  // 0xEA60 = 60000
            out.append(header, 6);
            out.append(60000, static_cast<char>('a' + (seed + i) % 26));
        }
        return out;
    };
    writeRaw(ARecordTable::kAddress, std::string("SUFX\x04\x00Jr.\0", 10) + garbage(35, 0) +
                                         std::string("CIT2\x05\x00Troy\0", 11));
    writeRaw(ARecordTable::kNotes, garbage(5, 7) + std::string("NOTE\x03\x00ok\0", 9));

    MScriptedPrompt prompt;
    ASSERT_TRUE(table.FindById(1));
    MRecord r;
    EXPECT_TRUE(table.TransferRecord(r, true, true));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_NE(prompt.Texts()[0].find("\\x01\\x7F\\x80z"), std::string::npos) << prompt.Texts()[0];
    r.SetIgnoreRights(1);
    EXPECT_STREQ(r.GetSuffix(), "Jr.");
    EXPECT_STREQ(r.GetCity(1), "Troy");
    EXPECT_STREQ(r.GetFirstNote(), "ok");

    // The List and find paths read one BLOB at a time: one message for each read, not per chunk.
    MRecord notes;
    EXPECT_TRUE(table.ReadNotesChunks(notes));
    EXPECT_EQ(prompt.Texts().size(), 2u);
    EXPECT_TRUE(table.ReadAddressChunks(notes));
    EXPECT_EQ(prompt.Texts().size(), 3u);
}

TEST_F(DbTest, ANewDatabaseIsTheAccountsAloneOrItsGroupsInAGroupsDirectory) {
    const mode_t oldMask = ::umask(022);
    struct Case {
        const char* what;
        mode_t dirMode;
        mode_t folder, file;  // the folder of the tables, every file the database is made of
    };
    for (const Case& c : {Case{"plain directory", 0755, 0700, 0600}, Case{"directory set up for a group", 02770, 02770, 0660}}) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path parent = dir / (c.dirMode & S_ISGID ? "group" : "plain");
        std::filesystem::create_directories(parent);
        ASSERT_EQ(::chmod(parent.c_str(), c.dirMode), 0);
        const std::string path = (parent / "Phones.db").string();
        {
            ADBFileSet files(path.c_str());
            ASSERT_TRUE(files.Create());
            ADatabase db(files);
            ASSERT_TRUE(db.Open());
            MRecord r;
            dbtest::FillRecord(r, "Adams");
            ASSERT_TRUE(db.AddRecord(r));
        }
        auto mode = [](const std::filesystem::path& p) {
            struct stat st = {};
            EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
            return st.st_mode & 07777;
        };
        ADBFileSet files(path.c_str());
        EXPECT_EQ(mode(files.GetSubDirectory().ToStdString()), c.folder);
        int seen = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(parent)) {
            if (!e.is_regular_file()) continue;
            ++seen;
            EXPECT_EQ(mode(e.path()), c.file) << e.path();
        }
        EXPECT_GE(seen, 8);
    }
    ::umask(oldMask);
}

// An upgrade the user agreed to, whose header row another holds, and a rebuild of a database
// that is not there, each say why they did nothing; the upgrade comes once the row is free.
TEST_F(DbTest, AnUpgradeOrARebuildThatCannotRunSaysWhy) {
    MScriptedPrompt prompt;
    const std::string path = Create();
    SetHeader(path, 559, 0);
    {
        ADBHeaderTable holder(StandardDatabase(), path.c_str());
        ASSERT_TRUE(holder.Open());
        ASSERT_TRUE(holder.First());
        ASSERT_TRUE(holder.LockRow());
        prompt.QueueAnswer(IDYES);
        prompt.QueueAnswer(IDOK);
        ADBFileSet files(path.c_str());
        EXPECT_FALSE(files.Validate(true));
        ASSERT_EQ(prompt.Texts().size(), 2u);
        EXPECT_EQ(prompt.Texts()[1], "The database is in use by another user and cannot be modified at this moment, try again later.");
        holder.Cancel();
    }
    EXPECT_EQ(Version(path), 559);
    prompt.QueueAnswer(IDYES);
    EXPECT_TRUE(ADBFileSet(path.c_str()).Validate(true));
    EXPECT_EQ(Version(path), 560);

    const std::string gone = DbPath("Gone.db");
    prompt.QueueAnswer(IDOK);
    EXPECT_FALSE(RebuildIndexes(gone.c_str()));
    EXPECT_EQ(prompt.Texts().back(), "Cannot open file!\n" + gone);
    EXPECT_EQ(prompt.Unexpected(), 0u);
}

// A copy in place of another database's table (its contact table is named like a main file) or
// with its folder of tables as its own would take that database's files: refused, in words that
// name it, before anything is written, even where the caller asked to replace what is there.
// And a copy that meets an error in place of what it replaces leaves it: here a main file that
// is a table of another kind, whose security cannot be read. The information line says nothing
// of a replacement, and nothing of the copy is left.
TEST_F(DbTest, ACopyTakesNoOtherDatabasesFilesAndAFailureReplacesNothing) {
    std::string path = Create();
    std::string other = Create("Other.db");
    {
        ADBFileSet files(other.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        MRecord r;
        dbtest::FillRecord(r, "Lee");
        ASSERT_TRUE(db.AddRecord(r));
    }
    // A table of another kind under a main file's name, beside no folder of tables.
    const std::string stray = DbPath("Stray.db");
    std::filesystem::copy_file(dir / "Other" / "ORLOTVNB.DB", stray);

    // Every file under the test's folder with its bytes, but the engine's own (its scratch files
    // and folder records come and go with its work).
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && name != kDbiFolderRecordName && name.rfind("idapi-", 0) != 0)
                files[e.path().string()] = testsupport::ReadFile(e.path());
        }
        return files;
    };
    struct StatusUi : ADatabaseUi {
        void SetStatusText(const std::string& text) override { status.push_back(text); }
        std::vector<std::string> status;
    } ui;
    ADatabaseUi* previous = SetDatabaseUi(&ui);
    MScriptedPrompt prompt;
    const std::string refusal = "\nbelongs to the database " + other + ".  Please choose another file.";
    const struct {
        std::string target;
        std::string message;  // how the prompt starts
    } cases[] = {
        {(dir / "Other" / "ORLOTVMN.DB").string(), (dir / "Other" / "ORLOTVMN.DB").string() + refusal},
        {(dir / "Other" / "ORLOTVTY.DB").string(), (dir / "Other" / "ORLOTVTY.DB").string() + refusal},
        {(dir / "Other" / "Fresh.db").string(), (dir / "Other" / "Fresh.db").string() + refusal},
        {DbPath("Other.DB"), (dir / "Other").string() + refusal},
        {stray, "4014-2F01: The table file is damaged or cannot be written.\nfield: IdLast"},
    };
    // The engine's idle work on the tables written above is done before the files are looked at
    // (it counts a change in each file, whose rows stay as they are).
    ASSERT_EQ(DbiUseIdleTime(), kDbiOk);
    const std::map<std::string, std::string> before = snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const size_t asked = prompt.Texts().size();
        EXPECT_FALSE(ADBFileSet(path.c_str()).CopyTo(c.target.c_str(), true));
        ASSERT_EQ(prompt.Texts().size(), asked + 1);
        EXPECT_EQ(prompt.Texts().back().substr(0, c.message.size()), c.message);
        EXPECT_TRUE(ui.status.empty()) << ui.status.front();
        const std::map<std::string, std::string> after = snapshot();
        for (const auto& [file, bytes] : after) {
            EXPECT_TRUE(before.count(file) && before.at(file) == bytes) << file;
        }
        for (const auto& [file, bytes] : before) EXPECT_TRUE(after.count(file)) << file << " taken away";
    }
    SetDatabaseUi(previous);
    ADBFileSet files(other.c_str());
    ASSERT_TRUE(files.Validate(false));
    ADatabase db(files);
    ASSERT_TRUE(db.Open());
    EXPECT_EQ(db.GetRecordCount(), 1u);
}
