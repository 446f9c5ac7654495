/*
 * Exercises the growable object list CVector, and the generic list bodies of CProtoVector, through
 * indexing, growth, copying, sorting, enumeration and release of entries. Most tests fill a list
 * with counted objects that carry an integer tag, act on it, and compare the tags read back. They
 * share one fixture, under an alias for each group, which also fails a test that leaves a counted
 * object alive. The lifetime tests add objects whose destructors write to a log or change the
 * list, which makes the moment and order of each release visible.
 */
#include "framework/containers/vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "support/counted_object.h"

namespace {

// A counted object with a chosen string form, for the default sort and for
// showing that equal string forms are not equal entries.
class CNamedObject final : public CCountedObject {
public:
    // A failed allocation gives null here instead of throwing. The returned pointer takes over the
    // object's first reference, so the caller is the only owner.
    static TRkPtr<CNamedObject> Create(const char16_t* name, int32_t tag = 0) {
        return RkAdopt(new (std::nothrow) CNamedObject(name, tag));
    }
    // The default sort compares this text, while the tag tells apart entries whose text is equal.
    TRkPtr<CRkString> AsString() const override { return m_name; }

private:
    CNamedObject(const char16_t* name, int32_t tag) : CCountedObject(tag), m_name(CRkString::FromText(name)) {}
    TRkPtr<CRkString> m_name;
};

// The cast of a null pointer is null, so a null entry and an object that is not counted both give
// -1. Tags used in the tests are therefore never negative.
int32_t TagOf(const TRkPtr<IRkObject>& object) {
    const auto* counted = dynamic_cast<const CCountedObject*>(object.Get());
    return counted ? counted->GetTag() : -1;
}

// The tags of every entry, -1 for a null entry.
std::vector<int32_t> TagsOf(const IVector& vector) {
    // Reads only through GetCount and GetAt, so it serves any IVector, CPlainList included, and
    // the references GetAt returns are gone again after each step.
    std::vector<int32_t> tags;
    for (int32_t i = 0; i < vector.GetCount(); ++i)
        tags.push_back(TagOf(vector.GetAt(i)));
    return tags;
}

// The vector ends up as the only owner of its entries, so removing one destroys it. Tests that
// count destroyed or live objects depend on this.
TRkPtr<IVector> VectorOfTags(std::initializer_list<int32_t> tags) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    for (int32_t tag : tags)
        vector->Append(CCountedObject::Create(tag));
    return vector;
}

// The cast to a reference throws std::bad_cast if the list is not a CVector, so using this on the
// result of Copy also checks its type.
int32_t CapacityOf(const TRkPtr<IVector>& vector) { return dynamic_cast<const CVector&>(*vector).GetCapacity(); }

// Every test ends with no counted object alive.
class VectorTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone, so whatever is still alive was leaked.
    // Within a test body the same figure serves as the number of counted objects now alive.
    void TearDown() override { EXPECT_EQ(m_live.Leaked(), 0); }
    CLiveObjectCheck m_live;
};

using VectorCreation = VectorTest;

TEST_F(VectorCreation, EmptyVectorReservesFourAndHoldsNothing) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    EXPECT_EQ(vector->GetCount(), 0);
    EXPECT_TRUE(vector->IsEmpty());
    EXPECT_EQ(CapacityOf(vector), 4);
}

TEST_F(VectorCreation, ReservesTheLargerOfCapacityAndGrowStep) {
    // The grow step acts as a lower bound, so a negative capacity is accepted: -5 with step 3
    // reserves 3.
    constexpr struct { int32_t capacity, growStep, want; } kCases[] = {
        {0, 4, 4}, {10, 4, 10}, {2, 4, 4}, {0, 1, 1}, {-5, 3, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.capacity << ", " << c.growStep);
        TRkPtr<IVector> vector = CVector::Create(c.capacity, c.growStep);
        EXPECT_EQ(CapacityOf(vector), c.want);
        EXPECT_EQ(vector->GetCount(), 0);
    }
}

TEST_F(VectorCreation, GrowStepBelowOneIsRefused) {
    EXPECT_THROW(CVector::Create(4, 0), EBadParam);
    EXPECT_THROW(CVector::Create(4, -1), EBadParam);
}

