/*
 * Builds small documents from fixture structs, has FileOf turn them into file bytes and reads
 * those back through CReadFile, then checks the layers that come out. The checks cover cels per
 * frame against shared cels, which visibility data wins, layer values and required items, when a
 * background layer is dropped, and how layers read are merged with the root's default normal layer
 * and its web layer. A test that looks into the document asserts a code of 0 first, because a
 * failed read leaves no document to dereference.
 */
#include <gtest/gtest.h>

#include "reader/document_read_support.h"

namespace {

// Full alpha, with red and green rising by 16 per pixel and blue fixed: pixel (2, 1) is
// 0xFF201042. Coordinates must stay below 16, since at x = 16 red is back at 0 and at y = 16 green
// spills into red.
uint32_t Opaque(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x42; }

// With visible left out the cel says nothing about its visibility, which differs from writing true
// or false.
FixtureCel CelWith(std::vector<FixtureElement> elements, std::optional<bool> visible = std::nullopt) {
    FixtureCel cel;
    cel.elements = std::move(elements);
    cel.visible = visible;
    return cel;
}

FixtureDocument OneLayer(FixtureLayer layer, std::optional<int32_t> frames = std::nullopt) {
    FixtureDocument document;
    document.frameCount = frames;
    document.layers.push_back(std::move(layer));
    return document;
}

// Walks the layer's own frame count, so comparing the result with a list checks the number of
// frames as well as their values.
std::vector<bool> VisibilityOf(const CDbLayer& layer) {
    std::vector<bool> visible;
    for (int32_t i = 0; i < layer.GetFrameCount(); ++i)
        visible.push_back(layer.IsVisibleInFrame(i));
    return visible;
}

TEST(LayerFrames, CelPerFrameTakesTheCelsVisibility) {
    FixtureLayer layer;
    layer.celPerFrame = true;
    // One cel written visible, one written hidden and one with no visibility; the last must read
    // as visible.
    layer.cels = {CelWith({}, true), CelWith({}, false), CelWith({})};
    CReadFile read(FileOf(OneLayer(layer, 3)));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbLayer> read0 = LayerAt(*read.document, 0);
    EXPECT_TRUE(read0->IsCelPerFrame());
    EXPECT_EQ(read0->GetCelCount(), 3);
    EXPECT_EQ(VisibilityOf(*read0), (std::vector<bool>{true, false, true}));
}

TEST(LayerFrames, SharedLayerKeepsOnlyItsFirstCel) {
    FixtureLayer layer;
    layer.sharedCel = true;
    // The cels differ in element count, so the check on frame 1 below can tell the shared first
    // cel (1 element) from the dropped second (0 elements).
    layer.cels = {CelWith({FixtureElement::Bitmap(0, 0, 2, 2, Opaque)}), CelWith({})};
    CReadFile read(FileOf(OneLayer(layer, 2)));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbLayer> read0 = LayerAt(*read.document, 0);
    EXPECT_FALSE(read0->IsCelPerFrame());
    EXPECT_EQ(read0->GetCelCount(), 1);
    EXPECT_EQ(ElementCount(*read0->GetCel(1)), 1) << "every frame shows the first cel";
}

// "VIFv" and the cel list write one list: the later one wins.
TEST(LayerFrames, FrameVisibilityListAgainstTheCels) {
    for (bool first : {false, true}) {
        SCOPED_TRACE(first);
        FixtureLayer layer;
        layer.celPerFrame = true;
        layer.cels = {CelWith({}, false), CelWith({}, true)};
        // The list contradicts both cels, true against false in frame 0 and false against true in
        // frame 1, and hides frame 4. Neither order of writing can therefore give the other
        // order's result.
        layer.frameVisibility = {true, false, false, true, false};
        layer.visibilityFirst = first;
        CReadFile read(FileOf(OneLayer(layer, 5)));
        ASSERT_EQ(read.code, 0u);
        const TRkPtr<CDbLayer> read0 = LayerAt(*read.document, 0);
        if (first)
            EXPECT_EQ(VisibilityOf(*read0), (std::vector<bool>{false, true, true, true, true}))
                << "two frames from the cels, three more as the document adds them";
        else
            EXPECT_EQ(VisibilityOf(*read0), layer.frameVisibility);
        // Only two cels are written, yet a layer with a cel per frame ends with one for each of
        // the five frames, whichever list came last.
        EXPECT_EQ(read0->GetCelCount(), 5);
    }
}

TEST(LayerFrames, SharedLayerOfOneFrameSpansTheDocument) {
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible);
        FixtureLayer layer;
        // The layer does not ask for a cel per frame, so its single visibility has to be repeated
        // over all five frames.
        layer.cels = {CelWith({}, visible)};
        CReadFile read(FileOf(OneLayer(layer, 5)));
        ASSERT_EQ(read.code, 0u);
        EXPECT_EQ(VisibilityOf(*LayerAt(*read.document, 0)), std::vector<bool>(5, visible));
    }
}

