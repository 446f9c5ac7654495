// Bitmaps and masks stored as lists of tiles: the tile list, the bitmap
// element, the tiled mask and the document mask.

#include <cmath>
#include <limits>

#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "document/look/effect_vector.h"
#include "document/bitmap/image.h"
#include "raster/mask.h"
#include "reader/file_reader.h"
#include "reader/object_factory.h"

namespace {

// Rebuilds images and masks from square tiles. ReadTileList turns a list into tile objects, found
// by id in the stream's tile map, which must be filled by then, or made from a single stored
// value. ReadImage and ReadTiledMask check the kind and number of the tiles, lay them over a grid
// and copy or fill cell by cell; ReadDocumentMask places a tiled mask in the document. The
// reader's pixel budget is shared by all of them and charged before the memory is taken, and
// malformed blocks end in EDatabaseError.
constexpr DbTag kTileId = MakeDbTag("TIDi");
// This and the next item describe a tile by one value, so no entry in the tile map is needed.
constexpr DbTag kTileColour = MakeDbTag("TMCi");
constexpr DbTag kTileByte = MakeDbTag("TMMi");
constexpr DbTag kLeft = MakeDbTag("XLCf");
constexpr DbTag kTop = MakeDbTag("YLCf");
constexpr DbTag kWidth = MakeDbTag("WPXi");
constexpr DbTag kHeight = MakeDbTag("HPXi");
constexpr DbTag kTileSize = MakeDbTag("TSZi");
constexpr DbTag kTileList = MakeDbTag("TILv");
// The offsets move the image's left and top edges away from those of the grid; the right and
// bottom edges are common to both.
constexpr DbTag kOffsetX = MakeDbTag("XOFf");
constexpr DbTag kOffsetY = MakeDbTag("YOFf");
constexpr DbTag kVisible = MakeDbTag("VISb");
constexpr DbTag kBlendMode = MakeDbTag("BLDi");
constexpr DbTag kOpacity = MakeDbTag("OPAi");
constexpr DbTag kEffectList = MakeDbTag("EFLv");
constexpr DbTag kName = MakeDbTag("OBNs");
constexpr DbTag kDictionary = MakeDbTag("DTAv");
constexpr DbTag kMask = MakeDbTag("MSKv");
constexpr DbTag kMaskLeft = MakeDbTag("LFTf");
constexpr DbTag kMaskTop = MakeDbTag("TOPf");

// Both limits describe the same storage: 128 x 128 pixels of 4 bytes and 256 x 256 single bytes
// are each 65536 bytes.
constexpr int32_t kLargestImageTile = 128;  // s x s colour pixels fill a tile
constexpr int32_t kLargestMaskTile = 256;   // s x s bytes fill a tile
// What one entry of a tile list costs before any pixel: the tile object and
// its slot in the list.
constexpr uint64_t kTileEntryBytes = 128;

// Separates mask tiles, with one byte per pixel, from colour tiles with four; mixing them up would
// read rows of the wrong length.
bool IsByteTile(const CTile& tile) noexcept { return (tile.GetFlags() & CTile::kRepeatedByte) != 0; }

// Every entry a tile of the wanted kind, else the block is malformed.
void CheckTileKinds(const IVector& tiles, bool byteTiles) {
    // An empty list passes here and is refused later by HoldsTiles, which needs at least one tile.
    for (int32_t i = 0, n = tiles.GetCount(); i < n; ++i) {
        // The cast gives null for a null entry as well as for an object that is no tile, so one
        // test covers both.
        const auto* tile = dynamic_cast<const CTile*>(tiles.GetAt(i).Get());
        if (tile == nullptr || IsByteTile(*tile) != byteTiles)
            throw EDatabaseError();
    }
}

// True when the list holds exactly across x down tiles. Each side is at
// least 1; a side above the count cannot match, so the product is formed
// only below 2^62.
bool HoldsTiles(const IVector& tiles, int64_t across, int64_t down) {
    // With 6 tiles, 3 x 2 matches and 4 x 2 does not; 7 across is refused before any
    // multiplication.
    const int64_t count = tiles.GetCount();
    if (across > count || down > count)
        return false;
    return across * down == count;
}

// The vector keeps the tile alive; its kind was checked when it was read.
CTile& TileAt(const IVector& tiles, int64_t index) {
    // The result is not tested for null: call this after CheckTileKinds, with an index below the
    // count that HoldsTiles confirmed. That count is an int32, so the narrowing loses nothing.
    return *dynamic_cast<CTile*>(tiles.GetAt(int32_t(index)).Get());
}

// Callers must form the sum in 64 bits first; an int32 sum would have overflowed before it got
// here.
bool FitsInt32(int64_t value) noexcept {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// Rounds downwards on both sides of zero, so -0.5 gives -1 where a plain cast would give 0. Values
// out of range end at the int32 limits.
int32_t FloorToInt32(double value) { return UMath::ClampToInt32(std::floor(value)); }

}  // namespace

// Must run before the size is used as a divisor, as it keeps out zero. The upper limit keeps size
// x size pixels within one tile's storage.
void CDbFileReader::CheckTileSize(int32_t size, int32_t largest) const {
    if (size < 1 || size > largest)
        throw EDatabaseError();
}

// With a null missingTile an unknown id is an error. Otherwise the flag is set and reading goes on
// to the end of the block. The flag is not cleared here, so the caller starts it at false.
TRkPtr<IVector> CDbFileReader::ReadTileList(bool* missingTile) {
    CDbObjectStream& stream = GetObjectStream();
    CDbBlockScope block(stream);
    const CDbObjectFactory& factory = CDbObjectFactory::GetInstance();
    TRkPtr<IVector> tiles = factory.NewVector();
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        if (tag != kTileId && tag != kTileColour && tag != kTileByte) {
            ReadValue(tag, nullptr, 0);
            continue;
        }
        const int32_t value = ReadInt(tag);
        // Charged for each entry, also one whose tile turns out to be missing, so a long list of
        // tiny entries is counted before its objects are made.
        m_pixelBudget.Charge(kTileEntryBytes);
        if (tag == kTileId) {
            const auto found = stream.GetTileMap().find(value);
            if (found == stream.GetTileMap().end()) {
                if (missingTile == nullptr)
                    throw EDatabaseError("A bitmap refers to a tile the file does not hold.");
                *missingTile = true;
                // The gap is not filled, so later tiles move up one place. Once the flag is set
                // the list no longer matches the grid and must not be used by position.
                continue;
            }
            tiles->Append(found->second->GetTile(m_pixelBudget));
        } else if (tag == kTileColour) {
            tiles->Append(factory.NewTile(uint32_t(value)));
        } else {
            tiles->Append(factory.NewUniformTile(uint8_t(value)));
        }
    }
    return tiles;
}

