/*
 * Brings the database engine up and down for the program and holds its one database handle. Start
 * fills in missing registry settings, initializes the engine and then sets its private directory
 * and the file handle limit; OpenDatabase comes after it, and CloseDatabase goes before Shutdown,
 * the order the destructor keeps too. Two flags, m_started and m_open, make repeated calls
 * harmless. Most engine calls pass their result through Report, which shares the outcome in
 * m_lastCallOk. The user name and the network directory are each looked up in a chain of sources,
 * where a blank one passes on to the next.
 */
#include "database/ADBEngine.h"

#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "database/EngineLoader.h"
#include "database/ReportBdeError.h"
#include "foundation/MIniFile.h"
#include "foundation/MRegistryValue.h"
#include "foundation/SystemUtil.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Services.h"
#include "platform/TextCase.h"
#include "resources/resource_ids.h"

// Neither the constructor nor the destructor touches this pointer: whoever creates the engine sets
// it and clears it again.
ADBEngine* theDBEngine = nullptr;

namespace {

// The engine's own count of file handles and the margin the program asks for beside it.
constexpr int kEngineFileHandles = 48;
// Together with the engine's own count this makes 68, which Start asks for.
constexpr int kExtraFileHandles = 20;

// The empty test must come first, as back() on an empty string is undefined.
bool EndsInSeparator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// Cuts spaces and tabs only; text made of nothing else gives an empty string. For "  Ann\t" a is 2
// and b is 4, so three characters from position 2 remain.
std::string Trimmed(std::string_view text) {
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string_view::npos) return {};
    size_t b = text.find_last_not_of(" \t");
    return std::string(text.substr(a, b - a + 1));
}

// A stand-in for SetHandleCount: raises the soft limit of open files toward `wanted` and
// tells how many the process may have.
int GrantFileHandles(int wanted) {
    rlimit lim{};
    // When the limit cannot be read, the wanted number is returned, so Start shows no warning.
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return wanted;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < rlim_t(wanted)) {
        rlimit raised = lim;
        // The soft limit cannot pass the hard one: with 68 wanted, a soft limit of 32 and a hard
        // one of 64, it becomes 64, and Start then warns. If raising fails, `lim` keeps the old
        // value and that is reported.
        raised.rlim_cur = lim.rlim_max == RLIM_INFINITY ? rlim_t(wanted) : std::min(lim.rlim_max, rlim_t(wanted));
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    return lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur > rlim_t(wanted) ? wanted : int(lim.rlim_cur);
}

}  // namespace

ADBEngine::ADBEngine() = default;

ADBEngine::~ADBEngine() {
    if (m_open) CloseDatabase();
    if (m_started) Shutdown();
}

// Hands the result back unchanged, so a call can be wrapped and tested in one expression.
DbiResult ADBEngine::Report(unsigned operation, DbiResult result) {
    ReportBdeError(operation, result);
    m_lastCallOk = result == kDbiOk ? 1 : 0;
    return result;
}

