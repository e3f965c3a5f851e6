// The engine error report: the code in the INI file and the text shown.
#include <gtest/gtest.h>

#include <filesystem>

#include "database/ADBEngine.h"
#include "database/EngineLoader.h"
#include "database/ReportBdeError.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ScriptedServices.h"
#include "tests/database/DbTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Reads back the code that the report left in the settings, or an empty text if there is none. The
// text is copied out before Release, after which the counted string must not be used.
std::string StoredCode() {
    MString* code = theIniFile.GetString("ORLO Telvan", "BDEError", "");
    std::string s = code->ToStdString();
    code->Release();
    return s;
}

// Gives each test a settings section without old entries and takes the engine down afterwards.
class ReportBdeErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        theIniFile.SetPath(SettingsFilePath("ORLOTVN.INI"));
        // A code left by an earlier test could otherwise pass for the one expected here.
        theIniFile.DeleteSection("ORLO Telvan");
        std::filesystem::remove(RegistryFilePath());  // the engine beside the program
    }
    void TearDown() override {
        // The engine is shut down through its library, so this must come before the library is
        // unloaded.
        DbiExit();
        UnloadEngineLibrary();
    }
    MScriptedPrompt prompt;
};

}  // namespace

TEST_F(ReportBdeErrorTest, SuccessDoesNothing) {
    EXPECT_EQ(ReportBdeError(4014, 0), 0);
    EXPECT_TRUE(prompt.Texts().empty());
}

// The code joins the operation in decimal and the result in hexadecimal, "7220-210A", and is both
// stored and shown. The result itself is handed back unchanged.
TEST_F(ReportBdeErrorTest, WithoutTheLibraryTheTextSaysTheEngineIsNotInstalled) {
    EXPECT_EQ(ReportBdeError(7220, kDbiEngineMissing), kDbiEngineMissing);
    EXPECT_EQ(StoredCode(), "7220-210A");
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0],
              "7220-210A: An error has been encountered and the database engine does not appear to be properly "
              "installed.");
    EXPECT_EQ(prompt.Requests()[0].caption, "ORLO Telvan");
    // The style also carries the button bits, so the mask leaves just the icon to compare.
    EXPECT_EQ(prompt.Requests()[0].style & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_EQ(prompt.Requests()[0].helpContext, 1020u);
}

// First a real failure, whose report adds lines about the cause and the table, then four result
// codes whose fixed explanations replace the engine's message.
TEST_F(ReportBdeErrorTest, EngineMessageWithContextsOrFixedExplanations) {
    testsupport::TempDir dir("orlotvn-report");
    ADBEngine engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.OpenDatabase());
    // Deeper than the room of an engine error context: the report names it whole.
    const std::filesystem::path deep = dir / std::string(150, 'n');
    std::filesystem::create_directories(deep);
    std::string notATable = (deep / "NOTES.DB").string();
    // The file exists but is plain text, so opening it fails for its content and not for a missing
    // file.
    testsupport::WriteFile(notATable, "plain text, not a table of ours at all");
    DbiCurHandle cur = nullptr;
    DbiResult r = DbiOpenTable(engine.GetDatabaseHandle(), notATable.c_str(), "PARADOX", nullptr, nullptr, 0,
                               kDbiReadWrite, kDbiShared, kDbiXltField, false, nullptr, &cur);
    ASSERT_EQ(r, kDbiNotOurTable);
    // The path is not passed in, so the table line must come from what the engine kept about the
    // failed open.
    EXPECT_EQ(ReportBdeError(4014, r), r);
    EXPECT_EQ(StoredCode(), "4014-2B02");
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_EQ(prompt.Texts()[0], "4014-2B02: Not a table of this database engine.\nfile is not a database\ntable: " +
                                       notATable);

    struct Case {
        DbiResult result;
        const char* text;
    };
    for (const Case& c : {Case{0x2206, "A record could not be found. An index may be out of date, click OK then choose "
                                       "File Rebuild Indexes to rebuild the database indexes."},
                          Case{0x2A05, "An index is out of date, click OK then choose File Rebuild Indexes to rebuild "
                                       "the database indexes."},
                          Case{0x2F02, "An index is out of date, click OK then choose File Rebuild Indexes to rebuild "
                                       "the database indexes."},
                          Case{0x2C08, "The Borland Database Engine cannot access remote or network files if the "
                                       "network path is a local drive.  Change the File Preferences Paradox control "
                                       "file directory, then restart Telvan."}}) {
        char hex[8];
        // Four capital digits, padded with zeros, as in the report: 0x2A05 gives "7501-2A05". The
        // buffer of 8 has room for them and the closing zero.
        std::snprintf(hex, sizeof hex, "%04X", c.result);
        EXPECT_EQ(ReportBdeError(7501, c.result), c.result);
        // Texts pile up over the cases, so the newest is the last one. Comparing the whole text
        // shows that nothing from the failed open above is added.
        EXPECT_EQ(prompt.Texts().back(), std::string("7501-") + hex + ": " + c.text);  // no context lines
    }
    EXPECT_EQ(StoredCode(), "7501-2C08");  // only the last code stays
}

// The three ways a transaction is refused each say their own reason in the report's first line.
TEST_F(ReportBdeErrorTest, TransactionRefusalsSayTheirOwnReason) {
    ADBEngine engine;
    ASSERT_TRUE(engine.Start());
    struct Case {
        DbiResult result;
        const char* firstLine;
    };
    for (const Case& c : {Case{kDbiTransactionActive, "7503-270A: A transaction is already active."},
                          Case{kDbiOutsideTransaction, "7504-270E: The table is outside the open transaction."},
                          Case{kDbiTransactionLost, "7504-270F: The open transaction was lost."}}) {
        SCOPED_TRACE(c.firstLine);
        // The operation number must agree with the one in the expected line: 7503 for a
        // transaction already active, 7504 for the other two.
        const unsigned operation = c.result == kDbiTransactionActive ? 7503 : 7504;
        EXPECT_EQ(ReportBdeError(operation, c.result), c.result);
        // Stops the test here if nothing was shown, since back() on an empty list is undefined.
        ASSERT_FALSE(prompt.Texts().empty());
        const std::string text = prompt.Texts().back();
        // Only the first line is compared, so context lines may follow. Without a line break, find
        // returns npos and substr takes the whole text.
        EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine);
    }
}
