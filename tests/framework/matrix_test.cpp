/*
 * Checks CMatrix3x3: its setters, products, inverse, classification, mapping of points and shapes,
 * rectangle-to-quad solving and sanitizing. Points are row vectors, so translation sits in the
 * third row, perspective in the third column, and the left factor of a product acts first. Values
 * builds matrices entry by entry, Map runs one point through a matrix, and the two ExpectMatrix
 * helpers compare entry by entry. Expected results come from hand calculation, from an equivalent
 * product or from mapping corners back. Several tests also pass one object as both input and
 * output, or check that a refused operation leaves its target unchanged.
 */
#include "framework/geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "framework/geometry/geometry.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Arguments run row by row: a20 and a21 are the translation, a02 and a12 the perspective terms,
// and a22 the constant part of w.
CMatrix3x3 Values(double a00, double a01, double a02, double a10, double a11, double a12,
                  double a20, double a21, double a22) {
    CMatrix3x3 m;
    m.SetValues(a00, a01, a02, a10, a11, a12, a20, a21, a22);
    return m;
}

void ExpectMatrixNear(const CMatrix3x3& got, const CMatrix3x3& want, double tolerance) {
    const double g[9] = {got.m00, got.m01, got.m02, got.m10, got.m11, got.m12, got.m20, got.m21, got.m22};
    const double w[9] = {want.m00, want.m01, want.m02, want.m10, want.m11, want.m12, want.m20, want.m21, want.m22};
    // The message prints row and column, so i = 5 reads as entry 12, matching the field name m12.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(g[i], w[i], tolerance) << "entry " << i / 3 << i % 3;
}

void ExpectMatrixEq(const CMatrix3x3& got, const CMatrix3x3& want) {
    // With zero tolerance the values must be equal, yet 0.0 still matches -0.0, which products
    // with a negative factor can produce. A NaN entry fails.
    ExpectMatrixNear(got, want, 0.0);
}

FPoint Map(const CMatrix3x3& m, FPoint p) {
    FPoint out;
    m.TransformPoint(p, out);
    return out;
}

