// Live drawing: while an editor draws a stroke or edits the outline, the
// path paints into one scratch image that stands in for its renderings, so
// that each step repaints only what it changed.
#include "document/path/path.h"

#include <cstdint>
#include <utility>

#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "document/look/path_look.h"
#include "document/render/render_params.h"
#include "framework/geometry/geometry.h"
#include "raster/blend_modes.h"
#include "raster/mask.h"
#include "raster/rect_utils.h"

namespace {

constexpr uint32_t kTransparent = 0x00FFFFFF;
constexpr int32_t kAppendPoint = 0x7fffffff;

bool IsEmpty(const IRect& rect) { return UGeom::IntRectIsEmpty(rect); }

}  // namespace

// Drops only the stroke look's cached state. m_liveState and m_liveImage stay as they are, so the
// caller has to replace both afterwards. A live edit keeps no state in the look and passes through
// unchanged.
void CDbPath::LeaveLiveState() {
    if (m_liveState == kLiveStroke && m_strokeLook)
        m_strokeLook->ClearCache();
}

// Common start of both kinds of live drawing. LeaveLiveState has to run while m_liveState still
// names the previous state, because it reads that value to decide whether there is a stroke to
// end.
void CDbPath::StartLiveState(uint32_t state, const FRect& rect) {
    IRect area;
    UGeom::FloatRectToIntRect(area, rect);
    // The image is created before a member changes, so an allocation that throws leaves the
    // previous live state and image in place.
    TRkPtr<CDbImage> image = CDbImage::Create(area, kTransparent);
    // A live stroke still in progress ends first, so that its look does
    // not keep the state of a stroke nobody finishes.
    LeaveLiveState();
    Invalidate(kInvalidateBoth);
    m_liveImage = std::move(image);
    m_liveState = state;
}

// Without a stroke look this returns false and a live drawing already in progress carries on
// untouched. Otherwise the path is already in kLiveStroke, with its image in place, when the look
// is called.
bool CDbPath::BeginLiveStroke(const FRect& rect) {
    if (!m_strokeLook)
        return false;
    StartLiveState(kLiveStroke, rect);
    try {
        return m_strokeLook->BeginLiveStroke(*this, m_strokeColor);
    } catch (...) {
        // If the look throws, image and state are dropped together, so that Render goes back to
        // the ordinary element rendering instead of showing an image nobody draws into.
        m_liveImage.Reset();
        m_liveState = kLiveNone;
        throw;
    }
}

void CDbPath::BeginLiveEdit(const FRect& rect) { StartLiveState(kLiveEdit, rect); }

// The point goes into the last contour before the look is called, because DrawLiveSegment receives
// the path and not the point. Outside a live stroke the point is still stored, but touched stays
// empty and both renderings are invalidated.
void CDbPath::AddLiveStrokePoint(const CBezPt& point, const CBazInfo& sample, FRect& touched,
                                 const uint32_t* seedSource) {
    touched = kEmptyFRect;
    if (m_contours.empty())
        AppendContour(nullptr);
    m_contours.back()->InsertBezPts(kAppendPoint, 1, &point, &sample, this, nullptr, 0, seedSource);
    if (m_liveState == kLiveStroke && m_strokeLook && m_liveImage) {
        m_strokeLook->DrawLiveSegment(*this, *m_liveImage, m_strokeTexture.Get(), m_textureOrigin, touched);
        Invalidate(kInvalidateMasked);
    } else {
        Invalidate(kInvalidateBoth);
    }
}

// Serves a pen that rests: no point is added, the last one only gets older by step. The look draws
// first, so it sees the stored duration without step and gets step as a separate argument; the
// contour is updated afterwards.
void CDbPath::AdvanceLiveStroke(uint32_t step, FRect& touched) {
    touched = kEmptyFRect;
    if (m_liveState == kLiveStroke && m_strokeLook && m_liveImage) {
        m_strokeLook->DrawLivePoint(*this, step, *m_liveImage, m_strokeTexture.Get(), m_textureOrigin, touched);
        Invalidate(kInvalidateMasked);
    } else {
        Invalidate(kInvalidateBoth);
    }
    if (m_contours.empty())
        return;
    CContour& contour = *m_contours.back();
    // A contour without points gives -1 here, and there is nothing whose duration could grow.
    const int32_t last = contour.GetPointCount() - 1;
    if (last < 0)
        return;
    CBazInfo samples[kMaxSegmentSamples];
    uint16_t seed = 0;
    // The newest sample is at count - 1, so the call has to yield at least one sample and no more
    // than the array holds. As an example of the wrap below, a duration of 65530 advanced by 10 is
    // stored as 4.
    const int32_t count = contour.GetPointBazInfos(last, samples, &seed);
    // The pen's rest counts in the 16-bit duration, which wraps.
    samples[count - 1].duration = uint16_t(samples[count - 1].duration + step);
    // The seed read along with the samples is written back unchanged, so the duration of the last
    // sample is the only value that differs.
    contour.SetPointBazInfosValue(last, count, samples, seed, this, &touched);
}