TEST_F(VectorCreation, CreateWithObjectHoldsOneReference) {
    TRkPtr<CCountedObject> object = CCountedObject::Create(3);
    TRkPtr<IVector> vector = CVector::CreateWithObject(object);
    ASSERT_EQ(vector->GetCount(), 1);
    EXPECT_EQ(vector->GetAt(0).Get(), object.Get());
    // One reference is the test's own and one the vector's; after the vector goes, only the test's
    // is left.
    EXPECT_EQ(object->GetRefCount(), 2u);
    vector.Reset();
    EXPECT_EQ(object->GetRefCount(), 1u);
}

using VectorIndexing = VectorTest;

TEST_F(VectorIndexing, EveryOutOfRangeIndexThrowsAndChangesNothing) {
    // Each case gets a new vector of two entries. Index 2 is thus the first bad one for reading,
    // writing, removing and swapping, but for InsertAt it would append, so the first bad one there
    // is 3.
    const struct {
        const char* why;
        std::function<void(IVector&)> call;
    } kCases[] = {
        {"GetAt(-1)", [](IVector& v) { v.GetAt(-1); }},
        {"GetAt(count)", [](IVector& v) { v.GetAt(2); }},
        {"SetAt(count)", [](IVector& v) { v.SetAt(CCountedObject::Create(9), 2); }},
        {"SetAt(-1)", [](IVector& v) { v.SetAt(nullptr, -1); }},
        {"RemoveAt(count)", [](IVector& v) { v.RemoveAt(2); }},
        {"RemoveAt(-1)", [](IVector& v) { v.RemoveAt(-1); }},
        {"InsertAt(count + 1)", [](IVector& v) { v.InsertAt(CCountedObject::Create(9), 3); }},
        {"InsertAt(-1)", [](IVector& v) { v.InsertAt(nullptr, -1); }},
        {"Swap(0, count)", [](IVector& v) { v.Swap(0, 2); }},
        {"Swap(count, 0)", [](IVector& v) { v.Swap(2, 0); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<IVector> vector = VectorOfTags({1, 2});
        // Written as try and catch because the error code is checked as well as the type.
        try {
            c.call(*vector);
            ADD_FAILURE() << "no exception";
        } catch (const EArrayIndexOutOfBounds& error) {
            EXPECT_EQ(error.GetCode(), 0x80041410u);
        }
        // A rejected call must leave the entries as they were, which shows that the index is
        // checked before anything is moved.
        EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1, 2}));
    }
}

TEST_F(VectorIndexing, FirstAndLastOfAnEmptyVectorThrow) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    EXPECT_THROW(vector->GetFirst(), EArrayIndexOutOfBounds);
    EXPECT_THROW(vector->GetLast(), EArrayIndexOutOfBounds);
    vector = VectorOfTags({4, 5, 6});
    EXPECT_EQ(TagOf(vector->GetFirst()), 4);
    EXPECT_EQ(TagOf(vector->GetLast()), 6);
}

using VectorEntries = VectorTest;

TEST_F(VectorEntries, NullEntriesCountAndReadBackAsNull) {
    TRkPtr<IVector> vector = VectorOfTags({1});
    vector->Append(nullptr);
    ASSERT_EQ(vector->GetCount(), 2);
    EXPECT_FALSE(vector->GetAt(1));
    // Null can be searched for like any object, and the match is the null entry itself.
    EXPECT_EQ(vector->IndexOf(nullptr, 0), 1);
}

TEST_F(VectorEntries, InsertAtTheCountAppendsAndAtZeroPrepends) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2});
    // The list goes from [1, 2] to [1, 2, 3], then [0, 1, 2, 3], and the insert at 2 pushes the
    // old entry 2 and its follower up by one.
    vector->InsertAt(CCountedObject::Create(3), 2);
    vector->InsertAt(CCountedObject::Create(0), 0);
    vector->InsertAt(CCountedObject::Create(7), 2);
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{0, 1, 7, 2, 3}));
}

TEST_F(VectorEntries, SetAtReleasesTheOldEntryAndRemoveAtClosesTheGap) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2, 3});
    // The counter runs on across tests, so only differences from this starting value mean
    // anything.
    const int32_t destroyedBefore = CCountedObject::DestroyedCount();
    vector->SetAt(CCountedObject::Create(8), 1);
    EXPECT_EQ(CCountedObject::DestroyedCount() - destroyedBefore, 1);
    vector->RemoveAt(0);
    EXPECT_EQ(CCountedObject::DestroyedCount() - destroyedBefore, 2);
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{8, 3}));
}

