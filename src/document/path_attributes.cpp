/*
 * Copies, compares and merges records of path attributes, and converts between such a record and
 * the looks and handles a path keeps for itself. Looks and textures are shared through counted
 * pointers, while colours, handles, flags and bounds are plain values. Masks of field bits choose
 * what MergeMasked and TakeLooks carry over; fields whose bit is clear keep their present value.
 * Comparison and merging treat looks and textures by content through their AreEqual functions, and
 * both leave bounds aside.
 */
#include "document/path_attributes.h"

#include "document/look/look.h"
#include "document/look/path_look.h"
#include "document/look/texture.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"

CDbPathAttributes::CDbPathAttributes() = default;

// The members start out with their defaults and are then assigned, so the list of copied fields
// exists only once, in operator=.
CDbPathAttributes::CDbPathAttributes(const CDbPathAttributes& source) { *this = source; }

// The copy refers to the same look and texture objects as the source; none of them is cloned. A
// field added to the record has to be added here too, or copies will lack it.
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

// Releases the textures before the looks explicitly, whatever order the members are declared in.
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

// Plain values are compared first, so records with different colours are told apart without
// calling into looks or textures. Two records that differ only in bounds count as equal. A null
// other is unequal, not an error.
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

// Takes over the fields whose bit is set in mask and whose value differs, and reports whether
// there was at least one. With the bits of both colours set and only the fill colour different,
// fillColor alone is written and the result is true. A null source throws before a field is
// touched.
bool CDbPathAttributes::MergeMasked(const CDbPathAttributes* source, uint32_t mask) {
    if (source == nullptr)
        throw EBadParam();
    bool changed = false;
    // Looks that compare equal are not exchanged, so the record keeps the object it already refers
    // to.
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
    // The handles are an array, for which != would compare addresses and assignment does not
    // exist, so they are handled apart from mergeValue.
    if ((mask & kFillHandles) && HandlesDiffer(fillHandles, source->fillHandles)) {
        for (int i = 0; i < 3; ++i)
            fillHandles[i] = source->fillHandles[i];
        changed = true;
    }
    mergeValue(kFillOverStroke, fillOverStroke, source->fillOverStroke);
    mergeValue(kStrokePlacement, strokePlacement, source->strokePlacement);
    return changed;
}

namespace UDbPathAttrs {

// No look is a valid value and gives null. A look that is present but does not offer IDbPathLook
// throws, so a null result can only mean that there was none.
TRkPtr<IDbPathLook> PathLookOf(const TRkPtr<IDbLook>& look) {
    if (!look)
        return nullptr;
    TRkPtr<IDbPathLook> pathLook = RkCopyCast<IDbPathLook>(look);
    if (!pathLook)
        throw EBadParamType();
    return pathLook;
}

// Replaces the looks whose bit is set; a set bit with no look in the record clears the caller's
// look.
void TakeLooks(const CDbPathAttributes& attributes, uint32_t mask, TRkPtr<IDbPathLook>& strokeLook,
               TRkPtr<IDbPathLook>& fillLook) {
    TRkPtr<IDbPathLook> stroke =
        (mask & CDbPathAttributes::kBrushLook) ? PathLookOf(attributes.brushLook) : strokeLook;
    TRkPtr<IDbPathLook> fill = (mask & CDbPathAttributes::kFillLook) ? PathLookOf(attributes.fillLook) : fillLook;
    // Both looks are resolved into locals before either output is written. If the fill look throws
    // in PathLookOf, the caller therefore still has its old pair and not a new stroke with an old
    // fill.
    strokeLook = std::move(stroke);
    fillLook = std::move(fill);
}

// The origin is the bottom-left corner, the first axis ends at the bottom right and the second at
// the top left. Bounds with left 0, top 0, right 200 and bottom 100 give (0, 100), (200, 100) and
// (0, 0).
void PlaceHandlesOverBounds(const FRect& bounds, FPoint (&handles)[3]) {
    handles[0] = {bounds.left, bounds.bottom};
    handles[1] = {bounds.right, bounds.bottom};
    handles[2] = {bounds.left, bounds.top};
}

// The order of the array is origin, first axis, second axis, the same as in StoreHandles and
// PlaceHandlesOverBounds; the three have to agree.
void CopyHandlesOut(const FPoint (&handles)[3], FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) {
    origin = handles[0];
    firstAxis = handles[1];
    secondAxis = handles[2];
}

void StoreHandles(FPoint (&handles)[3], const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) {
    handles[0] = origin;
    handles[1] = firstAxis;
    handles[2] = secondAxis;
}

}  // namespace UDbPathAttrs
