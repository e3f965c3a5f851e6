/*
 * Gives tests their surroundings: folders, environment variables, child processes, another account
 * and a small file system. Its classes take a resource in the constructor and give it back in the
 * destructor, so a test's scope decides how long each lasts. A set-up that fails shows in
 * different ways: temporary folders throw, SmallDisk keeps a reason, StartChildTest returns -1. A
 * two-process test starts the child, signals with Touch and WaitForFile, and collects it with
 * WaitChild.
 */
#include "tests/support/TestSupport.h"

#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

namespace {
// Whether an account other than the owners may pass every folder from the root down to `dir`.
bool OthersMayPass(const std::filesystem::path& dir) {
    // For "/tmp/a" this looks at "/", "/tmp" and "/tmp/a" in turn; a single folder of mode 0700 on
    // the way makes the answer false.
    std::filesystem::path walked;
    for (const std::filesystem::path& part : dir.lexically_normal()) {
        walked /= part;
        struct stat st = {};
        if (::stat(walked.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IXOTH)) return false;
    }
    return true;
}
}  // namespace

std::filesystem::path TempBase(Reach reach) {
    const std::filesystem::path own = std::filesystem::temp_directory_path();
    if (reach == Reach::ThisAccount || OthersMayPass(own)) return own;
    for (const char* shared : {"/tmp", "/var/tmp", "/dev/shm"})
        if (OthersMayPass(shared)) return shared;
    throw std::runtime_error("no temporary folder that every account may pass");
}

TempDir::TempDir(const std::string& prefix, Reach reach) {
    // mkdtemp writes the chosen name over the six X's, so the string must be writable and holds
    // the real path afterwards.
    std::string tmpl = (TempBase(reach) / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failure there instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void IsolateFromPrinters(const std::filesystem::path& dir) {
    // An empty value counts as unset. The fallback is a socket name in `dir` that nothing here
    // creates.
    const char* own = std::getenv("ORLOTVN_TEST_CUPS_SERVER");
    const std::string server = own && *own ? std::string(own) : (dir / "no-print-server.sock").string();
    setenv("CUPS_SERVER", server.c_str(), 1);
    // The client's settings (client.conf, lpoptions with a default printer) come from here.
    setenv("CUPS_SERVERROOT", dir.string().c_str(), 1);
    // Either of these may name a default printer by itself, whatever the server settings say.
    unsetenv("PRINTER");
    unsetenv("LPDEST");
}

std::filesystem::path SettingsDir() {
    const char* home = std::getenv("ORLOTVN_HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

static std::filesystem::path EnvPath(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // Set but empty also takes the fallback, which is relative and so depends on the working
    // directory.
    return std::filesystem::path(v && *v ? v : fallback);
}

std::filesystem::path FixturesDir() { return EnvPath("ORLOTVN_FIXTURES", "tests/fixtures"); }
std::filesystem::path BinDir() { return EnvPath("ORLOTVN_BIN_DIR", "."); }

std::string ReadFile(const std::filesystem::path& p) {
    // A file that cannot be opened reads as "", the same as an empty one.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        // A status other than 0 also covers a shell ended by a signal; what was read until then is
        // dropped.
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

pid_t StartChildTest(const std::string& test, const std::vector<std::string>& env) {
    // A name given in `env` replaces this process's value: the C library's getenv takes the
    // first entry of a name, so both would leave the child with the old one.
    auto given = [&](const char* entry) {
        std::string_view e(entry);
        // Whole names are compared: "PATH=/x" in `env` replaces PATH but leaves PATH_EXTRA alone.
        std::string_view name = e.substr(0, e.find('='));
        for (const std::string& g : env)
            if (std::string_view(g).substr(0, g.find('=')) == name) return true;
        return false;
    };
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e)
        if (!given(*e)) all.emplace_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    // These pointers lead into the strings of `all`, which must not change from here until the
    // spawn.
    std::vector<char*> envp;
    for (std::string& s : all) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The link names the running program whatever the working directory or argv[0] was.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

int WaitChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // This is the raw status, not the exit code: exit(3) gives 768, to be read with WEXITSTATUS.
    // Pass only a real child's id, since -1 means any child to waitpid.
    return status;
}

bool WaitForFile(const std::filesystem::path& p, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // Only the name is looked for; the writer may not have put its bytes in yet.
        if (std::filesystem::exists(p)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void Touch(const std::filesystem::path& p) { WriteFile(p, "x"); }

AnotherAccount::AnotherAccount() : m_root(::geteuid() == 0) {
    if (m_root) {
        // The real ids too: access(), which the toolkit asks, answers for the real account.
        // The saved ones stay the administrator's, to come back.
        EXPECT_TRUE(::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0);
    }
}

AnotherAccount::~AnotherAccount() {
    if (m_root) {
        EXPECT_TRUE(::setresuid(0, 0, 0) == 0 && ::setresgid(0, 0, 0) == 0);
    }
}

SmallDisk::SmallDisk(size_t bytes) {
    if (::geteuid() != 0) {
        m_why = "mounting a small disk needs the administrator";
        return;
    }
    // Once per thread: a namespace of its own whose mounts nobody else sees.
    static thread_local bool own = false;
    if (!own) {
        // A new namespace may still pass mounts on to the one it was copied from; making the whole
        // tree private stops that.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_why = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        own = true;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", m_dir.str().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_why = std::string("tmpfs: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

// Writes blocks until one falls short. The size is asked of the file after closing, not counted,
// because stdio may have accepted bytes the disk had no room for. 0 when the file cannot be made.
uintmax_t SmallDisk::FillUp(const std::string& name) const {
    const std::filesystem::path file = m_dir / name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    std::error_code ec;
    return std::filesystem::file_size(file, ec);
}

SmallDisk::~SmallDisk() {
    // Detaching works even while a file on the disk is open. It comes before m_dir's own
    // destructor, which then removes the bare folder. The thread that mounted must run this, as
    // others do not see the mount.
    if (m_mounted) ::umount2(m_dir.str().c_str(), MNT_DETACH);
}

}  // namespace testsupport
