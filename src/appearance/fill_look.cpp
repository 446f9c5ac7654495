// The fill path look: paints a path's inside through its coverage mask, in
// the element's colour or with per-pixel colours from the fill's
// calculator. Installs itself as the document model's fill factory at load.
#include "document/look/path_look_factory.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "appearance/fill_color_calculator.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/look/base_look.h"
#include "document/look/look_dict.h"
#include "document/path_attributes.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/core/key_table.h"
#include "framework/geometry/color.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour.h"
#include "geometry/contour_list.h"
#include "geometry/point_enumeration.h"
#include "geometry/poly_drawer.h"
#include "raster/mask.h"
#include "raster/stamp_kernels.h"

namespace {

using namespace UDbFillKind;

// These values index kSolidKeyNames, so both lists must keep the same order. kSolidKeyCount stays
// last because it sizes the name array and the key table.
enum ESolidKey { kKeySolidCategory, kKeySolidName, kSolidKeyCount };
constexpr const char16_t* kSolidKeyNames[kSolidKeyCount] = {u"fc_Solid", u"fn_Normal"};

// The table is a function-local static, built on the first call. Code that runs during static
// initialisation can therefore use it whatever order the globals are set up in.
const TRkKeyTable<kSolidKeyCount>& SolidKeys() {
    static const TRkKeyTable<kSolidKeyCount> table(kSolidKeyNames);
    return table;
}

// Nothing reads this reference. Its initialiser calls SolidKeys() so that the table is built at
// load rather than when the first solid fill is made.
[[maybe_unused]] const TRkKeyTable<kSolidKeyCount>& sSolidKeysAtLoad = SolidKeys();

// The cast drops const only because TRkPtr<CRkString> holds a non-const pointer. The string
// belongs to the shared table and must not be edited through the result.
TRkPtr<CRkString> SolidKey(ESolidKey key) {
    return TRkPtr<CRkString>(const_cast<CRkString*>(SolidKeys().Get(size_t(key))));
}

// The standard fills in the order they are filed.
struct CStandardFill {
    // The names are kept as narrow literals so that the table can be constexpr. AddStandardFills
    // turns them into CRkString objects when it files the fills.
    uint8_t kind;
    const char* internalName;
    const char* category;
};
constexpr CStandardFill kStandardFills[] = {
    {kSolid, "fn_Normal", "fc_Solid"},           {kLinear, "fn_Linear", "fc_Linear"},
    {kRadial, "fn_Radial", "fc_Circular"},       {kConical, "fn_Conical", "fc_Conical"},
    {kSatin, "fn_Satin", "fc_Satin"},            {kPinch, "fn_Pinch", "fc_Pinch"},
    {kFolds, "fn_Folds", "fc_Folds"},            {kElliptical, "fn_Elliptical", "fc_Elliptical"},
    {kRectangular, "fn_Rectangular", "fc_Rectangular"}, {kBars, "fn_Bars", "fc_Bars"},
    {kRipple, "fn_Ripple", "fc_Ripple"},         {kWaves, "fn_Waves", "fc_Waves"},
    {kPattern, "fn_Pattern", "fc_Pattern"},      {kWebDither, "fn_WebDither", "fc_WebDither"},
    {kContourGrad, "fn_ContourGrad", "fc_ContourGrad"}};

// The one edge type that may carry a feather: SetFrom zeroes the feather for the others, and
// Render asks for an anti-aliased mask only with this one.
constexpr uint8_t kEdgeAntiAliased = 1;
constexpr uint8_t kBlendNormal = 0;
// Keeps every other mask pixel of a 2 x 2 cell: the dither's transparency.
constexpr uint8_t kDitherHoles[4] = {0xFF, 0x00, 0x00, 0xFF};

// Only modes 1 and 2 are passed on; anything else, such as 0 or 7, becomes 2. It is applied again
// wherever the mode is copied out, so a reader of the parameters gets 1 or 2.
uint8_t UsableStampMode(uint8_t mode) { return mode == 1 || mode == 2 ? mode : 2; }

// Kinds 1, 6 and 11 have no colours in the calculator, which would leave their pixels as they
// were, so they are stored as solid. Other values pass through unchanged.
uint8_t UsableKind(uint8_t kind) { return kind == 1 || kind == 6 || kind == 11 ? uint8_t(kSolid) : kind; }

// Radial, conical, elliptical, rectangular and ripple share their handles.
bool IsRoundFamily(uint8_t kind) {
    return kind == kRadial || kind == kConical || kind == kElliptical || kind == kRectangular || kind == kRipple;
}

// Two nulls count as equal and a null never equals an object. The pointer test comes first, so
// looks that share one gradient skip the deeper comparison.
bool SameObjectOrEqualLook(const IDbLook* a, const IDbLook* b) {
    return a == b || (a != nullptr && b != nullptr && a->IsEqual(b));
}

bool SameObjectOrEqualPattern(const CDbPattern* a, const CDbPattern* b) {
    return a == b || (a != nullptr && b != nullptr && a->IsEqual(b));
}

bool HasPixels(const CDbImage* image) {
    return image != nullptr && !UGeom::IntRectIsEmpty(image->GetPixelBounds());
}

// Both painting entries, Render for contours and FillImage for a ready mask, end in
// PaintThroughMask, which does the feathering, clipping and stamping. The gradient and pattern
// objects may be shared with clones, so a colour change replaces the gradient pointer with a
// private copy instead of editing the shared object.
class CFillLookBody final : public CDbBaseLook, public IDbPathLook, public IDbStdFillParms {
public:
    // Leaves the field defaults in place: solid, opaque black, anti-aliased, no feather.
    // CreateFillLook follows with SetFrom, and CloneTransformed copies the fields itself.
    CFillLookBody(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                  uint8_t flag)
        : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), flag) {}

    // Meant for a freshly built look: m_pattern and m_patternImage are written only for the
    // pattern kind and are not cleared for the others.
    void SetFrom(const CDbStdFillParms& parms) {
        std::copy(parms.colors, parms.colors + 4, m_colours);
        m_textureAmount = parms.textureAmount;
        m_ditherTransparency = parms.ditherTransparency;
        m_stampMode = UsableStampMode(parms.stampMode);
        m_edgeType = parms.edgeType;
        // Reads m_edgeType, so it must come after the line above. Parameters with a feather of 10
        // and another edge type are stored with a feather of 0.
        m_feather = m_edgeType == kEdgeAntiAliased ? parms.feather : 0;
        m_fillKind = UsableKind(parms.fillKind);
        m_gradient = parms.gradient;
        if (m_fillKind == kPattern) {
            // A missing pattern is replaced by a placeholder, so the image request on the next
            // line has an object to go to.
            m_pattern = parms.pattern ? parms.pattern : CDbPattern::CreatePlaceholder();
            m_patternImage = m_pattern->GetImage();
        }
    }

    // IDbStdFillParms.
    void GetFillParms(CDbStdFillParms& parms) const override {
        std::copy(m_colours, m_colours + 4, parms.colors);
        parms.textureAmount = m_textureAmount;
        parms.stampMode = UsableStampMode(m_stampMode);
        parms.edgeType = m_edgeType;
        parms.feather = m_feather;
        parms.ditherTransparency = m_ditherTransparency;
        // Adds the kind, pattern and gradient, which callers can also fetch alone through
        // GetFillObjects.
        GetFillObjects(parms);
    }
    // Reports only the object that the kind uses: the gradient for class 1, the pattern for class
    // 2, null otherwise. SetFrom stores the gradient whatever the kind, so m_gradient can be set
    // here and still be reported as null.
    void GetFillObjects(CDbStdFillParms& parms) const override {
        const uint8_t kindClass = CDbFillPathLook::GetFillKindClass(m_fillKind);
        parms.fillKind = m_fillKind;
        parms.pattern = kindClass == 2 ? m_pattern : nullptr;
        parms.gradient = kindClass == 1 ? m_gradient : nullptr;
    }
    bool GetDefaultHandles(const FRect& bounds, FPoint& start, FPoint& end, FPoint& third) override;
    bool IsSameFillKind(const IDbStdFillParms* other) const override {
        if (other == nullptr)
            return false;
        CDbStdFillParms theirs;
        other->GetFillParms(theirs);
        // All round kinds count as one, since they take the same handles: a radial fill is the
        // same kind as a ripple fill, but not as a linear one.
        if (IsRoundFamily(m_fillKind))
            return IsRoundFamily(theirs.fillKind);
        // Two pattern fills match only if both have a pattern and the patterns are equal. A fill
        // whose pattern is null matches nothing, not even itself.
        if (m_fillKind == kPattern)
            return theirs.fillKind == kPattern && m_pattern && theirs.pattern && m_pattern->IsEqual(theirs.pattern.Get());
        return theirs.fillKind == m_fillKind;
    }
    // Pinch, elliptical, rectangular, ripple, waves, pattern and web dither reach the default and
    // answer true. A kind added later does the same unless it gets a case here.
    bool HasIndependentAxes() const override {
        switch (m_fillKind) {
        case kSolid: case kLinear: case kRadial: case kConical: case kSatin: case kFolds: case kBars:
        case kContourGrad:
            return false;
        default:
            return true;
        }
    }

    // IDbLook.
    bool IsEqual(const IDbLook* other) const override {
        // The cast also yields null for a null argument, so comparing with nothing answers false
        // instead of failing.
        const auto* fill = dynamic_cast<const CFillLookBody*>(other);
        if (fill == nullptr)
            return false;
        if (fill == this)
            return true;
        // The three names are compared by pointer, not by text, so equal text in two separate
        // string objects makes the looks differ. m_patternImage is left out because it is fetched
        // from the pattern, which is compared.
        return SameObjectOrEqualLook(m_gradient.Get(), fill->m_gradient.Get()) &&
               SameObjectOrEqualPattern(m_pattern.Get(), fill->m_pattern.Get()) &&
               GetCategory().Get() == other->GetCategory().Get() &&
               GetInternalName().Get() == other->GetInternalName().Get() &&
               GetUserName().Get() == other->GetUserName().Get() &&
               std::equal(m_colours, m_colours + 4, fill->m_colours) && m_textureAmount == fill->m_textureAmount &&
               m_stampMode == fill->m_stampMode && m_edgeType == fill->m_edgeType &&
               m_fillKind == fill->m_fillKind && m_feather == fill->m_feather &&
               m_ditherTransparency == fill->m_ditherTransparency;
    }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // Covers the gradient only; m_colours is not searched. The first call passes no replacement
    // and just asks whether the colour occurs, so a null replacement turns the whole method into a
    // query.
    bool ReplaceColor(uint32_t colour, const uint32_t* replacement) override {
        if (!m_gradient || !m_gradient->ReplaceColor(colour, nullptr))
            return false;
        // The top byte is ignored. Replacing 0xFF102030 by 0x80102030 gives a masked difference of
        // 0, so no copy is made, yet the answer is still true because the colour was found.
        if (replacement != nullptr && ((*replacement ^ colour) & 0x00FFFFFF) != 0) {
            TRkPtr<CDbGradientLook> copy = PrivateGradient();
            copy->ReplaceColor(colour, replacement);
            // The pointer is swapped only once the copy is complete. If copying throws, this look
            // keeps its old gradient, and other looks sharing that gradient never see the change.
            m_gradient = std::move(copy);
        }
        return true;
    }
    bool SnapColorsToWebSafe(bool apply) override {
        // Passing false only asks whether something would change. The private copy is made only
        // after a yes, and only when apply is set.
        if (m_gradient && m_gradient->SnapColorsToWebSafe(false)) {
            if (apply) {
                TRkPtr<CDbGradientLook> copy = PrivateGradient();
                copy->SnapColorsToWebSafe(true);
                m_gradient = std::move(copy);
            }
            return true;
        }
        // Reported for web dither, never changed here: callers rely only on
        // the answer.
        if (m_fillKind == kWebDither)
            return std::any_of(m_colours, m_colours + 4, [](uint32_t c) { return UColor::IsNonWebSafe(c); });
        return false;
    }

    // IDbPathLook.
    bool HasTimeFlow() const override { return false; }
    bool IsAntiAliased() const override { return m_edgeType == kEdgeAntiAliased; }
    void Composite(CDbImage& source, CDbMask* mask, CDbImage& target, const FRect& area) override {
        IRect rect;
        UGeom::FloatRectToIntRect(rect, area);
        if (mask != nullptr)
            UImageUtils::BlendImageWithMask(source, target, *mask, rect, 255, kBlendNormal);
        else
            UImageUtils::BlendImageNoMask(source, target, rect, 255, kBlendNormal);
    }
    bool NeedsFullRender() const override { return false; }
    void Render(const CContourList& contours, uint32_t colour, CDbImage& target, const CDbTexture* texture,
                const FPoint* textureOrigin, FRect* painted, const FRect* clip, uint32_t mode,
                CProgressIndicator* progress) override;
    bool IsFill() const override { return true; }
    // Paints through a mask made by the caller. A null mask does nothing and leaves *painted
    // unwritten.
    void FillImage(TRkPtr<CDbMask> coverage, IDbPathFillShape* handles, uint32_t colour, CDbImage& target,
                   const CDbTexture* texture, const FPoint* textureOrigin, FRect* painted, const FRect* clip,
                   uint32_t) override {
        if (!coverage)
            return;
        FRect bounds;
        // The bounds must be read before the call below, which moves the mask pointer away.
        UGeom::IntRectToFloat(bounds, coverage->GetBounds());
        PaintThroughMask(std::move(coverage), handles, bounds, colour, target, texture, textureOrigin, painted,
                         clip);
    }
    // Fills take no part in live drawing: this refuses the stroke, and the two live draw methods
    // paint nothing and report an empty touched rectangle.
    bool BeginLiveStroke(const CContourList&, uint32_t) override { return false; }
    void ClearCache() override {}
    void DrawLiveSegment(const CContourList&, CDbImage&, const CDbTexture*, const FPoint&, FRect& touched) override {
        touched = kEmptyFRect;
    }
    void DrawLivePoint(const CContourList&, uint32_t, CDbImage&, const CDbTexture*, const FPoint&,
                       FRect& touched) override {
        touched = kEmptyFRect;
    }
    void GetPaintBounds(const CContourList& contours, FRect& rect, uint32_t) override {
        contours.GetBounds(nullptr, rect);
        GrowByFeather(rect);
    }
    // Takes in the handles as well as the anchors, since a Bezier handle can lie far outside the
    // curve. It stops after count points or when the contour runs out, whichever comes first.
    void GetControlBounds(const CContour& contour, FRect& rect, int32_t first, int32_t count, uint32_t) override {
        rect = kEmptyFRect;
        const TRkPtr<IBezPointEnumeration> points = contour.GetBezPointEnumeration(first, 1);
        for (int32_t i = 0; i < count && points->HasMore(); ++i) {
            CBezPt point;
            points->Next(nullptr, point);
            UGeom::RectIncludePointExact(rect, point.anchor);
            UGeom::RectIncludePointExact(rect, point.predecessor);
            UGeom::RectIncludePointExact(rect, point.successor);
        }
        GrowByFeather(rect);
    }
    void GrowRectByOutset(FRect& rect, uint32_t) override { GrowByFeather(rect); }
    bool CoversAnyPixel(const CContourList& contours, const FRect& area, uint32_t) override;
    double GetOutset() const override { return double(m_feather); }

