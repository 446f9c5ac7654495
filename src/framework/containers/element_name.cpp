#include "framework/containers/element_name.h"

#include <string_view>
#include <unordered_set>

#include "framework/core/alloc_guard.h"
#include "framework/core/interned_string.h"
#include "framework/core/text_conv.h"
#include "framework/containers/vector.h"

namespace UElementName {

TRkPtr<CRkString> StripNumberSuffix(TRkPtr<CRkString> name) {
    if (!name || name->GetLength() > kMaxStrippedLength)
        return name;
    const std::u16string_view units = name->View();
    // The kept text is units[0, length); index 0 is never examined.
    int32_t length = int32_t(units.size());
    int32_t i = length - 1;
    const int32_t last = i;
    const auto cutSpaces = [&] {
        while (i >= 1 && UTextConv::IsSpaceWide(units[size_t(i)]))
            length = i--;
    };
    cutSpaces();
    while (i >= 1 && UTextConv::IsDigitWide(units[size_t(i)]))
        --i;
    cutSpaces();
    if (i == last)
        return name;
    return CRkString::FromText(units.substr(0, size_t(length)));
}

namespace {

bool EqualsAnyEntry(const CRkString& candidate, const IVector& existing) {
    const int32_t count = existing.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const TRkPtr<IRkObject> entry = existing.GetAt(i);
        const auto* text = dynamic_cast<const CRkString*>(entry.Get());
        if (text && candidate.Compare(text, true) == 0)
            return true;
    }
    return false;
}

}  // namespace

TRkPtr<CRkString> MakeUnique(TRkPtr<CRkString> candidate, const IVector* existing, bool force) {
    if (!candidate)
        candidate = CRkString::GetEmpty();
    if (!force && (existing == nullptr || !EqualsAnyEntry(*candidate, *existing)))
        return candidate;
    const TRkPtr<CRkString> stripped = StripNumberSuffix(std::move(candidate));
    // The entries by identity, as IVector::Contains compares them, gathered
    // once: asking the vector per number would make a run of equal names
    // quadratic in the names.
    std::unordered_set<const IRkObject*> taken;
    const int32_t count = existing ? existing->GetCount() : 0;
    UAlloc::TranslateBadAlloc([&] {
        taken.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            taken.insert(existing->GetAt(i).Get());
    });
    // The names tried are distinct objects, so one of the first count + 1 is free.
    for (int32_t n = 1;; ++n) {
        TRkPtr<CRkString> numbered = stripped->AppendFormat(" %d", n);
        if (taken.count(numbered.Get()) == 0)
            return numbered;
    }
}

}  // namespace UElementName
