// Entry point of every UI test program: a QApplication on the offscreen platform (no display
// needed) and, as for the core tests, a settings directory of its own, made fresh here.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

// Every test starts from the settings the one before it found: what a test writes into the
// settings directory (a font, a bar switched off, a maximised pane) is put back when it ends,
// so that the tests of one program pass together in one process as they do one by one.
class UiTestMainSettingsReset : public testing::EmptyTestEventListener {
public:
    explicit UiTestMainSettingsReset(std::filesystem::path dir) : m_dir(std::move(dir)) {}

    void OnTestStart(const testing::TestInfo&) override {
        m_files.clear();
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec)) m_files[it->path()] = testsupport::ReadFile(it->path());
        }
    }

    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ec;
        std::vector<std::filesystem::path> made;
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_directory(ec) && m_files.find(it->path()) == m_files.end()) made.push_back(it->path());
        }
        for (const auto& p : made) std::filesystem::remove(p, ec);
        for (const auto& [p, bytes] : m_files) {
            if (!std::filesystem::exists(p, ec) || testsupport::ReadFile(p) != bytes) testsupport::WriteFile(p, bytes);
        }
    }

private:
    std::filesystem::path m_dir;
    std::map<std::filesystem::path, std::string> m_files;
};

}  // namespace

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
    testing::UnitTest::GetInstance()->listeners().Append(new UiTestMainSettingsReset(home.path()));
    return RUN_ALL_TESTS();
}
