// Element, path and attribute translation into a recording host: the call
// traces of documents built element by element, against an independent
// model's traces for the same inputs and against hand-worked values.
#include <gtest/gtest.h>

#include "appearance/bevel_effect.h"
#include "appearance/color_fill.h"
#include "appearance/shadow_effect.h"
#include "document/bitmap/image.h"
#include "document/hotspot.h"
#include "host/translation_support.h"

using namespace translation;

namespace {

// A container's children in drawing order, the bottom one first.
void Stack(CDbElement& container, std::initializer_list<TRkPtr<CDbElement>> bottomFirst) {
    // Each insertion at 0 pushes the earlier children down: {a, b} leaves b at index 0 and a at
    // index 1, so index 0 is the topmost child.
    for (const TRkPtr<CDbElement>& child : bottomFirst)
        container.InsertChildAt(child, 0);
}

TRkPtr<CDbGroup> GroupOf(std::initializer_list<TRkPtr<CDbElement>> bottomFirst) {
    TRkPtr<CDbGroup> group = CDbGroup::Create();
    Stack(*group, bottomFirst);
    return group;
}

constexpr uint32_t kBlue = 0xFF336699;  // 51, 102, 153

// The boxes do not touch, which leaves a gap around (15, 15) where a rasterised group must stay
// transparent. The second is half transparent, alpha 0x80.
TRkPtr<CDbGroup> TwoBoxGroup() {
    return GroupOf({FilledBox(0, 0, 10, 10, kBlue), FilledBox(20, 20, 40, 30, 0x80FF0000)});
}

// These values come back in expectations worked by hand further down: distance 7, blur 4, angle
// 315 and alpha 0xA5 = 165, which becomes opacity 64. Changing one here means changing those too.
TRkPtr<IDbEffectLook> DropShadow() {
    TRkPtr<CRkDict> params = Params();
    params->SetColor(EffectKeyObject(kKeyShadowColor), 0xA5000000);
    params->SetLong(EffectKeyObject(kKeyShadowBlur), 4);
    params->SetLong(EffectKeyObject(kKeyShadowDistance), 7);
    params->SetLong(EffectKeyObject(kKeyShadowAngle), 315);
    params->SetLong(EffectKeyObject(kKeyShadowType), 0);
    return CDbShadowEffect::Create(params.Get());
}

// Sets only the contour and leaves stroke and fill as PathSpec has them, so that what a test adds
// is what makes its trace differ.
TRkPtr<CDbPath> Plain100x50() {
    PathSpec spec;
    spec.contours = {Box(0, 0, 100, 50)};
    return MakePath(spec);
}

}  // namespace

// A test builds its document through Doc, Cel and Add, runs Import and reads what the host
// recorded. The trace holds each call with its object number and values; calls holds the shorter
// form; images, shadows and the gradient and matrix lists keep the records themselves.
class ElementTranslation : public CTranslationTest {
protected:
    // One case of a table: a fresh document holding the path alone, whose
    // trace is the model's for the case.
    void ExpectModelTraceOf(const TRkPtr<CDbPath>& path, const char* model) {
        SCOPED_TRACE(model);
        // Has to come before Add: otherwise the path would join those of the earlier cases in one
        // document and the trace would hold them all.
        Reset();
        Add(path);
        EXPECT_EQ(Import(), 0u);
        EXPECT_EQ(host.trace, ModelTrace(model));
    }
};

TEST_F(ElementTranslation, NormalGroupSendsItsChildrenBottomFirst) {
    TRkPtr<CDbGroup> group = TwoBoxGroup();
    // The blend mode is left alone. Partial opacity by itself does not stop the group from going
    // as a group, while the next test changes the blend and gets a bitmap.
    group->SetOpacity(128);
    Add(group);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("group_normal_children_bottom_first"));
}

TEST_F(ElementTranslation, GroupWithAnotherBlendBecomesOneBitmap) {
    TRkPtr<CDbGroup> group = TwoBoxGroup();
    group->SetBlendMode(3);
    Add(group);
    EXPECT_EQ(Import(), 0u);
    // The group's pixels over its bounds {0, 0, 40, 30}: the host image's
    // matrix puts its bottom-left at (0, 300 - 30).
    ASSERT_EQ(host.images.size(), 1u);
    EXPECT_EQ(host.trace, (Trace{"#1 NewImage rect={0,0,40,30} matrix={1,0,0,1,0,270}", "AddObject #1 1",
                                 "ReleaseObject #1"}));
    const CRecordingHost::Image& image = host.images[0];
    // The index is row x 40 + column, 40 being the width of the group's bounds: this is the pixel
    // at (5, 5).
    EXPECT_EQ(image.pixels[5 * 40 + 5], kBlue);             // inside the first box
    // The alpha is masked off because this box is half transparent; only its red is compared.
    EXPECT_EQ(image.pixels[25 * 40 + 30] & 0xFFFFFFu, 0xFF0000u);  // inside the second
    EXPECT_EQ(image.pixels[15 * 40 + 15] >> 24, 0u);        // between them
}

TEST_F(ElementTranslation, DropShadowKeepsTheGroupAndTravelsAsAnAttribute) {
    TRkPtr<CDbGroup> group = GroupOf({FilledBox(0, 0, 10, 10, kBlue)});
    AddEffect(*group, DropShadow());
    Add(group);
    // With both options off other tests here get bitmaps, from a masked path or a perspective
    // instance. A drop shadow must not have that result.
    EXPECT_EQ(Import(false, false), 0u);
    EXPECT_EQ(host.trace, ModelTrace("group_drop_shadow_stays_group"));
}

