// The style's preview swatches: a sample element painted with the style,
// trimmed to its ink, scaled to fit and centred on white.
#include "appearance/style.h"

#include <algorithm>
#include <cmath>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/look/brush_look.h"
#include "document/look/effect_vector.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/text/text.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "framework/geometry/math_utils.h"
#include "framework/streams/resources.h"
#include "geometry/bez_point.h"
#include "geometry/contour.h"
#include "raster/blend_modes.h"

namespace {

constexpr uint32_t kGreyFill = 0xFF7F7F7F;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Resampling flags of the scaled sample.
constexpr uint32_t kPreviewResample = 0x480;
// Replaces the default point size in the sample text, unless the style sets its own.
constexpr double kSamplePointSize = 24.0;
// Room for the sample text to be laid out in. DrawPreview trims the rendering to its ink, so the
// empty part of the box does not shrink the text in the swatch.
constexpr FRect kTextBox = {0, 0, 400, 400};

bool Has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

// A swatch whose sample drew nothing: the preview cannot be made.
[[noreturn]] void ThrowEmptySample() { throw EInternalError(); }

}  // namespace

// What the swatch paints with when the style leaves a part unset: a black
// stroke, a grey fill, the pencil where only a stroke colour is set, and the
// solid fill unless the style is a bare stroke.
CDbPathAttributes CDbStyle::SampleAttributes(bool greyFill) const {
    CDbPathAttributes attributes;
    GetPathAttributes(attributes);
    const uint32_t flags = m_pathFlags;
    // The flag decides, not the stored value: a colour the style holds but does not set is ignored
    // here.
    if (!Has(flags, CDbPathAttributes::kBrushColor))
        attributes.brushColor = 0xFF000000;
    // greyFill wins even over a fill colour the style sets.
    if (greyFill || !Has(flags, CDbPathAttributes::kFillColor))
        attributes.fillColor = kGreyFill;
    // A set stroke colour needs some look to be seen, hence the pencil. With neither look nor
    // colour set the sample has no stroke, and the black chosen above goes unused.
    if (!Has(flags, CDbPathAttributes::kBrushLook)) {
        if (Has(flags, CDbPathAttributes::kBrushColor))
            attributes.brushLook = CDbBrushPathLook::CreatePencil(nullptr, false);
        else
            attributes.brushLook = nullptr;
    }
    if (!Has(flags, CDbPathAttributes::kFillLook)) {
        // Bare means that the style sets something of the stroke but neither a fill colour nor a
        // fill look; its sample gets no fill, even with greyFill. A style with no path flags at
        // all is not bare and shows as a solid grey square.
        const bool bareStroke = !Has(flags, CDbPathAttributes::kFillColor) &&
                                (Has(flags, CDbPathAttributes::kBrushLook) || Has(flags, CDbPathAttributes::kBrushColor));
        if (bareStroke)
            attributes.fillLook = nullptr;
        else
            attributes.fillLook = CDbFillPathLook::CreateSolid();
    }
    return attributes;
}

// A square of the given side from the origin, or a text of the style's
// attributes when it sets any; its fill handles refitted to it.
TRkPtr<CDbElement> CDbStyle::MakeSample(int32_t side, const CDbPathAttributes& attributes) const {
    TRkPtr<CDbElement> sample;
    if (!Has(m_textFlags, UDbStyle::kTextAttributes)) {
        TRkPtr<CDbPath> path = CDbPath::CreateWithEmptyContour(&attributes, nullptr, nullptr);
        const TRkPtr<CContour> contour = path->GetContour(0);
        // Steps from one corner to the next, not positions, since the same point is moved along
        // and copied each time. For side 62 the corners are (0, 0), (62, 0), (62, 62) and (0, 62);
        // closing the contour adds the last edge.
        const double offsets[4][2] = {{0, 0}, {double(side), 0}, {0, double(side)}, {-double(side), 0}};
        CBezPt points[4];
        CBezPt point;
        point.SetAllPositions(0.0, 0.0);
        for (int i = 0; i < 4; ++i) {
            point.OffsetAll(offsets[i][0], offsets[i][1]);
            points[i] = point;
        }
        contour->InsertBezPts(0, 4, points, nullptr, nullptr, nullptr, 0, nullptr);
        contour->SetClosed(true, false);
        // The contour was filled and closed through its own pointer, so the path is invalidated
        // once those edits are done.
        path->Invalidate(3);
        sample = path;
    } else {
        // Starts from the defaults and takes over only the groups whose flags are set, the same
        // groups ApplyText writes, so the swatch shows what applying the style would change.
        CTextStyleValues values;
        values.SetDefaults();
        values.pointSize = kSamplePointSize;
        if (Has(m_textFlags, UDbStyle::kTextFontName))
            values.fontName = m_fontName;
        if (Has(m_textFlags, UDbStyle::kTextPointSize))
            values.pointSize = double(m_pointSize);
        if (Has(m_textFlags, UDbStyle::kTextStyleBits)) {
            values.bold = m_bold != 0;
            values.italic = m_italic != 0;
            values.underline = m_underline != 0;
        }
        if (Has(m_textFlags, UDbStyle::kTextOther)) {
            const CTextStyleValues mine = GetTextValues();
            values.justification = mine.justification;
            values.horizontalScale = mine.horizontalScale;
            values.rangeKerning = mine.rangeKerning;
            values.leading = mine.leading;
            values.leadingMode = mine.leadingMode;
            values.autoKern = mine.autoKern;
            values.antiAliased = mine.antiAliased;
            values.antiAliasMode = mine.antiAliasMode;
            values.antiAliasLevel1 = mine.antiAliasLevel1;
            values.antiAliasLevel2 = mine.antiAliasLevel2;
            values.oversampling = mine.oversampling;
        }
        // Taken from the completed attributes, so the grey fallback and greyFill reach the sample
        // text as well.
        values.fillColor = attributes.fillColor;
        TRkPtr<CDbText> text = CDbText::Create(&kTextBox, &values, &attributes, nullptr, nullptr, nullptr, 0, 0.0);
        const TRkPtr<CRkString> string = URkResource::LoadString(nullptr, kSampleStringId);
        const std::u16string_view codes = string->View();
        text->AppendRun(codes.data(), uint32_t(codes.size()), CTextStyle());
        sample = text;
    }
    // The handles can be fitted only now, because the sample has its final bounds only once its
    // points or its text are in. The mask names the handles alone; the other attributes were given
    // when the sample was created.
    if (auto* shape = dynamic_cast<IDbPathAttrs*>(sample.Get())) {
        CDbPathAttributes fitted = attributes;
        FRect bounds;
        sample->GetBounds(CDbElement::kOwnBounds, bounds);
        FitHandles(fitted, m_savedBounds, bounds);
        shape->SetPathAttributes(fitted, CDbPathAttributes::kFillHandles, 0);
    }
    // The style's own vector is passed without a copy, unlike in ApplyStyle; the sample is local
    // to DrawPreview.
    if (Has(m_textFlags, UDbStyle::kTextEffects))
        sample->SetEffects(m_effects, true);
    return sample;
}

