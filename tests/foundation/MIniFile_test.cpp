/*
 * Checks typed reading and writing of INI files, then the set of global files the program keeps in
 * its settings directory. The fixture gives each test its own file, written either through the
 * object under test or directly as text when the exact layout matters. Strings and lists come back
 * as counted objects, which the tests put into handles at once so that the reference is released.
 * The last test runs the locating step, which has to come before the shipped label, envelope and
 * codes files can be read.
 */
#include "foundation/MIniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/PrivateProfile.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class MIniFileTest : public testing::Test {
protected:
    // Only the path is set; the file itself appears with the first write.
    void SetUp() override {
        m_path = (m_dir / "TEST.INI").string();
        m_ini.SetPath(m_path);
    }
    std::string Str(const char* section, const char* key, const char* def) {
        // The handle takes over the returned reference, and the text is copied out before the
        // handle releases it.
        MStringHandle s(m_ini.GetString(section, key, def));
        return s->ToStdString();
    }
    static std::vector<std::string> Texts(const MStringArray* a) {
        std::vector<std::string> v;
        // Null elements get a text of their own, so a test can tell them from empty strings.
        for (int i = 0; i < a->GetSize(); ++i) v.push_back(a->GetStringAt(i) ? a->GetStringAt(i)->ToStdString() : "<null>");
        return v;
    }
    TempDir m_dir;
    std::string m_path;
    MIniFile m_ini;
};

TEST_F(MIniFileTest, YesNoValuesReadByTheirFirstLetters) {
    // The default counts only for a missing key: an empty value is false even where the default is
    // true. "O" alone is false while "on" is true, so that letter needs a second one. A leading
    // blank is not skipped.
    struct Case {
        const char* stored;  // null: key missing
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"Yes", false, true},  {"y", false, true},   {"1", false, true},    {"10", false, true},
        {"True", false, true}, {"on", false, true},  {"ONE", false, true},  {"No", true, false},
        {"0", true, false},    {"False", true, false}, {"Off", true, false}, {"O", true, false},
        {"", true, false},     {nullptr, true, true}, {nullptr, false, false}, {" yes", false, false},
    };
    for (const Case& c : cases) {
        // Removes the previous row's value, so that a null row really finds no key.
        m_ini.DeleteKey("S", "K");
        if (c.stored) {
            ASSERT_TRUE(m_ini.WriteString("S", "K", c.stored));
        }
        EXPECT_EQ(m_ini.GetBool("S", "K", c.defaultValue), c.expected) << (c.stored ? c.stored : "(missing)");
    }
    ASSERT_TRUE(m_ini.WriteBool("S", "A", true));
    ASSERT_TRUE(m_ini.WriteBool("S", "B", false));
    EXPECT_EQ(Str("S", "A", nullptr), "Yes");
    EXPECT_EQ(Str("S", "B", nullptr), "No");
}

TEST_F(MIniFileTest, NumbersAndTexts) {
    // As above, the default is for a missing key only: "abc" gives 0, not 7. Leading blanks and a
    // sign are accepted, reading stops at the first non-digit, and 99999999999 is held at
    // INT32_MAX.
    struct Case {
        const char* stored;
        int32_t defaultValue;
        int32_t expected;
    } cases[] = {
        {"12abc", 0, 12}, {"abc", 7, 0}, {nullptr, -5, -5}, {"  -42", 0, -42}, {"+8", 0, 8},
        {"-2147483648", 0, INT32_MIN}, {"2147483647", 0, INT32_MAX}, {"99999999999", 0, INT32_MAX},
        {"", 3, 0},
    };
    for (const Case& c : cases) {
        m_ini.DeleteKey("N", "K");
        if (c.stored) {
            ASSERT_TRUE(m_ini.WriteString("N", "K", c.stored));
        }
        EXPECT_EQ(m_ini.GetLong("N", "K", c.defaultValue), c.expected) << (c.stored ? c.stored : "(missing)");
    }
    ASSERT_TRUE(m_ini.WriteLong("N", "L", INT32_MIN));
    ASSERT_TRUE(m_ini.WriteInt("N", "I", 300));
    EXPECT_EQ(m_ini.GetLong("N", "L", 0), INT32_MIN);
    EXPECT_EQ(m_ini.GetInt("N", "I", 0), 300);
    EXPECT_EQ(m_ini.GetInt("N", "missing", 9), 9);

    std::string longText(300, 'x');
    // A different first letter shows that the start of the text is kept and the end is cut.
    longText[0] = 'a';
    ASSERT_TRUE(m_ini.WriteString("T", "Long", longText.c_str()));
    // At most 254 of the 300 characters come back.
    EXPECT_EQ(Str("T", "Long", nullptr), longText.substr(0, 254));
    // Without a default the result is an empty string object, not null.
    EXPECT_EQ(Str("T", "missing", nullptr), "");
    EXPECT_EQ(Str("T", "missing", "fallback"), "fallback");
    // Split because "b" is a hex digit and would be read as part of the escape.
    ASSERT_TRUE(m_ini.WriteString("T", "Tab", "a\xFE" "b"));
    EXPECT_EQ(Str("T", "Tab", nullptr), "a\xFE" "b");  // the byte that stands for a TAB is kept
}

