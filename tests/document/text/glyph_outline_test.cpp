/*
 * Checks the conversion of a character to a path by two routes. On the first, FreeType's outline
 * is broken into reference segments, the produced path is turned into the same segment form, and
 * the two are compared loop by loop within a tolerance. On the second, a fake font manager feeds
 * known points straight into the outline callbacks, so the expected path can be worked out by
 * hand. The manager and the platform id source are global state, installed and removed around each
 * test of the fixture. The current font size shows which route ran: the requested size after the
 * manager, 1 after FreeType.
 */
#include "document/text/glyph_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "document/path/path.h"
#include "framework/geometry/matrix.h"
#include "geometry/bez_point.h"
#include "support/freetype_oracle.h"
#include "text/font_manager.h"
#include "text/font_services.h"

namespace {

struct Point {
    double x, y;
};

// One segment of a closed contour: a line (controls at its ends) or a cubic.
struct Segment {
    Point from, control1, control2, to;
};

using Contours = std::vector<std::vector<Segment>>;

double Distance(const Point& a, const Point& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// FreeType's own outline of the character at the em 1000, unhinted, in
// document units at the size: (x, y) → (x × size/1000, size − y × size/1000),
// each conic raised exactly to its cubic, lines with controls at their ends.
Contours FreeTypeContours(char32_t code, double size, const CMatrix3x3* matrix = nullptr) {
    freetype_oracle::Face face(freetype_oracle::DejaVuSans(), 1000);
    EXPECT_TRUE(face.ok && face.Load(code));
    Contours contours;
    // FreeType coordinates are in 64ths of a unit and grow upwards, while the document's y grows
    // downwards from the top of the em. At size 50, x = 6400 is 100 units and maps to 5, and a
    // point on the baseline, y = 0, maps to y = 50.
    auto map = [&](const FT_Vector& v) {
        FPoint p{float(v.x / 64.0 * size * 0.001), float(size - v.y / 64.0 * size * 0.001)};
        if (matrix != nullptr) {
            FPoint out;
            matrix->TransformPoint(p, out);
            p = out;
        }
        return Point{p.x, p.y};
    };
    FT_Vector current{};
    for (const auto& s : freetype_oracle::Decompose(face.face->glyph->outline)) {
        switch (s.kind) {
        case 'M':
            contours.emplace_back();
            // The current point is kept in FreeType's own units and mapped when a segment is
            // written, so neither the scale nor the matrix is applied twice.
            current = s.points[0];
            continue;
        case 'L':
            contours.back().push_back({map(current), map(current), map(s.points[0]), map(s.points[0])});
            current = s.points[0];
            break;
        case 'Q': {
            // p + 2/3 (c − p) and e + 2/3 (c − e), in exact 26.6 doubles.
            const FT_Vector& c = s.points[0];
            const FT_Vector& e = s.points[1];
            // Goes two thirds of the way from a to b. With p = 0, c = 96 and e = 192 on one axis,
            // the cubic's controls fall at 64 and 128.
            auto lerp = [](const FT_Vector& a, const FT_Vector& b) {
                return Point{a.x + 2.0 / 3.0 * (b.x - a.x), a.y + 2.0 / 3.0 * (b.y - a.y)};
            };
            // Repeats the mapping for doubles, because a two-thirds point is seldom a whole number
            // of 64ths and an FT_Vector would cut off the fraction.
            auto mapD = [&](const Point& p) {
                FPoint q{float(p.x / 64.0 * size * 0.001), float(size - p.y / 64.0 * size * 0.001)};
                if (matrix != nullptr) {
                    FPoint out;
                    matrix->TransformPoint(q, out);
                    q = out;
                }
                return Point{q.x, q.y};
            };
            contours.back().push_back({map(current), mapD(lerp(current, c)), mapD(lerp(e, c)), map(e)});
            current = e;
            break;
        }
        default:
            ADD_FAILURE() << "DejaVu Sans has no cubic outlines";
        }
    }
    // Lines of no length (a contour closing on its start) are no segment.
    for (auto& contour : contours)
        std::erase_if(contour, [](const Segment& s) {
            // All three distances must be zero. A curve that returns to its start with its
            // controls elsewhere is a real loop and has to stay.
            return Distance(s.from, s.to) == 0.0 && Distance(s.from, s.control1) == 0.0 &&
                   Distance(s.to, s.control2) == 0.0;
        });
    return contours;
}

Contours PathContours(const CDbPath& path) {
    Contours contours;
    for (int32_t i = 0; i < path.GetContourCount(); ++i) {
        const TRkPtr<CContour> contour = path.GetContour(i);
        // The walk below joins the last point to the first, which is right for a closed contour
        // alone, so an open one is reported.
        EXPECT_TRUE(contour->IsClosed());
        const int32_t n = contour->GetPointCount();
        std::vector<CBezPt> points(static_cast<size_t>(n));
        contour->GetBezPts(0, n, points.data());
        std::vector<Segment> segments;
        // Each segment takes the anchor and outgoing control of point k and the incoming control
        // and anchor of the next. The index wraps, so n points give n segments: with three points
        // the last segment runs from point 2 to point 0.
        for (int32_t k = 0; k < n; ++k) {
            const CBezPt& a = points[size_t(k)];
            const CBezPt& b = points[size_t((k + 1) % n)];
            segments.push_back({{a.anchor.x, a.anchor.y},
                                {a.successor.x, a.successor.y},
                                {b.predecessor.x, b.predecessor.y},
                                {b.anchor.x, b.anchor.y}});
        }
        contours.push_back(segments);
    }
    return contours;
}

// A curve whose controls lie on its chord may come back as a line.
bool SameSegment(const Segment& want, const Segment& got, double tolerance) {
    if (Distance(want.from, got.from) > tolerance || Distance(want.to, got.to) > tolerance)
        return false;
    if (Distance(want.control1, got.control1) <= tolerance && Distance(want.control2, got.control2) <= tolerance)
        return true;
    // The result counts as a line just when its controls sit exactly on its ends. The tolerance is
    // then applied to the wanted controls, which must lie close enough to the chord for the line
    // to stand in for the curve.
    const bool gotLine = Distance(got.control1, got.from) == 0.0 && Distance(got.control2, got.to) == 0.0;
    // The distance to the infinite line through the chord is the cross product over the chord's
    // length. From (0, 0) to (10, 0), the point (4, 3) gives |4 × 0 − 3 × 10| / 10 = 3. A chord of
    // no length has no direction, so the plain distance is used and the division by zero avoided.
    auto offChord = [&](const Point& p) {
        const double dx = want.to.x - want.from.x, dy = want.to.y - want.from.y;
        const double length = std::hypot(dx, dy);
        return length == 0.0 ? Distance(p, want.from) : std::fabs((p.x - want.from.x) * dy - (p.y - want.from.y) * dx) / length;
    };
    return gotLine && offChord(want.control1) <= tolerance && offChord(want.control2) <= tolerance;
}

// Contours equal as closed loops: the same segments in the same order from
// some starting segment.
void ExpectSameContours(const Contours& want, const Contours& got, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t c = 0; c < want.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "contour " << c);
        ASSERT_EQ(got[c].size(), want[c].size());
        const size_t n = want[c].size();
        bool matched = false;
        // Each rotation of the loop is tried until one fits. With three segments and a shift of 1,
        // wanted 0, 1, 2 are held against 1, 2, 0. The contours themselves must come in the same
        // order, and a loop running the other way does not match. Two contours without segments
        // fail too, because no shift is tried.
        for (size_t shift = 0; shift < n && !matched; ++shift) {
            matched = true;
            for (size_t k = 0; k < n && matched; ++k)
                matched = SameSegment(want[c][k], got[c][(k + shift) % n], tolerance);
        }
        EXPECT_TRUE(matched);
    }
}