TEST_F(ElementTranslation, ColourFillEffectMakesTheGroupABitmap) {
    TRkPtr<CDbGroup> group = GroupOf({FilledBox(0, 0, 10, 10, kBlue)});
    // For a single path this effect leads to a bitmap only when paths are not kept editable, as
    // EditablePathsKeepEveryPathAPath shows; a group becomes one under the default options.
    AddEffect(*group, CDbColorFill::Create(nullptr));
    Add(group);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.Calls("NewImage").size(), 1u);
    EXPECT_TRUE(host.Calls("OpenGroup").empty());
    EXPECT_TRUE(host.Calls("NewPath").empty());
}

TEST_F(ElementTranslation, BitmapMaskAlwaysRasterises) {
    TRkPtr<CDbPath> path = FilledBox(0, 0, 10, 10, kBlue);
    // The mask is an image, which cannot serve as a clipping path, so the path has to be drawn.
    // The next test has the same box with a path as its mask and gets a clipping group.
    path->SetMask(CDbImage::Create({0, 0, 8, 8}, 0xFFFFFFFF), CDbElement::kMaskActive, true);
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.Calls("NewImage").size(), 1u);
    EXPECT_TRUE(host.Calls("NewPath").empty());
}

TEST_F(ElementTranslation, RectanglePathMaskBecomesAClippingGroup) {
    TRkPtr<CDbPath> path = FilledBox(0, 0, 10, 10, kBlue);
    path->SetMask(FilledBox(2, 2, 8, 8, 0xFF000000), CDbElement::kMaskActive, true);
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("rect_path_mask_keep_paths"));
}

TEST_F(ElementTranslation, InstanceMaskKeepsOnlyTheContent) {
    TRkPtr<CDbMaster> master = Doc().AddMaster("S", {FilledBox(0, 0, 5, 5, kBlue)});
    TRkPtr<CDbPath> path = FilledBox(0, 0, 10, 10, kBlue);
    path->SetOpacity(200);
    // The mask is a symbol instance, neither a path nor an image. The expected trace has the
    // content without it.
    path->SetMask(Doc().Instance(*master, nullptr), CDbElement::kMaskActive, true);
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("instance_mask_with_option"));
}

TEST_F(ElementTranslation, InstanceMaskWithoutEditablePathsRasterises) {
    TRkPtr<CDbMaster> master = Doc().AddMaster("S", {FilledBox(0, 0, 5, 5, kBlue)});
    TRkPtr<CDbPath> path = FilledBox(0, 0, 10, 10, kBlue);
    path->SetMask(Doc().Instance(*master, nullptr), CDbElement::kMaskActive, true);
    Add(path);
    // Besides the opacity, the options are what sets this apart from the test above: with them off
    // the masked path is drawn into one image and no group is opened.
    EXPECT_EQ(Import(false, false), 0u);
    EXPECT_EQ(host.Calls("NewImage").size(), 1u);
    EXPECT_TRUE(host.Calls("OpenGroup").empty());
}

// The document is read, never changed: the effects a clipping group lends
// its mask go back, so translating the element twice sends the same.
TEST_F(ElementTranslation, MaskedTranslationLeavesTheEffectsWhereTheyWere) {
    TRkPtr<CDbPath> path = FilledBox(0, 0, 10, 10, kBlue);
    TRkPtr<CDbPath> mask = FilledBox(2, 2, 8, 8, 0xFF000000);
    path->SetMask(mask, CDbElement::kMaskActive | CDbElement::kMaskClipOnly, true);
    AddEffect(*path, DropShadow());
    // Taken before the import, so that the check afterwards compares with what the path held at
    // the start.
    const TRkPtr<CDbEffectVector> before = path->GetEffects();
    Add(path);
    EXPECT_EQ(Import(), 0u);
    // Copied, because the host is replaced before the second import.
    const Trace first = host.trace;
    EXPECT_EQ(path->GetEffects(), before);
    // The mask had no effects of its own, so after the loan it must have none again.
    EXPECT_FALSE(mask->GetEffects());
    // The shadow went with the mask path (#2), sent with its look.
    EXPECT_EQ(host.shadows.size(), 1u);
    EXPECT_EQ(host.shadows[0].object, 2);
    // A new host numbers its objects from #1 and starts with an empty trace; with the old one the
    // second import would be appended to the first. The document is not reset, so the same
    // elements are read twice.
    host = CRecordingHost();
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, first);
}

TEST_F(ElementTranslation, TwoInstancesDefineTheSymbolOnce) {
    TRkPtr<CDbMaster> master = Doc().AddMaster("Star", {FilledBox(0, 0, 5, 5, kBlue)});
    CMatrix3x3 first, second;
    first.SetTranslation(50, 60);
    // A quarter turn and a move. The values come in rows with the translation in the last one, so
    // (x, y) goes to (100 - y, 20 + x): the corner (5, 0) lands on (100, 25).
    second.SetValues(0, 1, 0, -1, 0, 0, 100, 20, 1);
    TRkPtr<CDbAlias> one = Doc().Instance(*master, &first);
    TRkPtr<CDbAlias> two = Doc().Instance(*master, &second);
    two->SetOpacity(128);
    // The plain instance lies at the bottom and is sent first; the turned, half opaque one follows
    // and must reuse the symbol already made.
    Stack(Cel(), {one, two});
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("two_instances_one_symbol"));
}

