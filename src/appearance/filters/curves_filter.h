#pragma once

#include <cstdint>

#include "appearance/filters/table_filter.h"

class IVector;

// Tone curves: "rgb_points", "red_points", "green_points" and "blue_points"
// each hold an IVector of CRkPointHolder (not text). A colour channel goes
// through its own curve, then through the composite curve; alpha is kept.
class CCurvesFilter final : public CTableFilter {
public:
    // With the default curves. EOutOfMem.
    static TRkPtr<CCurvesFilter> Create();
    // A list that is missing, not a vector, or holds an entry that is not a
    // finite point throws EInternalError; an empty list
    // EArrayIndexOutOfBounds. Either leaves the target untouched.
    static void Run(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, const CRkDict* params,
                    const FRect* rect);

    // A new vector of new point objects with the same points in order; an
    // entry that is not a point stays null. Null for null.
    static TRkPtr<IVector> CopyPointList(const IVector* list);
    // A clone of the dictionary whose four lists are deep copies (a missing
    // or non-vector list becomes a null value); other values stay shared.
    static TRkPtr<CRkDict> CopyCurveParams(const CRkDict& params);
    // Both null, or the same count of points with exactly equal coordinates.
    static bool PointListsEqual(const IVector* a, const IVector* b);

    // Four distinct lists of the points (0, 0) and (255, 255).
    TRkPtr<CRkDict> GetDefaultParams() const override;
    // Both present, holding all four keys, and every list pair equal.
    bool ParamsEqual(const CRkDict* a, const CRkDict* b) const override;
    // CopyCurveParams; null for null; matrix and flags ignored.
    TRkPtr<CRkDict> CopyParams(const CRkDict* params, const CMatrix3x3* matrix, uint32_t flags) const override;
    // A new filter with CopyCurveParams of GetParams.
    TRkPtr<CRkPixelFilter> Clone() override;

private:
    CCurvesFilter();
};
