/*
 * Keeps pixels as a grid of equally sized tiles and lets processors read or write them, one run
 * for each tile met. A call on a buffer first clips or checks its rectangle, then detaches if it
 * writes, and WalkTiles then finds the tiles; GetPixel and GetTile index the grid directly.
 * Sharing has two levels: MakeUnique separates the tile records from other handles, and
 * MakeTileWritable later separates the pixels of one tile. A write has to pass both, in that
 * order, or it would show through in other handles.
 */
#include "raster/pixel_buffer.h"

#include <algorithm>
#include <new>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/pixel_rect.h"
#include "raster/rect_utils.h"

namespace {

// Shared checks of the block processors: a block is real, its rows hold the
// rectangle's width and start on pixel boundaries.
void CheckBlock(const void* block, const IRect& rect, uint32_t rowBytes) {
    // Compared in 64 bits so that width * 4 cannot wrap. For a width of 10, row bytes of 40 pass,
    // 36 are too short and 42 would start rows in the middle of a pixel. An empty or inverted
    // rectangle counts as width 0.
    if (block == nullptr || rowBytes % 4 != 0 ||
        uint64_t(rowBytes) < uint64_t(std::max<int64_t>(URect::Width(rect), 0)) * 4)
        throw EBadParam();
}

// The processors turn a run's corner into an offset from rect's corner, so a run outside rect
// would address memory outside the caller's block.
void CheckRunInside(const IRect& run, const IRect& rect) {
    if (UGeom::IntRectIsEmpty(run) || !UGeom::IntRectContainsIntRect(rect, run))
        throw EBadParam();
}

}  // namespace

namespace {

struct CGrid {
    int64_t tileWidth, tileHeight, columns, rows;
};

// The tiling of a width x height rectangle, both above 0.
CGrid GridOf(int64_t width, int64_t height) {
    // For 1200 x 800 the tiles are 500 x 500 in 3 columns and 2 rows. For 100 x 5000 the narrow
    // width allows a height of 250000 / 100 = 2500, which gives 1 column and 2 rows.
    CGrid grid;
    grid.tileWidth = std::min<int64_t>(width, kMaxPixelBufferTileWidth);
    grid.tileHeight = std::min<int64_t>(kMaxPixelBufferTilePixels / grid.tileWidth, height);
    // Rounds up, so a remainder gets a column of its own: (1200 + 499) / 500 = 3, the last one
    // reaching 300 pixels past the right edge.
    grid.columns = (width + grid.tileWidth - 1) / grid.tileWidth;
    grid.rows = (height + grid.tileHeight - 1) / grid.tileHeight;
    return grid;
}

// The signs are tested before the casts, which would turn a negative side into a huge one. Sides
// of 32-bit rectangles are below 2^32, so their product fits 64 bits.
bool Refused(int64_t width, int64_t height) {
    return width < 0 || height < 0 || uint64_t(width) * uint64_t(height) > kMaxPixelBufferPixels;
}

}  // namespace

uint64_t CPixelBufferImp::GridBytes(int64_t width, int64_t height) {
    if (Refused(width, height))
        return UINT64_MAX;
    // Must come before GridOf, which divides by the tile width and so cannot take a side of 0.
    if (width == 0 || height == 0)
        return 0;
    const CGrid grid = GridOf(width, height);
    return uint64_t(grid.columns * grid.rows) * sizeof(CPixelBufferTile);
}

TRkPtr<CPixelBufferImp> CPixelBufferImp::Create(int64_t width, int64_t height, uint32_t colour) {
    if (Refused(width, height))
        ThrowOutOfMemory();
    TRkPtr<CPixelBufferImp> imp = RkAdopt(new (std::nothrow) CPixelBufferImp);
    if (width == 0 || height == 0)
        return imp;
    const auto [tileWidth, tileHeight, columns, rows] = GridOf(width, height);
    // One record serves as the pattern for the whole grid. Edge tiles get the full pixelCount too,
    // so a single row stride and a single index formula hold for the entire grid.
    CPixelBufferTile solid;
    solid.value = colour;
    solid.flags = CPixelBufferTile::kSolid;
    solid.pixelCount = uint32_t(tileWidth * tileHeight);
    // Named apart: clang before 16 cannot capture a structured binding.
    const size_t tileCount = size_t(columns * rows);
    // The sizes are set only after the allocation has succeeded. If it throws, imp releases the
    // unfinished implementation.
    UAlloc::TranslateBadAlloc([&] { imp->m_tiles.assign(tileCount, solid); });
    imp->m_columns = int32_t(columns);
    imp->m_rows = int32_t(rows);
    imp->m_tileWidth = uint32_t(tileWidth);
    imp->m_tileHeight = uint32_t(tileHeight);
    return imp;
}

