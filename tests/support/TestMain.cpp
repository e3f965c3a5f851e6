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
    return RUN_ALL_TESTS();
}
