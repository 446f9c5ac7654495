/*
 * Each test builds a small document from Fixture values, writes it with FileOf, and reads it back
 * through CReadFile, which gives a result code and, on success, the document. The tests then check
 * instances, masters, hotspots and slices in that document by their getters, by bounds, or by
 * comparing drawn pixels with a bitmap placed by hand. The small builders at the top supply the
 * layers, cels, masters and matrices, so a test sets just the items it is about. Malformed blocks,
 * circles of masters and chains at the nesting limit cover the reader's failure paths and bounds.
 */
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "appearance/effect_registry.h"
#include "document/look/effect_vector.h"
#include "framework/containers/vector.h"
#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/export_options_holder.h"
#include "document/hotspot.h"
#include "document/master.h"
#include "document/slice.h"
#include "framework/containers/unique_name.h"
#include "framework/geometry/matrix.h"
#include "framework/streams/resources.h"
#include "geometry/contour.h"
#include "reader/document_read_support.h"

namespace {

// Packs full alpha, x times 32 in the red byte, y times 32 in the green byte and a fixed blue, so
// neighbouring pixels differ and a shifted drawing shows. Pixel (3, 1) gives 0xFF602017. Red
// repeats from x = 8, where 256 spills into the alpha bits that are set already; a y of 8 or more
// would spill into red, so keep bitmaps using this lower than 9 rows.
uint32_t Opaque(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8 | 0x17; }

// The layer gets exactly one cel, which is why the tests look for its elements in GetCel(0). The
// web flag marks it as the layer that WebLayer is meant to find.
FixtureLayer LayerWith(std::vector<FixtureElement> elements, bool web = false) {
    FixtureLayer layer;
    layer.web = web;
    layer.cels.push_back(FixtureCel{std::move(elements), false, std::nullopt});
    return layer;
}

// Writes a document of one normal layer and reads it at once, in the constructor of CReadFile.
// Callers must look at code before they use document, since a failed read leaves no document.
// Masters that an instance refers to have to be passed here, or the instance reads back unbound.
CReadFile ReadCel(std::vector<FixtureElement> elements, std::vector<FixtureMaster> masters = {}) {
    FixtureDocument document;
    document.layers = {LayerWith(std::move(elements))};
    document.masters = std::move(masters);
    return CReadFile(FileOf(document));
}

// Like ReadCel, but the one stored layer is the web layer, so its elements are found through
// WebLayer or WebSlices instead of a fixed index.
CReadFile ReadWeb(std::vector<FixtureElement> elements) {
    FixtureDocument document;
    document.layers = {LayerWith(std::move(elements), true)};
    return CReadFile(FileOf(document));
}

// The count is checked with EXPECT because the fatal ASSERT macros need a function returning void.
// On a wrong count the test is marked failed and still goes on with the first child.
TRkPtr<CDbElement> Only(const CReadFile& read) {
    const TRkPtr<CDbCel> cel = LayerAt(*read.document, 0)->GetCel(0);
    EXPECT_EQ(ElementCount(*cel), 1);
    return cel->GetChildAt(0);
}

// Asks the root for the web layer's index instead of assuming a place, because the order of layers
// in the document read is not the fixture's business.
TRkPtr<CDbLayer> WebLayer(const CDbDatabase& document) {
    const TRkPtr<CDbRootElem> root = document.GetRoot();
    return root->GetLayerAt(root->GetWebLayerIndex());
}

// The cast gives null when the child is some other kind of element, so callers assert the result
// before using it.
TRkPtr<CDbAlias> InstanceAt(const CDbDatabase& document, int32_t index) {
    return RkCast<CDbAlias>(LayerAt(document, 0)->GetCel(0)->GetChildAt(index));
}

// Fills the two items an instance block cannot do without: the master id and the matrix. The nine
// entries run row by row with the move in the last row, so tx and ty are entries 6 and 7 and come
// back as m20 and m21.
FixtureInstance InstanceOf(uint32_t masterId, double tx = 0, double ty = 0) {
    FixtureInstance instance;
    instance.masterId = masterId;
    instance.matrix = std::array<double, 9>{1, 0, 0, 0, 1, 0, tx, ty, 1};
    return instance;
}

// A master of the master list holding the elements in its one layer.
FixtureMaster MasterOf(uint32_t id, std::vector<FixtureElement> elements) {
    FixtureMaster master;
    master.id = id;
    // The name is just the last decimal digit of the id: 0x51 is 81 and gives "m1". Ids 1 and 11
    // therefore share a name, which does no harm here because instances refer to masters by id.
    master.name = u"m" + std::u16string(1, char16_t(u'0' + id % 10));
    master.layers = {LayerWith(std::move(elements))};
    return master;
}

// A null string becomes the visible text "(null)", so expected values can tell an absent string
// from an empty one and a comparison never dereferences null.
std::u16string TextOf(const TRkPtr<CRkString>& text) {
    return text ? std::u16string(text->GetText(), size_t(text->GetLength())) : u"(null)";
}

// The instance's drawing: every pixel of want's rectangle as the bitmap
// want placed by hand, and the drawing no larger.
void ExpectDrawnAs(CDbAlias& instance, const FixtureElement& want) {
    const TRkPtr<CDbImage> image = instance.RenderMaskedImage(nullptr, 0, nullptr, false);
    // An unbound instance renders no image, so this stops before the pixels are touched. A failed
    // ASSERT leaves just this helper; the calling test carries on after it.
    ASSERT_TRUE(image);
    ExpectPixelsOf(image.Get(), want);
}

// The fixture stores nothing but the master id and an identity matrix, so each value checked below
// is what the reader supplies for an absent item.
TEST(InstanceBlock, OnlyTheRequiredItemsGiveTheDefaults) {
    CReadFile read = ReadCel({FixtureElement::Instance(InstanceOf(0x51))});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(Only(read));
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->GetMasterName(), GetUniqueName(0x51)) << "the stored id itself";
    EXPECT_FALSE(instance->GetBoundMaster()) << "no master 0x51 in the document";
    EXPECT_EQ(instance->FrameToCopy(0), -1) << "an unbound instance draws nothing";
    EXPECT_FALSE(instance->GetSliceName()) << "no link name";
    EXPECT_TRUE(instance->IsVisible());
    EXPECT_EQ(instance->GetOpacity(), 255);
    EXPECT_EQ(instance->GetBlendMode(), 0);
    EXPECT_EQ(instance->GetVarXformMode(), 1);
    // The variables start at values other than the expected ones, so an output that
    // GetInstanceSettings leaves unwritten fails its check instead of passing by luck.
    int32_t span = 0, rotation = -1;
    FPoint offset = {9, 9};
    double scale = 0;
    uint8_t start = 0, end = 0;
    instance->GetInstanceSettings(&span, &offset, &rotation, &scale, &start, &end);
    EXPECT_EQ(span, 5);
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.y, 0.0f);
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(scale, 100.0);
    EXPECT_EQ(start, 255);
    EXPECT_EQ(end, 255);
    EXPECT_FALSE(instance->GetButtonText());
    EXPECT_FALSE(instance->GetSliceFileName());
    // Started at 9 for the same reason: 0 must come from the call. An isSet of 0 says that no flag
    // was stored, which a value of 0 alone could not tell.
    uint8_t isSet = 9, value = 9;
    instance->GetExclusiveFlag(&isSet, &value);
    EXPECT_EQ(isSet, 0);
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(instance->GetDictionary());
    EXPECT_EQ(instance->GetDictionary()->GetCount(), 0);
    EXPECT_FALSE(instance->GetName());
    CMatrix3x3 transform;
    instance->GetTransform(transform);
    EXPECT_TRUE(transform.IsIdentity());
}

