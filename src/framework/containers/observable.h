#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>

#include "framework/core/object.h"

// One list of observers for one message id. It notifies only while enabled
// and disables itself after each notification, so Enable marks a pending
// change that the next Notify reports once.
class IObservable : public virtual IRkObject {
public:
    // Appends unless already registered (by identity). Null is ignored.
    virtual void AddObserver(TRkPtr<IObserver> observer) = 0;
    // Moves (or adds) the observer to the front. Null is ignored.
    virtual void AddObserverFirst(TRkPtr<IObserver> observer) = 0;
    // Also keeps a notification in progress from calling it.
    virtual void RemoveObserver(const IObserver* observer) = 0;
    // Calls every observer once, in list order, when enabled; then disables.
    virtual void Notify(uint32_t message) = 0;
    virtual void RemoveAllObservers() = 0;
    virtual bool IsEnabled() const = 0;
    virtual int32_t GetObserverCount() const = 0;
    virtual void Disable() = 0;
    virtual void Enable() = 0;
    virtual int16_t GetID() const = 0;
};

class CObservable final : public virtual CRkObject, public virtual IObservable {
public:
    // Disabled, no observers. Throws EOutOfMem.
    static TRkPtr<IObservable> Create(int16_t id);

    void AddObserver(TRkPtr<IObserver> observer) override;
    void AddObserverFirst(TRkPtr<IObserver> observer) override;
    void RemoveObserver(const IObserver* observer) override;
    void Notify(uint32_t message) override;
    void RemoveAllObservers() override;
    bool IsEnabled() const override { return m_enabled; }
    int32_t GetObserverCount() const override { return int32_t(m_observers.size()); }
    void Disable() override { m_enabled = false; }
    void Enable() override { m_enabled = true; }
    int16_t GetID() const override { return m_id; }

private:
    using ObserverList = std::list<TRkPtr<IObserver>>;
    // The observers one notification still has to call. A notification from
    // inside an observer gets its own, linked to the one it interrupts, so
    // removals reach every notification in progress.
    struct Pending {
        ObserverList observers;
        Pending* outer;
    };

    explicit CObservable(int16_t id) noexcept : m_id(id) {}

    int16_t m_id;
    bool m_enabled = false;
    ObserverList m_observers;
    // The innermost notification in progress, or null.
    Pending* m_pending = nullptr;
};

// Keeps one observable per message id. Every operation on an id without an
// observable does nothing and reports false where it answers.
class IMultiObservable : public virtual IRkObject {
public:
    // The observable of the id with a reference added, or null.
    virtual TRkPtr<IObservable> GetObservable(int32_t id) const = 0;
    // Removes every observer; the observables stay registered.
    virtual void DetachAll() = 0;
    virtual bool AddObserver(int32_t id, TRkPtr<IObserver> observer);
    virtual bool RemoveObserver(int32_t id, const IObserver* observer);
    virtual bool AddObserverFirst(int32_t id, TRkPtr<IObserver> observer);
    // The next three act only when the observable has an observer.
    virtual void EnableAndNotify(int32_t id, uint32_t message);
    virtual void Enable(int32_t id);
    // Reports only what Enable marked.
    virtual void Notify(int32_t id, uint32_t message);
};

// The multi-observable base of the database and the renderer.
class CObservableThing : public virtual CRkObject, public virtual IMultiObservable {
public:
    TRkPtr<IObservable> GetObservable(int32_t id) const override;
    void DetachAll() override;

    // Registers a new observable for the id unless one is registered.
    void EnsureObservable(int16_t id);

private:
    std::unordered_map<int32_t, TRkPtr<IObservable>> m_observables;
};