TEST_F(VectorEntries, SetAtOfTheSameObjectKeepsItAlive) {
    TRkPtr<IVector> vector = VectorOfTags({1});
    // The argument is a reference to the entry being replaced. Release and store have to balance,
    // or the count checked below would be off or the object gone.
    vector->SetAt(vector->GetAt(0), 0);
    EXPECT_EQ(TagOf(vector->GetAt(0)), 1);
    EXPECT_EQ(vector->GetAt(0)->GetRefCount(), 2u);  // the vector's and the returned one
}

TEST_F(VectorEntries, SetCountCutsReleasingAndGrowsWithNulls) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2, 3});
    vector->SetCount(5);
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1, 2, 3, -1, -1}));
    vector->SetCount(1);
    // The four null entries and cut objects no longer count: of the three objects only the one
    // with tag 1 is alive.
    EXPECT_EQ(m_live.Leaked(), 1);
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1}));
    vector->SetCount(0);
    EXPECT_EQ(m_live.Leaked(), 0);
    EXPECT_TRUE(vector->IsEmpty());
}

TEST_F(VectorEntries, NegativeCountIsRefused) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2});
    EXPECT_THROW(vector->SetCount(-1), EBadParam);
    EXPECT_EQ(vector->GetCount(), 2);
}

TEST_F(VectorEntries, SwapExchangesTwoEntries) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2, 3});
    vector->Swap(0, 2);
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{3, 2, 1}));
    vector->Swap(1, 1);
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{3, 2, 1}));
}

using VectorSearch = VectorTest;

TEST_F(VectorSearch, IndexOfAndLastIndexOfHonourTheStart) {
    TRkPtr<CCountedObject> twice = CCountedObject::Create(5);
    TRkPtr<IVector> vector = VectorOfTags({1});
    vector->Append(twice);
    vector->Append(CCountedObject::Create(2));
    vector->Append(twice);
    // The object sits at 1 and 3. IndexOf looks from the start upwards and LastIndexOf from the
    // start downwards, both including the start itself, so from 2 they give 3 and 1. A start
    // outside the entries gives -1 instead of throwing.
    constexpr struct { int32_t start, first, last; } kCases[] = {
        {0, 1, -1}, {1, 1, 1}, {2, 3, 1}, {3, 3, 3}, {4, -1, -1}, {-1, -1, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(vector->IndexOf(twice.Get(), c.start), c.first);
        EXPECT_EQ(vector->LastIndexOf(twice.Get(), c.start), c.last);
    }
}

TEST_F(VectorSearch, ContainsIsByIdentityNotByStringForm) {
    TRkPtr<CNamedObject> first = CNamedObject::Create(u"same");
    TRkPtr<CNamedObject> second = CNamedObject::Create(u"same");
    TRkPtr<IVector> vector = CVector::CreateWithObject(first);
    vector->Append(CRkString::FromText(u"same"));
    EXPECT_TRUE(vector->Contains(first.Get()));
    // The vector holds an object and a string with the same text as second, so a comparison by
    // text would wrongly find it.
    EXPECT_FALSE(vector->Contains(second.Get()));
    // Interned strings of equal text are one object, so they are found.
    EXPECT_TRUE(vector->Contains(CRkString::FromText(u"same").Get()));
}

TEST_F(VectorSearch, RemoveTakesOnlyTheFirstOccurrence) {
    TRkPtr<CCountedObject> twice = CCountedObject::Create(5);
    TRkPtr<IVector> vector = VectorOfTags({1});
    vector->Append(twice);
    vector->Append(twice);
    EXPECT_TRUE(vector->Remove(twice.Get()));
    // Of [1, 5, 5] one 5 stays, although both entries are the same object.
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1, 5}));
    TRkPtr<CCountedObject> absent = CCountedObject::Create(6);
    EXPECT_FALSE(vector->Remove(absent.Get()));
    EXPECT_EQ(vector->GetCount(), 2);
}

using VectorGrowth = VectorTest;

TEST_F(VectorGrowth, EnsureCapacityGrowsInWholeSteps) {
    // From 4 with step 4: 4 + 4k.
    constexpr struct { int32_t request, want; } kCases[] = {{3, 4}, {4, 4}, {5, 8}, {13, 16}, {16, 16}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request);
        TRkPtr<IVector> vector = CVector::CreateEmpty();
        vector->EnsureCapacity(c.request);
        EXPECT_EQ(CapacityOf(vector), c.want);
    }
    TRkPtr<IVector> stepThree = CVector::Create(5, 3);
    stepThree->EnsureCapacity(9);  // 5 + 3 + 3
    EXPECT_EQ(CapacityOf(stepThree), 11);
}

