// Drawing one frame of a root's tree: the layers bottom up, the frame's
// instances that live in other frames' cels, and, in the frame drawn with
// the web layer, the instances' hotspots and the selective-JPEG overlay.

#include <algorithm>
#include <utility>

#include "document/button_container.h"
#include "document/cel.h"
#include "document/cel_enumeration.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/geometry/geometry.h"
#include "document/bitmap/image.h"
#include "document/bitmap/image_utils.h"
#include "raster/mask.h"
#include "document/render/render_params.h"

namespace {

// The live preferences' overlay opacity held to a byte; a missing key or no
// preferences read 0.
uint8_t SelectiveJpegOpacity(const CRkPrefs* prefs) {
    const int32_t opacity = prefs ? prefs->GetLong(PrefKey(kPrefSelectiveJPEGOpacity)) : 0;
    // Held to the range before the cast, which would wrap: 300 becomes 255 and not 44, and -1
    // becomes 0 and not 255.
    return uint8_t(std::clamp(opacity, 0, 255));
}

// Visitor for ForEachElementAllFrames. The context must be a CRenderParams, as
// DrawInstanceHotspots passes it; elements that are no button containers are passed over.
TRkPtr<CDbElement> DrawHotspotsOf(TRkPtr<CDbElement> element, uint8_t*, void* context) {
    if (TRkPtr<IDbButtonContainer> instance = RkCopyCast<IDbButtonContainer>(element))
        instance->DrawHotspots(*static_cast<CRenderParams*>(context));
    return element;
}

}  // namespace

// Works on a copy of the parameters, so the frame index and shared-layer flag set here do not
// reach the caller's set, which DrawFrames uses again for further frames. Each cel is followed by
// the pending instances of its layer, so these land on top of that cel and before the next one.
void CDbRootElem::RenderFrame(const CRenderParams& params, int32_t frame, bool withWeb) {
    TRkPtr<CDbCel> webCel = withWeb ? GetWebLayerCel(true) : nullptr;
    CRenderParams pass(params);
    // Drawing changes nothing of the tree: the lookup keeps the selection.
    TRkPtr<IVector> pending = CollectSelectableElements(CollectAliasesToUpdate(true, true).Get(), false);
    pass.SetFrameIndex(frame);

    TRkPtr<CCelEnumeration> cels = RkCast<CCelEnumeration>(
        EnumerateCelsFiltered(withWeb ? kAllLayers : kNormalLayers, true, false, frame, false, false));
    while (cels->HasMoreElements()) {
        TRkPtr<CDbLayer> layer;
        TRkPtr<CDbCel> cel = cels->NextCel(&layer);
        pass.sharedLayer = layer && !layer->IsCelPerFrame() ? 1 : 0;
        cel->Render(pass);
        RenderPendingInstances(pending.Get(), pass, layer.Get(), cel.Get());
        // Hotspots wait until the web layer's cel is drawn. A hidden web layer gives a null webCel
        // and so no hotspots.
        if (webCel && cel == webCel)
            DrawInstanceHotspots(pass);
    }
    if (withWeb)
        RenderSelectiveJpegOverlay(pass);
}

// Lays a sheet of the preference colour over the target through the mask. A mask alone is not
// enough: the web layer must be visible too.
void CDbRootElem::RenderSelectiveJpegOverlay(CRenderParams& pass) {
    TRkPtr<CDbMask> mask = GetSelectiveJpegMask();
    if (!mask || !HasVisibleWebLayer())
        return;
    // An empty target has nothing to lay the overlay on (and no image can be
    // made over it).
    if (!pass.target || UGeom::IntRectIsEmpty(pass.rect))
        return;
    const CRkPrefs* prefs = UPrefs::GetLivePrefs();
    const uint32_t colour = prefs ? prefs->GetColor(PrefKey(kPrefSelectiveJPEGColor)) : 0x00FFFFFF;
    TRkPtr<CDbImage> overlay = CDbImage::Create(pass.rect, colour);
    UImageUtils::BlendImageWithMask(*overlay, *pass.target, *mask, pass.rect, SelectiveJpegOpacity(prefs), 0);
}

// Draws the collected instances that lie on this layer but in another cel. Those in the given cel
// were already drawn by its own Render and would otherwise appear twice.
void CDbRootElem::RenderPendingInstances(const IVector* pending, CRenderParams& params, const CDbLayer* layer,
                                         const CDbCel* cel) {
    if (!pending)
        return;
    const int32_t count = pending->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CPickInfo> record = RkCast<CPickInfo>(pending->GetAt(i));
        if (!record || record->GetLayer().Get() != layer || record->GetCel().Get() == cel)
            continue;
        if (TRkPtr<CDbElement> instance = record->GetPickedElement())
            instance->Render(params);
    }
}

void CDbRootElem::DrawInstanceHotspots(CRenderParams& params) {
    ForEachElementAllFrames(DrawHotspotsOf, &params, true);
}

// Unlike RenderFrame, this sets the frame index in the caller's own parameters and draws the
// normal layers only, without hotspots or overlay. In a document of 3 frames, frame 2 is the last
// one drawn here and frame 3 goes to RenderFrameBeyondEnd.
void CDbRootElem::RenderFrameForExport(CRenderParams& params, int32_t frame) {
    params.SetFrameIndex(frame);
    if (frame >= GetFrameCount()) {
        RenderFrameBeyondEnd(params, frame);
        return;
    }
    TRkPtr<IVector> pending =
        CollectSelectableElements(CollectInstancesOfKinds(nullptr, false, false, true, true).Get(), false);
    TRkPtr<CCelEnumeration> cels =
        RkCast<CCelEnumeration>(EnumerateCelsFiltered(kNormalLayers, true, false, frame, false, false));
    while (cels->HasMoreElements()) {
        TRkPtr<CDbLayer> layer;
        TRkPtr<CDbCel> cel = cels->NextCel(&layer);
        cel->Render(params);
        RenderPendingInstances(pending.Get(), params, layer.Get(), cel.Get());
    }
}

// The layers have no cels for such a frame, so cel 0 of each normal layer visible in frame 0 is
// drawn instead. The parameters still carry the requested index, so elements that read it see the
// later frame.
void CDbRootElem::RenderFrameBeyondEnd(CRenderParams& params, int32_t frame) {
    params.SetFrameIndex(frame);
    TRkPtr<IEnumeration> layers = EnumerateLayers(kNormalLayers);
    while (layers->HasMoreElements()) {
        TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers->Next());
        // The cel count is tested before cel 0 is asked for, so a layer without cels is skipped.
        if (!layer || !layer->IsVisibleInFrame(0) || layer->GetCelCount() == 0)
            continue;
        if (TRkPtr<CDbCel> cel = layer->GetCel(0))
            cel->Render(params);
    }
}
