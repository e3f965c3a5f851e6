/*
 * Checks reference counting, ordering, resizing, copying, merging, text splitting and ini storage
 * of MArray and MStringArray. Each test builds its own arrays, often with AddAll, and compares
 * their contents as plain strings through Texts. Probe is used where a test has to see an element
 * destroyed or make its copy fail. An object starts with one reference, which a handle takes over,
 * so an expected count is that one plus one for each array slot or further handle. Objects on the
 * stack that an array still holds when a test ends are declared before it, so that they outlive
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/MArray.h"
#include "foundation/MIniFile.h"
#include "foundation/MStringArray.h"
#include "resources/resource_ids.h"
#include "tests/foundation/PrintMString.h"
#include "tests/support/TestSupport.h"

namespace {

// The texts of an array of strings; null elements show as "<null>".
std::vector<std::string> Texts(const MArray& a) {
    std::vector<std::string> out;
    for (int i = 0; i < a.GetSize(); ++i) {
        // The cast is unchecked, so the elements must be MStrings or null; an array holding a
        // Probe must not be passed here.
        const MString* s = static_cast<const MString*>(a.GetAt(i));
        out.push_back(s ? s->ToStdString() : "<null>");
    }
    return out;
}

using Texts_t = std::vector<std::string>;

// Adds new strings, handing each one's reference over to the array.
void AddAll(MArray& a, std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
        // The handle drops its reference at the end of each turn, which leaves the array's as the
        // only one, so the string goes when the array releases it.
        MStringHandle s(new MString(t));
        a.Add(s.Get());
    }
}

// Reports its destruction; orders by its number; Copy() can be made to fail.
class Probe : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    explicit Probe(int value, int* destroyed = nullptr) : value(value), destroyed(destroyed) {}
    ~Probe() override {
        if (destroyed) ++*destroyed;
    }
    int Compare(const MObject* other) const override {
        // The cast is unchecked, so a Probe can be compared with another Probe only, and never
        // with null.
        return value - static_cast<const Probe*>(other)->value;
    }
    MObject* Copy(int) const override {
        // Throws before allocating, so a failed copy leaves nothing behind to be counted. A
        // successful copy shares its source's counter, so its destruction is counted there too.
        if (failCopy) throw CMemoryException();
        return new Probe(value, destroyed);
    }
    int value;
    int* destroyed;
    bool failCopy = false;
};
M_IMPLEMENT_RUNTIME_CLASS(Probe, MObject, 1, nullptr)

}  // namespace

TEST(MArray, HoldsOneReferencePerElement) {
    int destroyed = 0;
    MArray* a = new MArray();
    MObjectHandle p(new Probe(1, &destroyed));
    // Three slots hold the same object: the handle and the slots make 4, removing one slot makes
    // 3, and dropping the handle leaves the two slots that keep the Probe alive.
    a->AddCopies(p.Get(), 3);
    EXPECT_EQ(p->GetRefCount(), 4);
    a->RemoveAt(0);
    EXPECT_EQ(p->GetRefCount(), 3);
    p = MObjectHandle();
    EXPECT_EQ(destroyed, 0);
    a->Release();  // the last reference of the array releases its elements
    EXPECT_EQ(destroyed, 1);

    // An uncounted object is stored and removed without being changed or deleted.
    Probe member(2, &destroyed);
    // A count of 0 marks the object as uncounted. Replacing it with null and shrinking the array
    // must both leave the count at 0, since a delete would hit an object on the stack. `destroyed`
    // stays at 1 because `member` lives until the test returns.
    member.SetRefCount(0);
    MArray b;
    b.Add(&member);
    b.SetAt(0, nullptr);
    b.Add(&member);
    b.SetSize(0);
    EXPECT_EQ(member.GetRefCount(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(MArray, ArrayHandlesShareTheArray) {
    int destroyed = 0;
    MStringArray* raw = new MStringArray();
    raw->Add(MObjectHandle(new Probe(1, &destroyed)).Get());
    {
        // `first` takes over the reference that `raw` was created with; each further handle adds
        // one, also when its type is the base array's. Leaving the inner block brings the count
        // from 3 back to 1, so the Probe dies only with `first`.
        MStringArrayHandle first(raw);
        {
            MStringArrayHandle second(first);
            EXPECT_EQ(raw->GetRefCount(), 2);
            MArrayHandle asArray(second);
            EXPECT_EQ(asArray.Get(), raw);
            EXPECT_EQ(raw->GetRefCount(), 3);
        }
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(MArray, SortedInsertPutsNewElementsBeforeTheirEquals) {
    MStringArray up(true, true);
    MStringHandle b1(new MString("b")), a(new MString("a")), b2(new MString("b"));
    // "b" goes to 0, "a" in front of it at 0, and the second "b" to 1, pushing the first to 2. The
    // texts cannot tell the two apart, so pointers are compared below.
    EXPECT_EQ(up.Add(b1.Get()), 0);
    EXPECT_EQ(up.Add(a.Get()), 0);
    EXPECT_EQ(up.Add(b2.Get()), 1);
    EXPECT_EQ(Texts(up), (Texts_t{"a", "b", "b"}));
    EXPECT_EQ(up.GetAt(1), b2.Get());  // the second 'b' added stands first
    EXPECT_EQ(up.GetAt(2), b1.Get());

    MStringArray down(true, false);
    AddAll(down, {"m", "z", "a", "q"});
    EXPECT_EQ(Texts(down), (Texts_t{"z", "q", "m", "a"}));
    down.Add(nullptr);
    EXPECT_EQ(down.GetAt(4), nullptr);  // nulls last when descending
    up.Add(nullptr);
    EXPECT_EQ(up.GetAt(0), nullptr);  // and first when ascending

    int position = -1;
    MString probe("b");
    // The array is now null, a, b, b. A hit gives the first of the equal elements, 2; a miss
    // returns -1 and sets the position where the element would go, here 4, the end.
    EXPECT_EQ(up.Find(&probe, &position), 2);
    EXPECT_EQ(position, 2);
    MString missing("c");
    EXPECT_EQ(up.Find(&missing, &position), -1);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(up.Find(nullptr, &position), 0);
}

TEST(MArray, UnsortedFindAndAddUnique) {
    // The arrays hold these without owning them, so they outlive the arrays.
    MString y("y");
    MString w("w");
    MString b("b");
    MStringArray a;
    AddAll(a, {"x", "y"});
    int position = -1;
    // `y` is not the object in the array, so this match is by text. AddUnique returns the index of
    // such a match without adding, and otherwise the index of the new element.
    EXPECT_EQ(a.Find(&y, &position), 1);
    EXPECT_EQ(position, 2);  // an unsorted array reports its size
    EXPECT_EQ(a.AddUnique(&y), 1);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a.AddUnique(&w), 2);

    MStringArray sorted(true);
    AddAll(sorted, {"d", "b"});
    // In b, d the new "w" belongs at 2, while "b" is already there at 0 and is not added again.
    EXPECT_EQ(sorted.AddUnique(&w), 2);
    EXPECT_EQ(sorted.AddUnique(&b), 0);
    EXPECT_EQ(Texts(sorted), (Texts_t{"b", "d", "w"}));
}

TEST(MArray, SortAndSetSorted) {
    MStringArray a;
    MStringHandle e1(new MString("e")), e2(new MString("e"));
    AddAll(a, {"c"});
    a.Add(e1.Get());
    AddAll(a, {"a"});
    a.Add(e2.Get());
    // Sort returns the number of elements and orders them once, without making the array a sorted
    // one. From c, e1, a, e2 it gives a, c, e2, e1, the same order of equals as adding them one by
    // one to a sorted array.
    EXPECT_EQ(a.Sort(), 4);
    EXPECT_EQ(Texts(a), (Texts_t{"a", "c", "e", "e"}));
    EXPECT_EQ(a.GetAt(2), e2.Get());  // equal elements reversed
    EXPECT_FALSE(a.IsSorted());

    MStringArray b;
    AddAll(b, {"b", "c", "a"});
    // The second argument picks ascending (1), descending (0) or the present direction (-1). The
    // third sorts when needed (-1), in any case (1) or never (0). The result is the number of
    // elements sorted, so repeating the call gives 0, and turning the direction round gives 3
    // again.
    EXPECT_EQ(b.SetSorted(true, -1, -1), 3);
    EXPECT_EQ(Texts(b), (Texts_t{"a", "b", "c"}));
    EXPECT_EQ(b.SetSorted(true, -1, -1), 0);
    EXPECT_EQ(b.SetSorted(true, 0, -1), 3);
    EXPECT_EQ(Texts(b), (Texts_t{"c", "b", "a"}));
    EXPECT_FALSE(b.IsAscending());
    EXPECT_EQ(b.SetSorted(false, 1, 1), 3);  // ordered once, stays unsorted
    EXPECT_EQ(Texts(b), (Texts_t{"a", "b", "c"}));
    EXPECT_FALSE(b.IsSorted());
    // The elements must already be in the stated order, as a, b, c are here, because nothing is
    // moved or checked.
    EXPECT_EQ(b.SetSorted(true, 1, 0), 0);  // never: trusts the caller
    EXPECT_TRUE(b.IsSorted());
}

TEST(MArray, SortFailureLeavesTheArrayAsItWas) {
    struct NoOrder : MObject {};  // Compare() not supported
    MArray a;
    MObjectHandle s(new MString("x")), n1(new NoOrder()), n2(new NoOrder());
    a.Add(s.Get());
    a.Add(n1.Get());
    a.Add(n2.Get());
    EXPECT_THROW(a.Sort(), CNotSupportedException);
    // Stops the test if the size is wrong. The pointers then show that the same objects stand in
    // the same places although the comparison threw.
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetAt(0), s.Get());
    EXPECT_EQ(a.GetAt(1), n1.Get());
    EXPECT_EQ(a.GetAt(2), n2.Get());
}

TEST(MArray, SetSizeGrowsWithNullsAndKeepsGrowBy) {
    MStringArray up(true, true);
    AddAll(up, {"a", "b", "c"});
    // The new nulls go where the order wants them: in front when ascending, at the end when
    // descending. Shrinking cuts from the end, so SetSize(1) below keeps a null and drops the
    // strings.
    up.SetSize(5);
    EXPECT_EQ(Texts(up), (Texts_t{"<null>", "<null>", "a", "b", "c"}));
    MStringArray down(true, false);
    AddAll(down, {"a"});
    down.SetSize(2);
    EXPECT_EQ(Texts(down), (Texts_t{"a", "<null>"}));
    up.SetSize(1);
    EXPECT_EQ(Texts(up), (Texts_t{"<null>"}));
    EXPECT_THROW(up.SetSize(-1), CNotSupportedException);
    EXPECT_THROW(up.SetSize(MArray::kMaxSize + 1), CMemoryException);
    EXPECT_EQ(up.GetSize(), 1);

    MArray g;
    MString s("s");
    g.Add(&s);
    EXPECT_EQ(g.GetCapacity(), 1);  // exact growth by default
    // Sets the growth step to 16 without changing the size. The next Add needs 2 slots and gets 2
    // + 16 = 18; a step of -1 later keeps the 16.
    g.SetSize(1, 16);
    g.Add(&s);
    EXPECT_EQ(g.GetCapacity(), 18);
    g.SetSize(2, -1);
    EXPECT_EQ(g.GetGrowBy(), 16);
    g.FreeExtra();
    EXPECT_EQ(g.GetCapacity(), 2);
    // Also needed for lifetime: `s` is declared after `g` and dies first, so `g` must no longer
    // hold it when the test ends.
    g.SetSize(0);
    EXPECT_EQ(g.GetCapacity(), 0);
}

TEST(MArray, Removing) {
    MStringArray a;
    AddAll(a, {"a", "b", "c", "d"});
    // An index or start past the end is ignored and a count that is too long is cut off at the
    // end, but negative values throw. GetAt is milder and returns null on either side.
    a.RemoveAt(4);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_THROW(a.RemoveAt(-1), CNotSupportedException);
    a.RemoveRange(1, 2);
    EXPECT_EQ(Texts(a), (Texts_t{"a", "d"}));
    a.RemoveRange(1, 100);
    EXPECT_EQ(Texts(a), (Texts_t{"a"}));
    a.RemoveRange(5, 1);
    EXPECT_THROW(a.RemoveRange(0, -1), CNotSupportedException);
    EXPECT_EQ(a.GetAt(1), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);
}

TEST(MArray, SettingAndInsertingInAnUnsortedArray) {
    MString x("x"), y("y");
    MStringArray a;
    AddAll(a, {"a", "b"});
    // Writing past the end fills the gap: with two elements, slots 2 and 3 become null and "x"
    // lands at 4.
    EXPECT_EQ(a.SetAt(4, &x), 4);
    EXPECT_EQ(Texts(a), (Texts_t{"a", "b", "<null>", "<null>", "x"}));
    EXPECT_EQ(a.SetAt(0, &y), 0);
    EXPECT_EQ(a.InsertAt(1, &x), 1);
    EXPECT_EQ(Texts(a), (Texts_t{"y", "x", "b", "<null>", "<null>", "x"}));
    // One reference of its own plus the slots 1 and 5.
    EXPECT_EQ(x.GetRefCount(), 3);

    MStringArray b;
    EXPECT_EQ(b.InsertCopies(2, &x, 2), 2);
    EXPECT_EQ(Texts(b), (Texts_t{"<null>", "<null>", "x", "x"}));
    // Slot 3 is overwritten and the second copy extends the array by one. SetArrayAt below does
    // the same from slot 4, growing five elements to six.
    EXPECT_EQ(b.SetRange(3, &y, 2), 3);
    EXPECT_EQ(Texts(b), (Texts_t{"<null>", "<null>", "x", "y", "y"}));

    MStringArray other;
    AddAll(other, {"1", "2"});
    b.SetArrayAt(4, other);
    EXPECT_EQ(Texts(b), (Texts_t{"<null>", "<null>", "x", "y", "1", "2"}));
    b.InsertArray(1, other);
    EXPECT_EQ(Texts(b), (Texts_t{"<null>", "1", "2", "<null>", "x", "y", "1", "2"}));
    b.Append(other);
    EXPECT_EQ(b.GetSize(), 10);
    b.Append(b);  // into itself: its size taken once
    EXPECT_EQ(b.GetSize(), 20);
    EXPECT_EQ(Texts(b)[19], "2");

    EXPECT_THROW(b.SetAt(-1, &x), CNotSupportedException);
    EXPECT_THROW(b.InsertAt(-1, &x), CNotSupportedException);
    EXPECT_THROW(b.SetRange(0, &x, -1), CNotSupportedException);
    // The limit applies to the resulting size, padding included: one element at index kMaxSize
    // would need kMaxSize + 1 slots. The size check at the end shows that the refused calls added
    // nothing.
    EXPECT_THROW(b.InsertCopies(MArray::kMaxSize, &x, 1), CMemoryException);
    EXPECT_THROW(b.AddCopies(&x, MArray::kMaxSize), CMemoryException);
    EXPECT_THROW(b.SetAt(MArray::kMaxSize, &x), CMemoryException);
    EXPECT_EQ(b.GetSize(), 20);
}

TEST(MArray, SettingAndInsertingInASortedArrayKeepsTheOrder) {
    MString x("x"), c("c");
    MStringArray a(true);
    AddAll(a, {"b", "d", "f"});
    EXPECT_EQ(a.SetAt(0, &x), 2);  // removes 'b', adds 'x' at its place
    EXPECT_EQ(Texts(a), (Texts_t{"d", "f", "x"}));
    EXPECT_EQ(a.InsertAt(0, &c), 0);
    // When inserting, a sorted array disregards the index, so 9 neither pads nor places anything;
    // the copies go before the "x" already at 3.
    EXPECT_EQ(a.InsertCopies(9, &x, 2), 3);
    EXPECT_EQ(Texts(a), (Texts_t{"c", "d", "f", "x", "x", "x"}));
    // Here the index chooses what is removed: the three "x" from 3 on go, and the three "c" are
    // added ahead of the existing one, at 0.
    EXPECT_EQ(a.SetRange(3, &c, 3), 0);
    EXPECT_EQ(Texts(a), (Texts_t{"c", "c", "c", "c", "d", "f"}));

    MStringArray other;
    AddAll(other, {"z", "a"});
    a.SetArrayAt(0, other);  // removes two, adds both at their places
    EXPECT_EQ(Texts(a), (Texts_t{"a", "c", "c", "d", "f", "z"}));
    a.InsertArray(0, other);
    EXPECT_EQ(Texts(a), (Texts_t{"a", "a", "c", "c", "d", "f", "z", "z"}));
}

TEST(MArray, MergeAddsWhatIsMissingOnce) {
    MStringArray a;
    AddAll(a, {"a", "b"});
    MStringArray other;
    AddAll(other, {"c", "a", "c", "d"});
    // "a" is already present, and the second "c" finds the first one just added, so two elements
    // are new. Merging an array with itself therefore adds nothing.
    a.Merge(other);
    EXPECT_EQ(Texts(a), (Texts_t{"a", "b", "c", "d"}));

    MStringArray sorted(true, false);
    AddAll(sorted, {"b"});
    sorted.Merge(other);
    EXPECT_EQ(Texts(sorted), (Texts_t{"d", "c", "b", "a"}));
    sorted.Merge(sorted);
    EXPECT_EQ(sorted.GetSize(), 4);
}

TEST(MArray, CopyRangeSharesOrCopies) {
    MStringArray a(true, false);
    a.SetSize(0, 8);
    AddAll(a, {"c", "b", "a"});
    // A depth of 0 shares the elements, which raises their counts, while 1 copies them. The count
    // of 5 is cut to the two elements from index 1 on; order, direction and growth step carry
    // over.
    MArrayHandle shared(a.CopyRange(1, 5, 0));
    EXPECT_EQ(Texts(*shared), (Texts_t{"b", "a"}));
    EXPECT_EQ(shared->GetAt(0), a.GetAt(1));
    EXPECT_EQ(a.GetAt(1)->GetRefCount(), 2);
    EXPECT_TRUE(shared->IsSorted());
    EXPECT_FALSE(shared->IsAscending());
    EXPECT_EQ(shared->GetGrowBy(), 8);
    EXPECT_STREQ(shared->GetRuntimeClass()->className, "MArray");
    EXPECT_EQ(dynamic_cast<MStringArray*>(shared.Get()), nullptr);  // a plain MArray

    MArrayHandle deep(static_cast<MArray*>(a.Copy(1)));
    EXPECT_NE(deep->GetAt(0), a.GetAt(0));
    EXPECT_TRUE(deep->IsEqual(&a));
    EXPECT_TRUE(a.IsEqual(deep.Get()));

    MArrayHandle empty(a.CopyRange(7, 1, 0));
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_THROW(a.CopyRange(-1, 1, 0), CNotSupportedException);
    EXPECT_THROW(a.CopyRange(0, 1, -1), CNotSupportedException);

    // A copy that fails half-way deletes the new array and what it already held.
    int destroyed = 0;
    MArray probes;
    Probe* good = new Probe(1, &destroyed);
    Probe* bad = new Probe(2, &destroyed);
    bad->failCopy = true;
    // The temporary handle gives up its reference at the end of the statement, so `probes` alone
    // keeps the object alive and the raw pointers stay usable as long as it holds them.
    probes.Add(MObjectHandle(good).Get());
    probes.Add(MObjectHandle(bad).Get());
    EXPECT_THROW(probes.CopyRange(0, 2, 1), CMemoryException);
    EXPECT_EQ(destroyed, 1);  // the copy of `good`
    EXPECT_EQ(good->GetRefCount(), 1);
}

TEST(MArray, CompareAndIsEqual) {
    MStringArray a, ab, nul;
    AddAll(a, {"a"});
    AddAll(ab, {"a", "b"});
    nul.Add(nullptr);
    // A shorter array that matches the start of a longer one is less, and null is less than a
    // string. Comparing with an object that is no array is simply unequal.
    EXPECT_LT(a.Compare(&ab), 0);
    EXPECT_GT(ab.Compare(&a), 0);
    EXPECT_LT(nul.Compare(&a), 0);
    EXPECT_FALSE(a.IsEqual(&ab));
    MStringArray a2;
    AddAll(a2, {"a"});
    EXPECT_EQ(a.Compare(&a2), 0);
    EXPECT_TRUE(a.IsEqual(&a2));
    MString s("a");
    EXPECT_FALSE(a.IsEqual(&s));
}

TEST(MArray, SplitString) {
    struct Case {
        const char* text;
        char separator;
        Texts_t expected;
    } cases[] = {
        {",a,,b,", ',', {"", "a", "", "b"}},
        {"one", ',', {"one"}},
        {"", ',', {}},
        {"x;y", ';', {"x", "y"}},
    };
    for (const auto& c : cases) {
        MStringArray a;
        // A separator at the start or between two others gives an empty field, but one at the very
        // end adds none, and empty text gives no fields.
        EXPECT_EQ(a.SplitString(c.text, c.separator), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Texts(a), c.expected) << c.text;
    }
    MStringArray sorted(true);
    sorted.SplitString("c,a,b", ',');
    EXPECT_EQ(Texts(sorted), (Texts_t{"a", "b", "c"}));
}

TEST(MArray, SplitLines) {
    struct Case {
        const char* text;
        // 0 means no limit; otherwise the last element takes the rest unsplit, line ends included.
        // CR, LF and CR LF each end one line, and a final line end adds no empty line.
        int maximum;
        Texts_t expected;
    } cases[] = {
        {"a\r\nb\n\nc", 0, {"a", "b", "", "c"}},
        {"a\r\nb\n\nc", 2, {"a", "b\n\nc"}},
        {"a\rb\r\n", 0, {"a", "b"}},
        {"\n", 0, {""}},
        {"one", 1, {"one"}},
        {"x\ny\nz", 1, {"x\ny\nz"}},
    };
    for (const auto& c : cases) {
        MStringArray a;
        EXPECT_EQ(a.SplitLines(c.text, c.maximum), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Texts(a), c.expected) << c.text;
    }
}

TEST(MArray, SplitQuotedFields) {
    struct Case {
        const char* text;
        Texts_t expected;
        // Expected result of the call: true when the text ends inside a quoted field, whose
        // opening quote then stays in the element.
        bool open;
    } cases[] = {
        {"\"a,b\",c,\"d\"\"e\"", {"a,b", "c", "d\"e"}, false},
        {"\"open,x", {"\"open,x"}, true},
        {"a,,b", {"a", "", "b"}, false},
        {"a,b,", {"a", "b"}, false},
        {"x\"y,\"z\"", {"x\"y", "z"}, false},  // a quote inside a field is data
        {"\"\",b", {"", "b"}, false},
        {"\"q\"\r\n", {"q"}, false},
        {"plain\r\n", {"plain"}, false},
        {"\"a\"\"\"\"b\"", {"a\"b"}, false},  // runs of quotes become one
    };
    for (const auto& c : cases) {
        MStringArray a;
        EXPECT_EQ(a.SplitQuotedFields(c.text, ',', false), c.open) << c.text;
        EXPECT_EQ(Texts(a), c.expected) << c.text;
    }

    // A quoted field spanning lines.
    MStringArray a;
    EXPECT_TRUE(a.SplitQuotedFields("1,\"open,x", ',', false));
    // With true as the last argument the text continues the last element instead of starting a new
    // one. The opening quote kept by the first call disappears, and no line break is put between
    // the parts.
    EXPECT_FALSE(a.SplitQuotedFields("rest\",y", ',', true));
    EXPECT_EQ(Texts(a), (Texts_t{"1", "open,xrest", "y"}));

    MStringArray tabs;
    tabs.SplitQuotedFields("a\t\"b\tc\"\td", '\t', false);
    EXPECT_EQ(Texts(tabs), (Texts_t{"a", "b\tc", "d"}));
}

TEST(MArray, FindOrAddStringAndReplaceInString) {
    MStringArray a;
    EXPECT_EQ(a.FindOrAddString("Müller", false), 0);
    // Without `unique` the search ignores case, also for the umlaut, so the first entry is
    // returned.
    EXPECT_EQ(a.FindOrAddString("MÜLLER", false), 0);
    EXPECT_EQ(a.FindOrAddString("MÜLLER", true), 1);  // unique compares case-sensitively
    EXPECT_EQ(a.FindOrAddString("MÜLLER", true), 1);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a.FindOrAddString("schmidt", false), 2);

    EXPECT_EQ(a.ReplaceInString(2, "sch", "Sch", 0), 1);
    EXPECT_EQ(*a.GetStringAt(2), "Schmidt");
    // Index 3 is one past the last element; nothing is replaced and nothing thrown.
    EXPECT_EQ(a.ReplaceInString(3, "x", "y", 0), 0);
}

TEST(MArray, WordListsLoadFromAndSaveToIniSections) {
    testsupport::TempDir dir;
    MIniFile ini((dir / "WORDS.INI").string());
    ini.WriteString("Titles", "1", "Dr.");
    ini.WriteString("Titles", "Note", "not a list entry");
    ini.WriteString("Titles", "0", "Prof.");
    ini.WriteString("Titles", "2", "Mr.");

    MStringArray a;
    AddAll(a, {"stale"});
    // Loading replaces the old content and skips "Note", whose key is not a number.
    EXPECT_EQ(a.LoadProfileSection(&ini, "Titles"), 3);
    EXPECT_EQ(Texts(a), (Texts_t{"Dr.", "Prof.", "Mr."}));  // the section's order
    MStringArray sorted(true);
    sorted.LoadProfileSection(&ini, "Titles");
    EXPECT_EQ(Texts(sorted), (Texts_t{"Dr.", "Mr.", "Prof."}));

    // Saving uses the index as key and leaves out nulls, so key 1 is missing. The old keys "1" and
    // "Note" are gone too, and loading closes the gap.
    a.SetAt(1, nullptr);
    EXPECT_TRUE(a.SaveProfileSection(&ini, "Titles"));
    MStringArrayHandle keys(ini.GetKeys("Titles", false));
    EXPECT_EQ(Texts(*keys), (Texts_t{"0", "2"}));
    MStringArray back;
    EXPECT_EQ(back.LoadProfileSection(&ini, "Titles"), 2);
    EXPECT_EQ(Texts(back), (Texts_t{"Dr.", "Mr."}));

    // The section named by a string-table id.
    ini.WriteString("ORLO Telvan", "0", "x");
    EXPECT_EQ(back.LoadProfileSection(&ini, IDS_PRODUCT_NAME), 1);
    EXPECT_EQ(Texts(back), (Texts_t{"x"}));
}