TRkPtr<CPixelBufferImp> CPixelBufferImp::CreateCopy(const CPixelBufferImp& original) {
    TRkPtr<CPixelBufferImp> imp = RkAdopt(new (std::nothrow) CPixelBufferImp);
    UAlloc::TranslateBadAlloc([&] { imp->m_tiles = original.m_tiles; });
    imp->m_columns = original.m_columns;
    imp->m_rows = original.m_rows;
    imp->m_tileWidth = original.m_tileWidth;
    imp->m_tileHeight = original.m_tileHeight;
    return imp;
}

CPixelBuffer::CPixelBuffer() : m_imp(CPixelBufferImp::Create(0, 0, 0)) {}

// An empty or inverted rectangle is passed on as 0 x 0, since a negative side would be refused as
// out of memory. The bounds still keep rect as it was given.
CPixelBuffer::CPixelBuffer(const IRect& rect, uint32_t colour)
    : m_imp(CPixelBufferImp::Create(UGeom::IntRectIsEmpty(rect) ? 0 : URect::Width(rect),
                                    UGeom::IntRectIsEmpty(rect) ? 0 : URect::Height(rect), colour)),
      m_bounds(rect) {}

CPixelBuffer::CPixelBuffer(const CPixelBuffer& other) : m_imp(other.m_imp), m_bounds(other.m_bounds) {
    if (!m_imp)
        throw EBadParam("NULL imp in CPixelBuffer copy constructor - something is VERY wrong");
}

// The copy is made before anything changes, so a throw leaves this buffer as it was, and assigning
// a buffer to itself does no harm. The old implementation is released with the local copy.
CPixelBuffer& CPixelBuffer::operator=(const CPixelBuffer& other) {
    CPixelBuffer copy(other);
    Swap(copy);
    return *this;
}

void CPixelBuffer::Swap(CPixelBuffer& other) noexcept {
    std::swap(m_imp, other.m_imp);
    std::swap(m_bounds, other.m_bounds);
}

void CPixelBuffer::MakeUnique() {
    // The count includes the reference VisitPixels holds during a walk, so a write from inside a
    // read walk detaches as well. CreateCopy finishes before m_imp is replaced, so a failure
    // leaves the handle sharing as before.
    if (m_imp->GetRefCount() > 1)
        m_imp = CPixelBufferImp::CreateCopy(*m_imp);
}

bool CPixelBuffer::IsEmpty() const { return UGeom::IntRectIsEmpty(m_bounds); }

// The bounds belong to the handle and not to the shared implementation, so other handles stay
// where they are. Tile indices are relative to the top-left corner and remain valid.
void CPixelBuffer::Offset(int32_t dx, int32_t dy) { m_bounds = URect::Moved(m_bounds, dx, dy); }

uint32_t CPixelBuffer::GetPixel(int32_t x, int32_t y) const {
    if (x < m_bounds.left || x >= m_bounds.right || y < m_bounds.top || y >= m_bounds.bottom)
        throw EOutOfBounds();
    // Widened before subtracting, as bounds may span more than a 32-bit difference can hold. With
    // left = -100 and tiles 500 wide, x = 450 gives dx = 550: column 1, pixel 50 within the tile.
    const int64_t dx = int64_t(x) - m_bounds.left;
    const int64_t dy = int64_t(y) - m_bounds.top;
    const CPixelBufferImp& imp = *m_imp;
    const CPixelBufferTile& tile =
        imp.m_tiles[size_t((dy / imp.m_tileHeight) * imp.m_columns + dx / imp.m_tileWidth)];
    // Has to be asked before the storage is read, because a solid tile has none.
    if (tile.IsSolid())
        return tile.value;
    return tile.storage.Data()[(dy % imp.m_tileHeight) * imp.m_tileWidth + dx % imp.m_tileWidth];
}

const CPixelBufferTile& CPixelBuffer::GetTile(int32_t column, int32_t row) const {
    // Both axes are checked, since a column past the end would otherwise land on a tile of the
    // next row. The reference returned is valid only while its implementation lives.
    if (column < 0 || row < 0 || column >= m_imp->m_columns || row >= m_imp->m_rows)
        throw EOutOfBounds();
    return m_imp->m_tiles[size_t(row) * size_t(m_imp->m_columns) + size_t(column)];
}

