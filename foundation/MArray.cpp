/*
 * Keeps a counted-reference array in one malloc'd block of pointers, with an optional sorted mode.
 * Additions follow one path: check the limits, let Find() choose a position when the place is not
 * given, make room with Grow(), open a gap if needed, then store and add references. Grow() and
 * the removals keep the cells between size and capacity null, so raising the size exposes empty
 * cells rather than stale pointers. In sorted mode the index-based setters and inserters give up
 * the requested index and go through the sorted insertion instead.
 */
#include "foundation/MArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

MObject* CreateArray() { return new MArray(); }

void CheckNotNegative(long long value) {
    if (value < 0) ThrowNotSupportedException();
}

// Takes a long long so that callers can widen before adding: two int sizes are summed without
// overflow and only then compared with the limit.
void CheckLimit(long long size) {
    if (size > MArray::kMaxSize) ThrowMemoryException();
}

// The elements of `other` as they are now: adding them may move or grow `other` when it is
// this very array.
std::vector<MObject*> Snapshot(const MArray& other) {
    // Holds bare pointers, null cells included, and takes no references; the elements stay alive
    // only as long as something else holds them.
    std::vector<MObject*> items;
    try {
        // Reserving the full size up front means the push_back calls below need no allocation, so
        // this is the one place where bad_alloc has to be translated.
        items.reserve(static_cast<size_t>(other.GetSize()));
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
    for (int i = 0; i < other.GetSize(); ++i) items.push_back(other.GetAt(i));
    return items;
}

}  // namespace

M_IMPLEMENT_RUNTIME_CLASS(MArray, MObject, 0, CreateArray)

MArray::~MArray() { SetSize(0); }

// ---------------------------------------------------------------------------------------------
// Order

int MArray::Order(const MObject* a, const MObject* b) const {
    // Identical pointers, two nulls included, are settled here, and the next two lines handle a
    // single null, so CompareElements() gets two real objects.
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return CompareElements(a, b);
}

// Strictly before in the current direction; equal elements give false both ways, as the binary
// search and stable_sort need. Because descending flips the sign, nulls come last in a descending
// array.
bool MArray::Before(const MObject* a, const MObject* b) const {
    int r = Order(a, b);
    return m_ascending ? r < 0 : r > 0;
}

// Find() filters out nulls before calling this, so `a` can be dereferenced. An override changes
// what counts as found, but not the sorted order, which comes from CompareElements().
bool MArray::ElementsEqual(const MObject* a, const MObject* b) const { return a->IsEqual(b); }

int MArray::CompareElements(const MObject* a, const MObject* b) const { return a->Compare(b); }

