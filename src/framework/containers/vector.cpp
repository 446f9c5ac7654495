/*
 * Implements an ordered, growable list of shared object references and the enumeration that walks
 * it in either direction. CProtoVector builds searching, sorting, copying and bulk appending on a
 * few primitives such as GetAt, SetAt, InsertAt and SetCount; CVector supplies these over a
 * contiguous array and overrides some of the general methods with direct ones. Entries are
 * compared by identity except when sorting, and null entries are allowed. Releasing an entry can
 * run code that comes back to the same vector, so the removing methods unlink entries before
 * letting them go.
 */
#include "framework/containers/vector.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"

namespace {

int32_t CompareStringForms(IRkObject* first, IRkObject* second, void* /*context*/) {
    return UObject::AsStringOrEmpty(first)->Compare(UObject::AsStringOrEmpty(second).Get(), true);
}

bool IsInRange(int32_t index, int32_t count) { return index >= 0 && index < count; }

// The first index from start, walking by step (+1 or -1), whose entry is the
// object; -1 when start is out of range or nothing matches.
template <class EntryAt>
int32_t ScanFor(const IRkObject* object, int32_t start, int32_t step, int32_t count, EntryAt entryAt) {
    if (!IsInRange(start, count))
        return -1;
    // The range test ends the walk in both directions: going down from 2 it visits 2, 1 and 0,
    // then stops at -1.
    for (int32_t i = start; IsInRange(i, count); i += step)
        if (entryAt(i) == object)
            return i;
    return -1;
}

}  // namespace

// There is no storage to reserve at this level, so only the change hook runs.
void CProtoVector::EnsureCapacity(int32_t /*n*/) { BeforeChange(); }

bool CProtoVector::IsEmpty() const { return GetCount() <= 0; }

TRkPtr<IEnumeration> CProtoVector::GetEnumeration() const {
    // The enumeration only reads through GetAt.
    return CVectorEnumeration::Create(TRkPtr<IVector>(const_cast<CProtoVector*>(this)), true);
}

// The enumeration holds a reference to the vector, which therefore outlives it.
TRkPtr<IEnumeration> CProtoVector::GetReverseEnumeration() const {
    return CVectorEnumeration::Create(TRkPtr<IVector>(const_cast<CProtoVector*>(this)), false);
}

bool CProtoVector::Contains(const IRkObject* object) const { return IndexOf(object, 0) >= 0; }

int32_t CProtoVector::IndexOf(const IRkObject* object, int32_t start) const {
    // The entry stays alive in the vector after the returned reference goes.
    return ScanFor(object, start, +1, GetCount(), [this](int32_t i) { return GetAt(i).Get(); });
}

int32_t CProtoVector::LastIndexOf(const IRkObject* object, int32_t start) const {
    return ScanFor(object, start, -1, GetCount(), [this](int32_t i) { return GetAt(i).Get(); });
}

TRkPtr<IRkObject> CProtoVector::GetFirst() const { return GetAt(0); }

// An empty vector asks for index -1, which CVector::GetAt rejects with EArrayIndexOutOfBounds.
TRkPtr<IRkObject> CProtoVector::GetLast() const { return GetAt(GetCount() - 1); }

void CProtoVector::Append(TRkPtr<IRkObject> object) { InsertAt(std::move(object), GetCount()); }

bool CProtoVector::Remove(const IRkObject* object) {
    // Runs before the search, so the hook is called even when nothing is removed.
    BeforeChange();
    const int32_t index = IndexOf(object, 0);
    if (index < 0)
        return false;
    RemoveAt(index);
    return true;
}

void CProtoVector::RemoveAll() {
    // The copy keeps every entry alive until the vector is already empty, so
    // a dying entry never sees itself still listed.
    TRkPtr<IVector> held = Copy();
    SetCount(0);
}

TRkPtr<IVector> CProtoVector::Copy() const { return Clone(false); }

TRkPtr<IVector> CProtoVector::CopyReversed() const { return Clone(true); }

TRkPtr<IVector> CProtoVector::SortedCopy(RkCompareFn compare, void* context) const {
    if (compare == nullptr)
        compare = CompareStringForms;
    TRkPtr<IVector> copy = Copy();
    const int32_t n = copy->GetCount();
    // A Shell sort: the gaps halve down to 1, for example 2 and 1 for five entries, and the last
    // pass is a plain insertion sort. Equal entries may change their relative order while the gap
    // is above 1. With fewer than two entries no pass runs.
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = 0; i + gap < n; ++i)
            for (int32_t j = i; j >= 0; j -= gap) {
                TRkPtr<IRkObject> low = copy->GetAt(j);
                TRkPtr<IRkObject> high = copy->GetAt(j + gap);
                // Everything further down this chain is already in order, so the first pair that
                // fits ends the walk. For 3, 1, 2 with gap 1, the first step gives 1, 3, 2; the
                // second swaps 3 and 2 and stops at 1 and 2.
                if (compare(low.Get(), high.Get(), context) <= 0)
                    break;
                copy->SetAt(std::move(high), j);
                copy->SetAt(std::move(low), j + gap);
            }
    return copy;
}

