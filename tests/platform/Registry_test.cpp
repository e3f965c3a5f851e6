/*
 * Exercises a registry kept in a file on disk: keys are opened or created by path, and values are
 * written, read, listed and deleted through key objects. The fixture removes the file around each
 * test, so a test starts with no stored keys and must create what it reads. A value written
 * through one key object can be read through another opened later on the same path. Key and value
 * lookups ignore letter case, but root names must match exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/PrivateProfile.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kEngine = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\Database Engine";

class RegistryTest : public testing::Test {
protected:
    // Removing a file that does not exist is not an error for std::filesystem, so this also works
    // before anything has been stored.
    void SetUp() override { std::filesystem::remove(RegistryFilePath()); }
    void TearDown() override { std::filesystem::remove(RegistryFilePath()); }
};

}  // namespace

TEST_F(RegistryTest, StoreIsRegistryIniInSettingsDirectory) {
    EXPECT_EQ(std::filesystem::path(RegistryFilePath()),
              testsupport::SettingsDir() / "REGISTRY.INI");
    MRegistryKey key = MRegistryKey::Create(kEngine);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_EQ(key.SetString("DLLPATH", "/usr/lib/orlotvn"), MRegResult::kOk);
    // Reading with the profile function bypasses the registry class and so pins the file layout:
    // the full key path is the section name and the value name is the entry.
    EXPECT_EQ(ReadProfileString(RegistryFilePath(), kEngine, "DLLPATH", ""), "/usr/lib/orlotvn");
}

TEST_F(RegistryTest, RootsAreCheckedExactlyAndPathsNormalised) {
    // Roots open although no store file exists yet; they need no Create.
    EXPECT_TRUE(MRegistryKey::Open("HKEY_LOCAL_MACHINE").IsOpen());
    EXPECT_TRUE(MRegistryKey::Open("HKEY_DYN_DATA").IsOpen());
    EXPECT_FALSE(MRegistryKey::Open("hkey_local_machine").IsOpen());
    EXPECT_FALSE(MRegistryKey::Open("HKEY_PERFORMANCE_DATA").IsOpen());
    EXPECT_FALSE(MRegistryKey::Create("hkey_local_machine\\SOFTWARE").IsOpen());
    // Neither opening a root nor a refused Create may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(RegistryFilePath()));

    // With the C++ escapes undone, the input has a doubled separator after the root and one at the
    // end. Both extra separators are dropped, so equal keys get one spelling.
    EXPECT_EQ(CanonicalRegistryPath("HKEY_USERS\\\\a\\b\\"), std::optional<std::string>("HKEY_USERS\\a\\b"));
    EXPECT_EQ(CanonicalRegistryPath("HKEY_USERS\\"), std::optional<std::string>("HKEY_USERS"));

    // A missing key does not open; created, it (and its parents) do, in any letter case.
    EXPECT_FALSE(MRegistryKey::Open(kEngine).IsOpen());
    ASSERT_TRUE(MRegistryKey::Create(kEngine).IsOpen());
    EXPECT_TRUE(MRegistryKey::Open("HKEY_LOCAL_MACHINE\\software\\BORLAND\\database engine").IsOpen());
    EXPECT_TRUE(MRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE").IsOpen());
    // "Data" is the start of "Database Engine", so this fails if keys are matched by prefix
    // instead of by whole component.
    EXPECT_FALSE(MRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\Data").IsOpen());

    // A value directly under a root.
    MRegistryKey root = MRegistryKey::Open("HKEY_LOCAL_MACHINE");
    ASSERT_EQ(root.SetString("Direct", "x"), MRegResult::kOk);
    EXPECT_EQ(MRegistryKey::Open("HKEY_LOCAL_MACHINE").QueryString("direct"), "x");
}

TEST_F(RegistryTest, StringsReadBackExactlyWhateverTheyHold) {
    MRegistryKey key = MRegistryKey::Create(kEngine);
    std::string longText(1000, 'L');
    // These are texts that a line-based file could lose or misread: outer blanks, quotes, line
    // breaks, and a string that looks like a number entry but must keep its string type.
    const std::string values[] = {"C:\\IDAPI32\\", "", "  blanks  ", "\"quoted\"", "dword:0000001e",
                                  "esc:literal", "50%=half", "two\nlines\r\n", longText, "Ünïcödé"};
    for (const auto& v : values) {
        ASSERT_EQ(key.SetString("Value", v), MRegResult::kOk);
        EXPECT_EQ(key.QueryString("value"), v);
        MRegValue raw;
        ASSERT_EQ(key.Query("VALUE", raw), MRegResult::kOk);
        EXPECT_EQ(raw.type, MRegType::kString);
        // The raw bytes of a string include its terminating 0, so the empty string is one byte
        // long, not zero.
        EXPECT_EQ(raw.bytes, v + '\0');
    }
    // A shorter value after a longer one leaves nothing of the longer behind.
    ASSERT_EQ(key.SetString("Value", "short"), MRegResult::kOk);
    EXPECT_EQ(key.QueryString("Value"), "short");
    // A missing value gives an empty optional, which keeps it apart from a stored empty string.
    EXPECT_FALSE(key.QueryString("Missing").has_value());
    EXPECT_FALSE(key.QueryDword("Value").has_value());
}

TEST_F(RegistryTest, OddValueNamesAndTheDefaultValue) {
    MRegistryKey key = MRegistryKey::Create("HKEY_CURRENT_USER\\Odd");
    const char* names[] = {"", "@", "NET DIR", "a=b", "[x]", ";c", " padded ", "100%", "Größe"};
    int i = 0;
    // Each name stores its own position, so two names falling on one entry would show up as a
    // wrong number: "" must hold 0 while "@" holds 1.
    for (const char* n : names) ASSERT_EQ(key.SetString(n, std::to_string(i++)), MRegResult::kOk) << n;
    i = 0;
    for (const char* n : names) EXPECT_EQ(key.QueryString(n), std::to_string(i++)) << n;
    // Case folding goes letter by letter and reaches beyond ASCII: Ö matches ö, but ß is not
    // expanded to SS.
    EXPECT_EQ(key.QueryString("GRÖSSE"), std::nullopt);
    EXPECT_EQ(key.QueryString("GRÖßE"), "8");
    std::vector<std::string> expected(std::begin(names), std::end(names));
    // Names are listed in the order they were first written, with their original spelling.
    EXPECT_EQ(key.ValueNames(), expected);
}

TEST_F(RegistryTest, NumbersAndTheBufferQuery) {
    MRegistryKey key = MRegistryKey::Create(kEngine);
    ASSERT_EQ(key.SetDword("Count", 0x31), MRegResult::kOk);
    EXPECT_EQ(key.QueryDword("Count"), 0x31u);
    // A number read as text gives its bytes up to the first 0 byte: 0x31 is "1".
    EXPECT_EQ(key.QueryString("Count"), "1");
    ASSERT_EQ(key.SetDword("Big", 0xFFFFFFFFu), MRegResult::kOk);
    EXPECT_EQ(key.QueryDword("Big"), 0xFFFFFFFFu);

    ASSERT_EQ(key.SetString("Path", "/opt/engine"), MRegResult::kOk);
    MRegType type = MRegType::kNone;
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    // The size goes in as the buffer's capacity and comes out as the size of the value.
    uint32_t size = sizeof buffer;
    EXPECT_EQ(key.Query("Path", &type, buffer, &size), MRegResult::kMoreData);
    // "/opt/engine" has 11 characters, plus the terminating 0 makes 12. Size and type are reported
    // even when the copy is refused, so a caller can allocate and retry.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, MRegType::kString);
    EXPECT_EQ(std::string(buffer, 8), "ZZZZZZZZ") << "nothing is copied when it does not fit";
    char big[260];
    // The failed call left 12 here, so the capacity has to be set again.
    size = sizeof big;
    ASSERT_EQ(key.Query("Path", &type, big, &size), MRegResult::kOk);
    EXPECT_STREQ(big, "/opt/engine");
    // A null buffer asks for type and size only, and gives kOk instead of kMoreData although the
    // capacity is 0.
    size = 0;
    EXPECT_EQ(key.Query("Count", &type, nullptr, &size), MRegResult::kOk);
    EXPECT_EQ(type, MRegType::kDword);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(key.Query("None", &type, big, &size), MRegResult::kNotFound);
}

TEST_F(RegistryTest, EnumerateAndDelete) {
    // Creating the deepest key creates the missing parents too, which is why the engine key can
    // simply be opened next.
    ASSERT_TRUE(MRegistryKey::Create(std::string(kEngine) + "\\Settings\\DRIVERS\\PARADOX\\INIT").IsOpen());
    MRegistryKey engine = MRegistryKey::Open(kEngine);
    ASSERT_EQ(engine.SetString("DLLPATH", "/a"), MRegResult::kOk);
    ASSERT_EQ(engine.SetString("CONFIGFILE01", "/a/IDAPI.CFG"), MRegResult::kOk);
    ASSERT_TRUE(MRegistryKey::Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\BLW32").IsOpen());

    // Only direct children are listed, in order of creation and not sorted.
    EXPECT_EQ(MRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland").SubKeyNames(),
              (std::vector<std::string>{"Database Engine", "BLW32"}));
    EXPECT_EQ(engine.SubKeyNames(), (std::vector<std::string>{"Settings"}));
    EXPECT_EQ(engine.ValueNames(), (std::vector<std::string>{"DLLPATH", "CONFIGFILE01"}));

    EXPECT_EQ(engine.DeleteValue("dllpath"), MRegResult::kOk);
    EXPECT_EQ(engine.DeleteValue("dllpath"), MRegResult::kNotFound);
    EXPECT_EQ(engine.ValueNames(), (std::vector<std::string>{"CONFIGFILE01"}));

    // A key that still has subkeys is refused, and so is a root; neither call removes anything.
    EXPECT_EQ(DeleteRegistryKey(kEngine), MRegResult::kHasSubKeys);
    EXPECT_EQ(DeleteRegistryKey("HKEY_LOCAL_MACHINE"), MRegResult::kInvalidKey);
    EXPECT_EQ(DeleteRegistryKey("HKEY_LOCAL_MACHINE\\Nothing"), MRegResult::kNotFound);
    EXPECT_EQ(DeleteRegistryKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\BLW32"), MRegResult::kOk);
    EXPECT_FALSE(MRegistryKey::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\BLW32").IsOpen());
    // The key object opened earlier still works after the refused delete and the removal of its
    // sibling.
    EXPECT_EQ(engine.QueryString("CONFIGFILE01"), "/a/IDAPI.CFG");

    // A default-constructed key is not open: writing reports kInvalidKey and reading gives an
    // empty optional.
    MRegistryKey closed;
    EXPECT_EQ(closed.SetString("x", "y"), MRegResult::kInvalidKey);
    EXPECT_EQ(closed.QueryString("x"), std::nullopt);
}
