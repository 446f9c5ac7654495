#include "framework/containers/dict.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/containers/vector.h"

namespace {

// Keys are ordered by the address of their IRkObject part, unsigned.
uintptr_t AddressOf(const IRkObject* key) { return reinterpret_cast<uintptr_t>(key); }

TRkPtr<IRkObject> KeyFromText(std::u16string_view key) { return CRkString::FromText(key); }

}  // namespace

CRkDict::CRkDict(int32_t initialCapacity, int16_t growStep) : m_growStep(growStep) {
    if (growStep < 1)
        throw EBadParam();
    if (initialCapacity > 0)
        MakeRoom(initialCapacity);
}

CRkDict::~CRkDict() { RemoveAll(); }

TRkPtr<CRkDict> CRkDict::Create() { return RkAdopt(new (std::nothrow) CRkDict()); }

int32_t CRkDict::GetCapacity() const { return int32_t(m_pairs.capacity()); }

void CRkDict::MakeRoom(int64_t n) {
    const int64_t capacity = int64_t(m_pairs.capacity());
    if (n <= capacity)
        return;
    const int64_t grown = UAlloc::GrowInWholeSteps(capacity, n, m_growStep);
    if (grown > INT32_MAX)
        ThrowOutOfMemory();
    UAlloc::TranslateBadAlloc([&] { m_pairs.reserve(size_t(grown)); });
}

CRkDict::Position CRkDict::Find(const IRkObject* key) const {
    const int32_t count = GetCount();
    if (!m_sorted) {
        for (int32_t i = 0; i < count; ++i)
            if (m_pairs[size_t(i)].key.Get() == key)
                return {i, true};
        return {count, false};
    }
    uint32_t lo = 0;
    uint32_t hi = uint32_t(count);
    while (lo < hi) {
        const uint32_t mid = (lo + hi - 1) / 2;
        const uintptr_t here = AddressOf(m_pairs[mid].key.Get());
        if (AddressOf(key) < here)
            hi = mid;
        else if (AddressOf(key) > here)
            lo = mid + 1;
        else
            return {int32_t(mid), true};
    }
    return {int32_t(lo), false};
}

const CRkDict::Pair& CRkDict::PairAt(int32_t index) const {
    if (index < 0 || index >= GetCount())
        throw EArrayIndexOutOfBounds();
    return m_pairs[size_t(index)];
}

void CRkDict::SetSorted(bool sorted) {
    if (sorted && !m_sorted)
        std::sort(m_pairs.begin(), m_pairs.end(),
                  [](const Pair& a, const Pair& b) { return AddressOf(a.key.Get()) < AddressOf(b.key.Get()); });
    m_sorted = sorted;
}

void CRkDict::SwapEntries(int32_t i, int32_t j) {
    PairAt(i);
    PairAt(j);
    std::swap(m_pairs[size_t(i)], m_pairs[size_t(j)]);
    // The binary search would miss keys out of order and add them twice.
    m_sorted = false;
}

TRkPtr<IRkObject> CRkDict::GetValueByName(std::u16string_view key) const { return GetValue(KeyFromText(key).Get()); }

TRkPtr<IRkObject> CRkDict::GetValue(const IRkObject* key) const { return const_cast<IRkObject*>(Peek(key)); }

void CRkDict::SetValueByName(std::u16string_view key, TRkPtr<IRkObject> value) {
    SetValue(KeyFromText(key), std::move(value));
}

void CRkDict::SetValue(TRkPtr<IRkObject> key, TRkPtr<IRkObject> value) {
    const Position position = Find(key.Get());
    if (position.found) {
        m_pairs[size_t(position.index)].value = value;
        return;
    }
    MakeRoom(int64_t(GetCount()) + 1);
    m_pairs.insert(m_pairs.begin() + position.index, Pair{std::move(key), std::move(value)});
}

bool CRkDict::ContainsKey(const IRkObject* key) const { return Find(key).found; }

void CRkDict::RemoveKey(const IRkObject* key) {
    const Position position = Find(key);
    if (!position.found)
        return;
    // Key and value die after the gap is closed.
    Pair removed = std::move(m_pairs[size_t(position.index)]);
    m_pairs.erase(m_pairs.begin() + position.index);
}

void CRkDict::RemoveAll() {
    std::vector<Pair> removed;
    removed.swap(m_pairs);
}

namespace {

template <class Select>
TRkPtr<IEnumeration> SnapshotOf(int32_t count, Select select) {
    TRkPtr<IVector> snapshot = CVector::CreateEmpty();
    snapshot->EnsureCapacity(count);
    for (int32_t i = 0; i < count; ++i)
        snapshot->Append(select(i));
    return snapshot->GetEnumeration();
}

}  // namespace

TRkPtr<IEnumeration> CRkDict::GetKeys() const {
    return SnapshotOf(GetCount(), [this](int32_t i) { return m_pairs[size_t(i)].key; });
}

TRkPtr<IEnumeration> CRkDict::GetValues() const {
    return SnapshotOf(GetCount(), [this](int32_t i) { return m_pairs[size_t(i)].value; });
}

int32_t CRkDict::GetCount() const { return int32_t(m_pairs.size()); }

int32_t CRkDict::IndexOfKey(const IRkObject* key) const {
    const Position position = Find(key);
    return position.found ? position.index : -1;
}

