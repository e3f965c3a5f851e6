/*
 * Checks how the codes kept in an ini section are substituted into a number, and how the table
 * that edits this section sorts, refuses and saves them. ApplyDialCodes reads the section through
 * a cache, so the fixture's SetCodes writes the file first and forgets the cache afterwards. A
 * table's Save has to make its changes visible to ApplyDialCodes without that help. The record
 * test at the end works on objects alone and needs no file.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/MIniFile.h"
#include "platform/PrivateProfile.h"
#include "platform/ScriptedServices.h"
#include "telephony/ADialCodeTable.h"

namespace {

using Codes = std::vector<MProfileEntry>;

// The section is emptied before and after each test, so neither a leftover entry nor a cached one
// can reach the next test.
class DialCodes : public ::testing::Test {
protected:
    void SetUp() override {
        LocateIniFiles();
        SetCodes({});
    }
    void TearDown() override {
        DeleteProfileSection(Path(), Section());
        InvalidateDialCodeCache();
    }

    static std::string Path() { return theIniFile.GetFullPath(); }
    static std::string Section() { return GetDialCodeSectionName().ToStdString(); }

    // Writes the section as a user's file would hold it, in this order, and forgets the cache.
    static void SetCodes(const Codes& codes) {
        DeleteProfileSection(Path(), Section());
        // An empty list leaves the section absent, which is how the "no codes" case and the start
        // of each test are set up.
        if (!codes.empty()) {
            // A failed ASSERT returns from SetCodes only; the calling test is marked as failed but
            // goes on.
            ASSERT_TRUE(ReplaceProfileSection(Path(), Section(), codes));
        }
        InvalidateDialCodeCache();
    }

    static std::string Apply(const char* number, const char* replacement) {
        MString n(number);
        // The number is changed in place, so every call starts from a fresh MString. A null
        // replacement uses each code's own value; an empty one deletes what matched.
        ApplyDialCodes(theIniFile, n, replacement);
        return n.ToStdString();
    }
};

struct ApplyCase {
    const char* name;
    Codes codes;
    const char* number;
    const char* dialled;  // the codes' own values
    const char* printed;  // empty replacement
};

TEST_F(DialCodes, SubstitutesInFileOrder) {
    // Codes run one after another over the whole number. With 11=1, "1111" gives "11": each pair
    // becomes 1 and the search goes on behind the inserted text. With A=B before B=C, "xAx" passes
    // through XBX to XCX; in the other order B=C finds nothing yet and XBX stays. Having any code
    // also turns the number to upper case, which is why the key "ab" misses "ab12".
    const ApplyCase cases[] = {
        {"plus one", {{"+1", "1"}}, "+1 (212) 555-1212", "1 (212) 555-1212", " (212) 555-1212"},
        {"inserted text is not searched again", {{"11", "1"}}, "1111", "11", ""},
        {"later codes see earlier insertions", {{"A", "B"}, {"B", "C"}}, "xAx", "XCX", "XX"},
        {"the other file order", {{"B", "C"}, {"A", "B"}}, "xAx", "XBX", "XX"},
        {"an empty value removes the code", {{"*70", ""}}, "*70,555", ",555", ",555"},
        {"a lower-case key never matches", {{"ab", "X"}}, "ab12", "AB12", "AB12"},
        {"every occurrence", {{"-", ""}}, "555-12-12", "5551212", "5551212"},
        {"no codes: text and case kept", {}, "ab (1)", "ab (1)", "ab (1)"},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetCodes(c.codes);
        EXPECT_EQ(Apply(c.number, nullptr), c.dialled);
        EXPECT_EQ(Apply(c.number, ""), c.printed);
    }
}

TEST_F(DialCodes, SectionIsReadOnceUntilTheTableIsSaved) {
    SetCodes({{"9", "0"}});
    // This first call fills the cache; without it the direct write below would be picked up.
    EXPECT_EQ(Apply("9", nullptr), "0");
    // A change behind the cache's back is not seen...
    ASSERT_TRUE(WriteProfileString(Path(), Section(), "9", "00"));
    EXPECT_EQ(Apply("9", nullptr), "0");
    // ...a save through the table is, without a restart.
    {
        ADialCodeTable table(theIniFile, Section().c_str());
        ASSERT_EQ(table.GetCount(), 1);
        EXPECT_STREQ(table.GetAt(0)->m_value.GetText(), "0");  // the table shares the cache
        // GetAt hands out the table's own record, so assigning to it edits the table, and Save
        // then writes the new value over the "00" in the file.
        table.GetAt(0)->m_value = "8";
        ASSERT_TRUE(table.Save());
    }
    EXPECT_EQ(Apply("9", nullptr), "8");
}

TEST_F(DialCodes, TableListsSortedAndSavesInTableOrder) {
    SetCodes({{"B", "2"}, {"A", "1"}, {"*", "3"}});
    ADialCodeTable table(theIniFile, Section().c_str());
    ASSERT_EQ(table.GetCount(), 3);
    std::vector<std::pair<std::string, std::string>> listed;
    for (int i = 0; i < table.GetCount(); ++i)
        listed.emplace_back(table.GetAt(i)->m_code.ToStdString(), table.GetAt(i)->m_value.ToStdString());
    // The order is by byte value: '*' (0x2A) comes before 'A' (0x41), whatever the order in the
    // file.
    EXPECT_EQ(listed, (Codes{{"*", "3"}, {"A", "1"}, {"B", "2"}}));
    // With three records the valid indexes are 0 to 2; one past the end and a negative index both
    // give null.
    EXPECT_EQ(table.GetAt(3), nullptr);
    EXPECT_EQ(table.GetAt(-1), nullptr);

    // Add returns the index where the record was sorted in: "AA" goes after "A" and before "B", so
    // 2. Removing index 1 then takes out "A" and moves "AA" down to 1.
    EXPECT_EQ(table.Add(AIniDialCodeRecord("AA", "9")), 2);
    table.RemoveAt(1);
    ASSERT_TRUE(table.Save());
    // Reads the file itself, so this proves the written order and not just the table's.
    EXPECT_EQ(ReadProfileEntries(Path(), Section()), (Codes{{"*", "3"}, {"AA", "9"}, {"B", "2"}}));

    // Removing every code removes the section.
    while (table.GetCount() > 0) table.RemoveAt(0);
    ASSERT_TRUE(table.Save());
    EXPECT_FALSE(ProfileSectionExists(Path(), Section()));
    EXPECT_EQ(Apply("AA", nullptr), "AA");
}

TEST_F(DialCodes, CodesTheFileCannotKeepAreRefusedWithAMessage) {
    ADialCodeTable table(theIniFile, Section().c_str());
    // Each of these would be read back as something else: an equals sign ends the key, a leading
    // semicolon or bracket starts a comment or a section, outer blanks get trimmed, and a line
    // break splits the entry.
    const char* refused[] = {"", "A=B", ";1", "[1", " 1", "1 ", "1\r\n2"};
    for (const char* code : refused) {
        SCOPED_TRACE(code);
        // A new prompt for each code, so that exactly one message can be expected below.
        MScriptedPrompt prompt;
        EXPECT_FALSE(IsStorableDialCode(code));
        EXPECT_EQ(table.Add(AIniDialCodeRecord(code, "1")), -1);
        ASSERT_EQ(prompt.Texts().size(), 1u);
        EXPECT_NE(prompt.Texts()[0].find("cannot be saved"), std::string::npos);
    }
    EXPECT_EQ(table.GetCount(), 0);

    // Characters that are harmless inside a key are kept.
    const char* accepted[] = {"1;2", "1[2]", "*", "+1 (", "Ä"};
    MScriptedPrompt prompt;
    for (const char* code : accepted) {
        SCOPED_TRACE(code);
        // The index depends on how the codes sort, so only a refusal (-1) is ruled out.
        EXPECT_GE(table.Add(AIniDialCodeRecord(code, "x")), 0);
    }
    EXPECT_TRUE(prompt.Texts().empty());
    ASSERT_TRUE(table.Save());
    ADialCodeTable reloaded(theIniFile, Section().c_str());
    // Must stop the test on a mismatch, since the loop below dereferences GetAt for every index.
    ASSERT_EQ(reloaded.GetCount(), table.GetCount());
    for (int i = 0; i < table.GetCount(); ++i)
        EXPECT_STREQ(reloaded.GetAt(i)->m_code.GetText(), table.GetAt(i)->m_code.GetText());
}

TEST(DialCodeRecord, OrdersByCodeBytesAndCopies) {
    AIniDialCodeRecord a("A", "1"), b("B", "0"), lower("a", "1"), same("A", "other");
    EXPECT_LT(a.Compare(&b), 0);
    // Case matters: 'B' (0x42) sorts before 'a' (0x61).
    EXPECT_LT(b.Compare(&lower), 0);
    EXPECT_TRUE(a.IsEqual(&same));  // the code decides, not the value
    EXPECT_FALSE(a.IsEqual(&lower));
    MString notARecord("A");
    // An object of another type, even one with the same text, and null both compare as -1 and so
    // never as equal.
    EXPECT_EQ(a.Compare(&notARecord), -1);
    EXPECT_EQ(a.Compare(nullptr), -1);

    MObjectHandle copy(b.Copy());
    auto* c = static_cast<AIniDialCodeRecord*>(copy.Get());
    EXPECT_STREQ(c->m_code.GetText(), "B");
    EXPECT_STREQ(c->m_value.GetText(), "0");
    EXPECT_NE(c, &b);
    // NewInstance gives a blank record of the same type, where Copy carries over the code and
    // value.
    MObjectHandle empty(a.NewInstance());
    EXPECT_TRUE(static_cast<AIniDialCodeRecord*>(empty.Get())->m_code.IsEmpty());
}

}  // namespace