private:
    // A negative inset grows the rectangle: with a feather of 5, a span of 10 to 20 becomes 5 to
    // 25. PaintThroughMask grows its bounds by the same amount, so the two must change together.
    void GrowByFeather(FRect& rect) const {
        if (m_feather != 0)
            UGeom::InsetRect(rect, -double(m_feather), -double(m_feather));
    }
    // A copy of the gradient look that no other fill shares.
    TRkPtr<CDbGradientLook> PrivateGradient() const {
        TRkPtr<CDbGradientLook> copy = CDbGradientLook::FromLook(UDbLook::Clone(m_gradient.Get()));
        if (!copy)
            ThrowOutOfMemory();
        return copy;
    }
    void PaintThroughMask(TRkPtr<CDbMask> mask, IDbPathFillShape* handles, FRect bounds, uint32_t colour,
                          CDbImage& target, const CDbTexture* texture, const FPoint* textureOrigin, FRect* painted,
                          const FRect* clip);

    TRkPtr<CDbGradientLook> m_gradient;
    TRkPtr<CDbPattern> m_pattern;
    // Handed to the colour calculator, whose web dither alternates them. A solid fill takes the
    // colour passed to the paint call instead.
    uint32_t m_colours[4] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    uint16_t m_textureAmount = 0;
    uint8_t m_stampMode = 2;
    uint8_t m_edgeType = kEdgeAntiAliased;
    uint8_t m_fillKind = kSolid;
    // Serves as blur radius, as outset and as the margin around the clip. Its range is 0 to 255,
    // and it is 0 unless the edge is anti-aliased.
    uint8_t m_feather = 0;
    uint8_t m_ditherTransparency = 0;
    // Fetched from the pattern on creation or first painting.
    TRkPtr<CDbImage> m_patternImage;

    friend TRkPtr<IDbPathLook> CreateFillLook(const CRkString*, const CRkString*, const CRkString*,
                                              const CDbStdFillParms&, uint8_t);
};

