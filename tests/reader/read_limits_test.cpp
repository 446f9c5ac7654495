/*
 * Feeds CDbFileReader object streams that nest too deeply or inflate too far and checks that it
 * throws EDatabaseError beyond the limit but not at it. The depth tests run once for each
 * EStreamForm, so the same blocks arrive plain, inflated and in trickles. Depth is checked while
 * blocks are entered and must be back at 0 after a failure. Size is checked earlier, when the
 * object stream is opened and before a tag is read.
 */
#include "reader/object_stream.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/code_of.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "reader/file_reader.h"
#include "reader/stream_fixture.h"

namespace {

using Bytes = CObjectStreamWriter::Bytes;

constexpr uint32_t kDatabaseError = 0x80041412;

// The message of the EDatabaseError the body throws; empty when it throws
// none or one without a message.
template <class Body>
std::u16string LimitMessage(Body&& body) {
    // Other exception types pass through and fail the test. An empty result makes the callers'
    // find return npos, so a missing error is caught too.
    try {
        body();
    } catch (const EDatabaseError& error) {
        TRkPtr<CRkString> info = error.GetInfo();
        return info ? std::u16string(info->View()) : std::u16string();
    }
    return {};
}

// Without closed the blocks are never ended, so the stream stops right after the innermost value.
Bytes Nested(const char* tag, int levels, bool closed) {
    CObjectStreamWriter writer;
    for (int i = 0; i < levels; ++i)
        writer.Begin(tag);
    writer.Bool("VISb", true);
    if (closed)
        for (int i = 0; i < levels; ++i)
            writer.End();
    return writer.Get();
}

// A dictionary block holding dictionaries nested through their entries'
// "GDTv" values.
Bytes NestedDictionaries(int levels) {
    CObjectStreamWriter writer;
    writer.Begin("GDTv");
    // Each level opens two blocks, an entry and the dictionary in it, hence the two End calls per
    // level further down. With the outer dictionary and the innermost entry the depth is 2 *
    // levels + 2.
    for (int i = 0; i < levels; ++i)
        writer.Begin("DCEv").String("DCKs", u"k").Begin("GDTv");
    writer.Begin("DCEv").String("DCKs", u"k").String("DCVs", u"v").End();
    for (int i = 0; i < levels; ++i)
        writer.End().End();
    writer.End();
    return writer.Get();
}

class ReadLimits : public testing::TestWithParam<EStreamForm> {};
INSTANTIATE_TEST_SUITE_P(Forms, ReadLimits,
                         testing::Values(EStreamForm::kRaw, EStreamForm::kDeflated, EStreamForm::kTrickled),
                         StreamFormName);

TEST_P(ReadLimits, DeepBlocksFailCleanlyWhenSkipped) {
    // Both variants must fail for their depth. For the unterminated one the missing ends would be
    // an error as well, so the message is checked and not just the type.
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "unterminated");
        CStreamUnderTest stream(Nested("AAAv", 100000, closed), GetParam());
        // Opening with default limits shows that the depth is bounded even when a caller sets
        // nothing.
        stream.Open();
        CDbFileReader& reader = stream.Reader();
        const std::u16string message = LimitMessage([&] { reader.ReadValue(reader.ReadTag(), nullptr, 0); });
        EXPECT_NE(message.find(u"nesting"), std::u16string::npos);
        // The exception leaves through the blocks already entered, and each has to give its level
        // back.
        EXPECT_EQ(reader.GetObjectStream().GetDepth(), 0);
    }
}

TEST_P(ReadLimits, DeepDictionariesFailCleanly) {
    CStreamUnderTest stream(NestedDictionaries(100000), GetParam());
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    // The tag of the outer dictionary is consumed first, as ReadDictionary expects to start inside
    // the block.
    EXPECT_EQ(CodeOf([&] {
                  reader.ReadTag();
                  reader.ReadDictionary();
              }),
              kDatabaseError);
    EXPECT_EQ(reader.GetObjectStream().GetDepth(), 0);
}

TEST_P(ReadLimits, DepthLimitIsInclusiveAndSharedBySkippingAndReading) {
    CDbReadLimits limits;
    limits.maxDepth = 6;
    // Skipping: the outer block and five inside it make six.
    for (int levels : {6, 7}) {
        SCOPED_TRACE(levels);
        CStreamUnderTest stream(Nested("AAAv", levels, true), GetParam());
        stream.Open(limits);
        CDbFileReader& reader = stream.Reader();
        EXPECT_EQ(CodeOf([&] { reader.ReadValue(reader.ReadTag(), nullptr, 0); }),
                  levels <= 6 ? 0u : kDatabaseError);
    }
    // Reading: each dictionary level opens two blocks (the dictionary and
    // its entry), and the innermost entry one more.
    for (int levels : {2, 3}) {
        SCOPED_TRACE(levels);
        CStreamUnderTest stream(NestedDictionaries(levels), GetParam());
        stream.Open(limits);
        CDbFileReader& reader = stream.Reader();
        TRkPtr<CRkDict> dictionary;
        const uint32_t code = CodeOf([&] {
            reader.ReadTag();
            dictionary = reader.ReadDictionary();
        });
        // 2 levels: outer dict 1, entry 2, dict 3, entry 4, dict 5, entry 6.
        EXPECT_EQ(code, levels == 2 ? 0u : kDatabaseError);
    }
}