// FT_Outline_Decompose truncates the implied on-curve midpoint of two
// conic controls to whole 26.6 units, up to 1/128 unit of the 1000 em in
// each coordinate (√2 / 128000 of the size apart); the native walk takes it
// exactly. Beside float rounding that is the only difference allowed.
double Tolerance(double size) {
    // √2 / 128000 is about 1.105e-5, so the first term sits just above the truncation error. The
    // constant leaves room for float rounding where the first term is tiny: size 100 allows
    // 0.0014, size 1 allows 0.000212.
    return size * 1.2e-5 + 2e-4;
}

TRkPtr<CRkString> DejaVu() {
    return CRkString::FromText(u"DejaVu Sans");
}

TEST(GlyphOutlineFreeType, OAndGAtOneHundredAreFreeTypesOutline) {
    // O has a second contour inside the first, and g reaches below the baseline, where y comes out
    // larger than the size.
    for (char16_t code : {u'O', u'g'}) {
        SCOPED_TRACE(char(code));
        const TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(DejaVu().Get(), code, 100.0, 0, nullptr, nullptr,
                                                                nullptr);
        ASSERT_NE(path, nullptr);
        ExpectSameContours(FreeTypeContours(code, 100.0), PathContours(*path), Tolerance(100.0));
    }
}

