#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/containers/enumeration.h"
#include "framework/core/block_cache.h"
#include "framework/geometry/geometry_types.h"
#include "framework/core/guid.h"
#include "framework/core/object.h"

class CRkString;

// The one keyed container: values of any kind under interned keys. Keys are
// compared by identity, so every key must be interned (CRkString keys from
// its creation functions; unique names serve as keys too). A key occurs at
// most once.
//
// While sorted (the default) the pairs are in ascending order of the key
// objects' addresses: neither alphabetical nor insertion order, and not the
// same from one run to the next. Unsorted, pairs keep the order they were
// added in.
//
// Scalars are stored as interned text in the forms of CRkString::From*; the
// typed getters read any stored value back through its own conversions. An
// absent key (or a stored null) reads as null, 0, 0.0, false, the point
// (0, 0), the zero identifier or the colour 0x00FFFFFF.
//
// The ...ByName forms intern the text key and call the key-object form.
class CRkDict : public virtual CRkObject {
public:
    // Empty, sorted, grow step 4. Throws EOutOfMem.
    static TRkPtr<CRkDict> Create();

    // Turning sorting on re-sorts pairs added while it was off, so lookups
    // keep finding them.
    virtual void SetSorted(bool sorted);
    // Exchanges two pairs in place. A sorted dictionary becomes unsorted, as
    // its order no longer holds. Out of range throws EArrayIndexOutOfBounds.
    virtual void SwapEntries(int32_t i, int32_t j);
    virtual TRkPtr<IRkObject> GetValueByName(std::u16string_view key) const;
    // The stored value with a reference added; null when absent.
    virtual TRkPtr<IRkObject> GetValue(const IRkObject* key) const;
    virtual void SetValueByName(std::u16string_view key, TRkPtr<IRkObject> value);
    // Inserts or replaces; the value may be null.
    virtual void SetValue(TRkPtr<IRkObject> key, TRkPtr<IRkObject> value);
    // True also when the stored value is null.
    virtual bool ContainsKey(const IRkObject* key) const;
    // Absent keys are ignored.
    virtual void RemoveKey(const IRkObject* key);
    // Empties the dictionary before any key or value is released.
    virtual void RemoveAll();
    // Snapshots of the keys and of the values in entry order.
    virtual TRkPtr<IEnumeration> GetKeys() const;
    virtual TRkPtr<IEnumeration> GetValues() const;
    virtual int32_t GetCount() const;
    // -1 when absent.
    virtual int32_t IndexOfKey(const IRkObject* key) const;
    // Out of range throws EArrayIndexOutOfBounds.
    virtual TRkPtr<IRkObject> GetKeyAt(int32_t index) const;
    virtual TRkPtr<IRkObject> GetValueAt(int32_t index) const;
    // Always a plain CRkDict sharing the keys and values, with the same grow
    // step and sorted flag.
    virtual TRkPtr<CRkDict> Clone() const;

    // The value's string form; null when absent.
    virtual TRkPtr<CRkString> GetStringByName(std::u16string_view key) const;
    virtual TRkPtr<CRkString> GetString(const IRkObject* key) const;
    virtual int32_t GetLongByName(std::u16string_view key) const;
    virtual int32_t GetLong(const IRkObject* key) const;
    virtual double GetDoubleByName(std::u16string_view key) const;
    virtual double GetDouble(const IRkObject* key) const;
    virtual bool GetBoolByName(std::u16string_view key) const;
    virtual bool GetBool(const IRkObject* key) const;
    // Point, identifier and colour are read only from string values.
    virtual FPoint GetPointByName(std::u16string_view key) const;
    virtual FPoint GetPoint(const IRkObject* key) const;
    virtual RkGuid GetGUIDByName(std::u16string_view key) const;
    virtual RkGuid GetGUID(const IRkObject* key) const;
    virtual uint32_t GetColorByName(std::u16string_view key) const;
    virtual uint32_t GetColor(const IRkObject* key) const;

    virtual void SetObjectByName(std::u16string_view key, TRkPtr<IRkObject> object);
    virtual void SetObject(TRkPtr<IRkObject> key, TRkPtr<IRkObject> object);
    virtual void SetLongByName(std::u16string_view key, int32_t value);
    virtual void SetLong(TRkPtr<IRkObject> key, int32_t value);
    virtual void SetDoubleByName(std::u16string_view key, double value);
    virtual void SetDouble(TRkPtr<IRkObject> key, double value);
    virtual void SetBoolByName(std::u16string_view key, bool value);
    virtual void SetBool(TRkPtr<IRkObject> key, bool value);
    virtual void SetPointByName(std::u16string_view key, FPoint value);
    virtual void SetPoint(TRkPtr<IRkObject> key, FPoint value);
    virtual void SetGUIDByName(std::u16string_view key, const RkGuid& value);
    virtual void SetGUID(TRkPtr<IRkObject> key, const RkGuid& value);
    // 0xAARRGGBB.
    virtual void SetColorByName(std::u16string_view key, uint32_t value);
    virtual void SetColor(TRkPtr<IRkObject> key, uint32_t value);

    // Sets every pair of other here, in other's order: values are shared and
    // other's win. Null or this dictionary does nothing.
    virtual void Merge(const CRkDict* other);

    bool IsSorted() const { return m_sorted; }
    // Pairs the reserved storage holds. It doubles as pairs come (in whole
    // grow steps), so building a dictionary stays linear.
    int32_t GetCapacity() const;

    ~CRkDict() override;

protected:
    // Room for initialCapacity pairs, rounded up to whole grow steps. A grow
    // step below 1 throws EBadParam.
    explicit CRkDict(int32_t initialCapacity = 0, int16_t growStep = 4);

private:
    struct Pair {
        TRkPtr<IRkObject> key;
        TRkPtr<IRkObject> value;
    };
    // The pair's index, or -1. Needs no Normalize: it also searches the tail.
    int32_t Locate(const IRkObject* key) const;
    // Lower bound of the key's address among the sorted pairs.
    size_t LowerBound(const IRkObject* key) const;
    int32_t FindInTail(const IRkObject* key) const;
    bool IndexTail() const noexcept;
    void DropTailIndex() const noexcept;
    // Merges the tail into the sorted pairs, so positions mean entry order.
    // Every operation that shows positions or order calls it first.
    void Normalize() const;
    const Pair& PairAt(int32_t index) const;
    // Grows the storage geometrically, in whole steps, until it holds n pairs.
    void MakeRoom(int64_t n);
    // The stored value, or null; stored nulls read like absent keys.
    const IRkObject* Peek(const IRkObject* key) const;
    const CRkString* PeekString(const IRkObject* key) const;

    bool m_sorted = true;
    // Sorted: pairs [0, m_sortedCount) ascend by key address and the rest is
    // a tail of pairs added since, in the order they came, which Normalize
    // merges in. Inserting into the middle of a large array would move half
    // of it per pair; appending keeps building a large dictionary linear.
    // Unsorted: m_sortedCount is 0 and every pair is tail.
    mutable std::vector<Pair, TBlockCacheAllocator<Pair>> m_pairs;
    mutable size_t m_sortedCount = 0;
    // Position of every tail key, kept once the tail is long enough to need it.
    mutable std::unordered_map<const IRkObject*, int32_t> m_tailIndex;
    mutable bool m_tailIndexed = false;
    int16_t m_growStep;
};
