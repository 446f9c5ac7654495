/*
 * Builds small object streams by hand with CObjectStreamWriter, opens them through
 * CStreamUnderTest and checks what CDbFileReader returns for each value kind, for tags, blanks,
 * nested blocks and rewinding, and which malformed input it rejects. A read takes two steps:
 * ReadTag consumes the tag and its opening brace, then the value call is given that tag and
 * consumes the value with its closing brace. Failures are compared as numeric codes taken by
 * CodeOf. The parameterized suites repeat their tests for raw, deflated and trickled streams, so
 * one expectation must hold however the bytes arrive. The closing tests cover tile references, use
 * without a stream and the list of required tags.
 */
#include "reader/object_stream.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "raster/tile_cache.h"
#include "reader/file_reader.h"
#include "reader/stream_fixture.h"

namespace {

using Bytes = CObjectStreamWriter::Bytes;

// The code expected from CodeOf when the stream's data is at fault. The tests compare it with 0,
// which stands for a read that finished without failing.
constexpr uint32_t kDatabaseError = 0x80041412;

// Empty because its one job is to carry the stream form: each TEST_P below runs once per form
// listed here and passes GetParam() on to CStreamUnderTest.
class ObjectStreamValues : public testing::TestWithParam<EStreamForm> {};
INSTANTIATE_TEST_SUITE_P(Forms, ObjectStreamValues,
                         testing::Values(EStreamForm::kRaw, EStreamForm::kDeflated, EStreamForm::kTrickled),
                         StreamFormName);

// One "b", "i" or "f" item with the given text, read with the given reader.
template <class Read>
uint32_t ReadOneText(EStreamForm form, const char* tag, const std::string& text, Read read) {
    // Opening stays outside CodeOf, so a failure to open surfaces as an exception in the test and
    // can't pass for the rejection that a case expects.
    CStreamUnderTest stream(CObjectStreamWriter().Text(tag, text).Get(), form);
    stream.Open();
    return CodeOf([&] {
        // The tag is read inside CodeOf because some number texts are already faulty when the item
        // is scanned; the code returned covers the tag and the value together.
        const DbTag read_tag = stream.Reader().ReadTag();
        read(stream.Reader(), read_tag);
    });
}

TEST(ObjectStreamTags, AreTheFourBytesBigEndian) {
    EXPECT_EQ(MakeDbTag("VISb"), 0x56495362u);
    EXPECT_EQ(DbTagType(MakeDbTag("VISb")), 'b');
    // The mark for a tag already seen is itself a well-formed tag value: the bytes 41 41 41 69
    // spell "AAAi".
    EXPECT_EQ(kDbSeenTag, 0x41414169u);
}

TEST_P(ObjectStreamValues, BooleanIsExactlyOneCharacter) {
    // Length decides first: "" and "10" fail, while a single character other than "1" reads as
    // false, as "x" does. "{" is one character long and still fails, because a text value may not
    // contain it.
    constexpr struct {
        const char* text;
        bool ok;
        bool want;
    } kCases[] = {{"1", true, true},   {"0", true, false},   {"x", true, false},
                  {"", false, false},  {"10", false, false}, {"{", false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // Starting from the opposite of the wanted value exposes a read that reports success
        // without delivering a result.
        bool value = !c.want;
        const uint32_t code =
            ReadOneText(GetParam(), "VISb", c.text, [&](CDbFileReader& r, DbTag tag) { value = r.ReadBool(tag); });
        EXPECT_EQ(code, c.ok ? 0u : kDatabaseError);
        if (c.ok) {
            EXPECT_EQ(value, c.want);
        }
    }
}

TEST_P(ObjectStreamValues, IntegerIsHexadecimalWrappedTo32Bits) {
    // Digits are hexadecimal without needing a prefix, and a sign applies to the whole number:
    // "-1a" is -(16 + 10) = -26. Longer numbers wrap instead of failing, so 0x123456789 loses its
    // top digit and leaves 0x23456789. Characters after the last digit are dropped without a
    // failure, but at least one digit must come first.
    constexpr struct {
        const char* text;
        bool ok;
        int32_t want;
        const char* why;
    } kCases[] = {
        {"10", true, 16, "hexadecimal"},
        {"ffffffff", true, -1, "two's complement"},
        {"-1a", true, -26, "minus sign"},
        {"7fffffff", true, 0x7FFFFFFF, "largest positive"},
        {"80000000", true, INT32_MIN, "smallest negative"},
        {"123456789", true, 0x23456789, "nine digits keep the low 32 bits"},
        {"0X1f", true, 31, "0x prefix"},
        {" \t2a", true, 42, "leading blanks belong to the value and are skipped by the scan"},
        {"12zz", true, 0x12, "the scan stops at the first non-digit"},
        {"zz", false, 0, "no digits"},
        {"", false, 0, "empty"},
        {"-", false, 0, "a sign alone"},
        {"00000010", true, 16, "eight digits, leading zeros"},
        {"0", true, 0, "zero"},
        {"AbCdEf", true, 0xABCDEF, "either case"},
        {"0x", true, 0, "a prefix without digits reads its 0"},
        {"g", false, 0, "past f is no digit"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        int32_t value = 0;
        const uint32_t code =
            ReadOneText(GetParam(), "OPAi", c.text, [&](CDbFileReader& r, DbTag tag) { value = r.ReadInt(tag); });
        EXPECT_EQ(code, c.ok ? 0u : kDatabaseError);
        if (c.ok) {
            EXPECT_EQ(value, c.want);
        }
    }
}

TEST_P(ObjectStreamValues, RealIsDecimalInTheCLocale) {
    // The number is taken from the start of the text and whatever follows it is ignored, so "3,5"
    // gives 3.0 and "1.2.3" gives 1.2 with no failure. A text that has no number at its start
    // fails, and so does one beyond the range of a double.
    constexpr struct {
        const char* text;
        bool ok;
        double want;
        const char* why;
    } kCases[] = {
        {"1.5", true, 1.5, "plain"},
        {"-2.25e1", true, -22.5, "exponent"},
        {"0.1", true, 0.1, "nearest double"},
        {"0x1p3", true, 0.0, "a hexadecimal real reads its leading 0 only"},
        {"3,5", true, 3.0, "a comma is no decimal point"},
        {"abc", false, 0.0, "not a number"},
        {"", false, 0.0, "empty"},
        {"inf", false, 0.0, "infinity is no stored value"},
        {"nan", false, 0.0, "nor is NaN"},
        {"1e999", false, 0.0, "out of range"},
        {"-0.75", true, -0.75, "negative"},
        {"5.", true, 5.0, "a point without fraction digits"},
        {".5", true, 0.5, "a fraction without integer digits"},
        {"-", false, 0.0, "a sign alone"},
        {".", false, 0.0, "a point alone"},
        {"1.2.3", true, 1.2, "the second point ends the number"},
        {"+4.5", true, 4.5, "plus sign"},
        {"123456789012345", true, 123456789012345.0, "fifteen digits"},
        {"1234567890.12345", true, 1234567890.12345, "fifteen digits around a point"},
        {"0.000000000000001", true, 0.000000000000001, "sixteen digits"},
        {"12345678901234567", true, 12345678901234567.0, "past 2^53, rounded to nearest"},
        {"007.50", true, 7.5, "leading and trailing zeros"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // No row wants -1.0, so a successful read that stored nothing would show up as a mismatch.
        double value = -1.0;
        const uint32_t code =
            ReadOneText(GetParam(), "XLCf", c.text, [&](CDbFileReader& r, DbTag tag) { value = r.ReadFloat(tag); });
        EXPECT_EQ(code, c.ok ? 0u : kDatabaseError);
        if (c.ok) {
            // The comparison is exact, with no tolerance: a shortcut for short numbers that is off
            // by one in the last bit fails here, for instance on "0.1" or the fifteen-digit rows.
            EXPECT_EQ(value, c.want);
        }
    }
}

TEST_P(ObjectStreamValues, NumberTextHoldsAtMost255Characters) {
    // 254 zeros and a 7 make exactly 255 characters, the longest text accepted. The "0" appended
    // further down makes 256; without the limit that text would read as 0x70 = 112 instead of
    // failing.
    const std::string longest = std::string(254, '0') + "7";
    int32_t value = 0;
    EXPECT_EQ(ReadOneText(GetParam(), "OPAi", longest, [&](CDbFileReader& r, DbTag tag) { value = r.ReadInt(tag); }),
              0u);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(ReadOneText(GetParam(), "OPAi", longest + "0", [](CDbFileReader& r, DbTag tag) { r.ReadInt(tag); }),
              kDatabaseError);
}

TEST_P(ObjectStreamValues, TextValueMayNotHoldNulOrBrace) {
    // The explicit length 2 keeps the NUL in the text; built from the bare literal, the string
    // would end after the "1" and the case would test nothing.
    for (const std::string& text : {std::string("1\0", 2), std::string("1{")}) {
        EXPECT_EQ(ReadOneText(GetParam(), "OPAi", text, [](CDbFileReader& r, DbTag tag) { r.ReadInt(tag); }),
                  kDatabaseError);
    }
    // Also as the value's only character, for every kind of reading.
    for (const std::string& text : {std::string("\0", 1), std::string("{")}) {
        // For a boolean the length is right here, and other odd characters read as false, so the
        // character itself has to be checked for these two to be rejected.
        EXPECT_EQ(ReadOneText(GetParam(), "VISb", text, [](CDbFileReader& r, DbTag tag) { r.ReadBool(tag); }),
                  kDatabaseError);
        EXPECT_EQ(ReadOneText(GetParam(), "OPAi", text, [](CDbFileReader& r, DbTag tag) { r.ReadInt(tag); }),
                  kDatabaseError);
        EXPECT_EQ(ReadOneText(GetParam(), "XLCf", text, [](CDbFileReader& r, DbTag tag) { r.ReadFloat(tag); }),
                  kDatabaseError);
    }
}

TEST_P(ObjectStreamValues, StringsOfZeroAndManyUnits) {
    std::u16string long_text(2500, u'\0');
    // Values run from 0x20 to at most 0xD01F, which keeps NUL and surrogates out of the text. Unit
    // 1, for example, is 0x20 + 7919 = 0x1F0F, so swapped or dropped bytes change the result.
    for (size_t i = 0; i < long_text.size(); ++i)
        long_text[i] = char16_t(0x20 + (i * 7919) % 0xD000);  // spans both bytes of a unit
    CStreamUnderTest stream(CObjectStreamWriter().String("OBNs", u"").String("OBNs", long_text).Get(), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();

    // A count of zero must give the shared empty string, not a null pointer.
    TRkPtr<CRkString> empty = reader.ReadString(reader.ReadTag());
    EXPECT_EQ(empty, CRkString::GetEmpty());

    // Strings only the table holds (this text from an earlier run among them)
    // go first, so the count shows what this read interns.
    CRkStringFactory::GetInstance().Purge();
    // Counted after the purge and before the long read. The pointer read next stays alive through
    // the second count, and no purge comes between them, so the difference is what that one read
    // added.
    const int32_t entries_before = CRkStringFactory::GetInstance().GetEntryCount();
    TRkPtr<CRkString> text = reader.ReadString(reader.ReadTag());
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->View() == long_text);
    // One string is interned, not a prefix per chunk.
    EXPECT_EQ(CRkStringFactory::GetInstance().GetEntryCount(), entries_before + 1);
    EXPECT_EQ(reader.ReadTag(), 0u);
}

TEST_P(ObjectStreamValues, SkippedStringPassesItsUnits) {
    const std::u16string units(40000, u'}');  // braces inside the units are data
    CStreamUnderTest stream(
        CObjectStreamWriter().String("OBNs", units).Int("OPAi", 0x3E8).Get(), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    const DbTag tag = reader.ReadTag();
    // The result is in bytes, not units: 40000 units of two bytes each. Each unit is the bytes 00
    // 7D, so a skip that searched for "}" would stop inside the first one.
    EXPECT_EQ(reader.ReadValue(tag, nullptr, 0), 80000);
    const DbTag next = reader.ReadTag();
    EXPECT_EQ(next, MakeDbTag("OPAi"));
    // The writer was given 0x3E8, which is 1000. Reading it correctly shows that the skip ended
    // just past the string's closing brace.
    EXPECT_EQ(reader.ReadInt(next), 1000);
}

TEST_P(ObjectStreamValues, BinaryValuesStartRightAfterTheBrace) {
    struct Case {
        Bytes stream;
        const char* why;
    };
    // Blanks are allowed before a tag and before its opening brace, but not inside a binary value.
    // In the first case the blank becomes the high byte of the count: 20 00 is 8192 units, far
    // more than the stream has. In the fourth, three units need six bytes and only three are left,
    // the brace included.
    const Case kCases[] = {
        {CObjectStreamWriter().Tag("OBNs").Raw(" ").StringBody(u"ab").End().Get(), "blank before the count"},
        {CObjectStreamWriter().Tag("OBNs").StringBody(u"ab").Raw(" }").Get(), "blank before the closing brace"},
        {CObjectStreamWriter().Tag("OBNs").StringBody(u"ab").Get(), "no closing brace"},
        {CObjectStreamWriter().Tag("OBNs").U16(3).U16('a').Raw("}").Get(), "fewer units than counted"},
        {CObjectStreamWriter().Tag("OBNs").Raw("\x00").Get(), "count cut short"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Skipping must be as strict as reading, or a damaged string would go unnoticed whenever
        // its item is passed over. Each way gets a fresh stream so that it starts at the first
        // byte.
        for (bool skip : {false, true}) {
            CStreamUnderTest stream(c.stream, GetParam());
            stream.Open();
            EXPECT_EQ(CodeOf([&] {
                          const DbTag tag = stream.Reader().ReadTag();
                          if (skip)
                              stream.Reader().ReadValue(tag, nullptr, 0);
                          else
                              stream.Reader().ReadString(tag);
                      }),
                      kDatabaseError);
        }
    }
}

TEST_P(ObjectStreamValues, StringIsNeverReadIntoABuffer) {
    CStreamUnderTest stream(CObjectStreamWriter().String("OBNs", u"ab").Get(), GetParam());
    stream.Open();
    char buffer[16];
    // The buffer has room for the four bytes of "ab", so it is the type letter that causes the
    // failure, not the capacity.
    EXPECT_EQ(CodeOf([&] { stream.Reader().ReadValue(stream.Reader().ReadTag(), buffer, sizeof buffer); }),
              kDatabaseError);
}

TEST_P(ObjectStreamValues, ByteValuesReadOrSkip) {
    // The payload holds a NUL and both braces, which end or spoil a text value; here the declared
    // length alone decides where the value stops.
    const Bytes payload = {0x00, '}', '{', 0xFF, 0x41};
    CStreamUnderTest stream(CObjectStreamWriter()
                                .ByteValue("TDAy", payload)
                                .ByteValue("TDAy", payload)
                                .ByteValue("TDAy", payload)
                                .Bool("VISb", true)
                                .Get(),
                            GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();

    uint8_t buffer[5] = {};
    // A capacity equal to the length is enough.
    EXPECT_EQ(reader.ReadValue(reader.ReadTag(), buffer, 5), 5);
    EXPECT_EQ(Bytes(buffer, buffer + 5), payload);
    // A capacity below the length consumes the length only: the bytes and
    // the brace follow.
    EXPECT_EQ(reader.ReadValue(reader.ReadTag(), buffer, 4), -1);
    // After a -1 the caller is still inside the value and has to consume the rest itself. Calling
    // ReadTag at this point would meet the payload's leading 0x00 and report the end of the
    // sequence.
    for (uint8_t want : payload)
        EXPECT_EQ(reader.ReadByte(), want);
    EXPECT_EQ(reader.ReadByte(), '}');
    EXPECT_EQ(reader.ReadValue(reader.ReadTag(), nullptr, 0), 5);
    EXPECT_TRUE(reader.ReadBool(reader.ReadTag()));
}

TEST_P(ObjectStreamValues, DeclaredLengthPastTheStreamFailsAtOnce) {
    struct Case {
        Bytes stream;
        const char* why;
    };
    // In the second case the six declared bytes do exist, but the sixth is the "}", which leaves
    // nothing to close the value. The third declares 65,535 units, or 131,070 bytes.
    const Case kCases[] = {
        {CObjectStreamWriter().Tag("TDAy").U32(0xFFFFFFFF).Raw("}").Get(), "4 GiB of bytes"},
        {CObjectStreamWriter().Tag("TDAy").U32(6).Raw("12345}").Get(), "one byte short"},
        {CObjectStreamWriter().Tag("OBNs").U16(0xFFFF).Raw("}").Get(), "65,535 units"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        for (bool into_buffer : {false, true}) {
            CStreamUnderTest stream(c.stream, GetParam());
            stream.Open();
            std::vector<uint8_t> buffer(into_buffer ? 16 : 0);
            EXPECT_EQ(CodeOf([&] {
                          const DbTag tag = stream.Reader().ReadTag();
                          // For the 4 GiB value the buffer is too small as well, yet the read must
                          // fail and not return -1: the length is held against the stream before
                          // it is held against the capacity.
                          stream.Reader().ReadValue(tag, into_buffer ? buffer.data() : nullptr, 16);
                      }),
                      kDatabaseError);
        }
    }
}

// Runs over the same three forms as ObjectStreamValues, but for the structure around the values:
// tags, blanks, braces and blocks.
class ObjectStreamSyntax : public testing::TestWithParam<EStreamForm> {};
INSTANTIATE_TEST_SUITE_P(Forms, ObjectStreamSyntax,
                         testing::Values(EStreamForm::kRaw, EStreamForm::kDeflated, EStreamForm::kTrickled),
                         StreamFormName);

TEST_P(ObjectStreamSyntax, BlanksBeforeATagAndBeforeItsBrace) {
    CStreamUnderTest stream(CObjectStreamWriter().Raw(" \t\r\nVISb \r\n\t{1}\n").Get(), GetParam());
    stream.Open();
    const DbTag tag = stream.Reader().ReadTag();
    EXPECT_EQ(tag, MakeDbTag("VISb"));
    EXPECT_TRUE(stream.Reader().ReadBool(tag));
    // The newline after the last item is skipped too, so trailing blanks read as a normal end.
    EXPECT_EQ(stream.Reader().ReadTag(), 0u);
}

TEST_P(ObjectStreamSyntax, WhereATagIsExpected) {
    // The size is stored beside the bytes because one case starts with a NUL, where a length taken
    // from the literal would be 0. The literal holding \xFF is split in two since the "b" after it
    // would otherwise be read as another hexadecimal digit of the escape.
    constexpr struct {
        const char* bytes;
        size_t size;
        bool ok;
        DbTag want;
        const char* why;
    } kCases[] = {
        {"}", 1, true, 0, "a closing brace ends the sequence"},
        {"\0VISb{1}", 8, true, 0, "a NUL ends it"},
        {"", 0, true, 0, "so does the end of the data"},
        {"  ", 2, true, 0, "blanks then the end"},
        {"Z\x01\xFF" "b{", 5, true, 0x5A01FF62, "the middle bytes may be anything"},
        {"aISb{1}", 7, false, 0, "a lower-case first letter"},
        {"\xC1ISb{1}", 7, false, 0, "a byte above 0x7F"},
        {"1ISb{1}", 7, false, 0, "a digit"},
        {"VISb1}", 6, false, 0, "no brace after the tag"},
        {"VI", 2, false, 0, "a tag cut inside its four bytes"},
        {"VISb", 4, false, 0, "a tag cut right after them"},
        {"VISb  ", 6, false, 0, "a tag cut before its brace"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CStreamUnderTest stream(Bytes(c.bytes, c.bytes + c.size), GetParam());
        stream.Open();
        // Several cases want 0, so the starting value must be something else for an unassigned tag
        // to be noticed.
        DbTag tag = 0xDEADBEEF;
        EXPECT_EQ(CodeOf([&] { tag = stream.Reader().ReadTag(); }), c.ok ? 0u : kDatabaseError);
        if (c.ok) {
            EXPECT_EQ(tag, c.want);
        }
    }
}

TEST_P(ObjectStreamSyntax, UnknownTypeLetterReadsNothing) {
    CStreamUnderTest stream(CObjectStreamWriter().Text("ABCq", "1").Bool("VISb", true).Get(), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    const DbTag tag = reader.ReadTag();
    // An unknown type letter is not a failure in itself. The call returns 0 and leaves "1}"
    // unread, and the trouble appears at the next ReadTag, which finds a digit where an upper-case
    // letter must stand.
    EXPECT_EQ(reader.ReadValue(tag, nullptr, 0), 0);
    // The value's "1" is now where a tag is expected.
    EXPECT_EQ(CodeOf([&] { reader.ReadTag(); }), kDatabaseError);
}

TEST_P(ObjectStreamSyntax, NestedBlocksAreSkippedWhole) {
    CObjectStreamWriter writer;
    // The string and the byte value inside LAYv are made of "}" bytes. A skip that matched braces
    // without reading the declared lengths would leave the block too early and misread what
    // follows.
    writer.Begin("LYLv")
        .Bool("VISb", true)
        .Begin("LAYv")
        .String("OBNs", u"}}")
        .ByteValue("TDAy", {'}', '}'})
        .Begin("CELv")
        .End()
        .End()
        .Text("ABCf", "1.5")
        .End()
        .Int("OPAi", 0x64);
    CStreamUnderTest stream(writer.Get(), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    const DbTag tag = reader.ReadTag();
    // 1 + 4 + 2 + 3: the counts of every value inside, summed.
    EXPECT_EQ(reader.ReadValue(tag, nullptr, 0), 10);
    // The skip has to leave each block it entered; a depth left above 0 would make the later end
    // of the data look like a cut block.
    EXPECT_EQ(reader.GetObjectStream().GetDepth(), 0);
    EXPECT_EQ(reader.ReadInt(reader.ReadTag()), 100);
    EXPECT_EQ(reader.ReadTag(), 0u);
}

// A block whose "}" never comes was cut: reading it as closed would hand
// the readers above a truncated block as if whole.
TEST_P(ObjectStreamSyntax, BlockCutAtAnItemBoundaryFails) {
    // Both blocks lack their "}", although the boolean inside is complete. The data therefore ends
    // where a tag could start, which at the top level is a normal end and inside a block must
    // fail.
    CStreamUnderTest stream(CObjectStreamWriter().Begin("LYLv").Begin("LAYv").Bool("VISb", true).Get(), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    EXPECT_THROW(reader.ReadValue(reader.ReadTag(), nullptr, 0), EDatabaseError);
}

TEST_P(ObjectStreamSyntax, SkipBlockEndsAtTheCurrentBlocksBrace) {
    CObjectStreamWriter writer;
    writer.Begin("LAYv").Bool("VISb", true).Begin("CELv").Int("OPAi", 1).End().End().Int("OPAi", 2);
    CStreamUnderTest stream(writer.Get(), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    ASSERT_EQ(reader.ReadTag(), MakeDbTag("LAYv"));
    // Called once ReadTag has consumed the block's opening brace. The nested CELv has to be passed
    // as a unit: if the skip stopped at its "}", the next ReadTag would meet LAYv's own "}" and
    // return 0 instead of the last OPAi.
    reader.SkipBlock();
    EXPECT_EQ(reader.ReadInt(reader.ReadTag()), 2);
}

TEST_P(ObjectStreamSyntax, EachPassStartsAtTheFirstByte) {
    CStreamUnderTest stream(CObjectStreamWriter().Int("OPAi", 7).Int("OPAi", 8).Get(), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    EXPECT_EQ(reader.ReadInt(reader.ReadTag()), 7);
    // Rewinding happens midway, with the second item unread, so a reader that kept its buffered
    // bytes would carry on with 8 instead of 7.
    reader.RewindObjectStream();
    EXPECT_EQ(reader.ReadInt(reader.ReadTag()), 7);
    EXPECT_EQ(reader.ReadInt(reader.ReadTag()), 8);
    EXPECT_EQ(reader.ReadTag(), 0u);
}

TEST(ObjectStreamState, HoldsItsOwnReferencesToTheTiles) {
    const Bytes data = CObjectStreamWriter().Bool("VISb", true).Get();
    CMemInputChannel memory(data.data(), data.size());
    CDbFileReader reader(memory);
    const TRkPtr<CDbStoredTile> tile = CDbStoredTile::Create(false, {});
    CDbTileMap tiles;
    tiles[-7] = tile;
    reader.OpenObjectStream(memory, tiles, 0x1F5);
    // The three references are the local pointer, the caller's map and the stream's own map.
    // Clearing the caller's map leaves two, and closing the stream leaves the local one.
    EXPECT_EQ(tile->GetRefCount(), 3u);
    tiles.clear();
    EXPECT_EQ(tile->GetRefCount(), 2u);
    CDbObjectStream& stream = reader.GetObjectStream();
    ASSERT_EQ(stream.GetTileMap().size(), 1u);
    EXPECT_EQ(stream.GetTileMap().at(-7).Get(), tile.Get());
    EXPECT_EQ(stream.GetOptionFlags(), 0x1F5u);
    EXPECT_EQ(stream.GetRemapDictionary(), nullptr);
    EXPECT_EQ(stream.GetTotalSize(), int32_t(data.size()));
    // Nothing has been read yet, so the bytes remaining equal the total size.
    EXPECT_EQ(stream.GetRemaining(), int32_t(data.size()));
    reader.CloseObjectStream();
    EXPECT_EQ(tile->GetRefCount(), 1u);
}

TEST(ObjectStreamSyntax, ReadingWithoutAStreamIsAnInternalError) {
    CMemInputChannel empty(nullptr, 0);
    CDbFileReader reader(empty);
    // A missing stream is misuse by the caller and not bad data, so the code differs from the one
    // used for malformed streams.
    EXPECT_EQ(CodeOf([&] { reader.ReadTag(); }), EInternalError::kCode);
    reader.CloseObjectStream();  // nothing to close
}

TEST(ObjectStreamRequiredTags, MarkEachEntryOnce) {
    const DbTag a = MakeDbTag("M00f");
    const DbTag b = MakeDbTag("M01f");
    // The tag a is listed twice and must be checked off twice. The trailing 0 is never marked, yet
    // the last check passes, so it does not count as a missing tag.
    DbTag required[] = {a, b, a, 0};
    EXPECT_EQ(CodeOf([&] { CDbFileReader::CheckRequiredTags(required); }), kDatabaseError);
    EXPECT_TRUE(CDbFileReader::CheckOffTag(required, a));
    EXPECT_EQ(required[0], kDbSeenTag);
    EXPECT_EQ(required[2], a);  // only the first equal entry
    // A tag that isn't in the list gives false and raises no failure, leaving the decision to the
    // caller.
    EXPECT_FALSE(CDbFileReader::CheckOffTag(required, MakeDbTag("XLCf")));
    EXPECT_TRUE(CDbFileReader::CheckOffTag(required, b));
    // At this point the second a is still open, so the check must fail although each distinct tag
    // has been seen once.
    EXPECT_EQ(CodeOf([&] { CDbFileReader::CheckRequiredTags(required); }), kDatabaseError);
    EXPECT_TRUE(CDbFileReader::CheckOffTag(required, a));
    EXPECT_EQ(CodeOf([&] { CDbFileReader::CheckRequiredTags(required); }), 0u);
    EXPECT_FALSE(CDbFileReader::CheckOffTag(required, a));  // every a is marked
}

}  // namespace