// Places the handles for a fill that has none of its own yet. Solid and web dither return false
// and leave the three points unwritten. It is not const because the pattern case may fetch and
// keep the image.
bool CFillLookBody::GetDefaultHandles(const FRect& bounds, FPoint& start, FPoint& end, FPoint& third) {
    const double left = bounds.left;
    const double top = bounds.top;
    const double right = bounds.right;
    const double bottom = bounds.bottom;
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double width = right - left;
    const double height = bottom - top;
    const auto set = [](FPoint& point, double x, double y) { point = {float(x), float(y)}; };
    switch (m_fillKind) {
    // The third handle is the start-to-end vector turned by a quarter. Bounds of (0, 0) to (100,
    // 40) give start (0, 20), end (100, 20) and third (0, 120), which lies outside the bounds.
    case kLinear:
        set(start, left, cy), set(end, right, cy), set(third, left, cy + (right - left));
        return true;
    case kBars:
        set(start, cx, cy), set(end, right, cy), set(third, cx, cy + (right - cx));
        return true;
    // Here the two arms follow the bounds separately: for 100 by 40 they are 50 long to the right
    // and 20 long upwards.
    case kRadial: case kConical: case kElliptical: case kRectangular: case kRipple:
        set(start, cx, cy), set(end, right, cy), set(third, cx, top);
        return true;
    case kSatin: case kFolds:
        set(start, cx, cy), set(end, right, bottom), set(third, cx, top);
        return true;
    case kPinch: {
        // The absolute values keep the end handle to the lower right and the third to the upper
        // right even if the bounds are inverted. A 100 by 40 box at the origin gives (50, 20),
        // (75, 30) and (75, 10).
        const double qx = std::fabs(width) / 4.0;
        const double qy = std::fabs(height) / 4.0;
        set(start, cx, cy), set(end, cx + qx, cy + qy), set(third, cx + qx, cy - qy);
        return true;
    }
    case kWaves:
        set(start, cx, cy), set(end, (cx + right) / 2.0, (cy + bottom) / 2.0), set(third, cx, top);
        return true;
    case kPattern: {
        if (!m_patternImage && m_pattern)
            m_patternImage = m_pattern->GetImage();
        // Used when there is no image to measure, so the handles still stay apart.
        double tileWidth = 10.0;
        double tileHeight = 10.0;
        if (m_patternImage) {
            const IRect& tile = m_patternImage->GetPixelBounds();
            tileWidth = double(tile.right) - tile.left;
            tileHeight = double(tile.bottom) - tile.top;
        }
        set(start, cx, cy);
        // Must come before the other two handles, which are offsets from the rounded start. With
        // an 8 by 6 tile and a start of (50, 20) they land on (58, 20) and (50, 14), one whole
        // tile away.
        UGeom::RoundPoint(start);
        set(end, double(start.x) + tileWidth, start.y);
        set(third, start.x, double(start.y) - tileHeight);
        return true;
    }
    case kContourGrad: {
        // Half the smaller side: a 100 by 40 box at the origin gives 20, so the end and third
        // handles both sit at (70, 20).
        const double half = std::min(width, height) / 2.0;
        set(start, cx, cy), set(end, cx + half, cy), set(third, cx + half, cy);
        return true;
    }
    default:
        return false;
    }
}

