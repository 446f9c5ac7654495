/*
 * Checks which writer an export format number leads to and how a rectangle is mapped onto an
 * image's pixels. The lookup tests install a recording lookup through a scope object, so the
 * writers come from the test and the ids asked for can be compared. The last test works on plain
 * numbers and needs no lookup.
 */
#include "codecs/export_writer.h"

#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/image_writer.h"
#include "codecs/recording_writer.h"
#include "framework/core/interned_string.h"
#include "document/bitmap/image.h"

namespace {

TEST(ExportWriterLookup, GifFormatsGetTheGifWriterAndTheRestTheJpegWriter) {
    CRecordingLookup lookup;
    CLookupScope scope(&lookup);
    // Formats 0, 2 and 4 must ask for id 0; the other values, including -1 and 8, must ask for id
    // 1.
    constexpr struct {
        int32_t format;
        uint16_t id;
    } kCases[] = {{0, 0}, {2, 0}, {4, 0}, {1, 1}, {3, 1}, {5, 1}, {6, 1}, {7, 1}, {-1, 1}, {8, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        lookup.asked.clear();
        TRkPtr<IWriter> writer = UExportColor::GetWriterForFormat(c.format);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->GetFormatId(), c.id);
        // Exactly one request per call: asking for one id and then the other would fail here.
        EXPECT_EQ(lookup.asked, std::vector<uint16_t>{c.id});
    }
}

TEST(ExportWriterLookup, NoLookupOrNoWriterGivesNull) {
    {
        CLookupScope none(nullptr);
        EXPECT_FALSE(UExportColor::GetWriterForFormat(0));
    }
    CRecordingLookup lookup;
    // Without a JPEG writer, format 1 gives null and does not fall back to the GIF writer.
    lookup.jpeg = nullptr;
    CLookupScope scope(&lookup);
    EXPECT_FALSE(UExportColor::GetWriterForFormat(1));
    EXPECT_TRUE(UExportColor::GetWriterForFormat(0));
}

TEST(ExportWriterLookup, WriterDefaultsAndHookForwarding) {
    TRkPtr<CFakeWriter> writer = CFakeWriter::Create(0);
    IWriter& base = *writer;
    EXPECT_TRUE(base.QueryFlagA(0));
    EXPECT_FALSE(base.QueryFlagB());
    EXPECT_FALSE(base.QueryFlagC());
    EXPECT_TRUE(base.QueryFlagD(0));
    EXPECT_EQ(base.GetMaxValue(), 0x7FFFFFFF);
    base.CallReservedHook(1, 2, 3);
    EXPECT_EQ(writer->hooked, 6u);
}

TEST(ExportRectScale, MapsTheRectangleOntoTheImage) {
    TRkPtr<CDbImage> image = CDbImage::Create(IRect{0, 0, 50, 20}, 0);
    const FRect rect{10.0f, -5.0f, 110.0f, 35.0f};
    struct Case {
        const FRect* rect;
        const CDbImage* image;
        CExportRectScale want;
        const char* why;
    };
    // The width is 1 - 1 = 0, so no quotient exists and the scale is 0; the height 6 - 2 = 4 gives
    // 10 / 4 = 2.5.
    const FRect flat{1.0f, 2.0f, 1.0f, 6.0f};
    // The offset is the negated left and top. The rectangle is 110 - 10 = 100 wide and 35 + 5 = 40
    // high, so the 10 x 10 used without an image gives 10 / 100 and 10 / 40.
    const Case kCases[] = {
        {&rect, image.Get(), {-10.0, 5.0, 0.5, 0.5}, "50 / 100 and 20 / 40"},
        {nullptr, image.Get(), {0.0, 0.0, 5.0, 2.0}, "no rectangle: (0, 0, 10, 10)"},
        {&rect, nullptr, {-10.0, 5.0, 0.1, 0.25}, "no image: 10 x 10"},
        {nullptr, nullptr, {0.0, 0.0, 1.0, 1.0}, "neither"},
        {&flat, nullptr, {-1.0, -2.0, 0.0, 2.5}, "no width: no scale on that axis"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const CExportRectScale got = UExportColor::ComputeRectToImageScale(c.rect, c.image);
        EXPECT_EQ(got.offsetX, c.want.offsetX);
        EXPECT_EQ(got.offsetY, c.want.offsetY);
        EXPECT_EQ(got.scaleX, c.want.scaleX);
        EXPECT_EQ(got.scaleY, c.want.scaleY);
    }
}

}  // namespace
