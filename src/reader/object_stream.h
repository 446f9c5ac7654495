#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>

#include "framework/core/interned_string.h"
#include "framework/core/object.h"
#include "framework/streams/input_channel.h"
#include "reader/tiles.h"

class CDbRootElem;
class CRkDict;

// A tag of the object stream: its four bytes big-endian, the first in the
// high byte ("VISb" is 0x56495362). The low byte is the value's type letter.
using DbTag = uint32_t;

constexpr DbTag MakeDbTag(const char (&text)[5]) noexcept {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

constexpr char DbTagType(DbTag tag) noexcept { return char(tag & 0xFF); }

// Written over a required tag once it has been seen ("iAAA" in memory order).
constexpr DbTag kDbSeenTag = 0x41414169;

// Tiles of the document by their stored id, kept as stored until used.
using CDbTileMap = std::map<int32_t, TRkPtr<CDbStoredTile>>;

// What one reading of a document may cost. A document that passes a limit
// fails with EDatabaseError, whose message names the limit. A negative limit
// counts as 0: nothing of its kind may be spent.
struct CDbReadLimits {
    // Blocks open at once, counted the same by skipping and by every block
    // reader; each nested reader costs native stack, so this keeps the
    // deepest file far from the stack's end.
    int32_t maxDepth = 256;
    // Inflated size of the object stream, at most 2^31 - 2. Every pass
    // inflates the stream again, so a file of a few megabytes that inflates
    // to gigabytes is refused after this many bytes, once.
    int32_t maxStreamBytes = 512 * 1024 * 1024;
    // Pixel memory of one document: its flat picture, bitmaps, masks and
    // the tiles inflated for them, counted at their full size.
    int64_t maxPixelBytes = int64_t(1) << 30;
    // Private chunk bytes one document keeps: tiles not yet inflated and the
    // compressed object stream.
    int64_t maxChunkBytes = int64_t(512) << 20;
    // Bytes inflated from the object stream over all its passes, the
    // measuring one included: a stream at the size limit can be measured and
    // read once, and the library passes count against the same budget.
    int64_t maxInflatedBytes = int64_t(1) << 30;
    // Layer frames (a cel or a frame state each) the frame counts of one
    // document may create over all its layers and masters.
    int64_t maxLayerFrames = int64_t(1) << 20;
    // Masters whose content holds symbol instances. Every walk through the
    // masters instances name (binding, the cycle tests, drawing) goes at
    // most one native call deeper per such master, so this keeps the
    // deepest walk far from the stack's end; the name lookups of those walks
    // make binding cubic in it, so it also bounds the time a read takes.
    int32_t maxNestingMasters = 256;
};

// Counts the bytes one pass takes from the inflated stream and refuses to
// take more than the limit.
class CDbStreamMeter final : public IInputChannel {
public:
    CDbStreamMeter(IInputChannel& source, int32_t limit, int64_t totalLimit) noexcept
        : m_source(source), m_limit(limit), m_totalLimit(totalLimit < 0 ? 0 : totalLimit) {}

    // Opens the source and starts counting the pass from 0.
    void Open() override;
    // Asks the source for no more than one byte past the limit; reaching
    // past it, or past the total of all passes, throws EDatabaseError with a
    // message.
    int32_t Read(void* destination, int32_t n) override;
    int32_t Skip(int32_t n) override;
    void Close() override { m_source.Close(); }

    // Bytes taken from the source since Open.
    int32_t GetDelivered() const noexcept { return m_delivered; }

private:
    int32_t Allowed(int32_t n) const noexcept;
    int32_t Charge(int32_t got, int32_t asked);

    IInputChannel& m_source;  // not owned
    int32_t m_limit;
    int64_t m_totalLimit;
    int32_t m_delivered = 0;
    int64_t m_total = 0;
};

// The parse state of one reading of the object stream: the inflated bytes
// through an 8,192-byte buffer, the tiles the stream's bitmaps refer to, the
// reading options, the unique-name remap dictionary and the count of blocks
// open at the read position.
//
// The stream is measured when it is made: one pass inflates it to its end
// (within the limit), so every later pass knows how many bytes remain and a
// declared length is checked against that before anything is skipped or
// allocated.
class CDbObjectStream final : public CBufferedInputChannel {
public:
    // The read-ahead of the inflate channel under the stream (see
    // CZlibInflateInputChannel) and the measuring pass's step: zlib works
    // best on long runs, the buffer refills in short ones.
    static constexpr int32_t kInflateWindowSize = 262144;

    // The source is the inflated stream and must outlive this object. The
    // tiles are referenced once more. Measuring may throw what the source
    // throws, or EDatabaseError past the limit.
    CDbObjectStream(IInputChannel& source, const CDbTileMap& tiles, uint32_t optionFlags,
                    const CDbReadLimits& limits);
    ~CDbObjectStream();
    CDbObjectStream(const CDbObjectStream&) = delete;
    CDbObjectStream& operator=(const CDbObjectStream&) = delete;

    using CBufferedInputChannel::ConsumeBuffered;
    using CBufferedInputChannel::GetBufferedBytes;
    using CBufferedInputChannel::GetBufferedCount;
    using CBufferedInputChannel::ReadExact;
    using CBufferedInputChannel::TakeByte;

    // The inflated size, known from the measuring pass.
    int32_t GetTotalSize() const noexcept { return m_totalSize; }
    // Bytes of the inflated stream after the read position.
    int32_t GetRemaining() const noexcept {
        return m_totalSize - (m_meter.GetDelivered() - GetBufferedCount());
    }

    // One more block is open; past the depth limit throws EDatabaseError.
    void EnterBlock() {
        if (!CanEnter(1))
            CheckDepth(1);
        ++m_depth;
    }
    void LeaveBlock() noexcept { --m_depth; }
    int32_t GetDepth() const noexcept { return m_depth; }
    // Whether extra more blocks stay within the depth limit.
    bool CanEnter(int32_t extra) const noexcept { return int64_t(m_depth) + extra <= m_maxDepth; }
    // Throws EDatabaseError when depth + extra blocks pass the limit.
    void CheckDepth(int32_t extra) const;

    const CDbTileMap& GetTileMap() const noexcept { return m_tiles; }
    uint32_t GetOptionFlags() const noexcept { return m_optionFlags; }
    // Null until the first stored unique name is remapped.
    TRkPtr<CRkDict>& GetRemapDictionary() noexcept { return m_remap; }
    // The root the body reader made; masters register in it. Null before.
    CDbRootElem* GetCurrentRoot() const noexcept;
    void SetCurrentRoot(TRkPtr<CDbRootElem> root);

    // The interned string of this text when one of the strings read lately
    // has it, else null. Documents repeat their keys and names, and a hit
    // spares the table's keyed hash; each kept string is held here, so the
    // table keeps it and equal text still gives the same object.
    TRkPtr<CRkString> FindRecentString(std::u16string_view text) const noexcept {
        const TRkPtr<CRkString>& recent = m_recentStrings[RecentSlot(text.size(), [&](size_t i) { return text[i]; })];
        if (recent == nullptr)
            return nullptr;
        // Equal units are equal bytes; memcmp compares them wholesale.
        const std::u16string_view kept = recent->View();
        const bool same = kept.size() == text.size() &&
                          (text.empty() || std::memcmp(kept.data(), text.data(), 2 * text.size()) == 0);
        return same ? recent : nullptr;
    }
    // Keeps an interned string read from the stream, in place of the one
    // whose text falls in the same slot.
    void KeepRecentString(const TRkPtr<CRkString>& string) noexcept {
        const std::u16string_view text = string->View();
        m_recentStrings[RecentSlot(text.size(), [&](size_t i) { return text[i]; })] = string;
    }
    // FindRecentString for the text of count units stored big-endian at
    // bytes, as the stream holds it: compared without turning it first.
    const TRkPtr<CRkString>* FindRecentStoredString(const unsigned char* bytes, size_t count) const noexcept {
        const auto unit = [bytes](size_t i) { return char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]); };
        const TRkPtr<CRkString>& recent = m_recentStrings[RecentSlot(count, unit)];
        if (recent == nullptr || size_t(recent->GetLength()) != count)
            return nullptr;
        const char16_t* const kept = recent->GetText();
        size_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 4 <= count; i += 4) {
                uint64_t word, units;
                std::memcpy(&word, bytes + 2 * i, 8);
                std::memcpy(&units, kept + i, 8);
                if (((word & 0x00FF00FF00FF00FFull) << 8 | ((word >> 8) & 0x00FF00FF00FF00FFull)) != units)
                    return nullptr;
            }
        }
        for (; i < count; ++i)
            if (kept[i] != unit(i))
                return nullptr;
        return &recent;
    }

