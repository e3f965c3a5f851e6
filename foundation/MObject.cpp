/*
 * Gives the root class its defaults: identity by class record, sharing in place of copying, and
 * exceptions for the operations a subclass must supply itself.
 */
#include "foundation/MObject.h"

void ThrowMemoryException() { throw CMemoryException(); }
void ThrowNotSupportedException() { throw CNotSupportedException(); }

bool MRuntimeClass::IsDerivedFrom(const MRuntimeClass* base) const {
    for (const MRuntimeClass* c = this; c; c = c->baseClass)
        if (c == base) return true;
    return false;
}

const MRuntimeClass MObject::classRecord{"MObject", 0xFFFF, nullptr, nullptr};

MObject::~MObject() = default;

const MRuntimeClass* MObject::GetRuntimeClass() const { return &classRecord; }

const void* MObject::GetClassKey() const { return GetRuntimeClass(); }

bool MObject::IsEqual(const MObject* other) const {
    // The keys are compared first, so Compare() is not called from here with an object of another
    // class key.
    return other && other->GetClassKey() == GetClassKey() && Compare(other) == 0;
}

int MObject::Compare(const MObject*) const { ThrowNotSupportedException(); }

MObject* MObject::NewInstance() const { ThrowNotSupportedException(); }

MObject* MObject::Copy(int) const {
    AddRef();
    return const_cast<MObject*>(this);
}

void MObject::Release() const noexcept {
    // An object at 0 stops at the first test and is never counted down to -1.
    if (m_refCount > 0 && --m_refCount == 0) delete this;
}
