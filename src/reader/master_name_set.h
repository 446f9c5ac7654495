#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"

// The names of the masters of one document while it is read, so that a name
// is made unique in amortised constant time instead of by a scan of every
// master: strings are interned, so a name is found by its identity.
class CDbMasterNames {
public:
    void Reset();
    // The name is taken from now on; null does nothing.
    void Add(const TRkPtr<CRkString>& name);
    // The candidate when no master has it, else its stem (the name without
    // a trailing " n") followed by " n" for the smallest free n; the name
    // returned is taken. Null counts as the empty string.
    TRkPtr<CRkString> MakeUnique(TRkPtr<CRkString> candidate);

private:
    struct CStem {
        TRkPtr<CRkString> text;
        int32_t last;  // the number given last; smaller ones are taken
    };
    std::unordered_map<const CRkString*, TRkPtr<CRkString>> m_taken;
    std::unordered_map<const CRkString*, CStem> m_stems;
};
