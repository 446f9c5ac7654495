#include "document/path_attributes.h"

#include "document/look/look.h"
#include "document/look/texture.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"

CDbPathAttributes::CDbPathAttributes() = default;

CDbPathAttributes::CDbPathAttributes(const CDbPathAttributes& source) { *this = source; }

CDbPathAttributes& CDbPathAttributes::operator=(const CDbPathAttributes& source) {
    // TRkPtr assignment references the incoming object before it releases
    // the outgoing one, so self-assignment is safe.
    brushLook = source.brushLook;
    fillLook = source.fillLook;
    brushTexture = source.brushTexture;
    fillTexture = source.fillTexture;
    brushColor = source.brushColor;
    fillColor = source.fillColor;
    for (int i = 0; i < 3; ++i)
        fillHandles[i] = source.fillHandles[i];
    fillOverStroke = source.fillOverStroke;
    bounds = source.bounds;
    strokePlacement = source.strokePlacement;
    return *this;
}

CDbPathAttributes::~CDbPathAttributes() {
    fillTexture.Reset();
    brushTexture.Reset();
    fillLook.Reset();
    brushLook.Reset();
}

namespace {

bool HandlesDiffer(const FPoint (&a)[3], const FPoint (&b)[3]) {
    for (int i = 0; i < 3; ++i) {
        if (UGeom::PointsDiffer(a[i], b[i]))
            return true;
    }
    return false;
}

}  // namespace

bool CDbPathAttributes::IsEqual(const CDbPathAttributes* other) const {
    if (other == nullptr)
        return false;
    return brushColor == other->brushColor && fillColor == other->fillColor &&
           strokePlacement == other->strokePlacement && fillOverStroke == other->fillOverStroke &&
           !HandlesDiffer(fillHandles, other->fillHandles) &&
           UDbLook::AreEqual(brushLook.Get(), other->brushLook.Get()) &&
           UDbLook::AreEqual(fillLook.Get(), other->fillLook.Get()) &&
           CDbTexture::AreEqual(brushTexture.Get(), other->brushTexture.Get()) &&
           CDbTexture::AreEqual(fillTexture.Get(), other->fillTexture.Get());
}

bool CDbPathAttributes::MergeMasked(const CDbPathAttributes* source, uint32_t mask) {
    if (source == nullptr)
        throw EBadParam();
    bool changed = false;
    const auto mergeLook = [&](uint32_t bit, TRkPtr<IDbLook>& mine, const TRkPtr<IDbLook>& theirs) {
        if ((mask & bit) && !UDbLook::AreEqual(mine.Get(), theirs.Get())) {
            mine = theirs;
            changed = true;
        }
    };
    const auto mergeTexture = [&](uint32_t bit, TRkPtr<CDbTexture>& mine, const TRkPtr<CDbTexture>& theirs) {
        if ((mask & bit) && !CDbTexture::AreEqual(mine.Get(), theirs.Get())) {
            mine = theirs;
            changed = true;
        }
    };
    const auto mergeValue = [&](uint32_t bit, auto& mine, const auto& theirs) {
        if ((mask & bit) && mine != theirs) {
            mine = theirs;
            changed = true;
        }
    };
    mergeLook(kBrushLook, brushLook, source->brushLook);
    mergeLook(kFillLook, fillLook, source->fillLook);
    mergeValue(kBrushColor, brushColor, source->brushColor);
    mergeValue(kFillColor, fillColor, source->fillColor);
    mergeTexture(kBrushTexture, brushTexture, source->brushTexture);
    mergeTexture(kFillTexture, fillTexture, source->fillTexture);
    if ((mask & kFillHandles) && HandlesDiffer(fillHandles, source->fillHandles)) {
        for (int i = 0; i < 3; ++i)
            fillHandles[i] = source->fillHandles[i];
        changed = true;
    }
    mergeValue(kFillOverStroke, fillOverStroke, source->fillOverStroke);
    mergeValue(kStrokePlacement, strokePlacement, source->strokePlacement);
    return changed;
}
