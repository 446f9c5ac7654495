#pragma once

#include <cstdint>
#include <initializer_list>

#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_table.h"
#include "appearance/filters/pixel_filter.h"

// A filter whose answers (editable parameters, trait B, whether Apply hands
// the run function its own dictionary) are its row of the filter table, and
// whose Apply is the masked run of one run function.
class CTableFilter : public CRkPixelFilter {
public:
    void Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
               uint32_t unused) override;
    bool HasEditableParams() const override { return kPixelFilters[m_row].hasEditableParams; }
    bool GetTraitB() const override { return kPixelFilters[m_row].traitB; }

protected:
    CTableFilter(EPixelFilterRow row, RkFilterRunFn runFunction);

private:
    EPixelFilterRow m_row;
    RkFilterRunFn m_runFunction;
};

// The parameter operations several filters share.
namespace UFilterParams {

// Both null: true; one null: false; else every key read as a long (missing
// reads 0) equal in both.
bool LongsEqual(const CRkDict* a, const CRkDict* b, std::initializer_list<EFilterKey> keys);
// A copy of other in which each key holds floor(own + (theirs - own) t),
// both read as longs without clamping, saturated to the int32 range. A null
// other throws EOutOfMem.
TRkPtr<CRkDict> FloorLerpLongs(const CRkDict* own, const CRkDict* other, double t,
                               std::initializer_list<EFilterKey> keys);
// in grown by reach on every side, each edge saturated to the int32 range.
IRect GrowSaturated(const IRect& in, int64_t reach);

}  // namespace UFilterParams
