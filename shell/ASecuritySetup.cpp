#include "shell/ASecuritySetup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "database/ADBEngine.h"
#include "database/ADBFileSet.h"
#include "database/ASecurityTables.h"
#include "database/AUserRights.h"
#include "foundation/CalTime.h"
#include "foundation/MIniFile.h"
#include "platform/Paths.h"
#include "platform/Services.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kEveryoneGroup = "Everyone";
constexpr int32_t kGroupType = 2;

// The network control directory without its trailing separator.
std::string SecuritySetupNetDir() {
    std::string dir = theDBEngine ? theDBEngine->GetNetDir().ToStdString() : std::string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The security folder and every file in it take the group of the network control directory;
// a directory its group may write gives the group read and write and others nothing, any
// other directory keeps them to the owner.
bool ApplySecurityFolderModes(const std::string& netDir, const std::string& folder, std::string& report) {
    struct stat net {};
    if (::stat(netDir.c_str(), &net) != 0) {
        report = "Cannot read the network control directory " + netDir + ": " + std::strerror(errno);
        return false;
    }
    const bool shared = (net.st_mode & S_IWGRP) != 0;
    const mode_t folderMode = shared ? (S_ISGID | 0770) : 0700;
    const mode_t fileMode = shared ? 0660 : 0600;
    auto apply = [&](const std::string& path, mode_t mode) {
        // Only what this step made is changed, never what a link points at. The file is only
        // named, never opened to be read: the engine holds these tables and their folder's
        // record, and closing a descriptor that read one is no business of this step's.
        int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = ELOOP;
        }
        if (fd < 0) {
            report = "Cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        // Not a member of the directory's group: the tables could not be shared as it is.
        const std::string named = "/proc/self/fd/" + std::to_string(fd);
        bool ok = ::fchownat(fd, "", static_cast<uid_t>(-1), net.st_gid, AT_EMPTY_PATH) == 0 &&
                  ::chmod(named.c_str(), mode) == 0;
        if (!ok) report = "Cannot set the permissions of " + path + ": " + std::strerror(errno);
        ::close(fd);
        return ok;
    };
    if (!apply(folder, folderMode)) return false;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
        if (!apply(entry.path().string(), fileMode)) return false;
    }
    if (ec) {
        report = "Cannot list " + folder + ": " + ec.message();
        return false;
    }
    return true;
}

int32_t AddEveryoneGroup() {
    AUserGroupTable users;
    if (!users.Open(0) || !users.BeginInsert()) return 0;
    users.m_type = kGroupType;
    users.m_name = kEveryoneGroup;
    users.m_description = "Every user";
    if (!users.Post()) {
        users.Cancel();
        return 0;
    }
    return users.m_id;
}

bool MakeAdministrator(int32_t user) {
    AUserGroupTable users;
    if (!users.Open(0) || !users.FindById(user) || !users.LockRow()) return false;
    users.m_accessRights = kAccessAdministrator;
    if (users.Post()) return true;
    users.Cancel();
    return false;
}

std::string CanonicalSecuredPath(const std::string& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec || canonical.empty()) canonical = fs::absolute(path, ec).lexically_normal();
    return canonical.string();
}

// Places one database under security: its row in the secured files, the link in its header,
// the administrator's and Everyone's assignments and the password.
bool SecureOneDatabase(const std::string& path, int32_t admin, int32_t everyone, const std::string& password,
                       std::string& report) {
    ASecuredFileTable files;
    if (!files.Open(0) || !files.BeginInsert()) {
        report = "Cannot add " + path + " to the secured files.";
        return false;
    }
    files.m_path = path.c_str();
    files.m_owner = admin;
    {
        ADBHeaderTable header(StandardDatabase(), path.c_str());
        if (header.Open() && header.First()) files.m_description = header.m_description;
    }
    if (!files.Post()) {
        files.Cancel();
        report = "Cannot add " + path + " to the secured files.";
        return false;
    }
    const int32_t id = files.m_id;
    files.Close();
    if (id == 0 || SetDatabaseSecurityId(id, ADBFileSet::kVersion, path.c_str()) != id) {
        RemoveFileSecurity(id);
        report = "Cannot place " + path + " under security (is it in use?).";
        return false;
    }
    bool ok = GrantAdministrator(id, admin) && (everyone == 0 || AddAssignment(id, everyone)) &&
              SetFilePassword(id, password.c_str());
    if (!ok) {
        SetDatabaseSecurityId(0, 0, path.c_str());
        RemoveFileSecurity(id);
        report = "Cannot store the rights of " + path + ".";
        return false;
    }
    return true;
}

// Reads one line from the terminal without showing it, or from standard input when that is no
// terminal; false at the end of the input. The line is kept whole, never cut: one longer than
// any password may be (which a terminal may also have cut) is read to its end and comes back
// too long for IsPasswordTooLong.
bool ReadSecretLine(const char* prompt, std::string& line) {
    // Room for the most bytes a password may take, and a byte more that tells a longer one;
    // reserved at once, so that no copy of the secret is left behind by growing.
    constexpr size_t kKept = kPasswordMaxBytes + 1;
    line.clear();
    line.reserve(kKept);
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    struct termios saved {};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            struct termios quiet = saved;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    bool got = false;
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        got = true;
        if (c == '\n') break;
        // What is past the room is read, not kept: the line is too long whatever it holds.
        if (line.size() < kKept) line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.size() < kKept && line.back() == '\r') line.pop_back();
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return got;
}

