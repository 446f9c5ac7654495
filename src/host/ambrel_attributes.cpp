// The appearance of an element sent to the illustration host as attributes
// of its host object: opacity, transparency gradient, the effects the host
// reproduces, and for paths the stroke and the solid or gradient fill.

#include "host/ambrel_attributes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "appearance/bevel_effect.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/filter_table.h"
#include "appearance/inner_glow.h"
#include "appearance/shadow_effect.h"
#include "document/element.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_look.h"
#include "document/look/effect_vector.h"
#include "document/look/gradient_look.h"
#include "document/look/path_look_factory.h"
#include "document/path_attributes.h"
#include "framework/containers/dict.h"
#include "framework/core/errors.h"
#include "framework/core/guid_compare.h"
#include "framework/geometry/math_utils.h"
#include "framework/geometry/matrix.h"
#include "host/larkspire_import.h"

namespace {

// A path whose fill has this kind gets neither a colour nor a gradient from SendPathAttributes.
constexpr uint8_t kNoFill = 19;
// A bevel effect of this type is really a glow: SendEffect keeps it out of the bevel branch, so it
// falls through to the glow branch and goes out as an outer glow.
constexpr int32_t kGlowBevelType = 4;

// Every record starts with all bytes 0, padding included.
template <class T>
T ZeroRecord() {
    // The record is cleared as raw bytes, so T must be a plain data struct without constructors or
    // virtual functions of its own.
    T record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    return record;
}

// A double for a host float: non-finite values (a fraction of a bounds side
// of length 0) become 0, finite ones are held to the float range.
float ToHostFloat(double value) {
    // This test has to come before the clamp, because a NaN passes through std::clamp unchanged.
    // The clamp in turn comes before the cast, since converting a double beyond the float range is
    // undefined.
    if (!std::isfinite(value))
        return 0.0f;
    return float(std::clamp(value, double(-FLT_MAX), double(FLT_MAX)));
}

// A repeat count from trunc(value): a count that cannot be formed (a
// division by a zero length) repeats once; large ones are held to u32.
uint32_t ToRepeatCount(double value) {
    // Zero, negative and non-finite values must leave here, as converting them below would be
    // undefined or give a count of 0. The callers truncate first, so 3.5 arrives as 3.
    if (!std::isfinite(value) || value < 1.0)
        return 1;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
}

// Integer division rounds down: an alpha of 128 gives 50, 254 gives 99, and only 255 gives 100.
uint32_t AlphaPercent(uint32_t argb) { return (argb >> 24) * 100 / 255; }

const IRkObject* Key(EEffectKey key) { return EffectKey(key); }
const IRkObject* Key(EFilterKey key) { return FilterKey(key); }

bool IsFilter(const RkGuid& id, EPixelFilterRow row) { return UGuid::IsEqual(id, kPixelFilters[row].classId); }

// One record serves both shadow kinds, told apart by the drop flag. Opacity has no parameter of
// its own here; it is taken from the alpha byte of the shadow colour.
void SendShadow(IAbImportHost& host, IAbElement& object, const CRkDict& p, bool drop) {
    CAmbrelShadow shadow = ZeroRecord<CAmbrelShadow>();
    const uint32_t color = p.GetColor(Key(kKeyShadowColor));
    shadow.drop = drop ? 1 : 0;
    ToHostColor(shadow.color, color, false);
    shadow.distance = float(p.GetLong(Key(kKeyShadowDistance)));
    shadow.opacity = AlphaPercent(color);
    shadow.blur = float(p.GetLong(Key(kKeyShadowBlur)));
    shadow.angle = uint32_t(p.GetLong(Key(kKeyShadowAngle)));
    shadow.typeFlag = p.GetLong(Key(kKeyShadowType)) == 1 ? 1 : 0;
    host.SetShadow(&object, &shadow);
}

void SendBevel(IAbImportHost& host, IAbElement& object, const CRkDict& p, int32_t bevelType) {
    CAmbrelBevel bevel = ZeroRecord<CAmbrelBevel>();
    ToHostColor(bevel.color, p.GetColor(Key(kKeyOuterBevelColor)), false);
    bevel.width = float(p.GetLong(Key(kKeyBevelWidth)));
    bevel.contrast = uint32_t(p.GetLong(Key(kKeyBevelContrast)));
    // Embosses (types 2 and 3) soften by the mask, bevels by the angle.
    const bool emboss = bevelType == 2 || bevelType == 3;
    bevel.softness = uint32_t(p.GetLong(Key(emboss ? kKeyMaskSoftness : kKeyAngleSoftness)));
    bevel.lightAngle = uint32_t(p.GetLong(Key(kKeyLightAngle)));
    bevel.bevelType = uint32_t(bevelType);
    bevel.slopeType = uint32_t(p.GetLong(Key(kKeySlopeType)));
    bevel.buttonState = uint32_t(p.GetLong(Key(kKeyButtonState)));
    host.SetBevel(&object, &bevel);
}

// Inner and outer glows read the same parameters, including the colour, which is stored under the
// outer bevel key for both. As with shadows, the opacity comes from that colour's alpha.
void SendGlow(IAbImportHost& host, IAbElement& object, const CRkDict& p, bool inner) {
    CAmbrelGlow glow = ZeroRecord<CAmbrelGlow>();
    const uint32_t color = p.GetColor(Key(kKeyOuterBevelColor));
    glow.inner = inner ? 1 : 0;
    ToHostColor(glow.color, color, false);
    glow.width = float(p.GetLong(Key(kKeyGlowWidth)));
    glow.opacity = AlphaPercent(color);
    glow.softness = float(p.GetLong(Key(kKeyMaskSoftness)));
    glow.startDistance = float(p.GetLong(Key(kKeyGlowStartDistance)));
    host.SetGlow(&object, &glow);
}

// Kind 0 is the unsharp mask and uses all three values. Kind 1 is plain sharpening, for which the
// caller passes a radius and threshold of 0.
void SendSharpen(IAbImportHost& host, IAbElement& object, uint8_t kind, uint32_t amount, float radius,
                 uint32_t threshold) {
    CAmbrelSharpen sharpen = ZeroRecord<CAmbrelSharpen>();
    sharpen.kind = kind;
    sharpen.amount = amount;
    sharpen.radius = radius;
    sharpen.threshold = threshold;
    host.SetSharpen(&object, &sharpen);
}

// Kind 0 is the Gaussian blur, described by its radius with an amount of 0. Kind 1 is the simple
// blur, described by its amount with a radius of 0.
void SendBlur(IAbImportHost& host, IAbElement& object, uint8_t kind, uint32_t amount, float radius) {
    CAmbrelBlur blur = ZeroRecord<CAmbrelBlur>();
    blur.kind = kind;
    blur.amount = amount;
    blur.radius = radius;
    host.SetBlur(&object, &blur);
}

// The first row of the effect table that matches decides; the rest send
// nothing.
void SendEffect(IAbImportHost& host, IAbElement& object, const IDbEffectLook& effect) {
    const TRkPtr<CRkDict> params = effect.GetParams();
    if (!params)
        return;
    const CRkDict& p = *params;
    const RkGuid id = p.GetGUID(Key(kKeyEffectZelID));
    const auto* bevel = dynamic_cast<const CDbBevelEffect*>(&effect);
    // The type is read only for bevel effects; for others the 0 is a filler, because the branches
    // below test the bevel pointer first.
    const int32_t bevelType = bevel ? p.GetLong(Key(kKeyBevelType)) : 0;
    // The order of the branches matters. The glow branch accepts any bevel, which is right only
    // because the bevel branch above it has already taken every type except the glow one.
    if (dynamic_cast<const CDbShadowEffect*>(&effect) || dynamic_cast<const CDbInnerShadow*>(&effect))
        SendShadow(host, object, p, dynamic_cast<const CDbInnerShadow*>(&effect) == nullptr);
    else if (bevel && bevelType != kGlowBevelType)
        SendBevel(host, object, p, bevelType);
    else if (IsFilter(id, kFilterSharpen) || IsFilter(id, kFilterSharpenMore))
        SendSharpen(host, object, 1,
                    IsFilter(id, kFilterSharpenMore) ? 10 : uint32_t(p.GetLong(Key(kKeySharpenAmount))), 0.0f, 0);
    else if (IsFilter(id, kFilterUnsharpMask))
        SendSharpen(host, object, 0, uint32_t(p.GetLong(Key(kKeyUnsharpMaskAmount))),
                    ToHostFloat(p.GetDouble(Key(kKeyUnsharpMaskRadius))),
                    uint32_t(p.GetLong(Key(kKeyUnsharpMaskThreshold))));
    else if (dynamic_cast<const CDbInnerGlow*>(&effect) || bevel)
        SendGlow(host, object, p, dynamic_cast<const CDbInnerGlow*>(&effect) != nullptr);
    else if (IsFilter(id, kFilterGaussianBlur))
        SendBlur(host, object, 0, 0, ToHostFloat(p.GetDouble(Key(kKeyGaussianBlurRadius))));
    else if (IsFilter(id, kFilterBlur))
        SendBlur(host, object, 1, uint32_t(p.GetLong(Key(kKeySimpleBlurAmount))), 0.0f);
    else if (IsFilter(id, kFilterBlurMore))
        SendBlur(host, object, 1, 1, 0.0f);
}

// Coordinates are widened to double before subtracting, so no precision is lost to float
// arithmetic, and hypot avoids overflow in the squares.
double Distance(const FPoint& a, const FPoint& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

// 360 - the direction of the vector, in degrees.
double HostAngle(const FPoint& from, const FPoint& to) {
    return 360.0 - UMath::AngleDegrees(double(to.x) - from.x, double(to.y) - from.y);
}

}  // namespace

// With grey set, only the alpha counts and becomes an inverted grey level: alpha 255 gives 0,
// alpha 64 gives 191, alpha 0 gives 255. Opacity stops are sent this way. Otherwise the four 8-bit
// channels are copied unscaled into 16-bit fields, still in 0..255.
void ToHostColor(CAmbrelColor& out, uint32_t argb, bool grey) {
    const uint16_t alpha = uint16_t(argb >> 24);
    if (grey) {
        const uint16_t level = uint16_t(255 - alpha);
        out = {level, level, level, 255};
    } else {
        out = {uint16_t((argb >> 16) & 0xFF), uint16_t((argb >> 8) & 0xFF), uint16_t(argb & 0xFF), alpha};
    }
}

// The farthest point of a rectangle from any given point is one of its corners, so four distances
// suffice. The ripple fill uses the result as the radius its rings have to reach.
double MaxCornerDistance(const FPoint& point, const FRect& rect) {
    const FPoint corners[4] = {
        {rect.left, rect.top}, {rect.right, rect.bottom}, {rect.right, rect.top}, {rect.left, rect.bottom}};
    double largest = 0.0;
    for (const FPoint& corner : corners)
        largest = std::max(largest, Distance(point, corner));
    return largest;
}

void CLarkspireImport::SendCommonAttributes(IAbElement& object, CDbElement& element) {
    // Opacity is sent only for blend mode 0 and only when it is below full. The percentage rounds
    // down, so 128 becomes 50 and 254 becomes 99.
    if (element.GetBlendMode() == 0 && element.GetOpacity() < 255) {
        const uint32_t percent = uint32_t(element.GetOpacity()) * 100 / 255;
        m_host->SetOpacity(&object, &percent);
    }
    if (auto* attrs = dynamic_cast<IDbPathAttrs*>(&element)) {
        CDbPathAttributes attributes;
        attrs->GetPathAttributes(attributes);
        auto* shape = dynamic_cast<IDbPathFillShape*>(&element);
        if (const auto* fillLook = dynamic_cast<const IDbStdFillParms*>(attributes.fillLook.Get()); fillLook && shape) {
            CDbStdFillParms fill;
            fillLook->GetFillParms(fill);
            if (fill.gradient) {
                CAmbrelGradient gradient = ZeroRecord<CAmbrelGradient>();
                BuildGradientRecord(element, fill, *shape, gradient, true);
                // BuildGradientRecord reports no stops when every opacity stop is fully opaque,
                // and such a gradient would change nothing, so it is not sent.
                if (gradient.stopCount > 0)
                    m_host->SetTransparencyGradient(&object, &gradient);
            }
        }
    }
    if (!element.HasVisibleEffects())
        return;
    const TRkPtr<CDbEffectVector> effects = element.GetEffects();
    // Effects are sent from the last in the vector to the first; hidden ones are skipped.
    for (int32_t i = effects->GetCount() - 1; i >= 0; --i) {
        const TRkPtr<IDbEffectLook> effect = effects->GetEffectAt(i);
        if (effect && effect->IsVisible())
            SendEffect(*m_host, object, *effect);
    }
}

void CLarkspireImport::SendPathAttributes(IAbElement& object, CDbElement& element, const CAmbrelPathStyle& style) {
    SendCommonAttributes(object, element);
    if (style.brush) {
        CAmbrelColor color = ZeroRecord<CAmbrelColor>();
        ToHostColor(color, style.strokeColor, false);
        object.SetStroke(float(style.brush->tip.diameter), &color, style.brush->tip.flags & CDbBrushTipParms::kRound);
    }
    if (style.fill && style.fill->fillKind != kNoFill) {
        // A fill shape given by the style takes precedence over the element's own. If neither
        // exists, a gradient has no handles to be placed by and the solid fill colour is sent
        // instead.
        IDbPathFillShape* shape = style.fillShape ? style.fillShape : dynamic_cast<IDbPathFillShape*>(&element);
        if (style.fill->gradient && shape) {
            CAmbrelGradient gradient = ZeroRecord<CAmbrelGradient>();
            BuildGradientRecord(element, *style.fill, *shape, gradient, false);
            object.SetGradientFill(&gradient);
        } else {
            CAmbrelColor color = ZeroRecord<CAmbrelColor>();
            ToHostColor(color, style.fillColor, false);
            object.SetFillColor(&color);
        }
    }
}

// Turns the fill's three handles into a record relative to the element's effect bounds: x and the
// first length are fractions of the width, y and the second length fractions of the height. With
// opacityStops the stops come from the opacity list as grey levels, otherwise from the colour
// list.
void CLarkspireImport::BuildGradientRecord(CDbElement& element, const CDbStdFillParms& fill, IDbPathFillShape& shape,
                                           CAmbrelGradient& record, bool opacityStops) {
    record = ZeroRecord<CAmbrelGradient>();
    FPoint p0, p1, p2;
    shape.GetFillHandles(p0, p1, p2);
    FRect bounds = kEmptyFRect;
    element.GetBounds(CDbElement::kEffectBounds, bounds);
    const double l = bounds.left, r = bounds.right, b = bounds.bottom;
    // A side of length 0 (a horizontal or vertical line) divides by 1.
    const double w = r - l != 0.0 ? r - l : 1.0;
    const double h = b - double(bounds.top) != 0.0 ? b - double(bounds.top) : 1.0;

    // The start's y is counted upward from the bottom edge. For bounds of left 100, right 300, top
    // 400, bottom 500 and a handle at (150, 425), the start is (0.25, 0.75).
    record.startX = ToHostFloat((p0.x - l) / w);
    record.startY = ToHostFloat((b - p0.y) / h);
    record.firstLength = ToHostFloat(Distance(p0, p1) / w);
    record.firstAngle = ToHostFloat(HostAngle(p0, p1));
    if (fill.fillKind == UDbFillKind::kRadial) {
        record.secondAngle = ToHostFloat(double(record.firstAngle) + 90.0);
        // A radial fill ignores the third handle: its second axis is perpendicular and equally
        // long. The factor w / h converts a fraction of the width to one of the height, so 0.25 of
        // a width of 200 is 50 units, or 0.5 of a height of 100.
        record.secondLength = ToHostFloat(double(record.firstLength) * w / h);
    } else {
        record.secondLength = ToHostFloat(Distance(p0, p2) / h);
        record.secondAngle = ToHostFloat(HostAngle(p0, p2));
    }

    // Set for the types whose stops run the opposite way in the record; their positions are
    // mirrored in the stop loop below.
    bool reversed = false;
    switch (fill.fillKind) {
        case UDbFillKind::kRadial:
        case UDbFillKind::kElliptical: record.type = CAmbrelGradient::kRadial, reversed = true; break;
        case UDbFillKind::kRectangular: record.type = CAmbrelGradient::kRectangular, reversed = true; break;
        case UDbFillKind::kRipple: record.type = CAmbrelGradient::kRipple, reversed = true; break;
        case UDbFillKind::kConical: record.type = CAmbrelGradient::kConical; break;
        case UDbFillKind::kBars: record.type = CAmbrelGradient::kBars; break;
        default: record.type = CAmbrelGradient::kLinear; break;
    }

    // Repeat counts come from the lengths as the record holds them.
    if (fill.fillKind == UDbFillKind::kRipple) {
        const double d = MaxCornerDistance(p0, bounds);
        const double shorter = std::min(double(record.firstLength) * w, double(record.secondLength) * h);
        // Adding 1 before truncating makes the rings pass the farthest corner: a distance of 250
        // with a shorter axis of 100 gives 3 repeats, reaching 300. Both lengths are then
        // multiplied by the count, since the record's lengths span all repeats together.
        const uint32_t k = ToRepeatCount(std::trunc(d / shorter + 1.0));
        record.repeatCount = k;
        record.firstLength = ToHostFloat(double(record.firstLength) * k);
        record.secondLength = ToHostFloat(double(record.secondLength) * k);
    } else if (fill.fillKind == UDbFillKind::kBars) {
        FRect own = kEmptyFRect;
        element.GetOwnBounds(own);
        const double cx = (double(own.left) + own.right) / 2.0;
        const double cy = (double(own.top) + own.bottom) / 2.0;
        // The pre-multiplied steps apply to a point in reverse order: the centre moves to the
        // origin, the turn is made, and the centre moves back. Turning by the first angle lays the
        // bars' direction along the x axis, so they can be counted by horizontal extent.
        CMatrix3x3 rotation;
        rotation.SetTranslation(cx, cy);
        rotation.PreRotate(double(record.firstAngle) * M_PI / 180.0);
        rotation.PreTranslate(-cx, -cy);
        // A transformed copy is measured because the bounds of the turned outline can be smaller
        // than those of its turned bounding box. The element itself stays unchanged.
        const TRkPtr<CDbElement> turned = element.CloneTransformed(&rotation, 0);
        FRect rotated = kEmptyFRect;
        if (turned)
            turned->GetOwnBounds(rotated);
        const double a = double(record.firstLength) * w;
        // The bars across the turned width plus two spare ones: a width of 500 with bars of 100
        // gives 7.
        const double bars = (double(rotated.right) - rotated.left) / a + 2.0;
        CMatrix3x3 inverse;
        // Without a bar width (a first length of 0) there is one bar and the
        // start stays where the handles put it.
        record.repeatCount = 1;
        // The inverse is filled in by the last test, so it may be used only inside this block.
        if (a != 0.0 && std::isfinite(bars) && inverse.SetInverse(rotation)) {
            const uint32_t k = ToRepeatCount(std::trunc(bars));
            record.repeatCount = k;
            record.firstLength = ToHostFloat(double(record.firstLength) * k);
            FPoint q;
            rotation.TransformPoint(p0, q);
            // The start moves back by a whole number of bars, which keeps the pattern's phase.
            // With a left edge at 0, bars of 100 and the handle at 230, j is 4 and the start lands
            // at -170, before the edge.
            const double j = std::trunc((q.x - double(rotated.left)) / a + 2.0);
            const FPoint start = {ToHostFloat(q.x - j * a), ToHostFloat((double(rotated.top) + rotated.bottom) / 2.0)};
            FPoint back;
            // The start was found in the turned frame and must be turned back before it is
            // expressed as a fraction of the unturned bounds.
            inverse.TransformPoint(start, back);
            record.startX = ToHostFloat((back.x - l) / w);
            record.startY = ToHostFloat((b - back.y) / h);
        }
    }

    if (!fill.gradient)
        return;
    const bool colour = !opacityStops;
    const std::vector<CGradientStop>& stops = fill.gradient->GetStopList(colour);
    // The smallest of the three limits keeps the loop inside both the source list and the record's
    // fixed arrays; stops beyond the record's capacity are dropped from the end.
    const uint32_t count = std::min<uint64_t>({fill.gradient->GetStopCount(colour), stops.size(),
                                               uint64_t(CAmbrelGradient::kMaxStops)});
    bool allOpaque = true;
    for (uint32_t i = 0; i < count; ++i) {
        ToHostColor(record.stopColors[i], stops[i].colour, opacityStops);
        // For reversed types a stop at 0.25 is written at 0.75, while the entries keep their order
        // in the array.
        record.stopPositions[i] = reversed ? 1.0f - stops[i].position : stops[i].position;
        allOpaque = allOpaque && (stops[i].colour >> 24) == 255;
    }
    // Colour gradients keep their count even when fully opaque. Only an opacity gradient is
    // reduced to 0, the sign to SendCommonAttributes that there is no transparency to send.
    record.stopCount = opacityStops && allOpaque ? 0 : count;
}
