/*
 * Checks settings objects that each tie one INI entry or section to a typed value: flags, texts,
 * numbers, lists, fonts, printer settings and window positions. Simple values are read on first
 * use, held afterwards and written to the file as soon as they are set. The tests therefore look
 * at the file directly, or create a second object, to see what was really stored. Expected strings
 * fix the stored form, so changing the field order or quoting would make existing files
 * unreadable.
 */
#include "foundation/MProfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/PrivateProfile.h"
#include "resources/resource_ids.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

class MProfileTest : public testing::Test {
protected:
    void SetUp() override { m_ini.SetPath((m_dir / "SET.INI").string()); }
    std::string Stored(const char* section, const char* key) {
        // Goes straight to the file, past values held in objects. The marker text separates a
        // missing key from an empty value.
        return FindProfileString(m_ini.GetFullPath(), section, key).value_or("<missing>");
    }
    TempDir m_dir;
    MIniFile m_ini;
};

TEST_F(MProfileTest, ValuesAreReadOnceAndWrittenAtOnce) {
    MProfileBool flag(&m_ini, "S", "Flag", true);
    EXPECT_TRUE(flag.Get());
    MProfileBool other(&m_ini, "S", "Flag", true);
    ASSERT_TRUE(other.Set(false));
    EXPECT_EQ(Stored("S", "Flag"), "No");
    EXPECT_TRUE(flag.Get());  // held
    flag.SetDefault(true);
    // Setting the default drops the held value, so the "No" written through the other object is
    // seen now.
    EXPECT_FALSE(flag.Get());  // read again
    flag.SetDefault(true);
    // Deleted while nothing is held, so the next read falls back to the default.
    m_ini.DeleteKey("S", "Flag");
    EXPECT_TRUE(flag.Get());

    MProfileString text(&m_ini, "S", "Name", "default");
    EXPECT_EQ(text.Get(), "default");
    EXPECT_EQ(text.GetLength(), 7);
    ASSERT_TRUE(text.Set("Jones"));
    EXPECT_EQ(Stored("S", "Name"), "Jones");
    m_ini.WriteString("S", "Name", "changed elsewhere");
    EXPECT_EQ(text.Get(), "Jones");
    MProfileString empty(&m_ini, "S", "Missing");
    EXPECT_EQ(empty.GetLength(), 0);

    MProfileInt number(&m_ini, "S", "Count", 200);
    EXPECT_EQ(number.Get(), 200);
    ASSERT_TRUE(number.Set(-7));
    EXPECT_EQ(Stored("S", "Count"), "-7");
    MProfileInt hex(&m_ini, "S", "Hex", 0);
    // Written after the object was made, yet seen by the first Get: construction does not read the
    // file.
    m_ini.WriteString("S", "Hex", "0x10");
    EXPECT_EQ(hex.Get(), 16);  // the platform's integer read

    MProfileLong big(&m_ini, "S", "Big", 0);
    ASSERT_TRUE(big.Set(INT32_MIN));
    // A fresh object has to read the file, so this checks the stored text and not the value held
    // by the first one.
    MProfileLong again(&m_ini, "S", "Big", 5);
    EXPECT_EQ(again.Get(), INT32_MIN);

    // Section and key from the string table.
    MProfileString byId(&m_ini, IDS_PRODUCT_NAME, IDS_INI_FILE, "x");
    ASSERT_TRUE(byId.Set("y"));
    EXPECT_EQ(Stored("ORLO Telvan", "ORLOTVN.INI"), "y");
}

TEST_F(MProfileTest, ListsRewriteTheirSection) {
    MProfileList list(&m_ini, "Words");
    MStringArrayHandle a(new MStringArray());
    a->Add(MStringHandle(new MString("a")).Get());
    // The null at index 1 is skipped, while the empty text at index 3 is stored like any other.
    a->Add(nullptr);
    a->Add(MStringHandle(new MString("c")).Get());
    a->Add(MStringHandle(new MString("")).Get());
    m_ini.WriteString("Words", "old", "gone");
    ASSERT_TRUE(list.Set(a.Get()));
    // Keys are the original indices, so the null leaves a gap at 1, and the earlier "old" entry is
    // gone.
    EXPECT_EQ(ReadProfileKeys(m_ini.GetFullPath(), "Words"), (std::vector<std::string>{"0", "2", "3"}));
    MStringArrayHandle back(list.Get());
    // Reading closes the gap: "c" was at index 2 and returns at index 1.
    ASSERT_EQ(back->GetSize(), 3);
    EXPECT_EQ(back->GetStringAt(0)->ToStdString(), "a");
    EXPECT_EQ(back->GetStringAt(1)->ToStdString(), "c");
    EXPECT_EQ(back->GetStringAt(2)->ToStdString(), "");

    MProfileList prefixed(&m_ini, "Pre", "Item");
    ASSERT_TRUE(prefixed.Set(a.Get()));
    EXPECT_EQ(ReadProfileKeys(m_ini.GetFullPath(), "Pre"), (std::vector<std::string>{"Item0", "Item2", "Item3"}));

    MStringArrayHandle none(new MStringArray());
    // Setting an empty list removes the section altogether.
    ASSERT_TRUE(list.Set(none.Get()));
    EXPECT_FALSE(ProfileSectionExists(m_ini.GetFullPath(), "Words"));
}

