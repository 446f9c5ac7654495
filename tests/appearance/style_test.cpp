/*
 * Checks styles from creation to sharing: the values they keep, the swatches they draw, what they
 * give to paths and texts, and how a document's library files them. Most tests build a style
 * through StyleOf, where two flag words decide which of the given attributes count. An attribute
 * passed without its flag is still held by the style, and several tests rely on that to show that
 * it is neither painted nor applied. Pointer comparisons tell shared objects from copies, and
 * stored previews from ones drawn on request.
 */
#include "appearance/style.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "document/bitmap/image.h"
#include "document/look/brush_look.h"
#include "document/look/effect_vector.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path/path_test_support.h"
#include "document/root_elem.h"
#include "document/text/text.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/containers/dict.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"

namespace {

TRkPtr<CRkString> Text(const char16_t* text) { return CRkString::FromLiteral(text); }

// The colour is unlike the grey and white of a default swatch, so a drawn preview can't be taken
// for one of these.
TRkPtr<CDbImage> Blank(int32_t side) { return CDbImage::Create(IRect{0, 0, side, side}, 0xFF112233); }

// Leaves text values, effects and previews out, so the style falls back on its text defaults and
// draws its swatches when asked.
TRkPtr<CDbStyle> StyleOf(uint32_t pathFlags, uint32_t textFlags, const CDbPathAttributes* attributes = nullptr,
                         const char16_t* name = u"st_Test") {
    return CDbStyle::Create(attributes, nullptr, nullptr, Text(name), pathFlags, textFlags, nullptr, nullptr);
}

CDbPathAttributes Coloured(uint32_t stroke, uint32_t fill) {
    CDbPathAttributes attributes;
    attributes.brushColor = stroke;
    attributes.fillColor = fill;
    return attributes;
}

// Values that would survive rounding or a missing conversion are avoided: 12.9 tells truncation
// from rounding, and an alpha of 0x80 on both colours shows that only the stroke's is forced.
TEST(StyleCreation, StrokeIsOpaqueAndTextValuesAreKept) {
    const CDbPathAttributes attributes = Coloured(0x80102030, 0x80405060);
    CTextStyleValues text;
    text.SetDefaults();
    text.pointSize = 12.9;
    text.bold = true;
    text.leading = 1.5;
    text.leadingMode = 2;
    text.oversampling = 4;
    const TRkPtr<CDbStyle> style =
        CDbStyle::Create(&attributes, &text, nullptr, Text(u"st_A"), 0x1FF, 0x1F, nullptr, nullptr);
    CDbPathAttributes out;
    style->GetPathAttributes(out);
    EXPECT_EQ(out.brushColor, 0xFF102030u) << "stroke alpha forced to 255";
    EXPECT_EQ(out.fillColor, 0x80405060u) << "fill alpha kept";
    EXPECT_EQ(style->GetPointSize(), 12) << "truncated";
    // Each starts as the opposite of the value wanted, so a getter that leaves one unwritten
    // fails.
    bool bold = false, italic = true, underline = true;
    style->GetStyleBits(bold, italic, underline);
    EXPECT_TRUE(bold);
    EXPECT_FALSE(italic);
    EXPECT_FALSE(underline);
    double leading = 0;
    int32_t mode = 0;
    style->GetLeading(leading, mode);
    EXPECT_EQ(leading, 1.5);
    EXPECT_EQ(mode, 2);
    int32_t level1 = 0, level2 = 0, oversampling = 0;
    style->GetAntiAliasLevels(level1, level2, oversampling);
    EXPECT_EQ(oversampling, 4);

    CTextStyleValues negative = text;
    negative.pointSize = -3.7;
    // Truncation goes towards zero: -3.7 gives -3, where rounding down would give -4.
    EXPECT_EQ(CDbStyle::Create(nullptr, &negative, nullptr, nullptr, 0, 0, nullptr, nullptr)->GetPointSize(), -3);
    // Without text values the defaults: 12 points in the default face.
    const TRkPtr<CDbStyle> plain = StyleOf(0, 0);
    EXPECT_EQ(plain->GetPointSize(), 12);
    // Compares the string objects, not their text: the default name is one shared string.
    EXPECT_EQ(plain->GetFontName().Get(), CTextStyleValues::GetDefaultFontName().Get());
    CDbPathAttributes empty;
    plain->GetPathAttributes(empty);
    EXPECT_EQ(empty.brushColor, 0xFF000000u);
    EXPECT_EQ(empty.fillColor, 0xFF000000u);
    EXPECT_EQ(empty.strokePlacement, 1u);
    // An inverted rectangle stands for bounds that were never saved, which an empty one at the
    // origin would not show.
    EXPECT_TRUE(UGeom::RectIsInverted(empty.bounds)) << "no saved bounds";
}

TEST(StyleCreation, PreviewsAreFiledBySize) {
    constexpr struct {
        int32_t first, second;
        bool small, large;
        const char* why;
    } kCases[] = {{33, 69, true, true, "small then large"},
                  {69, 33, true, true, "large then small"},
                  {40, 33, true, false, "40 x 40 is dropped"},
                  {0, 0, false, false, "none given"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbImage> first = c.first ? Blank(c.first) : nullptr;
        const TRkPtr<CDbImage> second = c.second ? Blank(c.second) : nullptr;
        const TRkPtr<CDbStyle> style = CDbStyle::Create(nullptr, nullptr, nullptr, nullptr, 0, 0, first, second);
        // Null when neither image has the size. A getter that draws a new image then differs from
        // null, which is the false the table wants; in the 40 and 33 row this holds for the large
        // slot.
        const CDbImage* small = c.first == 33 ? first.Get() : c.second == 33 ? second.Get() : nullptr;
        const CDbImage* large = c.first == 69 ? first.Get() : c.second == 69 ? second.Get() : nullptr;
        // A missing slot is drawn on asking, so it is a new image.
        EXPECT_EQ(style->GetSmallPreview().Get() == small, c.small);
        EXPECT_EQ(style->GetLargePreview().Get() == large, c.large);
    }
}

TEST(StyleFlags, SetFlagsDropsThePreviews) {
    const TRkPtr<CDbImage> small = Blank(33);
    const TRkPtr<CDbStyle> style = CDbStyle::Create(nullptr, nullptr, nullptr, nullptr, 0, 0, small, nullptr);
    // Without this the later inequality would prove nothing, since the given image might never
    // have been stored.
    ASSERT_EQ(style->GetSmallPreview().Get(), small.Get());
    style->SetFlags(0, 0);
    // The local pointer still holds the old image, so its address can't be reused for the new one
    // and the comparison is sound.
    const TRkPtr<CDbImage> drawn = style->GetSmallPreview();
    EXPECT_NE(drawn.Get(), small.Get()) << "the same flags still drop it";
    EXPECT_EQ(drawn->GetPixel(16, 16), 0xFF7F7F7Fu) << "drawn again";
    // Set to 1 first, so that zeros can only come from the call.
    uint32_t pathFlags = 1, textFlags = 1;
    style->GetFlags(pathFlags, textFlags);
    EXPECT_EQ(pathFlags, 0u);
    EXPECT_EQ(textFlags, 0u);
}

// The sample square is 62 pixels (30 for the alternative swatch), filled
// solid grey without a stroke when the style sets nothing; a swatch of size
// n holds it at most n - 2 wide, centred at round((n - width) / 2).
TEST(StylePreview, SquareSwatchesAreGreyAndCentred) {
    constexpr struct {
        int32_t kind;
        uint32_t fillFlags;
        bool greyFill;
        int32_t side, first, last;
        uint32_t colour;
        const char* why;
    } kCases[] = {
        {CDbStyle::kSmallPreview, 0, false, 33, 1, 31, 0xFF7F7F7F, "62 scaled to 31, left 1"},
        {CDbStyle::kLargePreview, 0, false, 69, 4, 65, 0xFF7F7F7F, "62 fits 67: left round(3.5) = 4"},
        {CDbStyle::kAltPreview, 0, false, 33, 2, 31, 0xFF7F7F7F, "30 fits 31: left round(1.5) = 2"},
        {CDbStyle::kSmallPreview, CDbPathAttributes::kFillColor, false, 33, 1, 31, 0xFFCC2211, "own fill colour"},
        {CDbStyle::kAltPreview, CDbPathAttributes::kFillColor, true, 33, 2, 31, 0xFF7F7F7F, "grey fill asked"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // The red fill is given in each row, flagged or not; the rows without the flag must still
        // come out grey.
        const CDbPathAttributes attributes = Coloured(0xFF000000, 0xFFCC2211);
        const TRkPtr<CDbStyle> style = StyleOf(c.fillFlags, 0, &attributes);
        // Only the alternative swatch takes the grey fill choice, so that column has no effect on
        // the other two kinds.
        const TRkPtr<CDbImage> swatch = c.kind == CDbStyle::kSmallPreview ? style->GetSmallPreview()
                                        : c.kind == CDbStyle::kLargePreview ? style->GetLargePreview()
                                                                            : style->GetAltPreview(c.greyFill);
        ASSERT_TRUE(swatch);
        EXPECT_EQ(swatch->GetPixelBounds().right, c.side);
        EXPECT_EQ(swatch->GetPixelBounds().bottom, c.side);
        for (int32_t y = 0; y < c.side; ++y) {
            for (int32_t x = 0; x < c.side; ++x) {
                // Both ends are inclusive. The large swatch fills 4 to 4 + 62 - 1 = 65, which
                // leaves four white pixels on the left and three on the right.
                const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
                ASSERT_EQ(swatch->GetPixel(x, y), inside ? c.colour : 0xFFFFFFFFu) << x << ", " << y;
            }
        }
    }
}

// What the sample paints with where the style's flags leave a part unset.
TEST(StylePreview, SampleCompletesTheUnsetParts) {
    CDbPathAttributes styled = Coloured(0xFF0000FF, 0xFFCC2211);
    styled.fillLook = CDbFillPathLook::CreateSolid();
    styled.brushLook = CDbBrushPathLook::CreatePencil(nullptr, true);
    constexpr uint32_t kStrokeLook = CDbPathAttributes::kBrushLook;
    constexpr uint32_t kStrokeColour = CDbPathAttributes::kBrushColor;
    constexpr uint32_t kFillLook = CDbPathAttributes::kFillLook;
    constexpr uint32_t kFillColour = CDbPathAttributes::kFillColor;
    // The kinds a look is sorted into: absent, a pencil supplied by the sample, a solid fill
    // supplied by the sample, or the very object the style holds.
    enum Look { kNone, kPencil, kSolid, kOwn };
    // The rows follow one pattern: a stroke look appears only if a stroke flag is set, and a fill
    // look if a fill flag is set or no flag is. Colours have a value even where the look is
    // missing, as in the second row with its grey fill beside kNone.
    constexpr struct {
        uint32_t flags;
        bool greyFill;
        uint32_t stroke, fill;
        Look strokeLook, fillLook;
        const char* why;
    } kCases[] = {
        {0, false, 0xFF000000, 0xFF7F7F7F, kNone, kSolid, "nothing set: grey solid fill, no stroke"},
        {kStrokeColour, false, 0xFF0000FF, 0xFF7F7F7F, kPencil, kNone, "a bare stroke colour: pencil, no fill"},
        {kStrokeLook, false, 0xFF000000, 0xFF7F7F7F, kOwn, kNone, "own stroke look, no fill colour: no fill"},
        {kStrokeColour | kFillColour, false, 0xFF0000FF, 0xFFCC2211, kPencil, kSolid, "both colours: solid fill"},
        {kFillColour, true, 0xFF000000, 0xFF7F7F7F, kNone, kSolid, "grey fill asked over the own colour"},
        {kFillLook | kStrokeLook, false, 0xFF000000, 0xFF7F7F7F, kOwn, kOwn, "both looks the style's"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // The style is a temporary, so the attributes are copied out before it goes; their look
        // pointers keep the looks alive for the checks below.
        const CDbPathAttributes sample = StyleOf(c.flags, 0, &styled)->SampleAttributes(c.greyFill);
        EXPECT_EQ(sample.brushColor, c.stroke);
        EXPECT_EQ(sample.fillColor, c.fill);
        const auto kindOf = [](const IDbLook* look, const IDbLook* own) {
            // Tested before the comparison with the style's look, so a missing look counts as
            // kNone whatever the style holds.
            if (look == nullptr)
                return kNone;
            if (look == own)
                return kOwn;
            // The pencil supplied by the sample must not be anti-aliased. One that is gets
            // reported as kOwn, which fails the rows that want kPencil.
            if (const auto* brush = dynamic_cast<const CDbBrushPathLook*>(look))
                return brush->IsAntiAliased() ? kOwn : kPencil;
            // Whatever is neither null, the style's own nor a brush look ends here; the type of
            // the fill look itself isn't checked.
            return kSolid;
        };
        EXPECT_EQ(kindOf(sample.brushLook.Get(), styled.brushLook.Get()), c.strokeLook);
        EXPECT_EQ(kindOf(sample.fillLook.Get(), styled.fillLook.Get()), c.fillLook);
    }
}

// Only the stroke colour: the one-pixel pencil outlines the square and
// nothing fills it, so the middle row crosses the outline twice.
TEST(StylePreview, StrokeColourAloneDrawsAPencilOutline) {
    const CDbPathAttributes attributes = Coloured(0xFF0000FF, 0xFFCC2211);
    const TRkPtr<CDbImage> swatch = StyleOf(CDbPathAttributes::kBrushColor, 0, &attributes)->GetLargePreview();
    EXPECT_EQ(swatch->GetPixel(34, 34), 0xFFFFFFFFu) << "no fill";
    // Counts entries into the stroke rather than blue pixels, so an outline more than one pixel
    // wide still counts once per side.
    int32_t crossings = 0;
    bool inStroke = false;
    for (int32_t x = 0; x < 69; ++x) {
        const uint32_t pixel = swatch->GetPixel(x, 34);
        // White has a full blue byte as well, so the red byte has to be low for a pixel to count
        // as stroke.
        const bool blue = (pixel & 0xFF) > 0x80 && ((pixel >> 16) & 0xFF) < 0x80;
        crossings += blue && !inStroke;
        inStroke = blue;
        // Anything between the two fails, so the outline must have hard edges with no blended
        // pixels.
        EXPECT_TRUE(blue || pixel == 0xFFFFFFFFu) << x << ": only the stroke and white";
    }
    EXPECT_EQ(crossings, 2) << "the left and right sides of the outline";
}

// A style with text attributes previews a text sample: the fill colour
// paints glyphs on the white swatch.
TEST(StylePreview, TextAttributesPreviewAText) {
    const CDbPathAttributes attributes = Coloured(0xFF0000FF, 0xFFCC2211);
    TRkPtr<CDbImage> swatch;
    // The point size flag is what turns the sample from a square into text. The image is declared
    // outside the macro because the checks below need it.
    ASSERT_NO_THROW(swatch = StyleOf(CDbPathAttributes::kFillColor, UDbStyle::kTextPointSize, &attributes)
                                 ->GetLargePreview());
    ASSERT_TRUE(swatch);
    const IRect bounds = swatch->GetPixelBounds();
    // Holds the largest red minus green found. White gives 0 and the pure fill colour 0xCC - 0x22
    // = 170, so the limit of 64 still passes glyphs thinned by shrinking.
    int32_t inked = 0, reddest = 0;
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            const uint32_t pixel = swatch->GetPixel(x, y);
            inked += pixel != 0xFFFFFFFFu;
            // The fill colour over white, lighter where the sample was shrunk.
            reddest = std::max(reddest, int32_t((pixel >> 16) & 0xFF) - int32_t((pixel >> 8) & 0xFF));
            // Mixing the fill colour with white keeps red at or above blue. A trace of the
            // stroke's 0xFF0000FF would turn this round and fail.
            EXPECT_GE((pixel >> 16) & 0xFF, (pixel & 0xFF)) << "no other colour";
        }
    }
    EXPECT_GT(inked, 20) << "glyphs were drawn";
    EXPECT_GT(reddest, 0x40) << "in the fill colour";
}

// Both look flags set with no looks: the sample paints nothing, which is an
// error of the library's own family, and no preview is stored.
TEST(StylePreview, SampleThatDrawsNothingFails) {
    // No attributes are passed, so both flagged looks are null; the flags keep the sample from
    // putting its own looks in their place.
    const TRkPtr<CDbStyle> style = StyleOf(CDbPathAttributes::kBrushLook | CDbPathAttributes::kFillLook, 0);
    EXPECT_THROW(style->GetSmallPreview(), EInternalError);
    // Had the first call stored an image, this one would return it instead of throwing.
    EXPECT_THROW(style->GetSmallPreview(), EInternalError) << "nothing was stored";
}

// The copy carries every part; previews are drawn first and copied, the
// alternative one is not carried over.
TEST(StyleCopy, CloneCarriesEveryPart) {
    // The values set here differ from the defaults, such as placement 2 where an unset style has
    // 1, so a part the copy leaves out shows up.
    CDbPathAttributes attributes = Coloured(0xFF00FF00, 0xFF0000FF);
    attributes.strokePlacement = 2;
    attributes.fillOverStroke = 1;
    attributes.fillHandles[1] = {7, 8};
    attributes.bounds = {0, 0, 10, 10};
    attributes.fillLook = CDbFillPathLook::CreateSolid();
    CTextStyleValues text;
    text.SetDefaults();
    text.justification = 2;
    text.horizontalScale = 0.75;
    text.rangeKerning = 3;
    text.antiAliasMode = 1;
    const TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(Text(u"ec_Test"), Text(u"en_Test"), nullptr, 0);
    // Effects but no text attributes: the sample stays the square.
    const TRkPtr<CDbStyle> style = CDbStyle::Create(&attributes, &text, effects, Text(u"st_Copy"), 0x1FF,
                                                    UDbStyle::kTextEffects, nullptr, nullptr);
    // Drawn before the cloning, so the original does hold an alternative preview that the copy
    // could wrongly take over.
    const TRkPtr<CDbImage> alt = style->GetAltPreview(false);
    const TRkPtr<IDbStyle> copy = style->Clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), static_cast<IDbStyle*>(style.Get()));
    // Equality is asked of two distinct objects, which the line above makes sure of.
    EXPECT_TRUE(UDbStyle::IsEqual(copy.Get(), style.Get()));

