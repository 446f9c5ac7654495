// The object stream read item by item, each value through the typed read its
// type letter calls for and each block through one of the generic block
// readers or the export-settings reader (chosen by the tag's second byte
// modulo 7: 0 matrix, 1 point, 2 point list, 3 dictionary, 4 dictionary with
// points, 5 skipped, 6 export settings). The only failure a
// stream may cause is EDatabaseError; between items no block is open and the
// read position lies inside the measured stream; a second pass over the same
// stream reads the same items and ends the same way.
//
// Input: a flags byte (bit 0: the rest is deflated and read through the
// inflating channel), then the stream.

#include <cstring>
#include <string>
#include <vector>

#include "document/export/export_options.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "framework/geometry/value_holders.h"
#include "framework/streams/input_channel.h"
#include "fuzz/fuzz_support.h"
#include "reader/file_reader.h"

namespace {

constexpr int32_t kMaxStreamBytes = 1 << 20;
constexpr int32_t kByteBufferSize = 4096;
// Endless input is not possible (the stream is finite), but tiny items in a
// megabyte of inflated data take long; the invariants hold at any point.
constexpr int kMaxItems = 20000;

// The bits of a double folded to 32; casting an untrusted value would be
// undefined past the integer range.
uint32_t Digest(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return uint32_t(bits ^ bits >> 32);
}

void CheckDictionary(const CRkDict& dictionary, bool withPoints) {
    for (int32_t i = 0; i < dictionary.GetCount(); ++i) {
        FUZZ_CHECK(RkCast<CRkString>(dictionary.GetKeyAt(i)));
        TRkPtr<IRkObject> value = dictionary.GetValueAt(i);
        const bool isString = RkCopyCast<CRkString>(value) != nullptr;
        const bool isNested = withPoints ? RkCopyCast<IVector>(value) != nullptr
                                         : RkCopyCast<CRkDict>(value) != nullptr;
        FUZZ_CHECK(isString || isNested);
    }
}

// Reads one item's value; answers a digest of what was read, so two passes
// can be compared.
uint32_t ReadItem(CDbFileReader& reader, DbTag tag) {
    switch (DbTagType(tag)) {
        case 'b':
            return reader.ReadBool(tag) ? 1 : 0;
        case 'i':
            return uint32_t(reader.ReadInt(tag));
        case 'f':
            return Digest(reader.ReadFloat(tag));
        case 's':
            return uint32_t(reader.ReadString(tag)->GetLength());
        case 'y': {
            std::vector<uint8_t> buffer(kByteBufferSize);
            const int32_t count = reader.ReadValue(tag, buffer.data(), kByteBufferSize);
            FUZZ_CHECK(count >= -1 && count <= kByteBufferSize);
            if (count < 0)
                throw EDatabaseError();  // a caller refuses a value too long for it
            return uint32_t(count);
        }
        case 'v':
            break;
        default:
            return uint32_t(reader.ReadValue(tag, nullptr, 0));
    }
    switch ((tag >> 16 & 0xFF) % 7) {
        case 0: {
            CMatrix3x3 matrix;
            reader.ReadMatrix(matrix);
            return Digest(matrix.m00) ^ Digest(matrix.m21);
        }
        case 1:
            return Digest(reader.ReadPoint()->point.x);
        case 2: {
            TRkPtr<IVector> points = reader.ReadPointList();
            for (int32_t i = 0; i < points->GetCount(); ++i)
                FUZZ_CHECK(RkCast<CRkPointHolder>(points->GetAt(i)));
            return uint32_t(points->GetCount());
        }
        case 3: {
            TRkPtr<CRkDict> dictionary = reader.ReadDictionary();
            CheckDictionary(*dictionary, false);
            return uint32_t(dictionary->GetCount());
        }
        case 4: {
            TRkPtr<CRkDict> dictionary = reader.ReadDictionaryWithPoints();
            CheckDictionary(*dictionary, true);
            return uint32_t(dictionary->GetCount());
        }
        case 6: {
            CDbExportOptions options;
            CDbSliceExportInfo slice;
            CDbExportMatte matte;
            reader.ReadExportSettings(options, slice, &matte);
            // No stored count reaches past the 256 palette slots.
            FUZZ_CHECK(options.paletteCount >= 0 && options.paletteCount <= CDbExportOptions::kPaletteSize);
            FUZZ_CHECK(options.colorLimit >= 0 && options.colorLimit <= CDbExportOptions::kPaletteSize);
            options.SortPalette();
            options.ChoosePaletteFromColors();
            return uint32_t(options.paletteCount) ^ options.colors[0] ^ matte.color;
        }
        default:
            return uint32_t(reader.ReadValue(tag, nullptr, 0));
    }
}

struct PassResult {
    std::vector<uint32_t> digests;
    uint32_t code = 0;
};

PassResult ReadPass(CDbFileReader& reader) {
    PassResult result;
    CDbObjectStream& stream = reader.GetObjectStream();
    try {
        for (int items = 0; items < kMaxItems; ++items) {
            const DbTag tag = reader.ReadTag();
            if (tag == 0)
                break;
            result.digests.push_back(tag);
            result.digests.push_back(ReadItem(reader, tag));
            FUZZ_CHECK(stream.GetDepth() == 0);
            FUZZ_CHECK(stream.GetRemaining() >= 0 && stream.GetRemaining() <= stream.GetTotalSize());
        }
    } catch (const EZelErr& error) {
        FUZZ_CHECK(error.GetCode() == EDatabaseError::kCode);
        result.code = error.GetCode();
    }
    FUZZ_CHECK(stream.GetDepth() == 0);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t flags = input.TakeByte();
    CMemInputChannel memory(input.Rest(), input.RestSize());
    CZlibInflateInputChannel inflate(memory);
    IInputChannel& source = (flags & 1) ? static_cast<IInputChannel&>(inflate) : memory;

    CDbFileReader reader(memory);
    CDbReadLimits limits;
    limits.maxStreamBytes = kMaxStreamBytes;
    reader.SetReadLimits(limits);
    try {
        reader.OpenObjectStream(source, {}, 0x7FFFFCFF);
    } catch (const EZelErr& error) {
        // Corrupt deflated data, or a stream past the limit.
        FUZZ_CHECK(error.GetCode() == EDatabaseError::kCode);
        return 0;
    }
    FUZZ_CHECK(reader.GetObjectStream().GetTotalSize() <= kMaxStreamBytes);
    const PassResult first = ReadPass(reader);
    reader.RewindObjectStream();
    const PassResult second = ReadPass(reader);
    FUZZ_CHECK(first.code == second.code);
    FUZZ_CHECK(first.digests == second.digests);
    reader.CloseObjectStream();
    return 0;
}
