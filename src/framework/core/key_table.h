#pragma once

#include <cassert>
#include <cstddef>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"

// A fixed table of global key objects. Building it interns the literals in
// index order (the strings borrow them, so they must outlive the table);
// destroying it releases the keys in reverse order. Throws EOutOfMem.
template <size_t N>
class TRkKeyTable {
public:
    explicit TRkKeyTable(const char16_t* const (&names)[N]) {
        for (size_t i = 0; i < N; ++i)
            m_keys[i] = CRkString::FromLiteral(names[i]);
    }

    // Never null.
    const CRkString* Get(size_t index) const noexcept {
        assert(index < N);
        return m_keys[index].Get();
    }

private:
    // Array members are destroyed from the last to the first.
    TRkPtr<CRkString> m_keys[N];
};
