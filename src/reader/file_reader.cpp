#include "reader/file_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "platform/wide_format.h"
#include "document/bitmap/image.h"

namespace {

constexpr int32_t kStringChunkUnits = 1024;
constexpr int32_t kNumberTextCapacity = 255;

bool IsBlank(int32_t byte) noexcept { return byte == 0x09 || byte == 0x0A || byte == 0x0D || byte == 0x20; }

// What a byte of a text value does (-1: the data ended): closes the value,
// breaks it, finds the caller's buffer full, or is taken.
enum class ETextByte { kEnd, kFault, kFull, kTaken };

// The index of the first "}", "{" or NUL among the n bytes, or n: eight
// bytes a step. In each word's zero test a borrow can mark a byte only above
// a byte that truly matched, so the lowest mark of the three tests is the
// first stop.
int32_t FindTextStop(const unsigned char* bytes, int32_t n) noexcept {
    int32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHighs = 0x8080808080808080ull;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            const uint64_t close = word ^ (kOnes * '}');
            const uint64_t open = word ^ (kOnes * '{');
            const uint64_t marks =
                ((word - kOnes) & ~word) | ((close - kOnes) & ~close) | ((open - kOnes) & ~open);
            if ((marks & kHighs) != 0)
                return i + std::countr_zero(marks & kHighs) / 8;
        }
    }
    for (; i < n; ++i)
        if (bytes[i] == '}' || bytes[i] == '{' || bytes[i] == 0)
            return i;
    return n;
}

// The short forms of number values, read straight from the buffered bytes
// when the value lies whole there with its "}". Each gives the value and
// the consumption of the general path for the same text; any other text is
// left to that path (false).

// At most 15 decimal digits around at most one point after an optional
// "-": the integer they make is below 2^53, so the one division by a power
// of ten is ScanPlainDecimal's own conversion of the text. Returns the
// bytes the value takes with its "}", or 0.
inline int32_t TakeShortDecimal(const unsigned char* text, int32_t buffered, double& value) noexcept {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int32_t kMaxDigits = 15;
    // "-", the digits, a point and the "}".
    const unsigned char* const limit = text + std::min(buffered, kMaxDigits + 3);
    const bool negative = buffered > 0 && *text == '-';
    const unsigned char* const start = text + (negative ? 1 : 0);
    const unsigned char* point = nullptr;
    uint64_t digits = 0;
    const unsigned char* p = start;
    for (;; ++p) {
        if (p >= limit)
            return 0;
        const uint32_t digit = uint32_t(*p) - '0';
        if (digit <= 9)
            digits = digits * 10 + digit;
        else if (*p == '.' && point == nullptr)
            point = p;
        else
            break;
    }
    const int32_t count = int32_t(p - start) - (point != nullptr ? 1 : 0);
    if (*p != '}' || count == 0 || count > kMaxDigits)
        return 0;
    const double magnitude = double(digits) / kPowersOfTen[point != nullptr ? p - point - 1 : 0];
    value = negative ? -magnitude : magnitude;
    return int32_t(p + 1 - text);
}

// 1 to 8 hexadecimal digits: below 2^32, so ScanHex32's value without sign,
// prefix, wrap or overflow (a leading "0" followed by digits reads them as
// it does). Returns the bytes taken with the "}", or 0.
inline int32_t TakeShortHex(const unsigned char* text, int32_t buffered, uint32_t& value) noexcept {
    const int32_t n = std::min(buffered, 9);
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t byte = text[i];
        uint32_t digit = byte - '0';
        if (digit > 9) {
            const uint32_t letter = (byte | 0x20) - 'a';
            if (letter > 5) {
                if (byte != '}' || i == 0)
                    return 0;
                value = bits;
                return i + 1;
            }
            digit = letter + 10;
        }
        bits = bits << 4 | digit;
    }
    return 0;
}

// A point's body in the form writers give it, "XLCf{x}YLCf{y}}" with both
// numbers short decimals, whole in the buffer: the values and the bytes the
// tag-by-tag reading of the same text takes, or 0 for any other text.
inline int32_t TakeUsualPointBody(const unsigned char* text, int32_t buffered, double& x, double& y) noexcept {
    constexpr int32_t kTagBytes = 5;
    if (buffered < kTagBytes || std::memcmp(text, "XLCf{", kTagBytes) != 0)
        return 0;
    const int32_t xBytes = TakeShortDecimal(text + kTagBytes, buffered - kTagBytes, x);
    if (xBytes == 0)
        return 0;
    const int32_t yTag = kTagBytes + xBytes;
    if (buffered - yTag < kTagBytes || std::memcmp(text + yTag, "YLCf{", kTagBytes) != 0)
        return 0;
    const int32_t yBytes = TakeShortDecimal(text + yTag + kTagBytes, buffered - yTag - kTagBytes, y);
    const int32_t end = yTag + kTagBytes + yBytes;
    if (yBytes == 0 || end >= buffered || text[end] != '}')
        return 0;
    return end + 1;
}