// Hands out the live image itself and not a copy, so a holder sees later steps appear in it.
// EndLiveDrawing resets the pointer, after which this returns null.
TRkPtr<CDbImage> CDbPath::GetLiveImage() const { return m_liveImage; }

bool CDbPath::GetLiveStrokeFlag() const { return m_strokeLook && m_strokeLook->HasTimeFlow(); }

// During a live edit this widens rect by what the changed points can paint. The bounds are united
// with what rect already holds, so a caller can gather several changes in one rectangle. In other
// states rect is left alone and both renderings are invalidated; a null rect skips the measuring
// only.
void CDbPath::CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) {
    if (m_liveState != kLiveEdit) {
        Invalidate(kInvalidateBoth);
        return;
    }
    if (rect != nullptr) {
        // The touched points' neighbours change their segments too.
        const int32_t first = contour.OffsetIndex(start, -1, true, true);
        // Two more points take in one neighbour on each side: for start 5 and count 1, first is 4
        // and the run covers points 4, 5 and 6. A count near INT32_MAX is held there, since adding
        // 2 would overflow a signed integer.
        const int32_t points = count > INT32_MAX - 2 ? INT32_MAX : count + 2;
        FRect painted = kEmptyFRect;
        if (m_strokeLook) {
            m_strokeLook->GetControlBounds(contour, painted, first, points, GetEffectiveStrokePlacement());
            UGeom::UnionRect(*rect, painted);
        }
        if (m_fillLook) {
            painted = kEmptyFRect;
            m_fillLook->GetControlBounds(contour, painted, first, points, kPlaceCentred);
            UGeom::UnionRect(*rect, painted);
        }
    }
    Invalidate(kInvalidateMasked);
}

// Repaints only params.rect of the live image. It dereferences m_liveImage without a test, so it
// relies on Render having checked the pointer first.
void CDbPath::RepaintLiveEdit(CRenderParams& params) {
    CDbImage& live = *m_liveImage;
    // The rectangle is wiped before painting, or the outline from the previous step would show
    // beneath the new one.
    live.FillRect(params.rect, kTransparent, 1);
    const FRect clip = URect::ToFloat(params.rect);
    const uint32_t placement = GetEffectiveStrokePlacement();
    const auto fill = [&] {
        if (m_fillLook)
            m_fillLook->Render(*this, m_fillColor, live, m_fillTexture.Get(), &m_textureOrigin, nullptr, &clip,
                               kPlaceCentred, params.progress);
    };
    const auto stroke = [&] {
        if (!m_strokeLook)
            return;
        // A centred stroke needs no placement mask and is painted straight into the live image.
        // For the other placements RenderStroke paints into a scratch image and cuts away one side
        // before compositing.
        if (placement == kPlaceCentred)
            m_strokeLook->Render(*this, m_strokeColor, live, m_strokeTexture.Get(), &m_textureOrigin, nullptr,
                                 &clip, placement, params.progress);
        else
            RenderStroke(live, params.clipMask.Get(), clip, params.progress);
    };
    // Whatever is painted second covers the first, so the order of the two calls decides which one
    // is on top.
    if (m_fillOnTop) {
        stroke();
        fill();
    } else {
        fill();
        stroke();
    }
}

// Without a live image the ordinary element rendering runs. Otherwise the live image is what
// reaches the target: a live edit first repaints the requested rectangle in it, while a live
// stroke is already up to date from its drawing steps.
void CDbPath::Render(CRenderParams& params) {
    if (m_liveState == kLiveNone || !m_liveImage) {
        CDbElement::Render(params);
        return;
    }
    if (!IsVisible() || !params.target)
        return;
    const uint8_t blend = params.forceNormalBlend ? uint8_t(kBlendNormal) : GetBlendMode();
    const uint8_t opacity = GetCompositeOpacity(&params);
    if (m_liveState == kLiveEdit)
        RepaintLiveEdit(params);
    // The look's Composite takes neither opacity nor blend mode, so it is used only when these are
    // 255 and normal. At opacity 254, for instance, the live image is blended like other images
    // below.
    if (m_liveState == kLiveStroke && opacity == 255 && blend == kBlendNormal && m_strokeLook) {
        m_strokeLook->Composite(*m_liveImage, params.clipMask.Get(), *params.target, URect::ToFloat(params.rect));
        return;
    }
    if (params.clipMask)
        UImageUtils::BlendImageWithMask(*m_liveImage, *params.target, *params.clipMask, params.rect, opacity, blend);
    else
        UImageUtils::BlendImageNoMask(*m_liveImage, *params.target, params.rect, opacity, blend);
}