TEST_F(ElementTranslation, PerspectiveInstanceWithoutEditablePathsIsABitmap) {
    TRkPtr<CDbMaster> master = Doc().AddMaster("S", {FilledBox(0, 0, 20, 20, kBlue)});
    CMatrix3x3 perspective;
    // The third value is a perspective term: the divisor is 1 + 0.001x, or 1.02 at the right edge
    // x = 20. The host's matrices have six numbers and no place for it, so the instance cannot be
    // sent as a placement.
    perspective.SetValues(1, 0, 0.001, 0, 1, 0, 0, 0, 1);
    Add(Doc().Instance(*master, &perspective));
    EXPECT_EQ(Import(false, false), 0u);
    EXPECT_EQ(host.Calls("NewImage").size(), 1u);
    EXPECT_TRUE(host.Calls("OpenSymbol").empty());
}

TEST_F(ElementTranslation, HiddenElementsSendNothing) {
    TRkPtr<CDbPath> hidden = FilledBox(0, 0, 10, 10, kBlue);
    hidden->SetVisible(false);
    TRkPtr<CDbGroup> group = TwoBoxGroup();
    // If it were visible this group would be drawn into a bitmap, so the test covers both ways an
    // element can go: as objects and as an image.
    group->SetBlendMode(3);
    group->SetVisible(false);
    Stack(Cel(), {hidden, group});
    EXPECT_EQ(Import(), 0u);
    EXPECT_TRUE(host.trace.empty());
}

TEST_F(ElementTranslation, HotspotsSendNothing) {
    Add(CDbURL::CreateFromRect(FRect{0, 0, 10, 10}));
    // Still 0: a hotspot is passed over and not reported as a failure.
    EXPECT_EQ(Import(), 0u);
    EXPECT_TRUE(host.trace.empty());
}

// A host that answers no path fails that element alone.
TEST_F(ElementTranslation, AFailingElementRaisesOneFlagAndTheWalkGoesOn) {
    Stack(Cel(), {FilledBox(0, 0, 10, 10, kBlue), CDbImage::Create({0, 0, 2, 2}, 0xFF00FF00)});
    // From here each NewPath is answered with null; images are still made.
    host.answerNullPaths = true;
    EXPECT_EQ(Import(), 0u);
    // The box has nothing to add or release, so its NewPath is followed directly by the flag. The
    // image above it then goes through as usual, and the import as a whole still answers 0.
    EXPECT_EQ(host.calls, (Trace{"NewPath", "SetFailureFlag 1", "NewImage", "AddObject 1", "ReleaseObject"}));
}

// Paths.

TEST_F(ElementTranslation, ThreeContoursMakeOneCompoundPath) {
    PathSpec spec;
    // The last argument false leaves the middle contour open, so closed and open contours meet in
    // one compound path.
    spec.contours = {Box(0, 0, 1, 1), Box(2, 2, 3, 3, false), Box(4, 4, 5, 5)};
    spec.stroke = Stroke(2, false);
    spec.strokeColor = 0xFF010203;
    spec.fill = SolidFill();
    // Alpha 0x7F here and 0xFF on the stroke, with the element's own opacity of 128 on top, so the
    // colours' alphas and the opacity can be told apart in the trace.
    spec.fillColor = 0x7F040506;
    TRkPtr<CDbPath> path = MakePath(spec);
    path->SetOpacity(128);
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("three_contours_compound"));
}

TEST_F(ElementTranslation, OpenThenClosedContours) {
    PathSpec spec;
    // The same mixture as above but starting with the open contour, and with neither stroke nor
    // fill set.
    spec.contours = {Box(0, 0, 1, 1, false), Box(2, 2, 3, 3)};
    Add(MakePath(spec));
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("open_then_closed"));
}

TEST_F(ElementTranslation, EllipseArrivesWithItsHandles) {
    // A circle-like bezier ellipse about (50, 40), radii 30 and 20.
    const float k = 0.5522847498f;
    PathSpec spec;
    // Each point is followed by its incoming and then its outgoing handle. From (80, 40) the curve
    // leaves towards (80, 51.05), 20k further, and reaches (50, 60) from (66.57, 60), 30k to its
    // right. Swapping the two handles would turn each quarter into a loop.
    spec.contours = {{true,
                      {{{80, 40}, {80, 40 - 20 * k}, {80, 40 + 20 * k}},
                       {{50, 60}, {50 + 30 * k, 60}, {50 - 30 * k, 60}},
                       {{20, 40}, {20, 40 + 20 * k}, {20, 40 - 20 * k}},
                       {{50, 20}, {50 - 30 * k, 20}, {50 + 30 * k, 20}}}}};
    spec.fill = SolidFill();
    spec.fillColor = 0xFF00FF00;
    Add(MakePath(spec));
    // The host puts the canvas's bottom-left corner at (36, 36).
    host.movesOrigin = true;
    host.origin[0] = host.origin[1] = 36;
    EXPECT_EQ(Import(true, true, 0), 0u);
    // Guards the read of the first entry and the begin() + 1 below, neither of which is valid on
    // an empty trace.
    ASSERT_FALSE(host.trace.empty());
    EXPECT_EQ(host.trace[0], "SetPageSize 400 300");
    // The model's trace has the path alone, so the page size call, checked above, is cut off
    // first.
    EXPECT_EQ(Trace(host.trace.begin() + 1, host.trace.end()), ModelTrace("ellipse_bezier_points"));
}

TEST_F(ElementTranslation, RoundedRectangleRadiiComeFromTheRoundness) {
    CDbPathAttributes attributes;
    attributes.brushLook = Stroke(3, true);
    attributes.brushColor = 0xFFAABBCC;
    attributes.fillLook = SolidFill();
    attributes.fillColor = 0xFF102030;
    // 100 wide and 40 high, so a radius worked out from the wrong side gives another number than
    // the model's.
    Add(CDbPrimitiveRect::Create({10, 20, 110, 60}, 0.5, &attributes));
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("rounded_rect_100x40"));
}

