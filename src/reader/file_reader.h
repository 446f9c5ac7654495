#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/object.h"
#include "reader/object_stream.h"

class CDbExportOptions;
class CDbSliceExportInfo;
class CMatrix3x3;
struct CDbExportMatte;
class CRkDict;
class CRkPointHolder;
class CRkString;
class IVector;

// The reading context of one document. Every block reader reads the object
// stream through the operations below; each syntax fault throws
// EDatabaseError without a message, each reading limit passed an
// EDatabaseError that names it. Reading with no stream open throws
// EInternalError.
//
// A block reader's loop: ReadTag; for each tag CheckOffTag, then the typed
// read it wants or ReadValue(tag, nullptr, 0) to skip; at tag 0
// CheckRequiredTags; then build from the values read, with defaults for the
// absent ones. A later value of a tag replaces an earlier one.
class CDbFileReader {
public:
    // The input holds the document's bytes; it is not owned.
    explicit CDbFileReader(IInputChannel& input) noexcept : m_input(&input) {}
    ~CDbFileReader();
    CDbFileReader(const CDbFileReader&) = delete;
    CDbFileReader& operator=(const CDbFileReader&) = delete;

    void SetReadLimits(const CDbReadLimits& limits) noexcept { m_limits = limits; }
    const CDbReadLimits& GetReadLimits() const noexcept { return m_limits; }

    // Makes the stream over the inflated source (which must outlive it), with
    // a copy of the tiles and the option flags, measures it and opens it at
    // its first byte. A stream already open is closed first.
    void OpenObjectStream(IInputChannel& source, const CDbTileMap& tiles, uint32_t optionFlags);
    // Starts the next pass at the first byte, with an empty buffer.
    void RewindObjectStream();
    // Closes the channels and releases the tiles, the remap dictionary and
    // the buffer. Nothing when no stream is open.
    void CloseObjectStream();
    CDbObjectStream& GetObjectStream();

    // The next byte; 0 at the end of the data.
    uint8_t ReadByte();
    // False when fewer than three bytes remain.
    bool Read3Bytes(uint8_t bytes[3]);
    // Big-endian; fewer bytes than asked throws.
    uint16_t ReadUInt16BE();
    uint32_t ReadInt32BE();

    // The next tag, or 0 where the current sequence ends (a "}", a NUL or
    // the end of the data). Blanks may stand before the tag and between it
    // and its "{". A tag cut off by the end of the data throws.
    DbTag ReadTag();
    // Reads (buffer given) or skips (null) the value of a tag just read, up
    // to and including its "}". Text values: the byte count, or -1 when the
    // buffer is too small (the stream is then inside the value). "s": 2n,
    // never into a buffer. "y": n, or -1 without consuming anything when
    // the capacity is below n. "v": skipped item by item, the counts
    // summed. Another type letter reads nothing and gives 0.
    int32_t ReadValue(DbTag tag, void* buffer, int32_t capacity);
    // Exactly one character; "1" is true.
    bool ReadBool(DbTag tag);
    // Hexadecimal text, optional sign and 0x; wraps to 32 bits. Text that is
    // not a number throws.
    int32_t ReadInt(DbTag tag);
    // Decimal text in the C locale; hexadecimal reals read their leading 0.
    // Text that is not a finite number throws.
    double ReadFloat(DbTag tag);
    // An "s" value: interned, the empty string for a count of 0.
    TRkPtr<CRkString> ReadString(DbTag tag);
    // Skips every item to the end of the current block.
    void SkipBlock();

    // Marks the first unmarked entry equal to the tag; false when there is
    // none. The list ends with 0.
    static bool CheckOffTag(DbTag* required, DbTag tag) noexcept;
    // Throws when an entry is left unmarked.
    static void CheckRequiredTags(const DbTag* required);

    // The generic blocks. Each is read after its tag, up to its "}".
    // "M00f".."M22f", all nine required, row and column in the tag.
    void ReadMatrix(CMatrix3x3& out);
    // "XLCf" and "YLCf", both required, each narrowed to float.
    TRkPtr<CRkPointHolder> ReadPoint();
    // Every "GPTv" point, in stream order.
    TRkPtr<IVector> ReadPointList();
    // Every "DCEv" entry; an entry's "GDTv" value is a nested dictionary.
    TRkPtr<CRkDict> ReadDictionary();
    // The same with "GPLv" point lists as the nested values.
    TRkPtr<CRkDict> ReadDictionaryWithPoints();
    // One entry: "DCKs" the key (required), then "DCVs" a string, which wins,
    // or the nested value; neither throws. The key's earlier value is
    // replaced.
    void ReadDictEntry(CRkDict& dictionary);
    void ReadDictEntryPoints(CRkDict& dictionary);

    // One stored export-settings block into the two records and, when given,
    // the caller's matte colour (first set to 0xFFFFFFFF, not set). Palette
    // counts and the colour limit are held to 0..256 and at most 256 palette
    // slots are named; "FNLv" frame lists are skipped.
    void ReadExportSettings(CDbExportOptions& options, CDbSliceExportInfo& slice, CDbExportMatte* matte);

private:
    // Skips items until the current sequence ends, nested blocks included,
    // without recursion; the nesting still counts against the depth limit.
    int32_t SkipItems();
    int32_t ReadTextValue(void* buffer, int32_t capacity);
    // The text of an "i" or "f" value, terminated, widened for the scanner.
    void ReadNumberText(DbTag tag, char16_t (&text)[256]);
    void ReadEntry(CRkDict& dictionary, DbTag nestedTag);
    void ReadExportPalette(CDbExportOptions& options, int32_t& named);
    // Up to count integers of the item tag into codes, in order.
    void ReadCodeList(DbTag itemTag, int32_t* codes, int32_t count);

    IInputChannel* m_input;  // the document's bytes; not owned
    CDbReadLimits m_limits;
    std::unique_ptr<CDbObjectStream> m_stream;
};