TRkPtr<CDbImage> CDbFileReader::ReadImage() {
    CDbBlockScope block(GetObjectStream());
    // The zero ends the list. Items left out of it are optional and keep the defaults set below.
    DbTag required[] = {kLeft, kTop, kWidth, kHeight, kTileSize, kTileList, 0};
    double left = 0.0, top = 0.0, offsetX = 0.0, offsetY = 0.0;
    int32_t width = 0, height = 0, tileSize = 0, blendMode = 0, opacity = 1000;
    bool visible = true;
    TRkPtr<IVector> tiles;
    TRkPtr<CRkString> name;
    TRkPtr<CRkDict> dictionary;
    TRkPtr<CDbEffectVector> effects;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        switch (tag) {
            case kLeft: left = ReadFloat(tag); break;
            case kTop: top = ReadFloat(tag); break;
            case kWidth: width = ReadInt(tag); break;
            case kHeight: height = ReadInt(tag); break;
            case kTileSize: tileSize = ReadInt(tag); break;
            case kTileList:
                // No flag is passed, so a tile the file does not hold makes the whole image fail.
                tiles = ReadTileList();
                CheckTileKinds(*tiles, false);
                break;
            case kOffsetX: offsetX = ReadFloat(tag); break;
            case kOffsetY: offsetY = ReadFloat(tag); break;
            case kVisible: visible = ReadBool(tag); break;
            case kBlendMode: blendMode = ReadInt(tag); break;
            case kOpacity: opacity = ReadInt(tag); break;
            case kName: name = ReadString(tag); break;
            case kDictionary: dictionary = ReadDictionary(); break;
            case kEffectList: effects = ReadEffect(); break;
            default: ReadValue(tag, nullptr, 0); break;
        }
    }
    // Must precede any use of the values: it ensures the tile list was read, which is dereferenced
    // below, and that the sizes did not stay at their initial zero.
    CheckRequiredTags(required);
    CheckTileSize(tileSize, kLargestImageTile);

    // The stored sizes are integers used as floats, the far edges of both
    // rectangles lie at origin + size.
    const float right = float(left + double(float(width)));
    const float bottom = float(top + double(float(height)));
    // The grid says where tiles lie, the image rectangle which part is kept. With left 10, width
    // 100 and offset 5 the grid runs from 10 to 110 and the image from 15 to 110.
    IRect grid, imageRect;
    UGeom::FloatRectToIntRect(grid, FRect{float(left), float(top), right, bottom});
    UGeom::FloatRectToIntRect(imageRect, FRect{float(left + offsetX), float(top + offsetY), right, bottom});
    if (imageRect.left >= imageRect.right || imageRect.top >= imageRect.bottom)
        throw EDatabaseError();
    int64_t gridLeft = grid.left, gridTop = grid.top;
    // Widened before subtracting, as the distance between two int32 edges can exceed an int32.
    int64_t gridWidth = int64_t(grid.right) - grid.left, gridHeight = int64_t(grid.bottom) - grid.top;
    // An empty grid can go with a real image: left 10, width 0 and offset -5 give a grid from 10
    // to 10 but an image from 5 to 10. The image rectangle then serves as the grid on both axes.
    if (gridWidth <= 0 || gridHeight <= 0) {
        gridLeft = imageRect.left;
        gridTop = imageRect.top;
        gridWidth = int64_t(imageRect.right) - imageRect.left;
        gridHeight = int64_t(imageRect.bottom) - imageRect.top;
    }
    // The results are still lengths in pixels; dividing by the tile size below gives the tiles on
    // each axis, so 128 pixels at size 64 are 2 tiles.
    gridWidth = UTiles::CountAlong(gridWidth, tileSize);
    gridHeight = UTiles::CountAlong(gridHeight, tileSize);
    const int64_t imageWidth = int64_t(imageRect.right) - imageRect.left;
    const int64_t imageHeight = int64_t(imageRect.bottom) - imageRect.top;
    // The far edges are tested because the loop casts cell corners to int32. The tile count must
    // match exactly, since tiles are found by position.
    if (!FitsInt32(gridLeft + gridWidth) || !FitsInt32(gridTop + gridHeight) ||
        !HoldsTiles(*tiles, gridWidth / tileSize, gridHeight / tileSize) || gridWidth < imageWidth ||
        gridHeight < imageHeight)
        throw EDatabaseError();
    // Four bytes per pixel. The checks above tie the image to fewer than 2^31 tiles of at most
    // 2^14 pixels, so the product stays far below 64 bits.
    m_pixelBudget.Charge(uint64_t(imageWidth) * uint64_t(imageHeight) * 4);

    TRkPtr<CDbImage> image = CDbImage::Create(imageRect, 0x00FFFFFF);
    const uint32_t rowBytes = uint32_t(tileSize) * 4;
    for (int64_t y = gridTop; y < gridTop + gridHeight; y += tileSize)
        for (int64_t x = gridLeft; x < gridLeft + gridWidth; x += tileSize) {
            const IRect cell = {int32_t(x), int32_t(y), int32_t(x + tileSize), int32_t(y + tileSize)};
            IRect inside = cell;
            UGeom::IntersectIntRect(inside, imageRect);
            // An offset larger than a tile leaves whole cells outside. With size 64 and offset 70
            // the first column, 0 to 64, is skipped and the second is used from 70 on.
            if (inside.left >= inside.right || inside.top >= inside.bottom)
                continue;
            CTile& tile = TileAt(*tiles, UTiles::TileIndex(x, y, gridLeft, gridTop, gridWidth, tileSize));
            // A tile of one colour is filled without giving it storage.
            CTileLockGuard lock(&tile, true, false);
            // Stored pixels are passed with the full cell, because their rows begin at the cell's
            // corner and not at the visible part. A plain fill has no rows to line up and takes
            // the cut rectangle.
            if (lock.WasLocked())
                image->WritePixels(cell, tile.GetPixels(), rowBytes);
            else
                image->FillRect(inside, tile.GetFillValue(), 1);
        }
    image->SetVisible(visible);
    image->SetBlendMode(uint8_t(blendMode));
    // Stored in thousandths: 500 becomes 0.5 before the conversion to a byte.
    image->SetOpacity(CDbObjectFactory::OpacityToByte(opacity * 0.001));
    if (name)
        image->SetName(name);
    image->SetDictionary(dictionary ? dictionary : CRkDict::Create());
    if (effects)
        image->SetEffects(std::move(effects), true);
    return image;
}