// The stored values are chosen to read back differently from the defaults of the test above, for
// example a count of 9 against 5 and a mode of 0 against 1. An item the reader skipped would show
// up as its default.
TEST(InstanceBlock, EveryItemReadsBack) {
    FixtureInstance stored = InstanceOf(0x51, 7, -3);
    (*stored.matrix)[0] = 2;
    stored.varXformMode = 0;
    stored.visible = false;
    // 0x105 is 261, too large for one byte, so the result shows whether the higher bits are cut
    // off or the value is clamped.
    stored.blendMode = 0x105;
    stored.opacity = 500;
    stored.name = u"star";
    stored.count = 9;
    stored.offsetX = 12.5;
    stored.offsetY = -4;
    stored.rotation = 90;
    stored.scale = 37.25;
    // The opacities are stored in thousandths and read into the range 0 to 255. One value falls
    // exactly on a half and the other just above one, so truncation would give 127 and 0 and fail
    // both checks.
    stored.startOpacity = 500;
    stored.endOpacity = 2;
    // The order matters: the entries come back as button text, first, second and third text, and
    // slice file name, in that order. Five different strings reveal any two that are swapped.
    stored.texts = {u"button", u"first", u"second", u"third", u"file"};
    // False is stored on purpose. It must read back as set with value 0, unlike an absent flag,
    // which is not set and also has value 0.
    stored.exclusive = false;
    CReadFile read = ReadCel({FixtureElement::Instance(stored)});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(Only(read));
    ASSERT_TRUE(instance);
    EXPECT_FALSE(instance->IsVisible());
    EXPECT_EQ(instance->GetBlendMode(), 5) << "the low 8 bits";
    EXPECT_EQ(instance->GetOpacity(), 128) << "0.5 x 255 = 127.5, away from zero";
    EXPECT_EQ(instance->GetVarXformMode(), 0);
    EXPECT_EQ(TextOf(instance->GetName()), u"star");
    CMatrix3x3 transform;
    instance->GetTransform(transform);
    EXPECT_EQ(transform.m00, 2.0);
    EXPECT_EQ(transform.m20, 7.0);
    EXPECT_EQ(transform.m21, -3.0);
    int32_t span = 0, rotation = 0;
    FPoint offset;
    double scale = 0;
    uint8_t start = 0, end = 0;
    instance->GetInstanceSettings(&span, &offset, &rotation, &scale, &start, &end);
    EXPECT_EQ(span, 9);
    EXPECT_EQ(offset.x, 12.5f);
    EXPECT_EQ(offset.y, -4.0f);
    EXPECT_EQ(rotation, 90);
    EXPECT_EQ(scale, 37.25);
    EXPECT_EQ(start, 128) << "500 thousandths: 127.5 rounds up";
    EXPECT_EQ(end, 1) << "2 thousandths: 0.51 rounds to 1";
    EXPECT_EQ(TextOf(instance->GetButtonText()), u"button");
    EXPECT_EQ(TextOf(instance->GetFirstText()), u"first");
    EXPECT_EQ(TextOf(instance->GetSecondText()), u"second");
    EXPECT_EQ(TextOf(instance->GetThirdText()), u"third");
    EXPECT_EQ(TextOf(instance->GetSliceFileName()), u"file");
    uint8_t isSet = 0, value = 9;
    instance->GetExclusiveFlag(&isSet, &value);
    EXPECT_EQ(isSet, 1) << "a stored false is still given";
    EXPECT_EQ(value, 0);
}

// An instance's own effect list is read like any element's.
TEST(InstanceBlock, ItsEffectListIsRead) {
    // The creators are registered in the vector before it is handed over, and handed over before
    // the read that has to build the effect. They are set through a static call, so they are not
    // tied to this test's locals.
    TRkPtr<IVector> creators = CVector::CreateEmpty();
    UDbEffects::RegisterEngineCreators(*creators);
    UDbEffects::SetEngineCreators(creators);
    FixtureInstance stored = InstanceOf(0x51);
    FixtureEffectList list;
    list.internalName = u"il_Instance";
    list.effects = {FixtureEffect{"EPDv", {{u"EffectZelID", u"{dd54adc0-a279-11d3-b92a000502f3fdbe}"},
                                            {u"EffectIsVisible", u"true"}}}};
    stored.effects = list;
    CReadFile read = ReadCel({FixtureElement::Instance(stored)});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(Only(read));
    ASSERT_TRUE(instance);
    const TRkPtr<CDbEffectVector> effects = instance->GetEffects();
    ASSERT_TRUE(effects);
    EXPECT_EQ(TextOf(effects->GetInternalName()), u"il_Instance");
    EXPECT_EQ(effects->GetCount(), 1);
    // Passing null takes the creators out again, so tests that run later in the same process do
    // not find this test's vector.
    UDbEffects::SetEngineCreators(nullptr);
}

