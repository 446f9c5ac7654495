/*
 * Tests a dictionary of object keys and object values whose typed setters store text and whose
 * typed getters parse it back. Keys are matched by identity, and names work as keys because equal
 * text yields one interned string object. Pairs are kept in order of key address, or in insertion
 * order once sorting is turned off, and the tests check lookups, positions, growth, merging and
 * cloning in both modes. Tests on the shared fixture also check that no counted object outlives
 * them.
 */
#include "framework/containers/dict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/containers/vector.h"
#include "support/counted_object.h"

namespace {

// Runs its leak check in TearDown, after the test body's locals are gone, so any counted object
// still alive then was kept by a reference that was not released.
class DictTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(m_live.Leaked(), 0); }
    CLiveObjectCheck m_live;
};

// A derived dictionary, standing in for the preference and look kinds.
class CDerivedDict final : public CRkDict {
public:
    static TRkPtr<CDerivedDict> Create() { return RkAdopt(new (std::nothrow) CDerivedDict()); }
};

// Interning makes a fresh call with the same text return the same object, so tests can build a key
// on the spot to find a pair stored earlier.
TRkPtr<CRkString> Key(const char16_t* text) { return CRkString::FromText(text); }

// Returns a marker text when the value is missing or not a string, so a comparison fails readably
// instead of following a null pointer.
std::u16string StoredText(const CRkDict& dict, const char16_t* key) {
    const TRkPtr<CRkString> text = RkCast<CRkString>(dict.GetValueByName(key));
    return text ? std::u16string(text->View()) : u"<not a string>";
}

// Cuts each unit to one byte, which is enough for the ASCII forms compared here and lets a failure
// print as plain text.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Text forms worked out by python3 ("%.18g" % value, "%08x" etc.); floats
// of points are widened to double before formatting.
TEST(DictTextForms, EachSetterStoresItsExactText) {
    RkGuid guid;
    guid.data1 = 0x12345678;
    guid.data2 = 0x9ABC;
    guid.data3 = 0xDEF0;
    const uint8_t tail[8] = {1, 2, 3, 4, 0xA5, 0xB6, 0xC7, 0xD8};
    std::memcpy(guid.data4, tail, 8);
    // The setters are lambdas without captures so that they convert to plain function pointers;
    // that is why the guid is handed in as an argument. An opaque colour drops its alpha, while
    // any other puts it last: 0x80FF0000 becomes #ff000080.
    const struct {
        const char* why;
        void (*set)(CRkDict&, const RkGuid&);
        const char16_t* want;
    } kCases[] = {
        {"long", [](CRkDict& d, const RkGuid&) { d.SetLongByName(u"k", 255); }, u"255"},
        {"negative long", [](CRkDict& d, const RkGuid&) { d.SetLongByName(u"k", -2147483647 - 1); }, u"-2147483648"},
        {"double", [](CRkDict& d, const RkGuid&) { d.SetDoubleByName(u"k", 0.1); }, u"0.100000000000000006"},
        {"short double", [](CRkDict& d, const RkGuid&) { d.SetDoubleByName(u"k", 2.5); }, u"2.5"},
        {"large double", [](CRkDict& d, const RkGuid&) { d.SetDoubleByName(u"k", 1e300); }, u"1.00000000000000005e+300"},
        {"true", [](CRkDict& d, const RkGuid&) { d.SetBoolByName(u"k", true); }, u"true"},
        {"false", [](CRkDict& d, const RkGuid&) { d.SetBoolByName(u"k", false); }, u"false"},
        {"point", [](CRkDict& d, const RkGuid&) { d.SetPointByName(u"k", {0.1f, -3.25f}); },
         u"0.100000001490116119 -3.25"},
        {"opaque colour", [](CRkDict& d, const RkGuid&) { d.SetColorByName(u"k", 0xFF102030); }, u"#102030"},
        {"translucent colour", [](CRkDict& d, const RkGuid&) { d.SetColorByName(u"k", 0x80FF0000); }, u"#ff000080"},
        {"guid", [](CRkDict& d, const RkGuid& g) { d.SetGUIDByName(u"k", g); },
         u"{12345678-9abc-def0-01020304a5b6c7d8}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CRkDict> dict = CRkDict::Create();
        c.set(*dict, guid);
        EXPECT_EQ(Narrow(StoredText(*dict, u"k")), Narrow(c.want));
    }
}

// Exact equality is fair here: 17 significant digits are enough to restore any double, the text
// carries 18, and a float widens to double without loss.
TEST(DictTextForms, ReadersTurnTheTextBack) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetBoolByName(u"flag", true);
    // The stored text is the word true, not a digit, and reading it as a long must still give 1.
    EXPECT_EQ(dict->GetLongByName(u"flag"), 1);
    EXPECT_TRUE(dict->GetBoolByName(u"flag"));
    dict->SetBoolByName(u"flag", false);
    EXPECT_EQ(dict->GetLongByName(u"flag"), 0);
    dict->SetLongByName(u"n", 255);
    EXPECT_EQ(dict->GetDoubleByName(u"n"), 255.0);
    dict->SetDoubleByName(u"d", 0.1);
    EXPECT_EQ(dict->GetDoubleByName(u"d"), 0.1);
    dict->SetPointByName(u"p", {0.1f, -3.25f});
    EXPECT_EQ(dict->GetPointByName(u"p").x, 0.1f);
    EXPECT_EQ(dict->GetPointByName(u"p").y, -3.25f);
    for (uint32_t colour : {0xFF102030u, 0x80FF0000u, 0x00000000u}) {
        SCOPED_TRACE(colour);
        dict->SetColorByName(u"c", colour);
        EXPECT_EQ(dict->GetColorByName(u"c"), colour);
    }
    // Fields not set here keep their default value, and memcmp compares them along with the
    // others.
    RkGuid guid;
    guid.data1 = 0xCAFEF00D;
    guid.data3 = 7;
    guid.data4[7] = 0x99;
    dict->SetGUIDByName(u"g", guid);
    const RkGuid back = dict->GetGUIDByName(u"g");
    EXPECT_EQ(std::memcmp(&back, &guid, sizeof guid), 0);
}