// Growth caused by adding entries follows a different rule from EnsureCapacity and ignores the
// grow step, which is 1 here.
TEST_F(VectorGrowth, AppendAndInsertGrowByHalfTheCapacity) {
    // Capacities after each growth from 1: max(c + c / 2, c + 1).
    TRkPtr<IVector> vector = CVector::Create(1, 1);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 14; ++i) {
        // Alternating the two calls shows that both follow the same growth rule.
        if (i % 2)
            vector->InsertAt(nullptr, 0);
        else
            vector->Append(nullptr);
        if (capacities.empty() || capacities.back() != CapacityOf(vector))
            capacities.push_back(CapacityOf(vector));
    }
    // Adding one matters only at the start, where half of 1 rounds down to 0 and the capacity
    // would stay 1. From 2 on the half is enough: 2 + 1, 3 + 1, 4 + 2, 6 + 3, 9 + 4, 13 + 6. The
    // fourteenth entry no longer fits in 13 and brings 19.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 3, 4, 6, 9, 13, 19}));
}

TEST_F(VectorGrowth, SetCountGrowsToTheNeedWhenHalfIsTooLittle) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    // The larger of the two figures wins: a big jump reserves exactly what was asked for, a small
    // one reserves half as much again.
    vector->SetCount(20);  // 4 + 2 < 20
    EXPECT_EQ(CapacityOf(vector), 20);
    vector->SetCount(21);  // 20 + 10
    EXPECT_EQ(CapacityOf(vector), 30);
}

TEST_F(VectorGrowth, TheEntryLimitIsReportedAsOutOfMemory) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    EXPECT_THROW(vector->EnsureCapacity(CVector::kMaxEntries + 1), EOutOfMem);
    EXPECT_THROW(vector->SetCount(CVector::kMaxEntries + 1), EOutOfMem);
    // The refused requests leave the vector empty and usable, with no entries counted that were
    // never stored.
    EXPECT_EQ(vector->GetCount(), 0);
}

using VectorCopies = VectorTest;

TEST_F(VectorCopies, CopiesShareTheObjectsAndLeaveTheSourceAlone) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2, 3});
    TRkPtr<IVector> copy = vector->Copy();
    TRkPtr<IVector> reversed = vector->CopyReversed();
    EXPECT_EQ(TagsOf(*copy), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(TagsOf(*reversed), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1, 2, 3}));
    // Equal tags would not prove sharing, so the pointers are compared too.
    EXPECT_EQ(copy->GetAt(0).Get(), vector->GetAt(0).Get());
    EXPECT_EQ(reversed->GetAt(0).Get(), vector->GetAt(2).Get());
    // Three vectors with three entries each, yet only three objects exist, so nothing was cloned.
    EXPECT_EQ(m_live.Leaked(), 3);
}

TEST_F(VectorCopies, ACopyReservesItsCountAndGrowsByOne) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2, 3, 4, 5});
    ASSERT_EQ(CapacityOf(vector), 6);  // 4, then 4 + 4 / 2
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse);
        TRkPtr<IVector> copy = reverse ? vector->CopyReversed() : vector->Copy();
        EXPECT_EQ(CapacityOf(copy), 5);
        // The request tells the steps apart: a copy that had kept the source's step of 4 would go
        // from 5 to 9.
        copy->EnsureCapacity(7);  // grow step 1: 5 + 1 + 1
        EXPECT_EQ(CapacityOf(copy), 7);
    }
}

