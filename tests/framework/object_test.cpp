/*
 * Checks reference counting on objects that expose several interfaces, the checked casts between
 * those interfaces, and the default value conversions of a plain object. Small local classes
 * supply the shapes needed: one object with two interfaces, one that owns another, and a fake host
 * interface that logs its own counting. Most tests take a live-object check before creating
 * anything, then drop their pointers and expect nothing left over, so a missing release shows up
 * as a leak.
 */
#include "framework/core/object.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/core/interned_string.h"
#include "support/counted_object.h"

namespace {

// Two interfaces on one object, to show there is one count behind both.
class IFirst : public virtual IRkObject {
public:
    virtual int32_t First() const = 0;
};
class ISecond : public virtual IRkObject {
public:
    virtual int32_t Second() const = 0;
};
// The interfaces derive virtually from IRkObject, so a pointer to either one reaches the same
// counter. Tag 7 only satisfies the base constructor.
class CTwoFaced final : public CCountedObject, public IFirst, public ISecond {
public:
    static TRkPtr<CTwoFaced> Create() { return RkAdopt(new (std::nothrow) CTwoFaced()); }
    int32_t First() const override { return 1; }
    int32_t Second() const override { return 2; }

private:
    CTwoFaced() : CCountedObject(7) {}
};

TEST(ReferenceCounting, FreshObjectHasOneReferenceAndDiesOnce) {
    CLiveObjectCheck live;
    // The destroyed counter runs on across tests, so only its difference is meaningful here.
    const int32_t destroyedBefore = CCountedObject::DestroyedCount();
    {
        TRkPtr<CCountedObject> first = CCountedObject::Create();
        EXPECT_EQ(first->GetRefCount(), 1u);
        TRkPtr<CCountedObject> second = first;
        EXPECT_EQ(first->GetRefCount(), 2u);
        second.Reset();
        EXPECT_EQ(first->GetRefCount(), 1u);
        EXPECT_EQ(live.Leaked(), 1);
    }
    EXPECT_EQ(live.Leaked(), 0);
    EXPECT_EQ(CCountedObject::DestroyedCount() - destroyedBefore, 1);
}

TEST(ReferenceCounting, SelfAssignmentKeepsTheLastReferenceAlive) {
    CLiveObjectCheck live;
    TRkPtr<CCountedObject> only = CCountedObject::Create(5);
    TRkPtr<CCountedObject>& alias = only;
    // The old and new values are one object with count 1. Releasing before adding would take the
    // count to 0 and destroy the object that is being assigned.
    only = alias;
    ASSERT_TRUE(only);
    EXPECT_EQ(only->GetRefCount(), 1u);
    EXPECT_EQ(only->GetTag(), 5);
    only = only.Get();  // from the raw pointer as well
    EXPECT_EQ(only->GetRefCount(), 1u);
    only.Reset();
    EXPECT_EQ(live.Leaked(), 0);
}

// An object reachable only through the old value must survive assignment:
// the reference on the incoming object is added first.
class CHolder final : public CRkObject {
public:
    static TRkPtr<CHolder> Create(TRkPtr<CCountedObject> inner) {
        return RkAdopt(new (std::nothrow) CHolder(std::move(inner)));
    }
    TRkPtr<CCountedObject> m_inner;

private:
    explicit CHolder(TRkPtr<CCountedObject> inner) : m_inner(std::move(inner)) {}
};

TEST(ReferenceCounting, AssigningAnObjectOwnedByTheOldValueKeepsItAlive) {
    CLiveObjectCheck live;
    TRkPtr<IRkObject> slot = CHolder::Create(CCountedObject::Create(9));
    // A raw pointer adds no reference, so the holder's m_inner stays the only owner of the tagged
    // object.
    CCountedObject* inner = dynamic_cast<CHolder*>(slot.Get())->m_inner.Get();
    // The count of inner goes from 1 to 2 as slot takes it, then back to 1 when the old holder
    // dies and drops m_inner. In the opposite order inner would be gone before slot could take it.
    slot = inner;  // releases the holder, the only owner of inner so far
    EXPECT_EQ(live.Leaked(), 1);
    EXPECT_EQ(inner->GetRefCount(), 1u);
    EXPECT_EQ(dynamic_cast<CCountedObject*>(slot.Get())->GetTag(), 9);
    slot.Reset();
    EXPECT_EQ(live.Leaked(), 0);
}

TEST(ReferenceCounting, TwoInterfacesShareOneCount) {
    CLiveObjectCheck live;
    {
        TRkPtr<CTwoFaced> object = CTwoFaced::Create();
        IFirst* first = object.Get();
        ISecond* second = object.Get();
        // The reference is added through one interface and released through the other: 1, 2, then
        // 1 again. Separate counters would not balance.
        static_cast<IRkObject*>(first)->AddRef();
        EXPECT_EQ(object->GetRefCount(), 2u);
        static_cast<IRkObject*>(second)->Release();
        EXPECT_EQ(object->GetRefCount(), 1u);

        TRkPtr<IFirst> viaFirst = object;
        TRkPtr<ISecond> viaSecond = object;
        // One reference each for object, viaFirst and viaSecond.
        EXPECT_EQ(object->GetRefCount(), 3u);
        EXPECT_EQ(viaFirst->First() + viaSecond->Second(), 3);
    }
    EXPECT_EQ(live.Leaked(), 0);
}

TEST(CheckedCasts, ConsumingCastSucceedsAcrossInterfaces) {
    CLiveObjectCheck live;
    TRkPtr<IFirst> first = CTwoFaced::Create();
    TRkPtr<ISecond> second = RkCast<ISecond>(std::move(first));
    ASSERT_TRUE(second);
    EXPECT_FALSE(first);
    // The cast hands the existing reference over instead of adding one, so the count stays 1 and
    // the source pointer is left empty.
    EXPECT_EQ(second->GetRefCount(), 1u);
    EXPECT_EQ(second->Second(), 2);
    second.Reset();
    EXPECT_EQ(live.Leaked(), 0);
}

TEST(CheckedCasts, FailedConsumingCastReleasesItsArgument) {
    CLiveObjectCheck live;
    TRkPtr<IRkObject> plain = CCountedObject::Create();
    // CCountedObject does not implement IFirst. The reference moved into the cast was the only
    // one, so the object dies here.
    TRkPtr<IFirst> none = RkCast<IFirst>(std::move(plain));
    EXPECT_FALSE(none);
    EXPECT_EQ(live.Leaked(), 0) << "the argument's reference was dropped with the failed cast";
}

TEST(CheckedCasts, NullCastsReleaseNothing) {
    TRkPtr<IRkObject> null;
    EXPECT_FALSE(RkCast<CCountedObject>(null));
    EXPECT_FALSE(RkCopyCast<CCountedObject>(null));
    TRkPtr<CCountedObject> target = CCountedObject::Create();
    // Casting null into a target that already holds an object must clear the target, not leave the
    // old value in place.
    RkAssignCast(target, null);
    EXPECT_FALSE(target);
}

TEST(CheckedCasts, CopyingAndAssigningCastsAddAReference) {
    CLiveObjectCheck live;
    TRkPtr<IRkObject> source = CTwoFaced::Create();
    TRkPtr<IFirst> copy = RkCopyCast<IFirst>(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(source->GetRefCount(), 2u);
    TRkPtr<ISecond> assigned;
    RkAssignCast(assigned, source);
    EXPECT_EQ(source->GetRefCount(), 3u);
    TRkPtr<CRkString> wrongKind = RkCopyCast<CRkString>(source);
    EXPECT_FALSE(wrongKind);
    // A failed copying cast leaves the count as it was: source, copy and assigned still make 3.
    EXPECT_EQ(source->GetRefCount(), 3u);
    source.Reset();
    copy.Reset();
    assigned.Reset();
    EXPECT_EQ(live.Leaked(), 0);
}

TEST(ObjectValueForms, PlainObjectsAnswerTheDefaults) {
    TRkPtr<CCountedObject> object = CCountedObject::Create();
    EXPECT_EQ(object->AsString(), CRkString::GetEmpty());
    EXPECT_FALSE(object->AsBool());
    EXPECT_EQ(object->AsLong(), 0);
    EXPECT_EQ(object->AsDouble(), 0.0);
    EXPECT_EQ(object->GetComplete(), nullptr);
    EXPECT_EQ(UObject::AsStringOrEmpty(nullptr), CRkString::GetEmpty());
    EXPECT_EQ(UObject::AsStringOrEmpty(object.Get()), CRkString::GetEmpty());
    TRkPtr<CRkString> text = CRkString::FromText(u"12");
    EXPECT_EQ(UObject::AsStringOrEmpty(text.Get()), text);
}

// A host interface counts through its own operations.
struct FakeHostInterface {
    // Reaching zero destroys nothing in this fake, so the counts can still be read after the
    // pointers are gone.
    int32_t count = 1;
    std::string* log;
    uint32_t AddRef() {
        *log += "+";
        return uint32_t(++count);
    }
    uint32_t Release() {
        *log += "-";
        return uint32_t(--count);
    }
};

TEST(HostPointer, AddsTheIncomingReferenceBeforeReleasingTheOld) {
    std::string log;
    FakeHostInterface a{1, &log};
    FakeHostInterface b{1, &log};
    {
        TZelPtr<FakeHostInterface> first(&a);
        TZelPtr<FakeHostInterface> second(&b);
        // Construction from a raw pointer adds a reference, which brings both counts from 1 to 2.
        EXPECT_EQ(log, "++");
        first = second;
        // The new plus belongs to b, going from 2 to 3, and the minus after it to a, going from 2
        // to 1.
        EXPECT_EQ(log, "+++-");
        EXPECT_EQ(a.count, 1);
        EXPECT_EQ(b.count, 3);
        first = first;  // self-assignment balances
        EXPECT_EQ(b.count, 3);
    }
    // What remains is the initial count of 1, which neither smart pointer owned.
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 1);
}

}  // namespace
