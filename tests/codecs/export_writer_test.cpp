#include "codecs/export_writer.h"

#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/image_writer.h"
#include "framework/core/interned_string.h"
#include "document/bitmap/image.h"

namespace {

// A writer that only knows its format id.
class CFakeWriter final : public CRkObject, public IWriter {
public:
    static TRkPtr<CFakeWriter> Create(uint16_t id) { return RkAdopt(new (std::nothrow) CFakeWriter(id)); }
    uint16_t GetFormatId() const override { return m_id; }
    uint32_t GetCreatorCode() const override { return 0; }
    uint32_t GetTypeCode() const override { return 0; }
    uint32_t GetFileTypeCode() const override { return 0; }
    TRkPtr<CRkString> GetFileFilter() const override { return CRkString::GetEmpty(); }
    TRkPtr<CRkString> GetDisplayName() const override { return CRkString::GetEmpty(); }
    void ReservedHook(uint32_t a, uint32_t b, uint32_t c) override { hooked = a + b + c; }
    void WriteDocument(CDbImage&, CDbDatabase*, CDbExportOptions&, IRkOutputStream&, CProgressIndicator*) override {}
    bool IsEnabled() const override { return true; }
    uint32_t hooked = 0;

private:
    explicit CFakeWriter(uint16_t id) : m_id(id) {}
    uint16_t m_id;
};

// Answers the GIF and JPEG writers and records every id asked for.
class CRecordingLookup final : public IWriterLookup {
public:
    TRkPtr<IWriter> GetWriter(uint16_t formatId) override {
        asked.push_back(formatId);
        if (formatId == 0)
            return gif;
        if (formatId == 1)
            return jpeg;
        return nullptr;
    }
    TRkPtr<CFakeWriter> gif = CFakeWriter::Create(0);
    TRkPtr<CFakeWriter> jpeg = CFakeWriter::Create(1);
    std::vector<uint16_t> asked;
};

// Installs a lookup for one test and puts the earlier one back after it.
class CLookupScope {
public:
    explicit CLookupScope(IWriterLookup* lookup) : m_previous(UExportColor::SetWriterLookup(lookup)) {}
    ~CLookupScope() { UExportColor::SetWriterLookup(m_previous); }

private:
    IWriterLookup* m_previous;
};

TEST(ExportWriterLookup, GifFormatsGetTheGifWriterAndTheRestTheJpegWriter) {
    CRecordingLookup lookup;
    CLookupScope scope(&lookup);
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
        EXPECT_EQ(lookup.asked, std::vector<uint16_t>{c.id});
    }
}

TEST(ExportWriterLookup, NoLookupOrNoWriterGivesNull) {
    {
        CLookupScope none(nullptr);
        EXPECT_FALSE(UExportColor::GetWriterForFormat(0));
    }
    CRecordingLookup lookup;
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
    const FRect flat{1.0f, 2.0f, 1.0f, 6.0f};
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