TEST_F(MProfileTest, FontsKeepTheirCommaList) {
    MLogFont f;
    f.lfHeight = -13;
    f.lfWeight = 400;
    f.lfPitchAndFamily = 34;
    std::strcpy(f.lfFaceName, "Arial");
    MProfileFont font(&m_ini, "Fonts", "List");
    ASSERT_TRUE(font.Set(f, 255, "Bold", 100));
    // Thirteen numbers come first, then the quoted face name, the colour, the style name and the
    // point size.
    EXPECT_EQ(Stored("Fonts", "List"), "-13,0,0,0,400,0,0,0,0,0,0,0,34,\"Arial\",255,Bold,100");

    MProfileFont back(&m_ini, "Fonts", "List");
    EXPECT_STREQ(back.GetFaceName(), "Arial");
    EXPECT_EQ(back.GetLogFont().lfHeight, -13);
    EXPECT_EQ(back.GetLogFont().lfWeight, 400);
    EXPECT_EQ(back.GetLogFont().lfPitchAndFamily, 34);
    EXPECT_EQ(back.GetColor(), 255u);
    EXPECT_EQ(back.GetStyleName(), "Bold");
    EXPECT_EQ(back.GetPointSize(), 100);
    EXPECT_GT(back.IsSet(), 0);

    // Short values leave the rest 0, bytes take the low byte, long face names are cut.
    m_ini.WriteString("Fonts", "Short", "-8,0,0,0,700,257");
    MProfileFont part(&m_ini, "Fonts", "Short");
    EXPECT_EQ(part.GetLogFont().lfWeight, 700);
    // The sixth value is 257, whose low byte is 1.
    EXPECT_EQ(part.GetLogFont().lfItalic, 1);
    EXPECT_STREQ(part.GetFaceName(), "");
    EXPECT_EQ(part.GetPointSize(), 0);
    m_ini.WriteString("Fonts", "Long", "1,0,0,0,0,0,0,0,0,0,0,0,0,\"A face name far longer than thirty-one\",0,,0");
    MProfileFont longFace(&m_ini, "Fonts", "Long");
    // 31 characters remain, which leaves room for the terminator in a field of 32.
    EXPECT_STREQ(longFace.GetFaceName(), "A face name far longer than thi");

    MProfileFont none(&m_ini, "Fonts", "None");
    EXPECT_EQ(none.IsSet(), 0);
    ASSERT_TRUE(font.Clear());
    // Clearing leaves the key in place with an empty value.
    EXPECT_EQ(Stored("Fonts", "List"), "");
    font.SetSection("Other", true);
    EXPECT_EQ(font.GetPointSize(), 0);
}

