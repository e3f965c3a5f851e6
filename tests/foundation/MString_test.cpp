#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/MString.h"
#include "resources/resource_ids.h"
#include "tests/foundation/PrintMString.h"

TEST(MString, EmptyStringsShareOneTextAndCostNoBlock) {
    MString a, b(""), c(static_cast<const char*>(nullptr));
    EXPECT_EQ(a.GetText(), theEmptyString.GetText());
    EXPECT_EQ(b.GetText(), theEmptyString.GetText());
    EXPECT_EQ(c.GetText(), theEmptyString.GetText());
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_STREQ(theEmptyString.GetText(), "");
    EXPECT_EQ(a.GetRefCount(), 1);

    MString d("abc");
    d = 'q';
    EXPECT_EQ(d, "q");
    d = '\0';
    EXPECT_TRUE(d.IsEmpty());
    d = static_cast<const char*>(nullptr);
    EXPECT_TRUE(d.IsEmpty());
}

TEST(MString, CopiesNeverShareBuffers) {
    MString a("hello");
    MString b(a);
    EXPECT_NE(a.GetText(), b.GetText());
    b += "!";
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, "hello!");

    MObject* copy = a.Copy(0);
    EXPECT_NE(copy, &a);
    EXPECT_NE(static_cast<MString*>(copy)->GetText(), a.GetText());
    EXPECT_TRUE(a.IsEqual(copy));
    copy->Release();

    MObjectHandle fresh(a.NewInstance());
    EXPECT_TRUE(static_cast<MString*>(fresh.Get())->IsEmpty());
    EXPECT_STREQ(a.GetRuntimeClass()->className, "MString");
    MObjectHandle made(MString::classRecord.CreateObject());
    EXPECT_TRUE(made->IsKindOf(&MObject::classRecord));
}

TEST(MString, BufferIsReusedOrGrownExactly) {
    MString s("abcdef");
    const char* before = s.GetText();
    s = "xy";
    EXPECT_EQ(s.GetText(), before);  // fits: reused
    EXPECT_EQ(s.GetCapacity(), 6);
    s += "1234";
    EXPECT_EQ(s.GetText(), before);  // still fits
    s += "z";
    EXPECT_EQ(s.GetCapacity(), 7);  // exact, no reserve
    EXPECT_EQ(s, "xy1234z");
    s += s;  // appending itself
    EXPECT_EQ(s, "xy1234zxy1234z");
    s = s.GetText() + 2;  // assigning from its own buffer
    EXPECT_EQ(s, "1234zxy1234z");
}

TEST(MString, Concatenation) {
    MString a("ab");
    EXPECT_EQ(a + MString("cd"), "abcd");
    EXPECT_EQ(a + "x", "abx");
    EXPECT_EQ("x" + a, "xab");
    EXPECT_EQ(a + 'c', "abc");
    EXPECT_EQ(a + '\0', "ab");
    EXPECT_EQ(a + static_cast<const char*>(nullptr), "ab");
    EXPECT_EQ(static_cast<const char*>(nullptr) + a, "ab");
    a += static_cast<const char*>(nullptr);
    a += '\0';
    EXPECT_EQ(a.GetLength(), 2);
}

