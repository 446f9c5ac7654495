#pragma once

#include <cstdint>
#include <new>

#include "framework/core/object.h"

class IObservable;

// What an interned class tells the table: its key type, the hash of a key,
// and whether an object matches a key.
template <class T>
struct TFactoryTraits;

// An interning hash table: 3079 buckets, chains with new nodes at the head,
// never rehashed. The table holds one reference to each interned object; a
// notification purges the objects that only the table holds.
template <class T>
class CFactory : public virtual CRkObject, public virtual IObserver {
public:
    using Traits = TFactoryTraits<T>;
    using Key = typename Traits::Key;
    static constexpr int32_t kBucketCount = 3079;

    // The interned object with an equal key, with a reference added, or null.
    TRkPtr<T> Find(Key key) const {
        for (const Node* node = m_buckets[BucketOf(key)]; node; node = node->next)
            if (Traits::Matches(*node->object, key))
                return node->object;
        return nullptr;
    }

    // The interned object equal to this one when there is one (the argument is
    // dropped); otherwise the argument, now in the table. Throws EOutOfMem.
    TRkPtr<T> Intern(TRkPtr<T> object) {
        const Key key = Traits::KeyOf(*object);
        Node*& head = m_buckets[BucketOf(key)];
        for (const Node* node = head; node; node = node->next)
            if (Traits::Matches(*node->object, key))
                return node->object;
        Node* node = new (std::nothrow) Node{head, object};
        if (node == nullptr)
            ThrowOutOfMemory();
        head = node;
        ++m_entryCount;
        return object;
    }

    // Drops every object only the table holds; true when any went.
    bool Purge() noexcept {
        bool removed = false;
        for (Node*& head : m_buckets) {
            Node** link = &head;
            while (Node* node = *link) {
                if (static_cast<IRkObject*>(node->object.Get())->GetRefCount() <= 1) {
                    *link = node->next;
                    delete node;
                    --m_entryCount;
                    removed = true;
                } else {
                    link = &node->next;
                }
            }
        }
        return removed;
    }

    bool Notify(IObservable* /*sender*/, uint32_t /*message*/) override { return Purge(); }

    int32_t GetEntryCount() const noexcept { return m_entryCount; }

    ~CFactory() override {
        for (Node*& head : m_buckets)
            while (Node* node = head) {
                head = node->next;
                delete node;
            }
    }

protected:
    CFactory() = default;

private:
    struct Node {
        Node* next;
        TRkPtr<T> object;
    };

    static uint32_t BucketOf(Key key) noexcept { return Traits::Hash(key) % uint32_t(kBucketCount); }

    Node* m_buckets[kBucketCount] = {};
    int32_t m_entryCount = 0;
};