// Only blank values are filled in; those already set are kept. The steps build on each other: the
// library directory is settled first, because the configuration file, the API path and the locale
// files are derived from it.
bool ADBEngine::CheckConfiguration() {
    MRegistryString dllPath(IDS_BDE_KEY, IDS_BDE_DLLPATH, "");
    MRegistryString configFile(IDS_BDE_KEY, IDS_BDE_CONFIGFILE, "");
    std::string dll = dllPath.Get().ToStdString();
    if (dll.empty()) {
        // Nothing installs registry values into a user's settings directory here: the engine
        // library the build or the install placed is the installed one, and taking it repairs
        // the value.
        std::string program = DefaultEngineDirectory();
        if (FileExists(JoinPath(program, ModuleFileName("IDAPI32.DLL")).c_str()) && dllPath.Write(program.c_str())) {
            dll = program;
        } else {
            ShowPrompt(MString(IDS_BDE_DLLPATH_BLANK).View(), MB_ICONSTOP | MB_OKCANCEL);
            return false;
        }
    }
    std::string config = configFile.Get().ToStdString();
    if (config.empty()) {
        std::string candidate = JoinPath(dll, "IDAPI.CFG");
        if (FileExists(candidate.c_str())) {
            configFile.Write(candidate.c_str());
            config = candidate;
        } else {
            // The engine's configuration is the user's own file in the settings directory,
            // made empty on first use (the network set-up fills it).
            candidate = SettingsFilePath("IDAPI.CFG");
            // An existing file is left as it is, so a network directory already stored there
            // survives.
            if (!FileExists(candidate.c_str())) {
                MIniFile cfg(candidate);
                cfg.WriteString("\\DRIVERS\\PARADOX\\INIT", "NET DIR", "");
            }
            // Tested again because the write may have failed; `config` then stays empty and the
            // message below appears.
            if (FileExists(candidate.c_str())) {
                configFile.Write(candidate.c_str());
                config = candidate;
            }
        }
    }
    // Also catches a stored path whose file has since gone: that value is not blank, so nothing
    // above replaced it.
    if (config.empty() || !FileExists(config.c_str())) {
        MString text;
        text.Format(MString(IDS_BDE_CONFIG_MISSING).GetText(), config.c_str());
        ShowPrompt(text.View(), MB_ICONSTOP | MB_OKCANCEL);
        return false;
    }
    MRegistryString apiPath(IDS_BDE_BLW32_KEY, IDS_BDE_BLAPIPATH, "");
    if (apiPath.Get().IsEmpty()) apiPath.Write(dll.c_str());
    const char* locales[][2] = {{"LOCALE_LIB1", "\\USA.BLL"}, {"LOCALE_LIB2", "\\USA2.BLL"}, {"LOCALE_LIB3", "\\EUROPE.BLL"}};
    for (const auto& locale : locales) {
        MRegistryString value(IDS_BDE_BLW32_KEY, locale[0], "");
        if (value.Get().IsEmpty()) value.Write((dll + locale[1]).c_str());
    }
    return true;
}

// The configuration is checked on every call, the engine initialized only once. After a successful
// initialization the remaining steps can warn but no longer make Start fail.
bool ADBEngine::Start() {
    if (!CheckConfiguration()) return false;
    if (m_started) return true;
    if (DbiInitFn(kDbiInterfaceVersion, nullptr) != kDbiOk) {
        // A lock file the engine cannot use is no fault of the installation: the message names
        // it and why, so that whoever set up the directory can put it right.
        // Named whole, however deep the directory.
        const std::string file = EngineErrorContext(kEcFileName);
        if (!file.empty()) {
            const std::string why = EngineErrorDetail();
            MString text;
            text.Format(MString(IDS_BDE_LOCK_FILE_FAILED).GetText(), file.c_str(), why.c_str());
            ShowPrompt(text.View(), MB_ICONEXCLAMATION);
            return false;
        }
        ShowPrompt(MString(IDS_BDE_INIT_FAILED).View(), MB_ICONEXCLAMATION);
        m_started = false;
        return false;
    }
    m_started = true;
    MString section(IDS_APP_TITLE);
    MString* tempDir = theIniFile.GetString(section.GetText(), "TempDir", TempDirectory().c_str());
    if (!tempDir->IsEmpty()) {
        DbiResult r = DbiSetPrivateDir(tempDir->GetText());
        // These four codes pass without a report and leave m_lastCallOk alone; other failures are
        // reported, and Start goes on.
        if (r != kDbiOk && r != 0x2804 && r != 0x2806 && r != 0x280C && r != 0x2C08) Report(1014, r);
    }
    // Released only after the last use of its text.
    tempDir->Release();
    int wanted = std::min(kEngineFileHandles + kExtraFileHandles, 255);
    int granted = GrantFileHandles(wanted);
    if (granted < wanted) {
        MString text;
        text.Format(MString(IDS_BDE_HANDLES).GetText(), granted, wanted);
        ShowPrompt(text.View(), MB_ICONEXCLAMATION | MB_OKCANCEL);
    }
    return true;
}

// Counts as stopped whatever DbiExit returns, so the exit is not tried twice.
void ADBEngine::Shutdown() {
    if (!m_started) return;
    Report(1002, DbiExit());
    m_started = false;
}

