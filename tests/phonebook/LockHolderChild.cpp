// The hidden child test of LockHolderChild.h: the second program that holds a lock (or adds a
// record).
#include "tests/phonebook/LockHolderChild.h"

#include "database/MRecord.h"

// The child's part: holds a lock until told to let go; the role "insert:NAME" adds a record of
// that last name instead and says so as "locked".
TEST(RecordChild, DISABLED_Run) {
    std::string role = getenv("ORLOTVN_CHILD_ROLE");
    std::string path = getenv("ORLOTVN_CHILD_DB");
    std::filesystem::path signalDir = getenv("ORLOTVN_CHILD_SIGNALS");
    double id = std::atof(getenv("ORLOTVN_CHILD_ID"));
    LocateIniFiles();
    auto engine = std::make_unique<ADBEngine>();
    theDBEngine = engine.get();
    engine->SetNetDir(getenv("ORLOTVN_CHILD_NET"));
    ASSERT_TRUE(engine->Start());
    ASSERT_TRUE(engine->OpenDatabase());
    {
        ADBFileSet files(path.c_str());
        ADatabase db(files);
        ASSERT_TRUE(db.Open());
        APhoneTypeTable types(StandardDatabase(), files);
        if (role == "record") {
            ASSERT_TRUE(db.LockRecord(id));
        } else if (role.rfind("insert:", 0) == 0) {
            MRecord r;
            r.SetIgnoreRights(1);
            r.SetLastName(role.substr(7).c_str());
            ASSERT_TRUE(db.AddRecord(r));
        } else {
            // The counter row of the telephone types: nobody can add a type meanwhile.
            ASSERT_TRUE(types.Open());
            ASSERT_TRUE(types.SetRangeByType(-1) && types.First());
            ASSERT_TRUE(types.LockRow());
        }
        Touch(signalDir / "locked");
        ASSERT_TRUE(WaitForFile(signalDir / "release", 60));
        if (role == "counter") types.Cancel();
        db.Unlock();
        db.Close();
    }
    dbtest::StopEngine(engine);
}