namespace {

// Walks the grid tiles of imp (anchored at the bounds' top-left) that meet
// clipped, which lies inside the bounds: visit gets each tile's rectangle,
// the part of clipped inside it and the record, and answers whether to go on.
template <class Visit>
void WalkTiles(CPixelBufferImp& imp, const IRect& bounds, const IRect& clipped, Visit visit) {
    // The walk has to start on tile corners, because the callers measure a run's place within its
    // tile from tileRect's corner.
    const IRect aligned = UGeom::AlignIntRectToGrid(clipped, {bounds.left, bounds.top},
                                                    imp.m_tileWidth, imp.m_tileHeight);
    CRectTileIterator walk;
    walk.Init(aligned, imp.m_tileWidth, imp.m_tileHeight);
    for (IRect tileRect = walk.First(); !walk.IsDone(); tileRect = walk.Next()) {
        IRect part = clipped;
        UGeom::IntersectIntRect(part, tileRect);
        if (UGeom::IntRectIsEmpty(part))
            continue;
        // With bounds.left = 10 and tiles 500 wide, a tile starting at 510 is in column 1.
        const int64_t column = (int64_t(tileRect.left) - bounds.left) / imp.m_tileWidth;
        const int64_t row = (int64_t(tileRect.top) - bounds.top) / imp.m_tileHeight;
        // A false answer ends the whole walk, not just the current row of tiles.
        if (!visit(tileRect, part, imp.m_tiles[size_t(row * imp.m_columns + column)]))
            return;
    }
}

}  // namespace

uint32_t* CPixelBuffer::MakeTileWritable(CPixelBufferTile& tile) {
    // Tests the size instead of the flag: WriteTiles may already have given a solid tile full
    // storage, which then needs no fill. Otherwise the whole tile is filled with its colour, so
    // pixels outside the coming write keep their value.
    if (tile.storage.Size() < tile.pixelCount) {
        TSharedStorage<uint32_t> filled = TSharedStorage<uint32_t>::Filled(tile.pixelCount, tile.value);
        tile.storage.Swap(filled);
    }
    // Detaches shared pixels before the flag is cleared. If an allocation throws, a solid tile is
    // still marked solid and its value still holds.
    uint32_t* pixels = tile.storage.MakeWritable();
    tile.flags &= ~CPixelBufferTile::kSolid;
    return pixels;
}

// A part that ends at the bounds counts as covering an edge tile. With bounds 0 to 1200 the last
// tile spans 1000 to 1500, and a part from 1000 to 1200 is enough, as the pixels beyond are never
// delivered.
bool CPixelBuffer::CoversTile(const IRect& part, const IRect& tileRect) const {
    return part.left == tileRect.left && part.top == tileRect.top &&
           (URect::Width(part) == m_imp->m_tileWidth || part.right == m_bounds.right) &&
           (URect::Height(part) == m_imp->m_tileHeight || part.bottom == m_bounds.bottom);
}

void CPixelBuffer::ThrowUnlessInside(const IRect& rect) const {
    // Empty rectangles are refused too, so callers for which an empty one means nothing to do
    // return before calling this.
    if (UGeom::IntRectIsEmpty(rect) || !UGeom::IntRectContainsIntRect(m_bounds, rect))
        throw EOutOfBounds();
}

void CPixelBuffer::VisitPixels(const IRect& rect, TPixelReader& processor) const {
    IRect clipped = rect;
    UGeom::IntersectIntRect(clipped, m_bounds);
    if (UGeom::IntRectIsEmpty(clipped))
        return;
    // Walk a reference of our own: a processor that writes this buffer (as
    // CopyToBuffer from itself does) then detaches a new implementation and
    // leaves the tiles being read intact.
    const TRkPtr<CPixelBufferImp> reading = m_imp;
    // Copied together with the reference, so the tiles and their position still match if the
    // processor moves or reassigns this buffer.
    const IRect bounds = m_bounds;
    const uint32_t rowBytes = reading->m_tileWidth * 4;
    WalkTiles(*reading, bounds, clipped, [&](const IRect& tileRect, const IRect& part, CPixelBufferTile& tile) {
        if (tile.IsSolid())
            return processor.Process(part, nullptr, 0, true, tile.value);
        const uint32_t* first = UPixels::ElementAt(tile.storage.Data(), rowBytes,
                                                   int64_t(part.left) - tileRect.left,
                                                   int64_t(part.top) - tileRect.top);
        return processor.Process(part, first, rowBytes, false, 0x00FFFFFF);
    });
}

