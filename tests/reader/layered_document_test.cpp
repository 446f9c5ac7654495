// Whole layered documents written by the fixture writer and read back: the
// tree read is the tree written, and a file cut anywhere fails cleanly.

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "document/group.h"
#include "reader/document_read_support.h"

namespace {

using Rng = std::mt19937;

// Both ends are included. The engine's numbers are fixed by the standard, but how the distribution
// maps them is up to the library, so one seed can give different documents on different platforms.
int32_t Pick(Rng& rng, int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(rng); }

FixtureElement RandomBitmap(Rng& rng) {
    const uint32_t seed = rng();
    const auto bitmap = FixtureElement::Bitmap(Pick(rng, -20, 40), Pick(rng, -20, 40), Pick(rng, 1, 9), Pick(rng, 1, 9),
                                                [seed](int32_t x, int32_t y) {
                                                    // The pixel depends on the seed and the position
                                                    // alone and draws nothing from the generator, so
                                                    // computing it again gives the same value. The
                                                    // unsigned arithmetic wraps by definition. Alpha
                                                    // varies as well, so pixels that are partly or fully
                                                    // transparent occur too.
                                                    return (seed * 2654435761u) ^ uint32_t(x * 977 + y * 131) * 40503u;
                                                });
    FixtureElement out = bitmap;
    // With at most 9 pixels a side, a tile size of 4 splits a bitmap into up to three tiles each
    // way (4 + 4 + 1), while 128 holds it in one.
    out.tileSize = Pick(rng, 0, 1) ? 4 : 128;
    out.visible = Pick(rng, 0, 3) != 0;
    out.blendMode = Pick(rng, 0, 20);
    out.opacity = Pick(rng, 0, 1000);
    // About half the bitmaps stay nameless, which ExpectElement expects to read back as a null
    // name.
    if (Pick(rng, 0, 1))
        out.name = u"b" + std::u16string(1, char16_t(u'a' + Pick(rng, 0, 25)));
    return out;
}

// Below depth 3 one element in three is a group, and at depth 3 it is a bitmap without a further
// pick. Recursion therefore ends after groups at depths 0, 1 and 2. A group may have no children.
FixtureElement RandomElement(Rng& rng, int depth) {
    if (depth >= 3 || Pick(rng, 0, 2) != 0)
        return RandomBitmap(rng);
    std::vector<FixtureElement> children;
    for (int i = Pick(rng, 0, 3); i > 0; --i)
        children.push_back(RandomElement(rng, depth + 1));
    FixtureElement group = FixtureElement::Group(children);
    group.visible = Pick(rng, 0, 3) != 0;
    group.blendMode = Pick(rng, 0, 20);
    group.opacity = Pick(rng, 0, 1000);
    group.name = u"g" + std::u16string(1, char16_t(u'0' + depth));
    return group;
}

// 1 to 3 normal layers over 1 to 4 frames, per-frame or shared cels.
FixtureDocument RandomDocument(Rng& rng) {
    FixtureDocument document;
    const int32_t frames = Pick(rng, 1, 4);
    document.frameCount = frames;
    // The count runs down, so three layers are named L3, L2 and L1 from index 0 up.
    for (int32_t l = Pick(rng, 1, 3); l > 0; --l) {
        FixtureLayer layer;
        layer.name = u"L" + std::u16string(1, char16_t(u'0' + l));
        layer.celPerFrame = Pick(rng, 0, 1) == 1;
        layer.blendMode = Pick(rng, 0, 20);
        layer.opacity = Pick(rng, 0, 1000);
        layer.expanded = Pick(rng, 0, 1) == 1;
        // A per-frame layer gets exactly one cel for each frame, which ExpectDocument relies on
        // when it indexes the cels by frame.
        for (int32_t c = *layer.celPerFrame ? frames : 1; c > 0; --c) {
            FixtureCel cel;
            cel.locked = Pick(rng, 0, 1) == 1;
            cel.visible = Pick(rng, 0, 2) != 0;
            for (int e = Pick(rng, 0, 3); e > 0; --e)
                cel.elements.push_back(RandomElement(rng, 0));
            layer.cels.push_back(cel);
        }
        // A shared layer has one cel but may differ in visibility from frame to frame, so it needs
        // a list with one entry per frame. That list, not the cel's own flag, is what
        // ExpectDocument compares.
        if (!*layer.celPerFrame)
            for (int32_t f = 0; f < frames; ++f)
                layer.frameVisibility.push_back(Pick(rng, 0, 1) == 1);
        document.layers.push_back(layer);
    }
    return document;
}

// round(thousandths x 0.001 x 255), halves away from zero.
uint8_t OpacityByte(int32_t thousandths) { return uint8_t(std::round(thousandths * 0.001 * 255.0)); }

// Compares a tree by walking both sides together, child by child at the same index. A failed
// ASSERT leaves only the current call; the callers go on with the next element.
void ExpectElement(CDbElement& element, const FixtureElement& fixture) {
    EXPECT_EQ(element.IsVisible(), fixture.visible);
    EXPECT_EQ(element.GetBlendMode(), fixture.blendMode);
    // The fixture counts in thousandths and the element in 0 to 255: 500 gives 127.5 and so 128,
    // and 2 gives 0.51 and so 1.
    EXPECT_EQ(element.GetOpacity(), OpacityByte(fixture.opacity));
    if (fixture.name.empty())
        EXPECT_FALSE(element.GetName());
    else
        EXPECT_EQ(element.GetName(), CRkString::FromText(fixture.name));
    if (fixture.kind == FixtureElement::EKind::kBitmap) {
        ExpectPixelsOf(&element, fixture);
        return;
    }
    auto* group = dynamic_cast<CDbGroup*>(&element);
    ASSERT_NE(group, nullptr);
    const TRkPtr<IVector> children = group->GetChildren();
    // The counts must agree before the loop, because it uses the fixture's indices on the children
    // read.
    ASSERT_EQ(children->GetCount(), int32_t(fixture.children.size()));
    for (size_t i = 0; i < fixture.children.size(); ++i)
        ExpectElement(*RkCast<CDbElement>(children->GetAt(int32_t(i))), fixture.children[i]);
}

void ExpectDocument(const CDbDatabase& document, const FixtureDocument& fixture) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    // The fixture must have its frame count set, as RandomDocument does.
    const int32_t frames = *fixture.frameCount;
    EXPECT_EQ(root->GetFrameCount(), frames);
    // One more than was written: the root's web layer, which comes last.
    ASSERT_EQ(root->GetLayerCount(), int32_t(fixture.layers.size()) + 1);
    EXPECT_EQ(root->GetLayerAt(root->GetLayerCount() - 1)->GetKind(), CDbLayer::kWebLayer);
    for (size_t l = 0; l < fixture.layers.size(); ++l) {
        const FixtureLayer& want = fixture.layers[l];
        SCOPED_TRACE("layer " + std::to_string(l));
        const TRkPtr<CDbLayer> layer = root->GetLayerAt(int32_t(l));
        EXPECT_EQ(layer->GetName(), CRkString::FromText(want.name));
        EXPECT_EQ(layer->GetKind(), CDbLayer::kNormalLayer);
        EXPECT_EQ(layer->IsCelPerFrame(), *want.celPerFrame);
        EXPECT_EQ(layer->GetBlendMode(), want.blendMode);
        EXPECT_EQ(layer->GetOpacity(), OpacityByte(want.opacity));
        EXPECT_EQ(layer->IsExpanded(), *want.expanded);
        ASSERT_EQ(layer->GetFrameCount(), frames);
        for (int32_t f = 0; f < frames; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const FixtureCel& cel = want.cels[*want.celPerFrame ? size_t(f) : 0];
            // A per-frame cel without a visibility counts as visible. For a shared layer the list
            // must hold an entry for every frame.
            const bool visible = *want.celPerFrame ? cel.visible.value_or(true) : want.frameVisibility[size_t(f)];
            EXPECT_EQ(layer->IsVisibleInFrame(f), visible);
            EXPECT_EQ(layer->GetCel(f)->IsLocked(), cel.locked);
            // For a shared layer this compares the same first cel once per frame, which shows that
            // GetCel gives it for all of them.
            ASSERT_EQ(ElementCount(*layer->GetCel(f)), int32_t(cel.elements.size()));
            for (size_t e = 0; e < cel.elements.size(); ++e)
                ExpectElement(*ElementOf(*layer, f, int32_t(e)), cel.elements[e]);
        }
    }
}