// Compares pointers, not text: the stored value must be the very object that the string class
// hands out for that text.
TEST(DictTextForms, StoredTextIsTheSharedInternedString) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetBoolByName(u"flag", true);
    EXPECT_EQ(dict->GetValueByName(u"flag").Get(), CRkString::GetTrue().Get());
    dict->SetLongByName(u"n", 42);
    EXPECT_EQ(dict->GetValueByName(u"n").Get(), CRkString::FromText(u"42").Get());
}

// One result from each typed getter for a single key, so that the absent, null and wrong-type
// cases can share one set of expectations.
struct Defaults {
    bool valueNull, stringNull;
    int32_t longValue;
    double doubleValue;
    bool boolValue;
    FPoint point;
    RkGuid guid;
    uint32_t colour;
};

Defaults ReadAll(const CRkDict& dict, const IRkObject* key) {
    return {!dict.GetValue(key), !dict.GetString(key), dict.GetLong(key), dict.GetDouble(key), dict.GetBool(key),
            dict.GetPoint(key), dict.GetGUID(key), dict.GetColor(key)};
}

// The caller says whether the string should be null, because a missing value gives null but a
// value of another kind gives an empty string. The default colour is 0x00FFFFFF, white with no
// alpha, which no opaque colour can be mistaken for.
void ExpectAbsentDefaults(const Defaults& read, bool stringNull) {
    EXPECT_EQ(read.stringNull, stringNull);
    EXPECT_EQ(read.longValue, 0);
    EXPECT_EQ(read.doubleValue, 0.0);
    EXPECT_FALSE(read.boolValue);
    EXPECT_EQ(read.point.x, 0.0f);
    EXPECT_EQ(read.point.y, 0.0f);
    const RkGuid zero;
    EXPECT_EQ(std::memcmp(&read.guid, &zero, sizeof zero), 0);
    EXPECT_EQ(read.colour, 0x00FFFFFFu);
}

