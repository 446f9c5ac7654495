/*
 * Places stored tiles on a bitmap's grid and inflates their zlib data on demand, within a memory
 * limit. GetTile charges the budget, allocates a tile, fills it under a lock and keeps it only
 * once all of that has succeeded. Later calls return the kept tile without another charge.
 */
#include "reader/tiles.h"

#include <cstdio>
#include <new>

#include "framework/core/errors.h"
#include "framework/streams/input_channel.h"

int64_t UTiles::CeilDivAtLeastOne(int64_t a, int64_t b) noexcept {
    const int64_t q = a > 0 ? (a + b - 1) / b : 0;
    return q < 1 ? 1 : q;
}

int64_t UTiles::CountAlong(int64_t length, int64_t s) noexcept { return CeilDivAtLeastOne(length, s) * s; }

int64_t UTiles::TileIndex(int64_t x, int64_t y, int64_t left, int64_t top, int64_t gridWidth, int64_t s) noexcept {
    // With s 256 and gridWidth 1024, an offset of (512, 256) gives 1 * 4 + 2 = 6.
    return (y - top) / s * (gridWidth / s) + (x - left) / s;
}

void CDbMemoryBudget::Charge(uint64_t bytes) {
    // Compares with what is left, because adding first could overflow. m_used stays within
    // 0..m_limit, so the difference is never negative.
    if (bytes > uint64_t(m_limit - m_used)) {
        char message[160];
        std::snprintf(message, sizeof message, "The document's %s passes the reading limit of %lld.", m_what,
                      static_cast<long long>(m_limit));
        throw EDatabaseError(message);
    }
    m_used += int64_t(bytes);
}

TRkPtr<CDbStoredTile> CDbStoredTile::Create(bool byteTile, std::vector<uint8_t> compressed) {
    auto* tile = new (std::nothrow) CDbStoredTile(byteTile, std::move(compressed));
    if (tile == nullptr)
        ThrowOutOfMemory();
    return TRkPtr<CDbStoredTile>::Adopt(tile);
}

TRkPtr<CTile> CDbStoredTile::GetTile(CDbMemoryBudget& budget) {
    if (m_tile)
        return m_tile;
    budget.Charge(CTile::kByteCount);
    TRkPtr<CTile> tile = m_byteTile ? CTile::CreateUniformBytes(0) : CTile::Create(0);
    {
        CTileLockGuard lock(tile.Get(), false, true);
        auto* bytes = reinterpret_cast<uint8_t*>(tile->GetPixels());
        CMemInputChannel memory(m_compressed.data(), m_compressed.size());
        CZlibInflateInputChannel inflate(memory);
        try {
            inflate.Open();
            int32_t filled = 0;
            // A read may deliver less than asked, so reading goes on until the tile is full.
            while (filled < CTile::kByteCount) {
                const int32_t got = inflate.Read(bytes + filled, CTile::kByteCount - filled);
                if (got <= 0)
                    throw ENotMyType();
                filled += got;
            }
            inflate.Close();
        } catch (const ENotMyType&) {
            throw;
        } catch (const EOutOfMem&) {
            // Caught ahead of the general handler, so that lack of memory is not reported as
            // damaged data.
            throw;
        } catch (const EZelErr&) {
            // Damaged zlib data is a damaged chunk.
            throw ENotMyType();
        }
        if (!m_byteTile)
            tile->SwapByteOrder();
    }
    m_tile = tile;
    // GetStoredSize answers 0 from here on.
    m_compressed = {};
    return m_tile;
}