TEST(LayerValues, NameBlendOpacityExpandedAndLock) {
    FixtureLayer layer;
    layer.name = u"Sky";
    layer.blendMode = 0x103;  // the low byte counts
    layer.opacity = 500;      // 127.5 rounds away from zero
    layer.expanded = true;
    layer.cels = {CelWith({})};
    layer.cels[0].locked = true;
    CReadFile read(FileOf(OneLayer(layer)));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbLayer> read0 = LayerAt(*read.document, 0);
    EXPECT_EQ(read0->GetName(), Text(u"Sky"));
    // 0x103 is 259, and dropping everything above the low byte leaves 3.
    EXPECT_EQ(read0->GetBlendMode(), 3);
    EXPECT_EQ(read0->GetOpacity(), 128);
    EXPECT_TRUE(read0->IsExpanded());
    EXPECT_EQ(read0->GetKind(), CDbLayer::kNormalLayer);
    EXPECT_TRUE(read0->GetCel(0)->IsLocked());
}

TEST(LayerValues, RequiredItemsOfLayersAndCels) {
    // Writes one layer with one cel by hand, so that any single item can be left out. The returned
    // function keeps the pointer by value; it points to a string literal and stays valid when the
    // writer calls it later.
    const auto layerWithout = [](const char* skip) {
        return [skip](CObjectStreamWriter& out) {
            out.Begin("LYLv").Begin("LAYv");
            if (std::string(skip) != "BKGb")
                out.Bool("BKGb", false);
            // Leaving out "CLLv" also leaves out the cel nested in it. The blocks are closed
            // inside the same branch that opens them, which keeps the stream balanced in either
            // case.
            if (std::string(skip) != "CLLv") {
                out.Begin("CLLv").Begin("CELv");
                if (std::string(skip) != "ELMv")
                    out.Begin("ELMv").End();
                if (std::string(skip) != "LCKb")
                    out.Bool("LCKb", false);
                out.End().End();
            }
            out.End().End();
        };
    };
    // "none" matches no tag and so writes the complete layer. Its code of 0 shows that the other
    // four fail because of the item left out and not because of the hand-written blocks.
    for (const char* skip : {"BKGb", "CLLv", "ELMv", "LCKb", "none"}) {
        SCOPED_TRACE(skip);
        FixtureDocument document;
        document.extraBodyItems = layerWithout(skip);
        EXPECT_EQ(CReadFile(FileOf(document)).code, std::string(skip) == "none" ? 0u : kDatabaseErrorCode);
    }
}