void WipeSecret(std::string& text) {
    if (!text.empty()) ::explicit_bzero(text.data(), text.size());
    text.clear();
}

// Questions of the engine on a terminal: shown on standard error, answered with their default.
class ATerminalPrompt final : public MPromptService {
public:
    int Prompt(const MPromptRequest& request) override {
        std::fprintf(stderr, "orlotvn: %s\n", request.text.c_str());
        return PromptDefaultAnswer(request.style);
    }
};

}  // namespace

bool CreateSecurity(const ASecuritySetupRequest& request, std::string& report) {
    report.clear();
    const std::string netDir = SecuritySetupNetDir();
    if (netDir.empty()) {
        report = "No network control directory is set: start orlotvn once and choose one first.";
        return false;
    }
    if (fs::exists(SecurityTablePath(AUserGroupTable::kFileName))) {
        report = "Security is on already in " + netDir + ": administer it under File > Administer.";
        return false;
    }
    const std::string account = SecurityUserName().ToStdString();
    if (account.empty()) {
        report = "The account that runs this cannot be told.";
        return false;
    }
    // Every database is checked before anything is made.
    std::vector<std::string> databases;
    for (const std::string& given : request.databases) {
        MString name(given.c_str());
        std::error_code ec;
        if (!NormalizeDatabaseName(name) || !fs::is_regular_file(name.ToStdString(), ec)) {
            report = "No phone database " + given + ".";
            return false;
        }
        databases.push_back(CanonicalSecuredPath(name.ToStdString()));
    }
    std::string password;
    if (!databases.empty()) {
        if (!request.askPassword || !request.askPassword(password)) {
            report = "Nothing was changed.";
            return false;
        }
    }
    const std::string folder = SecurityTablePath("");
    std::string folderPath = folder;
    while (folderPath.size() > 1 && folderPath.back() == '/') folderPath.pop_back();
    bool ok = CreateSecurityTables();
    if (!ok) report = "Cannot make the security tables in " + folderPath + ".";
    int32_t everyone = 0, admin = 0;
    if (ok) {
        everyone = AddEveryoneGroup();
        // The account joins "Everyone" as any account does when it is first seen.
        admin = GetOrCreateUserId(account.c_str());
        ok = everyone != 0 && admin != 0 && MakeAdministrator(admin);
        if (!ok) report = "Cannot store the first administrator.";
    }
    for (size_t i = 0; ok && i < databases.size(); ++i) {
        ok = SecureOneDatabase(databases[i], admin, everyone, password, report);
    }
    WipeSecret(password);
    if (ok) ok = ApplySecurityFolderModes(netDir, folderPath, report);
    if (!ok) {
        // Half a set-up would switch security on for everyone with nobody to administer it.
        for (const std::string& path : databases) {
            if (GetDatabaseSecurityId(path.c_str()) != 0) SetDatabaseSecurityId(0, 0, path.c_str());
        }
        std::error_code ec;
        fs::remove_all(folderPath, ec);
        return false;
    }
    report = "Security is on. " + account + " is its administrator; the tables are in " + folderPath + ".";
    for (const std::string& path : databases) report += "\n" + path + " is under security.";
    return true;
}

int RunCreateSecurityCommand(const std::vector<std::string>& databases) {
    ATerminalPrompt prompt;
    MPromptService* previous = SetPromptService(&prompt);
    InitCalTimeLibrary();
    LocateIniFiles();
    auto engine = std::make_unique<ADBEngine>();
    theDBEngine = engine.get();
    AUserRights rights;
    theUserRights = &rights;
    int status = 1;
    std::string report;
    if (engine->Start() && engine->OpenDatabase()) {
        ASecuritySetupRequest request;
        request.databases = databases;
        request.askPassword = [](std::string& password) {
            std::string again;
            if (!ReadSecretLine("Password for the database (empty: none): ", password)) {
                WipeSecret(password);
                return false;
            }
            // Refused whole, before anything is stored: a cut one would not be the password
            // the administrator types later.
            if (const APasswordLength length = CheckPasswordLength(password); length != APasswordLength::Fits) {
                if (length == APasswordLength::TooManyBytes)
                    std::fprintf(stderr, "orlotvn: A password may take at most %zu bytes as typed.\n", kPasswordMaxBytes);
                else
                    std::fprintf(stderr, "orlotvn: A password may have at most %zu characters.\n", kPasswordMaxLetters);
                WipeSecret(password);
                return false;
            }
            if (!ReadSecretLine("The password again: ", again)) {
                WipeSecret(password);
                return false;
            }
            // Two spellings of one password (its letters in another case or form) are the same.
            const bool same = SamePassword(password, again);
            WipeSecret(again);
            if (!same) {
                std::fputs("orlotvn: The two passwords differ.\n", stderr);
                WipeSecret(password);
            }
            return same;
        };
        status = CreateSecurity(request, report) ? 0 : 1;
        engine->CloseDatabase();
        engine->Shutdown();
    } else {
        report = "The database engine did not start.";
    }
    theUserRights = nullptr;
    theDBEngine = nullptr;
    SetPromptService(previous);
    std::fprintf(status == 0 ? stdout : stderr, "%s%s\n", status == 0 ? "" : "orlotvn: ", report.c_str());
    return status;
}
