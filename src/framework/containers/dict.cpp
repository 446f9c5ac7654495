/*
 * Stores key and value pairs in one array and finds keys by object address. In a sorted dictionary
 * the front of the array is ordered and searched by halving, while pairs added later may wait in
 * an unordered tail that is scanned or, once long, looked up through a hash index. Lookups search
 * both parts, but whatever exposes positions or order first calls Normalize to merge the tail.
 * Const methods can therefore move pairs. The typed getters and setters convert values and end in
 * Peek or SetValue; the by-name forms first turn the text into its key object.
 */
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

// Equal text must give the same object, because the dictionary compares key addresses and not
// characters.
TRkPtr<IRkObject> KeyFromText(std::u16string_view key) { return CRkString::FromText(key); }

}  // namespace

// The step is checked before MakeRoom uses it for rounding. With no initial capacity, nothing is
// reserved until the first pair arrives.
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
    // With room for 8 pairs, a request for 9 asks for 16, not just the next step of 4.
    if (n <= capacity)
        return;
    // Doubling: a step of 4 alone would copy the whole array every 4 pairs.
    const int64_t grown = UAlloc::GrowInWholeSteps(capacity, std::max(n, 2 * capacity), m_growStep);
    // Positions are handed out as int32_t, so the storage may not outgrow that type.
    if (grown > INT32_MAX)
        ThrowOutOfMemory();
    UAlloc::TranslateBadAlloc([&] { m_pairs.reserve(size_t(grown)); });
}

// Returns the first sorted position whose address is not below the wanted one, or m_sortedCount if
// there is none. For addresses 10, 20, 30, 40 and wanted 30, the first step stays at position 0,
// the second moves to position 1, and the final comparison adds one, giving 2.
size_t CRkDict::LowerBound(const IRkObject* key) const {
    // Halving without a data-dependent branch: the step is taken or not by a
    // conditional move, so the loop runs log2(n) times whatever the keys.
    const uintptr_t wanted = AddressOf(key);
    const Pair* base = m_pairs.data();
    size_t length = m_sortedCount;
    if (length == 0)
        return 0;
    while (length > 1) {
        const size_t half = length / 2;
        base = AddressOf(base[half].key.Get()) < wanted ? base + half : base;
        length -= half;
    }
    return size_t(base - m_pairs.data()) + (AddressOf(base->key.Get()) < wanted ? 1 : 0);
}

int32_t CRkDict::Locate(const IRkObject* key) const {
    if (m_sortedCount > 0) {
        const size_t at = LowerBound(key);
        // The lower bound may lie one past the sorted part, where a tail pair or nothing stands,
        // so the range is tested before the key is compared.
        if (at < m_sortedCount && m_pairs[at].key.Get() == key)
            return int32_t(at);
    }
    return FindInTail(key);
}

int32_t CRkDict::FindInTail(const IRkObject* key) const {
    // A short tail is scanned; past this a lookup goes through the index.
    constexpr size_t kScannedTail = 16;
    const size_t count = m_pairs.size();
    // In an unsorted dictionary the whole array counts as tail, so this index serves all its
    // lookups. If it cannot be built, the scan below gives the same answer more slowly.
    if (count - m_sortedCount >= kScannedTail && (m_tailIndexed || IndexTail())) {
        const auto it = m_tailIndex.find(key);
        return it == m_tailIndex.end() ? -1 : it->second;
    }
    for (size_t i = m_sortedCount; i < count; ++i)
        if (m_pairs[i].key.Get() == key)
            return int32_t(i);
    return -1;
}

// Maps each tail key to its position in the whole array, not within the tail. The entries hold
// only while no pair moves: appending extends the index, and code that shifts or reorders pairs
// must drop it.
bool CRkDict::IndexTail() const noexcept {
    try {
        m_tailIndex.clear();
        m_tailIndex.reserve(m_pairs.size() - m_sortedCount);
        for (size_t i = m_sortedCount; i < m_pairs.size(); ++i)
            m_tailIndex.emplace(m_pairs[i].key.Get(), int32_t(i));
        m_tailIndexed = true;
    } catch (const std::bad_alloc&) {
        // Without memory for the index the tail is scanned instead.
        DropTailIndex();
    }
    return m_tailIndexed;
}

