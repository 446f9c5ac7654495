// The editor's private chunks: the header record, bitmap tiles and the
// compressed object stream.

#include <cstring>

#include "framework/core/errors.h"
#include "reader/file_reader.h"

namespace {

constexpr uint32_t kHeaderMagic = 0xFADECAFE;
constexpr uint32_t kTileMagic = 0xFACECAFE;
constexpr size_t kHeaderRecordSize = 72;
constexpr size_t kTileHeaderSize = 76;
constexpr uint32_t kByteTileFlag = 1;

}  // namespace

bool CDbFileReader::WantsChunk(uint32_t type) {
    if (m_optionFlags == 0)
        return false;
    if (type == kPngChunkTile)
        return (m_optionFlags & kKeepTiles) != 0;
    if (type == kPngChunkStream)
        return !m_streamCollected;
    return type == kPngChunkHeader || type == kPngChunkTopStream;
}

void CDbFileReader::HandleChunk(uint32_t type, std::vector<uint8_t>& data) {
    if (type == kPngChunkHeader) {
        // Later versions may add fields after the 72 bytes; nothing is kept.
        if (data.size() < kHeaderRecordSize || ReadPngU32(data.data()) != kHeaderMagic)
            throw ENotMyType();
    } else if (type == kPngChunkTile) {
        if (data.size() < kTileHeaderSize || ReadPngU32(data.data()) != kTileMagic)
            throw ENotMyType();
        const auto id = int32_t(ReadPngU32(data.data() + 4));
        const bool byteTile = (ReadPngU32(data.data() + 8) & kByteTileFlag) != 0;
        data.erase(data.begin(), data.begin() + kTileHeaderSize);
        m_tiles[id] = CDbStoredTile::Create(byteTile, std::move(data));
    } else if (type == kPngChunkStream || type == kPngChunkTopStream) {
        // "vkTS" replaces any stream before it; a later "vkBS" is not wanted.
        m_streamBuffer = std::move(data);
        m_streamCollected = true;
    }
}