// The editor's empty background, a cel of one fully transparent bitmap, is
// left out; a background with anything else in it stays whole.
TEST(BackgroundLayer, LeftOutOnlyWhenAllItHoldsIsClear) {
    // Alpha is 0 while the colour bits are all set, so the bitmap counts as clear only if alpha
    // alone is looked at.
    const auto clear = FixtureElement::Bitmap(0, 0, 4, 4, [](int32_t, int32_t) { return 0x00FFFFFFu; });
    const auto opaque = FixtureElement::Bitmap(0, 0, 4, 4, Opaque);
    constexpr int kClear = 0, kOpaque = 1;
    // Entries of elements beyond the initialisers are 0, which equals kClear, so count alone says
    // how many are real. The empty cel relies on this: both its entries look clear, but count is 0
    // and nothing is added.
    constexpr struct { int elements[2]; int count; bool kept; const char* why; } kCases[] = {
        {{kClear}, 1, false, "only a clear bitmap"},
        {{kClear, kClear}, 2, false, "only clear bitmaps"},
        {{kOpaque}, 1, true, "an opaque bitmap"},
        {{kClear, kOpaque}, 2, true, "a clear bitmap beside an opaque one"},
        {{}, 0, true, "an empty cel"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        FixtureLayer background;
        background.background = true;
        background.name = u"Background";
        FixtureCel cel;
        for (int i = 0; i < c.count; ++i)
            cel.elements.push_back(c.elements[i] == kClear ? clear : opaque);
        background.cels = {cel};
        FixtureLayer top;
        top.name = u"Top";
        top.cels = {CelWith({})};
        FixtureDocument document;
        document.layers = {background, top};
        CReadFile read(FileOf(document));
        ASSERT_EQ(read.code, 0u);
        const TRkPtr<CDbRootElem> root = read.document->GetRoot();
        // Top and the root's web layer make two. A background that is kept makes three and comes
        // first.
        ASSERT_EQ(root->GetLayerCount(), c.kept ? 3 : 2);
        EXPECT_EQ(root->GetLayerAt(0)->GetName(), Text(c.kept ? u"Background" : u"Top"));
        if (c.kept) {
            EXPECT_EQ(ElementCount(*root->GetLayerAt(0)->GetCel(0)), c.count);
        }
    }
}

// A background layer never has a cel per frame, whatever "MCLb" says.
TEST(BackgroundLayer, SharesItsCel) {
    FixtureLayer layer;
    layer.background = true;
    layer.celPerFrame = true;
    // Two cels over two frames would read back as two if the layer were allowed a cel per frame.
    layer.cels = {CelWith({FixtureElement::Bitmap(0, 0, 2, 2, Opaque)}), CelWith({})};
    CReadFile read(FileOf(OneLayer(layer, 2)));
    ASSERT_EQ(read.code, 0u);
    EXPECT_FALSE(LayerAt(*read.document, 0)->IsCelPerFrame());
    EXPECT_EQ(LayerAt(*read.document, 0)->GetCelCount(), 1);
}

// The web layer is written between two normal ones. The normal layers must close up in their
// written order, while the web layer's content goes into the web layer the root already has, at
// the last index.
TEST(LayerFixUp, TwoNormalLayersAndAWebLayer) {
    FixtureLayer a, b, web;
    a.name = u"A";
    a.cels = {CelWith({FixtureElement::Bitmap(0, 0, 2, 2, Opaque)})};
    b.name = u"B";
    b.cels = {CelWith({})};
    web.name = u"Web";
    web.web = true;
    web.expanded = true;
    web.cels = {CelWith({FixtureElement::Bitmap(1, 1, 3, 3, Opaque), FixtureElement::Bitmap(5, 5, 1, 1, Opaque)})};
    FixtureDocument document;
    document.layers = {a, web, b};
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbRootElem> root = read.document->GetRoot();
    ASSERT_EQ(root->GetLayerCount(), 3);
    EXPECT_EQ(root->GetLayerAt(0)->GetName(), Text(u"A"));
    EXPECT_EQ(root->GetLayerAt(1)->GetName(), Text(u"B"));
    const TRkPtr<CDbLayer> rootWeb = root->GetLayerAt(2);
    EXPECT_EQ(rootWeb->GetKind(), CDbLayer::kWebLayer);
    EXPECT_NE(rootWeb->GetName(), Text(u"Web")) << "the root's own web layer stays";
    // The root's web layer keeps its own name but takes over the expanded state and the elements.
    EXPECT_TRUE(rootWeb->IsExpanded());
    ASSERT_EQ(ElementCount(*rootWeb->GetCel(0)), 2);
    ExpectPixelsOf(ElementOf(*rootWeb, 0, 0).Get(), web.cels[0].elements[0]);
}

// Each web layer read adds its elements: a later one's go on top.
TEST(LayerFixUp, SecondWebLayerAddsItsElementsOnTop) {
    FixtureLayer first, second;
    first.web = second.web = true;
    first.cels = {CelWith({FixtureElement::Bitmap(0, 0, 1, 1, Opaque)})};
    second.cels = {CelWith({FixtureElement::Bitmap(7, 7, 2, 1, Opaque)})};
    FixtureDocument document;
    document.layers = {first, second};
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    // No normal layer is in the file, so the default one stays at index 0 and the web layer is at
    // index 1.
    const TRkPtr<CDbLayer> web = LayerAt(*read.document, 1);
    ASSERT_EQ(ElementCount(*web->GetCel(0)), 2);
    // Index 0 is the top: the bitmap at 7, 7 comes from the layer read last and pushes the earlier
    // bitmap to index 1.
    ExpectPixelsOf(ElementOf(*web, 0, 0).Get(), second.cels[0].elements[0]);
    ExpectPixelsOf(ElementOf(*web, 0, 1).Get(), first.cels[0].elements[0]);
}

TEST(LayerFixUp, HiddenWebLayerHidesTheRootsWebLayer) {
    FixtureLayer web;
    web.web = true;
    web.celPerFrame = true;
    // Shown in frame 0 and hidden in frame 1: this mix must already give state 2 below.
    web.cels = {CelWith({}, true), CelWith({}, false)};
    CReadFile read(FileOf(OneLayer(web, 2)));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbRootElem> root = read.document->GetRoot();
    ASSERT_EQ(root->GetLayerCount(), 2) << "no normal layer read: the default one stays";
    EXPECT_EQ(root->GetLayerAt(1)->GetVisibilityState(), 2);
}

TEST(LayerFixUp, WithoutTheLayersBitOnlyTheDefaultLayersRemain) {
    FixtureLayer a;
    a.name = u"A";
    a.cels = {CelWith({FixtureElement::Bitmap(0, 0, 2, 2, Opaque)})};
    const auto file = FileOf(OneLayer(a));
    // Clears just the layers bit. The file still holds layer A with its bitmap, so anything of it
    // in the root would show that the bit was ignored.
    CReadFile read(file, CDbFileReader::kReadForHosts & ~CDbFileReader::kReadLayers);
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbRootElem> root = read.document->GetRoot();
    // The default normal layer and the web layer, both empty; skipping the layers is not an error.
    ASSERT_EQ(root->GetLayerCount(), 2);
    EXPECT_EQ(root->GetLayerAt(0)->GetKind(), CDbLayer::kNormalLayer);
    EXPECT_EQ(ElementCount(*root->GetLayerAt(0)->GetCel(0)), 0);
    EXPECT_EQ(ElementCount(*root->GetLayerAt(1)->GetCel(0)), 0);
}

}  // namespace