TEST_F(MProfileTest, PrinterSettingsRoundTrip) {
    MDevMode d{};
    // The comma in the name would split the list if the name were not quoted.
    std::strcpy(d.dmDeviceName, "HP LaserJet 4, upstairs");
    d.dmSpecVersion = 0x400;
    d.dmDriverVersion = 3;
    d.dmSize = 0;
    d.dmDriverExtra = 20;
    d.dmFields = 0x80000001u;
    d.dmOrientation = 2;
    d.dmPaperSize = 9;
    d.dmCopies = 3;
    d.dmPrintQuality = -4;
    d.dmTTOption = 1;
    MProfileDevMode write(&m_ini, "Printer", "DevMode");
    ASSERT_TRUE(write.Assign(&d));
    // The field mask is written as a signed number: 0x80000001 becomes -2147483647. The structure
    // size is not in its usual place but at the end, here 0.
    EXPECT_EQ(Stored("Printer", "DevMode"), "\"HP LaserJet 4, upstairs\",1024,3,20,-2147483647,2,9,0,0,0,3,0,-4,0,0,0,1,0");

    MProfileDevMode read(&m_ini, "Printer", "DevMode");
    std::vector<unsigned char> block = read.GetDevModeHandle();
    // 148 bytes of structure, then the 20 extra driver bytes announced in the settings.
    ASSERT_EQ(block.size(), 148u + 20u);
    MDevMode back;
    std::memcpy(&back, block.data(), sizeof back);
    EXPECT_STREQ(back.dmDeviceName, "HP LaserJet 4, upstairs");
    EXPECT_EQ(back.dmSize, 148);  // 0 stands for the image's own size
    EXPECT_EQ(back.dmFields, 0x80000001u);
    EXPECT_EQ(back.dmCopies, 3);
    EXPECT_EQ(back.dmPrintQuality, -4);
    // The content of the driver's extra bytes is not part of the stored list, so they come back as
    // zeros.
    for (size_t i = 148; i < block.size(); ++i) EXPECT_EQ(block[i], 0);

    // Too small a size, nothing stored, a null or short block.
    m_ini.WriteString("Printer", "Small", "\"P\",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,100");
    // A stored size of 100 is below the 148 bytes of the structure, so the whole entry is refused
    // with an empty block.
    EXPECT_TRUE(MProfileDevMode(&m_ini, "Printer", "Small").GetDevModeHandle().empty());
    EXPECT_TRUE(MProfileDevMode(&m_ini, "Printer", "Nothing").GetDevModeHandle().empty());
    ASSERT_TRUE(write.SetFromHandle(nullptr));
    EXPECT_EQ(Stored("Printer", "DevMode"), "");
    std::vector<unsigned char> shortBlock(20, 1);
    // 20 bytes cannot hold the structure; like a null block, they store an empty value.
    ASSERT_TRUE(write.SetFromHandle(&shortBlock));
    EXPECT_EQ(Stored("Printer", "DevMode"), "");
    ASSERT_TRUE(write.SetFromHandle(&block));
    EXPECT_EQ(Stored("Printer", "DevMode").substr(0, 26), "\"HP LaserJet 4, upstairs\",");

    // A device name of 32 characters fills the field without a terminator.
    m_ini.WriteString("Printer", "Full", "\"0123456789012345678901234567890123\",0");
    MProfileDevMode full(&m_ini, "Printer", "Full");
    full.GetDevModeHandle();
    // The length is given explicitly because the field has no terminator to stop at.
    EXPECT_EQ(std::string(full.GetImage().dmDeviceName, 32), "01234567890123456789012345678901");
}

TEST_F(MProfileTest, WindowPositionsStayOnTheScreen) {
    // A screen of 1024 by 768. The last two numbers are how far a window may lie beyond the left
    // and the top edge.
    MScreenMetrics screen{1024, 768, 16, 20};
    MProfileWindowPos pos(&m_ini, "Window");
    EXPECT_EQ(pos.GetLeft(screen), MProfileWindowPos::kNotSet);
    struct Case {
        // Valid positions run from -16 to 1023. One step outside, at -17 or 1024, the result is
        // INT_MIN, as if no position had been stored.
        int stored, left;
    } lefts[] = {{-1, -1}, {-16, -16}, {-17, INT_MIN}, {0, 0}, {1023, 1023}, {1024, INT_MIN}, {INT_MIN, INT_MIN}};
    for (const Case& c : lefts) {
        m_ini.WriteInt("Window", "Left", c.stored);
        // The same object is asked in each round, so a position is read from the file every time
        // and not held.
        EXPECT_EQ(pos.GetLeft(screen), c.left) << c.stored;
    }
    m_ini.WriteInt("Window", "Top", -20);
    EXPECT_EQ(pos.GetTop(screen), -20);
    m_ini.WriteInt("Window", "Top", 768);
    EXPECT_EQ(pos.GetTop(screen), INT_MIN);

    ASSERT_TRUE(pos.SaveLeft({100, 200, false, false}, screen));
    ASSERT_TRUE(pos.SaveTop({100, 200, false, false}, screen));
    EXPECT_EQ(Stored("Window", "Left"), "100");
    EXPECT_EQ(Stored("Window", "Top"), "200");
    EXPECT_FALSE(pos.SaveTop({5, 5, false, true}, screen));  // maximised: nothing written
    // Either of the two flags is enough to prevent the write, so the last normal position
    // survives.
    EXPECT_FALSE(pos.SaveLeft({5, 5, true, false}, screen));
    EXPECT_EQ(Stored("Window", "Top"), "200");
    // 2000 lies off the screen. The call still succeeds but stores INT_MIN, which a later read
    // takes as no usable position.
    ASSERT_TRUE(pos.SaveLeft({2000, 5, false, false}, screen));
    EXPECT_EQ(Stored("Window", "Left"), "-2147483648");
}

}  // namespace
