// Entry point of every UI test program: a QApplication on the offscreen platform (no display
// needed) and, as for the core tests, a settings directory of its own, made fresh here.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    testsupport::TempDir home("orlotvn-home");
    setenv("ORLOTVN_HOME", home.str().c_str(), 1);
    // The machine's printers and default printer play no part in any test.
    testsupport::TempDir printers("orlotvn-printers");
    testsupport::IsolateFromPrinters(printers.path());
    // The build tree's folders, unless the caller points elsewhere; pictures of dialogs go
    // into the build tree, never the repository.
    setenv("ORLOTVN_DATA_DIR", ORLOTVN_TEST_DATA_DIR, 0);
    setenv("ORLOTVN_BIN_DIR", ORLOTVN_TEST_BIN_DIR, 0);
    setenv("ORLOTVN_FIXTURES", ORLOTVN_TEST_FIXTURES, 0);
    setenv("ORLOTVN_SCREENSHOT_DIR", ORLOTVN_TEST_SCREENSHOT_DIR, 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orlotvn-test"));
    return RUN_ALL_TESTS();
}