// Seeded generator of doubles in [-1, 1).
struct Random {
    uint64_t state;
    double Next() {
        // Unsigned arithmetic wraps modulo 2^64, so the sequence is well defined and a fixed seed
        // repeats it exactly.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits. Subtracting 2^52 gives -2^52 to 2^52 - 1, which a double holds
        // exactly, so the quotient can reach -1 but not 1.
        return double(int64_t(state >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
    }
};

TEST(MatrixSetters, MapPointsAsRowVectors) {
    CMatrix3x3 m;
    EXPECT_TRUE(m.IsIdentity()) << "default is the identity";
    // Each setter must overwrite the whole matrix: they are called one after another on the same
    // object with no reset, so a scale left behind would spoil the skew results that follow.
    m.SetScale(2.0, 3.0);
    EXPECT_EQ(Map(m, {1, 1}).x, 2.0f);
    EXPECT_EQ(Map(m, {1, 1}).y, 3.0f);
    // For (4, 2): x' = 4 + 2 * 0.5 = 5 and y' = 4 * 2 + 2 = 10.
    m.SetSkew(0.5, 2.0);  // x' = x + y*kx, y' = x*ky + y
    EXPECT_EQ(Map(m, {4, 2}).x, 5.0f);
    EXPECT_EQ(Map(m, {4, 2}).y, 10.0f);
    m.SetTranslation(10.0, -5.0);
    EXPECT_EQ(Map(m, {1, 2}).x, 11.0f);
    EXPECT_EQ(Map(m, {1, 2}).y, -3.0f);
    m.SetRotation(kPi / 2);  // +x turns towards +y
    EXPECT_NEAR(Map(m, {1, 0}).x, 0.0f, 1e-7);
    EXPECT_NEAR(Map(m, {1, 0}).y, 1.0f, 1e-7);
    m.SetToStaticIdentity();
    EXPECT_TRUE(m.IsIdentity());
    EXPECT_TRUE(kIdentityMatrix.IsIdentity());
    // Nine different values make a transposed or shifted argument visible: m02 = 3 and m10 = 4
    // would not survive a swap of rows and columns.
    m = Values(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m.m02, 3.0);
    EXPECT_EQ(m.m10, 4.0);
    EXPECT_EQ(m.m21, 8.0);
    m.SetIdentity();
    EXPECT_TRUE(m.IsIdentity());
}

TEST(MatrixProduct, AppliesTheFirstOperandFirst) {
    CMatrix3x3 translate, scale, product;
    translate.SetTranslation(1.0, 2.0);
    scale.SetScale(10.0, 100.0);
    // The opposite order would scale first and send (3, 4) to (31, 402).
    product.SetProduct(translate, scale);
    // (3, 4) + (1, 2) = (4, 6), then scaled: (40, 600).
    EXPECT_EQ(Map(product, {3, 4}).x, 40.0f);
    EXPECT_EQ(Map(product, {3, 4}).y, 600.0f);
}

TEST(MatrixProduct, EitherOperandMayBeTheTarget) {
    const CMatrix3x3 a = Values(1, 2, 0.1, 3, 4, 0.2, 5, 6, 1);
    const CMatrix3x3 b = Values(-2, 1, 0, 0.5, 3, 0.3, 7, -1, 2);
    CMatrix3x3 separate;
    separate.SetProduct(a, b);
    // Hand product of the first row: (1*-2 + 2*0.5 + 0.1*7, 1*1 + 2*3 + 0.1*-1, 0 + 0.6 + 0.2).
    EXPECT_DOUBLE_EQ(separate.m00, -0.3);
    EXPECT_DOUBLE_EQ(separate.m01, 6.9);
    EXPECT_DOUBLE_EQ(separate.m02, 0.8);
    // With the target aliasing an operand, every old entry must be read before it is overwritten.
    // Writing m00 early, for instance, would corrupt m01, which also depends on the old m00 of the
    // first operand.
    CMatrix3x3 asFirst = a;
    asFirst.SetProduct(asFirst, b);
    ExpectMatrixEq(asFirst, separate);
    CMatrix3x3 asSecond = b;
    asSecond.SetProduct(a, asSecond);
    ExpectMatrixEq(asSecond, separate);
    CMatrix3x3 squared = a, squaredSeparate;
    squaredSeparate.SetProduct(a, a);
    squared.SetProduct(squared, squared);
    ExpectMatrixEq(squared, squaredSeparate);
}

TEST(MatrixPreOperations, ActBeforeTheExistingTransform) {
    // All nine entries are nonzero, perspective included, so a pre-operation that skipped a column
    // would differ from the full product.
    const CMatrix3x3 base = Values(2, 0.5, 0.001, -1, 3, 0.002, 10, 20, 1);
    CMatrix3x3 x, expected;

    CMatrix3x3 m = base;
    m.PreTranslate(5, -7);
    x.SetTranslation(5, -7);
    expected.SetProduct(x, base);
    ExpectMatrixNear(m, expected, 1e-12);

    m = base;
    m.PreRotate(0.3);
    x.SetRotation(0.3);
    expected.SetProduct(x, base);
    ExpectMatrixNear(m, expected, 1e-12);

    m = base;
    m.PreFlipY();
    x.SetScale(1, -1);
    expected.SetProduct(x, base);
    // Compared exactly, unlike the translation and rotation above: changing a sign, or scaling by
    // the powers of two 4 and 0.5 further down, adds no rounding error.
    ExpectMatrixEq(m, expected);

    m = base;
    // Scaling before the transform multiplies the first row by 4 and the second by 0.5; the
    // translation row stays as it is.
    m.ScaleRows(4, 0.5);
    x.SetScale(4, 0.5);
    expected.SetProduct(x, base);
    ExpectMatrixEq(m, expected);

    // On points: a pre-translation moves the point before the scale.
    CMatrix3x3 s;
    s.SetScale(2, 2);
    s.PreTranslate(1, 1);
    // The origin moves to (1, 1) and is then doubled to 2. A translation applied after the scale
    // would give 1.
    EXPECT_EQ(Map(s, {0, 0}).x, 2.0f);
}

TEST(MatrixInverse, TimesTheMatrixIsTheIdentity) {
    Random random{42};
    for (int i = 0; i < 500; ++i) {
        // The ranges resemble a usable transform: linear part within 10, slight perspective,
        // offsets within 500, and m22 between 0.5 and 1.5.
        CMatrix3x3 m = Values(random.Next() * 10, random.Next() * 10, random.Next() * 0.01,
                              random.Next() * 10, random.Next() * 10, random.Next() * 0.01,
                              random.Next() * 500, random.Next() * 500, 1 + random.Next() * 0.5);
        // SetInverse accepts determinants far below this, but a nearly singular matrix magnifies
        // rounding error past the 1e-8 tolerance used here.
        if (std::fabs(m.Determinant()) < 1e-3)
            continue;
        CMatrix3x3 inverse, left, right;
        ASSERT_TRUE(inverse.SetInverse(m));
        left.SetProduct(inverse, m);
        right.SetProduct(m, inverse);
        SCOPED_TRACE(i);
        ExpectMatrixNear(left, kIdentityMatrix, 1e-8);
        ExpectMatrixNear(right, kIdentityMatrix, 1e-8);
        // In place gives the same.
        CMatrix3x3 inPlace = m;
        ASSERT_TRUE(inPlace.SetInverse(inPlace));
        // Exact equality, because aliasing must not change a single step of the arithmetic.
        ExpectMatrixEq(inPlace, inverse);
    }
}

TEST(MatrixInverse, RefusesSingularMatrices) {
    const CMatrix3x3 before = Values(9, 8, 7, 6, 5, 4, 3, 2, 1);
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The cutoff is on the size of the determinant: 1e-13 is refused although an inverse exists,
    // and exactly 1e-12 is accepted below. NaN and infinity need care of their own, since neither
    // compares as less than the cutoff.
    const struct { CMatrix3x3 m; const char* why; } kCases[] = {
        {Values(1, 2, 3, 2, 4, 6, 0, 0, 1), "dependent rows"},
        {Values(1e-13, 0, 0, 0, 1, 0, 0, 0, 1), "determinant 1e-13"},
        {Values(0, 0, 0, 0, 0, 0, 0, 0, 0), "zero"},
        {Values(kNaN, 0, 0, 0, 1, 0, 0, 0, 1), "NaN determinant"},
        {Values(kInf, 0, 0, 0, 1, 0, 0, 0, 1), "infinite determinant"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CMatrix3x3 target = before;
        EXPECT_FALSE(target.SetInverse(c.m));
        // A refusal must not write anything, so a caller that gets false still holds its earlier
        // matrix.
        ExpectMatrixEq(target, before);
    }
    CMatrix3x3 edge;
    ASSERT_TRUE(edge.SetInverse(Values(1e-12, 0, 0, 0, 1, 0, 0, 0, 1))) << "exactly 1e-12 inverts";
    EXPECT_DOUBLE_EQ(edge.m00, 1e12);
}

TEST(MatrixInverse, AdjugateTimesSourceIsDeterminantTimesIdentity) {
    const CMatrix3x3 m = Values(2, -1, 0.5, 3, 4, -2, 1, 7, 5);
    // det by cofactor expansion along row 0:
    // 2*(4*5 - (-2)*7) - (-1)*(3*5 - (-2)*1) + 0.5*(3*7 - 4*1) = 68 + 17 + 8.5.
    EXPECT_DOUBLE_EQ(m.Determinant(), 93.5);
    CMatrix3x3 adjugate, product;
    adjugate.SetAdjugate(m);
    // The adjugate is the inverse before the division by the determinant, so the product carries
    // 93.5 on the diagonal instead of 1.
    product.SetProduct(m, adjugate);
    ExpectMatrixNear(product, Values(93.5, 0, 0, 0, 93.5, 0, 0, 0, 93.5), 1e-12);
    CMatrix3x3 inPlace = m;
    inPlace.SetAdjugate(inPlace);
    ExpectMatrixEq(inPlace, adjugate);
}

TEST(MatrixDivide, ScalesEveryEntryAndRefusesZero) {
    CMatrix3x3 m = Values(2, 4, 6, 8, 10, 12, 14, 16, 18);
    EXPECT_TRUE(m.DivideBy(2));
    ExpectMatrixEq(m, Values(1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_FALSE(m.DivideBy(0)) << "1/0 would fill it with infinities";
    // The entries still hold the result of the first division, so the refusal happened before any
    // entry was touched.
    ExpectMatrixEq(m, Values(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

TEST(MatrixQueries, ClassifyTransforms) {
    CMatrix3x3 m;
    m.SetTranslation(3, -4);
    EXPECT_TRUE(m.IsTranslation());
    EXPECT_TRUE(m.IsIntegralTranslation());
    EXPECT_FALSE(m.IsIdentity());
    m.SetTranslation(3.5, 0);
    EXPECT_TRUE(m.IsTranslation());
    EXPECT_FALSE(m.IsIntegralTranslation());
    // The next check is exact: even a scale off by 1e-7 stops the matrix from counting as a
    // translation.
    m.SetScale(1, 1.0000001);
    EXPECT_FALSE(m.IsTranslation());

    // The tolerance on the diagonal lies between 0.0009 and 0.002. The offsets of 500 show that
    // the size of the translation plays no part.
    constexpr struct { double m00; bool want; } kNear[] = {
        {1.0009, true}, {1.002, false}, {0.9991, true}, {0.998, false}};
    for (const auto& c : kNear) {
        SCOPED_TRACE(c.m00);
        CMatrix3x3 n = Values(c.m00, 0, 0, 0, 1, 0, 500, 500, 1);
        EXPECT_EQ(n.IsNearTranslation(), c.want);
    }

    // With the argument 0.01, m22 may stray from 1 by 0.009 but not 0.011. The perspective terms
    // are held much tighter, since they get multiplied by coordinates: 0.00009 passes and 0.00011
    // does not.
    EXPECT_TRUE(Values(1, 0, 0.00009, 0, 1, -0.00009, 0, 0, 1.009).HasNoPerspective(0.01));
    EXPECT_FALSE(Values(1, 0, 0.00011, 0, 1, 0, 0, 0, 1).HasNoPerspective(0.01));
    EXPECT_FALSE(Values(1, 0, 0, 0, 1, 0, 0, 0, 1.011).HasNoPerspective(0.01));
    EXPECT_TRUE(CMatrix3x3::IsIntegral(-3.0));
    EXPECT_FALSE(CMatrix3x3::IsIntegral(-3.5));
    EXPECT_TRUE(CMatrix3x3::IsOne(1.0));
    EXPECT_TRUE(CMatrix3x3::IsZero(-0.0));
}

// Perspective mapping rounds twice: x' and y' are stored as floats, then
// multiplied by 1/w and stored again. Expected values from Python, whose
// floats are binary64, rounding to binary32 with struct.pack('f'):
//     f32(f32(x*m00 + y*m10 + m20) * (1 / (x*m02 + y*m12 + m22)))
// In most rows a build that skipped the first rounding would be one unit in
// the last place off, as GCC 12's SLP vectoriser does at -O2 unless told not to.
TEST(MatrixMapping, PerspectiveRoundsToFloatBeforeTheDivide) {
    // First row worked through: w = -0.16824 + 0.09469 + 0.509 = 0.43545 and x' = -11.7655 -
    // 58.7333 + 0.803 = -69.6958, so x = -160.054.
    constexpr struct {
        double m[9];
        FPoint in, want;
    } kCases[] = {
{{0.514, -3.573, 0.00735, -2.419, 0.355, 0.0039, 0.803, 3.36, 0.509}, {-22.889999389648438f, 24.280000686645508f}, {-160.054413f, 215.329559f}},
        {{1.043, -0.013, 0.00937, 2.094, -3.094, 0.00964, 3.252, -3.295, 1.021}, {41.779998779296875f, -16.709999084472656f}, {9.45969009f, 38.2474174f}},
        {{1.661, 0.655, -0.00104, -3.674, 0.001, -0.00756, 2.832, -0.805, 1.599}, {-34.470001220703125f, -44.79999923706055f}, {55.824913f, -11.8708963f}},
        {{2.163, 2.435, 0.00579, 3.951, 3.143, 0.00417, 3.308, -0.666, 0.835}, {49.630001068115234f, 32.22999954223633f}, {189.375076f, 176.232925f}},
        {{0.673, 0.462, -0.00232, 3.461, 0.781, 0.0044, 3.957, -2.291, 1.525}, {38.84000015258789f, -38.689998626708984f}, {-82.085434f, -11.5160313f}},
        {{2.641, -2.204, -0.00926, -2.872, 3.956, 0.00201, 1.068, -1.121, 1.823}, {-46.31999969482422f, -25.09000015258789f}, {-22.350584f, 0.777762711f}},
        {{0.847, 1.46, -0.00705, 2.651, 0.515, -0.00972, 1.006, -2.317, 1.509}, {13.869999885559082f, -43.27000045776367f}, {-55.6582756f, -2.37517667f}},
        {{3.2, 0.18, -0.00484, -3.994, -2.1, 0.00971, -0.708, -1.368, 1.47}, {-23.350000381469727f, 12.850000381469727f}, {-74.2193604f, -19.063261f}},
        {{2.181, 0.976, 0.0077, -3.864, 0.112, -0.00681, 2.905, -2.815, 1.064}, {15.630000114440918f, 34.41999816894531f}, {-101.062965f, 17.1534348f}},
        {{1.022, -3.74, 0.00593, 2.28, 0.605, 0.00143, 3.074, -0.089, 0.858}, {8.3100004196167f, 7.75f}, {31.8358765f, -28.8336048f}},
        {{-2.059, 2.076, -0.00692, -3.313, 2.548, -0.00949, -2.477, 2.082, 1.068}, {-22.389999389648438f, 26.34000015258789f}, {-44.8526802f, 23.3456631f}},
        {{3.375, -2.022, 0.00784, -0.734, 1.68, 0.0007, -0.955, 0.412, 1.275}, {-32.060001373291016f, -30.450000762939453f}, {-86.6050186f, 14.0485239f}},
    };
    for (const auto& c : kCases) {
        // The index is the distance from the start of the array, so c has to stay a reference; a
        // copy would have an unrelated address.
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        const FPoint got = Map(Values(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7], c.m[8]), c.in);
        // Exact comparison is the point here: a tolerance, even one of a few units in the last
        // place, would hide a missing rounding step.
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
    }
}

TEST(MatrixMapping, PerspectiveDivideUnlessWIsZeroOrOne) {
    // w is 2 for every point, so (10, 20) becomes ((10 + 4) / 2, (20 + 6) / 2) = (7, 13).
    const CMatrix3x3 halving = Values(1, 0, 0, 0, 1, 0, 4, 6, 2);
    FPoint p = {10, 20};
    halving.TransformPoint(p, p);  // in and out the same point
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(p.y, 13.0f);
    const CMatrix3x3 flat = Values(1, 0, 0, 0, 1, 0, 4, 6, 0);
    EXPECT_EQ(Map(flat, {10, 20}).x, 14.0f) << "w = 0 leaves the point undivided";
    EXPECT_EQ(Map(flat, {10, 20}).y, 26.0f);
    // Here w depends on the point: at x = 2 it is 2 * 0.5 + 1 = 2, which halves (2, 4) to (1, 2).
    const CMatrix3x3 projective = Values(1, 0, 0.5, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(Map(projective, {2, 4}).x, 1.0f) << "w = 2 at x = 2";
    EXPECT_EQ(Map(projective, {2, 4}).y, 2.0f);

    FPoint v;
    // A vector uses the upper left 2 x 2 part alone. Treated as a point, (1, 1) would pick up the
    // offset of 100 and be divided by w = 8.
    Values(2, 0, 0.5, 0, 3, 0.5, 100, 100, 7).TransformVector({1, 1}, v);
    EXPECT_EQ(v.x, 2.0f) << "no translation or perspective";
    EXPECT_EQ(v.y, 3.0f);
}

TEST(MatrixMapping, RectCornersQuadAndBounds) {
    CMatrix3x3 m;
    m.SetRotation(kPi / 4);
    FQuad quad;
    m.TransformRectCorners({0, 0, 2, 2}, quad);
    const double h = std::sqrt(2.0);
    // Corners run (0,0), (2,0), (2,2), (0,2). Turned by 45 degrees, the side of length 2 along x
    // ends at (h, h) and the diagonal lands on the y axis at 2h. The bounds below are the extremes
    // of these four points.
    const double want[4][2] = {{0, 0}, {h, h}, {0, 2 * h}, {-h, h}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad.p[i].x, want[i][0], 1e-6);
        EXPECT_NEAR(quad.p[i].y, want[i][1], 1e-6);
    }
    FQuad again;
    m.TransformQuad({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}, again);
    EXPECT_EQ(again.p[2].y, quad.p[2].y);
    FRect bounds;
    m.TransformRectBounds({0, 0, 2, 2}, bounds);
    EXPECT_NEAR(bounds.left, -h, 1e-6);
    EXPECT_NEAR(bounds.top, 0, 1e-6);
    EXPECT_NEAR(bounds.right, h, 1e-6);
    EXPECT_NEAR(bounds.bottom, 2 * h, 1e-6);
}

TEST(MatrixRectToQuad, OwnCornersGiveExactlyTheIdentity) {
    const FRect r = {10, 20, 110, 70};
    const FQuad own = {{{10, 20}, {110, 20}, {110, 70}, {10, 70}}};
    // Filled with nines so that an entry the solver fails to write shows up. The identity has to
    // be exact, with no residue from solving.
    CMatrix3x3 m = Values(9, 9, 9, 9, 9, 9, 9, 9, 9);
    ASSERT_TRUE(m.SetRectToQuad(&r, own));
    EXPECT_TRUE(m.IsIdentity());
}

TEST(MatrixRectToQuad, RefusesBadQuadsAndRectangles) {
    const CMatrix3x3 before = Values(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const FRect r = {0, 0, 10, 10};
    constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();
    // In the bow-tie the last two corners are swapped, so two edges cross; in the concave quad (3,
    // 3) lies inside the triangle of the other three. The rectangle cases have no extent in one
    // direction, so no map from them can span a quad.
    const struct { FRect rect; FQuad quad; const char* why; } kCases[] = {
        {r, {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}}, "bow-tie"},
        {r, {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}}, "concave"},
        {{5, 0, 5, 10}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, "zero width"},
        {{0, 3, 10, 3}, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, "zero height"},
        {r, {{{0, 0}, {10, 0}, {10, kNaNF}, {0, 10}}}, "NaN corner"},
        {r, {{{0, 0}, {5, 0}, {10, 0}, {20, 0}}}, "all on a line: no solution"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        CMatrix3x3 m = before;
        EXPECT_FALSE(m.SetRectToQuad(&c.rect, c.quad));
        ExpectMatrixEq(m, before);
    }
}

TEST(MatrixRectToQuad, TrapezoidKeepsPerspectiveAndHitsItsCorners) {
    const FRect r = {0, 0, 100, 50};
    // The top edge is 60 wide and the bottom 100. An affine map keeps parallel sides parallel, so
    // only a perspective one can reach these corners.
    const FQuad trapezoid = {{{20, 0}, {80, 0}, {100, 50}, {0, 50}}};
    CMatrix3x3 m;
    ASSERT_TRUE(m.SetRectToQuad(&r, trapezoid));
    EXPECT_FALSE(m.HasNoPerspective(0.001));
    FQuad mapped;
    m.TransformRectCorners(r, mapped);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(mapped.p[i].x, trapezoid.p[i].x, 1e-4);
        EXPECT_NEAR(mapped.p[i].y, trapezoid.p[i].y, 1e-4);
    }
}

TEST(MatrixRectToQuad, ParallelogramIsAffineAndUnitSquareIsDefault) {
    const FQuad parallelogram = {{{10, 10}, {30, 15}, {35, 45}, {15, 40}}};
    CMatrix3x3 m;
    // A null rectangle stands for the unit square. The third corner equals p1 + p3 - p0 = (30 + 15
    // - 10, 15 + 40 - 10) = (35, 45), so no perspective is needed and its terms must be exactly 0.
    ASSERT_TRUE(m.SetRectToQuad(nullptr, parallelogram));
    EXPECT_EQ(m.m02, 0.0);
    EXPECT_EQ(m.m12, 0.0);
    EXPECT_EQ(m.m22, 1.0);
    // Unit square: the rows are the edge vectors and the origin corner.
    ExpectMatrixEq(m, Values(20, 5, 0, 5, 30, 0, 10, 10, 1));
}

TEST(MatrixRectToQuad, RandomConvexQuadsReproduceTheirCorners) {
    Random random{7};
    int mapped = 0;
    for (int i = 0; i < 2000; ++i) {
        // Four points on an ellipse in angular order form a convex quad.
        double angles[4];
        const double start = (random.Next() + 1) * kPi;
        double gaps[4], sum = 0;
        for (double& gap : gaps) {
            // Gaps lie between 0.3 and 2.3 before scaling. The smallest possible share is 0.3 /
            // 7.2 of a turn, or 15 degrees, so corners cannot coincide.
            gap = 0.3 + (random.Next() + 1);
            sum += gap;
        }
        double at = start;
        for (int k = 0; k < 4; ++k) {
            angles[k] = at;
            // Scaling by the sum makes the four gaps add up to one full turn, so the fourth point
            // stays short of the first and the angular order holds.
            at += gaps[k] * 2 * kPi / sum;
        }
        const double cx = random.Next() * 1000, cy = random.Next() * 1000;
        const double rx = 20 + (random.Next() + 1) * 300, ry = 20 + (random.Next() + 1) * 300;
        // Taking the angles backwards gives the opposite winding, so both orientations have to be
        // accepted.
        const bool reversed = random.Next() < 0;
        FQuad quad;
        for (int k = 0; k < 4; ++k) {
            const double a = angles[reversed ? 3 - k : k];
            quad.p[k] = {float(cx + rx * std::cos(a)), float(cy + ry * std::sin(a))};
        }
        const FRect r = {float(random.Next() * 100), float(random.Next() * 100), 0, 0};
        // r supplies only the top left corner. Width and height are at least 10, so the rectangle
        // is never one that SetRectToQuad refuses as empty.
        const FRect rect = {r.left, r.top, r.left + 10 + float((random.Next() + 1) * 200),
                            r.top + 10 + float((random.Next() + 1) * 200)};
        CMatrix3x3 m;
        SCOPED_TRACE(i);
        // Checks the generated data first, so a bad quad is not mistaken for a failure of the
        // solver.
        ASSERT_TRUE(UGeom::QuadIsConvex(quad));
        ASSERT_TRUE(m.SetRectToQuad(&rect, quad));
        FQuad back;
        m.TransformRectCorners(rect, back);
        for (int k = 0; k < 4; ++k) {
            // The corners are stored as floats and reach about 1600, where neighbouring floats are
            // some 0.0001 apart; the tolerance leaves room for that and for the solving.
            ASSERT_NEAR(back.p[k].x, quad.p[k].x, 2e-3);
            ASSERT_NEAR(back.p[k].y, quad.p[k].y, 2e-3);
        }
        ++mapped;
    }
    EXPECT_EQ(mapped, 2000);
}

TEST(MatrixLength, FollowsTheAreaScale) {
    CMatrix3x3 m;
    m.SetRotation(0.7);
    EXPECT_EQ(m.TransformLength(12.5), 12.5);
    m.SetScale(2, 2);
    EXPECT_DOUBLE_EQ(m.TransformLength(12.5), 25.0);
    // The axes stretch by different amounts, so one factor has to serve all directions: sqrt(4 *
    // 1) = 2, and 3 becomes 6.
    m.SetScale(4, 1);
    EXPECT_DOUBLE_EQ(m.TransformLength(3), 6.0) << "sqrt of the area factor 4";
    m.SetScale(1.0001, 1.0001);
    EXPECT_EQ(m.TransformLength(10), 10.0) << "a change below 0.01 keeps the length";
    // The linear part alone would double the length to 20. Perspective makes the scale vary from
    // point to point, so the input comes back as it is.
    m = Values(2, 0, 0.1, 0, 2, 0, 0, 0, 1);
    EXPECT_EQ(m.TransformLength(10), 10.0) << "perspective: unchanged";
}

TEST(MatrixAngle, MapsDirectionsInWholeDegrees) {
    CMatrix3x3 m;
    EXPECT_EQ(m.TransformAngle(90), 90.0);
    m.PreFlipY();
    // Same convention as the angle helpers: straight down is -90, while other directions below the
    // x axis count up to 360, so 30 flips to 330.
    EXPECT_EQ(m.TransformAngle(90), -90.0);
    EXPECT_EQ(m.TransformAngle(30), 330.0);
    m.SetRotation(30 * kPi / 180);
    EXPECT_EQ(m.TransformAngle(10), 40.0);
    m.SetScale(1, 3);
    // tan' = 3 tan(45) = 3: atan(3) = 71.57 degrees.
    EXPECT_EQ(m.TransformAngle(45), 72.0);
    m = Values(1, 0, 0.5, 0, 1, 0, 0, 0, 1);
    // The perspective case returns its input without rounding to whole degrees, hence 12.25.
    EXPECT_EQ(m.TransformAngle(12.25), 12.25) << "perspective: unchanged";
}

TEST(MatrixSanitize, KeepsBoundedConvexImages) {
    const FRect r = {0, 0, 10, 10};
    // The area limit does not apply to small images: 900 x 900 is 8100 times the 10 x 10 source
    // and is kept. For the 5000 wide ones the factor may be exactly 100 (5000 * 2 / 100) but no
    // more. The width limit works alone: 10010 x 0.01 has barely changed in area and is still
    // replaced.
    const struct { CMatrix3x3 m; bool replaced; const char* why; } kCases[] = {
        {Values(90, 0, 0, 0, 90, 0, 0, 0, 1), false, "900 x 900"},
        {Values(200, 0, 0, 0, 200, 0, 0, 0, 1), true, "2000 x 2000 grew the area 40000 times"},
        {Values(500, 0, 0, 0, 0.2, 0, 0, 0, 1), false, "5000 x 2: area grew exactly 100 times"},
        {Values(500, 0, 0, 0, 0.21, 0, 0, 0, 1), true, "5000 x 2.1: just over 100 times"},
        {Values(1001, 0, 0, 0, 0.001, 0, 0, 0, 1), true, "wider than 10000"},
        {Values(std::numeric_limits<double>::quiet_NaN(), 0, 0, 0, 1, 0, 0, 0, 1), true, "NaN"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // Sevens are neither the identity nor one of the inputs, so an output left unwritten fails
        // in both branches.
        CMatrix3x3 out = Values(7, 7, 7, 7, 7, 7, 7, 7, 7);
        EXPECT_EQ(CMatrix3x3::SanitizeForRect(r, c.m, out), c.replaced);
        if (c.replaced)
            EXPECT_TRUE(out.IsIdentity());
        else
            ExpectMatrixEq(out, c.m);
    }
}

}  // namespace
