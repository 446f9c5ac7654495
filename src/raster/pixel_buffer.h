#pragma once

#include <cstdint>
#include <vector>

#include "framework/geometry/geometry_types.h"
#include "framework/core/mem_utils.h"
#include "framework/core/object.h"
#include "raster/pixel_processor.h"
#include "raster/pixel_shared_storage.h"

// Tiled, copy-on-write storage of 32-bit pixels 0xAARRGGBB (straight alpha).
//
// A CPixelBuffer is a value-type handle: copying one shares the whole
// implementation. Writing through a handle whose implementation is shared
// first gives it a private implementation whose tiles still share their
// pixel storage; a tile's pixels are copied only when that tile is written.
// A tile of one colour (a solid tile) stores only the colour and is delivered
// to readers as one uniform run.
//
// Tiling of a W x H rectangle: tiles are min(W, 500) wide and
// min(floor(250000 / width), H) high, so a tile holds at most 250,000 pixels;
// the grid is anchored at the bounds' top-left and the last column and row
// may reach past the bounds (those pixels are stored, never delivered).
//
// All access goes through processors. Walks clip silently to the bounds;
// FillRect, SetPixels, CopyPixelsOut, CopyToBuffer and GetPixel refuse
// rectangles outside the bounds with EOutOfBounds before changing anything.
// Allocation failures throw EOutOfMem; a tile whose detach fails keeps its
// old storage. Single-threaded: counts are plain integers.

// Buffers are refused (EOutOfMem) above this many pixels, 4 GB of pixels once
// every tile is written.
constexpr uint64_t kMaxPixelBufferPixels = uint64_t(1) << 30;
constexpr uint32_t kMaxPixelBufferTileWidth = 500;
constexpr uint32_t kMaxPixelBufferTilePixels = 250000;

// Invariants: a solid tile's storage is empty; any other tile's storage holds
// exactly pixelCount pixels, row-major with tile-width rows.
struct CPixelBufferTile {
    static constexpr uint32_t kSolid = 1;

    TSharedStorage<uint32_t> storage;
    uint32_t value = 0;  // the colour of every pixel while solid
    uint32_t flags = 0;
    uint32_t pixelCount = 0;  // tile width * tile height, edge tiles included

    bool IsSolid() const { return (flags & kSolid) != 0; }
};

// The shared implementation: the tile grid. Tiles are row-major,
// index = row * columns + column.
class CPixelBufferImp : public CRkObject {
public:
    // A grid for a width x height rectangle (both at least 0, the product at
    // most kMaxPixelBufferPixels) with every tile solid in colour.
    static TRkPtr<CPixelBufferImp> Create(int64_t width, int64_t height, uint32_t colour);
    // The bytes of the tile records Create allocates, a new buffer's only
    // memory (tiles get pixels when written); UINT64_MAX where Create refuses.
    static uint64_t GridBytes(int64_t width, int64_t height);
    // A copy of the records: every tile shares its storage with the original.
    static TRkPtr<CPixelBufferImp> CreateCopy(const CPixelBufferImp& original);

    int32_t m_columns = 0;
    int32_t m_rows = 0;
    uint32_t m_tileWidth = 0;
    uint32_t m_tileHeight = 0;
    std::vector<CPixelBufferTile> m_tiles;
};

class CPixelBuffer {
public:
    // No tiles, bounds {0, 0, 0, 0}. Allocates the (small) implementation.
    CPixelBuffer();
    // Bounds = rect, every pixel colour (every tile solid, no pixel memory).
    // Throws EOutOfMem for a rectangle above kMaxPixelBufferPixels.
    CPixelBuffer(const IRect& rect, uint32_t colour);
    // Shares other's implementation. Throws EBadParam for a handle without
    // one (a broken invariant).
    CPixelBuffer(const CPixelBuffer& other);
    CPixelBuffer& operator=(const CPixelBuffer& other);
    ~CPixelBuffer() = default;

    void Swap(CPixelBuffer& other) noexcept;
    // Gives this handle a private implementation when it shares one; the
    // tiles' pixels stay shared until written.
    void MakeUnique();

    const IRect& GetBounds() const { return m_bounds; }
    bool IsEmpty() const;
    // Moves the bounds (and the grid with them); no pixel is touched. Throws
    // EBadParam when an edge would leave the 32-bit range.
    void Offset(int32_t dx, int32_t dy);

    // Throws EOutOfBounds unless (x, y) lies inside the bounds.
    uint32_t GetPixel(int32_t x, int32_t y) const;

