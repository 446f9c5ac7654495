#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbImage;
class CRkFilterMgr;
class IVector;

// The lookup table of the curves and levels filters: four rows of 256 bytes,
// row 0 the composite and rows 1 to 3 red, green and blue. A colour channel
// c becomes row0[row_c[c]]; alpha is never touched. A new table is the
// identity in every row.
class CAdjustTable final : public CRkObject {
public:
    enum ERow : int32_t { kComposite, kRed, kGreen, kBlue, kRowCount };

    // EOutOfMem.
    static TRkPtr<CAdjustTable> Create();

    // A channel outside 0 .. 3 or an index outside 0 .. 255 throws EBadParam.
    void SetEntry(int32_t channel, int32_t index, uint8_t value);
    uint8_t GetEntry(int32_t channel, int32_t index) const;
    const uint8_t* GetRow(int32_t channel) const;

    // Fills a row from a curve: a vector of CRkPointHolder (x input, y
    // output, both 0 .. 255, x increasing). Left of the first point and from
    // the last point on the row is flat at that point's y (clamped to a
    // byte); between them a smooth curve through the points, drawn only when
    // every interior point lies within 1 .. 254 and strictly between its
    // neighbours. A first x at 255 or more leaves the row alone.
    // An empty vector throws EArrayIndexOutOfBounds; an entry that is not a
    // point, or a point with a coordinate that is not finite, throws
    // EInternalError before the row changes.
    void SetCurve(int32_t channel, const IVector& points);

    // Fills a row from level values: inputs clamped to sourceLow ..
    // sourceHigh, scaled to 0 .. 1, raised to 1 / gamma (gamma clamped to
    // 0.1 .. 10, NaN as 0.1) and spread over destLow .. destHigh, truncated.
    // sourceLow above sourceHigh gives destHigh everywhere; equal source
    // values give a step: destLow below sourceLow, destHigh from it.
    void SetLevels(int32_t channel, uint8_t sourceLow, uint8_t sourceHigh, uint8_t destLow, uint8_t destHigh,
                   double gamma);

    // Maps the pixels of rect (document coordinates) of source through the
    // table into the same place of target, which is expected to have the
    // source's bounds; pixels of rect outside the source read as 0x00FFFFFF.
    // The run is not used. EOutOfMem for the row buffer.
    static void ApplyToImage(CRkFilterMgr* run, const CDbImage& source, CDbImage& target,
                             const CAdjustTable& table, const FRect& rect);

private:
    CAdjustTable();
    uint8_t* MutableRow(int32_t channel);

    uint8_t m_entries[kRowCount][256];
};