TRkPtr<IRkObject> CRkDict::GetKeyAt(int32_t index) const { return PairAt(index).key; }

TRkPtr<IRkObject> CRkDict::GetValueAt(int32_t index) const { return PairAt(index).value; }

TRkPtr<CRkDict> CRkDict::Clone() const {
    TRkPtr<CRkDict> copy = RkAdopt(new (std::nothrow) CRkDict(GetCount(), m_growStep));
    copy->m_pairs = m_pairs;
    copy->m_sorted = m_sorted;
    return copy;
}

const IRkObject* CRkDict::Peek(const IRkObject* key) const {
    const Position position = Find(key);
    return position.found ? m_pairs[size_t(position.index)].value.Get() : nullptr;
}

const CRkString* CRkDict::PeekString(const IRkObject* key) const { return dynamic_cast<const CRkString*>(Peek(key)); }

TRkPtr<CRkString> CRkDict::GetString(const IRkObject* key) const {
    const IRkObject* value = Peek(key);
    return value ? value->AsString() : nullptr;
}

int32_t CRkDict::GetLong(const IRkObject* key) const {
    const IRkObject* value = Peek(key);
    return value ? value->AsLong() : 0;
}

double CRkDict::GetDouble(const IRkObject* key) const {
    const IRkObject* value = Peek(key);
    return value ? value->AsDouble() : 0.0;
}

bool CRkDict::GetBool(const IRkObject* key) const {
    const IRkObject* value = Peek(key);
    return value ? value->AsBool() : false;
}

FPoint CRkDict::GetPoint(const IRkObject* key) const {
    const CRkString* text = PeekString(key);
    return text ? CRkString::ToPoint(text) : FPoint{};
}

RkGuid CRkDict::GetGUID(const IRkObject* key) const {
    const CRkString* text = PeekString(key);
    return text ? CRkString::ToGUID(text) : RkGuid{};
}

uint32_t CRkDict::GetColor(const IRkObject* key) const {
    const CRkString* text = PeekString(key);
    return text ? CRkString::ToColor(text) : 0x00FFFFFFu;
}

TRkPtr<CRkString> CRkDict::GetStringByName(std::u16string_view key) const { return GetString(KeyFromText(key).Get()); }
int32_t CRkDict::GetLongByName(std::u16string_view key) const { return GetLong(KeyFromText(key).Get()); }
double CRkDict::GetDoubleByName(std::u16string_view key) const { return GetDouble(KeyFromText(key).Get()); }
bool CRkDict::GetBoolByName(std::u16string_view key) const { return GetBool(KeyFromText(key).Get()); }
FPoint CRkDict::GetPointByName(std::u16string_view key) const { return GetPoint(KeyFromText(key).Get()); }
RkGuid CRkDict::GetGUIDByName(std::u16string_view key) const { return GetGUID(KeyFromText(key).Get()); }
uint32_t CRkDict::GetColorByName(std::u16string_view key) const { return GetColor(KeyFromText(key).Get()); }

void CRkDict::SetObject(TRkPtr<IRkObject> key, TRkPtr<IRkObject> object) {
    SetValue(std::move(key), std::move(object));
}
void CRkDict::SetLong(TRkPtr<IRkObject> key, int32_t value) { SetValue(std::move(key), CRkString::FromLong(value)); }
void CRkDict::SetDouble(TRkPtr<IRkObject> key, double value) { SetValue(std::move(key), CRkString::FromDouble(value)); }
void CRkDict::SetBool(TRkPtr<IRkObject> key, bool value) { SetValue(std::move(key), CRkString::FromBool(value)); }
void CRkDict::SetPoint(TRkPtr<IRkObject> key, FPoint value) { SetValue(std::move(key), CRkString::FromPoint(value)); }
void CRkDict::SetGUID(TRkPtr<IRkObject> key, const RkGuid& value) {
    SetValue(std::move(key), CRkString::FromGUID(value));
}
void CRkDict::SetColor(TRkPtr<IRkObject> key, uint32_t value) { SetValue(std::move(key), CRkString::FromColor(value)); }

void CRkDict::SetObjectByName(std::u16string_view key, TRkPtr<IRkObject> object) {
    SetObject(KeyFromText(key), std::move(object));
}
void CRkDict::SetLongByName(std::u16string_view key, int32_t value) { SetLong(KeyFromText(key), value); }
void CRkDict::SetDoubleByName(std::u16string_view key, double value) { SetDouble(KeyFromText(key), value); }
void CRkDict::SetBoolByName(std::u16string_view key, bool value) { SetBool(KeyFromText(key), value); }
void CRkDict::SetPointByName(std::u16string_view key, FPoint value) { SetPoint(KeyFromText(key), value); }
void CRkDict::SetGUIDByName(std::u16string_view key, const RkGuid& value) { SetGUID(KeyFromText(key), value); }
void CRkDict::SetColorByName(std::u16string_view key, uint32_t value) { SetColor(KeyFromText(key), value); }

void CRkDict::Merge(const CRkDict* other) {
    if (other == nullptr || other == this)
        return;
    // Replacing a value here may drop the last other reference to other.
    const TRkPtr<CRkDict> keep(const_cast<CRkDict*>(other));
    for (size_t i = 0; i < other->m_pairs.size(); ++i) {
        const Pair pair = other->m_pairs[i];
        SetValue(pair.key, pair.value);
    }
}