TEST_F(MIniFileTest, KeyListsKeepFileOrder) {
    WriteFile(m_path, "[List]\n0=zero\nx=ex\n12=twelve\n1=one\n1a=no\n=empty\n");
    // The flag keeps keys made of digits only, so "x", "1a" and the nameless entry drop out. The
    // order is that of the file: 12 stays ahead of 1.
    MStringArrayHandle digits(m_ini.GetKeys("List", true));
    EXPECT_EQ(Texts(digits.Get()), (std::vector<std::string>{"0", "12", "1"}));
    // With a null key list the keys are taken from the section itself, under the same digits rule.
    MStringArrayHandle values(m_ini.GetValues("List", nullptr, true));
    EXPECT_EQ(Texts(values.Get()), (std::vector<std::string>{"zero", "twelve", "one"}));
    MStringArrayHandle all(m_ini.GetKeys("List", false));
    // Six entries but five keys: the one without a name is left out.
    EXPECT_EQ(all->GetSize(), 5);
    EXPECT_EQ(all->GetStringAt(1)->ToStdString(), "x");

    // Key names well past 512 bytes together are all read.
    std::string text = "[Many]\n";
    for (int i = 0; i < 200; ++i) text += "SomeRatherLongKeyName" + std::to_string(i) + "=v\n";
    WriteFile(m_path, text);
    MStringArrayHandle many(m_ini.GetKeys("Many", false));
    ASSERT_EQ(many->GetSize(), 200);
    EXPECT_EQ(many->GetStringAt(199)->ToStdString(), "SomeRatherLongKeyName199");

    // A given key list: one value per element, missing keys and null elements empty.
    WriteFile(m_path, "[S]\nA=1\nC=3\n");
    MStringArrayHandle keys(new MStringArray());
    // The temporary handle releases its reference at the end of the statement, so the array must
    // hold one of its own.
    keys->Add(MStringHandle(new MString("A")).Get());
    keys->Add(nullptr);
    keys->Add(MStringHandle(new MString("B")).Get());
    // Lower case on purpose: it finds the key "C".
    keys->Add(MStringHandle(new MString("c")).Get());
    MStringArrayHandle got(m_ini.GetValues("S", keys.Get(), false));
    EXPECT_EQ(Texts(got.Get()), (std::vector<std::string>{"1", "", "", "3"}));
    EXPECT_EQ(keys->GetRefCount(), 1);  // the caller's list is given back

    // An unknown section gives an empty list, not null, so callers can ask for its size.
    MStringArrayHandle none(m_ini.GetKeys("NoSuchSection", false));
    EXPECT_EQ(none->GetSize(), 0);
}

