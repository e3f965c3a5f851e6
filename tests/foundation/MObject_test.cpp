/*
 * Checks reference counting, handles, runtime class records and the default operations of the base
 * object. A new object starts with one reference; handles take that reference over, add one when
 * copied and release it at their end. Probe objects set a flag in their destructor, so the tests
 * can see the exact moment of deletion. Three small classes cover an ordinary override, a derived
 * class with the same ordering, and a class that overrides nothing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/MObject.h"

namespace {

// A counted value that reports its destruction and orders by its number.
class Probe : public MObject {
    M_DECLARE_RUNTIME_CLASS()
public:
    Probe(int value, bool* destroyed = nullptr) : value(value), destroyed(destroyed) {}
    ~Probe() override {
        if (destroyed) *destroyed = true;
    }
    // The cast is unchecked, so the argument must point to a Probe or a class derived from it.
    int Compare(const MObject* other) const override {
        return value - static_cast<const Probe*>(other)->value;
    }
    int value;
    // Null means no report; otherwise the flag must outlive the object.
    bool* destroyed;
};
M_IMPLEMENT_RUNTIME_CLASS(Probe, MObject, 1, nullptr)

// Another class with the same order: equal numbers compare 0 across the two classes.
class OtherProbe : public Probe {
    M_DECLARE_RUNTIME_CLASS()
public:
    using Probe::Probe;
};
M_IMPLEMENT_RUNTIME_CLASS(OtherProbe, Probe, 1, nullptr)

// A class that overrides nothing of MObject's operations.
class Plain : public MObject {};

}  // namespace

TEST(MObject, ReleaseDeletesAtZeroAndLeavesUncountedObjectsAlone) {
    bool destroyed = false;
    Probe* p = new Probe(1, &destroyed);
    EXPECT_EQ(p->GetRefCount(), 1);
    p->AddRef();
    p->Release();
    EXPECT_FALSE(destroyed);
    p->Release();
    EXPECT_TRUE(destroyed);

    bool uncountedDestroyed = false;
    {
        Probe member(2, &uncountedDestroyed);
        // A count of 0 marks an object as uncounted: AddRef and Release leave it at 0, so even the
        // surplus release below deletes nothing.
        member.SetRefCount(0);
        member.AddRef();
        member.Release();
        member.Release();
        EXPECT_EQ(member.GetRefCount(), 0);
        EXPECT_FALSE(uncountedDestroyed);
    }
    EXPECT_TRUE(uncountedDestroyed);  // by its owner, not by a release
}

TEST(MObject, CopyOfAnObjectStartsItsOwnCount) {
    Probe a(3);
    a.AddRef();
    Probe b(a);
    EXPECT_EQ(b.GetRefCount(), 1);
    // Assignment copies the value but not the count: a stands at 2, b stays at 1.
    b = a;
    EXPECT_EQ(b.GetRefCount(), 1);
    // Takes back the extra reference, from 2 to 1. The object lives on the stack, so its count
    // must not fall to zero through a release.
    a.Release();
}

TEST(MObject, HandlesTakeOverShareAndRelease) {
    bool destroyed = false;
    Probe* p = new Probe(1, &destroyed);
    {
        MObjectHandle first(p);
        EXPECT_EQ(p->GetRefCount(), 1);  // taken over, not raised
        {
            MObjectHandle second(first);
            EXPECT_EQ(p->GetRefCount(), 2);
            MObjectHandle third;
            third = second;
            EXPECT_EQ(p->GetRefCount(), 3);
            MObjectHandle moved(std::move(third));
            EXPECT_EQ(p->GetRefCount(), 3);
            EXPECT_FALSE(third);
        }
        // The inner handles are gone. The moved-from one was empty, so two releases bring the
        // count from 3 to 1.
        EXPECT_EQ(p->GetRefCount(), 1);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);

    { MObjectHandle empty(nullptr); }  // ends without effect
    MObjectHandle a(nullptr), b(a);
    EXPECT_EQ(b.Get(), nullptr);
}

TEST(MObject, HandleAttachAndDetach) {
    bool d1 = false, d2 = false;
    MObjectHandle h(new Probe(1, &d1));
    // Attaching releases the object held before, which was its last reference.
    h.Attach(new Probe(2, &d2));
    EXPECT_TRUE(d1);
    // Detach gives the reference to the caller without releasing it, so the object lives on with
    // count 1.
    MObject* kept = h.Detach();
    EXPECT_FALSE(h);
    EXPECT_FALSE(d2);
    kept->AddRef();
    h.Attach(kept);
    // The count was raised to 2. This call releases the reference the handle already held and
    // takes over the other, leaving 1.
    h.Attach(kept);  // a second reference to the same object is taken over too
    EXPECT_EQ(kept->GetRefCount(), 1);
    h = MObjectHandle();
    EXPECT_TRUE(d2);
}

TEST(MObject, TypedHandlesKeepTheirType) {
    using ProbeHandle = MTypedHandle<Probe>;
    ProbeHandle h(new Probe(7));
    EXPECT_EQ(h->value, 7);
    ProbeHandle copy = h;
    EXPECT_EQ(copy.Get(), h.Get());
    EXPECT_EQ(h->GetRefCount(), 2);
}

TEST(MObject, BaseOperations) {
    Plain plain;
    EXPECT_THROW(plain.Compare(&plain), CNotSupportedException);
    EXPECT_THROW(plain.NewInstance(), CNotSupportedException);
    EXPECT_THROW(plain.IsEqual(&plain), CNotSupportedException);  // through Compare
    // Copy hands back the same object with one more reference, which is released below before the
    // stack object ends.
    MObject* shared = plain.Copy(3);
    EXPECT_EQ(shared, &plain);
    EXPECT_EQ(plain.GetRefCount(), 2);
    shared->Release();

    // The class declares no record of its own, so it reports that of its base.
    const MRuntimeClass* cls = plain.GetRuntimeClass();
    EXPECT_STREQ(cls->className, "MObject");
    EXPECT_EQ(cls->schema, 0xFFFFu);
    EXPECT_EQ(cls->createObject, nullptr);
    EXPECT_EQ(cls->baseClass, nullptr);
    EXPECT_EQ(plain.GetClassKey(), cls);
}

TEST(MObject, IsEqualNeedsTheSameClass) {
    Probe a(5), b(5), c(6);
    OtherProbe other(5);
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(&c));
    EXPECT_EQ(a.Compare(&other), 0);
    // Compare finds equal numbers, but the classes differ, and that decides.
    EXPECT_FALSE(a.IsEqual(&other));
    EXPECT_FALSE(a.IsEqual(nullptr));
    EXPECT_TRUE(other.IsKindOf(&Probe::classRecord));
    EXPECT_TRUE(other.IsKindOf(&MObject::classRecord));
    // The check follows the base classes upward only: a base object is not of the derived kind.
    EXPECT_FALSE(a.IsKindOf(&OtherProbe::classRecord));
}

TEST(MObject, ExceptionsAreStandardExceptions) {
    try {
        ThrowMemoryException();
    } catch (const std::exception& e) {
        // Caught by reference, so the thrown type is still there for the cast to find.
        EXPECT_NE(dynamic_cast<const CMemoryException*>(&e), nullptr);
    }
    try {
        ThrowNotSupportedException();
    } catch (const std::exception& e) {
        EXPECT_NE(dynamic_cast<const CNotSupportedException*>(&e), nullptr);
    }
}