TEST(LayeredDocument, RandomDocumentsReadBackAsWritten) {
    // The seed is fixed and one generator runs through all forty documents, so document i also
    // depends on the picks made for those before it.
    Rng rng(45);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE("document " + std::to_string(i));
        const FixtureDocument fixture = RandomDocument(rng);
        CReadFile read(FileOf(fixture));
        ASSERT_EQ(read.code, 0u);
        ExpectDocument(*read.document, fixture);
    }
}

// A file cut at the start, inside and at the end of every chunk, and at
// random points: each read fails with the reader's codes, never succeeds.
TEST(LayeredDocument, CutFilesFailCleanly) {
    Rng rng(4500);
    FixtureDocument fixture = RandomDocument(rng);
    // x + y is at most 129 + 2 = 131, so it stays in the low byte and the alpha stays full.
    fixture.layers[0].cels[0].elements.push_back(FixtureElement::Bitmap(0, 0, 130, 3, [](int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x + y);
    }));
    const std::vector<uint8_t> file = FileOf(fixture);
    // The whole file has to read first; otherwise the cuts could fail for a reason that has
    // nothing to do with cutting.
    ASSERT_EQ(CReadFile(file).code, 0u);
    std::vector<size_t> cuts;
    // A PNG chunk is 4 bytes of length, 4 of type, the data and 4 of checksum. For 10 data bytes
    // the cuts fall at 0, 4, 8, 13 and 21 of the chunk's 22 bytes, the last one losing a single
    // checksum byte.
    for (const auto& span : CPngFixtureWriter::Chunks(file))
        for (size_t at : {span.offset, span.offset + 4, span.offset + 8, span.offset + 8 + span.length / 2,
                          span.offset + 12 + span.length - 1})
            cuts.push_back(at);
    for (int i = 0; i < 40; ++i)
        cuts.push_back(std::uniform_int_distribution<size_t>(0, file.size() - 1)(rng));
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // The cut is held to one byte less than the file, so the whole file is never read here. A
        // cut at 0 gives an empty file.
        CReadFile read(std::vector<uint8_t>(file.begin(), file.begin() + long(std::min(cut, file.size() - 1))));
        // Either code is accepted: the reader's database error or the one for a file that is not
        // of its type.
        EXPECT_TRUE(read.code == kDatabaseErrorCode || read.code == ENotMyType::kCode) << std::hex << read.code;
        EXPECT_FALSE(read.document);
    }
}

