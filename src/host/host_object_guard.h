#pragma once

#include <utility>

#include "host/import_host.h"

// Gives a host object back (ReleaseObject) when the scope ends, also when a
// host call throws; Keep hands the object on instead.
class CHostObjectGuard {
public:
    CHostObjectGuard(IAbImportHost& host, IAbElement* object) : m_host(host), m_object(object) {}
    CHostObjectGuard(const CHostObjectGuard&) = delete;
    CHostObjectGuard& operator=(const CHostObjectGuard&) = delete;
    // A host that throws from the release on the normal path is heard;
    // while unwinding it must not be (that would end the process).
    void Release() {
        IAbElement* object = std::exchange(m_object, nullptr);
        if (object)
            m_host.ReleaseObject(object);
    }
    IAbElement* Get() const { return m_object; }
    // The object, no longer released here.
    IAbElement* Keep() { return std::exchange(m_object, nullptr); }
    // Takes over what other guards; what this one held goes back first.
    void Take(CHostObjectGuard& other) {
        Release();
        m_object = other.Keep();
    }
    void Reset(IAbElement* object) {
        Release();
        m_object = object;
    }
    ~CHostObjectGuard() {
        if (m_object) {
            try {
                m_host.ReleaseObject(m_object);
            } catch (...) {
            }
        }
    }

private:
    IAbImportHost& m_host;
    IAbElement* m_object;
};