TEST(GlyphOutlineFreeType, RandomCharactersAtEverySize) {
    // The seed is fixed, so a run can be repeated with the same standard library. The
    // distributions may give other values under another library, which is why the trace prints the
    // character and the size.
    std::mt19937 random(1366);
    // The range starts after the space, which yields no path and would stop the test at the null
    // check.
    std::uniform_int_distribution<int> printable(0x21, 0x7E);
    std::uniform_real_distribution<double> sizes(1.0, 2000.0);
    for (int i = 0; i < 40; ++i) {
        const auto code = char16_t(printable(random));
        const double size = sizes(random);
        SCOPED_TRACE(testing::Message() << char(code) << " at " << size);
        const TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(DejaVu().Get(), code, size, 0, nullptr, nullptr,
                                                                nullptr);
        ASSERT_NE(path, nullptr);
        ExpectSameContours(FreeTypeContours(code, size), PathContours(*path), Tolerance(size));
    }
}

TEST(GlyphOutlineFreeType, MatrixTransformsThePath) {
    CMatrix3x3 matrix;
    matrix.SetScale(2.0, 0.5);
    // Moving x out to about 31000 puts it where neighbouring floats are about 0.002 apart.
    // Tolerance(48) is roughly 0.0008, less than one such step, so this test compares with 5e-3
    // instead.
    matrix.m20 = 31000.0;
    matrix.m21 = -12.5;
    const TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(DejaVu().Get(), u'&', 48.0, 0, nullptr, &matrix, nullptr);
    ASSERT_NE(path, nullptr);
    ExpectSameContours(FreeTypeContours(U'&', 48.0, &matrix), PathContours(*path), 5e-3);
}

TEST(GlyphOutlineFreeType, SpaceHasNoPathAndMissingCharactersTakeTheAsterisk) {
    // A character without contours gives null and not an empty path, so callers have to check the
    // result.
    EXPECT_EQ(UGlyphOutline::GlyphToPath(DejaVu().Get(), u' ', 50.0, 0, nullptr, nullptr, nullptr), nullptr);
    // U+4E2D is not in DejaVu Sans nor in its code page 1252: 0x2A is asked.
    const TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(DejaVu().Get(), u'\u4E2D', 50.0, 0, nullptr, nullptr,
                                                            nullptr);
    ASSERT_NE(path, nullptr);
    ExpectSameContours(FreeTypeContours(U'*', 50.0), PathContours(*path), Tolerance(50.0));
    // A Latin face leaves the vertical offset as it was.
    FPoint offset{7.0f, 9.0f};
    ASSERT_NE(UGlyphOutline::GlyphToPath(DejaVu().Get(), u'A', 50.0, 0, nullptr, nullptr, &offset), nullptr);
    EXPECT_EQ(offset.x, 7.0f);
    EXPECT_EQ(offset.y, 9.0f);
    // The size reads 1 although 50 was asked for, since the FreeType route does not leave the
    // requested size behind.
    EXPECT_EQ(UGlyphOutline::GetCurrentFontSize(), 1.0);
}

TEST(GlyphOutlineFreeType, PathIsBlackAndStamped) {
    const uint32_t stamp = 0x1234;
    // ExpectSameContours compares the number of contours first, so an underline added to the path
    // as a contour would make this test fail.
    const TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(DejaVu().Get(), u'x', 10.0, UTextGdi::kStyleUnderline,
                                                            &stamp, nullptr, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetFillColor(), 0xFF000000u);
    EXPECT_EQ(path->GetStrokeColor(), 0xFF000000u);
    // Underline is dropped: the glyph alone.
    ExpectSameContours(FreeTypeContours(U'x', 10.0), PathContours(*path), Tolerance(10.0));
}

// A font manager serving every font: GetOutline drives the callbacks with a
// square and a curve in 16.16 font units, recording what it was given.
class CDrivingFontManager final : public UFontManager::IFontManager {
public:
    // Returned by GetOutline after all callbacks have run, so a failing answer arrives when a
    // whole contour has already been delivered.
    int32_t answer = 1;
    uint32_t code = 0;
    int32_t matrix[4] = {};
    int32_t selectFlag = 0;