void CPixelBuffer::ModifyPixels(const IRect& rect, TPixelWriter& processor) { WriteTiles(rect, processor, false); }

void CPixelBuffer::OverwritePixels(const IRect& rect, TPixelWriter& processor) { WriteTiles(rect, processor, true); }

void CPixelBuffer::WriteTiles(const IRect& rect, TPixelWriter& processor, bool overwrite) {
    IRect clipped = rect;
    UGeom::IntersectIntRect(clipped, m_bounds);
    if (UGeom::IntRectIsEmpty(clipped))
        return;
    // Comes after the clip, so a miss costs no copy. The walk below holds no reference of its own,
    // so a processor must not assign to this buffer while it runs.
    MakeUnique();
    const uint32_t rowBytes = m_imp->m_tileWidth * 4;
    WalkTiles(*m_imp, m_bounds, clipped, [&](const IRect& tileRect, const IRect& part, CPixelBufferTile& tile) {
        // Edge tiles keep the defined pixels past the bounds: only a tile
        // of the full size is replaced whole.
        const bool whole = overwrite && part.left == tileRect.left && part.top == tileRect.top &&
                           URect::Width(part) == int32_t(m_imp->m_tileWidth) &&
                           URect::Height(part) == int32_t(m_imp->m_tileHeight);
        // A tile that already owns full storage is written in place. In the other cases the new
        // storage replaces the old without carrying its pixels over, so the processor must write
        // the complete run.
        if (whole && (tile.storage.Size() < tile.pixelCount || tile.storage.IsShared())) {
            TSharedStorage<uint32_t> fresh = TSharedStorage<uint32_t>::Allocate(tile.pixelCount);
            tile.storage.Swap(fresh);
        }
        // After a replacement above, the storage is full and private, and this call only clears
        // the solid flag.
        uint32_t* first = UPixels::ElementAt(MakeTileWritable(tile), rowBytes,
                                             int64_t(part.left) - tileRect.left,
                                             int64_t(part.top) - tileRect.top);
        return processor.Process(part, first, rowBytes);
    });
}

namespace {

// Sides below 2^32 keep the pixel count below 2^64; its bytes saturate.
uint64_t FillBytes(const IRect& rect) {
    if (UGeom::IntRectIsEmpty(rect))
        return 0;
    // The result only selects the kind of stores, so a saturated value serves as well as an exact
    // one. CFillPixelsProcessor passes its rectangle unclipped, so it can be far larger than a
    // buffer may be.
    const uint64_t pixels = uint64_t(URect::Width(rect)) * uint64_t(URect::Height(rect));
    return pixels > UINT64_MAX / 4 ? UINT64_MAX : pixels * 4;
}

}  // namespace

void CPixelBuffer::FillRect(const IRect& rect, uint32_t colour) {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    // Checked before MakeUnique, so a refused rectangle leaves the sharing untouched.
    ThrowUnlessInside(rect);
    MakeUnique();
    const uint32_t rowBytes = m_imp->m_tileWidth * 4;
    // One choice of stores for the whole fill, as for a processor's fill.
    const UMem::FillStores stores = UMem::FillStoresFor(FillBytes(rect));
    WalkTiles(*m_imp, m_bounds, rect, [&](const IRect& tileRect, const IRect& part, CPixelBufferTile& tile) {
        if (CoversTile(part, tileRect)) {
            // The old storage must go: MakeTileWritable skips its fill when a tile has enough
            // pixels, so a later partial write would bring the old ones back.
            tile.storage = TSharedStorage<uint32_t>();
            tile.value = colour;
            tile.flags |= CPixelBufferTile::kSolid;
            return true;
        }
        // A partly covered solid tile is expanded in full, even when colour equals its value.
        // Filling 10 x 10 pixels in a solid 500 x 500 tile allocates 1,000,000 bytes.
        uint32_t* first = UPixels::ElementAt(MakeTileWritable(tile), rowBytes,
                                             int64_t(part.left) - tileRect.left,
                                             int64_t(part.top) - tileRect.top);
        UPixels::Fill32Rect(part, first, rowBytes, colour, stores);
        return true;
    });
}

void CPixelBuffer::SetPixels(const IRect& rect, const uint32_t* source, uint32_t sourceRowBytes) {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    ThrowUnlessInside(rect);
    // The constructor checks the block before ModifyPixels detaches anything, so a bad block
    // leaves the buffer unchanged.
    CSetPixelsProcessor setter(source, rect, sourceRowBytes);
    ModifyPixels(rect, setter);
}

