#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/core/block_cache.h"

// The root of every library object: one plain (non-atomic) 32-bit reference
// count, always inherited as a virtual base so an object implementing several
// interfaces has exactly one count. The library is called on one thread at a
// time; nothing here locks.

class CRkString;
class IObservable;
template <class T> class TRkPtr;

class IRkObject {
public:
    virtual ~IRkObject() = default;

    // Only CRkString has its own value forms; everything else answers the
    // defaults of CRkObject.
    virtual TRkPtr<CRkString> AsString() const = 0;
    virtual bool AsBool() const = 0;
    virtual int32_t AsLong() const = 0;
    virtual double AsDouble() const = 0;
    // The complete object holding this part; nothing in the library asks.
    virtual void* GetComplete() { return nullptr; }

    void AddRef() noexcept { ++m_refCount; }
    // Destroys the object on the release that brings the count to 0.
    void Release() noexcept {
        assert(m_refCount != 0 && "release of a dead object");
        if (--m_refCount == 0)
            delete this;
    }
    uint32_t GetRefCount() const noexcept { return m_refCount; }

    IRkObject(const IRkObject&) = delete;
    IRkObject& operator=(const IRkObject&) = delete;

    // Objects take their memory through the block cache: most are small and
    // short-lived. Every block is the general allocator's, so a constructor
    // that throws under the nothrow form hands its block straight back.
    static void* operator new(size_t bytes) { return UBlockCache::AllocateOrThrow(bytes); }
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return UBlockCache::Allocate(bytes); }
    static void operator delete(void* block, size_t bytes) noexcept { UBlockCache::Release(block, bytes); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { UBlockCache::ReleaseAnySize(block); }

protected:
    // The virtual base is constructed once, by the most-derived class: the new
    // object carries its creator's reference.
    IRkObject() noexcept = default;

private:
    uint32_t m_refCount = 1;
};

// Implementation base of every concrete class: the default value forms.
class CRkObject : public virtual IRkObject {
public:
    TRkPtr<CRkString> AsString() const override;
    bool AsBool() const override { return false; }
    int32_t AsLong() const override { return 0; }
    double AsDouble() const override { return 0.0; }
};

// An object that wants to hear about changes of an observable.
class IObserver : public virtual IRkObject {
public:
    // sender: the observable that notifies (not owned); message: handed
    // through unchanged.
    virtual bool Notify(IObservable* sender, uint32_t message) = 0;
};

// Holds one reference to a library object, or null. Assignment adds the
// reference on the incoming object before releasing the outgoing one, so
// self-assignment and assigning an object reachable only through the old value
// are safe.
template <class T>
class TRkPtr {
public:
    using element_type = T;

