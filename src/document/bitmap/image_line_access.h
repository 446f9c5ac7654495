#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbImage;

// Line-by-line access to a bitmap element: one row, or with vertical set one
// column, at a time. Lines and starts count from the image's top-left and
// must not be negative (EBadParam); a run is cut at the image's far edges.
// Every access without an image throws EBadParam.
class CImageLineAccessor {
public:
    CImageLineAccessor() = default;
    explicit CImageLineAccessor(TRkPtr<CDbImage> image) : m_image(std::move(image)) {}

    void ConstructFromImage(TRkPtr<CDbImage> image) { m_image = std::move(image); }
    void SetImage(TRkPtr<CDbImage> image) { m_image = std::move(image); }
    void SetVertical(bool vertical) { m_vertical = vertical; }

    // Copies up to count pixels of the line from start into consecutive
    // pixels of destination, which must hold count; answers how many.
    int32_t ReadLine(int32_t line, uint32_t* destination, int32_t start, int32_t count) const;
    // Writes the same run from source, then invalidates the image (flags 3)
    // whether or not anything was written. Answers how many pixels.
    int32_t WriteLine(int32_t line, const uint32_t* source, int32_t start, int32_t count);

private:
    IRect RunOf(int32_t line, int32_t start, int32_t count) const;

    TRkPtr<CDbImage> m_image;
    bool m_vertical = false;
};

// Hands out the pixels of an image rectangle row by row.
class IPixelEnumerator : public virtual IRkObject {
public:
    // The next row into destination (GetRowBytes() bytes); answers the
    // pixels written, 0 past the last row.
    virtual int32_t ReadRow(uint32_t* destination) = 0;
    virtual uint32_t GetRowBytes() const = 0;
    // Starts again at the first row.
    virtual void Rewind() = 0;
};

// Reads its image in batches of whole rows, pixels outside the image taking
// the outside colour; with a checker size the rows are flattened over a
// white and light grey checkerboard anchored at (0, 0) of the document.
// Holds its image for its whole life.
class CDbImagePixelEnumerator : public CRkObject, public IPixelEnumerator {
public:
    // Rectangles wider than kMaxWidth pixels throw EOutOfMem, as does a
    // failed allocation. An empty rectangle has no rows.
    static constexpr int64_t kMaxWidth = int64_t(1) << 28;
    static TRkPtr<IPixelEnumerator> Create(TRkPtr<CDbImage> image, const IRect& rect, uint32_t checkerSize,
                                           uint32_t outside);

    int32_t ReadRow(uint32_t* destination) override;
    uint32_t GetRowBytes() const override;
    void Rewind() override;

private:
    CDbImagePixelEnumerator(TRkPtr<CDbImage> image, const IRect& rect, uint32_t checkerSize, uint32_t outside);
    void ReadBatch();

    TRkPtr<CDbImage> m_image;
    uint32_t m_checkerSize;
    uint32_t m_outside;
    IRect m_rect;
    int32_t m_row;
    std::vector<uint32_t> m_batch;
    IRect m_batchRect = {0, 0, 0, 0};  // empty: nothing read
    int32_t m_rowsPerBatch;
};

namespace UImageUtils {
// CDbImagePixelEnumerator::Create.
TRkPtr<IPixelEnumerator> CreatePixelEnumerator(TRkPtr<CDbImage> image, const IRect& rect,
                                               uint32_t checkerSize, uint32_t outside);
}  // namespace UImageUtils