TEST_F(VectorCopies, CopyFromReplacesEveryEntry) {
    TRkPtr<IVector> source = VectorOfTags({7, 8});
    TRkPtr<IVector> target = VectorOfTags({1, 2, 3});
    target->CopyFrom(source.Get());
    EXPECT_EQ(TagsOf(*target), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(target->GetAt(1).Get(), source->GetAt(1).Get());
    // Copying a vector onto itself must keep the entries; emptying the target first would lose
    // them.
    target->CopyFrom(target.Get());
    EXPECT_EQ(TagsOf(*target), (std::vector<int32_t>{7, 8}));
}

TEST_F(VectorCopies, CopyFromAVectorHeldOnlyByTheTargetIsSafe) {
    TRkPtr<IVector> target = CVector::CreateEmpty();
    // A plain pointer takes no reference. Once held leaves the block below, entry 0 of the target
    // is all that keeps the source alive, so CopyFrom has to keep it alive itself while reading
    // from it.
    IVector* source = nullptr;
    {
        TRkPtr<IVector> held = VectorOfTags({7, 8});
        source = held.Get();
        target->Append(held);
        target->Append(CCountedObject::Create(1));
        target->Append(CCountedObject::Create(2));
    }
    // Storing entry 0 replaces the only reference to the source.
    target->CopyFrom(source);
    EXPECT_EQ(TagsOf(*target), (std::vector<int32_t>{7, 8}));
}

TEST_F(VectorCopies, CopyFromNullThrowsBadParamType) {
    TRkPtr<IVector> target = VectorOfTags({1});
    try {
        // The refusal has to come before the target is touched, since its one entry must still be
        // there afterwards.
        target->CopyFrom(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EBadParamType& error) {
        EXPECT_EQ(error.GetCode(), 0x80041429u);
    }
    EXPECT_EQ(target->GetCount(), 1);
}

using VectorAppending = VectorTest;

TEST_F(VectorAppending, SkippingDuplicatesAppendsEachObjectOnce) {
    TRkPtr<CCountedObject> b = CCountedObject::Create(2);
    TRkPtr<CCountedObject> c = CCountedObject::Create(3);
    TRkPtr<IVector> other = CVector::CreateWithObject(b);
    other->Append(c);
    other->Append(c);
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip);
        TRkPtr<IVector> vector = VectorOfTags({1});
        vector->Append(b);
        // Copied before anything is appended, so both ways of appending start from the same [1,
        // 2].
        TRkPtr<IVector> byEnumeration = vector->Copy();
        vector->AppendVector(other.Get(), skip);
        const TRkPtr<IEnumeration> entries = other->GetEnumeration();
        byEnumeration->AppendEnumeration(entries.Get(), skip);
        // With skipping, 2 is already present and the second 3 is found among the entries just
        // appended, so the check has to look at the growing target and not only at its old
        // contents.
        const std::vector<int32_t> want = skip ? std::vector<int32_t>{1, 2, 3} : std::vector<int32_t>{1, 2, 2, 3, 3};
        EXPECT_EQ(TagsOf(*vector), want);
        EXPECT_EQ(TagsOf(*byEnumeration), want);
    }
}

TEST_F(VectorAppending, NullSourcesAndSelfAppend) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2});
    vector->AppendVector(nullptr, false);
    vector->AppendEnumeration(nullptr, false);
    EXPECT_EQ(vector->GetCount(), 2);
    // A loop that read the count again at each step would never end, because each append would
    // move the end further away.
    vector->AppendVector(vector.Get(), false);  // the count is read once
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1, 2, 1, 2}));
}

using VectorSortedCopy = VectorTest;

TEST_F(VectorSortedCopy, DefaultOrderIsByUnitsUpperCaseFirst) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    vector->Append(CNamedObject::Create(u"B", 1));
    vector->Append(CNamedObject::Create(u"a", 2));
    vector->Append(CNamedObject::Create(u"A", 3));
    TRkPtr<IVector> sorted = vector->SortedCopy(nullptr, nullptr);
    // The units are 0x41 for A, 0x42 for B and 0x61 for a, which gives the tags 3, 1, 2.
    EXPECT_EQ(TagsOf(*sorted), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1, 2, 3}));
}

// Counts its calls through the context pointer, which shows that SortedCopy hands it on unchanged.
// Entries must be counted objects, as the casts are not checked. The subtraction cannot overflow
// with the tags 0 to 19 used here.
int32_t CompareTags(IRkObject* first, IRkObject* second, void* context) {
    ++*static_cast<int32_t*>(context);
    return dynamic_cast<CCountedObject*>(first)->GetTag() - dynamic_cast<CCountedObject*>(second)->GetTag();
}