    CDbPathAttributes out;
    copy->GetPathAttributes(out);
    // The conditions are worked out when the table is built, so one wrong part doesn't hide the
    // others and each failure names its own. Look, effects and name are compared by address: the
    // copy shares them.
    const struct {
        bool same;
        const char* what;
    } kParts[] = {
        {out.fillLook.Get() == attributes.fillLook.Get(), "fill look shared"},
        {out.brushColor == 0xFF00FF00u && out.fillColor == 0xFF0000FFu, "colours"},
        {out.strokePlacement == 2 && out.fillOverStroke == 1, "placement and flag bit"},
        {out.fillHandles[1].x == 7 && out.fillHandles[1].y == 8, "handles"},
        {UGeom::RectsEqual(out.bounds, attributes.bounds), "saved bounds"},
        {copy->GetEffects().Get() == effects.Get(), "effects shared"},
        {copy->GetName().Get() == style->GetName().Get(), "name"},
        {copy->GetJustification() == 2 && copy->GetHorizontalScale() == 0.75 && copy->GetRangeKerning() == 3,
         "text values"},
    };
    for (const auto& part : kParts)
        EXPECT_TRUE(part.same) << part.what;
    uint32_t pathFlags = 0, textFlags = 0;
    copy->GetFlags(pathFlags, textFlags);
    EXPECT_EQ(pathFlags, 0x1FFu);
    EXPECT_EQ(textFlags, UDbStyle::kTextEffects);
    // Copies of the previews the original drew for it.
    const TRkPtr<CDbImage> small = copy->GetSmallPreview();
    // Both are stored previews, one per style; a shared image would make these pointers equal.
    EXPECT_NE(small.Get(), style->GetSmallPreview().Get());
    EXPECT_EQ(small->GetPixelBounds().right, 33);
    EXPECT_NE(copy->GetAltPreview(false).Get(), alt.Get()) << "drawn anew";
}

