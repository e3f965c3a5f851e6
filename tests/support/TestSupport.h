#pragma once
// Helpers shared by every test program.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Who must be able to reach a TempDir.
enum class Reach {
    ThisAccount,  // the test's own account: under the system temp directory, whatever its rights
    // Any account too, for a test that runs a step as another account: under the system temp
    // directory when every folder on the way lets others pass, else in a folder all accounts
    // share (/tmp): a per-user temp directory (mode 0700) keeps them out of what lies in it.
    EveryAccount,
};

// The folder a TempDir of that reach is made in.
std::filesystem::path TempBase(Reach reach);

// A directory made fresh (mode 0700) and removed with everything in it when the object ends.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "orlotvn-test", Reach reach = Reach::ThisAccount);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Keeps the machine's printers out of this process and the programs it starts: the printing
// system's client is pointed at a server that does not exist (no printers, no default printer)
// and reads no client settings of the machine's, unless ORLOTVN_TEST_CUPS_SERVER names a
// server a test started for it (the printing tests' own private one). `dir`: a folder of this
// process for the empty client settings.
void IsolateFromPrinters(const std::filesystem::path& dir);

// The settings directory this test process was given (ORLOTVN_HOME).
std::filesystem::path SettingsDir();

// The folder of small checked-in test data files.
std::filesystem::path FixturesDir();

// The folder where the build puts the program and its run-time libraries.
std::filesystem::path BinDir();

// Reads / writes a whole file as bytes.
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// What a shell command prints on its standard output, or "" when it cannot run or ends with a
// status other than 0.
std::string CommandOutput(const std::string& command);

// A second process for tests of two programs on the same files: the test program itself,
// started again to run one hidden test, signalling through files.
// Starts this program for its hidden test `test` (such as "Child.DISABLED_Run") with `env`
// ("NAME=value") added to this process's environment; the child's id, or -1.
pid_t StartChildTest(const std::string& test, const std::vector<std::string>& env);
// Waits for a child to end; its wait status.
int WaitChild(pid_t pid);
// Waits until a file appears; false when it has not after `seconds`.
bool WaitForFile(const std::filesystem::path& p, int seconds = 30);
// Makes a small file: a signal to the other process.
void Touch(const std::filesystem::path& p);

// Acts as an account without privileges (nobody, 65534: its real and effective ids) while it
// lives, when the test runs as the administrator (whom no permission stops); as the same
// account otherwise.
class AnotherAccount {
public:
    AnotherAccount();
    ~AnotherAccount();
    AnotherAccount(const AnotherAccount&) = delete;
    AnotherAccount& operator=(const AnotherAccount&) = delete;

private:
    bool m_root;
};

// A disk of `bytes` bytes that fills up as a real one does (writes fail with "no space left"):
// a file system in memory mounted at a fresh folder, seen by the calling thread alone (in a
// mount namespace of its own, so nothing of it outlives the process). Mounting needs the
// administrator; elsewhere Ready() is false and Why() says why.
class SmallDisk {
public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Ready() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }
    // Takes the rest of the disk with a file `name` of the user's; its size then.
    uintmax_t FillUp(const std::string& name) const;

private:
    TempDir m_dir{"orlotvn-disk"};
    bool m_mounted = false;
    std::string m_why;
};

}  // namespace testsupport