TEST_F(VectorSortedCopy, MatchesStdSortOnRandomTags) {
    // The fixed seed gives the same tags on each run.
    std::mt19937 random(1234);
    for (int32_t n : {0, 1, 2, 3, 7, 16, 61}) {
        SCOPED_TRACE(n);
        TRkPtr<IVector> vector = CVector::CreateEmpty();
        std::vector<int32_t> want;
        for (int32_t i = 0; i < n; ++i) {
            // With 61 entries and only 20 values, ties are certain. They do no harm here, since
            // entries with equal tags look the same in the comparison with std::sort.
            const int32_t tag = int32_t(random() % 20);
            vector->Append(CCountedObject::Create(tag));
            want.push_back(tag);
        }
        std::sort(want.begin(), want.end());
        int32_t calls = 0;
        TRkPtr<IVector> sorted = vector->SortedCopy(CompareTags, &calls);
        EXPECT_EQ(TagsOf(*sorted), want);
        // Lists of no or one entry have no pair to compare, so the function must not be called for
        // them.
        EXPECT_EQ(calls > 0, n > 1);
    }
}

TEST_F(VectorSortedCopy, EqualEntriesEndWhereTheGapSequencePutsThem) {
    // The gaps n / 2, n / 4, ... with exchanges while the pair is out of
    // order, run by hand in python3: ties do not keep their order.
    const char16_t* const kNames[] = {u"3", u"1", u"3", u"2", u"1", u"3", u"2", u"1", u"2"};
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    int32_t tag = 0;
    for (const char16_t* name : kNames)
        vector->Append(CNamedObject::Create(name, tag++));
    TRkPtr<IVector> sorted = vector->SortedCopy(nullptr, nullptr);
    // For nine entries the gaps are 4, 2 and 1. The first pass leaves the tags 4, 1, 6, 7, 8, 5,
    // 2, 3, 0, the second exchanges 5 and 3, and the last exchanges 6 and 7. A stable sort would
    // give 1, 4, 7, 3, 6, 8, 0, 2, 5 instead, so changing the algorithm fails here even though the
    // names stay in order.
    EXPECT_EQ(TagsOf(*sorted), (std::vector<int32_t>{4, 1, 7, 6, 8, 3, 2, 5, 0}));
}

TEST_F(VectorSortedCopy, NullEntriesSortAsTheEmptyString) {
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    vector->Append(CNamedObject::Create(u"x", 1));
    vector->Append(nullptr);
    TRkPtr<IVector> sorted = vector->SortedCopy(nullptr, nullptr);
    // The empty string comes before any other text, so the null entry moves to the front, where it
    // reads as -1.
    EXPECT_EQ(TagsOf(*sorted), (std::vector<int32_t>{-1, 1}));
}

using VectorEnumeration = VectorTest;

TEST_F(VectorEnumeration, ForwardVisitsBothThenThrowsAndResetRestarts) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2});
    TRkPtr<IEnumeration> entries = vector->GetEnumeration();
    // The second pass shows that Reset also works after Next has thrown.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(entries->HasMoreElements());
        EXPECT_EQ(TagOf(entries->Next()), 1);
        EXPECT_EQ(TagOf(entries->Next()), 2);
        EXPECT_FALSE(entries->HasMoreElements());
        try {
            entries->Next();
            ADD_FAILURE() << "no exception";
        } catch (const ENoSuchElement& error) {
            EXPECT_EQ(error.GetCode(), 0x80041414u);
        }
        EXPECT_TRUE(entries->Reset());
    }
}

TEST_F(VectorEnumeration, BackwardVisitsLastFirstAndEmptyHasNone) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2, 3});
    TRkPtr<IEnumeration> entries = vector->GetReverseEnumeration();
    std::vector<int32_t> seen;
    while (entries->HasMoreElements())
        seen.push_back(TagOf(entries->Next()));
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 2, 1}));
    TRkPtr<IVector> empty = CVector::CreateEmpty();
    // An empty vector has no last index to start from, so going backward needs this check of its
    // own.
    EXPECT_FALSE(empty->GetReverseEnumeration()->HasMoreElements());
    EXPECT_FALSE(empty->GetEnumeration()->HasMoreElements());
}

TEST_F(VectorEnumeration, TheCountIsReadOnceAtCreation) {
    TRkPtr<IVector> vector = VectorOfTags({1, 2});
    TRkPtr<IEnumeration> entries = vector->GetEnumeration();
    // The enumeration was made when the count was 2, so the entry appended now is not visited.
    vector->Append(CCountedObject::Create(3));
    EXPECT_EQ(TagOf(entries->Next()), 1);
    EXPECT_EQ(TagOf(entries->Next()), 2);
    EXPECT_FALSE(entries->HasMoreElements());
    // Entries removed later make the enumeration reach past the end.
    TRkPtr<IEnumeration> stale = vector->GetEnumeration();
    vector->SetCount(1);
    // This enumeration still expects three entries. Its first step reads the one that is left; the
    // second asks for index 1, and it is the vector's own index check that throws, not the
    // enumeration's end.
    stale->Next();
    EXPECT_THROW(stale->Next(), EArrayIndexOutOfBounds);
}