TEST_F(ElementTranslation, PerspectiveRectangleGoesAsAPlainPath) {
    CDbPathAttributes attributes;
    attributes.fillLook = SolidFill();
    attributes.fillColor = 0xFFFF0000;
    TRkPtr<CDbPrimitiveRect> rect = CDbPrimitiveRect::Create({0, 0, 10, 10}, 0.0, &attributes);
    CMatrix3x3 perspective;
    // With a perspective term of 0.01 the divisor is 1 at the left edge and 1.1 at x = 10. The
    // sides no longer stay parallel, and a rounded rectangle plus a matrix of six numbers cannot
    // describe that.
    perspective.SetValues(1, 0, 0.01, 0, 1, 0, 0, 0, 1);
    rect->SetTransform(perspective);
    Add(rect);
    EXPECT_EQ(Import(), 0u);
    EXPECT_TRUE(host.Calls("NewRoundedRect").empty());
    EXPECT_EQ(host.Calls("NewPath").size(), 1u);
    // The fill must survive the change of shape: the plain path still gets its colour.
    EXPECT_EQ(host.Calls("SetFillColor").size(), 1u);
}

// Attributes.

struct OpacityCase {
    // From 0 to 255, where the host counts in percent. Plain division as in the worked examples,
    // cut to a whole number, puts 128 at 50 and 254 at 99, not 100.
    uint8_t opacity;
    // 0 is the normal blend. The last case repeats opacity 128 with blend 4, to show that the
    // blend decides whether the percent is sent.
    uint8_t blend;
    const char* model;
};

TEST_F(ElementTranslation, OpacityAsAPercentOnlyForNormalBlend) {
    constexpr OpacityCase kCases[] = {{128, 0, "opacity_128_blend_0"}, {255, 0, "opacity_255_blend_0"},
                                      {1, 0, "opacity_1_blend_0"},     {254, 0, "opacity_254_blend_0"},
                                      {128, 4, "opacity_128_blend_4"}};
    for (const OpacityCase& c : kCases) {
        TRkPtr<CDbPath> path = Plain100x50();
        path->SetOpacity(c.opacity);
        path->SetBlendMode(c.blend);
        ExpectModelTraceOf(path, c.model);
    }
}

TEST_F(ElementTranslation, ShadowRecordOfTheWorkedExample) {
    TRkPtr<CDbPath> path = Plain100x50();
    AddEffect(*path, DropShadow());
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("shadow_example"));
    // {1, {0, 0, 0, 165}, 7.0, 64, 4.0, 315, 0}, by hand: 165 x 100 / 255 = 64.
    ASSERT_EQ(host.shadows.size(), 1u);
    const CAmbrelShadow& s = host.shadows[0].record;
    // The parameter kKeyShadowType is 0 and the record's drop flag is 1: the two do not carry the
    // same number.
    EXPECT_EQ(s.drop, 1);
    EXPECT_EQ(s.color.alpha, 165);
    // The quotient is 64.7 and is cut, not rounded to 65.
    EXPECT_EQ(s.opacity, 64u);
    EXPECT_EQ(s.distance, 7.0f);
    EXPECT_EQ(s.blur, 4.0f);
    EXPECT_EQ(s.angle, 315u);
}

// One set of keys serves bevel, emboss and glow alike; each effect takes what it uses, so a value
// of the wrong kind turning up in a trace shows a mixed-up key.
TRkPtr<CRkDict> BevelParams(int32_t type) {
    TRkPtr<CRkDict> p = Params();
    p->SetLong(EffectKeyObject(kKeyBevelType), type);
    // 0xC0102030 in decimal: alpha 192, red 16, green 32, blue 48.
    p->SetColor(EffectKeyObject(kKeyOuterBevelColor), 3222282288u);
    p->SetLong(EffectKeyObject(kKeyBevelWidth), 6);
    p->SetLong(EffectKeyObject(kKeyBevelContrast), 75);
    p->SetLong(EffectKeyObject(kKeyMaskSoftness), 3);
    p->SetLong(EffectKeyObject(kKeyAngleSoftness), 5);
    p->SetLong(EffectKeyObject(kKeyLightAngle), 135);
    p->SetLong(EffectKeyObject(kKeySlopeType), 2);
    p->SetLong(EffectKeyObject(kKeyButtonState), 1);
    p->SetLong(EffectKeyObject(kKeyGlowWidth), 9);
    p->SetLong(EffectKeyObject(kKeyGlowStartDistance), 2);
    return p;
}

TEST_F(ElementTranslation, BevelSendsABevelAndGlowAGlow) {
    struct Case {
        // A plain function pointer, which lambdas without captures convert to. The effect is made
        // only when its case runs.
        TRkPtr<IDbEffectLook> (*make)();
        const char* model;
    };
    // The emboss effects get their type twice, in the parameters and as an argument, and the two
    // must agree.
    const Case kCases[] = {
        {[] { return CDbInnerBevelEffect::Create(BevelParams(0).Get()); }, "bevel_type_0"},
        {[] { return CDbOuterBevelEffect::Create(BevelParams(1).Get()); }, "bevel_type_1"},
        {[] { return CDbEmbossEffect::Create(BevelParams(2).Get(), 2); }, "bevel_type_2"},
        {[] { return CDbEmbossEffect::Create(BevelParams(3).Get(), 3); }, "bevel_type_3"},
        {[] { return CDbGlowEffect::Create(BevelParams(4).Get()); }, "bevel_type_4"},
    };
    for (const Case& c : kCases) {
        // A new path each time: effects add up on a path, and a reused one would send those of the
        // earlier cases as well.
        TRkPtr<CDbPath> path = Plain100x50();
        AddEffect(*path, c.make());
        ExpectModelTraceOf(path, c.model);
    }
}

