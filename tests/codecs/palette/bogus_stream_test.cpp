/*
 * Checks a stream that measures output: it tracks the position and the furthest end reached, while
 * its host stream refuses reads. Writes return the byte count taken.
 */
#include "codecs/palette/bogus_stream.h"

#include <gtest/gtest.h>

#include "framework/core/errors.h"

namespace {

TEST(BogusStream, CountsTheHighestPositionWritten) {
    const TRkPtr<CBogusStream> stream = CBogusStream::Create();
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(stream->Write(bytes, 4), 4u);
    EXPECT_EQ(stream->Write(bytes, 6), 6u);
    EXPECT_EQ(stream->GetSize(), 10u);
    // After 4 + 6 bytes the end is 10; going back and writing 3 moves the position to 3 but must
    // not shrink the size.
    stream->SetPosition(0);
    EXPECT_EQ(stream->Write(bytes, 3), 3u);
    EXPECT_EQ(stream->GetPosition(), 3u);
    EXPECT_EQ(stream->GetSize(), 10u) << "the end is a high-water mark";
    EXPECT_EQ(stream->GetEnd(), 10u);
    stream->Flush();
}

TEST(BogusStream, HostStreamRefusesReadingAndOpenMode0) {
    const TRkPtr<CBogusStream> stream = CBogusStream::Create();
    const TZelPtr<IZelStream> host = stream->GetStream();
    ASSERT_NE(host.Get(), nullptr);
    uint8_t byte = 0;
    uint32_t count = 0;
    EXPECT_EQ(host->Read(&byte, 1, &count), 0x80040055u);
    EXPECT_EQ(host->ReadAhead(&byte, 1, &count), 0x80040055u);
    // Open mode 0 is refused, in line with the mode 2 that GetModes reports below.
    EXPECT_EQ(host->Open(0, 2), 0x80040055u);
    uint32_t openMode = 0, accessMode = 0;
    EXPECT_EQ(host->GetModes(&openMode, &accessMode), 0u);
    EXPECT_EQ(openMode, 2u);
    EXPECT_EQ(accessMode, 2u);
}

}  // namespace