void CPixelBuffer::CopyPixelsOut(const IRect& rect, uint32_t* destination,
                                 uint32_t destinationRowBytes) const {
    if (UGeom::IntRectIsEmpty(rect))
        return;
    ThrowUnlessInside(rect);
    CCopyPixelsProcessor copier(destination, rect, destinationRowBytes);
    VisitPixels(rect, copier);
}

void CPixelBuffer::CopyToBuffer(const CPixelBuffer& source, const IRect& sourceRect,
                                const IRect& destinationRect) {
    if (!UGeom::IntRectContainsIntRect(source.m_bounds, sourceRect) ||
        !UGeom::IntRectContainsIntRect(m_bounds, destinationRect))
        throw EOutOfBounds();
    if (URect::Width(sourceRect) != URect::Width(destinationRect) ||
        URect::Height(sourceRect) != URect::Height(destinationRect))
        throw EOutOfBounds();
    // The source may be this buffer: VisitPixels reads through a reference
    // of its own, so the writes detach instead of replacing or overwriting
    // the tiles being read, and overlapping rectangles read the old pixels.
    MakeUnique();
    // Equal sizes let one shift map every run: from left 100 to left 30, dx is -70. It is taken in
    // 64 bits because two 32-bit edges can lie further apart than 32 bits hold.
    CCopyPixelsToAnotherBufferProcessor copier(*this, int64_t(destinationRect.left) - sourceRect.left,
                                               int64_t(destinationRect.top) - sourceRect.top);
    // Runs follow the source's grid, which need not line up with this one. FillRect and SetPixels
    // split each run again along the tiles of this buffer.
    source.VisitPixels(sourceRect, copier);
}

CCopyPixelsProcessor::CCopyPixelsProcessor(uint32_t* destination, const IRect& rect,
                                           uint32_t rowBytes)
    : m_destination(destination), m_rect(rect), m_rowBytes(rowBytes) {
    CheckBlock(destination, rect, rowBytes);
}

bool CCopyPixelsProcessor::Process(const IRect& run, const uint32_t* first, uint32_t rowBytes,
                                   bool uniform, uint32_t uniformValue) {
    CheckRunInside(run, m_rect);
    uint32_t* target = UPixels::ElementAt(m_destination, m_rowBytes, int64_t(run.left) - m_rect.left,
                                          int64_t(run.top) - m_rect.top);
    // A uniform run comes with a null address, so it must be filled and never copied.
    if (uniform)
        UPixels::Fill32Rect(run, target, m_rowBytes, uniformValue);
    else
        UPixels::Copy32Rect(run, first, rowBytes, target, m_rowBytes);
    return true;
}

CSetPixelsProcessor::CSetPixelsProcessor(const uint32_t* source, const IRect& rect,
                                         uint32_t rowBytes)
    : m_source(source), m_rect(rect), m_rowBytes(rowBytes) {
    CheckBlock(source, rect, rowBytes);
}

bool CSetPixelsProcessor::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    CheckRunInside(run, m_rect);
    // The block's first pixel stands for m_rect's corner: with m_rect at (20, 10), a run at (520,
    // 10) reads from 500 pixels into the first row.
    const uint32_t* from = UPixels::ElementAt(m_source, m_rowBytes, int64_t(run.left) - m_rect.left,
                                              int64_t(run.top) - m_rect.top);
    UPixels::Copy32Rect(run, from, m_rowBytes, first, rowBytes);
    return true;
}

// Sized by the whole rectangle because a run from one tile is at most 1,000,000 bytes and would
// hide how large the fill is.
CFillPixelsProcessor::CFillPixelsProcessor(const IRect& rect, uint32_t colour)
    : m_colour(colour), m_stores(UMem::FillStoresFor(FillBytes(rect))) {}

bool CFillPixelsProcessor::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    UPixels::Fill32Rect(run, first, rowBytes, m_colour, m_stores);
    return true;
}

bool CCopyPixelsToAnotherBufferProcessor::Process(const IRect& run, const uint32_t* first,
                                                  uint32_t rowBytes, bool uniform,
                                                  uint32_t uniformValue) {
    // The moved run must lie inside the destination, or the calls below throw EOutOfBounds.
    // rowBytes is still the source tile's stride, which is at least as wide as the run.
    const IRect moved = URect::Moved(run, m_dx, m_dy);
    if (uniform)
        m_destination.FillRect(moved, uniformValue);
    else
        m_destination.SetPixels(moved, first, rowBytes);
    return true;
}
