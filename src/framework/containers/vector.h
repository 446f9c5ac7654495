#pragma once

#include <cstdint>
#include <vector>

#include "framework/containers/enumeration.h"
#include "framework/core/block_cache.h"
#include "framework/core/object.h"

class IVector;

// Orders two objects for IVector::SortedCopy: above 0 when first goes after
// second.
using RkCompareFn = int32_t (*)(IRkObject* first, IRkObject* second, void* context);

// The library's one list type: an ordered, growable array of object
// references. Each non-null entry holds one reference; null entries are
// allowed; entries compare by identity, never by value. An object passed as a
// TRkPtr by value is taken over by the call; a plain pointer is only looked
// at. An index below 0 or not below the count throws EArrayIndexOutOfBounds.
class IVector : public virtual IRkObject {
public:
    // Reserves room for n entries, growing in whole grow steps.
    virtual void EnsureCapacity(int32_t n) = 0;
    // Cuts the entries from index n on (released) or appends nulls. A
    // negative n throws EBadParam.
    virtual void SetCount(int32_t n) = 0;
    virtual int32_t GetCount() const = 0;
    virtual bool IsEmpty() const = 0;
    // New enumerations that keep this vector alive. They read the count once,
    // at creation.
    virtual TRkPtr<IEnumeration> GetEnumeration() const = 0;
    virtual TRkPtr<IEnumeration> GetReverseEnumeration() const = 0;
    virtual bool Contains(const IRkObject* object) const = 0;
    // The first index from start upwards (the last from start downwards) whose
    // entry is the object; -1 when start is out of range or nothing matches.
    virtual int32_t IndexOf(const IRkObject* object, int32_t start) const = 0;
    virtual int32_t LastIndexOf(const IRkObject* object, int32_t start) const = 0;
    virtual TRkPtr<IRkObject> GetAt(int32_t index) const = 0;
    // An empty vector throws EArrayIndexOutOfBounds.
    virtual TRkPtr<IRkObject> GetFirst() const = 0;
    virtual TRkPtr<IRkObject> GetLast() const = 0;
    virtual void SetAt(TRkPtr<IRkObject> object, int32_t index) = 0;
    virtual void RemoveAt(int32_t index) = 0;
    // Before the entry at index; index equal to the count appends.
    virtual void InsertAt(TRkPtr<IRkObject> object, int32_t index) = 0;
    virtual void Append(TRkPtr<IRkObject> object) = 0;
    // Removes the first entry that is the object; whether one went.
    virtual bool Remove(const IRkObject* object) = 0;
    // Every entry is released only after the vector is already empty.
    virtual void RemoveAll() = 0;
    // New vectors holding the same objects; this one is unchanged.
    virtual TRkPtr<IVector> Copy() const = 0;
    virtual TRkPtr<IVector> CopyReversed() const = 0;
    // Shell sort of a copy, not stable. A null compare orders by the string
    // forms, case-sensitive, by unsigned units.
    virtual TRkPtr<IVector> SortedCopy(RkCompareFn compare, void* context) const = 0;
    // Null does nothing. With skipDuplicates an object already contained is
    // not appended again.
    virtual void AppendVector(const IVector* other, bool skipDuplicates) = 0;
    virtual void AppendEnumeration(IEnumeration* enumeration, bool skipDuplicates) = 0;
    virtual void Swap(int32_t i, int32_t j) = 0;
    // Becomes an entry-by-entry copy of other; null throws EBadParamType.
    virtual void CopyFrom(const IVector* other) = 0;
};

// Every operation that can be written through the others. A derived list
// supplies SetCount, GetCount, GetAt, SetAt, RemoveAt and InsertAt.
class CProtoVector : public virtual CRkObject, public virtual IVector {
public:
    void EnsureCapacity(int32_t n) override;
    bool IsEmpty() const override;
    TRkPtr<IEnumeration> GetEnumeration() const override;
    TRkPtr<IEnumeration> GetReverseEnumeration() const override;
    bool Contains(const IRkObject* object) const override;
    int32_t IndexOf(const IRkObject* object, int32_t start) const override;
    int32_t LastIndexOf(const IRkObject* object, int32_t start) const override;
    TRkPtr<IRkObject> GetFirst() const override;
    TRkPtr<IRkObject> GetLast() const override;
    // Appends through InsertAt at the count.
    void Append(TRkPtr<IRkObject> object) override;
    bool Remove(const IRkObject* object) override;
    void RemoveAll() override;
    TRkPtr<IVector> Copy() const override;
    TRkPtr<IVector> CopyReversed() const override;
    TRkPtr<IVector> SortedCopy(RkCompareFn compare, void* context) const override;
    void AppendVector(const IVector* other, bool skipDuplicates) override;
    void AppendEnumeration(IEnumeration* enumeration, bool skipDuplicates) override;
    void Swap(int32_t i, int32_t j) override;
    void CopyFrom(const IVector* other) override;

    // Called by EnsureCapacity and Remove before they change anything.
    virtual void BeforeChange();
    // A new vector with the same entries, reversed when asked.
    virtual TRkPtr<IVector> Clone(bool reverse) const;
};

// The concrete vector: a contiguous array of references.
class CVector : public virtual CProtoVector {
public:
    // No entries, room for max(capacity, growStep). growStep below 1 throws
    // EBadParam.
    static TRkPtr<IVector> Create(int32_t capacity, int32_t growStep);
    // Create(0, 4): the usual list, with room for 4 entries at once.
    static TRkPtr<IVector> CreateEmpty();
    static TRkPtr<IVector> CreateWithObject(TRkPtr<IRkObject> object);

    // The array never holds more entries than this; growing past it throws
    // EOutOfMem.
    static constexpr int32_t kMaxEntries = 0x3FFFFFFF;

    void EnsureCapacity(int32_t n) override;
    void SetCount(int32_t n) override;
    int32_t GetCount() const override;
    int32_t IndexOf(const IRkObject* object, int32_t start) const override;
    int32_t LastIndexOf(const IRkObject* object, int32_t start) const override;
    TRkPtr<IRkObject> GetAt(int32_t index) const override;
    void SetAt(TRkPtr<IRkObject> object, int32_t index) override;
    void RemoveAt(int32_t index) override;
    void InsertAt(TRkPtr<IRkObject> object, int32_t index) override;
    void Append(TRkPtr<IRkObject> object) override;
    TRkPtr<IVector> Clone(bool reverse) const override;

    // Entries the reserved storage holds.
    int32_t GetCapacity() const;

    ~CVector() override;

protected:
    // A derived list may start with grow step 1 and no storage.
    CVector(int32_t capacity, int32_t growStep);

private:
    void CheckIndex(int32_t index) const;
    // Room for count + extra entries: by half the capacity, or to the need.
    void GrowForInsertion(int32_t extra);
    void Reserve(int64_t capacity);

    int32_t m_growStep;
    std::vector<TRkPtr<IRkObject>, TBlockCacheAllocator<TRkPtr<IRkObject>>> m_entries;
};

// An enumeration over a vector, forwards or backwards.
class CVectorEnumeration final : public virtual CRkObject, public virtual IEnumeration {
public:
    static TRkPtr<IEnumeration> Create(TRkPtr<IVector> vector, bool forward);

    bool HasMoreElements() const override;
    TRkPtr<IRkObject> Next() override;
    bool Reset() override;

private:
    CVectorEnumeration(TRkPtr<IVector> vector, bool forward);

    int32_t m_start;
    int32_t m_current;
    // One past the last index to visit.
    int32_t m_end;
    int32_t m_step;
    TRkPtr<IVector> m_vector;
};