// Returns this same object unless kCloneCopy is set and either kCloneAlways is set or the matrix
// does more than move. A translation needs no copy because the look stores no positions. Callers
// must therefore not assume that the result is theirs alone.
TRkPtr<IDbLook> CFillLookBody::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    const bool changes = matrix != nullptr && !matrix->IsIdentity() && !matrix->IsTranslation();
    if ((flags & UDbLook::kCloneCopy) == 0 || ((flags & UDbLook::kCloneAlways) == 0 && !changes))
        return TRkPtr<IDbLook>(const_cast<CFillLookBody*>(this));
    TRkPtr<CFillLookBody> copy =
        RkAdopt(new (std::nothrow) CFillLookBody(GetCategory(), GetInternalName(), GetUserName(), 0));
    if (!copy)
        ThrowOutOfMemory();
    std::copy(m_colours, m_colours + 4, copy->m_colours);
    copy->m_ditherTransparency = m_ditherTransparency;
    copy->m_textureAmount = m_textureAmount;
    copy->m_stampMode = UsableStampMode(m_stampMode);
    copy->m_edgeType = m_edgeType;
    copy->m_feather = m_feather;
    copy->m_fillKind = m_fillKind;
    // The gradient and pattern are shared, not cloned. That is why the colour-changing methods
    // work on a private copy.
    copy->m_gradient = m_gradient;
    copy->m_pattern = m_pattern;
    copy->m_patternImage = m_patternImage;
    if (matrix != nullptr) {
        // Held at the byte's top rather than wrapped: a feather of 200 doubled
        // stays the widest feather, not 144.
        const double feather = UMath::RoundHalfAway(matrix->TransformLength(double(m_feather)));
        // A feather of 5 under a doubling matrix becomes 10, and one that rounds to 0 disappears.
        // The limits are tested before the cast, since converting an out-of-range double to
        // uint8_t is undefined.
        copy->m_feather = feather >= 255.0 ? 255 : feather > 0.0 ? uint8_t(feather) : 0;
    }
    return copy;
}

