#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "framework/core/object.h"

class IObservable;

// What an interned class tells the table: its key type, the 64-bit hash of a
// key (keyed per process, so a crafted input cannot choose its chains), and
// whether an object matches a key.
template <class T>
struct TFactoryTraits;

// An interning hash table: chains with new nodes at the head, over a bucket
// array of a power of two that doubles once the entries outnumber the buckets,
// so a chain stays short however many objects come in. The table holds one
// reference to each interned object; a notification purges the objects that
// only the table holds. Nothing may depend on the order of the chains.
template <class T>
class CFactory : public virtual CRkObject, public virtual IObserver {
public:
    using Traits = TFactoryTraits<T>;
    using Key = typename Traits::Key;
    static constexpr int32_t kInitialBucketCount = 4096;

    // The interned object with an equal key, with a reference added, or null.
    TRkPtr<T> Find(Key key) const {
        if (m_buckets == nullptr)
            return nullptr;
        const uint64_t hash = Traits::Hash(key);
        for (const Node* node = m_buckets[hash & m_mask]; node; node = node->next)
            if (node->hash == hash && Traits::Matches(*node->object, key))
                return node->object;
        return nullptr;
    }

    // The interned object equal to this one when there is one (the argument is
    // dropped); otherwise the argument, now in the table. Throws EOutOfMem.
    TRkPtr<T> Intern(TRkPtr<T> object) {
        return FindOrAdd(Traits::KeyOf(*object), [&object] { return std::move(object); });
    }

    // The interned object with an equal key; when there is none, make() builds
    // one (a TRkPtr<T> whose key equals key), which is entered and returned.
    // One walk of one chain either way. Throws EOutOfMem, or what make throws
    // (the table is then unchanged).
    template <class Make>
    TRkPtr<T> FindOrAdd(Key key, Make&& make) {
        if (m_buckets == nullptr)
            AllocateBuckets();
        const uint64_t hash = Traits::Hash(key);
        Node*& head = m_buckets[hash & m_mask];
        for (const Node* node = head; node; node = node->next)
            if (node->hash == hash && Traits::Matches(*node->object, key))
                return node->object;
        TRkPtr<T> object = make();
        if (object == nullptr)
            ThrowOutOfMemory();
        Node* node = new (std::nothrow) Node{head, hash, object};
        if (node == nullptr)
            ThrowOutOfMemory();
        head = node;
        ++m_entryCount;
        if (uint64_t(m_entryCount) > uint64_t(m_mask) + 1)
            Grow();
        return object;
    }

    // Drops every object only the table holds; true when any went.
    bool Purge() noexcept {
        bool removed = false;
        for (uint64_t b = 0; m_buckets && b <= m_mask; ++b) {
            Node** link = &m_buckets[b];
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
        m_countAfterPurge = m_entryCount;
        return removed;
    }

    bool Notify(IObservable* /*sender*/, uint32_t /*message*/) override { return Purge(); }

    int32_t GetEntryCount() const noexcept { return m_entryCount; }
    // The entries the last purge left (0 before the first).
    int32_t GetCountAfterPurge() const noexcept { return m_countAfterPurge; }
    // The buckets in use now (0 before the first entry).
    int64_t GetBucketCount() const noexcept { return m_buckets ? int64_t(m_mask) + 1 : 0; }
    // The nodes of the longest chain: how evenly the hash spreads the keys.
    int32_t GetLongestChain() const noexcept {
        int32_t longest = 0;
        for (uint64_t b = 0; m_buckets && b <= m_mask; ++b) {
            int32_t length = 0;
            for (const Node* node = m_buckets[b]; node; node = node->next)
                ++length;
            longest = length > longest ? length : longest;
        }
        return longest;
    }

    ~CFactory() override {
        for (uint64_t b = 0; m_buckets && b <= m_mask; ++b)
            while (Node* node = m_buckets[b]) {
                m_buckets[b] = node->next;
                delete node;
            }
        delete[] m_buckets;
    }

protected:
    CFactory() = default;

private:
    struct Node {
        Node* next;
        uint64_t hash;
        TRkPtr<T> object;
    };

    // Beyond this the chains lengthen instead: 2^28 pointers are 2 GB.
    static constexpr uint64_t kMaxBucketCount = uint64_t(1) << 28;

    void AllocateBuckets() {
        m_buckets = new (std::nothrow) Node*[kInitialBucketCount]();
        if (m_buckets == nullptr)
            ThrowOutOfMemory();
        m_mask = kInitialBucketCount - 1;
    }

    // Doubles the bucket array and relinks every node by its kept hash. When
    // the larger array cannot be had the table keeps working with the old one.
    void Grow() noexcept {
        const uint64_t count = (uint64_t(m_mask) + 1) * 2;
        if (count > kMaxBucketCount)
            return;
        Node** grown = new (std::nothrow) Node*[count]();
        if (grown == nullptr)
            return;
        for (uint64_t b = 0; b <= m_mask; ++b)
            while (Node* node = m_buckets[b]) {
                m_buckets[b] = node->next;
                Node*& head = grown[node->hash & (count - 1)];
                node->next = head;
                head = node;
            }
        delete[] m_buckets;
        m_buckets = grown;
        m_mask = count - 1;
    }

    Node** m_buckets = nullptr;
    uint64_t m_mask = 0;
    int32_t m_entryCount = 0;
    int32_t m_countAfterPurge = 0;
};