TEST_F(ElementTranslation, FiltersTheHostReproduces) {
    struct Case {
        EPixelFilterRow row;
        void (*set)(CRkDict&);
        const char* model;
    };
    // Both sharpen rows get the same amount, 55, and both blur rows the same 7, so a difference
    // between their traces comes from the row and not from the parameter.
    const Case kCases[] = {
        {kFilterSharpen, [](CRkDict& p) { p.SetLong(FilterKeyObject(kKeySharpenAmount), 55); }, "filter_sharpen"},
        {kFilterSharpenMore, [](CRkDict& p) { p.SetLong(FilterKeyObject(kKeySharpenAmount), 55); },
         "filter_sharpen_more"},
        {kFilterUnsharpMask,
         [](CRkDict& p) {
             p.SetLong(FilterKeyObject(kKeyUnsharpMaskAmount), 120);
             p.SetDouble(FilterKeyObject(kKeyUnsharpMaskRadius), 2.5);
             p.SetLong(FilterKeyObject(kKeyUnsharpMaskThreshold), 8);
         },
         "filter_unsharp"},
        {kFilterGaussianBlur, [](CRkDict& p) { p.SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 3.3); },
         "filter_gaussian"},
        {kFilterBlur, [](CRkDict& p) { p.SetLong(FilterKeyObject(kKeySimpleBlurAmount), 7); }, "filter_blur"},
        {kFilterBlurMore, [](CRkDict& p) { p.SetLong(FilterKeyObject(kKeySimpleBlurAmount), 7); },
         "filter_blur_more"},
    };
    for (const Case& c : kCases) {
        TRkPtr<CDbPath> path = Plain100x50();
        // Each case fills a dictionary of its own, so no key set for one filter is still there for
        // the next.
        TRkPtr<CRkDict> params = Params();
        c.set(*params);
        AddEffect(*path, Filter(c.row, params));
        ExpectModelTraceOf(path, c.model);
    }
}

TEST_F(ElementTranslation, EffectsAreSentLastFirst) {
    TRkPtr<CDbPath> path = Plain100x50();
    AddEffect(*path, DropShadow());
    // Three effects are added, but the model's case has two: the one made with false as its last
    // argument drops out. What remains goes in reverse order of adding, the Gaussian blur before
    // the shadow.
    AddEffect(*path, Filter(kFilterBlurMore, Params(), false));
    TRkPtr<CRkDict> gaussian = Params();
    gaussian->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), 1.5);
    AddEffect(*path, Filter(kFilterGaussianBlur, gaussian));
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("two_effects_last_first"));
}

// Gradients.

PathSpec GradientBox(TRkPtr<IDbLook> fill) {
    PathSpec spec;
    spec.contours = {Box(0, 0, 100, 50)};
    spec.fill = std::move(fill);
    // The handles count only with this set; FortyStopsAreCutToThirtyTwo clears it again.
    spec.withHandles = true;
    spec.handles[0] = {10, 10};
    spec.handles[1] = {60, 10};
    spec.handles[2] = {10, 40};
    return spec;
}

TEST_F(ElementTranslation, RadialStopPositionsAreReversed) {
    // Reversed means that position p is sent as 1 - p, so black moves from 0 to 1 and the other
    // colour from 1 to 0.
    Add(MakePath(GradientBox(GradientFill(UDbFillKind::kRadial, {{0.0f, 0xFF000000}, {1.0f, 0xFF010203}}))));
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("radial_positions_reversed"));
}

TEST_F(ElementTranslation, AllOpaqueOpacityStopsSendNoTransparency) {
    // The two opacity stops differ in colour, black and white, but both have alpha 0xFF. Only the
    // alpha counts, and as it is full everywhere there is nothing to send.
    Add(MakePath(GradientBox(GradientFill(UDbFillKind::kLinear, {{0.0f, 0xFF000000}, {1.0f, 0xFF010203}},
                                          {{0.0f, 0xFF000000}, {1.0f, 0xFFFFFFFF}}))));
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("opaque_opacity_stops_no_transparency"));
}

TEST_F(ElementTranslation, TransparencyGradientComesBeforeTheFill) {
    // The opacity stops have alpha 255, 64 and 0, the middle one off centre at 0.25, so the order
    // of the stops is visible. The path's own opacity of 128 is set as well, beside the gradient.
    TRkPtr<CDbPath> path =
        MakePath(GradientBox(GradientFill(UDbFillKind::kRadial, {{0.0f, 0xFF000000}, {1.0f, 0xFF010203}},
                                          {{0.0f, 0xFF000000}, {0.25f, 0x40FFFFFF}, {1.0f, 0x00123456}})));
    path->SetOpacity(128);
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("transparency_gradient_before_fill"));
}

TEST_F(ElementTranslation, FortyStopsAreCutToThirtyTwo) {
    std::vector<std::pair<float, uint32_t>> stops;
    // Stop i lies at i / 39 and has red i, green 2i and blue 3i. The largest, 117 at i = 39, still
    // fits in a byte, so no channel spills into the next and each colour tells its index.
    for (uint32_t i = 0; i < 40; ++i)
        stops.push_back({float(double(i) / 39.0), 0xFF000000u | i * 0x010203u});
    PathSpec spec = GradientBox(GradientFill(UDbFillKind::kLinear, stops));
    spec.withHandles = false;
    Add(MakePath(spec));
    EXPECT_EQ(Import(), 0u);
    ASSERT_EQ(host.gradientFills.size(), 1u);
    const CAmbrelGradient& g = host.gradientFills[0].record;
    // The stops beyond the thirty-second are dropped and the rest stay as they are: the last one
    // kept is number 31, with blue 93 and position 31/39, about 0.79, not stretched to 1.
    EXPECT_EQ(g.stopCount, 32u);
    EXPECT_EQ(g.stopColors[31].blue, 31 * 3);
    EXPECT_FLOAT_EQ(g.stopPositions[31], float(31.0 / 39.0));
}