void CRkDict::DropTailIndex() const noexcept {
    m_tailIndex.clear();
    m_tailIndexed = false;
}

// Sorts just the tail and merges it with the part already in order, which costs less than sorting
// everything again. Does nothing when the dictionary is unsorted or has no tail. Positions
// obtained from Locate before this call may be wrong after it.
void CRkDict::Normalize() const {
    if (!m_sorted || m_sortedCount == m_pairs.size())
        return;
    const auto byAddress = [](const Pair& a, const Pair& b) { return AddressOf(a.key.Get()) < AddressOf(b.key.Get()); };
    const auto middle = m_pairs.begin() + std::ptrdiff_t(m_sortedCount);
    std::sort(middle, m_pairs.end(), byAddress);
    // Takes a buffer when it can and merges in place when it cannot; never throws.
    std::inplace_merge(m_pairs.begin(), middle, m_pairs.end(), byAddress);
    m_sortedCount = m_pairs.size();
    DropTailIndex();
}

const CRkDict::Pair& CRkDict::PairAt(int32_t index) const {
    // The check can come before the merge because merging changes the order of pairs, not their
    // number.
    if (index < 0 || size_t(index) >= m_pairs.size())
        throw EArrayIndexOutOfBounds();
    Normalize();
    return m_pairs[size_t(index)];
}

void CRkDict::SetSorted(bool sorted) {
    if (sorted == m_sorted)
        return;
    if (sorted) {
        m_sorted = true;
        // No part of the array may be taken as ordered yet, so Normalize treats all of it as tail
        // and sorts it.
        m_sortedCount = 0;
        Normalize();
    } else {
        // The tail is merged while the flag is still set, since Normalize ignores an unsorted
        // dictionary. Existing pairs thus keep their address order and later ones follow in the
        // order they are added.
        Normalize();
        m_sorted = false;
        m_sortedCount = 0;
        DropTailIndex();
    }
}

void CRkDict::SwapEntries(int32_t i, int32_t j) {
    // These calls are made for their range check and merge; the results are not needed. Both
    // indices are checked before anything is swapped, and the merge makes them mean entry
    // positions.
    PairAt(i);
    PairAt(j);
    std::swap(m_pairs[size_t(i)], m_pairs[size_t(j)]);
    // The binary search would miss keys out of order and add them twice.
    m_sorted = false;
    m_sortedCount = 0;
    DropTailIndex();
}

TRkPtr<IRkObject> CRkDict::GetValueByName(std::u16string_view key) const { return GetValue(KeyFromText(key).Get()); }

TRkPtr<IRkObject> CRkDict::GetValue(const IRkObject* key) const { return const_cast<IRkObject*>(Peek(key)); }

void CRkDict::SetValueByName(std::u16string_view key, TRkPtr<IRkObject> value) {
    SetValue(KeyFromText(key), std::move(value));
}

// Looks for the key first, which keeps it unique, then replaces the value, inserts in order or
// appends. When distinct keys are added to an empty sorted dictionary and no positions are read,
// the first 64 go in place and the 65th starts the tail. Adding the 81st finds 16 tail pairs and
// builds the index.
void CRkDict::SetValue(TRkPtr<IRkObject> key, TRkPtr<IRkObject> value) {
    const int32_t found = Locate(key.Get());
    if (found >= 0) {
        m_pairs[size_t(found)].value = value;
        return;
    }
    // A small sorted dictionary takes the pair in place; a larger one appends
    // it to the tail, where a later Normalize sorts it in.
    constexpr size_t kInPlaceLimit = 64;
    // Room is made before key and value are moved, so running out of memory here leaves the
    // dictionary as it was.
    MakeRoom(int64_t(m_pairs.size()) + 1);
    // The key pointer is moved into the pair below, so its address is kept for the search and for
    // the index.
    const IRkObject* added = key.Get();
    // Inserting in place is allowed only without a tail; otherwise the new pair would shift tail
    // positions that the index may hold.
    if (m_sorted && m_sortedCount == m_pairs.size() && m_pairs.size() < kInPlaceLimit) {
        const size_t at = LowerBound(added);
        m_pairs.insert(m_pairs.begin() + std::ptrdiff_t(at), Pair{std::move(key), std::move(value)});
        ++m_sortedCount;
        return;
    }
    m_pairs.push_back(Pair{std::move(key), std::move(value)});
    // An existing index must learn the new position, or FindInTail would report this key as
    // absent. If that fails, the index is dropped and a later lookup can rebuild it.
    if (m_tailIndexed) {
        try {
            m_tailIndex.emplace(added, int32_t(m_pairs.size() - 1));
        } catch (const std::bad_alloc&) {
            DropTailIndex();
        }
    }
}