using DictDefaults = DictTest;

TEST_F(DictDefaults, AbsentKeysReadAsTheDefaults) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    // Another pair is present, so the lookup has to reject a key and not merely find the
    // dictionary empty.
    dict->SetLongByName(u"present", 5);
    const Defaults read = ReadAll(*dict, Key(u"absent").Get());
    EXPECT_TRUE(read.valueNull);
    ExpectAbsentDefaults(read, true);
    EXPECT_FALSE(dict->ContainsKey(Key(u"absent").Get()));
}

TEST_F(DictDefaults, AStoredNullReadsLikeAnAbsentKey) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetValueByName(u"empty slot", nullptr);
    // ContainsKey is what tells a stored null from an absent key, since the getters answer alike
    // for both.
    EXPECT_TRUE(dict->ContainsKey(Key(u"empty slot").Get()));
    ExpectAbsentDefaults(ReadAll(*dict, Key(u"empty slot").Get()), true);
}

TEST_F(DictDefaults, ANestedDictionaryReadsAsDefaultsAndAnEmptyString) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetObjectByName(u"nested", CRkDict::Create());
    const Defaults read = ReadAll(*dict, Key(u"nested").Get());
    EXPECT_FALSE(read.valueNull);
    ExpectAbsentDefaults(read, false);
    EXPECT_EQ(dict->GetStringByName(u"nested").Get(), CRkString::GetEmpty().Get());
}

// An empty string is a present value, and its colour differs from the absent default in alpha
// alone: 0xFFFFFFFF against 0x00FFFFFF.
TEST_F(DictDefaults, AnEmptyStringReadsAsOpaqueWhite) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetObjectByName(u"c", CRkString::GetEmpty());
    EXPECT_EQ(dict->GetColorByName(u"c"), 0xFFFFFFFFu);
}

using DictKeys = DictTest;

TEST_F(DictKeys, SettingAKeyTwiceKeepsOnePairWithTheSecondValue) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    TRkPtr<CCountedObject> first = CCountedObject::Create(1);
    // Stored by name here and replaced through a key object below, so both routes must reach the
    // same pair.
    dict->SetValueByName(u"k", first);
    dict->SetValue(Key(u"k"), CCountedObject::Create(2));
    EXPECT_EQ(dict->GetCount(), 1);
    EXPECT_EQ(first->GetRefCount(), 1u);  // released by the replacement
    EXPECT_EQ(dynamic_cast<CCountedObject&>(*dict->GetValueByName(u"k")).GetTag(), 2);
}

TEST_F(DictKeys, TextAndKeyObjectAddressTheSamePair) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    std::u16string text = u"Shadow";
    text += u"Color";  // a different buffer with equal units
    dict->SetLongByName(text, 3);
    EXPECT_EQ(dict->GetLong(Key(u"ShadowColor").Get()), 3);
    EXPECT_EQ(dict->GetKeyAt(0).Get(), Key(u"ShadowColor").Get());
}

TEST_F(DictKeys, IndexAccessChecksItsBounds) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetLongByName(u"a", 1);
    dict->SetLongByName(u"b", 2);
    EXPECT_THROW(dict->GetKeyAt(2), EArrayIndexOutOfBounds);
    EXPECT_THROW(dict->GetValueAt(-1), EArrayIndexOutOfBounds);
    EXPECT_THROW(dict->SwapEntries(0, 2), EArrayIndexOutOfBounds);
    EXPECT_THROW(dict->SwapEntries(-1, 0), EArrayIndexOutOfBounds);
    EXPECT_TRUE(dict->IsSorted());  // a refused swap changes nothing
    EXPECT_EQ(dict->IndexOfKey(Key(u"absent").Get()), -1);
    // Which of the two keys comes first depends on their addresses, so the position is looked up,
    // not assumed.
    EXPECT_EQ(dict->GetKeyAt(dict->IndexOfKey(Key(u"b").Get())).Get(), Key(u"b").Get());
}