// Native or rasterised, by the stroke and fill rules; the answers are the
// independent model's for the same fields (unnamed fields 0).
struct StrokeRule {
    uint16_t diameter, aspect, softness, spacing, timeFlow, tipCount, textureBlend, textureEdge;
    uint8_t pixelStepping;
    bool native;
    const char* why;
};

TEST(PathRules, StrokesTheHostDraws) {
    // The numbers follow the order of the fields above. Most rows stand on either side of a limit:
    // at diameter 5, aspect 1000 with softness 100 passes, while 999 or 101 does not; spacing
    // passes at 300 and fails at 301.
    constexpr StrokeRule kCases[] = {
        {4, 0, 500, 0, 0, 0, 0, 0, 0, true, "diameter 4 passes whatever softness and aspect"},
        {5, 1000, 100, 0, 0, 0, 0, 0, 0, true, "diameter 5 at the softness and aspect limits"},
        {5, 1000, 101, 0, 0, 0, 0, 0, 0, false, "diameter 5, softness 101"},
        {5, 999, 100, 0, 0, 0, 0, 0, 0, false, "diameter 5, aspect 999"},
        {1, 0, 0, 0, 0, 1, 0, 0, 0, true, "one tip"},
        {1, 0, 0, 0, 0, 2, 0, 0, 0, false, "two tips"},
        {1, 0, 0, 5000, 9, 0, 0, 0, 1, true, "pixel stepping frees spacing and flow"},
        {1, 0, 0, 300, 0, 0, 0, 0, 0, true, "spacing 300"},
        {1, 0, 0, 301, 0, 0, 0, 0, 0, false, "spacing 301"},
        {1, 0, 0, 0, 1, 0, 0, 0, 0, false, "time flow 1"},
        {1, 0, 0, 0, 0, 0, 1, 0, 0, false, "texture blend 1"},
        {1, 0, 0, 0, 0, 0, 0, 1, 0, false, "texture edge 1"},
    };
    for (const StrokeRule& c : kCases) {
        SCOPED_TRACE(c.why);
        // Starts with every field at 0, so a row that fails does so for the one reason it names.
        CDbBrushParms brush{};
        brush.tip.diameter = c.diameter;
        brush.tip.aspect = c.aspect;
        brush.tip.softness = c.softness;
        brush.spacing = c.spacing;
        brush.timeFlow = c.timeFlow;
        brush.tipCount = c.tipCount;
        brush.textureBlend = c.textureBlend;
        brush.textureEdge = c.textureEdge;
        brush.pixelStepping = c.pixelStepping;
        EXPECT_EQ(CAmbrelTranslationContext::IsStrokeNative(brush), c.native);
    }
}

struct FillRule {
    uint8_t kind;
    // The number of gradient stops; 0 means that the fill gets no gradient at all.
    uint32_t stops;
    uint16_t texture;
    uint8_t feather, dither;
    bool native;
    const char* why;
};

TEST(PathRules, FillsTheHostDraws) {
    // The limit of 32 stops is the one FortyStopsAreCutToThirtyTwo meets: a longer gradient is not
    // native, and when its path is sent all the same the surplus is cut.
    constexpr FillRule kCases[] = {
        {UDbFillKind::kLinear, 32, 0, 0, 0, true, "32 stops"},
        {UDbFillKind::kLinear, 33, 0, 0, 0, false, "33 stops"},
        {UDbFillKind::kSatin, 0, 0, 0, 0, false, "satin"},
        {UDbFillKind::kPattern, 0, 0, 0, 0, false, "pattern"},
        {UDbFillKind::kSolid, 0, 0, 1, 0, true, "feather 1"},
        {UDbFillKind::kSolid, 0, 0, 2, 0, false, "feather 2"},
        {UDbFillKind::kSolid, 0, 1, 0, 0, false, "texture 1"},
        {UDbFillKind::kSolid, 0, 0, 0, 1, false, "dither transparency"},
        {UDbFillKind::kWebDither, 0, 0, 0, 0, true, "web dither"},
        {UDbFillKind::kContourGrad, 0, 0, 0, 0, false, "contour gradient"},
        {UDbFillKind::kBars, 2, 0, 0, 0, false, "bars"},
        {UDbFillKind::kRipple, 2, 0, 0, 0, true, "ripple"},
    };
    for (const FillRule& c : kCases) {
        SCOPED_TRACE(c.why);
        CDbStdFillParms fill;
        fill.fillKind = c.kind;
        fill.textureAmount = c.texture;
        fill.feather = c.feather;
        fill.ditherTransparency = c.dither;
        if (c.stops > 0) {
            CGradientRamps ramps;
            ramps.colour.count = c.stops;
            // Writes up to 33 stops, so the ramp needs room for one more than the host takes. The
            // positions are i / count and stop short of 1: 31/32 for the last of 32.
            for (uint32_t i = 0; i < c.stops; ++i)
                ramps.colour.stops[i] = {0xFF000000u | i, float(i) / float(c.stops)};
            fill.gradient = CDbGradientLook::Create(nullptr, CRkString::FromUtf8("gn_Rule"), nullptr, &ramps, 1);
        }
        EXPECT_EQ(CAmbrelTranslationContext::IsFillNative(fill), c.native);
    }
}

