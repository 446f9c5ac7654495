#include "reader/master_name_set.h"

#include <limits>

#include "framework/containers/element_name.h"
#include "framework/core/errors.h"

void CDbMasterNames::Reset() {
    m_taken.clear();
    m_stems.clear();
}

void CDbMasterNames::Add(const TRkPtr<CRkString>& name) {
    if (name)
        m_taken.emplace(name.Get(), name);
}

TRkPtr<CRkString> CDbMasterNames::MakeUnique(TRkPtr<CRkString> candidate) {
    if (!candidate)
        candidate = CRkString::GetEmpty();
    if (m_taken.count(candidate.Get()) != 0) {
        // Numbers are only ever taken during a read, so the smallest free
        // one of a stem never goes down: each stem resumes where it ended.
        TRkPtr<CRkString> stripped = UElementName::StripNumberSuffix(candidate);
        CStem& stem = m_stems.try_emplace(stripped.Get(), CStem{stripped, 0}).first->second;
        for (;;) {
            if (stem.last == std::numeric_limits<int32_t>::max())
                throw EInternalError();
            TRkPtr<CRkString> numbered = stem.text->AppendFormat(" %d", ++stem.last);
            if (m_taken.count(numbered.Get()) == 0) {
                candidate = std::move(numbered);
                break;
            }
        }
    }
    Add(candidate);
    return candidate;
}