// Paints fill and stroke afresh within the path's bounds, which it also reports through bounds. It
// returns null when the bounds are inverted. It still reads m_liveImage, so EndLiveDrawing may
// reset that pointer only after this call.
TRkPtr<CDbImage> CDbPath::RebuildAfterLiveDrawing(uint32_t state, FRect& bounds) {
    ComputeBounds(bounds, false);
    if (UGeom::RectIsInverted(bounds))
        return nullptr;
    UGeom::RoundRectOut(bounds);
    TRkPtr<CDbImage> image = CreateScratch(bounds);
    // The live pixels already hold the whole stroke when they cover the
    // bounds; a live edit's pixels are those of the outline before the edit.
    IRect covered = m_liveImage->GetPixelBounds();
    const IRect wanted = image->GetPixelBounds();
    UGeom::IntersectIntRect(covered, wanted);
    // The stroke can be reused when cutting the live area to the wanted one leaves the wanted one
    // whole. A live image spanning 0 to 100 covers bounds of 10 to 50; with bounds of 10 to 120
    // the cut ends at 100, the rectangles differ and the stroke is rendered again.
    const bool reuseStroke = state != kLiveEdit && UGeom::IntRectsEqual(covered, wanted);
    const auto stroke = [&] {
        if (!m_strokeLook)
            return;
        if (reuseStroke)
            m_strokeLook->Composite(*m_liveImage, nullptr, *image, bounds);
        else
            RenderStroke(*image, nullptr, bounds, nullptr);
    };
    if (m_fillOnTop) {
        stroke();
        RenderFill(*image, nullptr, bounds, nullptr);
    } else {
        RenderFill(*image, nullptr, bounds, nullptr);
        stroke();
    }
    // The renderings are installed only when no mask has to go into them;
    // with an active mask the next pass builds them.
    if (IsMaskActive())
        Invalidate(kInvalidateBoth);
    else
        SetCachedImage(ApplyEffects(image, nullptr), -1);
    return image;
}

// Ends either kind of live drawing and returns its pixels, or null if there was no live image. In
// the quick case rect becomes the area that has painted pixels, otherwise the path's bounds
// rounded outwards.
TRkPtr<CDbImage> CDbPath::EndLiveDrawing(FRect& rect, bool quick) {
    rect = kEmptyFRect;
    // This second reference keeps the pixels alive when m_liveImage is reset further down.
    TRkPtr<CDbImage> result = m_liveImage;
    const uint32_t state = m_liveState;
    // The bounds are the painted ones again from here on; the live pixels
    // stay at hand for the rebuild.
    m_liveState = kLiveNone;
    try {
        if (state != kLiveNone && result) {
            // Only a live stroke has look state to drop and may ask for a
            // rebuild; a live edit keeps its pixels when quick.
            bool rebuild = false;
            if (state == kLiveStroke) {
                // LeaveLiveState would do nothing at this point, because m_liveState is already
                // kLiveNone; the look is therefore cleared directly.
                if (m_strokeLook)
                    m_strokeLook->ClearCache();
                rebuild = (m_fillLook && m_fillLook->NeedsFullRender()) ||
                          (m_strokeLook && m_strokeLook->NeedsFullRender());
            }
            if (quick && !rebuild) {
                Invalidate(kInvalidateBoth);
                const IRect painted = UImageUtils::CalcAlphaBounds(*result, 0);
                // A drawing that left no painted pixel keeps the empty rect set at the start.
                if (!IsEmpty(painted))
                    rect = URect::ToFloat(painted);
            } else {
                FRect bounds = kEmptyFRect;
                TRkPtr<CDbImage> rebuilt = RebuildAfterLiveDrawing(state, bounds);
                // The rebuilt image replaces the live pixels only when a look asked for it;
                // otherwise the rebuild just serves the path's renderings. It is copied because
                // the cached rendering may share it, and result gets its own blend mode and
                // opacity below.
                if (rebuild && rebuilt)
                    result = CDbImage::CreateCopy(*rebuilt);
                rect = bounds;
            }
        }
    } catch (...) {
        m_liveImage.Reset();
        m_liveState = kLiveNone;
        Invalidate(kInvalidateBoth);
        throw;
    }
    m_liveImage.Reset();
    m_liveState = kLiveNone;
    if (result) {
        // Render applied the path's blend mode and opacity on each pass and they are not in the
        // live pixels, so the returned image has to carry them itself.
        result->SetBlendMode(GetBlendMode());
        result->SetOpacity(GetOpacity());
    }
    return result;
}