// Through a whole import: with paths kept editable every path goes as a
// path; without, a stroke of two tips or a pattern fill draws it.
TEST_F(ElementTranslation, EditablePathsKeepEveryPathAPath) {
    // Changes the brush after Stroke has set it up; two tips are what the stroke rule above
    // refuses.
    const auto twoTips = [](CDbBrushParms& p) { p.tipCount = 2; };
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept editable" : "not kept editable");
        // The second round needs an empty document, or it would count the first round's paths too.
        Reset();
        PathSpec spec;
        spec.contours = {Box(0, 0, 10, 10)};
        spec.stroke = Stroke(2, false, twoTips);
        Add(MakePath(spec));
        CDbStdFillParms pattern;
        pattern.fillKind = UDbFillKind::kPattern;
        PathSpec patterned;
        patterned.contours = {Box(20, 0, 30, 10)};
        patterned.fill = FillOf(pattern);
        Add(MakePath(patterned));
        TRkPtr<CDbPath> blocked = FilledBox(40, 0, 50, 10, kBlue);
        // The third path has an ordinary fill; here it is the effect that the host cannot
        // reproduce, and not the stroke or the fill.
        AddEffect(*blocked, CDbColorFill::Create(nullptr));
        Add(blocked);
        EXPECT_EQ(Import(keep, true), 0u);
        // The option decides for all three together: three paths and no image, or the reverse.
        EXPECT_EQ(host.Calls("NewPath").size(), keep ? 3u : 0u);
        EXPECT_EQ(host.Calls("NewImage").size(), keep ? 0u : 3u);
    }
}

// Under a clipping group only the masked element leaves its mask to the
// host; a bitmap with a blend mode is drawn without it.
TEST_F(ElementTranslation, ClippedBitmapIsDrawnWithoutItsMask) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, 10, 10}, 0xFF00FF00);
    image->SetBlendMode(1);
    // The path lies 2 inside the image on every side, so each corner pixel is outside the mask and
    // shows whether it was applied.
    image->SetMask(FilledBox(2, 2, 8, 8, 0xFF000000), CDbElement::kMaskActive, true);
    Add(image);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("masked_blend_bitmap_clone_mask_removed"));
    ASSERT_EQ(host.images.size(), 1u);
    // Unmasked: the corner outside the mask's square is painted too.
    EXPECT_EQ(host.images[0].pixels[0], 0xFF00FF00u);
}

// A child with a mask of its own inside a clipping group's content keeps
// that mask when it is drawn.
TEST_F(ElementTranslation, NestedMasksStayWithTheirElements) {
    TRkPtr<CDbPath> child = FilledBox(0, 0, 10, 10, kBlue);
    TRkPtr<CDbImage> childMask = CDbImage::Create({0, 0, 5, 10}, 0xFFFFFFFF);
    child->SetMask(childMask, CDbElement::kMaskActive, true);
    TRkPtr<CDbGroup> group = GroupOf({child});
    // The group's mask covers the whole box, so whatever is missing from the picture was taken
    // away by the child's mask.
    group->SetMask(FilledBox(0, 0, 10, 10, 0xFF000000), CDbElement::kMaskActive, true);
    Add(group);
    EXPECT_EQ(Import(), 0u);
    ASSERT_EQ(host.images.size(), 1u);
    const CRecordingHost::Image& image = host.images[0];
    // The row length comes from the recorded rectangle, as the image may be of another width than
    // the box. Below, columns 2 and 8 of row 5 lie on either side of the child mask's edge at 5.
    const int width = int(image.rect[2] - image.rect[0]);
    // The child's own bitmap mask covers its left half only.
    EXPECT_EQ(image.pixels[5 * width + 2], kBlue);
    EXPECT_EQ(image.pixels[5 * width + 8] >> 24, 0u);
}

TEST_F(ElementTranslation, ButtonSymbolHoldsItsFramesLastFirst) {
    TRkPtr<CDbMaster> master = Doc().AddMaster("Button", {}, CDbMaster::kButton);
    // The master was made without elements, yet a button has to have its four frames before the
    // loop asks for their cels.
    ASSERT_EQ(master->GetFrameCount(), 4);
    // The boxes are 5, 6, 7 and 8 wide, so the trace shows which frame each one came from and
    // thereby the order.
    for (int32_t frame = 0; frame < 4; ++frame)
        master->GetLayerAt(0)->GetCel(frame)->InsertChildAt(FilledBox(0, 0, 5.0f + frame, 5, kBlue), 0);
    Add(Doc().Instance(*master, nullptr));
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("button_master_four_frames"));
}