    TRkPtr() noexcept = default;
    TRkPtr(std::nullptr_t) noexcept {}
    // Adds a reference: the caller keeps its own.
    TRkPtr(T* object) noexcept : m_object(object) { AddRefOf(m_object); }
    TRkPtr(const TRkPtr& other) noexcept : m_object(other.m_object) { AddRefOf(m_object); }
    TRkPtr(TRkPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TRkPtr(const TRkPtr<U>& other) noexcept : m_object(other.Get()) { AddRefOf(m_object); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TRkPtr(TRkPtr<U>&& other) noexcept : m_object(other.Detach()) {}

    ~TRkPtr() { ReleaseOf(m_object); }

    // Takes over the reference a fresh object carries from its constructor.
    static TRkPtr Adopt(T* fresh) noexcept {
        TRkPtr result;
        result.m_object = fresh;
        return result;
    }

    TRkPtr& operator=(const TRkPtr& other) noexcept { return Assign(other.m_object); }
    TRkPtr& operator=(TRkPtr&& other) noexcept {
        T* incoming = std::exchange(other.m_object, nullptr);
        T* outgoing = std::exchange(m_object, incoming);
        ReleaseOf(outgoing);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TRkPtr& operator=(const TRkPtr<U>& other) noexcept { return Assign(other.Get()); }
    TRkPtr& operator=(T* object) noexcept { return Assign(object); }
    TRkPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    void Reset() noexcept { ReleaseOf(std::exchange(m_object, nullptr)); }

    // Hands the reference to the caller, leaving this null.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_object, nullptr); }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

    friend bool operator==(const TRkPtr& a, const TRkPtr& b) noexcept { return a.m_object == b.m_object; }
    friend bool operator==(const TRkPtr& a, std::nullptr_t) noexcept { return a.m_object == nullptr; }

private:
    TRkPtr& Assign(T* incoming) noexcept {
        AddRefOf(incoming);
        T* outgoing = std::exchange(m_object, incoming);
        ReleaseOf(outgoing);
        return *this;
    }
    static void AddRefOf(T* object) noexcept {
        if (object)
            static_cast<IRkObject*>(object)->AddRef();
    }
    static void ReleaseOf(T* object) noexcept {
        if (object)
            static_cast<IRkObject*>(object)->Release();
    }

    T* m_object = nullptr;
};

[[noreturn]] void ThrowOutOfMemory();

// The tail of every creation function: a failed allocation throws EOutOfMem;
// otherwise the caller gets the only reference.
//     return RkAdopt(new (std::nothrow) CVector(capacity, growStep));
template <class T>
TRkPtr<T> RkAdopt(T* fresh) {
    if (fresh == nullptr)
        ThrowOutOfMemory();
    return TRkPtr<T>::Adopt(fresh);
}

// Checked casts on the run-time type. None throws; a failed cast gives null.

// Consuming: the by-value argument drops its reference when the cast returns,
// also when the cast fails.
template <class To, class From>
TRkPtr<To> RkCast(TRkPtr<From> source) {
    return TRkPtr<To>(dynamic_cast<To*>(source.Get()));
}

// Copying: the source keeps its reference; the result holds one of its own.
template <class To, class From>
TRkPtr<To> RkCopyCast(const TRkPtr<From>& source) {
    return TRkPtr<To>(dynamic_cast<To*>(source.Get()));
}

// Assigning: reference on the result first, then the old target released.
template <class To, class From>
void RkAssignCast(TRkPtr<To>& target, const TRkPtr<From>& source) {
    target = dynamic_cast<To*>(source.Get());
}

namespace UObject {
// The object's string form, or the shared empty string for null.
TRkPtr<CRkString> AsStringOrEmpty(const IRkObject* object);
}  // namespace UObject

// Holds one reference to a host interface (IZelUnknown and its descendants),
// counted through the interface's own AddRef (operation 2) and Release
// (operation 3). It never touches an IRkObject count.
template <class T>
class TZelPtr {
public:
    TZelPtr() noexcept = default;
    TZelPtr(std::nullptr_t) noexcept {}
    explicit TZelPtr(T* host) noexcept : m_host(host) {
        if (m_host)
            m_host->AddRef();
    }
    TZelPtr(const TZelPtr& other) noexcept : TZelPtr(other.m_host) {}
    TZelPtr(TZelPtr&& other) noexcept : m_host(std::exchange(other.m_host, nullptr)) {}
    ~TZelPtr() { Reset(); }

    TZelPtr& operator=(const TZelPtr& other) noexcept {
        if (other.m_host)
            other.m_host->AddRef();
        T* outgoing = std::exchange(m_host, other.m_host);
        if (outgoing)
            outgoing->Release();
        return *this;
    }
    TZelPtr& operator=(TZelPtr&& other) noexcept {
        T* outgoing = std::exchange(m_host, std::exchange(other.m_host, nullptr));
        if (outgoing)
            outgoing->Release();
        return *this;
    }

    // Takes over a reference the host already counted for us.
    static TZelPtr Adopt(T* host) noexcept {
        TZelPtr result;
        result.m_host = host;
        return result;
    }

    void Reset() noexcept {
        if (T* outgoing = std::exchange(m_host, nullptr))
            outgoing->Release();
    }

    T* Get() const noexcept { return m_host; }
    T* operator->() const noexcept { return m_host; }
    explicit operator bool() const noexcept { return m_host != nullptr; }

private:
    T* m_host = nullptr;
};