TEST_F(DictKeys, RemoveKeyReleasesAndIgnoresAbsentKeys) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetValueByName(u"a", CCountedObject::Create(1));
    dict->SetValueByName(u"b", CCountedObject::Create(2));
    dict->RemoveKey(Key(u"absent").Get());
    EXPECT_EQ(dict->GetCount(), 2);
    dict->RemoveKey(Key(u"a").Get());
    EXPECT_EQ(dict->GetCount(), 1);
    // Leaked counts the objects alive at this moment; the one left is the value still stored under
    // b.
    EXPECT_EQ(m_live.Leaked(), 1);
    EXPECT_FALSE(dict->ContainsKey(Key(u"a").Get()));
    dict->RemoveAll();
    EXPECT_EQ(dict->GetCount(), 0);
    // Removing everything also gives up the storage, where removing one key only lowers the count.
    EXPECT_EQ(dict->GetCapacity(), 0);
}

// A key need not be a string. The count of 1 after the dictionary is gone shows that it released
// its own reference to the key.
TEST_F(DictKeys, UniqueNamesAndOtherObjectsServeAsKeys) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    TRkPtr<CCountedObject> key = CCountedObject::Create(1);
    dict->SetLong(key, 9);
    EXPECT_EQ(dict->GetLong(key.Get()), 9);
    dict.Reset();
    EXPECT_EQ(key->GetRefCount(), 1u);
}

// Each enumeration must hold its own references, because RemoveAll drops the dictionary's before
// the first Next.
TEST_F(DictKeys, KeyAndValueSnapshotsIgnoreLaterChanges) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetValueByName(u"a", CCountedObject::Create(1));
    TRkPtr<IEnumeration> keys = dict->GetKeys();
    TRkPtr<IEnumeration> values = dict->GetValues();
    dict->RemoveAll();
    dict->SetLongByName(u"b", 2);
    EXPECT_EQ(keys->Next().Get(), Key(u"a").Get());
    EXPECT_FALSE(keys->HasMoreElements());
    EXPECT_EQ(dynamic_cast<CCountedObject&>(*values->Next()).GetTag(), 1);
    EXPECT_FALSE(values->HasMoreElements());
}

// Many keys in a random order, to exercise the search both ways.
std::vector<TRkPtr<CRkString>> ShuffledKeys(int32_t count, uint32_t seed) {
    // The seed fixes the shuffle, but the addresses that decide sorted order can still differ from
    // run to run.
    std::vector<TRkPtr<CRkString>> keys;
    for (int32_t i = 0; i < count; ++i)
        keys.push_back(CRkString::FromUtf8("DictOrderKey" + std::to_string(i)));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
    return keys;
}

// Returns bare pointers, which are good for comparing only while the dictionary or the caller's
// key list keeps the keys alive.
std::vector<const IRkObject*> KeysInEntryOrder(const CRkDict& dict) {
    std::vector<const IRkObject*> keys;
    for (int32_t i = 0; i < dict.GetCount(); ++i)
        keys.push_back(dict.GetKeyAt(i).Get());
    return keys;
}

using DictOrder = DictTest;

TEST_F(DictOrder, SortedPairsAscendByKeyAddressAndAreAllFound) {
    const auto keys = ShuffledKeys(40, 7);
    TRkPtr<CRkDict> dict = CRkDict::Create();
    // Each key gets its own index as value, so a search that lands on a neighbouring pair shows up
    // as a wrong number.
    for (size_t i = 0; i < keys.size(); ++i)
        dict->SetLong(keys[i], int32_t(i));
    const auto order = KeysInEntryOrder(*dict);
    // std::less gives a total order even for pointers to unrelated objects, which the built-in
    // comparison does not promise.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), std::less<const IRkObject*>()));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(dict->GetLong(keys[i].Get()), int32_t(i));
    EXPECT_EQ(dict->GetCount(), 40);
    EXPECT_EQ(dict->GetCapacity(), 64);  // doubling in whole steps of 4: 4, 8, 16, 32, 64
}

