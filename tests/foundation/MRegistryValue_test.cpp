#include "foundation/MRegistryValue.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Registry.h"

namespace {

constexpr const char* kEngineKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\Database Engine";

TEST(MRegistryValueTest, ReadsOnceWritesAndDeletes) {
    MRegistryString missing(kEngineKey, "DLLPATH", "/usr/lib/orlotvn");
    EXPECT_TRUE(missing.IsValid());
    EXPECT_FALSE(missing.IsHeld());
    EXPECT_EQ(missing.Get(), "/usr/lib/orlotvn");

    ASSERT_TRUE(missing.Write("/opt/engine"));
    EXPECT_EQ(missing.Get(), "/opt/engine");
    MRegistryString reread(kEngineKey, "DLLPATH", "");
    EXPECT_TRUE(reread.IsHeld());
    EXPECT_EQ(reread.Get(), "/opt/engine");

    // Held: a change by someone else is not seen until SetDefault forgets the value.
    ASSERT_EQ(MRegistryKey::Create(kEngineKey).SetString("DLLPATH", "/elsewhere"), MRegResult::kOk);
    EXPECT_EQ(reread.Get(), "/opt/engine");
    reread.SetDefault(nullptr);
    EXPECT_EQ(reread.Get(), "/elsewhere");

    // A shorter value after a longer one leaves nothing of the older text, and values past
    // 259 bytes are read whole.
    std::string longPath = "/" + std::string(400, 'p');
    ASSERT_TRUE(reread.Write(longPath.c_str()));
    MRegistryString longRead(kEngineKey, "DLLPATH", "");
    EXPECT_EQ(longRead.Get(), longPath);
    ASSERT_TRUE(reread.Write("/x"));
    longRead.SetDefault("");
    EXPECT_EQ(longRead.Get(), "/x");

    EXPECT_TRUE(reread.Delete());
    MRegistryString gone(kEngineKey, "DLLPATH", "dflt");
    EXPECT_EQ(gone.Get(), "dflt");
    EXPECT_FALSE(gone.Delete());
    EXPECT_FALSE(MRegistryString("HKEY_LOCAL_MACHINE\\No\\Such\\Key", "v", "").Delete());
}

TEST(MRegistryValueTest, KeyPathsAndRoots) {
    struct Case {
        const char* path;
        bool valid;
        const char* root;
        const char* subKey;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE", true, "HKEY_LOCAL_MACHINE", ""},
        {"HKEY_CURRENT_USER\\Software\\ORLO", true, "HKEY_CURRENT_USER", "Software\\ORLO"},
        {"HKEY_DYN_DATA\\X", true, "HKEY_DYN_DATA", "X"},
        {"hkey_local_machine\\SOFTWARE", false, "hkey_local_machine", "SOFTWARE"},
        {"HKEY_PERFORMANCE_DATA\\X", false, "HKEY_PERFORMANCE_DATA", "X"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        MRegistryString v(c.path, "Value", "default");
        EXPECT_EQ(v.IsValid(), c.valid) << c.path;
        EXPECT_EQ(v.GetRootName(), c.root);
        EXPECT_EQ(v.GetSubKey(), c.subKey);
    }
    // A value directly under a root.
    MRegistryString top("HKEY_LOCAL_MACHINE", "TopValue", "");
    ASSERT_TRUE(top.Write("at the root"));
    EXPECT_EQ(MRegistryKey::Open("HKEY_LOCAL_MACHINE").QueryString("TopValue").value_or(""), "at the root");
    // An invalid root reads its default and writes nothing.
    MRegistryString lower("hkey_local_machine\\SOFTWARE", "V", "default");
    EXPECT_FALSE(lower.Write("text"));
    EXPECT_EQ(lower.Get(), "default");
    EXPECT_FALSE(lower.Delete());
    // The key's default value has the empty name.
    MRegistryString unnamed("HKEY_CLASSES_ROOT\\.db", "", "");
    ASSERT_TRUE(unnamed.Write("ORLOTelvanFileType"));
    EXPECT_EQ(MRegistryString("HKEY_CLASSES_ROOT\\.db", nullptr, "").Get(), "ORLOTelvanFileType");
}

TEST(MRegistryValueTest, NumbersAsText) {
    const char* key = "HKEY_CURRENT_USER\\Software\\ORLO\\Test";
    MRegistryInt five(key, "Count", 5);
    EXPECT_EQ(five.GetInt(), 5);
    ASSERT_TRUE(five.SetInt(-12));
    EXPECT_EQ(MRegistryKey::Open(key).QueryString("Count").value_or(""), "-12");
    EXPECT_EQ(MRegistryInt(key, "Count", 0).GetInt(), -12);

    // A number stored as a DWORD reads as its bytes up to the first 0 byte.
    ASSERT_EQ(MRegistryKey::Create(key).SetDword("Word", 0x00434241), MRegResult::kOk);
    EXPECT_EQ(MRegistryString(key, "Word", "").Get(), "ABC");
}

}  // namespace
