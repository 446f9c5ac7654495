#pragma once

#include "document/primitive/primitive_base.h"

// A rectangle with a corner roundness (0 square; 1 makes the shorter sides
// semicircles; the radius is held to half the shorter side).
class CDbPrimitiveRect final : public CDbPrimitiveBase {
public:
    // The description's string-table id.
    static constexpr uint32_t kDescriptionId = 10215;
    // CloneTransformed flag: keep the transform and give the rectangle the
    // transformed extent instead.
    static constexpr uint32_t kCloneKeepTransform = 0x2000;

    // With attributes they are copied and the handles are explicit. Throws
    // EOutOfMem.
    static TRkPtr<CDbPrimitiveRect> Create(const FRect& rect, double roundness, const CDbPathAttributes* attributes);
    // Create, then the fill handles laid out for the fill look.
    static TRkPtr<CDbPrimitiveRect> CreateWithAttributes(const FRect& rect, double roundness,
                                                         const CDbPathAttributes* attributes);

    double GetRoundness() const { return m_roundness; }
    void SetRect(const FRect& rect);

    TRkPtr<CDbPath> BuildPath(const CDbPathAttributes& attributes) override;
    FRect GetRect() const override { return m_rect; }

    // A new rectangle copied through the matrix; with kCloneKeepTransform
    // and a matrix that is not a translation, the rectangle keeps its
    // top-left corner and takes its extent through the matrix's linear
    // part, and the transform stays.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // The rectangle and roundness first, then the base's copy.
    void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) override;
    TRkPtr<CDbMask> RenderCoverageMask(const FRect* area, uint32_t mode, int32_t renderKey,
                                       const FRect* clip) override;

private:
    CDbPrimitiveRect(const FRect& rect, double roundness, const CDbPathAttributes* attributes);

    double m_roundness;
    FRect m_rect = kEmptyFRect;
};
