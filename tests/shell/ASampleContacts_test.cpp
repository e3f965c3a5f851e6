// The shipped sample backup: made at build time from the contacts list, it must give back
// every record of the list, and the reader must refuse what it cannot place.
#include "shell/ASampleContacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "database/ABackupArchive.h"
#include "database/ARecordArchive.h"
#include "database/MRecord.h"
#include "exchange/ImportFieldTable.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

namespace {

struct InstallTable {
    InstallTable() { InstallImportFieldTable(); }
} installTable;

std::string Archived(MRecord& record) {
    ABackupArchiveWriter writer;
    writer.Add(record);
    return writer.GetBytes();
}

TEST(SampleBackup, BuiltFileRestoresTheContactsList) {
    std::filesystem::path source = std::filesystem::path(ORLOTVN_SOURCE_DIR) / "data/sample/contacts.txt";
    std::vector<std::unique_ptr<MRecord>> expected;
    std::string error;
    ASSERT_TRUE(ReadSampleContacts(testsupport::ReadFile(source), expected, &error)) << error;
    ASSERT_EQ(expected.size(), 25u);

    std::string bytes = testsupport::ReadFile(DataFilePath("orlotvn.tvb"));
    ABackupArchiveReader reader(bytes);
    size_t n = 0;
    MRecord record;
    while (reader.Next(record) == AArchiveStatus::Ok) {
        ASSERT_LT(n, expected.size());
        EXPECT_EQ(Archived(record), Archived(*expected[n])) << "record " << n;
        ++n;
    }
    EXPECT_EQ(reader.Next(record), AArchiveStatus::End);
    EXPECT_EQ(n, expected.size());
    // Every category of the sample is one name: none with a blank at either end beside its
    // twin without.
    std::set<std::string> categories;
    for (const auto& r : expected) {
        for (int i = 0; i < r->GetCategoryCount(); ++i) {
            std::string name = r->GetCategory(i);
            EXPECT_FALSE(name.empty() || name.front() == ' ' || name.back() == ' ') << "'" << name << "'";
            categories.insert(name);
        }
    }
    EXPECT_TRUE(categories.count("Hardware"));

    // Spot checks of what the list says of its first contact.
    MRecord& ann = *expected[0];
    EXPECT_STREQ(ann.GetLastName(), "Lee");
    EXPECT_EQ(ann.GetPhoneCount(), 3);
    EXPECT_EQ(ann.GetPhoneExtension(0).ToStdString(), "214");
    EXPECT_EQ(ann.GetCategoryCount(), 2);
    EXPECT_NE(ann.GetLastCall(), 0);
    EXPECT_EQ(ann.GetCallCount(), 7);
    EXPECT_EQ(std::string(ann.GetAddress(0)), "120 Harbor Road\r\nSuite 4");
}

TEST(SampleBackup, BadLinesAreRefusedWithTheirNumber) {
    std::vector<std::unique_ptr<MRecord>> records;
    std::string error;
    EXPECT_FALSE(ReadSampleContacts("# c\nFirst = A\nNo equals sign\n", records, &error));
    EXPECT_EQ(error.rfind("line 3", 0), 0u) << error;
    records.clear();
    EXPECT_FALSE(ReadSampleContacts("Last Call Date = yesterday\n", records, &error));
    records.clear();
    ASSERT_TRUE(ReadSampleContacts("First = A\n\n\nFirst = B\nLast = C", records, &error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[1]->GetLastName(), "C");
}

}  // namespace