private:
    static constexpr size_t kRecentStringCount = 64;
    // Crafted text can only make strings share slots, which costs a lookup
    // in the table.
    // The slot of the n units unit(0) .. unit(n - 1).
    template <typename Unit>
    static size_t RecentSlot(size_t n, const Unit& unit) noexcept {
        const size_t mixed = n == 0 ? 0 : n * 31 + unit(0) + unit(n - 1) * 7u + unit(n / 2) * 13u;
        return mixed % kRecentStringCount;
    }

    std::array<TRkPtr<CRkString>, kRecentStringCount> m_recentStrings;
    CDbStreamMeter m_meter;
    CDbTileMap m_tiles;
    TRkPtr<CRkDict> m_remap;
    TRkPtr<CDbRootElem> m_currentRoot;
    uint32_t m_optionFlags;
    int32_t m_maxDepth;
    int32_t m_depth = 0;
    int32_t m_totalSize = 0;
};

// Holds one open block of the stream for a scope.
class CDbBlockScope {
public:
    explicit CDbBlockScope(CDbObjectStream& stream) : m_stream(stream) { m_stream.EnterBlock(); }
    ~CDbBlockScope() { m_stream.LeaveBlock(); }
    CDbBlockScope(const CDbBlockScope&) = delete;
    CDbBlockScope& operator=(const CDbBlockScope&) = delete;

private:
    CDbObjectStream& m_stream;
};