void CProtoVector::AppendVector(const IVector* other, bool skipDuplicates) {
    if (other == nullptr)
        return;
    // Counted once before anything is added, so appending a vector to itself doubles it and ends.
    const int32_t n = other->GetCount();
    // Both counts are capped at CVector::kMaxEntries, so the sum fits.
    EnsureCapacity(GetCount() + n);
    for (int32_t i = 0; i < n; ++i) {
        TRkPtr<IRkObject> entry = other->GetAt(i);
        // Contains sees the entries added so far, so repeats within other are dropped too: A
        // followed by B, B gives A, B.
        if (!skipDuplicates || !Contains(entry.Get()))
            Append(std::move(entry));
    }
}

void CProtoVector::AppendEnumeration(IEnumeration* enumeration, bool skipDuplicates) {
    if (enumeration == nullptr)
        return;
    // Continues from the enumeration's current position, without a Reset.
    while (enumeration->HasMoreElements()) {
        TRkPtr<IRkObject> entry = enumeration->Next();
        if (!skipDuplicates || !Contains(entry.Get()))
            Append(std::move(entry));
    }
}

void CProtoVector::Swap(int32_t i, int32_t j) {
    // Both reads come before the first write, so a bad index throws with nothing changed.
    TRkPtr<IRkObject> first = GetAt(i);
    TRkPtr<IRkObject> second = GetAt(j);
    SetAt(std::move(second), i);
    SetAt(std::move(first), j);
}

void CProtoVector::CopyFrom(const IVector* other) {
    if (other == nullptr)
        throw EBadParamType();
    // Cutting or overwriting entries here may drop the last other reference
    // to other.
    const TRkPtr<IVector> keep(const_cast<IVector*>(other));
    const int32_t count = other->GetCount();
    // Sized first, because SetAt accepts only existing indexes; slots gained here hold null until
    // the loop fills them.
    SetCount(count);
    for (int32_t i = 0; i < count; ++i)
        SetAt(other->GetAt(i), i);
}

void CProtoVector::BeforeChange() {}

TRkPtr<IVector> CProtoVector::Clone(bool reverse) const {
    // The result is a CVector whatever the class of the source, since only GetCount and an
    // enumeration are needed from it.
    TRkPtr<IVector> copy = CVector::CreateEmpty();
    copy->EnsureCapacity(GetCount());
    TRkPtr<IEnumeration> entries = reverse ? GetReverseEnumeration() : GetEnumeration();
    copy->AppendEnumeration(entries.Get(), false);
    return copy;
}

CVector::CVector(int32_t capacity, int32_t growStep) : m_growStep(growStep) {
    if (growStep < 1)
        throw EBadParam();
    if (capacity > 0)
        Reserve(capacity);
}

// Within a destructor the call reaches CVector's own SetCount, while the array is still intact.
CVector::~CVector() { SetCount(0); }

TRkPtr<IVector> CVector::Create(int32_t capacity, int32_t growStep) {
    TRkPtr<CVector> vector = RkAdopt(new (std::nothrow) CVector(0, growStep));
    // At least one growth step is reserved, so a zero or negative capacity is acceptable; the
    // constructor has already rejected a step below 1.
    vector->Reserve(std::max(capacity, growStep));
    return vector;
}

TRkPtr<IVector> CVector::CreateEmpty() { return Create(0, 4); }

TRkPtr<IVector> CVector::CreateWithObject(TRkPtr<IRkObject> object) {
    TRkPtr<IVector> vector = CreateEmpty();
    vector->Append(std::move(object));
    return vector;
}

void CVector::Reserve(int64_t capacity) {
    // The parameter is 64 bits wide so that an oversized sum reaches this test instead of
    // wrapping.
    if (capacity > kMaxEntries)
        ThrowOutOfMemory();
    UAlloc::TranslateBadAlloc([&] { m_entries.reserve(size_t(capacity)); });
}

void CVector::GrowForInsertion(int32_t extra) {
    const int64_t needed = int64_t(m_entries.size()) + extra;
    const int64_t capacity = int64_t(m_entries.capacity());
    if (needed <= capacity)
        return;
    // Grows by half to keep repeated appends cheap: a full array of 4 that needs 5 gets 6. From 1,
    // half rounds to nothing and needed wins. The cap applies only to the extra room, so a need
    // beyond kMaxEntries still fails in Reserve.
    Reserve(std::max(needed, std::min<int64_t>(capacity + capacity / 2, kMaxEntries)));
}

void CVector::EnsureCapacity(int32_t n) {
    BeforeChange();
    const int64_t capacity = int64_t(m_entries.capacity());
    // Never shrinks; the growth step counts here, while insertions grow by half.
    if (n > capacity)
        Reserve(UAlloc::GrowInWholeSteps(capacity, n, m_growStep));
}

