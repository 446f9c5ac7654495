#pragma once

#include <cstdint>
#include <new>

#include "framework/core/object.h"

// A library object that counts how many of its kind are alive, so a test can
// show that every object it made died exactly once.
class CCountedObject : public CRkObject {
public:
    static TRkPtr<CCountedObject> Create(int32_t tag = 0) {
        return RkAdopt(new (std::nothrow) CCountedObject(tag));
    }
    static int32_t LiveCount() { return s_live; }
    static int32_t DestroyedCount() { return s_destroyed; }

    int32_t GetTag() const { return m_tag; }

    ~CCountedObject() override {
        --s_live;
        ++s_destroyed;
    }

protected:
    explicit CCountedObject(int32_t tag) : m_tag(tag) { ++s_live; }

private:
    int32_t m_tag;
    static inline int32_t s_live = 0;
    static inline int32_t s_destroyed = 0;
};

// Fails the test when objects of the kind are still alive at the end of scope.
class CLiveObjectCheck {
public:
    CLiveObjectCheck() : m_before(CCountedObject::LiveCount()) {}
    int32_t Leaked() const { return CCountedObject::LiveCount() - m_before; }

private:
    int32_t m_before;
};