// Returns null in one case: the caller passed a flag and it is set. Every other fault in the block
// raises an exception.
TRkPtr<CDbMask> CDbFileReader::ReadTiledMask(bool* missingTile) {
    CDbBlockScope block(GetObjectStream());
    DbTag required[] = {kWidth, kHeight, kTileSize, kTileList, 0};
    int32_t width = 0, height = 0, tileSize = 0;
    TRkPtr<IVector> tiles;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kWidth)
            width = ReadInt(tag);
        else if (tag == kHeight)
            height = ReadInt(tag);
        else if (tag == kTileSize)
            tileSize = ReadInt(tag);
        else if (tag == kTileList) {
            tiles = ReadTileList(missingTile);
            CheckTileKinds(*tiles, true);
        } else
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
    // Tested ahead of the tile count, which a list with gaps would fail, turning a tolerated
    // missing tile into an error.
    if (missingTile != nullptr && *missingTile)
        return nullptr;
    CheckTileSize(tileSize, kLargestMaskTile);
    if (width <= 0 || height <= 0)
        throw EDatabaseError();
    // Rounded up so that a partly used tile counts: width 300 at size 256 needs 2 tiles, width 256
    // needs 1.
    const int64_t across = UTiles::CeilDivAtLeastOne(width, tileSize);
    const int64_t down = UTiles::CeilDivAtLeastOne(height, tileSize);
    if (!HoldsTiles(*tiles, across, down))
        throw EDatabaseError();
    // One byte per pixel; both sides are below 2^31, so the product is below 2^62.
    m_pixelBudget.Charge(uint64_t(width) * uint64_t(height));

    const IRect bounds = {0, 0, width, height};
    TRkPtr<CDbMask> mask = CDbMask::Create(bounds, 0);
    for (int64_t row = 0; row < down; ++row)
        for (int64_t column = 0; column < across; ++column) {
            // Cells start inside the mask, whose sides are below 2^31.
            const int64_t x = column * tileSize, y = row * tileSize;
            // The last column and row are cut to the mask: at width 300 and size 256 the second
            // column covers 256 to 300.
            const IRect cell = {int32_t(x), int32_t(y), int32_t(std::min<int64_t>(x + tileSize, width)),
                                int32_t(std::min<int64_t>(y + tileSize, height))};
            // Tiles are stored row by row: with 2 across, the first tile of the second row has
            // index 2.
            CTile& tile = TileAt(*tiles, row * across + column);
            CTileLockGuard lock(&tile, true, false);
            // The stride stays the full tile size even for a cut cell, since the tile's own rows
            // are not shortened.
            if (lock.WasLocked())
                mask->SetValues(cell, reinterpret_cast<const uint8_t*>(tile.GetPixels()), uint32_t(tileSize));
            else
                mask->FillRect(cell, uint8_t(tile.GetFillValue()));
        }
    return mask;
}