TEST(MString, CompareIsByteOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"B", "a", -1}, {"a", "b", -1}, {"b", "a", 1}, {"abc", "abc", 0},
        {"ab", "abc", -1}, {"z", "\xc3\xa4", -1},  // bytes above 127 after ASCII
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        MString a(c.a), b(c.b);
        EXPECT_EQ(a.Compare(&b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(a.Compare(c.b), c.expected) << c.a << " / " << c.b;
    }
    MString s("a");
    EXPECT_EQ(s.Compare(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(s.Compare(static_cast<const MObject*>(nullptr)), -1);
    MString upper("A");
    EXPECT_FALSE(s.IsEqual(&upper));
}

TEST(MString, MidLeftRight) {
    MString abc("abc");
    EXPECT_EQ(abc.Mid(5, 3), "");
    EXPECT_EQ(abc.Mid(1, 10), "bc");
    EXPECT_EQ(abc.Mid(-1, 2), "");
    EXPECT_EQ(abc.Mid(1, -1), "");
    EXPECT_EQ(abc.Mid(3), "");
    EXPECT_EQ(abc.Mid(1), "bc");
    EXPECT_EQ(abc.Mid(-1), "");
    EXPECT_EQ(abc.Left(-1), "");
    EXPECT_EQ(abc.Left(2), "ab");
    EXPECT_EQ(abc.Left(9), "abc");
    EXPECT_EQ(abc.Right(10), "abc");
    EXPECT_EQ(abc.Right(1), "c");
    EXPECT_EQ(abc.Right(-1), "");
    EXPECT_EQ(abc, "abc");
}

// Parts cut in bytes never hold a piece of a character: an edge inside one (of Cyrillic, CJK,
// an emoji) leaves that character out; a combining mark is a character of its own; a stray
// byte that is no UTF-8 is one too.
TEST(MString, PartsAndCutsKeepWholeCharacters) {
    const MString text("С東😀e\xCC\x81\xFF");  // С(0-1) 東(2-4) 😀(5-8) e(9) U+0301(10-11) stray(12)
    const struct {
        int n;
        const char* left;   // Left(n), and Truncate(n) of a copy
        const char* mid;    // Mid(n)
        const char* right;  // Right(n)
    } cuts[] = {
        {0, "", "С東😀e\xCC\x81\xFF", ""},
        {1, "", "東😀e\xCC\x81\xFF", "\xFF"},
        {2, "С", "東😀e\xCC\x81\xFF", "\xFF"},
        {3, "С", "😀e\xCC\x81\xFF", "\xCC\x81\xFF"},
        {5, "С東", "😀e\xCC\x81\xFF", "e\xCC\x81\xFF"},
        {6, "С東", "e\xCC\x81\xFF", "e\xCC\x81\xFF"},
        {9, "С東😀", "e\xCC\x81\xFF", "😀e\xCC\x81\xFF"},
        {10, "С東😀e", "\xCC\x81\xFF", "😀e\xCC\x81\xFF"},
        {11, "С東😀e", "\xFF", "東😀e\xCC\x81\xFF"},
        {12, "С東😀e\xCC\x81", "\xFF", "東😀e\xCC\x81\xFF"},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(text.Left(c.n), c.left);
        EXPECT_EQ(text.Mid(c.n), c.mid);
        EXPECT_EQ(text.Right(c.n), c.right);
        MString cut(text);
        ASSERT_NE(cut.Truncate(c.n), nullptr);
        EXPECT_EQ(cut, c.left);
    }
    // A middle part loses the pieces at both of its edges.
    EXPECT_EQ(text.Mid(1, 5), "東");
    EXPECT_EQ(text.Mid(2, 3), "東");
    EXPECT_EQ(text.Mid(3, 2), "");
    EXPECT_EQ(text.Mid(0, 10), "С東😀e");
}

TEST(MString, Find) {
    MString s("abcdab");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.Find('b', 2), 5);
    EXPECT_EQ(s.Find('b', 7), -1);
    EXPECT_EQ(s.Find('b', -1), -1);
    EXPECT_EQ(s.Find('\0'), 6);
    EXPECT_EQ(s.ReverseFind('a'), 4);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(s.Find("ab", 1), 4);
    EXPECT_EQ(s.Find("", 2), 2);
    EXPECT_EQ(MString("abcd").Find("x", 5), -1);
    EXPECT_EQ(MString().Find("a"), -1);
    EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
}

TEST(MString, Search) {
    struct Case {
        const char* text;
        const char* what;
        int start;
        bool matchCase, wholeWord, atStart;
        int expected;
    } cases[] = {
        {"concat cat", "CAT", 0, false, true, false, 7},
        {"concat cat", "CAT", 0, false, true, true, -1},
        {"Cat food", "CAT", 0, false, true, true, 0},
        {"concat cat", "cat", 0, true, false, false, 3},
        {"concat cat", "CAT", 0, true, false, false, -1},
        {"concat cat", "cat", 0, true, true, false, 7},
        {"concat cat", "cat", 8, false, false, false, -1},
        {"cat", "cat", 4, false, false, false, -1},   // start past the end
        {"", "", 0, false, false, false, 0},
        {"", "a", 0, false, false, false, -1},
        {"abc", "", 0, false, false, false, -1},
        {"x cat", "cat", 0, false, false, true, -1},  // match not at index 0
        {"cat_", "cat", 0, false, true, false, 0},    // '_' is not a letter or digit
        {"cat9", "cat", 0, false, true, false, -1},
        // Beyond ASCII: case folding and word boundaries work on whole characters.
        {"Herr MÜLLER", "müller", 0, false, true, false, 5},
        {"Müllerin müller", "MÜLLER", 0, false, true, false, 10},
        {"äbc", "BC", 0, false, true, false, -1},  // 'ä' is a letter
        {"ÉCOLE école", "école", 0, true, false, false, 7},
        // Upper-casing 'ı' (2 bytes) gives 'I' (1 byte): positions stay those of the text.
        {"ıı ab", "AB", 0, false, false, false, 5},
        // A start inside a character counts from the next whole one.
        {"éa éa", "éa", 1, false, false, false, 4},
        // Bytes that are not UTF-8 match only themselves, and never a letter they might spell.
        {"ab\xC3 x\xC3", "\xC3", 3, false, false, false, 5},
        {"\xC3\x41", "\xC3\x41", 0, false, false, false, 0},
        {"\xC3\x41", "A", 0, false, true, false, 1},
        // Looked-for texts longer than the text, or than any short-text shortcut.
        {"cat", "cats", 0, false, false, false, -1},
        {"catcatca", "catcatcat", 0, false, false, false, -1},
        {"x abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789 y",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, false, true, false, 2},
        // A whole-word miss goes on to the next place.
        {"cats cat", "cat", 0, false, true, false, 5},
        {"cats", "cat", 0, false, true, false, -1},
    };
    for (const auto& c : cases) {
        MString s(c.text);
        EXPECT_EQ(s.Search(c.what, c.start, c.matchCase, c.wholeWord, c.atStart), c.expected)
            << '"' << c.text << "\" / \"" << c.what << '"';
    }
    EXPECT_EQ(MString("abc").Search(nullptr, 0, false, false, false), -1);
}

TEST(MString, ReplaceAll) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        bool rescan;
        const char* expected;
        int count;
    } cases[] = {
        {"a-----b", "--", "-", true, "a-b", 4},
        {"a-----b", "--", "-", false, "a---b", 2},
        {"x  y   z", "  ", " ", true, "x y z", 3},
        {"\r\n\r\n\r\nend", "\r\n\r\n", "\r\n", true, "\r\nend", 2},
        {"a[]b()", "[]", "", true, "ab()", 1},
        {"abab", "ab", "xab", false, "xabxab", 2},
        {"abab", "ab", "abab", true, "abababab", 2},  // would never end: moves past instead
        {"abc", "", "x", true, "abc", 0},
        {"abc", "b", nullptr, false, "ac", 1},
        {"abc", "q", "x", false, "abc", 0},
    };
    for (const auto& c : cases) {
        MString s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.from, c.to, c.rescan), c.count) << c.text << " " << c.from;
        EXPECT_EQ(s, c.expected) << c.text << " " << c.from;
    }
}