// When already open, it returns true and keeps the handle. After a failure m_db is reset to null,
// and a later call tries again.
bool ADBEngine::OpenDatabase() {
    if (!m_open) {
        DbiResult r = Report(1003, DbiOpenDatabase(nullptr, nullptr, kDbiReadWrite, kDbiShared, nullptr, &m_db));
        m_open = r == kDbiOk;
        if (!m_open) m_db = nullptr;
    }
    return m_open;
}

void ADBEngine::CloseDatabase() {
    if (m_open && m_db) {
        Report(1004, DbiCloseDatabase(&m_db));
        m_db = nullptr;
    }
    m_open = false;
}

// Tries the ini setting, the USERNAME variable, the engine's network name and last the product
// name. Each of the first three is trimmed, so one holding only blanks counts as missing. The
// network name is asked for only while the database is open.
MString ADBEngine::GetUserName() {
    MString section(IDS_APP_TITLE);
    MString* setting = theIniFile.GetString(section.GetText(), MString(IDS_BDE_USERNAME_KEY).GetText(), "");
    std::string name = Trimmed(setting->View());
    setting->Release();
    if (name.empty()) {
        const char* env = std::getenv("USERNAME");
        name = Trimmed(env ? env : "");
    }
    if (name.empty() && m_open) {
        char net[kDbiMaxUserName] = {};
        if (Report(1013, DbiGetNetUserName(net)) == kDbiOk) name = Trimmed(net);
    }
    if (name.empty()) name = MString(IDS_PRODUCT_NAME).ToStdString();
    return MString(name);
}

// The first non-empty answer is kept in m_netDir and returned from then on; an empty one is looked
// up again on the next call. A directory found in the engine's configuration is copied to the
// registry as read, before trimming and before the separator is added.
MString ADBEngine::GetNetDir() {
    if (!m_netDir.IsEmpty()) return m_netDir;
    MRegistryString netDir(IDS_BDE_PARADOX_INIT_KEY, IDS_BDE_NETDIR, "");
    std::string dir = netDir.Get().ToStdString();
    if (dir.empty()) {
        dir = ReadConfigValue("\\DRIVERS\\PARADOX\\INIT", MString(IDS_BDE_NETDIR).GetText()).ToStdString();
        if (!dir.empty()) netDir.Write(dir.c_str());
    }
    dir = Trimmed(dir);
    if (!dir.empty() && !EndsInSeparator(dir)) dir += '/';
    m_netDir = dir;
    return m_netDir;
}

// The registry gets the directory without its trailing separator, m_netDir with one: "/srv/net/"
// is stored as "/srv/net" and kept as "/srv/net/". An empty string clears both, so the next
// GetNetDir turns to the engine's configuration.
bool ADBEngine::SetNetDir(const char* directory) {
    if (!directory) return false;
    std::string dir = directory;
    // A trailing separator goes, except the one of a root ("/", or a drive root "C:\").
    bool root = dir == "/" || dir == "\\" || (dir.size() >= 2 && dir[dir.size() - 2] == ':');
    // In "C:\" the character before the last is the colon, so the separator stays.
    if (EndsInSeparator(dir) && !root) dir.pop_back();
    MRegistryString netDir(IDS_BDE_PARADOX_INIT_KEY, IDS_BDE_NETDIR, "");
    netDir.Write(dir.c_str());
    if (!dir.empty() && !EndsInSeparator(dir)) dir += '/';
    m_netDir = dir;
    return true;
}

// Returns the value of the first matching entry under the node, or an empty string when the list
// does not open or holds no such name.
MString ADBEngine::ReadConfigValue(const char* nodePath, const char* name) {
    DbiCurHandle list = nullptr;
    if (Report(1005, DbiOpenCfgInfoList(nullptr, kDbiReadOnly, kDbiCfgPersistent, nodePath, &list)) != kDbiOk) {
        return MString();
    }
    MString value;
    DbiCfgDesc row;
    while (DbiGetNextRecord(list, kDbiNoLock, &row, nullptr) == kDbiOk) {
        // Entries with subnodes are passed over even if the name matches. Case is ignored, and a
        // null name is compared as an empty one.
        if (row.hasSubnodes || Utf8CompareNoCase(row.nodeName, name ? name : "") != 0) continue;
        value = row.value;
        break;
    }
    // Reached with or without a match, so the cursor is closed either way.
    Report(1006, DbiCloseCursor(&list));
    return value;
}