TEST_F(DictOrder, UnsortedFromTheStartKeepsInsertionOrder) {
    const auto keys = ShuffledKeys(12, 3);
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetSorted(false);
    for (const auto& key : keys)
        dict->SetLong(key, 1);
    const auto order = KeysInEntryOrder(*dict);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(order[i], keys[i].Get());
}

// The second round of sets must replace and not add. A binary search over pairs still in insertion
// order would miss keys and push the count past 25.
TEST_F(DictOrder, SortingAgainAfterUnsortedInsertionsKeepsKeysUnique) {
    const auto keys = ShuffledKeys(25, 11);
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetSorted(false);
    for (const auto& key : keys)
        dict->SetLong(key, 1);
    dict->SetSorted(true);
    for (const auto& key : keys)
        dict->SetLong(key, 2);
    EXPECT_EQ(dict->GetCount(), 25);
    for (const auto& key : keys)
        EXPECT_EQ(dict->GetLong(key.Get()), 2);
}

// Swapping the first and last of nine pairs breaks address order, so the dictionary must report
// itself unsorted and find keys without relying on order. Setting every key again would raise the
// count if any lookup missed.
TEST_F(DictOrder, SwappingLeavesEveryKeyFindable) {
    const auto keys = ShuffledKeys(9, 5);
    TRkPtr<CRkDict> dict = CRkDict::Create();
    for (const auto& key : keys)
        dict->SetLong(key, 1);
    const IRkObject* firstKey = dict->GetKeyAt(0).Get();
    dict->SwapEntries(0, 8);
    EXPECT_EQ(dict->GetKeyAt(8).Get(), firstKey);
    EXPECT_FALSE(dict->IsSorted());
    for (const auto& key : keys)
        dict->SetLong(key, 3);
    EXPECT_EQ(dict->GetCount(), 9);
}

using DictGrowth = DictTest;

// A fixed step would copy the whole array every few pairs, which makes
// building a large dictionary quadratic.
TEST_F(DictGrowth, CapacityDoublesInWholeSteps) {
    const auto keys = ShuffledKeys(10000, 17);
    TRkPtr<CRkDict> dict = CRkDict::Create();
    std::vector<int32_t> capacities;
    for (const auto& key : keys) {
        dict->SetBool(key, true);
        // Notes a capacity only when it changes, so the list holds one entry for each growth.
        if (capacities.empty() || capacities.back() != dict->GetCapacity())
            capacities.push_back(dict->GetCapacity());
    }
    // 4, 8, 16, ..., 16384: log2(16384 / 4) + 1 sizes.
    EXPECT_EQ(capacities.size(), 13u);
    for (int32_t capacity : capacities)
        EXPECT_EQ(capacity % 4, 0) << capacity;
    EXPECT_EQ(capacities.back(), 16384);
}

// Random operations on a large dictionary against std::map (sorted: address
// order) or a vector in insertion order (unsorted). Past a few dozen pairs
// new pairs wait in a tail that any positional access merges in, so the
// operations interleave lookups, insertions, removals and positional reads.
class DictModel : public DictTest, public ::testing::WithParamInterface<bool> {};

