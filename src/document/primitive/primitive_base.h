#pragma once

#include <cstdint>

#include "document/element.h"
#include "document/path_attributes.h"
#include "document/quad_holder.h"
#include "framework/geometry/matrix.h"

class CDbPath;
class CRkString;

// A shape kept as parameters instead of a path: its own untransformed
// geometry, a transform placing it in the document, and its appearance. It
// answers drawing, bounds, hits and coverage through a path element it
// generates from these on demand. Any change of a parameter drops the path
// (and the cached bounds and renderings); the next operation that needs it
// builds it again. Moves move the path along instead.
//
// Fill handles are kept in the primitive's own space and mapped by the
// transform; until set explicitly they are derived from the bounds. The
// transform always has an inverse. Failures to build the path throw
// EOutOfMem.
class CDbPrimitiveBase : public CDbElement,
                         public IDbPathAttrs,
                         public IDbPathFillShape,
                         public IDbQuadHolder {
public:
    // CopyFrom flags: fit the transform to the mapped corners instead of
    // multiplying it; bit 0 transforms the looks too.
    static constexpr uint32_t kCopyFitQuad = 0x800;
    static constexpr uint32_t kCopyTransformLooks = 0x01;

    // Element operations.

    // Kind 0: the path's geometry. Kind 1: what the path paints grown by the
    // effects and a clip-only mask, cached. Other kinds: the element's.
    void GetBounds(int32_t kind, FRect& rect) override;
    void GetOwnBounds(FRect& rect) override;
    // The transform, the reference point, the path and the cached bounds
    // all move by exactly (dx, dy).
    void Offset(double dx, double dy, uint32_t flags) override;
    void SetEffects(TRkPtr<CDbEffectVector> effects, bool invalidate) override;
    void SetOpacity(uint8_t opacity, int32_t argument = 0) override;
    // Bit 1 also drops the cached bounds; the path is invalidated alike.
    void Invalidate(uint32_t flags) override;
    void RenderIntoClip(CRenderParams& params) override;
    void RenderNormalBlend(CRenderParams& params) override;
    void DrawInto(CDbImage& target, CProgressIndicator* progress, int32_t renderKey) override;
    // The path's masked hit test, without the skip-mask flag.
    bool HitTest(const FRect& area, IVector* result, CPickInfo* record, const IRenderOptions* options,
                 uint32_t flags, int32_t value) override;
    // The element part, then from a primitive its parameters, through the
    // matrix when given.
    void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) override;

    TRkPtr<CRkString> GetDescription() const override { return m_description; }

    // Own operations.

    // An independent copy of the generated path with the primitive's
    // element state.
    virtual TRkPtr<CDbPath> CreatePathCopy();
    virtual void SetStamp(uint32_t stamp);
    // Null keeps the point; the path is dropped either way.
    virtual void SetRefPoint(const FPoint* point);
    // The untransformed path of the shape.
    virtual TRkPtr<CDbPath> BuildPath(const CDbPathAttributes& attributes) = 0;
    // The shape's rectangle in its own space.
    virtual FRect GetRect() const = 0;

    uint32_t GetStamp() const { return m_stamp; }
    FPoint GetRefPoint() const { return m_refPoint; }
    bool HasPath() const { return m_path != nullptr; }

    // IDbPathAttrs.
    void GetPathAttributes(CDbPathAttributes& attributes) override;
    uint32_t GetValidAttributeMask() override;
    bool GetFlagAttribute() override { return m_attributes.fillOverStroke != 0; }
    uint32_t GetWordAttribute() override { return m_attributes.strokePlacement; }
    uint32_t GetSecondWordAttribute() override;
    // Merges the masked groups; only a change drops the path.
    void SetPathAttributes(const CDbPathAttributes& attributes, uint32_t mask, uint32_t unused) override;
    void SetFlagAttribute(uint8_t value) override;
    void SetWordAttribute(uint32_t placement) override;
    // Kept, so that a rebuilt path takes it again.
    void SetSecondWordAttribute(uint32_t value) override;

    // IDbPathFillShape. Derived handles are (left, bottom), (right, bottom),
    // (left, top) of the kind-0 bounds.
    bool GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) override;
    void SetFillHandles(const FPoint& origin, const FPoint& firstAxis, const FPoint& secondAxis) override;

    // IDbQuadHolder.
    bool GetQuad(FQuad& quad) override;
    bool SetQuad(const FQuad& quad) override;
    void GetTransform(CMatrix3x3& matrix) override { matrix = m_transform; }
    // A matrix without an inverse throws EBadParam, changing nothing.
    void SetTransform(const CMatrix3x3& matrix) override;
    bool MapQuad(const FQuad& quad, CMatrix3x3& matrix) override;

    ~CDbPrimitiveBase() override;

protected:
    // Without attributes the record's defaults and derived handles; with
    // them a copy and explicit handles.
    CDbPrimitiveBase(const CDbPathAttributes* attributes, TRkPtr<CRkString> description);

    // The generated path, built when missing.
    CDbPath& EnsurePath();
    // After a parameter changed.
    void DropPath();
    // After the effects or the opacity changed: the path stays but takes
    // them again.
    void ReadoptPath();

private:
    void ClearCachedBounds();
    // Effects, opacity and blend mode onto the path.
    void TakeElementLook(CDbPath& path) const;
    // The handles the path is given: explicit ones through the transform,
    // else derived from bounds (and stored).
    bool HandlesFor(const FRect& bounds, FPoint (&handles)[3]);

    CMatrix3x3 m_transform;
    CDbPathAttributes m_attributes;
    uint8_t m_handlesSet = 0;
    uint32_t m_stamp;
    FPoint m_refPoint;
    CMatrix3x3 m_inverse;
    uint8_t m_boundsValid = 0;
    FRect m_cachedBounds = kEmptyFRect;
    TRkPtr<CDbPath> m_path;
    TRkPtr<CRkString> m_description;
    // The type word set on the primitive, given to every path it builds.
    uint32_t m_secondWord = 0;
    uint8_t m_secondWordSet = 0;
};
