/*
 * Tests observer lists that notify in order, first for a single observable and then for an object
 * that keeps one observable per id. Recorders append their tags to a shared log, so one vector
 * comparison shows who was called and in what order. A recorder can also run an action from inside
 * its notification, which lets the tests remove, add, notify again or drop the observable halfway
 * through a pass. An observable must be enabled before it notifies, and a completed pass disables
 * it again. The shared fixture releases what it owns after each test and then checks for leaked
 * objects.
 */
#include "framework/containers/observable.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/counted_object.h"

namespace {

// Writes its tag into a shared log when notified, then runs an optional
// action (the tests' way of acting from inside a notification).
class CRecorder final : public CCountedObject, public IObserver {
public:
    static TRkPtr<CRecorder> Create(int32_t tag, std::vector<int32_t>* log) {
        return RkAdopt(new (std::nothrow) CRecorder(tag, log));
    }
    bool Notify(IObservable* sender, uint32_t message) override {
        // The tag is logged before the action runs, so a notification started by the action
        // appears after this entry in the log.
        m_log->push_back(GetTag());
        m_lastSender = sender;
        m_lastMessage = message;
        if (m_action)
            m_action();
        return true;
    }

    std::function<void()> m_action;
    IObservable* m_lastSender = nullptr;
    uint32_t m_lastMessage = 0;

private:
    CRecorder(int32_t tag, std::vector<int32_t>* log) : CCountedObject(tag), m_log(log) {}
    std::vector<int32_t>* m_log;
};

class ObservableTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Actions go first, because a captured pointer could keep an object alive past the leak
        // check. The recorders and the observable are released next, and only then is the live
        // count compared.
        for (auto& recorder : m_recorders)
            recorder->m_action = nullptr;  // actions may hold references
        m_recorders.clear();
        m_observable.Reset();
        EXPECT_EQ(m_live.Leaked(), 0);
    }
    // An enabled observable with recorders 1..count in order.
    void MakeObservable(int32_t count) {
        m_observable = CObservable::Create(12);
        for (int32_t tag = 1; tag <= count; ++tag) {
            m_recorders.push_back(CRecorder::Create(tag, &m_log));
            // From here each recorder has two references, one from m_recorders and one from the
            // observable. Later count checks build on that.
            m_observable->AddObserver(m_recorders.back());
        }
        // A fresh observable is disabled and would call nobody.
        m_observable->Enable();
    }
    // The first observer notifies once more from inside its own call.
    void NotifyAgainFromTheFirstObserver() {
        // The flag lives inside the stored lambda, so it keeps its value between calls; mutable is
        // what allows the lambda to change it. It must be set before the inner Notify, because
        // that call enters this same action again and would otherwise recurse without end.
        m_recorders[0]->m_action = [this, nested = false]() mutable {
            if (nested)
                return;
            nested = true;
            m_observable->Notify(0);
        };
    }
    CLiveObjectCheck m_live;
    std::vector<int32_t> m_log;
    std::vector<TRkPtr<CRecorder>> m_recorders;
    TRkPtr<IObservable> m_observable;
};

using ObservableRegistration = ObservableTest;

TEST_F(ObservableRegistration, DuplicatesAreIgnoredAndFirstMovesToTheFront) {
    MakeObservable(3);
    // Starting from 1, 2, 3, adding recorder 2 again changes nothing, and AddObserverFirst moves
    // recorder 3 to the front without a second entry. The resulting order is 3, 1, 2.
    m_observable->AddObserver(m_recorders[1]);
    EXPECT_EQ(m_observable->GetObserverCount(), 3);
    m_observable->AddObserverFirst(m_recorders[2]);
    EXPECT_EQ(m_observable->GetObserverCount(), 3);
    m_observable->Notify(0);
    EXPECT_EQ(m_log, (std::vector<int32_t>{3, 1, 2}));
}

TEST_F(ObservableRegistration, NullObserversAreNotRegistered) {
    MakeObservable(1);
    m_observable->AddObserver(nullptr);
    m_observable->AddObserverFirst(nullptr);
    EXPECT_EQ(m_observable->GetObserverCount(), 1);
    m_observable->Notify(0);
    EXPECT_EQ(m_log, (std::vector<int32_t>{1}));
    // An observable whose only would-be observer is null has nobody to tell.
    TRkPtr<IObservable> empty = CObservable::Create(2);
    empty->AddObserver(nullptr);
    EXPECT_EQ(empty->GetObserverCount(), 0);
}

