#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/database.h"
#include "document/layer.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/streams/input_channel.h"
#include "reader/file_reader.h"
#include "support/layered_document_writer.h"
#include "support/object_stream_writer.h"

constexpr uint32_t kDatabaseErrorCode = 0x80041412;

// A document file read as the hosts read it, the bytes held meanwhile.
struct CReadFile {
    explicit CReadFile(std::vector<uint8_t> file, uint32_t flags = CDbFileReader::kReadForHosts,
                       const CDbReadLimits& limits = {})
        : bytes(std::move(file)), memory(bytes.data(), bytes.size()), reader(memory) {
        reader.SetReadLimits(limits);
        try {
            document = reader.ReadDocument(flags);
        } catch (const EZelErr& error) {
            code = error.GetCode();
        }
    }
    std::vector<uint8_t> bytes;
    CMemInputChannel memory;
    CDbFileReader reader;
    TRkPtr<CDbDatabase> document;
    uint32_t code = 0;
};

// A document whose one layer's one cel holds the elements.
inline FixtureDocument DocumentOf(std::vector<FixtureElement> elements) {
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{std::move(elements), false, std::nullopt});
    FixtureDocument document;
    document.layers.push_back(std::move(layer));
    return document;
}

inline std::vector<uint8_t> FileOf(const FixtureDocument& document) { return CLayeredDocumentWriter().File(document); }

// The file of a document whose body is written by hand: every item of the
// body as given (its "VEKv" included), no tiles.
inline std::vector<uint8_t> FileOfStream(const std::vector<uint8_t>& stream) {
    CPngFixtureWriter png = CPngFixtureWriter::Rgba(1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    png.chunksBefore.push_back({"vkBF", CPngFixtureWriter::HeaderRecord()});
    png.chunksBefore.push_back({"vkBS", CPngFixtureWriter::Deflate(stream)});
    return png.Write();
}

// The body's required items, each left out when named.
inline CObjectStreamWriter& RequiredBodyItems(CObjectStreamWriter& out, const std::string& without = "") {
    if (without != "WIDf")
        out.Float("WIDf", 100);
    if (without != "HITf")
        out.Float("HITf", 80);
    if (without != "RESf")
        out.Float("RESf", 72);
    if (without != "RSUi")
        out.Int("RSUi", 0);
    if (without != "BGCi")
        out.Int("BGCi", int32_t(0xFFFFFFFF));
    return out;
}

// Interned: equal texts are one object.
inline TRkPtr<CRkString> Text(const char16_t* text) { return CRkString::FromText(text); }

inline TRkPtr<CDbLayer> LayerAt(const CDbDatabase& document, int32_t index) {
    return document.GetRoot()->GetLayerAt(index);
}

// The element at index of the layer's cel in the frame.
inline TRkPtr<CDbElement> ElementOf(const CDbLayer& layer, int32_t frame, int32_t index) {
    return RkCast<CDbElement>(layer.GetCel(frame)->GetChildren()->GetAt(index));
}

inline int32_t ElementCount(const CDbCel& cel) { return cel.GetChildren()->GetCount(); }

// Every pixel of the bitmap equals the fixture's, at the fixture's place.
inline void ExpectPixelsOf(const CDbElement* element, const FixtureElement& fixture) {
    const auto* image = dynamic_cast<const CDbImage*>(element);
    ASSERT_NE(image, nullptr);
    const IRect bounds = image->GetPixelBounds();
    ASSERT_EQ(bounds.left, fixture.left);
    ASSERT_EQ(bounds.top, fixture.top);
    ASSERT_EQ(bounds.right, fixture.left + fixture.width);
    ASSERT_EQ(bounds.bottom, fixture.top + fixture.height);
    for (int32_t y = 0; y < fixture.height; ++y)
        for (int32_t x = 0; x < fixture.width; ++x)
            ASSERT_EQ(image->GetPixel(fixture.left + x, fixture.top + y),
                      fixture.pixels[size_t(y) * size_t(fixture.width) + size_t(x)])
                << "at " << x << ", " << y;
}