// Narrows the path's bounds to what can show, makes the coverage mask for just that area and hands
// over to PaintThroughMask.
void CFillLookBody::Render(const CContourList& contours, uint32_t colour, CDbImage& target,
                           const CDbTexture* texture, const FPoint* textureOrigin, FRect* painted, const FRect* clip,
                           uint32_t, CProgressIndicator*) {
    // A path's own contour list hands out the path's fill handles.
    IDbPathFillShape* handles = dynamic_cast<IDbPathFillShape*>(const_cast<CContourList*>(&contours));
    FRect bounds;
    contours.GetBounds(nullptr, bounds);
    const double feather = double(m_feather);
    if (clip != nullptr) {
        FRect grown = *clip;
        // The clip is widened by the feather because blurring carries coverage inwards. With a
        // feather of 5 and a clip starting at 100, a path that ends at 97 still tints the first
        // pixels.
        UGeom::InsetRect(grown, -feather, -feather);
        UGeom::IntersectRect(bounds, grown);
    }
    // The mask need reach no further than the target and the feather: a path
    // from a file may span far more than memory holds.
    FRect reach;
    UGeom::IntRectToFloat(reach, target.GetPixelBounds());
    UGeom::InsetRect(reach, -feather, -feather);
    UGeom::IntersectRect(bounds, reach);
    // The path misses the clip or the target. Returning here avoids making a mask and leaves
    // *painted unwritten.
    if (UGeom::RectIsInverted(bounds))
        return;
    // The mask covers whole pixels, so the bounds are widened to pixel edges before they size it.
    UGeom::RoundRectOut(bounds);
    TRkPtr<CDbMask> mask = contours.MakeMask(m_edgeType == kEdgeAntiAliased, &bounds);
    PaintThroughMask(std::move(mask), handles, bounds, colour, target, texture, textureOrigin, painted, clip);
}