TEST_F(ObservableRegistration, RemovingReleasesTheObserver) {
    MakeObservable(2);
    EXPECT_EQ(m_recorders[0]->GetRefCount(), 2u);
    m_observable->RemoveObserver(m_recorders[0].Get());
    // The observable's reference is gone and the one in m_recorders remains.
    EXPECT_EQ(m_recorders[0]->GetRefCount(), 1u);
    EXPECT_EQ(m_observable->GetObserverCount(), 1);
    m_observable->RemoveAllObservers();
    EXPECT_EQ(m_recorders[1]->GetRefCount(), 1u);
    EXPECT_EQ(m_observable->GetObserverCount(), 0);
    EXPECT_EQ(m_observable->GetID(), 12);
}

using ObservableNotify = ObservableTest;

TEST_F(ObservableNotify, AFreshObservableCallsNobody) {
    MakeObservable(2);
    TRkPtr<IObservable> fresh = CObservable::Create(1);
    // The recorder is registered with fresh, so the empty log comes from the disabled state and
    // not from a lack of observers.
    fresh->AddObserver(m_recorders[0]);
    EXPECT_FALSE(fresh->IsEnabled());
    fresh->Notify(5);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ObservableNotify, EveryObserverOnceInOrderThenDisabled) {
    MakeObservable(3);
    m_observable->Notify(0xBEEF);
    EXPECT_EQ(m_log, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(m_observable->IsEnabled());
    EXPECT_EQ(m_recorders[2]->m_lastSender, m_observable.Get());
    EXPECT_EQ(m_recorders[2]->m_lastMessage, 0xBEEFu);
    // The first pass disabled the observable, so this call adds nothing and the log stays at three
    // entries.
    m_observable->Notify(1);
    EXPECT_EQ(m_log.size(), 3u);
}

TEST_F(ObservableNotify, AnObserverRemovedDuringNotifyIsNotCalled) {
    MakeObservable(3);
    // Recorder 3 is removed while recorder 1 is being called, before its own turn, so the pass
    // under way has to notice the change.
    m_recorders[0]->m_action = [this] { m_observable->RemoveObserver(m_recorders[2].Get()); };
    m_observable->Notify(0);
    EXPECT_EQ(m_log, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(m_observable->GetObserverCount(), 2);
    EXPECT_EQ(m_recorders[2]->GetRefCount(), 1u);
}

TEST_F(ObservableNotify, AnObserverAddedDuringNotifyWaitsForTheNext) {
    MakeObservable(1);
    TRkPtr<CRecorder> late = CRecorder::Create(9, &m_log);
    // Capturing late by value gives the action its own reference to it.
    m_recorders[0]->m_action = [this, late] { m_observable->AddObserver(late); };
    m_observable->Notify(0);
    EXPECT_EQ(m_log, (std::vector<int32_t>{1}));
    m_recorders[0]->m_action = nullptr;
    // The first pass left the observable disabled. The second one now reaches recorder 1 and then
    // recorder 9, adding 1, 9 to the earlier 1.
    m_observable->Enable();
    m_observable->Notify(0);
    EXPECT_EQ(m_log, (std::vector<int32_t>{1, 1, 9}));
}

TEST_F(ObservableNotify, ANestedNotifyLeavesTheOuterOneWhole) {
    MakeObservable(3);
    NotifyAgainFromTheFirstObserver();
    m_observable->Notify(0);
    // The outer pass logs 1 and its action starts the inner pass, which logs 1, 2, 3. The outer
    // pass then goes on with 2, 3, although the inner one has already finished and disabled the
    // observable.
    EXPECT_EQ(m_log, (std::vector<int32_t>{1, 1, 2, 3, 2, 3}));
    EXPECT_FALSE(m_observable->IsEnabled());
}

TEST_F(ObservableNotify, RemovalReachesEveryNotificationInProgress) {
    MakeObservable(3);
    NotifyAgainFromTheFirstObserver();
    m_recorders[1]->m_action = [this] { m_observable->RemoveObserver(m_recorders[2].Get()); };
    m_observable->Notify(0);
    // The outer pass logs 1, then the inner pass logs 1 and 2, and there recorder 2 removes
    // recorder 3. Neither pass may call it after that, so the outer one adds only its own 2. The
    // second removal finds nothing to remove.
    EXPECT_EQ(m_log, (std::vector<int32_t>{1, 1, 2, 2}));
}

TEST_F(ObservableNotify, AnObserverMayDropTheLastReferenceToTheObservable) {
    MakeObservable(2);
    m_recorders[0]->m_action = [this] { m_observable.Reset(); };
    // The call goes through a raw pointer because the first recorder empties m_observable in the
    // middle of it. Notify has to keep the object alive until recorder 2 has been called; the raw
    // pointer is not used afterwards.
    IObservable* observable = m_observable.Get();
    observable->Notify(0);
    EXPECT_EQ(m_log, (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(m_observable);
}

// A multi-observable with two registered ids.
class CTestThing final : public CObservableThing {
public:
    static TRkPtr<CTestThing> Create() { return RkAdopt(new (std::nothrow) CTestThing()); }

private:
    CTestThing() {
        EnsureObservable(1);
        EnsureObservable(2);
    }
};

using MultiObservable = ObservableTest;

TEST_F(MultiObservable, UnregisteredIdsDoNothingAndAnswerFalse) {
    // The fixture's own observable is not under test here; the call is made to obtain a recorder.
    MakeObservable(1);
    TRkPtr<CTestThing> thing = CTestThing::Create();
    EXPECT_FALSE(thing->GetObservable(3));
    EXPECT_FALSE(thing->AddObserver(3, m_recorders[0]));
    EXPECT_FALSE(thing->AddObserverFirst(3, m_recorders[0]));
    EXPECT_FALSE(thing->RemoveObserver(3, m_recorders[0].Get()));
    thing->EnableAndNotify(3, 0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(m_recorders[0]->GetRefCount(), 2u);  // the test's and m_observable's
}

TEST_F(MultiObservable, EachIdNotifiesItsOwnObservers) {
    MakeObservable(2);
    TRkPtr<CTestThing> thing = CTestThing::Create();
    EXPECT_TRUE(thing->AddObserver(1, m_recorders[0]));
    EXPECT_TRUE(thing->AddObserver(2, m_recorders[1]));
    thing->Notify(1, 0);  // not enabled: nobody
    EXPECT_TRUE(m_log.empty());
    thing->Enable(1);
    thing->Notify(1, 7);
    thing->EnableAndNotify(2, 8);
    EXPECT_EQ(m_log, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(m_recorders[0]->m_lastMessage, 7u);
    EXPECT_EQ(m_recorders[1]->m_lastMessage, 8u);
    EXPECT_EQ(thing->GetObservable(1)->GetID(), 1);
}

TEST_F(MultiObservable, EnableNeedsAnObserverAndEnsureKeepsTheFirst) {
    TRkPtr<CTestThing> thing = CTestThing::Create();
    // Enabling has no effect while an id has no observers.
    thing->Enable(1);
    EXPECT_FALSE(thing->GetObservable(1)->IsEnabled());
    TRkPtr<IObservable> first = thing->GetObservable(1);
    thing->EnsureObservable(1);
    // Ensuring an id that exists keeps its observable, so pointers obtained earlier still refer to
    // the current one.
    EXPECT_EQ(thing->GetObservable(1).Get(), first.Get());
}

TEST_F(MultiObservable, DetachAllKeepsTheObservables) {
    MakeObservable(2);
    TRkPtr<CTestThing> thing = CTestThing::Create();
    thing->AddObserver(1, m_recorders[0]);
    thing->AddObserverFirst(2, m_recorders[1]);
    thing->DetachAll();
    ASSERT_TRUE(thing->GetObservable(1));
    EXPECT_EQ(thing->GetObservable(1)->GetObserverCount(), 0);
    EXPECT_EQ(thing->GetObservable(2)->GetObserverCount(), 0);
    // The fixture's two references remain; only the one held by the thing was dropped.
    EXPECT_EQ(m_recorders[0]->GetRefCount(), 2u);
}

// Registers more ids on its multi-observable when it dies, enough to make the
// id map grow.
class CRegisteringObserver final : public CCountedObject, public IObserver {
public:
    static TRkPtr<CRegisteringObserver> Create(CObservableThing* thing) {
        return RkAdopt(new (std::nothrow) CRegisteringObserver(thing));
    }
    bool Notify(IObservable* /*sender*/, uint32_t /*message*/) override { return true; }
    ~CRegisteringObserver() override {
        // Registers 100 ids, 100 to 199, from inside the release of this observer. The map may
        // move its entries while a caller is still walking it.
        for (int16_t id = 100; id < 200; ++id)
            m_thing->EnsureObservable(id);
    }

private:
    explicit CRegisteringObserver(CObservableThing* thing) : CCountedObject(0), m_thing(thing) {}
    CObservableThing* m_thing;  // not owned: the thing outlives its observers
};

TEST_F(MultiObservable, DetachAllSurvivesObserversThatRegisterIdsAsTheyDie) {
    TRkPtr<CTestThing> thing = CTestThing::Create();
    // The temporary pointer ends with the statement, so the thing holds the only reference and
    // DetachAll destroys the observer.
    thing->AddObserver(1, CRegisteringObserver::Create(thing.Get()));
    thing->AddObserver(2, CRegisteringObserver::Create(thing.Get()));
    thing->DetachAll();
    EXPECT_EQ(thing->GetObservable(1)->GetObserverCount(), 0);
    EXPECT_EQ(thing->GetObservable(2)->GetObserverCount(), 0);
    EXPECT_TRUE(thing->GetObservable(150));
    // The thing is still alive and is not among the counted objects, so zero means that both
    // observers have died.
    EXPECT_EQ(m_live.Leaked(), 0);
}

}  // namespace