// Big-endian 16-bit units from bytes into units (which may be the same
// memory): four at a time on a little-endian machine.
inline void TurnUnits(const unsigned char* bytes, char16_t* units, int32_t count) noexcept {
    int32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= count; i += 4) {
            uint64_t word;
            std::memcpy(&word, bytes + 2 * i, 8);
            word = (word & 0x00FF00FF00FF00FFull) << 8 | ((word >> 8) & 0x00FF00FF00FF00FFull);
            std::memcpy(units + i, &word, 8);
        }
    }
    for (; i < count; ++i)
        units[i] = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
}

inline bool IsTextType(DbTag tag) noexcept {
    const char type = DbTagType(tag);
    return type == 'b' || type == 'f' || type == 'i';
}

inline ETextByte ClassifyTextByte(int32_t byte, bool full) noexcept {
    if (byte == '}')
        return ETextByte::kEnd;
    if (byte <= 0 || byte == '{')
        return ETextByte::kFault;
    return full ? ETextByte::kFull : ETextByte::kTaken;
}

}  // namespace

CDbFileReader::CDbFileReader(IInputChannel& input)
    : m_input(&input), m_exportOptions(std::make_unique<CDbExportOptions>()) {
    SetReadLimits(m_limits);
}

void CDbFileReader::SetReadLimits(const CDbReadLimits& limits) noexcept {
    m_limits = limits;
    m_pixelBudget = CDbMemoryBudget(m_limits.maxPixelBytes, "pixel memory (bytes)");
    m_chunkBudget = CDbMemoryBudget(m_limits.maxChunkBytes, "private chunk data (bytes)");
    m_frameBudget = CDbMemoryBudget(m_limits.maxLayerFrames, "layer frames");
}

CDbFileReader::~CDbFileReader() {
    try {
        CloseObjectStream();
    } catch (...) {
        // A channel that fails to close has nothing left to give back.
    }
}

void CDbFileReader::OpenObjectStream(IInputChannel& source, const CDbTileMap& tiles, uint32_t optionFlags) {
    CloseObjectStream();
    auto stream = std::make_unique<CDbObjectStream>(source, tiles, optionFlags, m_limits);
    stream->Open();
    m_stream = std::move(stream);
}

void CDbFileReader::RewindObjectStream() {
    CDbObjectStream& stream = GetObjectStream();
    stream.Close();
    stream.Open();
}

void CDbFileReader::CloseObjectStream() {
    if (!m_stream)
        return;
    // Released before the close can throw, so nothing stays behind.
    const std::unique_ptr<CMemInputChannel> memory = std::move(m_streamMemory);
    const std::unique_ptr<CZlibInflateInputChannel> inflate = std::move(m_streamInflate);
    const std::unique_ptr<CDbObjectStream> stream = std::move(m_stream);
    stream->Close();
}

CDbObjectStream& CDbFileReader::GetObjectStream() {
    if (!m_stream)
        throw EInternalError();
    return *m_stream;
}

uint8_t CDbFileReader::ReadByte() {
    const int32_t byte = GetObjectStream().TakeByte();
    return byte < 0 ? 0 : uint8_t(byte);
}

bool CDbFileReader::Read3Bytes(uint8_t bytes[3]) { return GetObjectStream().Read(bytes, 3) == 3; }