void CFillLookBody::PaintThroughMask(TRkPtr<CDbMask> mask, IDbPathFillShape* handles, FRect bounds,
                                     uint32_t colour, CDbImage& target, const CDbTexture* texture,
                                     const FPoint* textureOrigin, FRect* painted, const FRect* clip) {
    // The contour gradient colours where the unfeathered coverage is.
    const TRkPtr<CDbMask> shape = mask;
    // Blurring spreads coverage by the feather on each side, so the bounds grow with it; otherwise
    // the soft edge would be cut off.
    if (m_feather > 0) {
        mask = mask->CreateBlurred(m_feather, m_feather);
        UGeom::InsetRect(bounds, -double(m_feather), -double(m_feather));
    }
    // Comes after the blur, which would otherwise smear the holes into an even half coverage.
    if (m_fillKind == kWebDither && m_ditherTransparency != 0)
        mask = mask->MultiplyByPattern(kDitherHoles);
    // This time the clip is used as given, without the feather margin, because it now limits the
    // pixels that are really painted.
    if (clip != nullptr) {
        UGeom::IntersectRect(bounds, *clip);
        if (UGeom::RectIsInverted(bounds))
            return;
    }
    // A pattern without pixels paints as solid this time; the look stays a
    // pattern fill, so saving it keeps the pattern.
    uint8_t kind = m_fillKind;
    if (kind == kPattern) {
        if (!m_patternImage && m_pattern)
            m_patternImage = m_pattern->GetImage();
        if (!HasPixels(m_patternImage.Get()))
            kind = kSolid;
        m_stampMode = UsableStampMode(m_stampMode);
    }
    // Lives on the stack and is passed on by raw pointer in params, so it must stay in scope until
    // the stamp call has returned.
    CFillColorCalculator colours(kind, m_patternImage, m_gradient, handles, m_colours, shape);
    CStampParams params;
    UCompositing::ClearStampParams(params);
    // Scales a texture amount of 0 to 1000 to a byte: 500 gives 127. The cap comes first because
    // 1100 would give 280, which the cast would wrap to 24.
    UCompositing::InitOpaqueStampParams(params, uint8_t(uint32_t(std::min<uint16_t>(m_textureAmount, 1000)) * 255 / 1000),
                                        255);
    // Uses the local kind rather than m_fillKind, so a pattern without pixels gets no colour
    // source and paints in the plain colour.
    params.colorSourceFlag = kind;
    params.colorSource = kind != kSolid ? &colours : nullptr;
    int32_t textureX = 0;
    int32_t textureY = 0;
    if (textureOrigin != nullptr) {
        // Floor keeps the texture steady across zero: -0.5 goes to -1, where a plain cast would
        // give 0. The clamp comes before the cast because converting an out-of-range double to an
        // int is undefined.
        textureX = int32_t(std::clamp(std::floor(double(textureOrigin->x)), -2147483648.0, 2147483647.0));
        textureY = int32_t(std::clamp(std::floor(double(textureOrigin->y)), -2147483648.0, 2147483647.0));
    }
    IRect area;
    UGeom::FloatRectToIntRect(area, bounds);
    UImageUtils::StampBrushDab(target, area, colour, *mask, m_stampMode, texture, textureX, textureY, &params);
    // Reports the feathered and clipped bounds, not the exact pixels that changed.
    if (painted != nullptr)
        *painted = bounds;
}

