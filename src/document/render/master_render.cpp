// A master's frame drawn into an image of its own, as its instances show it.
#include "document/master.h"

#include <cmath>
#include <utility>

#include "document/bitmap/image.h"
#include "document/cel.h"
#include "document/cel_enumeration.h"
#include "document/layer.h"
#include "document/render/render_params.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "raster/resample_flags.h"

namespace {

// Image edges past this cannot come from a real master; beyond it the
// rounded edges would no longer be exact integers, nor widths fit 32 bits.
constexpr double kMaxImageCoordinate = double(1 << 30);

IRect ImageRectFor(FRect bounds) {
    UGeom::RoundRectOut(bounds);
    for (const float edge : {bounds.left, bounds.top, bounds.right, bounds.bottom})
        if (!std::isfinite(edge) || std::fabs(edge) >= kMaxImageCoordinate)
            throw EBadParam();
    IRect rect;
    UGeom::FloatRectToIntRect(rect, bounds);
    return rect;
}

// Puts the saved layers back however the drawing ends.
class CLayerSwap {
public:
    CLayerSwap(CDbRootElem& root, bool& swapped) : m_root(root), m_swapped(swapped) {}
    void Swap(TRkPtr<IVector> saved, TRkPtr<IVector> replacement) {
        m_root.SetLayers(std::move(replacement));
        m_saved = std::move(saved);
        m_swapped = true;
    }
    ~CLayerSwap() {
        if (!m_saved)
            return;
        m_swapped = false;
        try {
            m_root.SetLayers(std::move(m_saved));
        } catch (...) {
            // The saved vector was valid layers when it was taken: SetLayers
            // accepts it again and cannot fail.
        }
    }
    CLayerSwap(const CLayerSwap&) = delete;
    CLayerSwap& operator=(const CLayerSwap&) = delete;

private:
    CDbRootElem& m_root;
    bool& m_swapped;
    TRkPtr<IVector> m_saved;
};

}  // namespace

TRkPtr<CDbImage> CDbMaster::RenderFrame(int32_t frame, const CMatrix3x3* matrix, bool transformContent) {
    // While the layers are swapped, a nested render would draw (and might
    // swap again) the transformed copies instead of the master.
    if (m_layersSwapped)
        throw EInternalError();
    const bool transforms = matrix != nullptr && !matrix->IsIdentity();
    transformContent = transformContent && transforms;

    CLayerSwap swap(*this, m_layersSwapped);
    if (transformContent)
        swap.Swap(GetLayers(), CloneLayersTransformed(matrix));

    const FRect bounds = GetFrameBounds(frame, true);
    if (UGeom::RectIsInverted(bounds))
        return nullptr;
    const IRect rect = ImageRectFor(bounds);
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    CRenderParams params(rect, image, nullptr, nullptr, nullptr, 1, nullptr, 0, 0);
    params.SetFrameIndex(frame);
    RenderFrameContent(params, frame);

    if (transformContent || !transforms)
        return image;
    const uint32_t flags = UImageUtils::GetResampleFlags(UImageUtils::kResampleSymbolInstance) | 1;
    return RkCast<CDbImage>(image->CloneTransformed(matrix, flags));
}

void CDbMaster::RenderFrameContent(CRenderParams& params, int32_t frame) {
    TRkPtr<IVector> pending = CollectSelectableElements(CollectAliasesToUpdate(true, true).Get());
    if (frame < GetFrameCount()) {
        TRkPtr<CCelEnumeration> cels = RkCast<CCelEnumeration>(
            EnumerateCelsFiltered(kNormalLayers, GetKind() != kButton, false, frame, false, false));
        while (cels->HasMoreElements()) {
            TRkPtr<CDbLayer> layer;
            TRkPtr<CDbCel> cel = cels->NextCel(&layer);
            cel->Render(params);
            RenderPendingInstances(pending.Get(), params, layer.Get(), cel.Get());
        }
        return;
    }
    // Past the last frame only what every frame shares is left to show.
    TRkPtr<IEnumeration> layers = EnumerateLayers(kNormalLayers);
    while (layers->HasMoreElements()) {
        TRkPtr<CDbLayer> layer = RkCast<CDbLayer>(layers->Next());
        if (!layer)
            continue;
        TRkPtr<CDbCel> cel = layer->IsCelPerFrame() ? nullptr : layer->GetCel(0);
        if (cel)
            cel->Render(params);
        RenderPendingInstances(pending.Get(), params, layer.Get(), cel.Get());
    }
}
