/*
 * Remaps colours through four curves, each stored in the parameters as a list of points. Run
 * gathers the lists, turns each into one row of an adjustment table and lets the table recolour
 * the rectangle. Copies of the parameters, for CopyParams and Clone alike, go through
 * CopyCurveParams, which gives them point objects of their own.
 */
#include "appearance/filters/curves_filter.h"

#include <new>

#include "appearance/filters/adjust_table.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/value_holders.h"

namespace {

// The position here is the table row Run fills, so reordering the keys would send curves to the
// wrong rows.
constexpr EFilterKey kCurveKeys[CAdjustTable::kRowCount] = {kKeyRgbPoints, kKeyRedPoints, kKeyGreenPoints,
                                                            kKeyBluePoints};

TRkPtr<IVector> ListOf(const CRkDict* params, EFilterKey key) {
    // Also null when the value under the key is not a list, which Run treats like a missing one.
    return params == nullptr ? nullptr : RkCast<IVector>(params->GetValue(FilterKey(key)));
}

}  // namespace

CCurvesFilter::CCurvesFilter() : CTableFilter(kFilterCurves, &Run) {}

TRkPtr<CCurvesFilter> CCurvesFilter::Create() {
    TRkPtr<CCurvesFilter> filter = RkAdopt(new (std::nothrow) CCurvesFilter());
    filter->ResetParams();
    filter->SetParams(filter->GetDefaultParams());
    return filter;
}

void CCurvesFilter::Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                        const FRect* rect) {
    if (rect == nullptr)
        throw EOutOfMem();
    TRkPtr<IVector> lists[CAdjustTable::kRowCount];
    for (int32_t row = 0; row < CAdjustTable::kRowCount; ++row)
        if (!(lists[row] = ListOf(params, kCurveKeys[row])))
            throw EInternalError();
    // The whole table is built before a pixel is written, so a bad list
    // leaves the target as it came.
    const TRkPtr<CAdjustTable> table = CAdjustTable::Create();
    for (int32_t row = 0; row < CAdjustTable::kRowCount; ++row)
        table->SetCurve(row, *lists[row]);
    CAdjustTable::ApplyToImage(run, source, target, *table, *rect);
}

TRkPtr<IVector> CCurvesFilter::CopyPointList(const IVector* list) {
    if (list == nullptr)
        return nullptr;
    TRkPtr<IVector> copy = CVector::Create(0, 4);
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        // An entry that is not a point becomes null in the copy, so the count and the other
        // positions stay the same.
        const TRkPtr<CRkPointHolder> point = RkCast<CRkPointHolder>(list->GetAt(i));
        copy->Append(point ? CRkPointHolder::Create(point->point) : nullptr);
    }
    return copy;
}

TRkPtr<CRkDict> CCurvesFilter::CopyCurveParams(const CRkDict& params) {
    // Clone alone is not relied on for the lists: each is replaced by a fresh copy, so moving a
    // point in one dictionary cannot change the other.
    TRkPtr<CRkDict> copy = params.Clone();
    for (const EFilterKey key : kCurveKeys)
        copy->SetValue(FilterKeyObject(key), CopyPointList(ListOf(&params, key).Get()));
    return copy;
}

bool CCurvesFilter::PointListsEqual(const IVector* a, const IVector* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->GetCount() != b->GetCount())
        return false;
    for (int32_t i = 0; i < a->GetCount(); ++i) {
        const TRkPtr<CRkPointHolder> first = RkCast<CRkPointHolder>(a->GetAt(i));
        const TRkPtr<CRkPointHolder> second = RkCast<CRkPointHolder>(b->GetAt(i));
        // Coordinates must match exactly. An entry that is no point makes the lists unequal, even
        // a list compared with itself.
        if (!first || !second || first->point.x != second->point.x || first->point.y != second->point.y)
            return false;
    }
    return true;
}

TRkPtr<CRkDict> CCurvesFilter::GetDefaultParams() const {
    TRkPtr<CRkDict> params = CRkDict::Create();
    for (const EFilterKey key : kCurveKeys) {
        TRkPtr<IVector> list = CVector::Create(0, 4);
        // The two end points of the line on which output equals input.
        list->Append(CRkPointHolder::Create({0.0f, 0.0f}));
        list->Append(CRkPointHolder::Create({255.0f, 255.0f}));
        params->SetValue(FilterKeyObject(key), list);
    }
    return params;
}

bool CCurvesFilter::ParamsEqual(const CRkDict* a, const CRkDict* b) const {
    if (a == nullptr || b == nullptr)
        return false;
    // Needed because PointListsEqual takes two null lists as equal: without it, two dictionaries
    // lacking the same key could pass.
    for (const EFilterKey key : kCurveKeys)
        if (!a->ContainsKey(FilterKey(key)) || !b->ContainsKey(FilterKey(key)))
            return false;
    for (const EFilterKey key : kCurveKeys)
        if (!PointListsEqual(ListOf(a, key).Get(), ListOf(b, key).Get()))
            return false;
    return true;
}

TRkPtr<CRkDict> CCurvesFilter::CopyParams(const CRkDict* params, const CMatrix3x3*, uint32_t) const {
    return params == nullptr ? nullptr : CopyCurveParams(*params);
}

TRkPtr<CRkPixelFilter> CCurvesFilter::Clone() {
    TRkPtr<CCurvesFilter> fresh = Create();
    // Without parameters the clone keeps the defaults that Create gave it.
    if (const TRkPtr<CRkDict> params = GetParams())
        fresh->SetParams(CopyCurveParams(*params));
    return fresh;
}