    // Read-only walk over rect clipped to the bounds, tile by tile in row
    // order; solid tiles come as uniform runs (null address, row bytes 0),
    // others with the value 0x00FFFFFF. Stops when the processor answers
    // false. Never detaches anything.
    void VisitPixels(const IRect& rect, TPixelReader& processor) const;
    // Writing walk over rect clipped to the bounds: makes the implementation
    // and each delivered tile private and non-solid before its run. Nothing
    // is detached for a rectangle outside the bounds.
    void ModifyPixels(const IRect& rect, TPixelWriter& processor);
    // The same for a processor that writes every pixel of each run before
    // answering: a full-size tile the run covers whole gets fresh storage
    // instead of a copy (or fill) of the pixels it is about to lose.
    void OverwritePixels(const IRect& rect, TPixelWriter& processor);

    // Every pixel of rect = colour; tiles covered wholly (up to the bounds)
    // become solid again. An empty rect does nothing, even outside the bounds.
    void FillRect(const IRect& rect, uint32_t colour);
    // Copies a caller block whose first pixel stands for rect's top-left into
    // rect. Throws EBadParam for a null block, row bytes below rect's width
    // * 4 or not a multiple of 4.
    void SetPixels(const IRect& rect, const uint32_t* source, uint32_t sourceRowBytes);
    // Copies rect into a caller block whose first pixel stands for rect's
    // top-left; the same checks.
    void CopyPixelsOut(const IRect& rect, uint32_t* destination, uint32_t destinationRowBytes) const;
    // Copies sourceRect of source into destinationRect of this buffer; the
    // two must have the same size (EOutOfBounds otherwise, even when empty).
    // Solid source runs stay solid where they cover whole tiles here. The
    // source may be this buffer, also with overlapping rectangles: it is read
    // as it was before the call.
    void CopyToBuffer(const CPixelBuffer& source, const IRect& sourceRect,
                      const IRect& destinationRect);

    // Inspection of the grid.
    uint32_t GetTileWidth() const { return m_imp->m_tileWidth; }
    uint32_t GetTileHeight() const { return m_imp->m_tileHeight; }
    int32_t GetTileColumns() const { return m_imp->m_columns; }
    int32_t GetTileRows() const { return m_imp->m_rows; }
    // Throws EOutOfBounds outside the grid.
    const CPixelBufferTile& GetTile(int32_t column, int32_t row) const;
    bool SharesImplementationWith(const CPixelBuffer& other) const { return m_imp == other.m_imp; }

private:
    // The tile's storage private and non-solid; a failed allocation leaves
    // the tile as it was.
    static uint32_t* MakeTileWritable(CPixelBufferTile& tile);
    // The writing walks; overwrite: the processor writes all of each run.
    void WriteTiles(const IRect& rect, TPixelWriter& processor, bool overwrite);
    bool CoversTile(const IRect& part, const IRect& tileRect) const;
    void ThrowUnlessInside(const IRect& rect) const;

    TRkPtr<CPixelBufferImp> m_imp;  // never null
    IRect m_bounds = {0, 0, 0, 0};
};

// Copies visited runs into a caller block covering rect; uniform runs fill.
class CCopyPixelsProcessor : public TPixelReader {
public:
    // Throws EBadParam for a null block or row bytes below rect's width * 4
    // or not a multiple of 4.
    CCopyPixelsProcessor(uint32_t* destination, const IRect& rect, uint32_t rowBytes);
    // Throws EBadParam for a run outside rect.
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;

private:
    uint32_t* m_destination;
    IRect m_rect;
    uint32_t m_rowBytes;
};

// Writes runs from a caller block covering rect.
class CSetPixelsProcessor : public TPixelWriter {
public:
    // The checks of CCopyPixelsProcessor.
    CSetPixelsProcessor(const uint32_t* source, const IRect& rect, uint32_t rowBytes);
    // Throws EBadParam for a run outside rect.
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;

private:
    const uint32_t* m_source;
    IRect m_rect;
    uint32_t m_rowBytes;
};

// Writes one colour over every run of a write walk over rect: one fill
// operation, whose stores are chosen once from rect's bytes, so a fill far
// larger than the caches streams past them in every tile.
class CFillPixelsProcessor : public TPixelWriter {
public:
    CFillPixelsProcessor(const IRect& rect, uint32_t colour);
    // With the stores given.
    CFillPixelsProcessor(uint32_t colour, UMem::FillStores stores) : m_colour(colour), m_stores(stores) {}
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override;

private:
    uint32_t m_colour;
    UMem::FillStores m_stores;
};

// Writes visited runs, moved by (dx, dy), into another buffer: uniform runs
// through FillRect (so solid stays solid), others through SetPixels.
class CCopyPixelsToAnotherBufferProcessor : public TPixelReader {
public:
    CCopyPixelsToAnotherBufferProcessor(CPixelBuffer& destination, int64_t dx, int64_t dy)
        : m_destination(destination), m_dx(dx), m_dy(dy) {}
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t uniformValue) override;

private:
    CPixelBuffer& m_destination;
    int64_t m_dx;
    int64_t m_dy;
};
