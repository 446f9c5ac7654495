#include "reader/file_reader.h"

#include <cmath>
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
    uint8_t bytes[2];
    if (GetObjectStream().Read(bytes, 2) != 2)
        throw EDatabaseError();
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

uint32_t CDbFileReader::ReadInt32BE() {
    uint8_t bytes[4];
    if (GetObjectStream().Read(bytes, 4) != 4)
        throw EDatabaseError();
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

DbTag CDbFileReader::ReadTag() {
    CDbObjectStream& stream = GetObjectStream();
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
        const int32_t byte = stream.TakeByte();
        if (byte == '}')
            return count;
        if (byte <= 0 || byte == '{')
            throw EDatabaseError();
        if (out != nullptr) {
            if (count >= capacity)
                return -1;
            out[count] = uint8_t(byte);
        }
        ++count;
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
    uint8_t value = 0;
    if (ReadValue(tag, &value, 1) != 1)
        throw EDatabaseError();
    return value == '1';
}

void CDbFileReader::ReadNumberText(DbTag tag, char16_t (&text)[256]) {
    char bytes[256];
    ReadNumberText(tag, bytes);
    for (int32_t i = 0; i < 256; ++i)
        if ((text[i] = uint8_t(bytes[i])) == 0)
            break;
}

int32_t CDbFileReader::ReadInt(DbTag tag) {
    char16_t text[256];
    ReadNumberText(tag, text);
    // The scanner's "l" is 32 bits wide: longer hexadecimal text keeps its
    // low 32 bits, as the format's writers expect.
    uint32_t value = 0;
    if (UWideFormat::Scan(text, u"%lx", &value) != 1)
        throw EDatabaseError();
    return int32_t(value);
}

void CDbFileReader::ReadNumberText(DbTag tag, char (&text)[256]) {
    const int32_t count = ReadValue(tag, text, kNumberTextCapacity);
    if (count < 0)
        throw EDatabaseError();
    text[count] = 0;
}

double CDbFileReader::ReadFloat(DbTag tag) {
    char text[256];
    ReadNumberText(tag, text);
    double value = 0.0;
    if (UWideFormat::ScanDouble(text, &value) != 1 || !std::isfinite(value))
        throw EDatabaseError();
    return value;
}

double CDbFileReader::ReadFloatOrNan(DbTag tag) {
    char text[256];
    ReadNumberText(tag, text);
    double value = 0.0;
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
    std::u16string units(size_t(count), u'\0');
    uint8_t chunk[2 * kStringChunkUnits];
    for (int32_t done = 0; done < count;) {
        const int32_t step = std::min(count - done, kStringChunkUnits);
        if (stream.Read(chunk, 2 * step) != 2 * step)
            throw EDatabaseError();
        for (int32_t i = 0; i < step; ++i)
            units[size_t(done + i)] = char16_t(chunk[2 * i] << 8 | chunk[2 * i + 1]);
        done += step;
    }
    if (ReadByte() != '}')
        throw EDatabaseError();
    return CRkString::FromText(std::u16string_view(units));
}

void CDbFileReader::SkipBlock() { SkipItems(); }

bool CDbFileReader::CheckOffTag(DbTag* required, DbTag tag) noexcept {
    for (; *required != 0; ++required)
        if (*required == tag) {
            *required = kDbSeenTag;
            return true;
        }
    return false;
}

void CDbFileReader::CheckRequiredTags(const DbTag* required) {
    for (; *required != 0; ++required)
        if (*required != kDbSeenTag)
            throw EDatabaseError();
}