// A count is never read as less than one: 0 and -7 both come back as 1. The stored 2 is the first
// value above the floor and must pass unchanged.
TEST(InstanceBlock, CountsBelowTwoBecomeOne) {
    constexpr struct { int32_t stored, want; } kCases[] = {{0, 1}, {1, 1}, {-7, 1}, {2, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        FixtureInstance stored = InstanceOf(3);
        stored.count = c.stored;
        CReadFile read = ReadCel({FixtureElement::Instance(stored)});
        ASSERT_EQ(read.code, 0u);
        int32_t span = 0;
        // Just the count matters here, so null goes in for the other outputs, and
        // GetInstanceSettings has to accept that.
        RkCast<CDbAlias>(Only(read))->GetInstanceSettings(&span, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(span, c.want);
    }
}

// Two kinds of id are treated differently. A link id is exchanged for a fresh name once per
// reading, so equal ids stay equal within one document; a master id keeps its own name, because
// the instance finds its master by it.
TEST(InstanceBlock, LinkNamesAreFreshPerDocumentAndMasterNamesKept) {
    FixtureInstance a = InstanceOf(0x40), b = InstanceOf(0x40), c = InstanceOf(0x41), zero = InstanceOf(0x41);
    // Two instances share a link id, the third has the next id, and the last has 0. This gives one
    // pair that must match, one that must differ and the id that is not exchanged.
    a.linkId = b.linkId = 0x1234;
    c.linkId = 0x1235;
    zero.linkId = 0;
    CReadFile read = ReadCel({FixtureElement::Instance(a), FixtureElement::Instance(b), FixtureElement::Instance(c),
                              FixtureElement::Instance(zero)});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbAlias> first = InstanceAt(*read.document, 0), second = InstanceAt(*read.document, 1);
    const TRkPtr<CDbAlias> third = InstanceAt(*read.document, 2), fourth = InstanceAt(*read.document, 3);
    ASSERT_TRUE(first && second && third && fourth);
    EXPECT_EQ(first->GetSliceName(), second->GetSliceName()) << "one stored name, one fresh name";
    EXPECT_NE(first->GetSliceName(), GetUniqueName(0x1234));
    EXPECT_NE(third->GetSliceName(), first->GetSliceName());
    EXPECT_NE(third->GetSliceName(), GetUniqueName(0x1235));
    EXPECT_EQ(fourth->GetSliceName(), GetUniqueName(0)) << "id 0 passes unchanged";
    EXPECT_EQ(first->GetMasterName(), GetUniqueName(0x40));
    EXPECT_EQ(third->GetMasterName(), GetUniqueName(0x41));
    // A second reading of the same file makes other fresh names.
    CReadFile again = ReadCel({FixtureElement::Instance(a)});
    ASSERT_EQ(again.code, 0u);
    // The first document is still held while the second is read, so the two fresh names exist side
    // by side and can be compared.
    EXPECT_NE(InstanceAt(*again.document, 0)->GetSliceName(), first->GetSliceName());
}

// An instance draws its master's content through its transform: the same
// pixels, moved, as a bitmap placed there by hand.
TEST(InstanceDrawing, DrawsTheMasterMovedByItsTransform) {
    // The bitmap does not sit at the origin, so a drawing that ignored its own position would
    // show. The move by (-1, -2) brings it exactly to (0, 0).
    const auto content = FixtureElement::Bitmap(1, 2, 3, 2, Opaque);
    constexpr struct { double tx, ty; } kMoves[] = {{0, 0}, {10, 5}, {-1, -2}, {300, 7}};
    for (const auto& move : kMoves) {
        SCOPED_TRACE(std::to_string(move.tx) + ", " + std::to_string(move.ty));
        // For a transform that only moves, both modes must give the same pixels; the expected
        // bitmap does not depend on the mode.
        for (int32_t mode : {0, 1}) {
            SCOPED_TRACE(mode);
            FixtureInstance stored = InstanceOf(0x90, move.tx, move.ty);
            stored.varXformMode = mode;
            CReadFile read = ReadCel({FixtureElement::Instance(stored)}, {MasterOf(0x90, {content})});
            ASSERT_EQ(read.code, 0u);
            const TRkPtr<CDbAlias> instance = InstanceAt(*read.document, 0);
            ASSERT_TRUE(instance);
            ASSERT_TRUE(instance->GetBoundMaster());
            EXPECT_EQ(instance->GetBoundMaster()->GetUniqueName(), GetUniqueName(0x90));
            auto want = content;
            // The moves are whole numbers, so the cast loses nothing. With the move (10, 5) the
            // bitmap at (1, 2) is expected at (11, 7).
            want.left += int32_t(move.tx);
            want.top += int32_t(move.ty);
            ExpectDrawnAs(*instance, want);
        }
    }
}

TEST(InstanceDrawing, NestedInstancesDrawThroughBothTransforms) {
    // Master 0x91 holds an instance of 0x92 moved by (4, 0); the document
    // places 0x91 at (0, 10). Listed outer first, so binding must take the
    // inner master first for the outer one to see its content.
    const auto inner = FixtureElement::Bitmap(0, 0, 2, 2, Opaque);
    CReadFile read = ReadCel({FixtureElement::Instance(InstanceOf(0x91, 0, 10))},
                             {MasterOf(0x91, {FixtureElement::Instance(InstanceOf(0x92, 4, 0))}),
                              MasterOf(0x92, {inner})});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbAlias> instance = InstanceAt(*read.document, 0);
    ASSERT_TRUE(instance && instance->GetBoundMaster());
    // The two moves add up: 0 + 4 across from the inner instance and 0 + 10 down from the outer
    // one, so the bitmap lands at (4, 10). Dropping either transform leaves one coordinate at 0.
    auto want = inner;
    want.left = 4;
    want.top = 10;
    ExpectDrawnAs(*instance, want);
    EXPECT_EQ(read.document->GetChangedMasters().GetCount(), 0) << "every instance is bound already";
}

// Neither an id that no master has (0x93 beside a master 0x94) nor the id 0 is an error. The read
// succeeds, and the instance stays without a master, gives no frame and renders no image.
TEST(InstanceDrawing, AMissingMasterLeavesTheInstanceUnbound) {
    CReadFile read = ReadCel({FixtureElement::Instance(InstanceOf(0x93)), FixtureElement::Instance(InstanceOf(0))},
                             {MasterOf(0x94, {FixtureElement::Bitmap(0, 0, 1, 1, Opaque)})});
    ASSERT_EQ(read.code, 0u);
    for (int32_t i = 0; i < 2; ++i) {
        const TRkPtr<CDbAlias> instance = InstanceAt(*read.document, i);
        ASSERT_TRUE(instance);
        EXPECT_FALSE(instance->GetBoundMaster());
        EXPECT_EQ(instance->FrameToCopy(0), -1);
        EXPECT_FALSE(instance->RenderMaskedImage(nullptr, 0, nullptr, false));
    }
}

// Masters that hold instances of themselves, directly or through each
// other, read fine; every instance that would close the circle stays
// unbound, so binding, bounds and drawing end. Masters outside the circle
// still draw.
TEST(InstanceCycles, NoInstanceBindsInACircle) {
    const auto plain = FixtureElement::Bitmap(0, 0, 2, 1, Opaque);
    // The loop below relies on a layout that a new case must keep: the first element leads into
    // the circle, the second is an instance of master 9, and master 9 holds the plain bitmap and
    // lies outside the circle.
    struct Case {
        const char* why;
        std::vector<FixtureElement> elements;
        std::vector<FixtureMaster> masters;
    };
    // An inline master is stored in the cel itself and reads back as an instance there, so element
    // 0 can be checked with InstanceAt like the others. Its content is an instance of its own id,
    // 7.
    auto selfInline = FixtureElement::InlineMaster({FixtureElement::Instance(InstanceOf(7))}, 7);
    const Case kCases[] = {
        {"an inline master holding itself", {selfInline, FixtureElement::Instance(InstanceOf(9))},
         {MasterOf(9, {plain})}},
        {"a listed master holding itself",
         {FixtureElement::Instance(InstanceOf(7)), FixtureElement::Instance(InstanceOf(9))},
         {MasterOf(7, {plain, FixtureElement::Instance(InstanceOf(7))}), MasterOf(9, {plain})}},
        {"two masters holding each other",
         {FixtureElement::Instance(InstanceOf(7)), FixtureElement::Instance(InstanceOf(9))},
         {MasterOf(7, {FixtureElement::Instance(InstanceOf(8))}), MasterOf(8, {FixtureElement::Instance(InstanceOf(7))}),
          MasterOf(9, {plain})}},
        {"a circle of three behind a plain master",
         {FixtureElement::Instance(InstanceOf(7)), FixtureElement::Instance(InstanceOf(9))},
         {MasterOf(7, {FixtureElement::Instance(InstanceOf(6))}), MasterOf(6, {FixtureElement::Instance(InstanceOf(5))}),
          MasterOf(5, {FixtureElement::Instance(InstanceOf(7))}), MasterOf(9, {plain})}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        CReadFile read = ReadCel(c.elements, c.masters);
        ASSERT_EQ(read.code, 0u);
        // Within the circle (every master but 9): no instance is bound.
        const TRkPtr<IVector> masters = read.document->GetRoot()->GetMasters();
        for (int32_t i = 0; i < masters->GetCount(); ++i) {
            const TRkPtr<CDbMaster> master = RkCast<CDbMaster>(masters->GetAt(i));
            // The callback captures nothing, so the count of bound instances reaches it through
            // the context pointer. A fresh counter is made for each master, which keeps one
            // master's result out of the next.
            struct Walk {
                int32_t bound = 0;
            } walk;
            master->ForEachElement(
                [](TRkPtr<CDbElement> element, uint8_t*, void* context) {
                    if (const auto instance = RkCast<CDbAlias>(element); instance && instance->GetBoundMaster())
                        ++static_cast<Walk*>(context)->bound;
                    return element;
                },
                &walk, false);
            if (CUniqueName::GetId(master->GetUniqueName().Get()) != 9) {
                EXPECT_EQ(walk.bound, 0) << "master " << CUniqueName::GetId(master->GetUniqueName().Get());
            }
        }
        const TRkPtr<CDbAlias> cyclic = InstanceAt(*read.document, 0);
        ASSERT_TRUE(cyclic);
        // The document's own instance stays unbound too, although it only leads into the circle.
        // In the second case this holds even though master 7 also has a bitmap that could be
        // drawn.
        EXPECT_FALSE(cyclic->GetBoundMaster());
        FRect bounds;
        // The bounds are not compared with anything. What counts is that the call returns, since
        // measuring in a circle would not end.
        cyclic->GetBounds(CDbElement::kEffectBounds, bounds);
        EXPECT_FALSE(cyclic->RenderMaskedImage(nullptr, 0, nullptr, false));
        // Outside it the document draws as usual.
        const TRkPtr<CDbAlias> outside = InstanceAt(*read.document, 1);
        ASSERT_TRUE(outside && outside->GetBoundMaster());
        ExpectDrawnAs(*outside, plain);
        EXPECT_EQ(read.document->GetChangedMasters().GetCount(), 0);
        // Also called just to see it return: passing changes on from master to master would run
        // forever along a bound circle.
        read.document->PropagateMasterChanges(1);
    }
}

// The arguments are the four sides, not an origin and a size. Everything else stays absent, which
// makes the result a plain hotspot until a test adds an item that belongs to slices.
FixtureHotspot Rect(double left, double top, double right, double bottom) {
    FixtureHotspot hotspot;
    hotspot.left = left;
    hotspot.top = top;
    hotspot.right = right;
    hotspot.bottom = bottom;
    return hotspot;
}

// Gives null when the read fails or the element is no hotspot. A slice passes as well, since it is
// a kind of CDbURL, and callers cast further when they need one. The document goes away on return,
// so the caller's pointer is what keeps the element.
TRkPtr<CDbURL> ReadOneHotspot(const FixtureHotspot& stored, uint32_t* code = nullptr) {
    CReadFile read = ReadCel({FixtureElement::Hotspot(stored)});
    if (code)
        *code = read.code;
    if (read.code != 0)
        return nullptr;
    return RkCast<CDbURL>(Only(read));
}

TEST(HotspotBlock, AHotspotReadsBackItsValues) {
    FixtureHotspot stored = Rect(1.5, 2.25, 10.2, 7.0);
    stored.link1 = u"http://one";
    stored.link2 = u"target";
    stored.link3 = u"alt text";
    // The alpha of 0x80 differs from the opaque default, so a reader that forced the colour to be
    // opaque would fail.
    stored.outlineColor = 0x80112233u;
    stored.name = u"spot";
    // A plain hotspot has two name items in its block, and GetName must answer with the other one,
    // "spot". This text is expected nowhere.
    stored.storedName = u"discarded";
    const TRkPtr<CDbURL> hotspot = ReadOneHotspot(stored);
    ASSERT_TRUE(hotspot);
    EXPECT_FALSE(hotspot->IsSlice());
    // Rounded outwards: floor 1.5 = 1, ceil 10.2 = 11; floor 2.25 = 2.
    FRect bounds;
    hotspot->GetBounds(0, bounds);
    EXPECT_EQ(bounds.left, 1.0f);
    EXPECT_EQ(bounds.top, 2.0f);
    EXPECT_EQ(bounds.right, 11.0f);
    EXPECT_EQ(bounds.bottom, 7.0f);
    // "INMs", "A2Ts", "ALTs" are the first, second and third texts.
    EXPECT_EQ(TextOf(hotspot->GetFirstText()), u"http://one");
    EXPECT_EQ(TextOf(hotspot->GetSecondText()), u"target");
    EXPECT_EQ(TextOf(hotspot->GetThirdText()), u"alt text");
    EXPECT_EQ(hotspot->GetColor(), 0x80112233u);
    EXPECT_EQ(hotspot->GetShape(), CDbURL::kRectangle);
    EXPECT_EQ(TextOf(hotspot->GetName()), u"spot");
    ASSERT_TRUE(hotspot->GetDictionary());
    EXPECT_EQ(hotspot->GetDictionary()->GetCount(), 0);
    // Without "FCLi" the outline colour is opaque black.
    const TRkPtr<CDbURL> plain = ReadOneHotspot(Rect(0, 0, 4, 4));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetColor(), 0xFF000000u);
    EXPECT_FALSE(plain->GetFirstText());
    EXPECT_FALSE(plain->GetName());
}

// The box around these points is (2, 2) to (12, 9). It does not overlap the sampled square, so the
// bounds alone tell which contour the reader took.
FixtureBezierContour Triangle() {
    FixtureBezierContour contour;
    contour.closed = true;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{2, 2}, {12, 2}, {2, 9}}) {
        FixtureBezierPoint point;
        point.x = x;
        point.y = y;
        contour.points.push_back(point);
    }
    return contour;
}

