#pragma once

#include "framework/geometry/geometry_types.h"

// The library's one transform: a 3x3 matrix of doubles, row-major (mRC is
// row R, column C), applied to row-vector points on the left:
//     x' = x*m00 + y*m10 + m20
//     y' = x*m01 + y*m11 + m21
//     w  = x*m02 + y*m12 + m22
// Translation sits in row 2, perspective in column 2; an affine matrix has
// m02 = m12 = 0 and m22 = 1. The product a x b maps through a, then b; the
// Pre operations put their transform before the existing one. A plain value:
// copied, never shared. Nothing here allocates or throws.
class CMatrix3x3 {
public:
    double m00 = 1.0, m01 = 0.0, m02 = 0.0;
    double m10 = 0.0, m11 = 1.0, m12 = 0.0;
    double m20 = 0.0, m21 = 0.0, m22 = 1.0;

    // The identity.
    constexpr CMatrix3x3() noexcept = default;
    constexpr CMatrix3x3(double a00, double a01, double a02, double a10, double a11, double a12,
                         double a20, double a21, double a22) noexcept
        : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21),
          m22(a22) {}

    void SetIdentity() noexcept;
    void SetToStaticIdentity() noexcept;
    void SetValues(double a00, double a01, double a02, double a10, double a11, double a12,
                   double a20, double a21, double a22) noexcept;
    void SetScale(double sx, double sy) noexcept;
    // x' = x + y*kx, y' = x*ky + y.
    void SetSkew(double kx, double ky) noexcept;
    void SetTranslation(double tx, double ty) noexcept;
    void SetRotation(double radians) noexcept;
    // this = a x b: a first, then b. Either may be this.
    void SetProduct(const CMatrix3x3& a, const CMatrix3x3& b) noexcept;
    // The transposed cofactor matrix; source may be this.
    void SetAdjugate(const CMatrix3x3& source) noexcept;
    // False, this unchanged, when |determinant| < 1e-12 or the determinant is
    // not finite; source may be this.
    bool SetInverse(const CMatrix3x3& source) noexcept;
    // Every entry times 1/s. False, this unchanged, for s = 0.
    bool DivideBy(double s) noexcept;
    // Row 0 times sx, row 1 times sy: a scale before the existing transform.
    void ScaleRows(double sx, double sy) noexcept;
    void PreFlipY() noexcept;
    void PreRotate(double radians) noexcept;
    void PreTranslate(double tx, double ty) noexcept;
    // Maps the rectangle's corners (left, top), (right, top), (right,
    // bottom), (left, bottom) onto quad.p[0..3]; a null rect means the unit
    // square. Affine for a parallelogram, projective otherwise, with near-zero
    // perspective snapped away. False, this unchanged, for a quad that is not
    // convex, a degenerate system, or a rectangle without area.
    bool SetRectToQuad(const FRect* rect, const FQuad& quad) noexcept;

    double Determinant() const noexcept;
    bool IsIdentity() const noexcept;
    // Every entry except m20 and m21 exactly that of the identity.
    bool IsTranslation() const noexcept;
    bool IsIntegralTranslation() const noexcept;
    // The linear and perspective entries within 0.001 (strict) of the
    // identity's; the translation is ignored.
    bool IsNearTranslation() const noexcept;
    // |m02| <= t*t, |m12| <= t*t and |m22 - 1| <= t.
    bool HasNoPerspective(double tolerance) const noexcept;
    static bool IsOne(double value) noexcept { return value == 1.0; }
    static bool IsZero(double value) noexcept { return value == 0.0; }
    static bool IsIntegral(double value) noexcept;

    // Computed in doubles, stored as floats; when w is neither 0 nor 1 the
    // result is then multiplied by 1/w (w = 0 leaves it undivided). Reads the
    // input before writing, so in and out may be the same point.
    void TransformPoint(const FPoint& in, FPoint& out) const noexcept;
    // The linear part only: no translation, no perspective.
    void TransformVector(const FPoint& in, FPoint& out) const noexcept;
    void TransformRectCorners(const FRect& rect, FQuad& out) const noexcept;
    void TransformQuad(const FQuad& in, FQuad& out) const noexcept;
    void TransformRectBounds(const FRect& rect, FRect& out) const noexcept;
    // The side of the square whose area the transform gives an L x L square;
    // L itself under perspective or when the change is below 0.01.
    double TransformLength(double length) const noexcept;
    // The direction in whole degrees after the linear part; the angle itself
    // under perspective.
    double TransformAngle(double degrees) const noexcept;

    // out = matrix, or the identity when matrix maps rect to a quad that is
    // not convex or too large (bounds 1000 or more on a side, unless both
    // sides are at most 10000 and the area grew at most 100 times). Returns
    // true when it replaced the matrix.
    static bool SanitizeForRect(const FRect& rect, const CMatrix3x3& matrix,
                                CMatrix3x3& out) noexcept;
};

// The process-wide identity; never changes.
inline constexpr CMatrix3x3 kIdentityMatrix{};
