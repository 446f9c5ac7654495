/*
 * Delivers one-shot messages to ordered lists of observers, one list per message id. The calls
 * that take an id look up its observable and forward to it; that observable delivers only once
 * enabled and switches itself off when a delivery has run to its end. A delivery works through its
 * own copy of the list, and the copies of nested deliveries are chained from m_pending, so a
 * removal made by an observer reaches them all. An id must be registered through EnsureObservable
 * before observers can be added to it.
 */
#include "framework/containers/observable.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "framework/core/alloc_guard.h"

namespace {

template <class List>
void EraseFirst(List& list, const IObserver* observer) {
    // Entries are matched by address, so observer is not dereferenced, and a pointer that is not
    // listed changes nothing.
    const auto found =
        std::find_if(list.begin(), list.end(), [observer](const auto& entry) { return entry.Get() == observer; });
    if (found == list.end())
        return;
    // The reference goes after the entry is unlinked.
    TRkPtr<IObserver> removed = std::move(*found);
    list.erase(found);
}

}  // namespace

TRkPtr<IObservable> CObservable::Create(int16_t id) { return RkAdopt(new (std::nothrow) CObservable(id)); }

void CObservable::AddObserver(TRkPtr<IObserver> observer) {
    // A null entry would be called by Notify and counted as someone to tell.
    if (!observer)
        return;
    if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return;
    UAlloc::TranslateBadAlloc([&] { m_observers.push_back(std::move(observer)); });
}

void CObservable::AddObserverFirst(TRkPtr<IObserver> observer) {
    if (!observer)
        return;
    ObserverList::iterator front;
    // Inserted by copy, because the loop below still compares entries with observer.
    UAlloc::TranslateBadAlloc([&] { front = m_observers.insert(m_observers.begin(), observer); });
    // Every other occurrence goes; the new front entry keeps the observer alive.
    for (auto it = std::next(front); it != m_observers.end();)
        it = (*it == observer) ? m_observers.erase(it) : std::next(it);
}

void CObservable::RemoveObserver(const IObserver* observer) {
    EraseFirst(m_observers, observer);
    // A delivery in progress reads its own copy of the list, so unlinking from m_observers alone
    // would still let the observer be called.
    for (Pending* pending = m_pending; pending; pending = pending->outer)
        EraseFirst(pending->observers, observer);
}

void CObservable::Notify(uint32_t message) {
    if (!m_enabled)
        return;
    // An observer may drop the last reference to this observable.
    const TRkPtr<IObservable> self(this);
    Pending pending{{}, m_pending};
    // Copied before m_pending is set, so a failed allocation leaves the chain as it was.
    UAlloc::TranslateBadAlloc([&] { pending.observers = m_observers; });
    m_pending = &pending;
    // Unlinks on every way out: pending lives on the stack, and an exception from an observer
    // would otherwise leave m_pending pointing at a dead frame.
    struct Unlink {
        CObservable& observable;
        Pending& pending;
        ~Unlink() { observable.m_pending = pending.outer; }
    } unlink{*this, pending};
    while (!pending.observers.empty()) {
        // Taken off the list before the call, so the observer may remove itself or others without
        // upsetting this loop. With A, B and C pending, A removing B makes C the next one called,
        // while an observer that A adds waits for a later delivery.
        TRkPtr<IObserver> observer = std::move(pending.observers.front());
        pending.observers.pop_front();
        observer->Notify(this, message);
    }
    // Cleared only after the loop, so a Notify nested in an observer still delivers, and an Enable
    // made by an observer during the loop does not outlast it.
    m_enabled = false;
}

void CObservable::RemoveAllObservers() {
    // Registered and pending entries are gathered in one local list and released on return, when
    // the observable no longer lists them.
    ObserverList removed;
    removed.swap(m_observers);
    for (Pending* pending = m_pending; pending; pending = pending->outer)
        removed.splice(removed.end(), pending->observers);
}

namespace {

// Runs the change on the observable of the id; false when there is none.
template <class Change>
bool ChangeObservable(const IMultiObservable& multi, int32_t id, Change change) {
    TRkPtr<IObservable> observable = multi.GetObservable(id);
    if (!observable)
        return false;
    change(*observable);
    return true;
}

// The observable of the id when it has an observer to tell, else null.
TRkPtr<IObservable> WatchedObservable(const IMultiObservable& multi, int32_t id) {
    TRkPtr<IObservable> observable = multi.GetObservable(id);
    if (observable && observable->GetObserverCount() > 0)
        return observable;
    return nullptr;
}

}  // namespace

bool IMultiObservable::AddObserver(int32_t id, TRkPtr<IObserver> observer) {
    return ChangeObservable(*this, id, [&](IObservable& observable) { observable.AddObserver(std::move(observer)); });
}

bool IMultiObservable::RemoveObserver(int32_t id, const IObserver* observer) {
    return ChangeObservable(*this, id, [&](IObservable& observable) { observable.RemoveObserver(observer); });
}

bool IMultiObservable::AddObserverFirst(int32_t id, TRkPtr<IObserver> observer) {
    return ChangeObservable(*this, id,
                            [&](IObservable& observable) { observable.AddObserverFirst(std::move(observer)); });
}

void IMultiObservable::EnableAndNotify(int32_t id, uint32_t message) {
    if (TRkPtr<IObservable> observable = WatchedObservable(*this, id)) {
        observable->Enable();
        observable->Notify(message);
    }
}

void IMultiObservable::Enable(int32_t id) {
    if (TRkPtr<IObservable> observable = WatchedObservable(*this, id))
        observable->Enable();
}

void IMultiObservable::Notify(int32_t id, uint32_t message) {
    if (TRkPtr<IObservable> observable = WatchedObservable(*this, id))
        observable->Notify(message);
}

TRkPtr<IObservable> CObservableThing::GetObservable(int32_t id) const {
    // Keys are registered from 16-bit ids, so a wider value finds nothing.
    const auto found = m_observables.find(id);
    return found == m_observables.end() ? nullptr : found->second;
}

void CObservableThing::DetachAll() {
    // A released observer may register ids as it dies, which rehashes the map.
    std::vector<TRkPtr<IObservable>> observables;
    UAlloc::TranslateBadAlloc([&] {
        observables.reserve(m_observables.size());
        for (const auto& [id, observable] : m_observables)
            observables.push_back(observable);
    });
    for (const TRkPtr<IObservable>& observable : observables)
        observable->RemoveAllObservers();
}

void CObservableThing::EnsureObservable(int16_t id) {
    if (m_observables.count(id) != 0)
        return;
    TRkPtr<IObservable> observable = CObservable::Create(id);
    UAlloc::TranslateBadAlloc([&] { m_observables.emplace(id, std::move(observable)); });
}