// The second kind of contour, placed at 20 to 30 on both axes, well apart from the triangle.
FixtureSampledContour SampledSquare() {
    FixtureSampledContour contour;
    contour.closed = true;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{20, 20}, {30, 20}, {30, 30}, {20, 30}}) {
        FixtureSampledPoint point;
        point.x = x;
        point.y = y;
        contour.points.push_back(point);
    }
    return contour;
}

TEST(HotspotBlock, ShapeKindsAndPolygons) {
    // The stored shape is 0 for a rectangle, 1 for an ellipse and 2 for a polygon. Kind and
    // contour have to agree: kind 2 without a contour falls back to a rectangle, and a contour
    // under kind 0 is ignored.
    struct Case {
        const char* why;
        int32_t shape;
        bool bezier, sampled;
        int32_t wantShape;
        FRect wantBounds;  // of the polygon, for a polygon
    };
    const Case kCases[] = {
        {"a polygon without a contour is a rectangle", 2, false, false, CDbURL::kRectangle, {}},
        {"the bezier contour", 2, true, false, CDbURL::kPolygon, {2, 2, 12, 9}},
        {"the sampled contour", 2, false, true, CDbURL::kPolygon, {20, 20, 30, 30}},
        {"the bezier contour wins over the sampled one", 2, true, true, CDbURL::kPolygon, {2, 2, 12, 9}},
        {"a contour without the polygon kind is not used", 0, true, false, CDbURL::kRectangle, {}},
        {"an ellipse", 1, false, false, CDbURL::kEllipse, {}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // The frame is larger than either contour, so polygon bounds that were taken from the four
        // sides would read 0 to 40 and fail.
        FixtureHotspot stored = Rect(0, 0, 40, 40);
        stored.shape = c.shape;
        if (c.bezier)
            stored.bezierPolygon = Triangle();
        if (c.sampled)
            stored.sampledPolygon = SampledSquare();
        const TRkPtr<CDbURL> hotspot = ReadOneHotspot(stored);
        ASSERT_TRUE(hotspot);
        EXPECT_EQ(hotspot->GetShape(), c.wantShape);
        // The other shapes have no polygon and leave wantBounds empty, so the loop must move on
        // before the bounds are compared.
        if (c.wantShape != CDbURL::kPolygon) {
            EXPECT_FALSE(hotspot->GetPolygon());
            continue;
        }
        ASSERT_TRUE(hotspot->GetPolygon());
        FRect bounds;
        hotspot->GetBounds(0, bounds);
        EXPECT_EQ(bounds.left, c.wantBounds.left);
        EXPECT_EQ(bounds.top, c.wantBounds.top);
        EXPECT_EQ(bounds.right, c.wantBounds.right);
        EXPECT_EQ(bounds.bottom, c.wantBounds.bottom);
    }
}

// Each item only a slice has makes the block a slice.
TEST(SliceBlock, EachSliceItemMakesASlice) {
    // Each entry sets a single item on an otherwise plain hotspot. Being present is what counts,
    // not the value: a slice kind of 0 makes a slice as well.
    const std::function<void(FixtureHotspot&)> kMakers[] = {
        [](FixtureHotspot& h) { h.sliceKind = 0; }, [](FixtureHotspot& h) { h.text1 = u"a.gif"; },
        [](FixtureHotspot& h) { h.text2 = u"<b>"; },  [](FixtureHotspot& h) { h.text3 = u"td"; },
        [](FixtureHotspot& h) { h.role = 4; },
        [](FixtureHotspot& h) { h.exportItems = [](CObjectStreamWriter& out) { out.Int("FMTi", 1); }; }};
    for (size_t i = 0; i < std::size(kMakers); ++i) {
        SCOPED_TRACE(i);
        FixtureHotspot stored = Rect(1, 1, 5, 5);
        kMakers[i](stored);
        const TRkPtr<CDbURL> hotspot = ReadOneHotspot(stored);
        ASSERT_TRUE(hotspot);
        EXPECT_TRUE(hotspot->IsSlice());
    }
    // The opposite case: the marks and the stored name may stand in the block of a plain hotspot,
    // so they must not turn it into a slice.
    FixtureHotspot marked = Rect(1, 1, 5, 5);
    marked.startMark = 1;
    marked.endMark = 1;
    marked.storedName = u"n";
    const TRkPtr<CDbURL> hotspot = ReadOneHotspot(marked);
    ASSERT_TRUE(hotspot);
    EXPECT_FALSE(hotspot->IsSlice()) << "the marks and UNMs alone make no slice";
}

TEST(SliceBlock, ARectangleAndARoleGiveAFreshlyNamedSliceWithTheDocumentsSettings) {
    FixtureHotspot stored = Rect(1.5, 2.5, 10.25, 7);
    stored.role = 1;
    const TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(ReadOneHotspot(stored));
    ASSERT_TRUE(slice);
    // Not rounded outwards as a hotspot's: setting the shape rounds origin
    // and size half away from zero, (1.5, 2.5) to (2, 3), 8.75 x 4.5 to
    // 9 x 5.
    FRect bounds;
    slice->GetBounds(0, bounds);
    // The far sides follow from the rounded origin and size: 2 + 9 = 11 and 3 + 5 = 8. Rounding
    // outwards as for a hotspot would give 1, 2, 11 and 7, so three of the four checks tell the
    // two ways apart.
    EXPECT_EQ(bounds.left, 2.0f);
    EXPECT_EQ(bounds.top, 3.0f);
    EXPECT_EQ(bounds.right, 11.0f);
    EXPECT_EQ(bounds.bottom, 8.0f);
    const uint32_t id = CUniqueName::GetId(slice->GetUniqueName().Get());
    // 0 and 0xFFFFFFFF are the ids that the exchange of names lets through unchanged, so a fresh
    // name must have neither.
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, 0xFFFFFFFFu);
    for (int32_t slot = 0; slot < CDbSliceURL::kSlotCount; ++slot)
        EXPECT_TRUE(slice->UsesDocumentSettings(slot));
    EXPECT_FALSE(slice->HasOwnSettings());
    EXPECT_FALSE(slice->GetText1());
    EXPECT_FALSE(slice->GetText2());
    ASSERT_TRUE(slice->GetText3()) << "an absent TDTs is the empty string";
    EXPECT_EQ(slice->GetText3()->GetLength(), 0);
    EXPECT_EQ(slice->GetIntValue(), 0);
    EXPECT_EQ(slice->GetColor(), 0xFF000000u);
}