int MArray::Find(const MObject* object, int* position) const {
    if (!m_sorted) {
        // An unsorted array reports its end as the place for a new element, so AddUnique() and
        // Merge() can use the same insertion code in both modes.
        if (position) *position = m_size;
        for (int i = 0; i < m_size; ++i) {
            MObject* e = m_items[i];
            if (e == object || (e && object && ElementsEqual(object, e))) return i;
        }
        return -1;
    }
    // Narrows down to the first element that is not before `object`. In ascending 1, 3, 3, 5 a
    // search for 3 tries index 2, then 1, then 0, and ends with lo = 1, ahead of both equals. The
    // cells must already be in the current order.
    int lo = 0, hi = m_size;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (Before(m_items[mid], object)) lo = mid + 1;
        else hi = mid;
    }
    if (position) *position = lo;
    // Only the element at `lo` is tested; lo equals the size when everything stands before
    // `object`, and then there is nothing to test.
    if (lo < m_size) {
        MObject* e = m_items[lo];
        if (e == object || (e && object && ElementsEqual(e, object))) return lo;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// The block

MObject** MArray::Reallocate(MObject** block, int count) {
    // Zero is handled apart because realloc with a size of zero behaves differently between C
    // libraries.
    if (count == 0) {
        std::free(block);
        return nullptr;
    }
    // A null block makes realloc act as malloc. On failure the old block is untouched, and the
    // throw comes before the caller assigns the result, so m_items stays valid.
    void* grown = std::realloc(block, static_cast<size_t>(count) * sizeof(MObject*));
    if (!grown) ThrowMemoryException();
    return static_cast<MObject**>(grown);
}

// Makes room for `extra` more elements; new cells are null.
void MArray::Grow(int extra) {
    long long needed = static_cast<long long>(m_size) + extra;
    CheckLimit(needed);
    if (needed <= m_capacity) return;
    // The first allocation is exact and the reserve is added only to later ones. With capacity 4,
    // size 4 and grow-by 10, one more element asks for 15 cells; from capacity 0 it asks for 1. A
    // reserve that would pass the limit is dropped instead of failing the call.
    if (m_capacity > 0 && needed + m_growBy <= kMaxSize) needed += m_growBy;
    m_items = Reallocate(m_items, static_cast<int>(needed));
    std::fill(m_items + m_capacity, m_items + needed, nullptr);
    m_capacity = static_cast<int>(needed);
}

// Moves the elements from `index` on up by `count` cells (index <= size, room already made).
void MArray::OpenGap(int index, int count) {
    // The source and target ranges overlap when the gap is shorter than the tail, hence memmove.
    // The moved pointers keep their references, so no counts change.
    std::memmove(m_items + index + count, m_items + index,
                 static_cast<size_t>(m_size - index) * sizeof(MObject*));
    std::fill(m_items + index, m_items + index + count, nullptr);
    m_size += count;
}

// Fills `count` null cells from `index` with references to `object`.
void MArray::StoreCopies(int index, MObject* object, int count) {
    for (int i = 0; i < count; ++i) {
        m_items[index + i] = object;
        AddRefObject(object);
    }
}

int MArray::InsertSorted(MObject* object, int count) {
    int position = 0;
    // Runs before anything is changed: an exception from an element's comparison leaves the array
    // as it was. Grow() must then precede OpenGap(), which does not check the capacity.
    Find(object, &position);
    Grow(count);
    OpenGap(position, count);
    StoreCopies(position, object, count);
    return position;
}

void MArray::SetSize(int newSize, int growBy) {
    CheckNotNegative(newSize);
    CheckLimit(newSize);
    if (growBy >= 0 && growBy <= kMaxSize) m_growBy = growBy;
    if (newSize < m_size) {
        RemoveRange(newSize, m_size - newSize);
    } else if (newSize > m_size) {
        int extra = newSize - m_size;
        Grow(extra);
        // Nulls order first when ascending, so the new cells must open at the front to keep the
        // order. In a descending or unsorted array they belong at the end, where Grow() has
        // already left null cells.
        if (m_sorted && m_ascending) OpenGap(0, extra);
        else m_size = newSize;
    }
    // Also reached when the array was already empty but still held spare capacity.
    if (newSize == 0 && m_items) {
        m_items = Reallocate(m_items, 0);
        m_capacity = 0;
    }
}

void MArray::FreeExtra() {
    if (m_capacity == m_size) return;
    // With size 0 this frees the block and stores null, matching the capacity of 0 set next.
    m_items = Reallocate(m_items, m_size);
    m_capacity = m_size;
}

// ---------------------------------------------------------------------------------------------
// Sorting

int MArray::Resort(bool ascending) {
    // Ordered on a copy of the pointers, so that a Compare() that throws leaves the array as
    // it was. Each element goes before its equals: a stable sort of the reversed sequence.
    std::vector<MObject*> items;
    try {
        items.assign(m_items, m_items + m_size);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
    // With equal elements a1 and a2, the sequence a1, b, a2 becomes a2, b, a1 and sorts to a2, a1,
    // b, the same newest-first order that sorted insertion gives.
    std::reverse(items.begin(), items.end());
    bool saved = m_ascending;
    // Before() reads the direction from the member, so it is switched for the length of the sort
    // and put back on both exits; SetSorted() stores the new direction itself.
    m_ascending = ascending;
    try {
        std::stable_sort(items.begin(), items.end(),
                         [this](const MObject* a, const MObject* b) { return Before(a, b); });
    } catch (...) {
        m_ascending = saved;
        throw;
    }
    m_ascending = saved;
    // Only the order of the pointers changes, so the reference counts need no adjustment.
    std::copy(items.begin(), items.end(), m_items);
    return m_size;
}

int MArray::SetSorted(int sorted, int ascending, int resort) {
    bool newAscending = ascending == -1 ? m_ascending : ascending != 0;
    bool doResort;
    if (resort == -1) doResort = sorted && (!m_sorted || newAscending != m_ascending);
    else doResort = resort != 0;
    // Sorting comes before the flags are stored, so if a comparison throws, the array keeps its
    // old mode and direction. With resort 0 the flag is set without checking the order, and the
    // caller must know that the elements already fit it.
    int result = doResort ? Resort(newAscending) : 0;
    m_sorted = sorted != 0;
    m_ascending = newAscending;
    return result;
}

int MArray::Sort() { return Resort(m_ascending); }

// ---------------------------------------------------------------------------------------------
// Removing

void MArray::RemoveRange(int start, int count) {
    CheckNotNegative(start);
    CheckNotNegative(count);
    if (start >= m_size || count == 0) return;
    // Compares against the remaining count rather than adding first, so a huge `count` cannot
    // overflow. With size 5, start 2 and count 9, the end becomes 5.
    int end = count > m_size - start ? m_size : start + count;
    for (int i = start; i < end; ++i) {
        MObject* e = m_items[i];
        // The cell is cleared before the release, so it does not point to an object whose last
        // reference may just have gone.
        m_items[i] = nullptr;
        ReleaseObject(e);
    }
    std::memmove(m_items + start, m_items + end, static_cast<size_t>(m_size - end) * sizeof(MObject*));
    int removed = end - start;
    std::fill(m_items + m_size - removed, m_items + m_size, nullptr);
    m_size -= removed;
}

void MArray::RemoveAt(int index) {
    CheckNotNegative(index);
    if (index >= m_size) return;
    MObject* e = m_items[index];
    std::memmove(m_items + index, m_items + index + 1,
                 static_cast<size_t>(m_size - index - 1) * sizeof(MObject*));
    // The element is out of the array and the size already lowered when its reference is released,
    // in case that runs its destructor.
    m_items[--m_size] = nullptr;
    ReleaseObject(e);
}

// ---------------------------------------------------------------------------------------------
// Adding

int MArray::AddCopies(MObject* object, int count) {
    CheckNotNegative(count);
    CheckLimit(static_cast<long long>(m_size) + count);
    // The sorted insertion puts all copies side by side at one position, so the returned index is
    // that of the first copy in either mode.
    if (m_sorted) return InsertSorted(object, count);
    int index = m_size;
    Grow(count);
    m_size += count;
    StoreCopies(index, object, count);
    return index;
}

int MArray::Add(MObject* object) {
    CheckLimit(static_cast<long long>(m_size) + 1);
    return AddCopies(object, 1);
}

void MArray::Append(const MArray& other) {
    CheckLimit(static_cast<long long>(m_size) + other.GetSize());
    if (m_sorted) {
        for (MObject* e : Snapshot(other)) InsertSorted(e, 1);
        return;
    }
    int n = other.GetSize();
    Grow(n);
    for (int i = 0; i < n; ++i) {
        // Reads other.m_items afresh after Grow(), which may have moved the block if `other` is
        // this array. The size is raised only after the loop, so the first n cells are still the
        // originals.
        MObject* e = other.m_items[i];
        m_items[m_size + i] = e;
        AddRefObject(e);
    }
    m_size += n;
}

int MArray::AddUnique(MObject* object) {
    CheckLimit(static_cast<long long>(m_size) + 1);
    int position = 0;
    int found = Find(object, &position);
    if (found >= 0) return found;
    Grow(1);
    OpenGap(position, 1);
    StoreCopies(position, object, 1);
    return position;
}

void MArray::Merge(const MArray& other) {
    CheckLimit(static_cast<long long>(m_size) + other.GetSize());
    // Each element is looked up after the earlier ones were added, so a duplicate within `other`
    // is found the second time and skipped.
    for (MObject* e : Snapshot(other)) {
        int position = 0;
        if (Find(e, &position) >= 0) continue;
        Grow(1);
        OpenGap(position, 1);
        StoreCopies(position, e, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Setting and inserting

int MArray::SetRange(int start, MObject* object, int count) {
    CheckNotNegative(start);
    CheckNotNegative(count);
    CheckLimit(static_cast<long long>(start) + count);
    // Sorted, the range is removed and the copies go where they order, so the returned index can
    // differ from `start`.
    if (m_sorted) {
        RemoveRange(start, count);
        return AddCopies(object, count);
    }
    // Cells between the old size and `start` become null elements.
    if (start + count > m_size) {
        Grow(start + count - m_size);
        m_size = start + count;
    }
    for (int i = start; i < start + count; ++i) {
        MObject* old = m_items[i];
        // The new reference is taken before the old one is released; when the cell already holds
        // `object`, its count cannot drop to zero in between.
        AddRefObject(object);
        m_items[i] = object;
        ReleaseObject(old);
    }
    return start;
}

int MArray::SetAt(int index, MObject* object) {
    CheckNotNegative(index);
    CheckLimit(static_cast<long long>(index) + 1);
    // In sorted 1, 3, 5, setting index 0 to 4 removes the 1 and returns 1, the place of 4 in 3, 4,
    // 5. An index past the end removes nothing and just adds.
    if (m_sorted) {
        RemoveAt(index);
        return Add(object);
    }
    if (index >= m_size) {
        Grow(index + 1 - m_size);
        m_size = index + 1;
    }
    MObject* old = m_items[index];
    AddRefObject(object);
    m_items[index] = object;
    ReleaseObject(old);
    return index;
}

void MArray::SetArrayAt(int start, const MArray& other) {
    CheckNotNegative(start);
    CheckLimit(static_cast<long long>(start) + other.GetSize());
    if (m_sorted) {
        std::vector<MObject*> items = Snapshot(other);
        for (MObject* e : items) AddRefObject(e);  // kept alive across the removal
        try {
            RemoveRange(start, static_cast<int>(items.size()));
            for (MObject* e : items) InsertSorted(e, 1);
        } catch (...) {
            // These references are extra to the ones InsertSorted() takes, so they are given back
            // on the failing path as well as the normal one.
            for (MObject* e : items) ReleaseObject(e);
            throw;
        }
        for (MObject* e : items) ReleaseObject(e);
        return;
    }
    std::vector<MObject*> items = Snapshot(other);
    int n = static_cast<int>(items.size());
    if (start + n > m_size) {
        Grow(start + n - m_size);
        m_size = start + n;
    }
    for (int i = 0; i < n; ++i) {
        MObject* old = m_items[start + i];
        AddRefObject(items[i]);
        m_items[start + i] = items[i];
        ReleaseObject(old);
    }
}

int MArray::InsertCopies(int index, MObject* object, int count) {
    CheckNotNegative(index);
    CheckNotNegative(count);
    CheckLimit(static_cast<long long>(index) + count);
    CheckLimit(static_cast<long long>(m_size) + count);
    if (m_sorted) return AddCopies(object, count);
    // With size 3, index 5 and count 2, Grow() gets 4, the size becomes 5 with cells 3 and 4 null,
    // and OpenGap() then moves nothing and ends at size 7.
    if (index > m_size) {
        Grow(index - m_size + count);
        m_size = index;  // the gap stays null
    } else {
        Grow(count);
    }
    OpenGap(index, count);
    StoreCopies(index, object, count);
    return index;
}

int MArray::InsertAt(int index, MObject* object) {
    CheckNotNegative(index);
    CheckLimit(static_cast<long long>(index) + 1);
    CheckLimit(static_cast<long long>(m_size) + 1);
    if (m_sorted) return Add(object);
    return InsertCopies(index, object, 1);
}

void MArray::InsertArray(int index, const MArray& other) {
    CheckNotNegative(index);
    CheckLimit(static_cast<long long>(index) + other.GetSize());
    CheckLimit(static_cast<long long>(m_size) + other.GetSize());
    if (m_sorted) {
        Append(other);
        return;
    }
    // Taken before the gap opens: inserting an array into itself would otherwise read shifted and
    // null cells.
    std::vector<MObject*> items = Snapshot(other);
    int n = static_cast<int>(items.size());
    if (index > m_size) {
        Grow(index - m_size + n);
        m_size = index;
    } else {
        Grow(n);
    }
    OpenGap(index, n);
    for (int i = 0; i < n; ++i) StoreCopies(index + i, items[i], 1);
}

// ---------------------------------------------------------------------------------------------
// Copies and comparison

MArray* MArray::CopyRange(int start, int count, int depth) const {
    CheckNotNegative(start);
    CheckNotNegative(count);
    CheckNotNegative(depth);
    MObject* made = NewInstance();
    // The unchecked cast relies on NewInstance() giving an MArray, so an override must return one
    // or a class derived from it.
    MArray* copy = static_cast<MArray*>(made);
    try {
        copy->m_growBy = m_growBy;
        copy->m_sorted = m_sorted;
        copy->m_ascending = m_ascending;
        // A start at or past the end gives an empty copy, not an error.
        int n = start < m_size ? std::min(m_size - start, count) : 0;
        if (n >= 1) {
            copy->m_items = copy->Reallocate(copy->m_items, n);
            std::fill(copy->m_items, copy->m_items + n, nullptr);
            copy->m_capacity = n;
            for (int i = 0; i < n; ++i) {
                MObject* e = m_items[start + i];
                if (!e) {
                    copy->m_items[i] = nullptr;
                } else if (depth < 1) {
                    e->AddRef();
                    copy->m_items[i] = e;
                } else {
                    // The copy's own reference goes straight into the cell without AddRef(),
                    // unlike the shared element above. With depth 2 each element is copied with
                    // depth 1.
                    copy->m_items[i] = e->Copy(depth - 1);
                }
                // The size follows each finished element, so if a later Copy() throws, releasing
                // the new array releases just the elements stored so far.
                copy->m_size = i + 1;
            }
        }
    } catch (...) {
        copy->Release();
        throw;
    }
    return copy;
}

MObject* MArray::Copy(int depth) const { return CopyRange(0, m_size, depth); }

MObject* MArray::NewInstance() const {
    MArray* a = new (std::nothrow) MArray(false, true);
    if (!a) ThrowMemoryException();
    return a;
}

int MArray::Compare(const MObject* other) const {
    const MArray* o = dynamic_cast<const MArray*>(other);
    // A null or an object that is not an array lands here too, since dynamic_cast gives null for
    // both.
    if (!o) return -1;
    int n = std::min(m_size, o->m_size);
    for (int i = 0; i < n; ++i) {
        int r = Order(m_items[i], o->m_items[i]);
        if (r != 0) return r;
    }
    return m_size < o->m_size ? -1 : (m_size > o->m_size ? 1 : 0);
}

bool MArray::IsEqual(const MObject* other) const {
    if (!other || other->GetClassKey() != GetClassKey()) return false;
    const MArray* o = dynamic_cast<const MArray*>(other);
    // Equality rests on the ordering comparison, so elements count as equal when they compare as
    // 0, whatever ElementsEqual() says.
    return o && o->m_size == m_size && Compare(o) == 0;
}