TEST(MString, ReplaceAndReplaceAt) {
    MString s("one two two");
    EXPECT_EQ(s.Replace("two", "2"), 1);
    EXPECT_EQ(s, "one 2 two");
    EXPECT_EQ(s.Replace("six", "6"), 0);

    struct Case {
        const char* text;
        const char* from;
        const char* to;
        int position;
        int result;
        const char* expected;
    } cases[] = {
        {"abcdef", "xy", "Z", 2, 1, "abZef"},     // the old text is not checked
        {"abcdef", "xyz", "", 4, 1, "abcd"},      // cut at the end
        {"abc", "x", "!", 3, 1, "abc!"},          // at the end: appends
        {"abc", "x", "!", 9, 1, "abc!"},
        {"abc", "x", "!", -1, 0, "abc"},
        {"abc", "", "12", 0, 1, "12abc"},
    };
    for (const auto& c : cases) {
        MString t(c.text);
        EXPECT_EQ(t.ReplaceAt(c.from, c.to, c.position), c.result) << c.text << " " << c.position;
        EXPECT_EQ(t, c.expected) << c.text << " " << c.position;
    }
}

TEST(MString, TruncateAndTrim) {
    MString s("abc");
    EXPECT_EQ(s.Truncate(4), nullptr);
    EXPECT_EQ(s.Truncate(-1), nullptr);
    EXPECT_EQ(s, "abc");
    EXPECT_STREQ(s.Truncate(2), "ab");
    EXPECT_EQ(s.GetLength(), 2);

    MString r("ab");
    EXPECT_EQ(r.TrimRight(' '), -1);
    r = "ab  ";
    EXPECT_NE(r.TrimRight(' '), -1);
    EXPECT_EQ(r, "ab");
    r = "xxab";
    EXPECT_EQ(r.TrimLeft('x'), 1);
    EXPECT_EQ(r, "ab");
    EXPECT_EQ(r.TrimLeft('\0'), 1);
    EXPECT_EQ(r, "ab");
    r = "   ";
    r.TrimLeft(' ');
    EXPECT_TRUE(r.IsEmpty());
}

