#pragma once
// MObject: the reference-counted root of the class library's values (strings, arrays, INI
// files, record items). A new object starts with count 1, owned by its creator. Objects are
// released, never deleted by their users: the release that brings the count to 0 deletes the
// object. A count of 0 or less marks an object that is not counted (a global, a member or a
// stack object that must never be deleted by a release): adding and releasing leave it alone.
//
// MObjectHandle and its typed subclasses hold one reference and release it when they end; they
// are how callers keep the new objects that library functions return.
#include "foundation/MException.h"

class MObject;

// Run-time class record: names a class, tells classes apart and can make an empty instance.
struct MRuntimeClass {
    const char* className;
    unsigned schema;
    MObject* (*createObject)();        // null when the class cannot be made by name
    const MRuntimeClass* baseClass;    // null for the root

    MObject* CreateObject() const { return createObject ? createObject() : nullptr; }
    bool IsDerivedFrom(const MRuntimeClass* base) const;
};

// In the class body of every MObject subclass that needs its own class record (and so its own
// class key for IsEqual), and in its .cpp file respectively.
#define M_DECLARE_RUNTIME_CLASS()                                          \
public:                                                                    \
    static const MRuntimeClass classRecord;                                \
    const MRuntimeClass* GetRuntimeClass() const override;

#define M_IMPLEMENT_RUNTIME_CLASS(Class, Base, Schema, CreateFn)           \
    const MRuntimeClass Class::classRecord{#Class, Schema, CreateFn, &Base::classRecord}; \
    const MRuntimeClass* Class::GetRuntimeClass() const { return &Class::classRecord; }

class MObject {
public:
    static const MRuntimeClass classRecord;

    constexpr MObject() noexcept : m_refCount(1) {}
    // A copy is a new object owned by its creator; the count is never copied.
    constexpr MObject(const MObject&) noexcept : m_refCount(1) {}
    MObject& operator=(const MObject&) noexcept { return *this; }
    virtual ~MObject();

    virtual const MRuntimeClass* GetRuntimeClass() const;

    // Tells classes apart for equality; the base gives the run-time class record.
    virtual const void* GetClassKey() const;
    // Same class key and Compare() == 0. A null other object is never equal.
    virtual bool IsEqual(const MObject* other) const;
    // Three-way order (<0, 0, >0). The base throws CNotSupportedException.
    virtual int Compare(const MObject* other) const;
    // A new empty object of the same class, count 1. The base throws CNotSupportedException.
    virtual MObject* NewInstance() const;
    // A copy for a new owner. The base shares the object: adds a reference, returns this.
    // Containers pass `depth` down to their elements.
    virtual MObject* Copy(int depth = 0) const;

    bool IsKindOf(const MRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

    // Reference rules; both leave an uncounted object (count <= 0) alone.
    void AddRef() const noexcept {
        if (m_refCount > 0) ++m_refCount;
    }
    void Release() const noexcept;
    int GetRefCount() const noexcept { return m_refCount; }
    // Marks a global or member object as not counted (0) or sets a count explicitly.
    void SetRefCount(int count) noexcept { m_refCount = count; }

private:
    // The count is bookkeeping, not part of the value: const objects may be shared too.
    mutable int m_refCount;
};

// Null-safe forms for pointers that may be null.
inline void AddRefObject(const MObject* object) noexcept {
    if (object) object->AddRef();
}
inline void ReleaseObject(const MObject* object) noexcept {
    if (object) object->Release();
}

// Holds one reference. Made from a pointer it takes over the reference the caller holds
// (the count is not raised); a copy shares the object and adds a reference; the end releases.
class MObjectHandle {
public:
    MObjectHandle() noexcept = default;
    explicit MObjectHandle(MObject* object) noexcept : m_object(object) {}
    MObjectHandle(const MObjectHandle& other) noexcept : m_object(other.m_object) {
        AddRefObject(m_object);
    }
    MObjectHandle(MObjectHandle&& other) noexcept : m_object(other.m_object) {
        other.m_object = nullptr;
    }
    MObjectHandle& operator=(const MObjectHandle& other) noexcept {
        AddRefObject(other.m_object);
        ReleaseObject(m_object);
        m_object = other.m_object;
        return *this;
    }
    MObjectHandle& operator=(MObjectHandle&& other) noexcept {
        if (this != &other) {
            ReleaseObject(m_object);
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }
    ~MObjectHandle() { ReleaseObject(m_object); }

    MObject* Get() const noexcept { return m_object; }
    MObject* operator->() const noexcept { return m_object; }
    MObject& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    // Releases the held object and takes over the caller's reference to `object`.
    void Attach(MObject* object) noexcept {
        if (object == m_object) {
            // Taking over a second reference to the object already held: drop one.
            ReleaseObject(object);
            return;
        }
        ReleaseObject(m_object);
        m_object = object;
    }
    // Gives the reference back to the caller without releasing it.
    MObject* Detach() noexcept {
        MObject* object = m_object;
        m_object = nullptr;
        return object;
    }

protected:
    MObject* m_object = nullptr;
};

// Typed handles: the same holder, the pointer typed as T. Base is the handle class they derive
// from (MObjectHandle or another typed handle).
template <typename T, typename Base = MObjectHandle>
class MTypedHandle : public Base {
public:
    MTypedHandle() noexcept = default;
    explicit MTypedHandle(T* object) noexcept : Base(object) {}

    T* Get() const noexcept { return static_cast<T*>(this->m_object); }
    T* operator->() const noexcept { return Get(); }
    T& operator*() const noexcept { return *Get(); }
    void Attach(T* object) noexcept { Base::Attach(object); }
    T* Detach() noexcept { return static_cast<T*>(Base::Detach()); }
};