// Every proper prefix of the object stream itself, read with the file's
// tiles: the body is never whole until its last "}".
TEST(LayeredDocument, EveryCutOfTheStreamFails) {
    Rng rng(451);
    const FixtureDocument fixture = RandomDocument(rng);
    CLayeredDocumentWriter writer;
    const std::vector<uint8_t> stream = writer.Stream(fixture);
    CDbTileMap tiles;
    for (size_t i = 0; i < writer.Tiles().size(); ++i) {
        const auto& chunk = writer.Tiles()[i];
        // Tile ids start at 1 and follow the writer's order, so they have to match the ids in the
        // stream. The first 76 bytes of each chunk are not part of the stored tile data.
        tiles[int32_t(i) + 1] = CDbStoredTile::Create(false, std::vector<uint8_t>(chunk.begin() + 76, chunk.end()));
    }
    // The full length is included as a control: there the same set-up must succeed, which ties the
    // other failures to the cut.
    for (size_t length = 0; length <= stream.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        CMemInputChannel memory(stream.data(), length);
        CDbFileReader reader(memory);
        // Hands the reader the object stream and its tiles directly, without a file around them.
        // This has to come before ReadRoot, and each length gets a new reader, so nothing carries
        // over from a failed read.
        reader.OpenObjectStream(memory, tiles, CDbFileReader::kReadForHosts);
        if (length == stream.size()) {
            EXPECT_TRUE(reader.ReadRoot(nullptr));
        } else {
            EXPECT_THROW(reader.ReadRoot(nullptr), EDatabaseError);
        }
    }
}

}  // namespace