TEST(SliceBlock, TextsAndKind) {
    // The first text is the file name. It moves to the second text only when the kind is 3, at
    // least one mark is given and no second text is stored; the rows change one of these
    // conditions at a time. In the expected texts "(null)" stands for a missing string, as TextOf
    // writes it.
    struct Case {
        const char* why;
        int32_t kind;
        bool start, end;
        std::optional<std::u16string> text2;
        std::u16string want1, want2;
        int32_t wantKind;
    };
    const Case kCases[] = {
        {"kind 3 marked at its start without a second text moves the file name", 3, true, false, std::nullopt,
         u"(null)", u"file", 3},
        {"the end mark does the same", 3, false, true, std::nullopt, u"(null)", u"file", 3},
        {"a second text of its own stays", 3, true, false, u"html", u"file", u"html", 3},
        {"unmarked kind 3 keeps the file name", 3, false, false, std::nullopt, u"file", u"(null)", 3},
        {"another kind keeps the file name", 2, true, true, std::nullopt, u"file", u"(null)", 2},
        {"kind 1 is stored as 0", 1, false, false, std::nullopt, u"file", u"(null)", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        FixtureHotspot stored = Rect(0, 0, 8, 8);
        stored.sliceKind = c.kind;
        stored.text1 = u"file";
        stored.text2 = c.text2;
        stored.text3 = u"cell";
        if (c.start)
            stored.startMark = 0x55;
        if (c.end)
            stored.endMark = 0x66;
        const TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(ReadOneHotspot(stored));
        ASSERT_TRUE(slice);
        EXPECT_EQ(TextOf(slice->GetText1()), c.want1);
        EXPECT_EQ(TextOf(slice->GetText2()), c.want2);
        EXPECT_EQ(TextOf(slice->GetText3()), u"cell");
        // The kind comes back as stored except for 1, which the last row expects as 0.
        EXPECT_EQ(slice->GetIntValue(), c.wantKind);
    }
}

// A slice has several slots for settings, but the block carries one set. It goes to slot 0, which
// then stops using the document's settings, while the remaining slots go on using them.
TEST(SliceBlock, OwnExportSettingsGoToTheFirstSlot) {
    FixtureHotspot stored = Rect(0, 0, 8, 8);
    stored.exportItems = [](CObjectStreamWriter& out) { out.Int("FMTi", 1); };
    const TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(ReadOneHotspot(stored));
    ASSERT_TRUE(slice);
    EXPECT_FALSE(slice->UsesDocumentSettings(0));
    const TRkPtr<CDbExportOptionsHolder> holder = slice->GetExportOptionsHolder(0);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->GetOptionsPtr()->format, 1) << "JPEG, as stored";
    for (int32_t slot = 1; slot < CDbSliceURL::kSlotCount; ++slot)
        EXPECT_TRUE(slice->UsesDocumentSettings(slot)) << slot;
}

