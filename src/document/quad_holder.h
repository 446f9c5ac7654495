#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CMatrix3x3;

// Elements placed in the document by a 3x3 transform of their own space
// (text, rectangle primitives, symbol instances): the transform and the
// quadrilateral that their own rectangle maps to.
class IDbQuadHolder : public virtual IRkObject {
public:
    // The own rectangle's corners through the transform; whether the
    // transform is other than the identity.
    virtual bool GetQuad(FQuad& quad) = 0;
    // Fits the transform to the quad; false (nothing changed) for a quad
    // that is a single point, degenerate or not convex.
    virtual bool SetQuad(const FQuad& quad) = 0;
    virtual void GetTransform(CMatrix3x3& matrix) = 0;
    virtual void SetTransform(const CMatrix3x3& matrix) = 0;
    // The transform that maps the own rectangle onto the quad.
    virtual bool MapQuad(const FQuad& quad, CMatrix3x3& matrix) = 0;
};

// The variable-transform mode of elements placed by a transform: 0 draws the
// content through the transform, 1 draws it plain and resamples the image.
class IDbVarXform : public virtual IRkObject {
public:
    // Only 0 and 1 are stored; every call drops the renderings.
    virtual void SetVarXformMode(int32_t mode) = 0;
    virtual int32_t GetVarXformMode() const = 0;
};
