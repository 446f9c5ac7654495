/*
 * Runs the levels adjustment by filling one row of a CAdjustTable for each key group and applying
 * the table to the rectangle. Each group is five neighbouring keys, four whole numbers and a
 * gamma, reached by group and field number through LevelsKey. Defaults, comparison, interpolation
 * and Run all walk the keys in that same layout, so a change to the key order affects every one of
 * them.
 */
#include "appearance/filters/levels_filter.h"

#include <new>

#include "appearance/filters/adjust_table.h"
#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"

namespace {

// The fifth field is the gamma, the only double; the fields before it are whole numbers, so this
// is also their count.
constexpr int32_t kGammaField = 4;
// Source low and high, then destination low and high: the full range onto the full range.
constexpr int32_t kFieldDefaults[kGammaField] = {0, 255, 0, 255};

}  // namespace

CLevelsFilter::CLevelsFilter() : CTableFilter(kFilterLevels, &Run) {}

// Lets a class built on this one bring its own row and run function while it keeps the dictionary
// methods below.
CLevelsFilter::CLevelsFilter(EPixelFilterRow row, RkFilterRunFn runFunction) : CTableFilter(row, runFunction) {}

TRkPtr<CLevelsFilter> CLevelsFilter::Create() {
    TRkPtr<CLevelsFilter> filter = RkAdopt(new (std::nothrow) CLevelsFilter());
    filter->ResetParams();
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

void CLevelsFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                        const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
    for (int32_t group = 0; group < CAdjustTable::kRowCount; ++group) {
        uint8_t values[kGammaField];
        // The order of the fields is the order of the arguments to SetLevels. LevelsKey(2, 3), for
        // example, is the 13th key after the first, the green destination high.
        for (int32_t field = 0; field < kGammaField; ++field)
            values[field] = uint8_t(UFilterParams::GetLong(params, FilterKey(LevelsKey(group, field))));
        table->SetLevels(group, values[0], values[1], values[2], values[3],
                         UFilterParams::GetDouble(params, FilterKey(LevelsKey(group, kGammaField))));
    }
    CAdjustTable::ApplyToImage(run, source, target, *table, *rect);
}

// Callers use both dictionaries directly once this returns true, so null has to count as a
// failure. The loop relies on the twenty levels keys being consecutive in the enum, from the
// composite source low to the blue gamma.
bool CLevelsFilter::HasAllKeys(const CRkDict* a, const CRkDict* b) {
    if (a == nullptr || b == nullptr)
        return false;
    for (int32_t key = 0; key < kLevelsKeyCount; ++key)
        if (!a->ContainsKey(FilterKey(EFilterKey(kKeySourceLowRgb + key))) ||
            !b->ContainsKey(FilterKey(EFilterKey(kKeySourceLowRgb + key))))
            return false;
    return true;
}

TRkPtr<CRkDict> CLevelsFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    for (int32_t group = 0; group < CAdjustTable::kRowCount; ++group) {
        for (int32_t field = 0; field < kGammaField; ++field)
            params->SetLong(FilterKeyObject(LevelsKey(group, field)), kFieldDefaults[field]);
        params->SetDouble(FilterKeyObject(LevelsKey(group, kGammaField)), 1.0);
    }
    return params;
}

// Compares exactly, the gammas included. A dictionary that lacks a key is unequal even to itself.
bool CLevelsFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    if (!HasAllKeys(a, b))
        return false;
    for (int32_t group = 0; group < CAdjustTable::kRowCount; ++group) {
        for (int32_t field = 0; field < kGammaField; ++field) {
            const CRkString* key = FilterKey(LevelsKey(group, field));
            if (a->GetLong(key) != b->GetLong(key))
                return false;
        }
        const CRkString* gamma = FilterKey(LevelsKey(group, kGammaField));
        if (a->GetDouble(gamma) != b->GetDouble(gamma))
            return false;
    }
    return true;
}

// If either side lacks a levels key there is nothing to blend, and the plain clone of other is
// returned instead of null. Otherwise all twenty values in the clone are replaced, while its
// remaining entries stay those of other.
TRkPtr<CRkDict> CLevelsFilter::InterpolateParams(const CRkDict* other, double t) const {
    if (other == nullptr)
        return nullptr;
    TRkPtr<CRkDict> result = other->Clone();
    const CRkDict* own = PeekParams();
    if (!HasAllKeys(own, other))
        return result;
    for (int32_t group = 0; group < CAdjustTable::kRowCount; ++group) {
        for (int32_t field = 0; field < kGammaField; ++field) {
            const EFilterKey key = LevelsKey(group, field);
            result->SetLong(FilterKeyObject(key),
                            UMath::LerpInt(own->GetLong(FilterKey(key)), other->GetLong(FilterKey(key)), t));
        }
        // The gamma does not run past its ends: t of 0 or less gives the start and 1 or more gives
        // exactly the end, with no rounding. From 1.0 to 2.0 at t = 0.25 it is 1.25.
        const EFilterKey key = LevelsKey(group, kGammaField);
        const double from = own->GetDouble(FilterKey(key));
        const double to = other->GetDouble(FilterKey(key));
        // A NaN t keeps the start, as LerpInt does for the integers.
        result->SetDouble(FilterKeyObject(key), !(t > 0.0) ? from : t >= 1.0 ? to : from + (to - from) * t);
    }
    return result;
}