// An animation instance of span 3 in the first of four frames shows in
// frames 1 and 2 too, once each, moved along its tween (offset (20, 0):
// 0, 10, 20), and not in frame 3. The symbol is made once.
TEST_F(ElementTranslation, SpanningInstanceShowsOncePerFrameShown) {
    Reset();
    CDocumentBuilder& doc = Doc();
    doc.root->SetFrameCount(4);
    TRkPtr<CDbMaster> master = doc.AddMaster("Anim", {FilledBox(0, 0, 4, 4, kBlue)}, CDbMaster::kAnimation);
    TRkPtr<CDbAlias> instance = doc.Instance(*master, nullptr);
    // The whole way from the first frame shown to the last. A span of 3 has two steps, so each
    // frame moves the instance by 20 / 2 = 10.
    const FPoint offset = {20, 0};
    instance->SetInstanceSettings(3, &offset, 0, 100.0, 255, 255);
    CDbLayer& layer = doc.AddLayer("L1");
    ASSERT_TRUE(layer.GetCel(0));
    layer.GetCel(0)->InsertChildAt(instance, 0);
    // The second layer stays empty. Four NewLayer calls are expected for four frames, not eight
    // for two layers: the pages follow the frames.
    doc.AddLayer("L2");
    AbImportOptions options = ContentOnly(true, true, 1);
    // Must be set before ImportMemory, which gets its document from here; the bytes passed to it
    // only stand for a file.
    ImportSource::Next() = doc.Document();
    const char bytes[] = "document";
    EXPECT_EQ(importer.ImportMemory(bytes, sizeof bytes, &host, &options), 0u);
    EXPECT_EQ(host.Calls("OpenSymbol").size(), 1u);
    std::vector<double> placed;
    for (const CAmbrelMatrix& m : host.instanceMatrices)
        placed.push_back(m.tx);
    // The host leaves the page pair (400, 300) as it is, so x offset 400.
    EXPECT_EQ(placed, (std::vector<double>{400, 410, 420}));
    // Frame pages: each placement follows its page.
    std::vector<std::string> pagesAndPlacements;
    // rfind with start 0 matches at the beginning only, so this takes the NewLayer calls with
    // whatever name follows. Keeping both kinds in one list shows which page each instance is on,
    // and that the fourth has none.
    for (const std::string& call : host.calls)
        if (call.rfind("NewLayer", 0) == 0 || call == "NewInstance")
            pagesAndPlacements.push_back(call);
    EXPECT_EQ(pagesAndPlacements, (Trace{"NewLayer Larkspire 1", "NewInstance", "NewLayer Larkspire 2", "NewInstance",
                                         "NewLayer Larkspire 3", "NewInstance", "NewLayer Larkspire 4"}));
    // Every object the host handed out has been released again, on the path with several pages
    // too.
    EXPECT_EQ(host.liveObjects, 0);
}

// A first length of 0 would divide by zero: the repeat count is 1 and the
// lengths and start stay as the handles give them.
TEST_F(ElementTranslation, DegenerateGradientsStayFinite) {
    struct Case {
        uint8_t kind;
        std::vector<Contour> contours;
        FPoint handles[3];
        const char* model;
    };
    // The first two handles coincide at (10, 10), which makes the first length 0; the second stays
    // 30. Ripple and bars each have a case, as both derive a repeat count from the lengths.
    const Case kCases[] = {
        {UDbFillKind::kRipple, {Box(0, 0, 100, 50)}, {{10, 10}, {10, 10}, {10, 40}}, "ripple_zero_first_length_guarded"},
        {UDbFillKind::kBars, {Box(0, 0, 100, 50)}, {{10, 10}, {10, 10}, {10, 40}}, "bars_zero_first_length_guarded"},
    };
    for (const Case& c : kCases) {
        PathSpec spec;
        spec.contours = c.contours;
        spec.fill = GradientFill(c.kind, {{0.0f, 0xFF000000}, {1.0f, 0xFF010203}});
        spec.withHandles = true;
        std::copy(std::begin(c.handles), std::end(c.handles), spec.handles);
        ExpectModelTraceOf(MakePath(spec), c.model);
    }
}

TEST_F(ElementTranslation, GroupMaskOpensAnUnclippedGroupAroundItsPaths) {
    TRkPtr<CDbPath> path = FilledBox(0, 0, 10, 10, kBlue);
    PathSpec inner;
    inner.contours = {Box(0, 0, 4, 4)};
    // The mask is a group, not a single path, though all it holds is one small box without stroke
    // or fill.
    path->SetMask(GroupOf({MakePath(inner)}), CDbElement::kMaskActive, true);
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("group_mask_keep"));
}

// The mask path carries the element's shadow; the element none.
TEST_F(ElementTranslation, ClippingGroupLendsTheEffectsToItsMask) {
    TRkPtr<CDbPath> path = FilledBox(0, 0, 10, 10, kBlue);
    PathSpec mask;
    mask.contours = {Box(2, 2, 8, 8)};
    // The clip-only flag goes with the active one, as in
    // MaskedTranslationLeavesTheEffectsWhereTheyWere. There the concern is what is left in the
    // document, here the calls themselves.
    path->SetMask(MakePath(mask), CDbElement::kMaskActive | CDbElement::kMaskClipOnly, true);
    AddEffect(*path, DropShadow());
    Add(path);
    EXPECT_EQ(Import(), 0u);
    EXPECT_EQ(host.trace, ModelTrace("mask_moves_effects_onto_mask"));
}

TEST_F(ElementTranslation, InstanceOfAMissingMasterSendsNothing) {
    // A name made on the spot belongs to no master in the document. The instance is skipped
    // without a failure, and the import answers 0.
    Add(CDbAlias::Create(NewUniqueName(), nullptr, 0, nullptr));
    EXPECT_EQ(Import(), 0u);
    EXPECT_TRUE(host.trace.empty());
}

// A bitmap the host takes as it is: its pixels at its bounds, then its
// opacity (128 x 100 / 255 = 50) and its shadow.
TEST_F(ElementTranslation, BitmapCarriesItsAttributes) {
    TRkPtr<CDbImage> image = CDbImage::Create({5, 5, 15, 15}, 0xFF204060);
    image->SetOpacity(128);
    AddEffect(*image, DropShadow());
    Add(image);
    EXPECT_EQ(Import(), 0u);
    // The image's bottom edge is at 15 on a canvas 300 high, and the host counts upwards, hence
    // 300 - 15 = 285. The attributes are set before the object is added, and the release comes
    // last.
    EXPECT_EQ(host.trace, (Trace{"#1 NewImage rect={5,5,15,15} matrix={1,0,0,1,5,285}", "SetOpacity #1 50",
                                 "SetShadow #1 drop=1 color=0,0,0,165 distance=7 opacity=64 blur=4 angle=315 type=0",
                                 "AddObject #1 1", "ReleaseObject #1"}));
    ASSERT_EQ(host.images.size(), 1u);
    EXPECT_EQ(host.images[0].pixels[0], 0xFF204060u);
}
