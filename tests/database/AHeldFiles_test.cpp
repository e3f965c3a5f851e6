// The guard of every file the program writes at a user's choice: the files of an open database
// (its database file and journal, anything in its folder of tables) and those the engine holds
// (the lock file, folder records, the security tables) are found under any name, and refused
// in the program's words; a database New or Save As would make is refused when any of its files
// would be one of them, or would be among another database's files, open or not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/AHeldFiles.h"
#include "tests/database/DbTestSupport.h"

namespace {

namespace fs = std::filesystem;

const char* KindName(AHeldFile kind) {
    switch (kind) {
        case AHeldFile::kNone: return "none";
        case AHeldFile::kDatabase: return "database";
        case AHeldFile::kEngine: return "engine";
        case AHeldFile::kOtherDatabase: return "other database";
        case AHeldFile::kFolderName: return "folder name";
    }
    return "?";
}

}  // namespace

TEST_F(OpenDbTest, FilesOfTheOpenDatabaseAndOfTheEngineAreFoundUnderAnyName) {
    ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
    ASSERT_TRUE(CreateSecurityTables());
    const fs::path tables = dir / "Contacts";
    const fs::path table = tables / "ORLOTVMN.DB";
    const fs::path lockFile = dir / "net" / kDbiLockFileName;
    const fs::path record = dir / kDbiFolderRecordName;  // the main file's folder
    const fs::path links = dir / "links";
    fs::create_directories(links);
    fs::create_directory_symlink(dir.path(), dir / "here");
    for (const auto& [target, name] : {std::pair{fs::path(path), "db"}, {table, "table"}, {lockFile, "lock"},
                                       {record, "record"}}) {
        ASSERT_TRUE(fs::exists(target)) << target;
        fs::create_symlink(target, links / (std::string(name) + "-link"));
        fs::create_hard_link(target, links / (std::string(name) + "-hard"));
    }
    const struct {
        fs::path path;
        AHeldFile held;
    } cases[] = {
        {path, AHeldFile::kDatabase},
        {links / "db-link", AHeldFile::kDatabase},
        {links / "db-hard", AHeldFile::kDatabase},
        {dir / "Contacts" / ".." / "Contacts.db", AHeldFile::kDatabase},
        {dir / "Contacts.db-journal", AHeldFile::kDatabase},  // not there yet
        {table, AHeldFile::kDatabase},
        {links / "table-link", AHeldFile::kDatabase},
        {links / "table-hard", AHeldFile::kDatabase},
        {tables / kDbiFolderRecordName, AHeldFile::kDatabase},
        {dir / "here" / "Contacts" / "export.csv", AHeldFile::kDatabase},  // not there yet
        {lockFile, AHeldFile::kEngine},
        {links / "lock-link", AHeldFile::kEngine},
        {links / "lock-hard", AHeldFile::kEngine},
        {record, AHeldFile::kEngine},
        {links / "record-link", AHeldFile::kEngine},
        {links / "record-hard", AHeldFile::kEngine},
        {dir / "net" / "ORLOTVAD" / "ORLOTVAU.DB", AHeldFile::kEngine},
        {dir / "net" / "ORLOTVAD" / "users.csv", AHeldFile::kEngine},  // not there yet
        {dir / "Contacts.csv", AHeldFile::kNone},
        {dir / "net" / "notes.txt", AHeldFile::kNone},
        {dir / "Other" / "Contacts.db", AHeldFile::kNone},
        {"", AHeldFile::kNone},
    };
    for (const auto& c : cases) EXPECT_STREQ(KindName(FindHeldFile(c.path.c_str())), KindName(c.held)) << c.path;

    // Closed, the database's files are still a database's, as any other's are.
    db.reset();
    for (const fs::path& p : {fs::path(path), table, links / "table-hard", tables / "export.csv"})
        EXPECT_STREQ(KindName(FindHeldFile(p.c_str())), "other database") << p;
    EXPECT_STREQ(KindName(FindHeldFile(lockFile.c_str())), "engine");
}