// Tests the outline's polygon only, so the feathered rim outside the path does not count as
// covered.
bool CFillLookBody::CoversAnyPixel(const CContourList& contours, const FRect& area, uint32_t) {
    FRect rounded = area;
    UGeom::RoundRectOut(rounded);
    // A single point is tested as the pixel holding it. Rounding (10, 5) outwards leaves a
    // rectangle without area, so the far corner is set to (11, 6).
    if (area.left == area.right && area.top == area.bottom) {
        rounded.right = rounded.left + 1.0f;
        rounded.bottom = rounded.top + 1.0f;
    }
    IRect pixels;
    UGeom::FloatRectToIntRect(pixels, rounded);
    const TRkPtr<IDbPointArrayAccessor> polygon = contours.GetPointArray();
    return polygon && UPolyDrawer::CoversAnyPixel(pixels, *polygon, nullptr);
}

// The names may be null, as the user name is for the standard fills. The parameters are applied
// after construction, and SetFrom corrects an unusable kind, stamp mode or feather.
TRkPtr<IDbPathLook> CreateFillLook(const CRkString* category, const CRkString* internalName,
                                   const CRkString* userName, const CDbStdFillParms& parms, uint8_t flag) {
    const auto hold = [](const CRkString* text) { return TRkPtr<CRkString>(const_cast<CRkString*>(text)); };
    TRkPtr<CFillLookBody> look =
        RkAdopt(new (std::nothrow) CFillLookBody(hold(category), hold(internalName), hold(userName), flag));
    if (!look)
        ThrowOutOfMemory();
    look->SetFrom(parms);
    return look;
}