bool CRkDict::ContainsKey(const IRkObject* key) const { return Locate(key) >= 0; }

void CRkDict::RemoveKey(const IRkObject* key) {
    // The pair goes from the sorted part or from the tail; either way the
    // rest keeps its order and the tail stays a tail.
    const int32_t found = Locate(key);
    if (found < 0)
        return;
    // Key and value die after the gap is closed.
    Pair removed = std::move(m_pairs[size_t(found)]);
    m_pairs.erase(m_pairs.begin() + found);
    // The boundary moves down with the pairs. Were it left alone, the first tail pair would be
    // counted as sorted and the binary search could miss keys.
    if (size_t(found) < m_sortedCount)
        --m_sortedCount;
    // Pairs behind the gap moved down by one, so their indexed positions no longer hold.
    DropTailIndex();
}

void CRkDict::RemoveAll() {
    // The pairs are moved to a local that is destroyed on return, after the count and index are
    // reset. The reserved storage goes with them; the sorted flag stays as it was.
    decltype(m_pairs) removed;
    removed.swap(m_pairs);
    m_sortedCount = 0;
    DropTailIndex();
}

namespace {

// Copies the selected halves of the pairs into a vector of their own, so changing the dictionary
// later does not disturb a running enumeration. Callers normalize first, because select reads
// positions directly.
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
    Normalize();
    return SnapshotOf(GetCount(), [this](int32_t i) { return m_pairs[size_t(i)].key; });
}

TRkPtr<IEnumeration> CRkDict::GetValues() const {
    Normalize();
    return SnapshotOf(GetCount(), [this](int32_t i) { return m_pairs[size_t(i)].value; });
}

int32_t CRkDict::GetCount() const { return int32_t(m_pairs.size()); }

int32_t CRkDict::IndexOfKey(const IRkObject* key) const {
    // Locate would find a key in the tail too, but at its position before merging, which would not
    // match GetKeyAt.
    Normalize();
    return Locate(key);
}

TRkPtr<IRkObject> CRkDict::GetKeyAt(int32_t index) const { return PairAt(index).key; }

TRkPtr<IRkObject> CRkDict::GetValueAt(int32_t index) const { return PairAt(index).value; }

TRkPtr<CRkDict> CRkDict::Clone() const {
    // Merging first leaves a sorted copy without a tail. The tail index is not copied: the copy
    // starts without one and builds it when a lookup needs it.
    Normalize();
    TRkPtr<CRkDict> copy = RkAdopt(new (std::nothrow) CRkDict(GetCount(), m_growStep));
    UAlloc::TranslateBadAlloc([&] { copy->m_pairs = m_pairs; });
    copy->m_sorted = m_sorted;
    copy->m_sortedCount = m_sortedCount;
    return copy;
}

// Returns a bare pointer without adding a reference, so it is good only while the dictionary or
// someone else holds the value.
const IRkObject* CRkDict::Peek(const IRkObject* key) const {
    const int32_t found = Locate(key);
    return found >= 0 ? m_pairs[size_t(found)].value.Get() : nullptr;
}

// The cast gives null for an absent key, a stored null and a value of another class alike, so the
// point, identifier and colour getters need one test for all three.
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
// The scalar setters store text made from the value. GetLong and its siblings convert it back on
// each read.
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
    // Puts other into entry order before its pairs are read by position.
    other->Normalize();
    for (size_t i = 0; i < other->m_pairs.size(); ++i) {
        // The pair is copied so that key and value stay referenced during SetValue, even if
        // releasing a replaced value here changes other. For the same reason the loop reads the
        // size anew each time.
        const Pair pair = other->m_pairs[i];
        SetValue(pair.key, pair.value);
    }
}
