/*
 * Checks the CRkInputStream and CRkOutputStream wrappers over host streams made from memory,
 * handles, files or a stream the caller supplies. Reads, skips and positions pass through to the
 * host, and a failing host result surfaces as an exception whose code the tests compare through
 * CodeOf. Memory and buffered file sources signal their end with a short or zero count, whereas a
 * file stream wrapped directly raises kResultEndOfData when nothing is left.
 */
#include "framework/streams/rk_stream.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/errors.h"
#include "framework/code_of.h"
#include "framework/temp_folder.h"
#include "framework/files/zel_file_streams.h"
#include "framework/files/zel_memory_streams.h"

namespace {

TEST(LibraryInputStream, ShortReadsAndSkipsAreNoErrors) {
    const std::string bytes(40, 'm');
    TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(bytes.data(), 40, 1);
    EXPECT_EQ(stream->GetFormat(), 1);
    char out[100];
    EXPECT_EQ(stream->Read(out, 100), 40u);
    EXPECT_EQ(stream->Read(out, 100), 0u);
    stream->SetPosition(35);
    // Skipping may go past the end: 35 + 10 gives 45 in a 40-byte stream, and the full 10 is
    // reported. Only the following read shows that no data is there, by returning 0.
    EXPECT_EQ(stream->Skip(10), 10u);
    EXPECT_EQ(stream->GetPosition(), 45u);
    EXPECT_EQ(stream->Read(out, 1), 0u);
}

TEST(LibraryInputStream, SkipNearTheTopDoesNotWrap) {
    const std::string bytes(8, 'x');
    TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(bytes.data(), 8, 0);
    stream->SetPosition(0xFFFFFFF0u);
    // Positions are 32-bit, so 0xFFFFFFF0 + 0x100 would wrap round to 0xF0. The skip stops at
    // 0xFFFFFFFF instead and reports the 15 bytes it really moved.
    EXPECT_EQ(stream->Skip(0x100), 0x0Fu);
    EXPECT_EQ(stream->GetPosition(), 0xFFFFFFFFu);
}

// A host whose SetPosition lands further on than it was told.
class COvershootingStream final : public CRkZelMemInputStream {
public:
    static TZelPtr<COvershootingStream> Create(const void* data, uint32_t size) {
        return ZelAdopt(new COvershootingStream(static_cast<const unsigned char*>(data), size));
    }
    uint32_t SetPosition(uint32_t position) override { return CRkZelMemInputStream::SetPosition(position + 100); }

private:
    COvershootingStream(const unsigned char* data, uint32_t size) : CRkZelMemInputStream(data, size) {}
};

TEST(LibraryInputStream, SkipNeverReportsMoreThanAsked) {
    const std::string bytes(40, 's');
    TZelPtr<COvershootingStream> host = COvershootingStream::Create(bytes.data(), 40);
    TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromStream(host.Get(), 0);
    // The host claims 110 bytes for a skip of 10: a broken host, not a skip.
    EXPECT_EQ(CodeOf([&] { stream->Skip(10); }), kResultInternalError);
}

TEST(LibraryInputStream, EndLeavesThePosition) {
    std::vector<unsigned char> bytes(1234, 7);
    TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromMemory(bytes.data(), 1234, 0);
    stream->SetPosition(17);
    // The end is asked for from the middle of the data, so an implementation that seeks to find it
    // has to seek back to 17.
    EXPECT_EQ(stream->GetEnd(), 1234u);
    EXPECT_EQ(stream->GetPosition(), 17u);
}

TEST(LibraryInputStream, HandlesAreReadThrough) {
    TRkPtr<CRkHandle> handle = CRkHandle::Create(5);
    {
        // The inner braces end the lock before a stream is created on the handle.
        CRkHandleLock lock(handle);
        std::memcpy(lock.GetBytes(), "abcde", 5);
    }
    TRkPtr<CRkInputStream> stream = CRkInputStream::CreateFromHandle(handle, 0);
    // Zero-filled, so the five bytes read are followed by a terminator and std::string(out) stops
    // there.
    char out[8] = {};
    EXPECT_EQ(stream->Read(out, 8), 5u);
    EXPECT_EQ(std::string(out), "abcde");
}

TEST(LibraryOutputStream, HostFailuresBecomeExceptions) {
    const std::string bytes(4, 'i');
    TZelPtr<CRkZelMemInputStream> input = CRkZelMemInputStream::Create(bytes.data(), 4);
    TRkPtr<CRkOutputStream> wrongWay = CRkOutputStream::CreateFromStream(input.Get(), 0);
    // An input host is accepted when the output wrapper is created; the mismatch shows only at the
    // first Write, with the host's own code. A null host, by contrast, is refused at creation.
    EXPECT_EQ(CodeOf([&] { wrongWay->Write("x", 1); }), kResultNotSupported);
    EXPECT_EQ(CodeOf([] { CRkInputStream::CreateFromStream(nullptr, 0); }), kResultBadParam);
    EXPECT_EQ(CodeOf([] { CRkOutputStream::CreateFromStream(nullptr, 0); }), kResultBadParam);

    TRkPtr<CRkHandle> handle = CRkHandle::Create(4);
    TZelPtr<CRkZelRkHandleOutputStream> host = CRkZelRkHandleOutputStream::Create(handle, 0, true, 64);
    TRkPtr<CRkOutputStream> output = CRkOutputStream::CreateFromStream(host.Get(), 1);
    // Not opened yet: the host refuses positions with its own code.
    EXPECT_EQ(CodeOf([&] { output->SetPosition(0); }), kResultBadAccessMode);
    // The wrapper does not open its host. The caller does, and may do so after wrapping it,
    // because both use the same object.
    ASSERT_EQ(host->Open(1, 1), kResultOk);
    EXPECT_EQ(output->Write("hello", 5), 5u);
    EXPECT_EQ(output->GetPosition(), 5u);
    // The handle was created with 4 bytes, so an end of 5 shows that the stream can write past its
    // initial size.
    EXPECT_EQ(output->GetEnd(), 5u);
    output->Flush();
    // The wrapper and the caller share the host stream.
    EXPECT_EQ(output->GetStream().Get(), static_cast<IZelStream*>(host.Get()));
}

TEST(LibraryInputStream, FilesAreBufferedUnlessWrappedDirectly) {
    CTestFolder folder;
    const std::u16string path = Wide(folder.WriteFile("f.bin", std::string(50, 'f')));
    TRkPtr<CRkInputStream> buffered = CRkInputStream::CreateFromFile(path.c_str(), 0, 0);
    // This plain pointer stays valid because buffered still holds the stream; it must not be used
    // after buffered.Reset().
    auto* host = dynamic_cast<CRkZelBufferedInputStream*>(buffered->GetStream().Get());
    ASSERT_NE(host, nullptr);
    // A requested buffer size of 0 selects 4096 bytes, and the 100 requested further down is
    // raised to 256.
    EXPECT_EQ(host->GetBufferSize(), 4096u);
    char out[64];
    EXPECT_EQ(buffered->Read(out, 64), 50u);
    EXPECT_EQ(buffered->Read(out, 64), 0u);
    buffered.Reset();

    TRkPtr<CRkInputStream> small = CRkInputStream::CreateFromFile(path.c_str(), 0, 100);
    EXPECT_EQ(dynamic_cast<CRkZelBufferedInputStream*>(small->GetStream().Get())->GetBufferSize(), 256u);
    small.Reset();

    TZelPtr<CRkZelFileInputStream> file = CRkZelFileInputStream::Create(path.c_str());
    TRkPtr<CRkInputStream> direct = CRkInputStream::CreateFromStream(file.Get(), 0);
    EXPECT_EQ(direct->Read(out, 64), 50u);
    // The same read at the same place returned 0 through the buffered stream; without the buffer,
    // the host's end-of-data result becomes an exception.
    EXPECT_EQ(CodeOf([&] { direct->Read(out, 64); }), kResultEndOfData);
    EXPECT_EQ(CodeOf([&] { CRkInputStream::CreateFromFile(Wide(folder.Child("none")).c_str(), 0, 0); }),
              kResultNotFound);
}

TEST(LibraryInputStream, FormatComesFromTheInstalledDetector) {
    CTestFolder folder;
    const std::u16string path = Wide(folder.WriteFile("f.gif", "GIF89a"));
    // The file starts with a GIF signature, yet the format stays unknown until a detector is
    // installed.
    EXPECT_EQ(CRkInputStream::CreateFromFileWithFormatHook(path.c_str(), 5, 0)->GetFormat(), kUnknownFormat);
    // The detector is a static setting shared by all input streams, so the previous one is kept
    // and put back at the end; otherwise later tests would see this one. It receives the 5 passed
    // below and returns 6.
    const RkFormatDetector previous =
        CRkInputStream::SetFormatDetector([](const char16_t*, uint32_t value) { return uint16_t(value + 1); });
    EXPECT_EQ(CRkInputStream::CreateFromFileWithFormatHook(path.c_str(), 5, 0)->GetFormat(), 6);
    CRkInputStream::SetFormatDetector(previous);
}

TEST(LibraryOutputStream, FileMustExist) {
    CTestFolder folder;
    EXPECT_EQ(CodeOf([&] { CRkOutputStream::CreateForFile(Wide(folder.Child("none")).c_str(), 0); }),
              kResultNotFound);
    // CreateForFile does not make a missing file, so an empty one has to exist first.
    const std::string path = folder.WriteFile("out.bin", "");
    {
        // The inner scope destroys the output stream before the file is read back by its path, so
        // nothing is still held in the stream at that point.
        TRkPtr<CRkOutputStream> output = CRkOutputStream::CreateForFile(Wide(path).c_str(), 1);
        EXPECT_EQ(output->Write("data", 4), 4u);
    }
    EXPECT_EQ(ReadWholeFile(path), "data");
}

}  // namespace
