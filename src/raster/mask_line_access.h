#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbMask;

// Line-by-line access to a mask: one row, or with vertical set one column,
// at a time. Lines and starts count from the mask's top-left and must not be
// negative (EBadParam); a run is cut at the mask's far edges, so a line past
// them has no values. Every access without a mask throws EBadParam.
class CMaskLineAccessor {
public:
    CMaskLineAccessor() = default;
    explicit CMaskLineAccessor(TRkPtr<CDbMask> mask) : m_mask(std::move(mask)) {}

    void ConstructFromMask(TRkPtr<CDbMask> mask) { m_mask = std::move(mask); }
    void SetVertical(bool vertical) { m_vertical = vertical; }

    // Copies up to count values of the line from start into
    // destination[offset ...] and answers how many (0 when the run is
    // empty). The values must fit the capacity of the destination
    // (capacity - offset bytes), else EBadParam before anything is written.
    int32_t ReadLine(int32_t line, int32_t offset, uint8_t* destination, int32_t capacity,
                     int32_t start, int32_t count) const;
    // Writes the same run from source, which holds capacity bytes; the run
    // must fit them (EBadParam). Answers the number of values written.
    int32_t WriteLine(int32_t line, const uint8_t* source, int32_t capacity, int32_t start,
                      int32_t count);

private:
    // The run in mask coordinates, cut at the far edges; empty when nothing
    // of it lies inside.
    IRect RunOf(int32_t line, int32_t start, int32_t count) const;

    TRkPtr<CDbMask> m_mask;
    bool m_vertical = false;
};

// Hands out the values of a mask region in reading order: row by row, left
// to right. A read that stops inside a row goes on there at the next call.
class ICompEnumerator : public virtual IRkObject {
public:
    // Up to count values into destination; answers how many, 0 at the end.
    virtual int32_t ReadValues(int32_t count, uint8_t* destination) = 0;
    // The next width values in reading order (one whole row while every
    // read so far ended on a row's end); destination holds the region's
    // width. Answers how many.
    virtual int32_t ReadRow(uint8_t* destination) = 0;
};

// The enumerator CDbMask::CreateCompEnumerator makes. Holds its mask for its
// whole life.
class CDbMaskCompEnumerator : public CRkObject, public ICompEnumerator {
public:
    // region: relative to the mask's top-left and inside it. Throws EOutOfMem.
    static TRkPtr<CDbMaskCompEnumerator> Create(TRkPtr<CDbMask> mask, const IRect& region);

    int32_t ReadValues(int32_t count, uint8_t* destination) override;
    int32_t ReadRow(uint8_t* destination) override;

private:
    CDbMaskCompEnumerator(TRkPtr<CDbMask> mask, const IRect& region);

    CMaskLineAccessor m_accessor;
    int32_t m_width;
    int32_t m_valuesLeftInRow;
    int32_t m_rowsLeft;
    int32_t m_firstColumn;
    int32_t m_column;
    int32_t m_row;
};
