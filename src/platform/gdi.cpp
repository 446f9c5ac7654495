/*
 * Keeps bitmaps, palettes and memory device contexts as heap objects whose pointers serve as
 * handles while a shared registry lists them. A host's DIB block is checked whole and copied into
 * a bitmap with its top row first; the row fetch hands rows back in the order the caller's height
 * asks for. Creators build an object privately and register it last, and a handle is looked up
 * under the registry's lock before it is followed. Selection is recorded in both the context and
 * the bitmap, and the two must change together. The screen and the stock bitmap live outside the
 * registry and are recognised by address.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/last_error.h"

namespace platform {

// A palette uses only kind and entries; a bitmap leaves entries empty. HBitmap and HPalette are
// the same pointer type, so the compiler cannot catch a mix-up and kind has to be tested at run
// time.
struct GdiObject {
    enum class Kind { kBitmap, kPalette };
    Kind kind = Kind::kBitmap;
    // A bitmap: its description as the row fetch reports it (signed height
    // included), its masks and colour table, and its rows top row first.
    BitmapInfoHeader header = {};
    uint32_t masks[3] = {};
    std::vector<RgbQuad> table;
    std::vector<uint8_t> rows;
    // Length of one stored row, padding included: row r begins at r * rowBytes.
    uint64_t rowBytes = 0;
    // Non-owning: the DC the bitmap is selected into.
    DeviceContext* selectedInto = nullptr;
    std::vector<PaletteEntry> entries;
};

struct DeviceContext {
    // False for the screen, whose bitmap stays null, so this must be tested before bitmap is
    // followed.
    bool memory = false;
    // Non-owning: the selected bitmap (the stock one at first).
    GdiObject* bitmap = nullptr;
};

namespace {

// The live objects; a handle not in here is refused.
struct Registry {
    // Guards both sets and also the selection links, DeviceContext::bitmap and
    // GdiObject::selectedInto. It is not recursive: code holding it must not call a function that
    // locks it again, such as Register.
    std::mutex lock;
    std::unordered_set<const GdiObject*> objects;
    std::unordered_set<const DeviceContext*> dcs;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives every static destructor
    return *registry;
}

DeviceContext& TheScreen() {
    static DeviceContext screen;
    return screen;
}

// Fresh memory DCs all share this bitmap, so its selectedInto stays null and it is not registered,
// which also keeps it out of CountGdiObjects.
GdiObject& TheStockBitmap() {
    static GdiObject* stock = [] {
        GdiObject* bitmap = new GdiObject;
        bitmap->header = {40, 1, 1, 1, 1, kBiRgb, 4, 0, 0, 2, 0};
        bitmap->table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
        bitmap->rowBytes = 4;
        bitmap->rows.assign(4, 0);
        return bitmap;
    }();
    return *stock;
}

template <class T>
T* Fail(uint32_t error) {
    SetLastError(error);
    return nullptr;
}

// The caller must hold the registry's lock. The set lookup comes before object->kind is read,
// because a stale pointer may be compared but not followed.
bool IsLive(const GdiObject* object, GdiObject::Kind kind) {
    if (object == nullptr)
        return false;
    if (object == &TheStockBitmap())
        return kind == GdiObject::Kind::kBitmap;
    return TheRegistry().objects.count(object) != 0 && object->kind == kind;
}

// Needs the registry's lock too. The screen passes although it has no bitmap, so callers that want
// one also test memory.
bool IsLiveDc(const DeviceContext* dc) {
    return dc != nullptr && (dc == &TheScreen() || TheRegistry().dcs.count(dc) != 0);
}

// Contiguous, non-zero and inside the pixel's bits.
bool IsUsableMask(uint32_t mask, uint32_t bitCount) {
    // The test for 32 bits comes first because shifting a 32-bit value by 32 is undefined.
    if (mask == 0 || (bitCount < 32 && (mask >> bitCount) != 0))
        return false;
    // Moved down to bit 0, a contiguous mask is a plain run of ones, and adding 1 carries through
    // all of it: 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0. A gap leaves a bit standing: 5 & 6 is
    // 4.
    const uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// The default masks of a 16-bit (5-5-5) and a 32-bit (8-8-8) pixel.
void DefaultMasks(uint32_t bitCount, uint32_t masks[3]) {
    if (bitCount == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    }
}

// A DIB description parsed from a host's block, validated whole.
struct DibLayout {
    BitmapInfoHeader header;
    uint32_t masks[3];
    uint32_t tableEntries;
    uint64_t rowBytes;
    uint64_t imageBytes;
};

// Fields of layout are written while the checks go on, so it may be used only when the answer is
// true.
bool CheckDib(const uint8_t* info, size_t infoBytes, DibLayout& layout) {
    if (info == nullptr || infoBytes < sizeof(BitmapInfoHeader))
        return false;
    BitmapInfoHeader& header = layout.header;
    std::memcpy(&header, info, sizeof header);
    if (header.size != sizeof(BitmapInfoHeader) || header.planes != 1 || header.clrUsed > 256)
        return false;
    const uint32_t bits = header.bitCount;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (header.width < 0 || header.width > kMaxBitmapSide || header.height < -kMaxBitmapSide ||
        header.height > kMaxBitmapSide)
        return false;
    // The size is known to be 40 and infoBytes at least that, so the subtractions from infoBytes
    // below cannot wrap.
    const size_t tableOffset = header.size;
    layout.tableEntries = 0;
    if (header.compression == kBiBitFields) {
        if ((bits != 16 && bits != 32) || infoBytes - tableOffset < sizeof layout.masks)
            return false;
        std::memcpy(layout.masks, info + tableOffset, sizeof layout.masks);
        for (uint32_t mask : layout.masks)
            if (!IsUsableMask(mask, bits))
                return false;
        if ((layout.masks[0] & layout.masks[1]) | (layout.masks[0] & layout.masks[2]) |
            (layout.masks[1] & layout.masks[2]))
            return false;
    } else if (header.compression == kBiRgb) {
        DefaultMasks(bits, layout.masks);
        if (bits <= 8) {
            const uint32_t full = 1u << bits;
            if (header.clrUsed > full)
                return false;
            // A count of 0 asks for the full table: 4 bits then need 16 entries, 64 bytes after
            // the header.
            layout.tableEntries = header.clrUsed != 0 ? header.clrUsed : full;
            if ((infoBytes - tableOffset) / sizeof(RgbQuad) < layout.tableEntries)
                return false;
        }
    } else {
        return false;
    }
    const uint64_t side = uint64_t(header.height < 0 ? -int64_t(header.height) : header.height);
    layout.rowBytes = DibRowBytes(header.width, bits);
    layout.imageBytes = layout.rowBytes * side;  // sides capped: cannot wrap
    if (layout.imageBytes > kMaxBitmapBytes)
        return false;
    return header.sizeImage == 0 || header.compression != kBiRgb || header.sizeImage >= layout.imageBytes;
}

// The height is widened before it is negated, since the lowest int32_t has no positive
// counterpart. GetDIBits passes a caller's header here whose height has not been range-checked.
int64_t Rows(const BitmapInfoHeader& header) {
    return header.height < 0 ? -int64_t(header.height) : header.height;
}

// Takes ownership: on failure the object is deleted, so callers just return the result. The object
// must be complete, as other threads can use it once it is listed, and the lock must not be held.
HBitmap Register(GdiObject* object) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    try {
        registry.objects.insert(object);
    } catch (const std::bad_alloc&) {
        delete object;
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    }
    return object;
}

// Fills the colour area of info with the bitmap's table or masks.
void FillColours(const GdiObject& bitmap, BitmapInfo& info) {
    // The three masks overlay the first three colour entries. A table has at most 256 entries,
    // which colors can hold; a plain 16, 24 or 32-bit bitmap has none, and colors is left as it
    // was.
    if (bitmap.header.compression == kBiBitFields)
        std::memcpy(info.colors, bitmap.masks, sizeof bitmap.masks);
    else if (!bitmap.table.empty())
        std::memcpy(info.colors, bitmap.table.data(), bitmap.table.size() * sizeof(RgbQuad));
}

void FillHeader(const GdiObject& bitmap, BitmapInfoHeader& header) {
    // The caller's size is put back, as it may announce a header longer than the 40 bytes filled
    // here.
    const uint32_t size = header.size;
    header = bitmap.header;
    header.size = size;
}

}  // namespace

uint64_t DibRowBytes(int64_t width, uint32_t bitCount) {
    if (width <= 0)
        return 0;
    // Rounds up to whole 32-bit units: 10 pixels of 1 bit give 41 / 32 = 1 unit, or 4 bytes, and 5
    // pixels of 24 bits give 151 / 32 = 4 units, or 16 bytes.
    return (uint64_t(width) * bitCount + 31) / 32 * 4;
}

HBitmap CreateBitmapFromDib(const void* info, size_t infoBytes, const void* bits, size_t bitsBytes) {
    DibLayout layout;
    if (!CheckDib(static_cast<const uint8_t*>(info), infoBytes, layout))
        return Fail<GdiObject>(kErrorInvalidParameter);
    // Null bits pass only when a side is 0 and there is nothing to copy.
    if (bitsBytes < layout.imageBytes || (layout.imageBytes != 0 && bits == nullptr))
        return Fail<GdiObject>(kErrorInvalidParameter);
    GdiObject* bitmap = new (std::nothrow) GdiObject;
    if (bitmap == nullptr)
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    try {
        bitmap->header = layout.header;
        bitmap->header.size = sizeof(BitmapInfoHeader);
        // Stores the resolved count, so a host's 0 becomes 2^bitCount for table formats, and
        // formats without a table report 0.
        bitmap->header.clrUsed = layout.tableEntries;
        bitmap->header.sizeImage = uint32_t(layout.imageBytes);
        std::memcpy(bitmap->masks, layout.masks, sizeof layout.masks);
        const auto* table = static_cast<const uint8_t*>(info) + layout.header.size;
        bitmap->table.assign(reinterpret_cast<const RgbQuad*>(table),
                             reinterpret_cast<const RgbQuad*>(table) + layout.tableEntries);
        bitmap->rowBytes = layout.rowBytes;
        bitmap->rows.resize(layout.imageBytes);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    }
    // Stored top row first whatever the host's order.
    const int64_t rows = layout.imageBytes != 0 ? Rows(layout.header) : 0;
    const auto* source = static_cast<const uint8_t*>(bits);
    for (int64_t row = 0; row < rows; ++row) {
        // A positive height puts the bottom row first in the host's block: of 3 rows, row 0 comes
        // from scan 2. The stored header still keeps the host's sign.
        const int64_t scan = layout.header.height > 0 ? rows - 1 - row : row;
        std::memcpy(bitmap->rows.data() + row * layout.rowBytes, source + scan * layout.rowBytes,
                    layout.rowBytes);
    }
    return Register(bitmap);
}

HBitmap CreateCompatibleBitmap(HDc dc, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return Fail<GdiObject>(kErrorInvalidParameter);
    GdiObject* bitmap = new (std::nothrow) GdiObject;
    if (bitmap == nullptr)
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    try {
        // Held from the handle check through the copy, so the DC's selected bitmap cannot change
        // meanwhile. It must be released before Register, which takes it again.
        std::lock_guard<std::mutex> guard(TheRegistry().lock);
        if (!IsLiveDc(dc)) {
            delete bitmap;
            return Fail<GdiObject>(kErrorInvalidHandle);
        }
        // Reported bottom-up, as device bitmaps are; a memory DC lends the
        // format of its selected bitmap.
        bitmap->header = {40, width, height, 1, 32, kBiRgb, 0, 0, 0, 0, 0};
        DefaultMasks(32, bitmap->masks);
        if (dc->memory) {
            const GdiObject& model = *dc->bitmap;
            bitmap->header.bitCount = model.header.bitCount;
            bitmap->header.compression = model.header.compression;
            bitmap->header.clrUsed = model.header.clrUsed;
            std::memcpy(bitmap->masks, model.masks, sizeof bitmap->masks);
            bitmap->table = model.table;
        }
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    }
    bitmap->rowBytes = DibRowBytes(width, bitmap->header.bitCount);
    const uint64_t bytes = bitmap->rowBytes * uint64_t(height);  // sides capped: cannot wrap
    // Each side can be in range while the product is not: 65536 x 65536 at 32 bits is 2^34 bytes.
    // That is answered as lack of memory, not as a bad argument.
    if (bytes > kMaxBitmapBytes) {
        delete bitmap;
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    }
    bitmap->header.sizeImage = uint32_t(bytes);
    try {
        bitmap->rows.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    }
    return Register(bitmap);
}

HPalette CreatePalette(const LogPalette* palette) {
    if (palette == nullptr || palette->version != kPaletteVersion || palette->numEntries == 0 ||
        palette->numEntries > 256)
        return Fail<GdiObject>(kErrorInvalidParameter);
    GdiObject* object = new (std::nothrow) GdiObject;
    if (object == nullptr)
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    try {
        object->kind = GdiObject::Kind::kPalette;
        object->entries.assign(palette->entries, palette->entries + palette->numEntries);
    } catch (const std::bad_alloc&) {
        delete object;
        return Fail<GdiObject>(kErrorNotEnoughMemory);
    }
    return Register(object);
}

uint32_t GetPaletteEntries(HPalette palette, uint32_t start, uint32_t count, PaletteEntry* entries) {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    if (!IsLive(palette, GdiObject::Kind::kPalette) || entries == nullptr) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    const size_t size = palette->entries.size();
    // Starting past the end copies nothing and sets no error.
    if (start >= size)
        return 0;
    // The subtraction cannot wrap after the test above. From start 250 of 256 entries, a count of
    // 10 copies 6.
    const uint32_t copied = uint32_t(std::min<size_t>(count, size - start));
    std::copy_n(palette->entries.begin() + start, copied, entries);
    return copied;
}

bool DeleteObject(HGdiObj object) {
    // Answered before the lookup, which would refuse the unregistered stock bitmap as a bad
    // handle.
    if (object == &TheStockBitmap())
        return true;
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (object == nullptr || registry.objects.count(object) == 0) {
            SetLastError(kErrorInvalidHandle);
            return false;
        }
        // The DC still points at a selected bitmap, so freeing it would leave that pointer
        // dangling.
        if (object->selectedInto != nullptr) {
            SetLastError(kErrorBusy);
            return false;
        }
        registry.objects.erase(object);
    }
    delete object;
    return true;
}

HDc GetScreenDC() { return &TheScreen(); }

bool ReleaseDC(HDc dc) {
    if (dc == &TheScreen())
        return true;
    SetLastError(kErrorInvalidHandle);
    return false;
}

HDc CreateCompatibleDC(HDc reference) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (reference != nullptr && !IsLiveDc(reference))
        return Fail<DeviceContext>(kErrorInvalidHandle);
    DeviceContext* dc = new (std::nothrow) DeviceContext;
    if (dc == nullptr)
        return Fail<DeviceContext>(kErrorNotEnoughMemory);
    dc->memory = true;
    // A memory DC holds some bitmap at all times; the other functions follow dc->bitmap without a
    // null test.
    dc->bitmap = &TheStockBitmap();
    try {
        registry.dcs.insert(dc);
    } catch (const std::bad_alloc&) {
        delete dc;
        return Fail<DeviceContext>(kErrorNotEnoughMemory);
    }
    return dc;
}

bool DeleteDC(HDc dc) {
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (dc == nullptr || registry.dcs.count(dc) == 0) {
            SetLastError(kErrorInvalidHandle);
            return false;
        }
        registry.dcs.erase(dc);
        // Clearing the back link lets the bitmap be deleted or selected elsewhere afterwards.
        if (dc->bitmap != &TheStockBitmap())
            dc->bitmap->selectedInto = nullptr;
    }
    delete dc;
    return true;
}

HGdiObj SelectObject(HDc dc, HGdiObj object) {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    if (!IsLiveDc(dc) || !dc->memory || !IsLive(object, GdiObject::Kind::kBitmap))
        return Fail<GdiObject>(kErrorInvalidHandle);
    const bool stock = object == &TheStockBitmap();
    if (!stock && object->selectedInto != nullptr && object->selectedInto != dc)
        return Fail<GdiObject>(kErrorBusy);
    GdiObject* previous = dc->bitmap;
    // The old link is cleared before the new one is set. In the other order, selecting the same
    // bitmap again would leave selectedInto null while the DC still held it.
    if (previous != &TheStockBitmap())
        previous->selectedInto = nullptr;
    dc->bitmap = object;
    if (!stock)
        object->selectedInto = dc;
    return previous;
}

HBitmap GetCurrentBitmap(HDc dc) {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    if (!IsLiveDc(dc) || !dc->memory)
        return Fail<GdiObject>(kErrorInvalidHandle);
    return dc->bitmap;
}

int32_t GetDeviceCaps(HDc dc, int32_t index) {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    if (!IsLiveDc(dc))
        return 0;
    if (index == kDeviceCapsPlanes)
        return 1;
    if (index == kDeviceCapsBitsPixel)
        return 32;
    return 0;
}

int32_t GetDIBits(HDc dc, HBitmap bitmap, uint32_t start, uint32_t lines, void* bits, BitmapInfo* info,
                  uint32_t usage) {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    if (!IsLiveDc(dc) || !IsLive(bitmap, GdiObject::Kind::kBitmap)) {
        SetLastError(kErrorInvalidHandle);
        return 0;
    }
    if (info == nullptr || info->header.size < sizeof(BitmapInfoHeader) || usage != kDibRgbColors) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    BitmapInfoHeader& asked = info->header;
    const BitmapInfoHeader& own = bitmap->header;
    // A caller can learn the format this way and pass the same block again: its bit count and
    // compression then match, and the colours are filled too.
    if (bits == nullptr && asked.bitCount == 0) {
        FillHeader(*bitmap, asked);
        return 1;
    }
    // No format conversion: the caller asks for the bitmap's own.
    if (asked.bitCount != own.bitCount || asked.compression != own.compression) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    if (bits == nullptr) {
        FillHeader(*bitmap, asked);
        FillColours(*bitmap, *info);
        return 1;
    }
    const int64_t rows = Rows(own);
    const bool bottomUp = asked.height > 0;
    if (asked.width != own.width || Rows(asked) != rows || bitmap->selectedInto != nullptr) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    // Nothing to copy: the answer is 0, but no error is set.
    if (start >= rows || lines == 0)
        return 0;
    const int64_t count = std::min<int64_t>(lines, rows - start);
    auto* out = static_cast<uint8_t*>(bits);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t scan = int64_t(start) + i;
        // The caller's height decides the order, not the sign stored with the bitmap: of 10 rows,
        // bottom-up scan 2 is stored row 7.
        const int64_t row = bottomUp ? rows - 1 - scan : scan;
        std::memcpy(out + i * bitmap->rowBytes, bitmap->rows.data() + row * bitmap->rowBytes, bitmap->rowBytes);
    }
    const int32_t height = asked.height;
    FillHeader(*bitmap, asked);
    // FillHeader has just written the bitmap's own signed height; the caller's goes back so that
    // the header matches the order of the rows copied.
    asked.height = height;
    FillColours(*bitmap, *info);
    return int32_t(count);
}

bool GetBitmapPixels(HBitmap bitmap, BitmapPixels& pixels) {
    std::lock_guard<std::mutex> guard(TheRegistry().lock);
    // The stock bitmap is refused because drawing into it would show in other DCs that hold it.
    if (!IsLive(bitmap, GdiObject::Kind::kBitmap) || bitmap == &TheStockBitmap()) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // The height goes out as a positive count, since rows are stored top first whichever sign the
    // header has.
    pixels = {bitmap->rows.data(), bitmap->rowBytes, bitmap->header.width, int32_t(Rows(bitmap->header)),
              bitmap->header.bitCount};
    return true;
}

size_t CountGdiObjects() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.objects.size() + registry.dcs.size();
}

}  // namespace platform