uint16_t CDbFileReader::ReadUInt16BE() {
    CDbObjectStream& stream = GetObjectStream();
    uint8_t bytes[2];
    if (!stream.ReadExact(bytes, 2))
        throw EDatabaseError();
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

uint32_t CDbFileReader::ReadInt32BE() {
    CDbObjectStream& stream = GetObjectStream();
    uint8_t bytes[4];
    if (!stream.ReadExact(bytes, 4))
        throw EDatabaseError();
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

DbTag CDbFileReader::ReadTagOtherwise() {
    CDbObjectStream& stream = GetObjectStream();
    // A tag whole in the buffer is read there without a call per byte,
    // consuming what the byte-wise path below would consume, failures
    // included. A tag the buffer cuts off goes the byte-wise way.
    if (const int32_t buffered = stream.GetBufferedCount(); buffered > 0) {
        const unsigned char* const begin = stream.GetBufferedBytes();
        const unsigned char* const end = begin + buffered;
        const unsigned char* p = begin;
        while (p < end && IsBlank(*p))
            ++p;
        if (p < end) {
            const unsigned char first = *p;
            if (first == '}' || first == 0) {
                stream.ConsumeBuffered(int32_t(p + 1 - begin));
                if (first == 0 && stream.GetDepth() > 0)
                    throw EDatabaseError();
                return 0;
            }
            if (first < 'A' || first > 'Z') {
                stream.ConsumeBuffered(int32_t(p + 1 - begin));
                throw EDatabaseError();
            }
            const unsigned char* brace = p + 4;
            while (brace < end && IsBlank(*brace))
                ++brace;
            if (brace < end) {
                stream.ConsumeBuffered(int32_t(brace + 1 - begin));
                if (*brace != '{')
                    throw EDatabaseError();
                return uint32_t(first) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            }
        }
        // The blanks are skipped either way.
        stream.ConsumeBuffered(int32_t(p - begin));
    }
    int32_t byte = stream.TakeByte();
    while (IsBlank(byte))
        byte = stream.TakeByte();
    // The data ending inside a block, or a NUL there, leaves the block
    // without its "}": the stream was cut or is out of step, and what is read
    // so far is not the whole block.
    if (byte <= 0 && stream.GetDepth() > 0)
        throw EDatabaseError();
    if (byte == '}' || byte <= 0)
        return 0;
    if (byte < 'A' || byte > 'Z')
        throw EDatabaseError();
    uint8_t rest[3];
    // The data ending inside a tag, or right after it, is a cut stream.
    if (!Read3Bytes(rest))
        throw EDatabaseError();
    int32_t brace = stream.TakeByte();
    while (IsBlank(brace))
        brace = stream.TakeByte();
    if (brace != '{')
        throw EDatabaseError();
    return uint32_t(byte) << 24 | uint32_t(rest[0]) << 16 | uint32_t(rest[1]) << 8 | rest[2];
}

int32_t CDbFileReader::ReadTextValue(void* buffer, int32_t capacity) {
    CDbObjectStream& stream = GetObjectStream();
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t count = 0;
    for (;;) {
        const int32_t buffered = stream.GetBufferedCount();
        if (buffered == 0) {
            // An empty buffer refills through one byte.
            const int32_t byte = stream.TakeByte();
            const ETextByte what = ClassifyTextByte(byte, out != nullptr && count >= capacity);
            if (what == ETextByte::kEnd)
                return count;
            if (what == ETextByte::kFault)
                throw EDatabaseError();
            if (what == ETextByte::kFull)
                return -1;
            if (out != nullptr)
                out[count] = uint8_t(byte);
            ++count;
            continue;
        }
        // The buffered bytes up to the first that ends the value are taken
        // whole; a full buffer stops at the byte that finds it full. Each
        // way consumes the byte that ended the value.
        const unsigned char* const bytes = stream.GetBufferedBytes();
        const int32_t stop = FindTextStop(bytes, buffered);
        if (out != nullptr) {
            const int32_t room = std::max(capacity - count, 0);
            if (stop > room) {
                std::memcpy(out + count, bytes, size_t(room));
                stream.ConsumeBuffered(room + 1);
                return -1;
            }
            std::memcpy(out + count, bytes, size_t(stop));
        }
        count += stop;
        if (stop == buffered) {
            stream.ConsumeBuffered(buffered);
            continue;
        }
        stream.ConsumeBuffered(stop + 1);
        if (bytes[stop] != '}')
            throw EDatabaseError();
        return count;
    }
}

int32_t CDbFileReader::SkipItems() {
    CDbObjectStream& stream = GetObjectStream();
    int32_t total = 0;
    int32_t level = 0;
    for (;;) {
        const DbTag tag = ReadTag();
        if (tag == 0) {
            if (level == 0)
                return total;
            --level;
        } else if (DbTagType(tag) == 'v') {
            stream.CheckDepth(level + 1);
            ++level;
        } else {
            // Each skipped value lies inside the stream, whose size is far
            // below 2^31.
            total += ReadValue(tag, nullptr, 0);
        }
    }
}

int32_t CDbFileReader::ReadValue(DbTag tag, void* buffer, int32_t capacity) {
    CDbObjectStream& stream = GetObjectStream();
    switch (DbTagType(tag)) {
        case 'b':
        case 'f':
        case 'i':
            return ReadTextValue(buffer, capacity);
        case 's': {
            const int32_t bytes = 2 * int32_t(ReadUInt16BE());
            if (buffer != nullptr || bytes > stream.GetRemaining() || stream.Skip(bytes) != bytes)
                throw EDatabaseError();
            if (ReadByte() != '}')
                throw EDatabaseError();
            return bytes;
        }
        case 'y': {
            const uint32_t length = ReadInt32BE();
            if (length > uint32_t(stream.GetRemaining()))
                throw EDatabaseError();
            const int32_t n = int32_t(length);
            if (buffer != nullptr) {
                if (capacity < n)
                    return -1;
                if (stream.Read(buffer, n) != n)
                    throw EDatabaseError();
            } else if (stream.Skip(n) != n) {
                throw EDatabaseError();
            }
            if (ReadByte() != '}')
                throw EDatabaseError();
            return n;
        }
        case 'v': {
            if (buffer != nullptr)
                throw EDatabaseError();
            CDbBlockScope block(stream);
            return SkipItems();
        }
        default:
            return 0;
    }
}

bool CDbFileReader::ReadBool(DbTag tag) {
    // One byte and the "}", whole in the buffer.
    if (m_stream != nullptr && IsTextType(tag) && m_stream->GetBufferedCount() >= 2) {
        const unsigned char* const p = m_stream->GetBufferedBytes();
        if (p[1] == '}' && ClassifyTextByte(p[0], false) == ETextByte::kTaken) {
            m_stream->ConsumeBuffered(2);
            return p[0] == '1';
        }
    }
    uint8_t value = 0;
    if (ReadValue(tag, &value, 1) != 1)
        throw EDatabaseError();
    return value == '1';
}

int32_t CDbFileReader::ReadInt(DbTag tag) {
    if (m_stream != nullptr && IsTextType(tag)) {
        uint32_t value = 0;
        if (const int32_t used = TakeShortHex(m_stream->GetBufferedBytes(), m_stream->GetBufferedCount(), value)) {
            m_stream->ConsumeBuffered(used);
            return int32_t(value);
        }
    }
    char text[256];
    ReadNumberText(tag, text);
    // The scanner's "l" is 32 bits wide: longer hexadecimal text keeps its
    // low 32 bits, as the format's writers expect.
    uint32_t value = 0;
    if (UWideFormat::ScanHex32(text, &value) != 1)
        throw EDatabaseError();
    return int32_t(value);
}

void CDbFileReader::ReadNumberText(DbTag tag, char (&text)[256]) {
    const int32_t count = ReadValue(tag, text, kNumberTextCapacity);
    if (count < 0)
        throw EDatabaseError();
    text[count] = 0;
}

bool CDbFileReader::ReadPlainReal(DbTag tag, double& value) {
    if (!IsTextType(tag))
        return false;
    CDbObjectStream& stream = GetObjectStream();
    if (const int32_t used = TakeShortDecimal(stream.GetBufferedBytes(), stream.GetBufferedCount(), value)) {
        stream.ConsumeBuffered(used);
        return true;
    }
    // A plain decimal's text is at most 21 bytes; a "}" right after it ends
    // the value there, since the text before holds no "{" or NUL.
    const int32_t window = std::min(stream.GetBufferedCount(), int32_t(32));
    if (window == 0)
        return false;
    const auto* const text = reinterpret_cast<const char*>(stream.GetBufferedBytes());
    const char* const end = UWideFormat::ScanPlainDecimal(text, text + window, &value);
    if (end == nullptr || *end != '}')
        return false;
    stream.ConsumeBuffered(int32_t(end - text) + 1);
    return true;
}

double CDbFileReader::ReadFloat(DbTag tag) {
    double value = 0.0;
    if (ReadPlainReal(tag, value))
        return value;
    char text[256];
    ReadNumberText(tag, text);
    if (UWideFormat::ScanDouble(text, &value) != 1 || !std::isfinite(value))
        throw EDatabaseError();
    return value;
}

double CDbFileReader::ReadFloatOrNan(DbTag tag) {
    double value = 0.0;
    if (ReadPlainReal(tag, value))
        return value;
    char text[256];
    ReadNumberText(tag, text);
    if (UWideFormat::ScanDouble(text, &value) != 1)
        throw EDatabaseError();
    return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

float CDbFileReader::ReadCoordinate(DbTag tag) {
    // A finite double past the float range narrows to an infinity, which
    // the path engine refuses.
    const float value = float(ReadFloat(tag));
    if (!std::isfinite(value))
        throw EDatabaseError();
    return value;
}

int32_t CDbFileReader::ReadItemCount(DbTag tag, int32_t itemBytes) {
    const int32_t count = ReadInt(tag);
    if (count < 0 || count > GetObjectStream().GetRemaining() / itemBytes)
        throw EDatabaseError();
    return count;
}

TRkPtr<CRkString> CDbFileReader::ReadString(DbTag /*tag*/) {
    CDbObjectStream& stream = GetObjectStream();
    const int32_t count = ReadUInt16BE();
    if (2 * count > stream.GetRemaining())
        throw EDatabaseError();
    // The units are gathered and interned once: interning each 1,024-unit
    // step would leave up to 64 dead prefixes of a long string in the table.
    // Each step's bytes land in the units' own storage and are turned there.
    char16_t shortUnits[kStringChunkUnits];
    std::u16string longUnits;
    if (count > kStringChunkUnits)
        longUnits.resize(size_t(count));
    char16_t* const units = count > kStringChunkUnits ? longUnits.data() : shortUnits;
    if (count <= kStringChunkUnits && stream.GetBufferedCount() > 2 * count) {
        // Units and "}" whole in the buffer: a recent string of the same
        // text is found from the stored bytes, others turned from there.
        const unsigned char* const bytes = stream.GetBufferedBytes();
        const bool closed = bytes[2 * count] == '}';
        if (closed && count > 0)
            if (const TRkPtr<CRkString>* recent = stream.FindRecentStoredString(bytes, size_t(count))) {
                stream.ConsumeBuffered(2 * count + 1);
                return *recent;
            }
        TurnUnits(bytes, units, count);
        stream.ConsumeBuffered(2 * count + 1);
        if (!closed)
            throw EDatabaseError();
    } else {
        for (int32_t done = 0; done < count;) {
            const int32_t step = std::min(count - done, kStringChunkUnits);
            auto* const bytes = reinterpret_cast<uint8_t*>(units + done);
            if (!stream.ReadExact(bytes, 2 * step))
                throw EDatabaseError();
            TurnUnits(bytes, units + done, step);
            done += step;
        }
        if (stream.TakeByte() != '}')
            throw EDatabaseError();
    }
    const std::u16string_view text(units, size_t(count));
    if (TRkPtr<CRkString> recent = stream.FindRecentString(text))
        return recent;
    TRkPtr<CRkString> string = CRkString::FromText(text);
    if (count > 0)
        stream.KeepRecentString(string);
    return string;
}

bool CDbFileReader::TakeUsualPoint(bool withItemTag, FPoint& point) {
    if (m_stream == nullptr)
        return false;
    CDbObjectStream& stream = *m_stream;
    // The item's own block must not pass the depth limit; where it would,
    // the tag-by-tag way fails at the same byte.
    const int32_t tagBytes = withItemTag ? 5 : 0;
    if (withItemTag && !stream.CanEnter(1))
        return false;
    const int32_t buffered = stream.GetBufferedCount();
    const unsigned char* const text = stream.GetBufferedBytes();
    if (buffered < tagBytes || (withItemTag && std::memcmp(text, "GPTv{", 5) != 0))
        return false;
    double x = 0.0;
    double y = 0.0;
    const int32_t bodyBytes = TakeUsualPointBody(text + tagBytes, buffered - tagBytes, x, y);
    if (bodyBytes == 0)
        return false;
    stream.ConsumeBuffered(tagBytes + bodyBytes);
    // One 8-byte store: the holder's constructor reads the point back whole
    // at once, which two 4-byte stores could not hand on without a stall.
    if constexpr (std::endian::native == std::endian::little && sizeof(FPoint) == 8) {
        point = std::bit_cast<FPoint>(uint64_t(std::bit_cast<uint32_t>(float(y))) << 32 |
                                      std::bit_cast<uint32_t>(float(x)));
    } else {
        point = FPoint{float(x), float(y)};
    }
    return true;
}

void CDbFileReader::SkipBlock() { SkipItems(); }

void CDbFileReader::ThrowMissingTag() { throw EDatabaseError(); }