// Applies the same random operation to the dictionary and to a simple vector model, then compares
// them. Of 1000 draws, 600 set a value, 250 look one up, 145 remove, 3 read by position and 2
// clone, so in 20000 steps only about 60 are positional reads. The step number in each message
// locates a failure, and the fixed seed repeats the sequence of operations.
TEST_P(DictModel, AgreesWithAStandardContainerUnderRandomOperations) {
    const bool sorted = GetParam();
    const auto keys = ShuffledKeys(3000, 23);
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetSorted(sorted);
    // Kept in the order the dictionary should show, so an index into the model is also the
    // expected entry position.
    std::vector<std::pair<const IRkObject*, int32_t>> model;  // entry order
    const auto modelFind = [&model](const IRkObject* key) {
        return std::find_if(model.begin(), model.end(), [key](const auto& p) { return p.first == key; });
    };
    std::mt19937 random(29);
    for (int step = 0; step < 20000; ++step) {
        const auto& key = keys[random() % keys.size()];
        // Positional reads are rare, so the tail grows past its index threshold.
        const uint32_t op = random() % 1000;
        if (op < 600) {
            const int32_t value = int32_t(random() % 1000);
            dict->SetLong(key, value);
            const auto it = modelFind(key.Get());
            if (it != model.end()) {
                it->second = value;
            } else if (sorted) {
                // A new key goes in at its address position in the sorted run; in the unsorted run
                // it goes to the end. An existing key keeps its place in both.
                const auto at = std::lower_bound(model.begin(), model.end(), key.Get(),
                                                 [](const auto& p, const IRkObject* k) {
                                                     return std::less<const IRkObject*>()(p.first, k);
                                                 });
                model.insert(at, {key.Get(), value});
            } else {
                model.push_back({key.Get(), value});
            }
        } else if (op < 850) {
            const auto it = modelFind(key.Get());
            ASSERT_EQ(dict->ContainsKey(key.Get()), it != model.end()) << step;
            if (it != model.end()) {
                ASSERT_EQ(dict->GetLong(key.Get()), it->second) << step;
            }
        } else if (op < 995) {
            // Called whether or not the key is present, so removing an absent key is covered too.
            dict->RemoveKey(key.Get());
            const auto it = modelFind(key.Get());
            if (it != model.end())
                model.erase(it);
        } else if (op < 998) {
            ASSERT_EQ(dict->GetCount(), int32_t(model.size())) << step;
            // An empty model has no position to pick, and the remainder by its size would divide
            // by zero.
            if (model.empty())
                continue;
            const size_t at = random() % model.size();
            ASSERT_EQ(dict->GetKeyAt(int32_t(at)).Get(), model[at].first) << step;
            ASSERT_EQ(dict->IndexOfKey(model[at].first), int32_t(at)) << step;
        } else {
            // The clone is taken before the source's positions are read, so it can meet pairs that
            // still wait in the tail.
            TRkPtr<CRkDict> copy = dict->Clone();
            ASSERT_EQ(KeysInEntryOrder(*copy), KeysInEntryOrder(*dict)) << step;
        }
    }
    ASSERT_EQ(dict->GetCount(), int32_t(model.size()));
    // A last full pass checks every position and value, since the loop only sampled them.
    for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(dict->GetKeyAt(int32_t(i)).Get(), model[i].first);
        ASSERT_EQ(dict->GetLong(model[i].first), model[i].second);
    }
}

// Runs the model test once unsorted and once sorted.
INSTANTIATE_TEST_SUITE_P(SortedAndUnsorted, DictModel, ::testing::Bool());

// Pairs added to a large dictionary and then merged or enumerated come out in
// address order, and each key exactly once.
TEST_F(DictOrder, LargeDictionariesEnumerateInAddressOrder) {
    const auto keys = ShuffledKeys(2000, 31);
    TRkPtr<CRkDict> dict = CRkDict::Create();
    for (const auto& key : keys)
        dict->SetLong(key, 1);
    TRkPtr<CRkDict> merged = CRkDict::Create();
    // An unsorted target records the order in which Merge hands pairs over, which a sorted one
    // would hide.
    merged->SetSorted(false);
    merged->Merge(dict.Get());
    std::vector<const IRkObject*> enumerated;
    for (TRkPtr<IEnumeration> e = dict->GetKeys(); e->HasMoreElements();)
        enumerated.push_back(e->Next().Get());
    std::vector<const IRkObject*> want;
    for (const auto& key : keys)
        want.push_back(key.Get());
    std::sort(want.begin(), want.end(), std::less<const IRkObject*>());
    EXPECT_EQ(enumerated, want);
    EXPECT_EQ(KeysInEntryOrder(*merged), want) << "merge follows the other's entry order";
}

using DictMergeAndClone = DictTest;

