/*
 * Exercises slices on their own and inside a document, from building one out of a rectangle to
 * drawing, exporting, searching and cloning it. The loose tests build a slice through the small
 * helpers below, change one thing and read the result back. The fixture tests place a named slice
 * in a root first, because lookups and pasting depend on what the root already holds. Many checks
 * compare pointers rather than contents, since whether a clone shares an object with its source or
 * gets a new one is part of the behaviour being fixed here.
 */
#include "document/slice.h"

#include <gtest/gtest.h>

#include "document/bitmap/image.h"
#include "document/bounds_support.h"
#include "document/cel.h"
#include "document/export/export_options.h"
#include "document/export_options_holder.h"
#include "document/hotspot_support.h"
#include "document/look_factory_fake.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/render/render_params.h"
#include "document/root_fakes.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"

namespace {

FRect AreaOf(CDbElement& element) { return BoundsOf(element, CDbElement::kOwnBounds); }

// The file name goes into the first text, and a null leaves that text as CreateFromRect made it.
// An empty literal is not null, so it still goes through SetText1.
TRkPtr<CDbSliceURL> Slice(const FRect& rect, const char16_t* fileName = nullptr) {
    TRkPtr<CDbSliceURL> slice = CDbSliceURL::CreateFromRect(rect);
    if (fileName != nullptr)
        slice->SetText1(CRkString::FromText(fileName));
    return slice;
}

TRkPtr<CDbSliceURL> CloneOf(const CDbSliceURL& slice, const CMatrix3x3* matrix, uint32_t flags) {
    TRkPtr<CDbSliceURL> clone = RkCast<CDbSliceURL>(slice.CloneTransformed(matrix, flags));
    // A failed cast is reported here, but the null pointer is still returned, so a caller that
    // dereferences it at once will crash after the report.
    EXPECT_TRUE(clone);
    return clone;
}

CRenderParams ParamsOver(const IRect& rect) {
    return CRenderParams(rect, CDbImage::Create(rect, 0), nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
}

TEST(SliceDefaults, ANewSlice) {
    // The right edge, 5.5, lies left of the left edge, 10.5. The slice keeps the left edge and
    // lays the width out to the right: 10.5 + |5.5 − 10.5| = 15.5. Swapping the two edges would
    // have given 5.5 to 10.5 instead.
    TRkPtr<CDbSliceURL> slice = Slice({10.5f, 20.5f, 5.5f, 30.5f});
    ExpectFRect(AreaOf(*slice), {10.5f, 20.5f, 15.5f, 30.5f});
    EXPECT_EQ(slice->GetTypeCode(), 6944u);
    EXPECT_TRUE(slice->IsSlice());
    EXPECT_EQ(slice->GetIntValue(), 0);
    EXPECT_FALSE(slice->HasOwnSettings());
    for (int32_t slot = 0; slot < 4; ++slot) {
        EXPECT_TRUE(slice->UsesDocumentSettings(slot));
        EXPECT_EQ(slice->GetExportOptionsHolder(slot), nullptr);
    }
    // A null text is stored as the shared empty string. The check is on the pointer, so an equal
    // but separate empty string would fail.
    slice->SetText3(nullptr);
    EXPECT_EQ(slice->GetText3().Get(), CRkString::GetEmpty().Get());
}

TEST(SliceOverlay, ASolidFillWithoutOutline) {
    // The factory is handed to nothing and records calls just by being alive, so it has to be
    // declared before the overlay is asked for.
    CRecordingLookFactory looks;
    TRkPtr<CDbSliceURL> slice = Slice({0, 0, 10, 10});
    TRkPtr<CDbPath> overlay = slice->GetOverlayPath();
    EXPECT_EQ(overlay->GetStrokeLook(), nullptr);
    ASSERT_EQ(looks.fillCalls.size(), 1u);
    const CRecordingLookFactory::FillCall& call = looks.fillCalls[0];
    EXPECT_EQ(call.category, u"fc_Solid");
    EXPECT_EQ(call.internalName, u"fn_Normal");
    EXPECT_FALSE(call.hasUserName);
    EXPECT_EQ(call.textureAmount, 1000);
    EXPECT_EQ(call.stampMode, 1);
    EXPECT_EQ(call.flag, 1);
    EXPECT_EQ(overlay->GetFillLook().Get(), looks.lastFill.Get());
    EXPECT_EQ(overlay->GetFillColor(), 0xFF00FF00u);
}

TEST(SliceOverlay, OpacityByKindAndNothingOutsideThePass) {
    // 153 is the opacity of an overlay that Render has not touched, so a row wanting 153 proves
    // that drawing was skipped. In the last row the slice spans x from 0 to 10 and the pass starts
    // at x = 10, so the overlap has no width and does not count. The third row shows that a pass
    // covering one unit inside the slice is enough.
    const struct { int32_t kind; IRect pass; uint8_t want; const char* why; } kCases[] = {
        {0, {0, 0, 20, 20}, 80, "translucent"},
        {3, {0, 0, 20, 20}, 255, "kind 3 opaque"},
        {2, {5, 5, 6, 6}, 80, "a pass meeting the slice"},
        {0, {30, 30, 40, 40}, 153, "outside the pass: not drawn, the overlay as built"},
        {0, {10, 0, 20, 10}, 153, "touching at an edge only: nothing"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbSliceURL> slice = Slice({0, 0, 10, 10});
        slice->SetIntValue(c.kind);
        // The overlay is fetched before Render, so the test holds the same path object whose
        // opacity Render sets.
        TRkPtr<CDbPath> overlay = slice->GetOverlayPath();
        CRenderParams params = ParamsOver(c.pass);
        slice->Render(params);
        EXPECT_EQ(overlay->GetOpacity(), c.want);
    }
    TRkPtr<CDbSliceURL> hidden = Slice({0, 0, 10, 10});
    TRkPtr<CDbPath> overlay = hidden->GetOverlayPath();
    // The pass is the one that gives 80 in the first row above, so visibility alone accounts for
    // the untouched 153.
    hidden->SetVisible(false);
    CRenderParams params = ParamsOver({0, 0, 20, 20});
    hidden->Render(params);
    EXPECT_EQ(overlay->GetOpacity(), 153);
}

TEST(SliceExportSettings, MovingToOwnSettings) {
    TRkPtr<CDbSliceURL> slice = Slice({0, 0, 1, 1});
    CDbExportOptions options;
    // Giving slot 2 its own options affects that slot alone, and HasOwnSettings stays false
    // because slot 0 still follows the document.
    slice->SetExportOptions(&options, 2);
    TRkPtr<CDbExportOptionsHolder> second = slice->GetExportOptionsHolder(2);
    ASSERT_TRUE(second);
    EXPECT_FALSE(slice->UsesDocumentSettings(2));
    for (int32_t slot : {0, 1, 3})
        EXPECT_TRUE(slice->UsesDocumentSettings(slot));
    EXPECT_FALSE(slice->HasOwnSettings());

    // Slot 0 is the switch for the whole slice. Before this call the holders are none, none,
    // second, none. Afterwards they are a new one, second, second, second, so the empty slots have
    // been filled from the slot that already had a holder and all four have left the document's
    // settings.
    slice->SetExportOptions(&options, 0);
    EXPECT_TRUE(slice->HasOwnSettings());
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(slice->UsesDocumentSettings(slot));
    for (int32_t slot : {1, 2, 3})
        EXPECT_EQ(slice->GetExportOptionsHolder(slot).Get(), second.Get());
    ASSERT_TRUE(slice->GetExportOptionsHolder(0));
    // The same options object was passed both times, yet slot 0 has a different holder: the holder
    // is made per call, not per options object.
    EXPECT_NE(slice->GetExportOptionsHolder(0).Get(), second.Get());

    // Null: the document's settings again, holders kept.
    slice->SetExportOptions(nullptr, 0);
    // Naming slot 0 returns all four slots to the document. Since the holders remain, a non-null
    // holder does not mean it is in use; UsesDocumentSettings has to be asked.
    EXPECT_FALSE(slice->HasOwnSettings());
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(slice->UsesDocumentSettings(slot));
    EXPECT_EQ(slice->GetExportOptionsHolder(1).Get(), second.Get());
}

TEST(SliceExportSettings, SlotsOutsideTheFourAreIgnored) {
    TRkPtr<CDbSliceURL> slice = Slice({0, 0, 1, 1});
    CDbExportOptions options;
    // The values are one below the range, the first past its end and one far beyond. Setting and
    // clearing are both tried, and reading such a slot answers with no holder and the document's
    // settings.
    for (int32_t slot : {-1, 4, 1000}) {
        slice->SetExportOptions(&options, slot);
        slice->SetExportOptions(nullptr, slot);
        EXPECT_EQ(slice->GetExportOptionsHolder(slot), nullptr);
        EXPECT_TRUE(slice->UsesDocumentSettings(slot));
    }
    // The real slots are looked at as well, to show that none of the calls above spilled into a
    // neighbour.
    for (int32_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(slice->GetExportOptionsHolder(slot), nullptr);
    // The same slot twice replaces its holder and stays the only own slot.
    slice->SetExportOptions(&options, 1);
    // Holding a counted reference keeps the first holder alive, so the new one cannot be given the
    // same address and the pointer comparison below stays meaningful.
    TRkPtr<CDbExportOptionsHolder> first = slice->GetExportOptionsHolder(1);
    slice->SetExportOptions(&options, 1);
    EXPECT_NE(slice->GetExportOptionsHolder(1).Get(), first.Get());
    EXPECT_FALSE(slice->HasOwnSettings());
}

TEST(SliceFileNames, EqualityFoldsAsciiLettersOnly) {
    // Upper and lower case ASCII letters differ by 0x20, but so do '[' and '{' (0x5B, 0x7B), '@'
    // and '`' (0x40, 0x60), and the two Latin-1 letters (0xC4, 0xE4). Those rows fail if the fold
    // is applied without first checking that the character lies in A to Z.
    const struct { const char16_t* name; const char16_t* text; bool want; const char* why; } kCases[] = {
        {u"Index.HTML", u"index.html", true, "ASCII letters without case"},
        {u"a", u"A", true, "one letter"},
        {u"", u"", true, "empty equals empty"},
        {u"abc", u"abd", false, "a different letter"},
        {u"abc", u"abcd", false, "a different length"},
        {u"\u00C4b", u"\u00E4b", false, "Latin-1 letters are compared exactly"},
        {u"[x]", u"{x}", false, "brackets are not letters"},
        {u"@", u"`", false, "neighbours of the letters"},
        {u"\u0130", u"i", false, "no locale folding"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbSliceURL> slice = Slice({0, 0, 1, 1}, c.name);
        // FromText gives the empty string for an empty text; store it as is.
        EXPECT_EQ(slice->FileNameEquals(CRkString::FromText(c.text).Get()), c.want);
    }
    // A name missing on either side gives false: first a null argument, then a slice that was
    // never given a file name.
    EXPECT_FALSE(Slice({0, 0, 1, 1}, u"a")->FileNameEquals(nullptr));
    EXPECT_FALSE(Slice({0, 0, 1, 1})->FileNameEquals(CRkString::FromText(u"a").Get()));
}

class SliceInDocument : public ::testing::Test {
protected:
    // The root holds one named slice and, in the same cel, a plain hotspot, so a search can meet
    // an element that is not a slice. The slice needs a real unique name because the name of id 0
    // is never found.
    void SetUp() override {
        m_root = MakeRoot(m_strings);
        m_inRoot = Slice({0, 0, 10, 10}, u"Button.GIF");
        m_inRoot->SetUniqueName(NewUniqueName());
        Put(*CelOf(*m_root, 1, 0), m_inRoot);
        Put(*CelOf(*m_root, 1, 0), Hotspot());
    }
    static TRkPtr<CDbURL> Hotspot() { return CDbURL::CreateFromRect({0, 0, 5, 5}); }

    // Declared before the root so that it is destroyed after it, as members go in reverse order.
    CRootStrings m_strings;
    TRkPtr<CDbRootElem> m_root;
    TRkPtr<CDbSliceURL> m_inRoot;
};

TEST_F(SliceInDocument, FindingByFileNameAndUniqueName) {
    // The lookup uses the same case folding as FileNameEquals, so button.gif finds Button.GIF.
    EXPECT_EQ(CDbSliceURL::FindSliceByFileName(*m_root, CRkString::FromText(u"button.gif").Get()).Get(),
              m_inRoot.Get());
    EXPECT_EQ(CDbSliceURL::FindSliceByFileName(*m_root, CRkString::FromText(u"other.gif").Get()), nullptr);
    EXPECT_EQ(CDbSliceURL::FindSliceByFileName(*m_root, nullptr), nullptr);
    EXPECT_EQ(CDbSliceURL::FindSliceByUniqueName(*m_root, m_inRoot->GetUniqueName().Get()).Get(), m_inRoot.Get());
    EXPECT_EQ(CDbSliceURL::FindSliceByUniqueName(*m_root, NewUniqueName().Get()), nullptr);
    // Hidden slices are found too; the name of id 0 never is.
    m_inRoot->SetVisible(false);
    EXPECT_EQ(CDbSliceURL::FindSliceByUniqueName(*m_root, m_inRoot->GetUniqueName().Get()).Get(), m_inRoot.Get());
    m_inRoot->SetUniqueName(nullptr);
    EXPECT_EQ(CDbSliceURL::FindSliceByUniqueName(*m_root, GetUniqueName(0).Get()), nullptr);
}

TEST_F(SliceInDocument, PastingKeepsNamesOnlyWhereTheyAreFree) {
    const struct { const char16_t* fileName; bool withRoot; bool keepsFileName; const char* why; } kCases[] = {
        {u"button.gif", true, false, "a case-only clash with the root's slice"},
        {u"other.gif", true, true, "no clash"},
        {u"other.gif", false, false, "no root: dropped"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbSliceURL> source = Slice({0, 0, 10, 10}, c.fileName);
        // Source and root slice share one unique name in all three rows, so its replacement is
        // tested apart from what happens to the file name. With no root there is nothing to
        // compare the file name with, and it is dropped even though it would be free.
        source->SetUniqueName(m_inRoot->GetUniqueName());
        TRkPtr<CDbSliceURL> copy = RkCast<CDbSliceURL>(source->CloneWithFlags(c.withRoot ? m_root.Get() : nullptr));
        ASSERT_TRUE(copy);
        if (c.keepsFileName)
            EXPECT_EQ(copy->GetText1().Get(), source->GetText1().Get());
        else
            EXPECT_EQ(copy->GetText1(), nullptr);
        // The name is the root slice's: always replaced.
        EXPECT_NE(copy->GetUniqueName().Get(), source->GetUniqueName().Get());
        // The replacement must be a real name, not the one of id 0 that lookups ignore.
        EXPECT_NE(CUniqueName::GetId(copy->GetUniqueName().Get()), 0u);
    }
    // A name the root does not hold stays.
    TRkPtr<CDbSliceURL> source = Slice({0, 0, 10, 10});
    TRkPtr<CUniqueName> own = NewUniqueName();
    source->SetUniqueName(own);
    EXPECT_EQ(RkCast<CDbSliceURL>(source->CloneWithFlags(m_root.Get()))->GetUniqueName().Get(), own.Get());
    // The name of id 0 is replaced.
    TRkPtr<CDbSliceURL> unnamed = Slice({0, 0, 10, 10});
    EXPECT_NE(CUniqueName::GetId(RkCast<CDbSliceURL>(unnamed->CloneWithFlags(m_root.Get()))->GetUniqueName().Get()),
              0u);
}

TEST(SliceClone, PastedBehavioursShareAllButPopupMenus) {
    TRkPtr<CDbSliceURL> source = Slice({0, 0, 10, 10});
    TRkPtr<IVector> behaviours = CVector::CreateEmpty();
    TRkPtr<CPlainBehavior> plain = CPlainBehavior::Create();
    TRkPtr<CMenuBehavior> menu = CMenuBehavior::Create();
    behaviours->Append(TRkPtr<IRkObject>(plain));
    // The string sits between the two behaviours to show that a foreign object is skipped and the
    // gap closed: three entries go in, and the copy has the plain one at 0 and the menu at 1.
    behaviours->Append(TRkPtr<IRkObject>(CRkString::FromText(u"not a behaviour")));
    behaviours->Append(TRkPtr<IRkObject>(menu));
    source->SetBehaviors(behaviours);
    TRkPtr<CDbSliceURL> copy = RkCast<CDbSliceURL>(source->CloneWithFlags(nullptr));
    TRkPtr<IVector> got = copy->GetBehaviors();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->GetCount(), 2);
    EXPECT_EQ(got->GetAt(0).Get(), static_cast<IRkObject*>(plain.Get()));
    TRkPtr<CMenuBehavior> menuCopy = RkCast<CMenuBehavior>(got->GetAt(1));
    ASSERT_TRUE(menuCopy);
    // The menu is a new object made from the source's, whereas the plain behaviour above is the
    // same object in both slices.
    EXPECT_EQ(menuCopy->copiedFrom, menu.Get());
}

TEST(SliceClone, NamesFollowOnlyWithTheKeepFlag) {
    TRkPtr<CDbSliceURL> source = Slice({0, 0, 10, 10}, u"a.gif");
    source->SetUniqueName(NewUniqueName());
    source->SetText2(CRkString::FromText(u"html"));
    source->SetIntValue(3);
    CDbExportOptions options;
    source->SetExportOptions(&options, 1);

    // Without the flag the file name is dropped and the unique name replaced, while the second
    // text, the kind and the export settings carry over. The export holder is shared, not copied.
    TRkPtr<CDbSliceURL> fresh = CloneOf(*source, nullptr, 0);
    EXPECT_EQ(fresh->GetText1(), nullptr);
    EXPECT_NE(fresh->GetUniqueName().Get(), source->GetUniqueName().Get());
    EXPECT_EQ(fresh->GetText2().Get(), source->GetText2().Get());
    EXPECT_EQ(fresh->GetIntValue(), 3);
    EXPECT_EQ(fresh->GetExportOptionsHolder(1).Get(), source->GetExportOptionsHolder(1).Get());
    EXPECT_FALSE(fresh->UsesDocumentSettings(1));

    TRkPtr<CDbSliceURL> kept = CloneOf(*source, nullptr, CDbSliceURL::kCloneKeepNames);
    EXPECT_EQ(kept->GetText1().Get(), source->GetText1().Get());
    // With the flag both slices carry the same unique name object, so a name no longer tells them
    // apart.
    EXPECT_EQ(kept->GetUniqueName().Get(), source->GetUniqueName().Get());
}

TEST(SliceClone, ResolutionChangesScaleAboutTheOrigin) {
    TRkPtr<CDbSliceURL> slice = Slice({10, 20, 30, 40});
    // The factor is the new resolution over the old: 144 / 72 = 2 takes 10 to 20, and 72 / 144 =
    // 0.5 takes it to 5. All rows start from the same slice, so the second also shows that the
    // first left its source unchanged.
    const struct { DbResolution from, to; FRect want; bool same; const char* why; } kCases[] = {
        {{72, 0}, {144, 0}, {20, 40, 60, 80}, false, "72 to 144 per inch doubles"},
        {{144, 0}, {72, 0}, {5, 10, 15, 20}, false, "and back halves"},
        {{72, 0}, {72, 0}, {10, 20, 30, 40}, true, "equal: the slice itself"},
        {{0, 0}, {72, 0}, {10, 20, 30, 40}, true, "a resolution of 0 scales nothing"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        TRkPtr<CDbElement> result = slice->CloneForResolution(c.from, c.to);
        ASSERT_TRUE(result);
        // When nothing scales the caller gets the slice itself, so changing the result would
        // change the original.
        EXPECT_EQ(result.Get() == slice.Get(), c.same);
        ExpectFRect(AreaOf(*result), c.want);
    }
}

}  // namespace
