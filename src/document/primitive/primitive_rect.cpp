/*
 * Keeps a rectangle and a corner roundness and turns them into a path through BuildPath. The path
 * is derived from the rectangle, so SetRect drops it after storing the new one. Cloning makes a
 * bare primitive first and then fills it through CopyFrom, which hands the matrix on to the base
 * class. Coverage is asked of the path and not worked out here.
 */
#include "document/primitive/primitive_rect.h"

#include <new>

#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/path/shape_builders.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"

CDbPrimitiveRect::CDbPrimitiveRect(const FRect& rect, double roundness, const CDbPathAttributes* attributes)
    : CDbPrimitiveBase(attributes, URkResource::LoadString(nullptr, kDescriptionId)),
      m_roundness(roundness),
      m_rect(rect) {}

TRkPtr<CDbPrimitiveRect> CDbPrimitiveRect::Create(const FRect& rect, double roundness,
                                                  const CDbPathAttributes* attributes) {
    return RkAdopt(new (std::nothrow) CDbPrimitiveRect(rect, roundness, attributes));
}

TRkPtr<CDbPrimitiveRect> CDbPrimitiveRect::CreateWithAttributes(const FRect& rect, double roundness,
                                                                const CDbPathAttributes* attributes) {
    TRkPtr<CDbPrimitiveRect> primitive = Create(rect, roundness, attributes);
    UShapeBuilder::ResetFillShape(*primitive);
    return primitive;
}

void CDbPrimitiveRect::SetRect(const FRect& rect) {
    m_rect = rect;
    DropPath();
}

TRkPtr<CDbPath> CDbPrimitiveRect::BuildPath(const CDbPathAttributes& attributes) {
    const uint32_t stamp = 0;
    return BuildRectPath(m_rect, m_roundness, &attributes, &stamp);
}

TRkPtr<CDbElement> CDbPrimitiveRect::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbPrimitiveRect> clone = Create(m_rect, m_roundness, nullptr);
    if ((flags & kCloneKeepTransform) && matrix != nullptr && !matrix->IsTranslation()) {
        const CMatrix3x3 identity;
        // The copy goes through the identity, so the matrix affects only the size set below.
        // SetRect must come after CopyFrom, which overwrites m_rect with the source's rectangle.
        clone->CopyFrom(*this, &identity, flags);
        FPoint extent;
        // Width and height go through as a vector, so the matrix's translation has no part in the
        // result. With {10, 20, 40, 60} and a scale of 2, the vector {30, 40} becomes {60, 80} and
        // the rectangle {10, 20, 70, 100}.
        matrix->TransformVector({float(double(m_rect.right) - m_rect.left), float(double(m_rect.bottom) - m_rect.top)},
                                extent);
        clone->SetRect({m_rect.left, m_rect.top, float(double(m_rect.left) + extent.x),
                        float(double(m_rect.top) + extent.y)});
    } else {
        clone->CopyFrom(*this, matrix, flags);
    }
    return clone;
}

// A source of another type leaves the rectangle and roundness as they are; the base still copies
// its part.
void CDbPrimitiveRect::CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) {
    // The rectangle first: fitting the transform to a quad maps this
    // primitive's own rectangle.
    if (const CDbPrimitiveRect* from = dynamic_cast<const CDbPrimitiveRect*>(&source)) {
        m_roundness = from->m_roundness;
        m_rect = from->m_rect;
    }
    CDbPrimitiveBase::CopyFrom(source, matrix, flags);
}

TRkPtr<CDbMask> CDbPrimitiveRect::RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                                     const FRect* clip) {
    return EnsurePath().GetMaskedCoverage(area, mode, renderKey, clip);
}
