#include "raster/tile_cache.h"

#include <new>

#include "framework/core/errors.h"

namespace {

// The process-wide state of the tile cache, unguarded: one thread at a time.
int32_t gLiveTileCount = 0;
CTile* gLruFront = nullptr;  // most recently unlocked
CTile* gLruBack = nullptr;   // least recently unlocked
int32_t gLruCount = 0;

}  // namespace

TRkPtr<CTile> CTile::Create(uint32_t colour) { return RkAdopt(new (std::nothrow) CTile(colour, false)); }

TRkPtr<CTile> CTile::CreateUniformBytes(uint8_t value) {
    return RkAdopt(new (std::nothrow) CTile(uint32_t(value) * 0x01010101u, true));
}

CTile::CTile(uint32_t fillValue, bool repeatedByte)
    : m_fillValue(fillValue), m_flags(uint8_t(kFillPending | (repeatedByte ? kRepeatedByte : 0))) {
    ++gLiveTileCount;
}

CTile::~CTile() {
    --gLiveTileCount;
    // The owner should have unlocked the tile; never leave a dangling link.
    TakeOffList();
}

bool CTile::IsListed() const { return m_newer != nullptr || m_older != nullptr || gLruFront == this; }

void CTile::TakeOffList() {
    if (!IsListed())
        return;
    --gLruCount;
    if (gLruFront == this)
        gLruFront = m_older;
    if (gLruBack == this)
        gLruBack = m_newer;
    if (m_newer)
        m_newer->m_older = m_older;
    if (m_older)
        m_older->m_newer = m_newer;
    m_newer = nullptr;
    m_older = nullptr;
}

void CTile::PutAtFront() {
    ++gLruCount;
    m_older = gLruFront;
    if (gLruFront)
        gLruFront->m_newer = this;
    m_newer = nullptr;
    gLruFront = this;
    if (gLruBack == nullptr)
        gLruBack = this;
}

uint8_t CTile::Lock(bool fill) {
    if (m_storage.IsEmpty()) {
        // A repeated byte is already held as the pixel of four such bytes. A
        // caller that promised to write everything may write less (a short
        // stored tile); never hand out old heap contents.
        TSharedStorage<uint32_t> storage =
            TSharedStorage<uint32_t>::Filled(kPixelCount, fill && IsFillPending() ? m_fillValue : 0);
        m_storage.Swap(storage);
    }
    TakeOffList();
    ++m_lockCount;
    m_flags &= uint8_t(~kFillPending);
    return m_flags;
}

void CTile::Unlock() {
    if (m_lockCount <= 0)
        return;
    if (--m_lockCount == 0)
        PutAtFront();
}

void CTile::LockTiles(CTile* const* tiles, int32_t count, bool skipPending, bool noFill,
                      uint8_t* locked) {
    if (count < 1)
        return;
    if (count > kMaxLockGroup)
        throw EBadParam();
    for (int32_t i = 0; i < count; ++i)
        locked[i] = 0;
    for (int32_t i = 0; i < count; ++i) {
        CTile* tile = tiles[i];
        if (tile == nullptr || (skipPending && tile->IsFillPending()))
            continue;
        try {
            tile->Lock(!noFill);
        } catch (...) {
            UnlockTiles(tiles, i, locked);
            for (int32_t k = 0; k < i; ++k)
                locked[k] = 0;
            throw;
        }
        locked[i] = 1;
    }
}

void CTile::UnlockTiles(CTile* const* tiles, int32_t count, const uint8_t* locked) {
    for (int32_t i = 0; i < count; ++i)
        if (tiles[i] != nullptr && locked[i] != 0)
            tiles[i]->Unlock();
}

void CTile::SwapByteOrder() {
    if (m_storage.IsEmpty())
        throw EBadParam();
    uint32_t* pixels = m_storage.MakeWritable();
    for (int32_t i = 0; i < kPixelCount; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] = (p >> 24) | ((p >> 8) & 0x0000FF00u) | ((p << 8) & 0x00FF0000u) | (p << 24);
    }
    m_flags |= kByteOrderSwapped;
}

void CTile::Purge() {
    if (m_lockCount > 0)
        throw EBadParam();
    m_storage = TSharedStorage<uint32_t>();
    TakeOffList();
}

void CTile::ResetLruList() {
    CTile* tile = gLruFront;
    while (tile != nullptr) {
        CTile* older = tile->m_older;
        tile->m_newer = nullptr;
        tile->m_older = nullptr;
        tile = older;
    }
    gLruFront = nullptr;
    gLruBack = nullptr;
    gLruCount = 0;
}

int32_t CTile::GetLiveTileCount() { return gLiveTileCount; }
int32_t CTile::GetLruCount() { return gLruCount; }
CTile* CTile::GetLruFront() { return gLruFront; }
CTile* CTile::GetLruBack() { return gLruBack; }

// A failed lock throws out of the constructor, so the destructor only ever
// meets a completed one.
CTileLockGuard::CTileLockGuard(CTile* tile, bool skipPending, bool noFill) : m_tile(tile) {
    CTile::LockTiles(&m_tile, tile != nullptr ? 1 : 0, skipPending, noFill, &m_locked);
}

CTileLockGuard::~CTileLockGuard() { CTile::UnlockTiles(&m_tile, 1, &m_locked); }