TEST_F(MIniFileTest, NullKeyOrTextDeletes) {
    ASSERT_TRUE(m_ini.WriteString("S", "A", "1"));
    ASSERT_TRUE(m_ini.WriteString("S", "B", "2"));
    ASSERT_TRUE(m_ini.WriteString("S", "A", nullptr));
    EXPECT_EQ(Str("S", "A", "gone"), "gone");
    EXPECT_EQ(Str("S", "B", nullptr), "2");
    // A null key removes the whole section, including "B", which is still there.
    ASSERT_TRUE(m_ini.WriteString("S", nullptr, nullptr));
    EXPECT_FALSE(ProfileSectionExists(m_path, "S"));
}

TEST_F(MIniFileTest, AFileWithoutPathReadsDefaultsAndWritesNothing) {
    MIniFile unset;
    EXPECT_EQ(unset.GetFullPath(), "");
    EXPECT_FALSE(unset.WriteString("S", "K", "v"));
    EXPECT_TRUE(unset.GetBool("S", "K", true));
    EXPECT_EQ(unset.GetLong("S", "K", 17), 17);
    MStringHandle s(unset.GetString("S", "K", "d"));
    EXPECT_EQ(s->ToStdString(), "d");
    MStringArrayHandle keys(unset.GetKeys("S", false));
    EXPECT_EQ(keys->GetSize(), 0);
}

TEST(GlobalIniFiles, LiveInTheSettingsDirectory) {
    std::string settings = testsupport::SettingsDir().string();
    EXPECT_EQ(theWinIni.GetFullPath(), settings + "/WIN.INI");
    EXPECT_EQ(theOrloIni.GetFullPath(), settings + "/ORLO.INI");
    EXPECT_EQ(theSystemIni.GetFullPath(), settings + "/SYSTEM.INI");
    EXPECT_EQ(theDatabaseSection, "ORLO Telvan");

    // Shipped label, envelope and codes files are copied on first use; edited copies stay.
    TempDir data;
    WriteFile(data / "ORLOTVN.LBL", "[Avery 5160]\nRows=10\n");
    WriteFile(data / "ORLOTVN.COD", "[Codes]\n1=212\n");
    // An edited copy is already in place before the locating step, so the shipped file of the same
    // name must not replace it.
    WriteFile(testsupport::SettingsDir() / "ORLOTVN.ENV", "[Mine]\nA=1\n");
    WriteFile(data / "ORLOTVN.ENV", "[Shipped]\nA=1\n");
    const char* oldData = std::getenv("ORLOTVN_DATA_DIR");
    // Copied because the pointer from getenv may not survive the setenv below.
    std::string saved = oldData ? oldData : "";
    setenv("ORLOTVN_DATA_DIR", data.str().c_str(), 1);
    // A changed value shows that the locating step sets the section name back to its default.
    theDatabaseSection = "/some/db.db";
    LocateIniFiles();
    // Restored right after the call, so later tests see the original data directory or none.
    if (oldData) setenv("ORLOTVN_DATA_DIR", saved.c_str(), 1);
    else unsetenv("ORLOTVN_DATA_DIR");

    EXPECT_EQ(theIniFile.GetFullPath(), settings + "/ORLOTVN.INI");
    EXPECT_EQ(theLabelIni.GetFullPath(), settings + "/ORLOTVN.LBL");
    EXPECT_EQ(theEnvelopeIni.GetFullPath(), settings + "/ORLOTVN.ENV");
    EXPECT_EQ(theCodesIni.GetFullPath(), settings + "/ORLOTVN.COD");
    EXPECT_EQ(theLabelIni.GetLong("Avery 5160", "Rows", 0), 10);
    EXPECT_EQ(theCodesIni.GetLong("Codes", "1", 0), 212);
    EXPECT_TRUE(ProfileSectionExists(theEnvelopeIni.GetFullPath(), "Mine"));
    EXPECT_FALSE(ProfileSectionExists(theEnvelopeIni.GetFullPath(), "Shipped"));
    EXPECT_EQ(theDatabaseSection, "ORLO Telvan");
    // Writes go to the copy, never to the shipped file.
    ASSERT_TRUE(theLabelIni.WriteInt("Avery 5160", "Rows", 8));
    EXPECT_EQ(ReadFile(data / "ORLOTVN.LBL"), "[Avery 5160]\nRows=10\n");
}

}  // namespace