void CVector::SetCount(int32_t n) {
    if (n < 0)
        throw EBadParam();
    const int32_t count = GetCount();
    if (n > count) {
        // Reserving first applies the entry limit and the error translation, and leaves the resize
        // nothing to allocate.
        GrowForInsertion(n - count);
        m_entries.resize(size_t(n));
        return;
    }
    // The cut entries leave the vector before any is released (first to
    // last), so an entry whose destructor changes this vector sees it cut.
    // Emptying takes the whole array and allocates nothing, as the
    // destructor relies on.
    decltype(m_entries) cut;
    if (n == 0) {
        cut.swap(m_entries);
    } else {
        // Reserved before any entry moves, so a failed allocation leaves the vector whole. Cutting
        // 5 entries to 2 moves out indexes 2, 3 and 4.
        UAlloc::TranslateBadAlloc([&] { cut.reserve(size_t(count - n)); });
        std::move(m_entries.begin() + n, m_entries.end(), std::back_inserter(cut));
        m_entries.resize(size_t(n));
    }
    // Reset one by one because the array's own destructor promises no order.
    for (TRkPtr<IRkObject>& entry : cut)
        entry.Reset();
}

int32_t CVector::GetCount() const { return int32_t(m_entries.size()); }

int32_t CVector::GetCapacity() const { return int32_t(m_entries.capacity()); }

int32_t CVector::IndexOf(const IRkObject* object, int32_t start) const {
    return ScanFor(object, start, +1, GetCount(), [this](int32_t i) { return m_entries[size_t(i)].Get(); });
}

int32_t CVector::LastIndexOf(const IRkObject* object, int32_t start) const {
    return ScanFor(object, start, -1, GetCount(), [this](int32_t i) { return m_entries[size_t(i)].Get(); });
}

void CVector::CheckIndex(int32_t index) const {
    if (!IsInRange(index, GetCount()))
        throw EArrayIndexOutOfBounds();
}

TRkPtr<IRkObject> CVector::GetAt(int32_t index) const {
    CheckIndex(index);
    return m_entries[size_t(index)];
}

void CVector::SetAt(TRkPtr<IRkObject> object, int32_t index) {
    CheckIndex(index);
    // Copied, not moved, so the parameter still holds the new object while the old entry is
    // released.
    m_entries[size_t(index)] = object;
}

void CVector::RemoveAt(int32_t index) {
    CheckIndex(index);
    // The entry dies after the gap is closed.
    TRkPtr<IRkObject> removed = std::move(m_entries[size_t(index)]);
    m_entries.erase(m_entries.begin() + index);
}

void CVector::InsertAt(TRkPtr<IRkObject> object, int32_t index) {
    // An index equal to the count is valid here and appends, which CheckIndex would refuse.
    if (index < 0 || index > GetCount())
        throw EArrayIndexOutOfBounds();
    // Growth may move the array, so the insertion point is computed after it.
    GrowForInsertion(1);
    m_entries.insert(m_entries.begin() + index, std::move(object));
}

void CVector::Append(TRkPtr<IRkObject> object) {
    GrowForInsertion(1);
    m_entries.push_back(std::move(object));
}

TRkPtr<IVector> CVector::Clone(bool reverse) const {
    // Replaces the enumeration-based copy with a copy of the array; the constructor reserves the
    // room, so the assignment below needs no further memory.
    TRkPtr<CVector> copy = RkAdopt(new (std::nothrow) CVector(GetCount(), 1));
    copy->m_entries = m_entries;
    if (reverse)
        std::reverse(copy->m_entries.begin(), copy->m_entries.end());
    return copy;
}

CVectorEnumeration::CVectorEnumeration(TRkPtr<IVector> vector, bool forward)
    : m_vector(std::move(vector)) {
    // The range is fixed here: entries appended later are not visited, and if the vector shrinks,
    // Next can throw from GetAt.
    const int32_t count = m_vector->GetCount();
    m_start = forward ? 0 : count - 1;
    // The end is one step past the last index visited. Three entries in reverse run from 2 to an
    // end of -1; an empty vector has start equal to end both ways.
    m_end = forward ? count : -1;
    m_step = forward ? 1 : -1;
    m_current = m_start;
}

TRkPtr<IEnumeration> CVectorEnumeration::Create(TRkPtr<IVector> vector, bool forward) {
    // Checked here because the constructor reads the count straight away.
    if (!vector)
        throw EBadParam();
    return RkAdopt(new (std::nothrow) CVectorEnumeration(std::move(vector), forward));
}

bool CVectorEnumeration::HasMoreElements() const { return m_current != m_end; }

TRkPtr<IRkObject> CVectorEnumeration::Next() {
    if (m_current == m_end)
        throw ENoSuchElement();
    const int32_t index = m_current;
    // Advanced before the read, so the position moves on even if GetAt throws.
    m_current += m_step;
    return m_vector->GetAt(index);
}

bool CVectorEnumeration::Reset() {
    m_current = m_start;
    return true;
}