// A hotspot's image is its shape filled in its colour: an integer rectangle
// covers its pixels exactly.
TEST(HotspotDrawing, TheImageIsTheRectangleInTheHotspotsColour) {
    // A role of 0 is enough to turn the same block into a slice, and both kinds must give the same
    // image.
    for (bool slice : {false, true}) {
        SCOPED_TRACE(slice);
        FixtureHotspot stored = Rect(2, 3, 6, 5);
        stored.outlineColor = 0xFF336699u;
        if (slice)
            stored.role = 0;
        const TRkPtr<CDbURL> hotspot = ReadOneHotspot(stored);
        ASSERT_TRUE(hotspot);
        const TRkPtr<CDbImage> image = hotspot->RenderImage(nullptr, 0, nullptr);
        ASSERT_TRUE(image);
        const IRect bounds = image->GetPixelBounds();
        for (int32_t y = bounds.top; y < bounds.bottom; ++y)
            for (int32_t x = bounds.left; x < bounds.right; ++x) {
                // The right and bottom sides are exclusive: the rectangle (2, 3) to (6, 5) covers
                // x 2 to 5 and y 3 to 4, eight pixels. The image may be larger than that, but any
                // pixel outside must have alpha 0.
                const bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
                if (inside)
                    EXPECT_EQ(image->GetPixel(x, y), 0xFF336699u) << x << ", " << y;
                else
                    EXPECT_EQ(image->GetPixel(x, y) >> 24, 0u) << x << ", " << y;
            }
        // The loop visits only pixels the image has, so an image that is too small, or empty,
        // would pass it. These four checks make sure that the whole rectangle was visited.
        EXPECT_LE(bounds.left, 2);
        EXPECT_LE(bounds.top, 3);
        EXPECT_GE(bounds.right, 6);
        EXPECT_GE(bounds.bottom, 5);
    }
}

// Keeps the order of the cel and leaves out elements that are no slices. The name tests need this
// order, because the first slice of a name is the one that keeps it.
std::vector<TRkPtr<CDbSliceURL>> WebSlices(const CDbDatabase& document) {
    std::vector<TRkPtr<CDbSliceURL>> slices;
    const TRkPtr<CDbCel> cel = WebLayer(document)->GetCel(0);
    for (int32_t i = 0; i < ElementCount(*cel); ++i)
        if (TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(cel->GetChildAt(i)))
            slices.push_back(slice);
    return slices;
}

