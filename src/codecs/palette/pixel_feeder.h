#pragma once

#include <cstdint>

#include "document/bitmap/image_line_access.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbImage;

// The row source of a colour reduction. In image mode the rows come from a
// given image; in render mode one frame of the attached document is rendered
// in bands of at most kMaxBandRows rows, so a large export never holds the
// whole picture. Rectangles are in pixels, left, top, right, bottom; in
// render mode relative to the document canvas's top-left.
class CPixelFeeder : public CRkObject, public IPixelEnumerator {
public:
    static constexpr int32_t kMaxBandRows = 128;

    // A render-mode feeder for one frame. EOutOfMem when allocation fails.
    static TRkPtr<CPixelFeeder> Create(int32_t frame);
    // An image-mode feeder over image (kept), its band the image's own bounds
    // moved to the origin. EBadParam for null.
    static TRkPtr<CPixelFeeder> CreateForImage(TRkPtr<CDbImage> image);

    // With a document: remembers it (not counted: the caller keeps it for the
    // feeder's use, see CPixelFeederDatabaseScope) and takes the root's canvas
    // colour, white (0xFFFFFF) when the document has an explicit export
    // matte. Null: forgets it, ends the rows and drops a render-mode band.
    void SetDatabase(CDbDatabase* database);
    // A different frame ends the rows, leaves image mode and drops the band.
    void SetFrame(int32_t frame);
    int32_t GetFrame() const noexcept { return m_frame; }

    // Start an enumeration over rect (row count and width truncated) and
    // answer the feeder itself as the enumerator.
    IPixelEnumerator* BeginTopDown(const FRect& rect);
    IPixelEnumerator* BeginBottomUp(const FRect& rect);

    // The next row (GetRowBytes() pixels) and its width; 0 when there is none
    // (no more rows, or render mode without a document). Pixels outside the
    // source image read 0x00FFFFFF. Rendering throws what the frame's
    // elements throw.
    int32_t ReadRow(uint32_t* destination) override;
    // The row width in pixels, not bytes.
    uint32_t GetRowBytes() const override;
    void Rewind() override;

    bool HasMoreRows() const noexcept { return m_moreRows; }
    void EndRows() noexcept { m_moreRows = false; }
    bool IsImageMode() const noexcept { return m_imageMode; }
    uint32_t GetCanvasColor() const noexcept { return m_canvasColor; }
    int32_t GetRowCount() const noexcept { return m_rowCount; }
    // The band last rendered, in rows of the rectangle: [top, bottom).
    int32_t GetBandTop() const noexcept { return m_bandTop; }
    int32_t GetBandBottom() const noexcept { return m_bandBottom; }
    // How many bands were rendered since creation.
    int32_t GetRenderedBandCount() const noexcept { return m_bandsRendered; }

private:
    CPixelFeeder() = default;
    void Begin(const FRect& rect, bool topDown);
    void DropBand() noexcept;
    void RenderBand(int32_t top, int32_t bottom);
    void ReadFromImage(int32_t line, int32_t start, uint32_t* destination) const;

    CDbDatabase* m_database = nullptr;  // not counted
    TRkPtr<CDbImage> m_image;           // the band, or the given image in image mode
    CImageLineAccessor m_accessor;
    FRect m_rect = {32000.0f, 32000.0f, -32000.0f, -32000.0f};
    int32_t m_bandTop = 0;
    int32_t m_bandBottom = 0;
    bool m_bandValid = false;
    bool m_imageMode = false;
    uint32_t m_canvasColor = 0;
    int32_t m_frame = 0;
    int32_t m_row = 0;
    int32_t m_rowCount = 0;
    int32_t m_width = 0;
    bool m_topDown = true;
    bool m_moreRows = false;
    int32_t m_bandsRendered = 0;
};

// Attaches a document to a feeder for its own lifetime.
class CPixelFeederDatabaseScope {
public:
    CPixelFeederDatabaseScope(CPixelFeeder* feeder, CDbDatabase* database);
    ~CPixelFeederDatabaseScope();
    CPixelFeederDatabaseScope(const CPixelFeederDatabaseScope&) = delete;
    CPixelFeederDatabaseScope& operator=(const CPixelFeederDatabaseScope&) = delete;

private:
    TRkPtr<CPixelFeeder> m_feeder;
    TRkPtr<CDbDatabase> m_database;
};
