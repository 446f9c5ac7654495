/*
 * Connects a filter's table row and run function to the masked driver, and supplies the integer
 * comparison, interpolation and rectangle growth that filters share.
 */
#include "appearance/filters/table_filter.h"

#include <algorithm>
#include <cmath>

#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"

CTableFilter::CTableFilter(EPixelFilterRow row, RkFilterRunFn runFunction)
    : CRkPixelFilter(row), m_row(row), m_runFunction(runFunction) {}

void CTableFilter::Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
                         uint32_t) {
    // A row that does not apply its own parameters sends null, which reads as zeros; the null rect
    // below means the whole source.
    const CRkDict* params = kPixelFilters[m_row].appliesOwnParams ? PeekParams() : nullptr;
    RunMasked(run, source, target, context, params, nullptr, nullptr, GetIgnoreTargetMask(), m_runFunction);
}

namespace UFilterParams {

bool LongsEqual(const CRkDict* a, const CRkDict* b, std::initializer_list<EFilterKey> keys) {
    if (a == nullptr || b == nullptr)
        return a == b;
    for (const EFilterKey key : keys)
        if (GetLong(a, FilterKey(key)) != GetLong(b, FilterKey(key)))
            return false;
    return true;
}

TRkPtr<CRkDict> FloorLerpLongs(const CRkDict* own, const CRkDict* other, double t,
                               std::initializer_list<EFilterKey> keys) {
    if (other == nullptr)
        throw EOutOfMem();
    TRkPtr<CRkDict> result = other->Clone();
    for (const EFilterKey key : keys) {
        const double from = GetLong(own, FilterKey(key));
        const double to = GetLong(other, FilterKey(key));
        // Floor rounds down, not towards zero: 0 to -5 at t = 0.5 is -2.5 and gives -3. Working in
        // doubles keeps to - from from overflowing.
        result->SetLong(FilterKeyObject(key), UMath::ClampToInt32(std::floor(from + (to - from) * t)));
    }
    return result;
}

IRect GrowSaturated(const IRect& in, int64_t reach) {
    // The 64-bit reach makes the sums 64-bit, so a right edge of 2147483640 grown by 10 stops at
    // 2147483647 and does not wrap.
    const auto edge = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    return {edge(in.left - reach), edge(in.top - reach), edge(in.right + reach), edge(in.bottom + reach)};
}

}  // namespace UFilterParams
