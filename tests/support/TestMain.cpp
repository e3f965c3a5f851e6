// Entry point of every core test program: each process works in a settings directory of its
// own, made fresh here and removed at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::TempDir home("orlotvn-home");
    setenv("ORLOTVN_HOME", home.str().c_str(), 1);
    // The machine's printers and default printer play no part in any test.
    testsupport::TempDir printers("orlotvn-printers");
    testsupport::IsolateFromPrinters(printers.path());
    // The build tree's folders, unless the caller points elsewhere.
    setenv("ORLOTVN_DATA_DIR", ORLOTVN_TEST_DATA_DIR, 0);
    setenv("ORLOTVN_BIN_DIR", ORLOTVN_TEST_BIN_DIR, 0);
    setenv("ORLOTVN_FIXTURES", ORLOTVN_TEST_FIXTURES, 0);
    return RUN_ALL_TESTS();
}