TEST_F(VectorEnumeration, AnEnumerationKeepsItsVectorAlive) {
    // The vector is a temporary and loses its last outside reference at the end of this statement,
    // so from here on only the enumeration holds it.
    TRkPtr<IEnumeration> entries = VectorOfTags({4})->GetEnumeration();
    EXPECT_EQ(m_live.Leaked(), 1);
    EXPECT_EQ(TagOf(entries->Next()), 4);
    entries.Reset();
    EXPECT_EQ(m_live.Leaked(), 0);
}

// Records, when it dies, the count of the vector it was listed in.
class CWitness final : public CCountedObject {
public:
    static TRkPtr<CWitness> Create(int32_t tag, const IVector* vector, std::vector<std::pair<int32_t, int32_t>>* log) {
        return RkAdopt(new (std::nothrow) CWitness(tag, vector, log));
    }
    // Reads the vector and writes the log while dying, so both must outlive the object.
    ~CWitness() override { m_log->push_back({GetTag(), m_vector->GetCount()}); }

private:
    CWitness(int32_t tag, const IVector* vector, std::vector<std::pair<int32_t, int32_t>>* log)
        : CCountedObject(tag), m_vector(vector), m_log(log) {}
    const IVector* m_vector;  // not owned
    std::vector<std::pair<int32_t, int32_t>>* m_log;
};

using VectorLifetime = VectorTest;

TEST_F(VectorLifetime, RemoveAllEmptiesTheVectorBeforeAnyEntryDies) {
    std::vector<std::pair<int32_t, int32_t>> log;
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    for (int32_t tag = 1; tag <= 3; ++tag)
        vector->Append(CWitness::Create(tag, vector.Get(), &log));
    vector->RemoveAll();
    // All three see a count of 0, so the entries were taken out of the vector together before the
    // first was released, and they go from first to last.
    EXPECT_EQ(log, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(VectorLifetime, DestroyingAVectorReleasesEntriesFirstToLast) {
    std::vector<int32_t> order;
    {
        TRkPtr<IVector> vector = VectorOfTags({});
        std::vector<std::pair<int32_t, int32_t>> log;
        // The witnesses ask this empty vector for its count, because the one they are listed in is
        // itself being destroyed at that moment.
        TRkPtr<IVector> keeper = CVector::CreateEmpty();  // outlives the witnesses
        for (int32_t tag = 1; tag <= 3; ++tag)
            vector->Append(CWitness::Create(tag, keeper.Get(), &log));
        // Released by hand, since at the end of the block keeper and log, declared later, would be
        // destroyed before vector and the witnesses would reach for both.
        vector.Reset();
        for (const auto& entry : log)
            order.push_back(entry.first);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
}

// The entry dies only after the gap is closed: when it goes it sees the vector
// already one shorter, its follower already in its place.
TEST_F(VectorLifetime, RemoveAtReleasesTheEntryAfterClosingTheGap) {
    std::vector<std::pair<int32_t, int32_t>> log;
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    vector->Append(CCountedObject::Create(1));
    vector->Append(CWitness::Create(2, vector.Get(), &log));
    vector->Append(CCountedObject::Create(3));
    vector->RemoveAt(1);
    // The witness with tag 2 sees a count of 2; released before the gap was closed, it would have
    // seen 3.
    EXPECT_EQ(log, (std::vector<std::pair<int32_t, int32_t>>{{2, 2}}));
    EXPECT_EQ(TagsOf(*vector), (std::vector<int32_t>{1, 3}));
}

// Empties the vector it is listed in when it dies, as an owner that clears
// its own list from a destructor would.
class CClearingEntry final : public CCountedObject {
public:
    static TRkPtr<CClearingEntry> Create(int32_t tag, IVector* vector, std::vector<int32_t>* order) {
        return RkAdopt(new (std::nothrow) CClearingEntry(tag, vector, order));
    }
    // Records its tag before emptying the vector, so that it appears in the log ahead of the
    // entries its SetCount call destroys.
    ~CClearingEntry() override {
        m_order->push_back(GetTag());
        m_vector->SetCount(0);
    }

private:
    CClearingEntry(int32_t tag, IVector* vector, std::vector<int32_t>* order)
        : CCountedObject(tag), m_vector(vector), m_order(order) {}
    IVector* m_vector;  // not owned
    std::vector<int32_t>* m_order;
};

// Records its tag when it dies.
class COrderWitness final : public CCountedObject {
public:
    static TRkPtr<COrderWitness> Create(int32_t tag, std::vector<int32_t>* order) {
        return RkAdopt(new (std::nothrow) COrderWitness(tag, order));
    }
    ~COrderWitness() override { m_order->push_back(GetTag()); }

private:
    COrderWitness(int32_t tag, std::vector<int32_t>* order) : CCountedObject(tag), m_order(order) {}
    std::vector<int32_t>* m_order;
};

// Cutting [1, 2, 3, 4] to one entry where entry 2 empties the vector as it
// dies: the cut entries are out of the vector before any dies, so 2 sees
// [1] and empties it; nothing is read past the end, no null is left behind,
// and each entry dies once (2, then 1 inside it, then 3 and 4).
TEST_F(VectorLifetime, ShrinkingSurvivesAnEntryThatEmptiesTheVector) {
    // Declared before the vector so that it is still there for entries that die with it.
    std::vector<int32_t> order;
    TRkPtr<IVector> vector = CVector::CreateEmpty();
    vector->Append(COrderWitness::Create(1, &order));
    vector->Append(CClearingEntry::Create(2, vector.Get(), &order));
    vector->Append(COrderWitness::Create(3, &order));
    vector->Append(COrderWitness::Create(4, &order));
    vector->SetCount(1);
    EXPECT_EQ(vector->GetCount(), 0);
    EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 3, 4}));
}