// The document model asks for fill looks through this.
class CFillLookFactory final : public IDbPathLookFactory {
public:
    TRkPtr<IDbPathLook> CreateSolid() override {
        return CreateFillLook(SolidKey(kKeySolidCategory).Get(), SolidKey(kKeySolidName).Get(), nullptr,
                              CDbStdFillParms(), 1);
    }
    TRkPtr<IDbPathLook> CreateFill(const CRkString* category, const CRkString* internalName,
                                   const CRkString* userName, const CDbStdFillParms& parms, uint8_t flag) override {
        return CreateFillLook(category, internalName, userName, parms, flag);
    }
};

// Must stay above the line that installs it, since globals within a file are initialised in order.
// The object has no state, so one instance serves all callers.
CFillLookFactory sFillLooks;
// The constant exists only so that its initialiser runs SetFactory at load.
[[maybe_unused]] IDbPathLookFactory* const sFillLooksInstalled = UDbPathLooks::SetFactory(&sFillLooks);

}  // namespace

// Defined beside the factory so that every program that creates a fill look
// links the file that installs it.
TRkPtr<IDbPathLook> CDbFillPathLook::CreateSolid() {
    // Yields null while no factory is installed, for example when called from another file's
    // static initialiser that runs earlier. Running out of memory throws instead.
    IDbPathLookFactory* factory = UDbPathLooks::GetFactory();
    return factory ? factory->CreateSolid() : nullptr;
}

TRkPtr<IDbPathLook> CDbFillPathLook::Create(const CRkString* category, const CRkString* internalName,
                                            const CRkString* userName, const CDbStdFillParms& parms,
                                            uint8_t flag) {
    IDbPathLookFactory* factory = UDbPathLooks::GetFactory();
    return factory ? factory->CreateFill(category, internalName, userName, parms, flag) : nullptr;
}

// Makes one look per table entry and files it in the entry's category, without a user name and
// with flag 0. It calls CreateFillLook directly, so it does not depend on the installed factory.
bool CDbFillPathLook::AddStandardFills(CDbLookDict& dict) {
    CDbStdFillParms parms;
    for (const CStandardFill& fill : kStandardFills) {
        // The same parameter object serves every entry, so it is reset first; otherwise a gradient
        // or pattern from the previous fill would carry over into the next.
        parms.Reset();
        parms.fillKind = fill.kind;
        // Each gradient fill gets its own default gradient object rather than sharing one with the
        // other entries.
        if (GetFillKindClass(fill.kind) == 1)
            parms.gradient = CDbGradientLook::CreateDefault(nullptr);
        if (fill.kind == kPattern)
            parms.pattern = CDbPattern::CreatePlaceholder();
        const TRkPtr<CRkString> category = CRkString::FromNarrow(fill.category);
        const TRkPtr<CRkString> name = CRkString::FromNarrow(fill.internalName);
        dict.AddToCategory(CreateFillLook(category.Get(), name.Get(), nullptr, parms, 0));
    }
    return true;
}
