/*
 * Checks where the program's directories come from and how path strings are joined, split and
 * changed. The directory tests set environment variables in inner blocks, and the end of a block
 * restores them before the next one starts. The settings directory is tried from ORLOTVN_HOME,
 * then XDG_CONFIG_HOME, then HOME, so a block clears the variables that come before the one it
 * tests. The environment belongs to the whole process, so these tests must not run beside threads
 * that use it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {
// Sets (or removes, for nullptr) an environment variable for the scope.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : m_name(name) {
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // pointer getenv returned. m_had tells a variable that was unset from one that was set but
        // empty.
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~EnvOverride() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};
}  // namespace

TEST(PathsTest, SettingsDirectoryFollowsEnvironmentAndIsCreated) {
    testsupport::TempDir tmp;
    {
        // Neither folder exists yet, so the parents must be created too. The trailing slash must
        // be gone from the result.
        std::string home = (tmp / "home" / "sub").string() + "/";
        EnvOverride h("ORLOTVN_HOME", home.c_str());
        EXPECT_EQ(SettingsDirectory(), (tmp / "home" / "sub").string());
        EXPECT_TRUE(fs::is_directory(tmp / "home" / "sub"));
        EXPECT_EQ(SettingsFilePath("ORLOTVN.INI"), (tmp / "home" / "sub" / "ORLOTVN.INI").string());
    }
    {
        EnvOverride h("ORLOTVN_HOME", nullptr);
        EnvOverride x("XDG_CONFIG_HOME", (tmp / "xdg").c_str());
        EXPECT_EQ(SettingsDirectory(), (tmp / "xdg" / "orlotvn").string());
        EXPECT_TRUE(fs::is_directory(tmp / "xdg" / "orlotvn"));
    }
    {
        EnvOverride h("ORLOTVN_HOME", nullptr);
        EnvOverride x("XDG_CONFIG_HOME", nullptr);
        EnvOverride u("HOME", (tmp / "user").c_str());
        // With mask 022 a plainly created folder gets mode 0755. That is expected of .config,
        // while the settings folder must come out as 0700. The mask is process-wide, so it is put
        // back right after the call.
        const mode_t oldMask = ::umask(022);
        EXPECT_EQ(SettingsDirectory(), (tmp / "user" / ".config" / "orlotvn").string());
        ::umask(oldMask);
        // The settings are the account's alone, whatever the umask; the folders above are
        // left to it.
        EXPECT_EQ(fs::status(tmp / "user" / ".config" / "orlotvn").permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::status(tmp / "user" / ".config").permissions() & fs::perms::others_read, fs::perms::others_read);
    }
}

TEST(PathsTest, ProgramDataAndTempDirectories) {
    {
        EnvOverride b("ORLOTVN_BIN_DIR", "/opt/orlo/bin");
        EnvOverride d("ORLOTVN_DATA_DIR", nullptr);
        EXPECT_EQ(ProgramDirectory(), "/opt/orlo/bin");
        // The data directory follows the program directory: /opt/orlo/bin loses its last part and
        // gains share/orlotvn.
        EXPECT_EQ(DataDirectory(), "/opt/orlo/share/orlotvn");
        EXPECT_EQ(DataFilePath("ORLOTVN.COD"), "/opt/orlo/share/orlotvn/ORLOTVN.COD");
    }
    {
        EnvOverride b("ORLOTVN_BIN_DIR", nullptr);
        EnvOverride d("ORLOTVN_DATA_DIR", "/srv/data/");
        EXPECT_EQ(DataDirectory(), "/srv/data");
        // Without an override: the directory of this test executable.
        EXPECT_EQ(fs::path(ProgramDirectory()), fs::canonical("/proc/self/exe").parent_path());
    }
    {
        EnvOverride t("TMPDIR", "/var/tmp/");
        EXPECT_EQ(TempDirectory(), "/var/tmp");
    }
    {
        // An empty TMPDIR counts as unset.
        EnvOverride t("TMPDIR", "");
        EXPECT_EQ(TempDirectory(), "/tmp");
    }
}

TEST(PathsTest, HelpersAcceptBothSeparatorsAndKeepCase) {
    EXPECT_EQ(ToSlashes("C:\\Data\\Contacts.DB"), "C:/Data/Contacts.DB");
    struct JoinCase {
        const char* dir;
        const char* name;
        const char* joined;
    } joins[] = {
        {"/a", "B.db", "/a/B.db"},
        {"/a/", "B.db", "/a/B.db"},
        {"\\a\\", "B.db", "\\a\\B.db"},
        {"/a", "\\B.db", "\\B.db"},  // an absolute name stays
        {"", "B.db", "B.db"},
        {"/a", "", "/a"},
        {"/", "x", "/x"},
    };
    for (const auto& j : joins) EXPECT_EQ(JoinPath(j.dir, j.name), j.joined) << j.dir << " + " << j.name;

    EXPECT_EQ(PathFileName("C:\\DATA\\CONTACTS.DB"), "CONTACTS.DB");
    EXPECT_EQ(PathFileName("/home/u/My Phones.db"), "My Phones.db");
    EXPECT_EQ(PathFileName("plain"), "plain");
    // The last separator of either kind ends the directory. A file in the root keeps the "/",
    // because an empty result means that the name had no directory.
    EXPECT_EQ(PathDirectory("/home/u\\x.db"), "/home/u");
    EXPECT_EQ(PathDirectory("/x.db"), "/");
    EXPECT_EQ(PathDirectory("x.db"), "");
    // Only a dot in the last component counts, and not one that starts it, so a.b and .hidden give
    // no extension.
    EXPECT_EQ(PathExtension("/a.b/Name.Tvb"), ".Tvb");
    EXPECT_EQ(PathExtension("/a.b/Name"), "");
    EXPECT_EQ(PathExtension("/home/.hidden"), "");
    // The new extension may come with or without its dot, and an empty one removes the old one
    // along with its dot.
    EXPECT_EQ(ReplacePathExtension("/a/Phones.db", "tvb"), "/a/Phones.tvb");
    EXPECT_EQ(ReplacePathExtension("/a/Phones", ".DB"), "/a/Phones.DB");
    EXPECT_EQ(ReplacePathExtension("/a/Phones.db", ""), "/a/Phones");
    EXPECT_TRUE(IsAbsolutePath("\\net\\dir"));
    EXPECT_FALSE(IsAbsolutePath("rel/dir"));
}

TEST(PathsTest, FreeDiskSpaceAndDirectories) {
    testsupport::TempDir tmp;
    auto free = FreeDiskSpace(tmp.str());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    // A missing path gives no value; the nearest existing parent is not measured instead.
    EXPECT_FALSE(FreeDiskSpace(tmp.str() + "/missing/deeper").has_value());

    std::string deep = tmp.str() + "\\one\\Two";
    EXPECT_TRUE(MakeDirectories(deep));
    EXPECT_TRUE(fs::is_directory(tmp / "one" / "Two"));
    testsupport::WriteFile(tmp / "file", "x");
    // A regular file in the middle of the path cannot hold a folder, so the call fails.
    EXPECT_FALSE(MakeDirectories(tmp.str() + "/file/sub"));
}