TEST_F(OpenDbTest, ARefusalNamesTheFileInTheProgramsWords) {
    ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
    MScriptedPrompt prompt;
    const std::string table = (dir / "Contacts" / "ORLOTVMN.DB").string();
    const std::string lockFile = (dir / "net" / kDbiLockFileName).string();
    EXPECT_TRUE(RefuseHeldFile(table.c_str()));
    EXPECT_TRUE(RefuseHeldFile(lockFile.c_str()));
    EXPECT_FALSE(RefuseHeldFile((dir / "Contacts.tvb").c_str()));
    ASSERT_EQ(prompt.Texts().size(), 2u);
    EXPECT_EQ(prompt.Texts()[0], table + "\nis a file of the open database.  Please choose another file.");
    EXPECT_EQ(prompt.Texts()[1], lockFile +
                                     "\nis in use by the database engine (a table, its journal or a lock file).  "
                                     "Please choose another file.");

    // A database made under another letter case of the open one's name would have the open
    // one's folder of tables; one beside it would not.
    const std::string sameFolder = (dir / "Contacts.DB").string();
    EXPECT_TRUE(RefuseHeldDatabase(sameFolder.c_str()));
    ASSERT_EQ(prompt.Texts().size(), 3u);
    EXPECT_EQ(prompt.Texts()[2], table + "\nis a file of the open database.  Please choose another file.");
    EXPECT_FALSE(RefuseHeldDatabase((dir / "Other.db").c_str()));
    EXPECT_EQ(prompt.Texts().size(), 3u);
}

// A database made in another database's folder of tables (its own contact table is named like a
// database), or with that folder as its own, would take that database's files: they are found
// whether it is open or not, under any name of the folder. A file beside a folder of its name
// that holds no table is no database, a folder of tables without its main file is nobody's, and
// a database is no other one to itself.
TEST_F(DbTest, AnotherDatabasesFolderOfTablesIsFoundUnderAnyName) {
    const std::string other = Create("Other.db");
    fs::create_directories(dir / "Other" / "deeper");
    fs::create_directory_symlink(dir / "Other", dir / "link");
    testsupport::WriteFile(dir / "Photos.db", "a file of another program's");
    testsupport::WriteFile(dir / "Photos" / "beach.jpg", "a picture");
    fs::create_directories(dir / "Lone");
    fs::copy_file(dir / "Other" / "ORLOTVMN.DB", dir / "Lone" / "ORLOTVMN.DB");
    const std::string tables = (dir / "Other").string();
    const struct {
        fs::path path;
        std::string database;  // the other database found
        std::string file;      // what of the new database would be among its files
    } cases[] = {
        {dir / "Other" / "ORLOTVMN.DB", other, (dir / "Other" / "ORLOTVMN.DB").string()},
        {dir / "Other" / "ORLOTVNB.DB", other, (dir / "Other" / "ORLOTVNB.DB").string()},
        {dir / "Other" / "Fresh.db", other, (dir / "Other" / "Fresh.db").string()},  // not there yet
        {dir / "Other" / "deeper" / "Fresh.db", other, (dir / "Other" / "deeper" / "Fresh.db").string()},
        {dir / "link" / "ORLOTVMN.DB", other, (dir / "link" / "ORLOTVMN.DB").string()},
        {dir / "Other.DB", other, tables},  // another file here, the same folder of tables
        {dir / "Other.db", "", ""},
        {dir / "Fresh.db", "", ""},
        {dir / "Photos" / "Fresh.db", "", ""},
        {dir / "Lone" / "Fresh.db", "", ""},
        {dir / "missing" / "Fresh.db", "", ""},
    };
    for (const auto& c : cases) {
        std::string file;
        EXPECT_EQ(FindOtherDatabase(c.path.c_str(), &file), c.database) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }

    MScriptedPrompt prompt;
    const std::string table = (dir / "Other" / "ORLOTVMN.DB").string();
    EXPECT_TRUE(RefuseHeldDatabase(table.c_str()));
    EXPECT_FALSE(RefuseHeldDatabase((dir / "Fresh.db").c_str()));
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], table + "\nbelongs to the database " + other + ".  Please choose another file.");
}