TRkPtr<CDbMask> CDbFileReader::ReadDocumentMask() {
    CDbBlockScope block(GetObjectStream());
    // The position is optional and defaults to the origin. The mask is read without a flag, so a
    // missing tile raises an exception here.
    DbTag required[] = {kMask, 0};
    double left = 0.0, top = 0.0;
    TRkPtr<CDbMask> mask;
    for (DbTag tag; (tag = ReadTag()) != 0;) {
        CheckOffTag(required, tag);
        if (tag == kMask)
            mask = ReadTiledMask();
        else if (tag == kMaskLeft)
            left = ReadFloat(tag);
        else if (tag == kMaskTop)
            top = ReadFloat(tag);
        else
            ReadValue(tag, nullptr, 0);
    }
    CheckRequiredTags(required);
    const int32_t x = FloorToInt32(left), y = FloorToInt32(top);
    // The mask was built from 0, 0, so its right and bottom are its width and height. Testing the
    // far edges is enough, as x and y are int32 already; it must happen before the move.
    if (mask && (!FitsInt32(int64_t(x) + mask->GetBounds().right) || !FitsInt32(int64_t(y) + mask->GetBounds().bottom)))
        throw EDatabaseError();
    if (mask)
        mask->MoveTo(x, y);
    return mask;
}
