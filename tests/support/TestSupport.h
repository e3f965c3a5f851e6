#pragma once
// Helpers shared by every test program.
#include <filesystem>
#include <string>

namespace testsupport {

// A directory made fresh under the system temp directory and removed with everything in it
// when the object ends.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "orlotvn-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The settings directory this test process was given (ORLOTVN_HOME).
std::filesystem::path SettingsDir();

// The folder of small checked-in test data files.
std::filesystem::path FixturesDir();

// The folder where the build puts the program and its run-time libraries.
std::filesystem::path BinDir();

// Reads / writes a whole file as bytes.
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

}  // namespace testsupport