void CDbStyle::DrawPreview(int32_t kind, bool greyFill) {
    const CRkWaitCursor waitCursor;
    const int32_t size = kind == kLargePreview ? kLargeSide : kSmallSide;
    // Large and small swatches both start from a square of 62. It fits the large one's room of 67
    // with some left for a stroke, and halves to the small one's 31. The alternative swatch uses
    // 30, which fits its room of 31 unscaled if the stroke or effects add no more than one pixel.
    const int32_t side = kind == kAltPreview ? 30 : 62;
    const TRkPtr<CDbElement> sample = MakeSample(side, SampleAttributes(greyFill));
    TRkPtr<CDbImage> swatch = CDbImage::Create(IRect{0, 0, size, size}, kWhite);

    // Two ways to end up empty: no image at all, or an image with nothing left after trimming.
    // Both throw before a slot is touched, so the preview stays unset.
    const TRkPtr<CDbImage> rendered = sample->GetMaskedImageCached(nullptr, -1, false);
    if (!rendered)
        ThrowEmptySample();
    TRkPtr<CDbImage> ink = rendered->CreateTrimmedCopy(0);
    if (!ink)
        ThrowEmptySample();
    IRect bounds = ink->GetPixelBounds();
    double width = double(bounds.right) - bounds.left;
    double height = double(bounds.bottom) - bounds.top;
    const double room = double(size - 2);
    // Ink is only ever shrunk, never enlarged. The longer side sets one factor for both axes,
    // which keeps the proportions: 100 x 20 in a room of 31 becomes 31 x 6. The lower limit of 1
    // keeps a thin line from vanishing, as 400 x 2 would otherwise round to a height of 0.
    if (width > room || height > room) {
        const double f = std::max(width, height) / room;
        const IRect scaled = {0, 0, int32_t(std::max(1.0, UMath::RoundHalfAway(width / f))),
                              int32_t(std::max(1.0, UMath::RoundHalfAway(height / f)))};
        ink = ink->CreateResampled(scaled, kPreviewResample);
        // Measured again, because the centring below must use the resampled image's bounds, not
        // the old ones.
        bounds = ink->GetPixelBounds();
        width = double(bounds.right) - bounds.left;
        height = double(bounds.bottom) - bounds.top;
    }
    // Centred: each axis narrower than the swatch starts half the spare room in.
    const double left = width < size ? UMath::RoundHalfAway((size - width) / 2.0) : 0.0;
    // For ink 6 high in a swatch of 33 the spare half is 13.5, which rounds to 14, so an odd pixel
    // of spare room goes above.
    const double top = height < size ? UMath::RoundHalfAway((size - height) / 2.0) : 0.0;
    // The ink's bounds need not start at zero, so its present corner is subtracted from the
    // target. Only the trimmed or resampled copy moves; the rendered image it came from stays in
    // place.
    ink->Offset(left - bounds.left, top - bounds.top, 0);
    UImageUtils::BlendImageNoMask(*ink, *swatch, ink->GetPixelBounds(), 255, kBlendNormal);

    // Stored as the last step, so a failure anywhere above leaves the slot as it was.
    if (kind == kLargePreview)
        m_largePreview = std::move(swatch);
    else if (kind == kAltPreview)
        m_altPreview = std::move(swatch);
    else
        m_smallPreview = std::move(swatch);
}