    bool Initialise() override { return true; }
    int32_t FontSelected(platform::HDc, platform::HFont) override { return 1; }
    int32_t SelectObject(platform::HDc, platform::HFont, int32_t flag) override {
        selectFlag = flag;
        return 0;
    }
    int32_t GetOutline(platform::HDc, uint32_t glyphCode, const int32_t* m, const UFontManager::Callbacks& callbacks,
                       void* context) override {
        code = glyphCode;
        // The four values are copied during the call, because the test reads them after
        // GlyphToPath has returned.
        std::copy(m, m + 4, matrix);
        // Splits a 16.16 number into its unsigned fraction and signed whole part: 700.5 becomes
        // 0x02BC8000, fraction 0x8000 and value 700. The shift is done on the unsigned form so
        // that the sign does not affect it.
        auto fixed = [](double v) {
            const auto bits = uint32_t(int32_t(v * 65536));
            return platform::FixedPoint{uint16_t(bits), int16_t(uint16_t(bits >> 16))};
        };
        const platform::FixedPoint start[2] = {fixed(100), fixed(0)};
        const platform::FixedPoint up[2] = {fixed(100), fixed(700.5)};
        // A curve call carries three points as x, y pairs: the two controls and then the end. The
        // start is wherever the previous call stopped.
        const platform::FixedPoint curve[6] = {fixed(300), fixed(700), fixed(500), fixed(400), fixed(500), fixed(0)};
        EXPECT_EQ(callbacks.moveTo(start, context), 1);
        EXPECT_EQ(callbacks.lineTo(up, context), 1);
        EXPECT_EQ(callbacks.curveTo(curve, context), 1);
        // The edge from (500, 0) back to (100, 0) is never sent; closing the path has to supply
        // it.
        EXPECT_EQ(callbacks.closePath(context), 1);
        return answer;
    }
    void Finish() override {}
};

int32_t PlatformOne() {
    return 1;
}

class GlyphOutlineFontManager : public testing::Test {
protected:
    void SetUp() override {
        UFontManager::SetFontManager(&manager);
        // Setting a source hands back the one it replaces, which is kept so that TearDown can put
        // it back.
        previousId = UFontManager::SetPlatformIdSource(PlatformOne);
    }
    void TearDown() override {
        UFontManager::SetPlatformIdSource(previousId);
        // The manager is a member of the fixture and is destroyed after TearDown, so the global
        // pointer to it must be cleared here or later tests would call a dead object.
        UFontManager::SetFontManager(nullptr);
    }
    CDrivingFontManager manager;
    UFontManager::PlatformIdSource previousId = nullptr;
};

TEST_F(GlyphOutlineFontManager, CallbacksMapThroughTheSizeAndMatrix) {
    CMatrix3x3 matrix;
    matrix.SetTranslation(5.0, 1.0);
    const TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(DejaVu().Get(), u'\u00E9', 20.0, 0, nullptr, &matrix,
                                                            nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(manager.code, 0xE9u) << "the code-page code";
    EXPECT_EQ(manager.selectFlag, UFontManager::kSelectForOutline);
    // 1000 in 16.16 on the diagonal asks for the outline at an em of 1000. The scale to size 20 is
    // therefore applied to the points afterwards, as the factor 0.02.
    EXPECT_EQ(manager.matrix[0], 1000 << 16);
    EXPECT_EQ(manager.matrix[1], 0);
    EXPECT_EQ(manager.matrix[2], 0);
    EXPECT_EQ(manager.matrix[3], 1000 << 16);
    EXPECT_EQ(UGlyphOutline::GetCurrentFontSize(), 20.0);
    // (x, y) → (x × 0.02 + 5, 20 − y × 0.02 + 1).
    const Contours want = {{{{7, 21}, {7, 21}, {7, 6.99}, {7, 6.99}},
                            {{7, 6.99}, {11, 7}, {15, 13}, {15, 21}},
                            {{15, 21}, {15, 21}, {7, 21}, {7, 21}}}};
    ExpectSameContours(want, PathContours(*path), 1e-4);
}

TEST_F(GlyphOutlineFontManager, FailedManagerOutlineFallsBackToFreeType) {
    // The fake still delivers its contour before answering kAbsent. The comparison with FreeType's
    // O therefore also proves that those points were thrown away and did not end up in the result.
    manager.answer = UFontManager::kAbsent;
    const TRkPtr<CDbPath> path = UGlyphOutline::GlyphToPath(DejaVu().Get(), u'O', 100.0, 0, nullptr, nullptr,
                                                            nullptr);
    ASSERT_NE(path, nullptr);
    ExpectSameContours(FreeTypeContours(U'O', 100.0), PathContours(*path), Tolerance(100.0));
    // The size is back at 1, not left at the 100 of the failed manager attempt.
    EXPECT_EQ(UGlyphOutline::GetCurrentFontSize(), 1.0);
}

TEST(GlyphOutlineCallbacks, WithoutARequestTheyBuildNothing) {
    // A null context means that no outline is being built. The callbacks still answer 1, the same
    // value the fake manager expects from them during a real outline. The arrays have the full
    // length each callback may read: one point for a move or a line, three for a curve.
    const platform::FixedPoint point[2] = {};
    const platform::FixedPoint points[6] = {};
    EXPECT_EQ(UGlyphOutline::OnMoveTo(point, nullptr), 1);
    EXPECT_EQ(UGlyphOutline::OnLineTo(point, nullptr), 1);
    EXPECT_EQ(UGlyphOutline::OnCurveTo(points, nullptr), 1);
    EXPECT_EQ(UGlyphOutline::OnClosePath(nullptr), 1);
}

}  // namespace