// A list written only through the six operations a derived class supplies,
// to run the generic bodies.
class CPlainList final : public CProtoVector {
public:
    static TRkPtr<CPlainList> Create() { return RkAdopt(new (std::nothrow) CPlainList()); }
    void SetCount(int32_t n) override { m_entries.resize(size_t(n)); }
    int32_t GetCount() const override { return int32_t(m_entries.size()); }
    // Checked throws the list's own error type first, so the std::out_of_range of at() does not
    // come up.
    TRkPtr<IRkObject> GetAt(int32_t index) const override { return m_entries.at(Checked(index)); }
    void SetAt(TRkPtr<IRkObject> object, int32_t index) override { m_entries.at(Checked(index)) = object; }
    void RemoveAt(int32_t index) override { m_entries.erase(m_entries.begin() + Checked(index)); }
    void InsertAt(TRkPtr<IRkObject> object, int32_t index) override {
        // An index equal to the count is allowed because it appends; Checked would reject it, so
        // it is left out for that case.
        if (index != GetCount())
            Checked(index);
        m_entries.insert(m_entries.begin() + index, std::move(object));
    }

private:
    CPlainList() = default;
    size_t Checked(int32_t index) const {
        if (index < 0 || index >= GetCount())
            throw EArrayIndexOutOfBounds();
        return size_t(index);
    }
    std::vector<TRkPtr<IRkObject>> m_entries;
};

TEST_F(VectorLifetime, GenericBodiesWorkThroughTheDerivedOperations) {
    TRkPtr<CPlainList> list = CPlainList::Create();
    TRkPtr<CCountedObject> twice = CCountedObject::Create(5);
    // CPlainList defines no Append, searching, copying or RemoveAll, so these calls run the
    // inherited bodies, which can reach the entries only through the overrides above.
    list->Append(CCountedObject::Create(1));
    list->Append(twice);
    list->Append(twice);
    EXPECT_EQ(TagsOf(*list), (std::vector<int32_t>{1, 5, 5}));
    EXPECT_EQ(list->IndexOf(twice.Get(), 0), 1);
    EXPECT_EQ(list->LastIndexOf(twice.Get(), 2), 2);
    EXPECT_EQ(TagsOf(*list->CopyReversed()), (std::vector<int32_t>{5, 5, 1}));
    EXPECT_TRUE(list->Remove(twice.Get()));
    EXPECT_EQ(TagsOf(*list->Copy()), (std::vector<int32_t>{1, 5}));
    list->RemoveAll();
    EXPECT_TRUE(list->IsEmpty());
}

}  // namespace