// What applying gives a path element, one row per flag.
TEST(StyleApply, EachFlagSetsItsPart) {
    // The styled values differ from what a new path has (black stroke, white fill, placement 1),
    // so a part applied without its flag shows in the row.
    CDbPathAttributes styled = Coloured(0xFF00FF00, 0xFFFF0000);
    styled.strokePlacement = 2;
    styled.fillOverStroke = 1;
    styled.bounds = {0, 0, 10, 10};
    styled.fillHandles[0] = {5, 5};
    styled.fillHandles[1] = {10, 5};
    styled.fillHandles[2] = {5, 0};
    constexpr struct {
        uint32_t pathFlags;
        uint32_t brush, fill, placement;
        uint8_t flag;
        bool handles;
        const char* why;
    } kCases[] = {
        {0, 0xFF000000, 0xFFFFFFFF, 1, 0, false, "nothing flagged: nothing changes"},
        {CDbPathAttributes::kFillColor, 0xFF000000, 0xFFFF0000, 1, 0, false, "fill colour"},
        {CDbPathAttributes::kBrushColor, 0xFF00FF00, 0xFFFFFFFF, 1, 0, false, "stroke colour"},
        {CDbPathAttributes::kStrokePlacement | CDbPathAttributes::kFillOverStroke, 0xFF000000, 0xFFFFFFFF, 2, 1,
         false, "placement and flag bit"},
        {CDbPathAttributes::kFillHandles, 0xFF000000, 0xFFFFFFFF, 1, 0, true, "handles refitted"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const TRkPtr<CDbStyle> style = StyleOf(c.pathFlags, 0, &styled);
        // A new path for each row, so nothing applied by an earlier row carries over.
        const TRkPtr<CDbPath> path = RectPath(100, 100, 120, 140);
        UDbStyle::ApplyStyle(*style, *path);
        CDbPathAttributes out;
        path->GetPathAttributes(out);
        EXPECT_EQ(out.brushColor, c.brush);
        EXPECT_EQ(out.fillColor, c.fill);
        EXPECT_EQ(out.strokePlacement, c.placement);
        EXPECT_EQ(out.fillOverStroke, c.flag);
        // Handles are compared only where their flag is set; the other rows say nothing about
        // them.
        if (c.handles) {
            // Saved {0, 0, 10, 10} onto {100, 100, 120, 140}: sx = 2, sy = 4
            // about the centres (5, 5) and (110, 120).
            EXPECT_EQ(out.fillHandles[0].x, 110);
            EXPECT_EQ(out.fillHandles[0].y, 120);
            // Each handle keeps its scaled distance from the centre: 110 + (10 - 5) * 2 = 120.
            EXPECT_EQ(out.fillHandles[1].x, 120);
            // In y the scale is 4, so 120 + (0 - 5) * 4 = 100, the top edge of the path.
            EXPECT_EQ(out.fillHandles[2].y, 100);
        }
    }
}

TEST(StyleApply, EffectsAreCopiedAndTextTakesItsAttributes) {
    const TRkPtr<CDbEffectVector> effects = CDbEffectVector::Create(Text(u"ec_Test"), Text(u"en_Test"), nullptr, 0);
    CTextStyleValues values;
    values.SetDefaults();
    values.pointSize = 30.0;
    // Set without the flag for style bits, so the text must ignore it while taking the point size.
    values.bold = true;
    const TRkPtr<CDbStyle> style = CDbStyle::Create(nullptr, &values, effects, Text(u"st_Text"), 0,
                                                    UDbStyle::kTextPointSize | UDbStyle::kTextEffects, nullptr,
                                                    nullptr);
    const TRkPtr<CDbText> text = CDbText::New();
    // The run gets a default style, and reading position 1 below shows that the last character is
    // reached too.
    text->AppendRun(u"ab", 2, CTextStyle());
    UDbStyle::ApplyStyle(*style, *text);
    EXPECT_EQ(text->ResolvedStyleAt(1).pointSize, 30.0);
    EXPECT_FALSE(text->ResolvedStyleAt(1).bold) << "style bits not flagged";
    const TRkPtr<CDbEffectVector> given = text->GetEffects();
    ASSERT_TRUE(given);
    EXPECT_NE(given.Get(), effects.Get()) << "a copy: editing the element's list leaves the style's alone";
    // Together with the address check this proves a copy: other object, same content.
    EXPECT_TRUE(given->IsEqual(effects.Get()));
}

// Two elements given one style file it once; an equal copy finds the stored
// one; a different style under a stored name is not filed.
TEST(StyleLibrary, SharedStyleIsStoredOnce) {
    const FRect canvas = {0, 0, 100, 100};
    const DbResolution resolution;
    const TRkPtr<CDbRootElem> root = CDbRootElem::Create(&canvas, &resolution, nullptr, 0xFFFFFFFF);
    const CDbPathAttributes attributes = Coloured(0xFF000000, 0xFFFF0000);
    const TRkPtr<CDbStyle> style = StyleOf(CDbPathAttributes::kFillColor, 0, &attributes, u"st_Red");
    // The second round is the one that matters: the style is already filed, so sharing it again
    // must return the same object and leave the count at 1.
    for (const TRkPtr<CDbPath>& element : {RectPath(0, 0, 10, 10), RectPath(20, 20, 40, 40)}) {
        UDbStyle::ApplyStyle(*style, *element);
        EXPECT_EQ(root->ShareStyle(style, true).Get(), static_cast<IDbStyle*>(style.Get()));
    }
    EXPECT_EQ(root->GetStyleLibrary()->GetCount(), 1);

    const TRkPtr<IDbStyle> copy = style->Clone();
    EXPECT_EQ(root->ShareStyle(copy, true).Get(), static_cast<IDbStyle*>(style.Get())) << "equal: the stored one";
    // Same name as the stored style but the other colour flag, so it is not equal to it and the
    // name alone must not make it match.
    const TRkPtr<CDbStyle> other = StyleOf(CDbPathAttributes::kBrushColor, 0, &attributes, u"st_Red");
    EXPECT_EQ(root->ShareStyle(other, true).Get(), static_cast<IDbStyle*>(other.Get())) << "differs: itself";
    EXPECT_EQ(root->GetStyleLibrary()->GetCount(), 1) << "its name is taken";
    root->ShareStyle(StyleOf(0, 0, nullptr, u"st_Blue"), true);
    root->ShareStyle(StyleOf(0, 0, nullptr, u""), true);
    EXPECT_EQ(root->GetStyleLibrary()->GetCount(), 2) << "a new name is filed, an empty one is not";
    // No style in gives none out, without an error.
    EXPECT_EQ(root->ShareStyle(nullptr, true).Get(), nullptr);
}

}  // namespace