// Whatever ids are stored, no two slices of the web layer may end up with the same name. Equal ids
// first lead to one name, and then the later slices get names of their own.
TEST(SliceNames, SlicesOfTheWebLayerSharingANameAreToldApart) {
    struct Case {
        const char* why;
        std::vector<std::optional<uint32_t>> ids;
    };
    const Case kCases[] = {
        {"two slices of one stored name", {5u, 5u}},
        {"three of one name among another", {5u, 6u, 5u, 5u}},
        {"ids that pass the remap unchanged", {0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"zero and absent ids are fresh anyway", {0u, std::nullopt, 0u}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        std::vector<FixtureElement> elements;
        for (const auto& id : c.ids) {
            FixtureHotspot stored = Rect(0, 0, 4, 4);
            // Without a role the block would read as a plain hotspot, WebSlices would skip it, and
            // the count check below would fail.
            stored.role = 0;
            stored.uniqueId = id;
            elements.push_back(FixtureElement::Hotspot(stored));
        }
        CReadFile read = ReadWeb(elements);
        ASSERT_EQ(read.code, 0u);
        const std::vector<TRkPtr<CDbSliceURL>> slices = WebSlices(*read.document);
        ASSERT_EQ(slices.size(), c.ids.size());
        std::set<const CUniqueName*> names;
        for (const TRkPtr<CDbSliceURL>& slice : slices)
            names.insert(slice->GetUniqueName().Get());
        // The set drops repeated pointers, so equal sizes mean that all names differ: the ids 5,
        // 6, 5, 5 must give four names. The raw pointers stay valid because the slices are still
        // held.
        EXPECT_EQ(names.size(), slices.size());
        if (c.ids[0] == 0xFFFFFFFFu) {
            EXPECT_EQ(slices[0]->GetUniqueName(), GetUniqueName(0xFFFFFFFFu)) << "the first keeps its name";
        }
    }
}

// The same slice is stored four times, twice in each layer. The exchange of ids works over the
// whole document, so three of the four share one fresh name, and only the second slice of the web
// layer gets another.
TEST(SliceNames, TheFirstKeepsItsRemappedNameAndNormalLayersAreLeftAlone) {
    FixtureHotspot stored = Rect(0, 0, 4, 4);
    stored.role = 0;
    stored.uniqueId = 0x77;
    FixtureDocument document;
    document.layers = {LayerWith({FixtureElement::Hotspot(stored), FixtureElement::Hotspot(stored)}),
                       LayerWith({FixtureElement::Hotspot(stored), FixtureElement::Hotspot(stored)}, true)};
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbCel> normal = LayerAt(*read.document, 0)->GetCel(0);
    const TRkPtr<CDbSliceURL> a = RkCast<CDbSliceURL>(normal->GetChildAt(0));
    const TRkPtr<CDbSliceURL> b = RkCast<CDbSliceURL>(normal->GetChildAt(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetUniqueName(), b->GetUniqueName()) << "only the web layer's slices are renamed";
    EXPECT_NE(a->GetUniqueName(), GetUniqueName(0x77)) << "remapped";
    const std::vector<TRkPtr<CDbSliceURL>> web = WebSlices(*read.document);
    ASSERT_EQ(web.size(), 2u);
    EXPECT_EQ(web[0]->GetUniqueName(), a->GetUniqueName()) << "one stored id, one fresh name, kept by the first";
    EXPECT_NE(web[1]->GetUniqueName(), a->GetUniqueName());
}

TEST(HotspotList, KeepsItsNameAndDropsItsHotspots) {
    FixtureDocument document;
    document.layers = {LayerWith({})};
    document.hotspotListName = u"menu";
    document.hotspotListWord = 3;
    document.hotspotList = {Rect(0, 0, 4, 4), Rect(5, 5, 9, 9)};
    // The role makes the second entry a slice, so the list holds one of each kind and both must be
    // dropped.
    document.hotspotList[1].role = 0;
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    const DbReaderValues values = read.document->GetRoot()->GetReaderValues();
    EXPECT_EQ(TextOf(values.urlLibraryName), u"menu");
    EXPECT_FALSE(values.urlLibraryObject);
    // The fixture stores no web layer, yet the document read has one, and the list's hotspots must
    // not have been moved into it or into the normal layer.
    EXPECT_EQ(ElementCount(*WebLayer(*read.document)->GetCel(0)), 0);
    EXPECT_EQ(ElementCount(*LayerAt(*read.document, 0)->GetCel(0)), 0);
}

// A button: its master's slice is copied onto the instance through the
// instance's transform.
TEST(Buttons, AButtonInstanceCarriesItsMastersSliceMoved) {
    // The slice covers exactly the button's bitmap, so the copy on the instance and the drawing
    // are expected in the same place.
    FixtureHotspot slice = Rect(0, 0, 10, 6);
    slice.role = 0;
    slice.text1 = u"button";
    FixtureMaster button;
    button.id = 0xB0;
    button.name = u"button";
    button.kind = CDbMaster::kButton;
    button.frameCount = 4;
    // The bitmap goes in a normal layer of the master and the slice in its web layer.
    button.layers = {LayerWith({FixtureElement::Bitmap(0, 0, 10, 6, Opaque)}),
                     LayerWith({FixtureElement::Hotspot(slice)}, true)};
    FixtureInstance stored = InstanceOf(0xB0, 20, 5);
    // The label belongs to the instance, and it differs from the slice's own text "button", so the
    // check on GetButtonText shows which of the two was read.
    stored.texts[0] = u"label";
    CReadFile read = ReadCel({FixtureElement::Instance(stored)}, {button});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbAlias> instance = InstanceAt(*read.document, 0);
    ASSERT_TRUE(instance && instance->GetBoundMaster());
    EXPECT_EQ(instance->GetKind(), CDbAlias::kButton);
    EXPECT_EQ(TextOf(instance->GetButtonText()), u"label");
    TRkPtr<IVector> hotspots = CVector::CreateEmpty();
    instance->GetHotspots(*hotspots);
    ASSERT_EQ(hotspots->GetCount(), 1);
    const TRkPtr<CDbSliceURL> copy = RkCast<CDbSliceURL>(hotspots->GetAt(0));
    ASSERT_TRUE(copy);
    FRect bounds;
    copy->GetBounds(0, bounds);
    // The slice (0, 0) to (10, 6) moved by (20, 5) gives (20, 5) to (30, 11). Bounds still
    // starting at 0 would mean that the master's slice was handed out without the transform.
    EXPECT_EQ(bounds.left, 20.0f);
    EXPECT_EQ(bounds.top, 5.0f);
    EXPECT_EQ(bounds.right, 30.0f);
    EXPECT_EQ(bounds.bottom, 11.0f);
    // Opaque gets coordinates within the bitmap, so a bitmap made at (20, 5) has the same pixels
    // as the master's at (0, 0).
    auto want = FixtureElement::Bitmap(20, 5, 10, 6, Opaque);
    ExpectDrawnAs(*instance, want);
}

TEST(InstanceAndHotspotBlocks, MalformedBlocksFailTheRead) {
    struct Case {
        const char* why;
        std::function<void(CObjectStreamWriter&)> write;
    };
    // Starts from a valid instance and applies one change, so that change is the sole reason for
    // the read to fail. The change is captured by value because the returned writer runs later,
    // when the file is made.
    const auto instance = [](std::function<void(FixtureInstance&)> change) {
        return [change](CObjectStreamWriter& out) {
            FixtureInstance stored = InstanceOf(1);
            change(stored);
            CVectorFixtureWriter::Instance(out, stored);
        };
    };
    // The same for a hotspot, starting from a valid 4 by 4 rectangle.
    const auto hotspot = [](std::function<void(FixtureHotspot&)> change) {
        return [change](CObjectStreamWriter& out) {
            FixtureHotspot stored = Rect(0, 0, 4, 4);
            change(stored);
            CVectorFixtureWriter::Hotspot(out, stored);
        };
    };
    const Case kCases[] = {
        {"an instance without MSNi", instance([](FixtureInstance& i) { i.masterId.reset(); })},
        {"an instance without MTXv", instance([](FixtureInstance& i) { i.matrix.reset(); })},
        {"a matrix short of an entry",
         instance([](FixtureInstance& i) {
             // The ready-made matrix is removed first, so the block's only MTXv is the one with
             // the single entry M00f.
             i.matrix.reset();
             i.extraItems = [](CObjectStreamWriter& out) { out.Begin("MTXv").Float("M00f", 1).End(); };
         })},
        {"an offset that is no number",
         instance([](FixtureInstance& i) {
             i.extraItems = [](CObjectStreamWriter& out) { out.Text("ANXf", "inf"); };
         })},
        {"a scale that is no number",
         instance([](FixtureInstance& i) { i.extraItems = [](CObjectStreamWriter& out) { out.Text("ASCf", "x"); }; })},
        {"a count that is no number",
         instance([](FixtureInstance& i) { i.extraItems = [](CObjectStreamWriter& out) { out.Text("ANNi", "zz"); }; })},
        {"a hotspot without LFTf", hotspot([](FixtureHotspot& h) { h.left.reset(); })},
        {"a hotspot without TOPf", hotspot([](FixtureHotspot& h) { h.top.reset(); })},
        {"a hotspot without RITf", hotspot([](FixtureHotspot& h) { h.right.reset(); })},
        {"a hotspot without BOTf", hotspot([](FixtureHotspot& h) { h.bottom.reset(); })},
        {"a polygon whose count is not its points",
         hotspot([](FixtureHotspot& h) {
             h.shape = 2;
             h.bezierPolygon = Triangle();
             // The triangle has three points, so a stored count of 7 contradicts them.
             h.bezierPolygon->count = 7;
         })},
        {"a polygon cut inside a point",
         [](CObjectStreamWriter& out) { out.Begin("URLv").Float("LFTf", 0).Begin("PBPv").Begin("PBTv"); }},
        {"an instance cut short", [](CObjectStreamWriter& out) { out.Begin("ALSv").Int("MSNi", 1); }}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Raw writes the block exactly as the case gives it, including blocks that are begun and
        // never ended. One bad block must fail the whole read, with no partial document left
        // behind.
        CReadFile read = ReadCel({FixtureElement::Raw(c.write)});
        EXPECT_EQ(read.code, kDatabaseErrorCode);
        EXPECT_FALSE(read.document);
    }
    // Sides that are numbers but not finite floats.
    for (const char* text : {"nan", "1e39", "-inf"}) {
        SCOPED_TRACE(text);
        // The other three sides are valid, so the left one decides. 1e39 is a finite double but
        // lies beyond the largest float, about 3.4e38, so a check made before narrowing would let
        // it through.
        CReadFile read = ReadCel({FixtureElement::Raw([text](CObjectStreamWriter& out) {
            out.Begin("URLv").Text("LFTf", text).Float("TOPf", 0).Float("RITf", 1).Float("BOTf", 1).End();
        })});
        EXPECT_EQ(read.code, kDatabaseErrorCode);
    }
    // A malformed hotspot inside the document's hotspot list fails as well.
    FixtureDocument document;
    document.layers = {LayerWith({})};
    document.hotspotList = {Rect(0, 0, 1, 1)};
    // The hotspots of this list are dropped after reading, but they are still parsed, so a missing
    // side fails the document here as it does in a layer.
    document.hotspotList[0].bottom.reset();
    CReadFile read(FileOf(document));
    EXPECT_EQ(read.code, kDatabaseErrorCode);
}

}  // namespace

namespace {

// Masters 1..n, each holding an instance of the next moved by (1, 0); the
// last holds a bitmap. The document places master 1.
FixtureDocument Chain(int32_t masters, const FixtureElement& content) {
    // With n masters, n - 1 of them hold an instance, and the content ends up n - 1 to the right.
    // Chain(4) leads from 1 through 2 and 3 to 4 and draws at x = 3. It takes at least one master,
    // since the document places master 1.
    FixtureDocument document;
    for (int32_t i = 1; i <= masters; ++i)
        document.masters.push_back(
            MasterOf(uint32_t(i), {i == masters ? content : FixtureElement::Instance(InstanceOf(uint32_t(i + 1), 1, 0))}));
    document.layers = {LayerWith({FixtureElement::Instance(InstanceOf(1))})};
    return document;
}

TEST(InstanceNesting, MastersHoldingInstancesAreLimited) {
    const auto content = FixtureElement::Bitmap(0, 0, 1, 1, Opaque);
    CDbReadLimits limits;
    limits.maxNestingMasters = 3;
    // Four masters, three of them holding an instance.
    CReadFile within(FileOf(Chain(4, content)), CDbFileReader::kReadForHosts, limits);
    ASSERT_EQ(within.code, 0u);
    auto want = content;
    want.left = 3;
    ExpectDrawnAs(*InstanceAt(*within.document, 0), want);
    // One more master makes four that hold an instance, one above the limit of 3. Exceeding it
    // fails the read instead of leaving the deepest instances unbound.
    CReadFile past(FileOf(Chain(5, content)), CDbFileReader::kReadForHosts, limits);
    EXPECT_EQ(past.code, kDatabaseErrorCode);
    EXPECT_FALSE(past.document);
}

// At the default limit the deepest chain binds, measures and draws: every
// walk through it stays within the stack.
TEST(InstanceNesting, TheDeepestChainAllowedDraws) {
    // The limit is taken from a default CDbReadLimits, so the test follows when the default
    // changes.
    const int32_t nesting = CDbReadLimits{}.maxNestingMasters;
    const auto content = FixtureElement::Bitmap(0, 0, 1, 1, Opaque);
    CReadFile read(FileOf(Chain(nesting + 1, content)));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbAlias> top = InstanceAt(*read.document, 0);
    ASSERT_TRUE(top && top->GetBoundMaster());
    auto want = content;
    // A chain of nesting + 1 masters passes through nesting instances, each moving the content by
    // one pixel, so every level must have taken part to reach this place.
    want.left = nesting;
    ExpectDrawnAs(*top, want);
    // One master more puts nesting + 1 instance holders in the chain, which shows that the chain
    // drawn above really was the deepest allowed.
    CReadFile past(FileOf(Chain(nesting + 2, content)));
    EXPECT_EQ(past.code, kDatabaseErrorCode);
}

}  // namespace