TEST(MString, GetBufferAndReleaseBuffer) {
    MString s;
    EXPECT_EQ(s.GetBuffer(0), theEmptyString.GetText());
    char* buffer = s.GetBuffer(10);
    EXPECT_EQ(s.GetCapacity(), 10);
    std::strcpy(buffer, "hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(s.GetBuffer(-1), buffer);
    EXPECT_EQ(s.GetBuffer(3), buffer);  // already large enough
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, "hel");
    s.ReleaseBuffer(11);  // past the capacity: ignored
    EXPECT_EQ(s, "hel");

    MString keep("abc");
    keep.GetBuffer(20);
    EXPECT_EQ(keep, "abc");

    // A buffer filled to the brim without a terminator stops at the capacity.
    MString full;
    std::memset(full.GetBuffer(4), 'x', 5);
    full.ReleaseBuffer();
    EXPECT_EQ(full, "xxxx");
}

TEST(MString, FormatIsBoundedOnlyByTheLengthLimit) {
    MString s;
    EXPECT_EQ(s.Format("%u-%4X", 12u, 0x20Au), 7);
    EXPECT_EQ(s, "12- 20A");
    std::string longText(5000, 'y');
    EXPECT_EQ(s.Format("<%s>", longText.c_str()), 5002);
    EXPECT_EQ(s.GetLength(), 5002);
    EXPECT_EQ(s.Right(2), "y>");
    s = "self";
    s.Format("%s and %s", s.GetText(), s.GetText());  // arguments inside the string itself
    EXPECT_EQ(s, "self and self");
}

TEST(MString, CountAlphaNumeric) {
    EXPECT_EQ(MString("a1-B2 \xe9").CountAlphaNumeric(), 4);
    EXPECT_EQ(MString().CountAlphaNumeric(), 0);
}

TEST(MString, LoadsFromTheStringTable) {
    MString name(IDS_PRODUCT_NAME);
    EXPECT_EQ(name, "ORLO Telvan");
    EXPECT_EQ(MString(static_cast<unsigned>(IDS_PRODUCT_NAME)), "ORLO Telvan");
    MString missing(999999);
    EXPECT_TRUE(missing.IsEmpty());
    MString kept("kept");
    EXPECT_FALSE(kept.LoadString(999999));
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(kept.LoadString(IDS_PRODUCT_NAME));
    EXPECT_EQ(kept, "ORLO Telvan");
}

TEST(MString, LengthLimitThrowsAndKeepsTheText) {
    MString s("abc");
    EXPECT_THROW(s.GetBuffer(MString::kMaxLength + 1), CMemoryException);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.ReplaceAt("", "x", MString::kMaxLength), 1);  // appending at any position past the end
    EXPECT_EQ(s, "abcx");

    // A string right at the limit: the pages of the buffer are never touched, so this costs
    // address space only. Skipped when the system refuses that much.
    MString big;
    try {
        big.GetBuffer(MString::kMaxLength);
    } catch (const CMemoryException&) {
        GTEST_SKIP() << "no 2 GiB block here";
    }
    big.ReleaseBuffer(MString::kMaxLength);
    EXPECT_THROW(big += 'x', CMemoryException);
    EXPECT_EQ(big.GetLength(), MString::kMaxLength);
    EXPECT_NO_THROW(big += "");
}