TEST_F(DictMergeAndClone, MergeSharesValuesAndTheOtherWins) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetLongByName(u"only here", 1);
    dict->SetLongByName(u"both", 1);
    TRkPtr<CRkDict> other = CRkDict::Create();
    other->SetLongByName(u"both", 2);
    TRkPtr<CCountedObject> shared = CCountedObject::Create(4);
    other->SetObjectByName(u"object", shared);
    dict->Merge(other.Get());
    // Three pairs: one from each side and the shared key, which is counted once and takes the
    // other's value.
    EXPECT_EQ(dict->GetCount(), 3);
    EXPECT_EQ(dict->GetLongByName(u"only here"), 1);
    EXPECT_EQ(dict->GetLongByName(u"both"), 2);
    // The same object, not a copy, is now held by both dictionaries.
    EXPECT_EQ(dict->GetValueByName(u"object").Get(), shared.Get());
    EXPECT_EQ(other->GetCount(), 2);
}

TEST_F(DictMergeAndClone, MergingNullOrItselfChangesNothing) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    dict->SetLongByName(u"a", 1);
    dict->Merge(nullptr);
    dict->Merge(dict.Get());
    EXPECT_EQ(dict->GetCount(), 1);
    EXPECT_EQ(dict->GetLongByName(u"a"), 1);
}

// Merging replaces the target's holder value, which is the last reference to the dictionary being
// read. Merge has to keep that dictionary alive itself until x and y are copied.
TEST_F(DictMergeAndClone, MergingADictionaryHeldOnlyByTheTargetIsSafe) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    // A bare pointer on purpose: a counted one would keep the nested dictionary alive and the case
    // would not arise.
    CRkDict* other = nullptr;
    {
        TRkPtr<CRkDict> nested = CRkDict::Create();
        nested->SetSorted(false);  // "holder" is merged first
        nested->SetLongByName(u"holder", 1);
        nested->SetLongByName(u"x", 2);
        nested->SetLongByName(u"y", 3);
        other = nested.Get();
        dict->SetObjectByName(u"holder", nested);
    }
    // The first pair replaces the only reference to other.
    dict->Merge(other);
    EXPECT_EQ(dict->GetCount(), 3);
    EXPECT_EQ(dict->GetLongByName(u"holder"), 1);
    EXPECT_EQ(dict->GetLongByName(u"x"), 2);
    EXPECT_EQ(dict->GetLongByName(u"y"), 3);
}

// The clone takes over the sorted flag, the entry order and the value objects, but not the derived
// type. Setting a key in the copy swaps only the copy's reference, so the source still reads 1.
TEST_F(DictMergeAndClone, ACloneOfADerivedDictionaryIsAPlainOneSharingValues) {
    TRkPtr<CDerivedDict> source = CDerivedDict::Create();
    source->SetSorted(false);
    TRkPtr<CCountedObject> value = CCountedObject::Create(6);
    source->SetObjectByName(u"z", value);
    source->SetLongByName(u"a", 1);
    TRkPtr<CRkDict> copy = source->Clone();
    EXPECT_EQ(dynamic_cast<CDerivedDict*>(copy.Get()), nullptr);
    EXPECT_FALSE(copy->IsSorted());
    EXPECT_EQ(copy->GetValueByName(u"z").Get(), value.Get());
    EXPECT_EQ(KeysInEntryOrder(*copy), KeysInEntryOrder(*source));
    copy->SetLongByName(u"a", 2);
    EXPECT_EQ(source->GetLongByName(u"a"), 1);
}

// Five pairs outgrow the first step of 4, so the source holds 8, and a clone that rounds 5 up to a
// multiple of 4 also gets 8. An empty source leads to no storage at all.
TEST_F(DictMergeAndClone, ACloneReservesItsCountInWholeSteps) {
    TRkPtr<CRkDict> source = CRkDict::Create();
    for (const char16_t* key : {u"a", u"b", u"c", u"d", u"e"})
        source->SetBoolByName(key, true);
    EXPECT_EQ(source->GetCapacity(), 8);
    EXPECT_EQ(source->Clone()->GetCapacity(), 8);
    EXPECT_EQ(CRkDict::Create()->Clone()->GetCapacity(), 0);
}

}  // namespace
