/*
 * Each test builds a small document in memory, writes it out with FileOf, reads it back through
 * CReadFile and checks the masters and instances that come out. Masters reach the document in two
 * ways: from its own list of masters, or inline in a cel's element list, where an instance is left
 * in their place. Well-formed input is described with the fixture types, while input with missing
 * or unusual items is written item by item through CObjectStreamWriter. Tests that check default
 * names keep a CMasterNameString alive while reading, because unnamed masters build their names
 * from it.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/export_options_holder.h"
#include "document/master.h"
#include "framework/containers/unique_name.h"
#include "framework/streams/resources.h"
#include "reader/document_read_support.h"

namespace {

// Gives each pixel a colour that tells its position, so a shifted or swapped bitmap shows up.
// Opaque(1, 2) is 0xFF102042: alpha FF, then 1 * 16 = 0x10, 2 * 16 = 0x20 and the constant 0x42.
// Coordinates must stay within 0 to 15, or a product spills into the next byte.
uint32_t Opaque(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x42; }

// String 11041, the name masters without one start from.
class CMasterNameString {
public:
    CMasterNameString() : m_scope(m_strings) { m_strings.AddString(11041, u"Symbol"); }

private:
    // Declared before m_scope because members are built in declaration order and destroyed in
    // reverse: the scope needs a live module when it opens and must close before the module goes
    // away.
    CRkResourceModule m_strings;
    CRkResourceModuleScope m_scope;
};

// Wraps the elements in a layer with a single cel, so tests find them again under cel 0.
FixtureLayer LayerWith(std::vector<FixtureElement> elements) {
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{std::move(elements), false, std::nullopt});
    return layer;
}

// The index follows the order in which the masters entered the document, which the naming tests
// below depend on.
TRkPtr<CDbMaster> MasterAt(const CDbDatabase& document, int32_t index) {
    return RkCast<CDbMaster>(document.GetRoot()->GetMasters()->GetAt(index));
}

int32_t MasterCount(const CDbDatabase& document) { return document.GetRoot()->GetMasters()->GetCount(); }

// Follows one inline master through the whole read: the definition moves to the document's
// masters, and the element list keeps an instance bound to it.
TEST(InlineMaster, BecomesAMasterOfTheDocumentHoldingTheContent) {
    CMasterNameString strings;
    const auto a = FixtureElement::Bitmap(0, 0, 2, 2, Opaque);
    const auto b = FixtureElement::Bitmap(3, 3, 1, 1, Opaque);
    auto placed = FixtureElement::InlineMaster({a, b}, 0x77);
    // The origin has different x and y values so that swapping them would fail the checks on both
    // the master and the placement.
    placed.masterX = 3;
    placed.masterY = 4;
    FixtureDocument document;
    // The extra bitmap after the inline master shows that the instance keeps position 0 and does
    // not move to the end of the list.
    document.layers = {LayerWith({placed, FixtureElement::Bitmap(9, 9, 1, 1, Opaque)})};
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(MasterCount(*read.document), 1);
    const TRkPtr<CDbMaster> master = MasterAt(*read.document, 0);
    EXPECT_EQ(master->GetUniqueName(), GetUniqueName(0x77));
    // The file gives no link number, and the master then carries the unique name of 0.
    EXPECT_EQ(master->GetLinkName(), GetUniqueName(0));
    EXPECT_EQ(master->GetName(), Text(u"Symbol"));
    EXPECT_EQ(master->GetKind(), CDbMaster::kPlainSymbol);
    EXPECT_EQ(master->GetPair().x, 3.0f);
    EXPECT_EQ(master->GetPair().y, 4.0f);
    EXPECT_EQ(master->GetFlag(), 1);
    EXPECT_EQ(master->GetOwnerRoot(), read.document->GetRoot().Get());
    const TRkPtr<CDbLayer> layer = master->GetFirstNormalLayer();
    ASSERT_TRUE(layer);
    ASSERT_EQ(ElementCount(*layer->GetCel(0)), 2);
    ExpectPixelsOf(ElementOf(*layer, 0, 0).Get(), a);
    ExpectPixelsOf(ElementOf(*layer, 0, 1).Get(), b);
    // An instance at the origin takes the master's place in the list.
    const TRkPtr<CDbCel> cel = LayerAt(*read.document, 0)->GetCel(0);
    ASSERT_EQ(ElementCount(*cel), 2);
    const TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(cel->GetChildAt(0));
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->GetMasterName(), GetUniqueName(0x77));
    EXPECT_EQ(instance->GetBoundMaster(), master);
    EXPECT_EQ(instance->GetVarXformMode(), 1);
    CMatrix3x3 placement;
    // The translation equals the origin (3, 4), which cancels the shift by -origin made when the
    // master is drawn.
    instance->GetTransform(placement);
    EXPECT_EQ(placement.m20, 3.0);
    EXPECT_EQ(placement.m21, 4.0);
    // The content drawn where it was stored: the master's (0, 0) pixel of
    // the first bitmap at (0, 0), shifted by -origin, placed at the origin.
    const TRkPtr<CDbImage> image = instance->RenderMaskedImage(nullptr, 0, nullptr, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(0, 0), Opaque(0, 0));
    // This pixel belongs to the second bitmap, whose own (0, 0) lies at (3, 3). Shifting by
    // -origin gives (0, -1), and placing at (3, 4) brings it back to (3, 3).
    EXPECT_EQ(image->GetPixel(3, 3), Opaque(0, 0));
}

// Visibility, blend mode and opacity belong to the instance. The stored opacity counts in
// thousandths and becomes a byte: 500 is 0.5, and 0.5 * 255 = 127.5 gives 128.
TEST(InlineMaster, TheInstanceTakesTheStoredLook) {
    CMasterNameString strings;
    constexpr struct { bool visible; int32_t blend, opacity; uint8_t want; const char* why; } kCases[] = {
        {true, 0, 1000, 255, "opaque by default"},
        {false, 3, 500, 128, "half: 127.5 rounds away from zero"},
        {true, 1, -40, 0, "a negative opacity is clamped"},
        {true, 1, 99999, 255, "an opacity past 1000 is clamped"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        auto placed = FixtureElement::InlineMaster({FixtureElement::Bitmap(0, 0, 1, 1, Opaque)}, 9);
        placed.visible = c.visible;
        placed.blendMode = c.blend;
        placed.opacity = c.opacity;
        FixtureDocument document;
        document.layers = {LayerWith({placed})};
        CReadFile read(FileOf(document));
        ASSERT_EQ(read.code, 0u);
        const TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(LayerAt(*read.document, 0)->GetCel(0)->GetChildAt(0));
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->IsVisible(), c.visible);
        EXPECT_EQ(instance->GetBlendMode(), c.blend);
        EXPECT_EQ(instance->GetOpacity(), c.want);
    }
}

// An inline master needs both its content and its number. Leaving out either one fails the whole
// read with the database error, instead of dropping just that element.
TEST(InlineMaster, RequiredItems) {
    for (const char* skip : {"GRPv", "MSNi"}) {
        SCOPED_TRACE(skip);
        FixtureDocument document;
        document.layers = {LayerWith({FixtureElement::Raw([skip](CObjectStreamWriter& out) {
            out.Begin("MSTv");
            // The comparison goes through std::string so that it compares characters; two plain
            // char pointers would be compared by address.
            if (std::string(skip) != "GRPv")
                out.Begin("GRPv").Begin("ELMv").End().End();
            if (std::string(skip) != "MSNi")
                out.Int("MSNi", 5);
            out.End();
        })})};
        EXPECT_EQ(CReadFile(FileOf(document)).code, kDatabaseErrorCode);
    }
}

// Names are made unique among the masters' names: a given name is kept,
// and a master without one takes the smallest free number.
TEST(MasterNames, UnnamedMastersTakeTheSmallestFreeNumber) {
    CMasterNameString strings;
    FixtureDocument document;
    document.masters = {FixtureMaster{1, u"Symbol", 0, std::nullopt, {}},
                        FixtureMaster{2, u"Symbol 2", 0, std::nullopt, {}},
                        FixtureMaster{3, u"", 0, std::nullopt, {}},
                        FixtureMaster{4, u"", 0, std::nullopt, {}},
                        FixtureMaster{5, u"", 0, std::nullopt, {}}};
    // The inline master comes after the five listed ones, so it has index 5 and is named last.
    document.layers = {LayerWith({FixtureElement::InlineMaster({}, 6)})};
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    // Plain "Symbol" and "Symbol 2" are taken by the first two masters. The others then get 1,
    // skip 2, and go on with 3, 4 and 5.
    const char16_t* want[] = {u"Symbol", u"Symbol 2", u"Symbol 1", u"Symbol 3", u"Symbol 4", u"Symbol 5"};
    ASSERT_EQ(MasterCount(*read.document), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MasterAt(*read.document, i)->GetName(), Text(want[i]));
        EXPECT_EQ(MasterAt(*read.document, i)->GetUniqueName(), GetUniqueName(uint32_t(i + 1)));
    }
}

// Each name is found by its identity, not by a scan of the masters, so
// twenty thousand unnamed masters stay cheap; every name is distinct.
TEST(MasterNames, TwentyThousandInlineMastersHaveDistinctNames) {
    CMasterNameString strings;
    constexpr int32_t kCount = 20000;
    FixtureDocument document;
    document.extraBodyItems = [](CObjectStreamWriter& out) {
        // Opens the layer by hand down to the element list, which stays open while the loop adds
        // the masters.
        out.Begin("LYLv").Begin("LAYv").Bool("BKGb", false).Begin("CLLv").Begin("CELv").Begin("ELMv");
        for (int32_t i = 0; i < kCount; ++i)
            out.Begin("MSTv").Begin("GRPv").Begin("ELMv").End().End().Int("MSNi", i + 100).End();
        // The first End closes the element list, so LCKb lands in the cel. The remaining four
        // close the cel, the cel list, the layer and the layer list.
        out.End().Bool("LCKb", false).End().End().End().End();
    };
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(MasterCount(*read.document), kCount);
    // The set compares addresses, which stands for comparing texts only as long as equal texts
    // share one string object. The pointers are never dereferenced here.
    std::set<const CRkString*> names;
    for (int32_t i = 0; i < kCount; ++i)
        names.insert(MasterAt(*read.document, i)->GetName().Get());
    EXPECT_EQ(names.size(), size_t(kCount));
    // The first master takes plain "Symbol" and the second "Symbol 1", so the last of 20000 ends
    // in 19999.
    EXPECT_EQ(MasterAt(*read.document, kCount - 1)->GetName(), Text(u"Symbol 19999"));
}

// Writes one listed master with many of its items set to values unlike the defaults, then checks
// where each ends up. Items left out on purpose show what stays untouched.
TEST(MasterDefinition, ValuesReachTheMaster) {
    CMasterNameString strings;
    FixtureDocument document;
    document.extraBodyItems = [](CObjectStreamWriter& out) {
        out.Begin("MSLv").Begin("MSTv");
        out.Begin("LYLv").Begin("LAYv").Bool("BKGb", false).String("LNMs", u"inside");
        // The layer holds one cel only, while the master below declares three frames.
        out.Begin("CLLv").Begin("CELv").Begin("ELMv").End().Bool("LCKb", false).End().End().End().End();
        out.Int("MSNi", 0x14).Int("LMNi", 5).String("UNMs", u"sym").Int("MSYi", 2).Bool("VISb", false);
        out.Float("MOXf", 1.5).String("LFNs", u"lib").String("LUTs", u"t").Int("FRCi", 3).Int("OSBi", 1).Int("OSAi", 2);
        out.Int("BGCi", 0xABCDEF);
        out.Begin("GRDv").Float("GOXf", 1).Float("GOYf", 2).Float("GSXf", 10).Float("GSYf", 12).Int("GCLi", 7).End();
        // The behaviour entry holds nothing but XXXi. It adds no behaviour and does not fail the
        // read, yet the master still gets a behaviour list, which is empty.
        out.Begin("EXPv").Int("JPQi", 33).End().Begin("BEVv").Begin("BEHv").Int("XXXi", 1).End().End();
        out.String("INMs", u"in").String("MSGs", u"msg").Bool("ATSb", false).Bool("IODb", true);
        out.End().End();
    };
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    ASSERT_EQ(MasterCount(*read.document), 1);
    const TRkPtr<CDbMaster> master = MasterAt(*read.document, 0);
    EXPECT_EQ(master->GetName(), Text(u"sym"));
    EXPECT_EQ(master->GetUniqueName(), GetUniqueName(0x14));
    EXPECT_EQ(master->GetLinkName(), GetUniqueName(5));
    EXPECT_EQ(master->GetKind(), CDbMaster::kAnimation);
    EXPECT_EQ(master->GetFlag(), 0);
    EXPECT_EQ(master->GetPair().x, 1.5f);
    EXPECT_EQ(master->GetLinkText(), Text(u"lib"));
    EXPECT_EQ(master->GetTimeStamp(), Text(u"t"));
    EXPECT_EQ(master->GetFrameCount(), 3);
    EXPECT_EQ(master->GetOnionSkinBefore(), 1);
    EXPECT_EQ(master->GetOnionSkinAfter(), 2);
    // The stored 0xABCDEF has a zero top byte, so its colour part is dropped and the canvas
    // becomes 0x00FFFFFF.
    EXPECT_EQ(master->GetCanvasColor(), 0x00FFFFFFu) << "alpha 0";
    FPoint origin, spacing;
    uint32_t colour = 0;
    master->GetGrid(&origin, &spacing, &colour);
    EXPECT_EQ(spacing.y, 12.0f);
    EXPECT_EQ(colour, 7u);
    ASSERT_EQ(master->GetLayerCount(), 2) << "the read layer replaced the default one";
    EXPECT_EQ(master->GetLayerAt(0)->GetName(), Text(u"inside"));
    // The layer reports the master's three frames, not the single cel it was stored with.
    EXPECT_EQ(master->GetLayerAt(0)->GetFrameCount(), 3);
    ASSERT_TRUE(master->GetBehaviors());
    EXPECT_EQ(master->GetBehaviors()->GetCount(), 0);
    CDbMasterInfo info;
    master->CopyInfoTo(&info);
    // A single stored export item fills all slots with equal options. The assertion stops the test
    // before an empty slot could be dereferenced.
    for (const auto& slot : info.exportSlots) {
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->GetOptionsPtr()->jpegQuality, 33);
    }
    EXPECT_NE(info.exportSlots[0].Get(), info.exportSlots[1].Get()) << "a holder of its own per slot";
    EXPECT_EQ(info.texts[0], Text(u"in"));
    // No item was written for this text, so it stays null.
    EXPECT_FALSE(info.texts[1]);
    EXPECT_EQ(info.texts[4], Text(u"msg"));
    EXPECT_EQ(master->GetFlags().automaticSlice, 0);
    EXPECT_EQ(master->GetFlags().storedFlag2, 1);
    EXPECT_EQ(master->GetFlags().storedFlag1, 0) << "absent: unchanged";
}

TEST(MasterDefinition, RequiredItemsAndFrameCount) {
    // Returns a writer for one master, leaving out the item named by skip. A frame count of 0
    // means that FRCi is not written at all, so a stored zero is not covered. Both values are
    // captured by copy because the writer runs after this call has returned.
    const auto masterWith = [](std::string skip, int32_t frames) {
        return [skip, frames](CObjectStreamWriter& out) {
            out.Begin("MSLv").Begin("MSTv");
            if (skip != "LYLv")
                out.Begin("LYLv").End();
            if (skip != "MSNi")
                out.Int("MSNi", 9);
            if (frames != 0)
                out.Int("FRCi", frames);
            out.End().End();
        };
    };
    // An empty layer list is accepted, but a missing one is not. The frame count may be absent,
    // while -1 and 32768, one more than a signed 16-bit number can hold, fail the read.
    constexpr struct { const char* skip; int32_t frames; uint32_t code; } kCases[] = {
        {"LYLv", 0, kDatabaseErrorCode}, {"MSNi", 0, kDatabaseErrorCode}, {"", 0, 0},
        {"", 4, 0}, {"", -1, kDatabaseErrorCode}, {"", 32768, kDatabaseErrorCode}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.skip) + " " + std::to_string(c.frames));
        FixtureDocument document;
        document.extraBodyItems = masterWith(c.skip, c.frames);
        CReadFile read(FileOf(document));
        EXPECT_EQ(read.code, c.code);
        // The code check above does not end the test, so the document must be tested before use.
        // The count is compared only when one was written.
        if (read.document && c.frames > 0) {
            EXPECT_EQ(MasterAt(*read.document, 0)->GetFrameCount(), c.frames);
        }
    }
}

}  // namespace