// A file written at a user's choice is refused where it would be one of another database's
// files, open or not: its database file and journal, anything in its folder of tables at any
// depth (in folders not made yet too), under a symbolic link, or as a hard link elsewhere
// (beside a folder above it, or far away from a database the File menu offers again; a table's
// second name whose database is found nowhere is refused as some database's). A name
// that names a folder is said to be one. A database New or Save As would make, or Delete would
// delete, under such a name is refused naming that database.
TEST_F(DbTest, AnotherDatabasesFilesAreHeldUnderAnyName) {
    const std::string other = Create("Other.db");
    const fs::path table = dir / "Other" / "ORLOTVMN.DB";
    const fs::path phones = dir / "Other" / "ORLOTVTP.DB";
    const fs::path links = dir / "links";
    testsupport::TempDir far("orlotvn-far");
    fs::create_directories(links);
    fs::create_symlink(table, links / "table-link");
    fs::create_symlink(other, links / "main-link.tvb");
    fs::create_directory_symlink(dir / "Other", links / "folder-link");
    fs::create_hard_link(phones, links / "hard_tp.db");
    fs::create_hard_link(table, far / "hard.db");
    fs::create_hard_link(other, far / "hard-main.tvb");
    testsupport::WriteFile(dir / "Photos.db", "a file of another program's");
    testsupport::WriteFile(dir / "Photos" / "beach.jpg", "a picture");
    testsupport::WriteFile(dir / "notes.txt", "the user's");
    fs::create_hard_link(dir / "notes.txt", far / "notes.txt");
    // The far links are told only by the databases the File menu offers again; a hard link of
    // a table of a database neither above it nor offered again is some database's all the same.
    theIniFile.WriteString("Recent File List", "File1", other.c_str());
    fs::create_directories(dir / "deep");
    Create("deep/Hidden.db");
    fs::create_hard_link(dir / "deep" / "Hidden" / "ORLOTVMN.DB", far / "hidden.db");
    const struct {
        fs::path path;
        AHeldFile held;
    } cases[] = {
        {table, AHeldFile::kOtherDatabase},
        {phones, AHeldFile::kOtherDatabase},
        {other, AHeldFile::kOtherDatabase},
        {other + "-journal", AHeldFile::kOtherDatabase},  // not there yet
        {dir / "Other" / "ORLOTVMN.DB-journal", AHeldFile::kOtherDatabase},
        {dir / "Other" / "export.csv", AHeldFile::kOtherDatabase},
        {dir / "Other" / "sub" / "deeper" / "export.csv", AHeldFile::kOtherDatabase},  // folders not made
        {links / "table-link", AHeldFile::kOtherDatabase},
        {links / "main-link.tvb", AHeldFile::kOtherDatabase},
        {links / "folder-link" / "export.csv", AHeldFile::kOtherDatabase},
        {links / "hard_tp.db", AHeldFile::kOtherDatabase},
        {far / "hard.db", AHeldFile::kOtherDatabase},
        {far / "hard-main.tvb", AHeldFile::kOtherDatabase},
        {other + "/", AHeldFile::kFolderName},
        {dir / "Other" / ".", AHeldFile::kFolderName},
        {dir / "Other" / "..", AHeldFile::kFolderName},
        {dir / "Other.tvb", AHeldFile::kNone},
        {dir / "Other.DB", AHeldFile::kNone},
        {dir / "Photos" / "beach.jpg", AHeldFile::kNone},
        {dir / "Photos.db", AHeldFile::kNone},
        {far / "notes.txt", AHeldFile::kNone},
        {far / "new.db", AHeldFile::kNone},
    };
    for (const auto& c : cases) {
        std::string database;
        EXPECT_STREQ(KindName(FindHeldFile(c.path.c_str(), &database)), KindName(c.held)) << c.path;
        EXPECT_EQ(database, c.held == AHeldFile::kOtherDatabase ? other : "") << c.path;
    }
    std::string unnamed = "?";
    EXPECT_STREQ(KindName(FindHeldFile((far / "hidden.db").c_str(), &unnamed)), "other database");
    EXPECT_EQ(unnamed, "");

    // A database made under such a name would take that database's files; one the same file
    // as that database is that database itself.
    const struct {
        fs::path path;
        std::string database;
    } made[] = {
        {links / "hard_tp.db", other},
        {far / "hard.db", other},
        {dir / "Other" / "sub" / "deeper" / "NEW.db", other},
        {links / "folder-link" / "sub" / "NEW.db", other},
        {other, ""},
        {far / "hard-main.tvb", ""},
        {far / "hidden.db", ""},  // some database's, refused below
        {far / "new.db", ""},
    };
    for (const auto& m : made) EXPECT_EQ(FindOtherDatabase(m.path.c_str()), m.database) << m.path;

    MScriptedPrompt prompt;
    const std::string hard = (far / "hard.db").string();
    const std::string slash = other + "/";
    EXPECT_TRUE(RefuseHeldFile(hard.c_str()));
    EXPECT_TRUE(RefuseHeldDatabase(hard.c_str()));
    EXPECT_TRUE(RefuseHeldFile(slash.c_str()));
    EXPECT_TRUE(RefuseHeldDatabase(slash.c_str()));
    const std::string hidden = (far / "hidden.db").string();
    EXPECT_TRUE(RefuseHeldFile(hidden.c_str()));
    EXPECT_TRUE(RefuseHeldDatabase(hidden.c_str()));
    EXPECT_FALSE(RefuseHeldFile((far / "new.tvb").c_str()));
    const std::string belongs = hard + "\nbelongs to the database " + other + ".  Please choose another file.";
    const std::string folder =
        slash + "\nnames a folder, not a file: it ends with \"/\", \".\" or \"..\".  Please add a file's name, or "
                "choose another file.";
    const std::string elsewhere = hidden + "\nis another name of a table of a database that is elsewhere.  Please "
                                           "choose another file.";
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{belongs, belongs, folder, folder, elsewhere, elsewhere}));

    // A second name of the database file itself of a database found nowhere is said to be that,
    // not a table.
    const std::string hiddenMain = (far / "hidden-main.tvb").string();
    fs::create_hard_link(dir / "deep" / "Hidden.db", hiddenMain);
    std::string unnamedMain = "?";
    EXPECT_STREQ(KindName(FindHeldFile(hiddenMain.c_str(), &unnamedMain)), "other database");
    EXPECT_EQ(unnamedMain, "");
    EXPECT_TRUE(RefuseHeldFile(hiddenMain.c_str()));
    EXPECT_TRUE(RefuseHeldDatabase(hiddenMain.c_str()));
    const std::string mainElsewhere =
        hiddenMain + "\nis another name of the database file of a database that is elsewhere.  Please choose another "
                     "file.";
    ASSERT_EQ(prompt.Texts().size(), 8u);
    EXPECT_EQ(prompt.Texts()[6], mainElsewhere);
    EXPECT_EQ(prompt.Texts()[7], mainElsewhere);
    theIniFile.DeleteSection("Recent File List");
}

// A folder given to the engine for its own files (the network control directory) is told when
// it is a database's folder of tables or lies in one, under any name: a database's there, or
// the open one's. A folder beside them is nobody's.
TEST_F(OpenDbTest, AFolderInADatabasesFolderOfTablesIsThatDatabases) {
    ASSERT_NO_FATAL_FAILURE(OpenNewDatabase());
    const std::string other = Create("Other.db");
    fs::create_directories(dir / "Other" / "net" / "deeper");
    fs::create_directory_symlink(dir / "Other", dir / "other-link");
    fs::create_directories(dir / "Photos");
    const struct {
        fs::path folder;
        std::string database;
    } cases[] = {
        {dir / "Other", other},
        {dir / "Other" / "net" / "deeper", other},
        {dir / "other-link" / "net", other},
        {dir / "Other" / "net" / "missing", other},  // not made yet
        {dir / "Contacts", path},
        {dir / "Contacts" / "net", path},  // not made yet
        {dir.path(), ""},
        {dir / "Photos", ""},
        {dir / "net", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DatabaseOfTableFolder(c.folder.c_str()), c.database) << c.folder;
}