TEST_P(ReadLimits, NegativeDepthLimitRefusesTheFirstBlockLikeZero) {
    CDbReadLimits limits;
    limits.maxDepth = -3;
    CStreamUnderTest stream(Nested("AAAv", 1, true), GetParam());
    stream.Open(limits);
    CDbFileReader& reader = stream.Reader();
    const std::u16string message = LimitMessage([&] { reader.ReadValue(reader.ReadTag(), nullptr, 0); });
    EXPECT_NE(message.find(u"nesting"), std::u16string::npos);
    // The message must name 0 and not -3, so the negative value is raised to zero before it is
    // used or reported.
    EXPECT_NE(message.find(u"limit of 0"), std::u16string::npos) << std::string(message.begin(), message.end());
    EXPECT_EQ(reader.GetObjectStream().GetDepth(), 0);
}

// Counts what the reader pulls through it.
class CCountingChannel final : public IInputChannel {
public:
    // The inner channel is held by reference and must outlive this one.
    explicit CCountingChannel(IInputChannel& inner) : m_inner(inner) {}
    void Open() override { m_inner.Open(); }
    int32_t Read(void* destination, int32_t n) override {
        const int32_t got = m_inner.Read(destination, n);
        total += got;
        return got;
    }
    // Skipped bytes count as well, so the reader cannot pass over data without it showing in the
    // total.
    int32_t Skip(int32_t n) override {
        const int32_t got = m_inner.Skip(n);
        total += got;
        return got;
    }
    void Close() override { m_inner.Close(); }
    int64_t total = 0;

private:
    IInputChannel& m_inner;
};

TEST(ReadLimitsStream, InflatedSizeIsCappedBeforeAnyValueIsRead) {
    // 16 MiB of zeros deflate to about 16 KB: the shape of a stream that
    // declares a huge skipped value.
    const int32_t kPayload = 16 << 20;
    CObjectStreamWriter writer;
    // The declared length equals the zeros appended below, so the length is not what gets the
    // stream refused.
    writer.Tag("TDAy").U32(uint32_t(kPayload));
    CObjectStreamWriter::Bytes plain = writer.Get();
    plain.resize(plain.size() + size_t(kPayload), 0);
    plain.push_back('}');
    const Bytes deflated = CObjectStreamWriter::Deflate(plain, 9);
    // The compressed input is far below the 1 MiB limit, so the limit has to be applied to the
    // inflated bytes.
    ASSERT_LT(deflated.size(), size_t(100000));

    CMemInputChannel memory(deflated.data(), deflated.size());
    CZlibInflateInputChannel inflate(memory);
    // Counting sits between the inflater and the reader and therefore sees inflated bytes, not the
    // few compressed ones.
    CCountingChannel counting(inflate);
    CDbFileReader reader(memory);
    CDbReadLimits limits;
    limits.maxStreamBytes = 1 << 20;
    reader.SetReadLimits(limits);
    const std::u16string message = LimitMessage([&] { reader.OpenObjectStream(counting, {}, 0); });
    EXPECT_NE(message.find(u"inflated"), std::u16string::npos);
    EXPECT_NE(message.find(u"1048576"), std::u16string::npos);
    // Inflation stopped one byte past the limit.
    EXPECT_EQ(counting.total, (1 << 20) + 1);
}

TEST(ReadLimitsStream, StreamOfExactlyTheLimitOpens) {
    // Ninety zeros and the 5 make 91 digits; the tag and the framing of the text add 6 bytes.
    const Bytes plain = CObjectStreamWriter().Text("OPAi", std::string(90, '0') + "5").Get();
    ASSERT_EQ(plain.size(), 97u);
    // 97 is the exact size and 96 one byte too few. INT32_MAX covers the limit whose successor no
    // longer fits an int32_t.
    for (int32_t limit : {97, 96, INT32_MAX}) {
        SCOPED_TRACE(limit);
        CStreamUnderTest stream(plain, EStreamForm::kDeflated);
        CDbReadLimits limits;
        limits.maxStreamBytes = limit;
        const uint32_t code = CodeOf([&] { stream.Open(limits); });
        EXPECT_EQ(code, limit != 96 ? 0u : kDatabaseError);
        if (code == 0) {
            EXPECT_EQ(stream.Reader().GetObjectStream().GetTotalSize(), 97);
            // Opening measured the stream but must leave it at its start, so the value can still
            // be read. The leading zeros do not change it, and nothing remains afterwards.
            EXPECT_EQ(stream.Reader().ReadInt(stream.Reader().ReadTag()), 5);
            EXPECT_EQ(stream.Reader().GetObjectStream().GetRemaining(), 0);
        }
    }
}

}  // namespace
