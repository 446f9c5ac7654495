// Host colours, point mapping, host matrices and gradient records against
// the values an independent model of the translation rules worked out for
// seeded random inputs across a 64,000-pixel canvas (data/ambrel_model_cases.txt).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/element.h"
#include "document/look/gradient_look.h"
#include "document/look/path_look_factory.h"
#include "document/path_attributes.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/matrix.h"
#include "host/ambrel_attributes.h"
#include "host/larkspire_import.h"

namespace {

// Returns the lines whose first word is kind, split at white space and without that word, so
// "point 1 2 -> 3" gives the four tokens 1, 2, -> and 3. A file that cannot be opened gives an
// empty list, not an error.
std::vector<std::vector<std::string>> CaseLines(const std::string& kind) {
    std::ifstream file(std::string(LARKSPIRE_HOST_DATA) + "/ambrel_model_cases.txt");
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;)
            tokens.push_back(word);
        if (!tokens.empty() && tokens[0] == kind)
            lines.push_back(std::vector<std::string>(tokens.begin() + 1, tokens.end()));
    }
    return lines;
}

// Reads the tokens of one case in order.
class CTokens {
public:
    // Keeps a reference, not a copy, so the token list has to outlive the reader. The tests pass
    // an element of their cases vector, which lives through the loop.
    explicit CTokens(const std::vector<std::string>& tokens) : m_tokens(tokens) {}
    double Number() { return std::stod(Next()); }
    // Reads decimal text, so packed colours stand in the data as plain decimal numbers.
    uint32_t Unsigned() { return uint32_t(std::stoul(Next())); }
    void Expect(const std::string& word) { EXPECT_EQ(Next(), word); }

private:
    // Past the end the token is "?". Expect then reports a mismatch, while Number and Unsigned
    // throw std::invalid_argument from the conversion, so a line that is too short fails the test
    // and does not read as zeros.
    std::string Next() { return m_index < m_tokens.size() ? m_tokens[m_index++] : std::string("?"); }
    const std::vector<std::string>& m_tokens;
    size_t m_index = 0;
};

// A polygon element: its own bounds are the points' hull, its bounds with
// effects are given, transformed clones carry transformed points. Enough of
// an element for a gradient record.
class CPolygon final : public CDbElement, public IDbPathFillShape {
public:
    // Taking the handles as a reference to an array of 3 lets the compiler turn down an array of
    // another length.
    static TRkPtr<CPolygon> Create(std::vector<FPoint> points, FRect withEffects, const FPoint (&handles)[3]) {
        return RkAdopt(new (std::nothrow) CPolygon(std::move(points), withEffects, handles));
    }
    void GetBounds(int32_t kind, FRect& rect) override {
        if (kind == kEffectBounds) {
            rect = m_withEffects;
            return;
        }
        GetOwnBounds(rect);
    }
    void GetOwnBounds(FRect& rect) override {
        // Starts from the first point, so the polygon needs at least one. For (0, 5) and (100, 5)
        // the hull is left 0, top 5, right 100, bottom 5, a rectangle of height 0.
        rect = {m_points[0].x, m_points[0].y, m_points[0].x, m_points[0].y};
        for (const FPoint& p : m_points) {
            rect.left = std::min(rect.left, p.x);
            rect.top = std::min(rect.top, p.y);
            rect.right = std::max(rect.right, p.x);
            rect.bottom = std::max(rect.bottom, p.y);
        }
    }
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t) const override {
        std::vector<FPoint> moved;
        for (const FPoint& p : m_points) {
            // Points are row vectors: the translation sits in m20 and m21. With m00 = 2, m11 = 1,
            // m20 = 10 and the other terms 0, the point (3, 4) moves to (16, 4).
            const double x = p.x * matrix->m00 + p.y * matrix->m10 + matrix->m20;
            const double y = p.x * matrix->m01 + p.y * matrix->m11 + matrix->m21;
            moved.push_back({float(x), float(y)});
        }
        // Only the points move. The effect bounds and the handles go into the clone as they were
        // given.
        return Create(moved, m_withEffects, m_handles);
    }
    bool GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) override {
        origin = m_handles[0];
        firstAxis = m_handles[1];
        secondAxis = m_handles[2];
        return true;
    }
    // Ignores the new handles, so those read from the case still hold when a second record is
    // built from the same polygon.
    void SetFillHandles(const FPoint&, const FPoint&, const FPoint&) override {}

private:
    CPolygon(std::vector<FPoint> points, FRect withEffects, const FPoint (&handles)[3])
        : m_points(std::move(points)), m_withEffects(withEffects), m_handles{handles[0], handles[1], handles[2]} {}
    std::vector<FPoint> m_points;
    FRect m_withEffects;
    FPoint m_handles[3];
};

// The model rounds each record field to f32 from its own double
// evaluation: equal within four units in the last place.
void ExpectNear(float got, double want, const char* field) { EXPECT_FLOAT_EQ(got, float(want)) << field; }

// Takes the expected values in the order the data lists them: the count, all colours, all
// positions, then the axes, the repeat count and the type. The tokens carry no names, so moving
// one check shifts every value after it.
void ExpectRecord(const CAmbrelGradient& got, CTokens& want) {
    const uint32_t count = want.Unsigned();
    // A wrong count leaves this function but not the calling test. The rest of the record then
    // stays unread, and the caller's next Expect is likely to fail as well.
    ASSERT_EQ(got.stopCount, count);
    for (uint32_t i = 0; i < count; ++i) {
        const CAmbrelColor& c = got.stopColors[i];
        EXPECT_EQ(c.red, want.Unsigned()) << "stop " << i;
        EXPECT_EQ(c.green, want.Unsigned()) << "stop " << i;
        EXPECT_EQ(c.blue, want.Unsigned()) << "stop " << i;
        EXPECT_EQ(c.alpha, want.Unsigned()) << "stop " << i;
    }
    for (uint32_t i = 0; i < count; ++i)
        ExpectNear(got.stopPositions[i], want.Number(), "position");
    ExpectNear(got.startX, want.Number(), "start x");
    ExpectNear(got.startY, want.Number(), "start y");
    ExpectNear(got.firstAngle, want.Number(), "first angle");
    ExpectNear(got.firstLength, want.Number(), "first length");
    ExpectNear(got.secondAngle, want.Number(), "second angle");
    ExpectNear(got.secondLength, want.Number(), "second length");
    EXPECT_EQ(got.repeatCount, want.Unsigned());
    EXPECT_EQ(got.type, want.Unsigned());
}

// In the data a stop's position comes before its colour, the reverse of the member order that the
// braces in the last test rely on. The count must fit the fixed stops array, as nothing here
// checks it.
CGradientRamps::CRamp ReadRamp(CTokens& in) {
    CGradientRamps::CRamp ramp;
    ramp.count = in.Unsigned();
    for (uint32_t i = 0; i < ramp.count; ++i) {
        ramp.stops[i].position = float(in.Number());
        ramp.stops[i].colour = in.Unsigned();
    }
    return ramp;
}

}  // namespace

TEST(AmbrelModel, HostMatricesMatchTheModel) {
    const auto cases = CaseLines("matrix");
    // Without this floor, a missing data file or a renamed kind would leave the loop empty and the
    // test would pass.
    ASSERT_GE(cases.size(), 20u);
    CLarkspireImport importer;
    for (const auto& tokens : cases) {
        CTokens in(tokens);
        double m[9];
        // The nine values go through an array because C++ does not fix the order in which function
        // arguments are evaluated, and each Number call moves the reader on.
        for (double& value : m)
            value = in.Number();
        CMatrix3x3 transform;
        transform.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        FRect rect;
        rect.left = float(in.Number());
        rect.top = float(in.Number());
        rect.right = float(in.Number());
        rect.bottom = float(in.Number());
        const float flipBase = float(in.Number());
        const float xOffset = float(in.Number());
        const float yOffset = float(in.Number());
        in.Expect("->");
        // Matrix lines give flipBase before the offsets and point lines give it after them, while
        // this call takes it last in both tests.
        importer.SetCoordinateMapping(xOffset, yOffset, flipBase);
        const CAmbrelMatrix got = importer.MakeHostMatrix(transform, rect);
        const double values[6] = {got.a, got.b, got.c, got.d, got.tx, got.ty};
        for (double value : values) {
            const double want = in.Number();
            // The tolerance is relative for values above 1 and absolute below: a wanted 64000 may
            // be off by 0.000064, a wanted 0.5 by 1e-9.
            EXPECT_NEAR(value, want, 1e-9 * std::max(1.0, std::fabs(want)));
        }
    }
}

TEST(AmbrelModel, PointsMapOntoTheHostPage) {
    const auto cases = CaseLines("point");
    ASSERT_GE(cases.size(), 20u);
    CLarkspireImport importer;
    for (const auto& tokens : cases) {
        CTokens in(tokens);
        // Several reads in one declaration are in order, since each initialiser is finished before
        // the next begins.
        const float xOffset = float(in.Number()), yOffset = float(in.Number()), flipBase = float(in.Number());
        const float x = float(in.Number()), y = float(in.Number());
        in.Expect("->");
        importer.SetCoordinateMapping(xOffset, yOffset, flipBase);
        const FPoint got = importer.MapPoint({x, y});
        EXPECT_FLOAT_EQ(got.x, float(in.Number()));
        EXPECT_FLOAT_EQ(got.y, float(in.Number()));
    }
}

TEST(AmbrelModel, ColoursAndGreysForTheHost) {
    const auto cases = CaseLines("colour");
    ASSERT_GE(cases.size(), 20u);
    for (const auto& tokens : cases) {
        CTokens in(tokens);
        const uint32_t argb = in.Unsigned();
        in.Expect("->");
        // Each line holds eight results, the four channels in colour and then the four in grey, so
        // false has to come first.
        for (bool grey : {false, true}) {
            CAmbrelColor got;
            ToHostColor(got, argb, grey);
            EXPECT_EQ(got.red, in.Unsigned()) << argb;
            EXPECT_EQ(got.green, in.Unsigned()) << argb;
            EXPECT_EQ(got.blue, in.Unsigned()) << argb;
            EXPECT_EQ(got.alpha, in.Unsigned()) << argb;
        }
    }
}

// Seven fill kinds on random polygons with 1 to 36 stops, colour and opacity
// records alike.
TEST(AmbrelModel, GradientRecordsMatchTheModel) {
    const auto cases = CaseLines("gradient");
    ASSERT_GE(cases.size(), 50u);
    CLarkspireImport importer;
    int index = 0;
    for (const auto& tokens : cases) {
        SCOPED_TRACE("gradient case " + std::to_string(index++));
        CTokens in(tokens);
        CDbStdFillParms fill;
        fill.fillKind = uint8_t(in.Unsigned());
        std::vector<FPoint> points(in.Unsigned());
        for (FPoint& p : points) {
            p.x = float(in.Number());
            p.y = float(in.Number());
        }
        FRect withEffects;
        withEffects.left = float(in.Number());
        withEffects.top = float(in.Number());
        withEffects.right = float(in.Number());
        withEffects.bottom = float(in.Number());
        FPoint handles[3];
        for (FPoint& h : handles) {
            h.x = float(in.Number());
            h.y = float(in.Number());
        }
        CGradientRamps ramps;
        ramps.colour = ReadRamp(in);
        ramps.opacity = ReadRamp(in);
        fill.gradient = CDbGradientLook::Create(nullptr, CRkString::FromUtf8("gn_Model"), nullptr, &ramps, 1);
        in.Expect("->");
        const TRkPtr<CPolygon> polygon = CPolygon::Create(points, withEffects, handles);
        CAmbrelGradient colour;
        importer.BuildGradientRecord(*polygon, fill, *polygon, colour, false);
        ExpectRecord(colour, in);
        // The bar between the two records catches a colour record that used too few or too many
        // tokens before the opacity values are read out of step.
        in.Expect("|");
        // A new record, so that nothing left over from the colour build can satisfy the opacity
        // checks.
        CAmbrelGradient opacity;
        importer.BuildGradientRecord(*polygon, fill, *polygon, opacity, true);
        ExpectRecord(opacity, in);
    }
}

// A horizontal line's bounds have no height: fractions of it divide by 1
// instead of 0 (the model's case "zero_height_bounds_guarded").
TEST(AmbrelModel, ZeroHeightBoundsGiveFiniteFractions) {
    CGradientRamps ramps;
    ramps.colour.count = 2;
    ramps.colour.stops[0] = {0xFF000000u, 0.0f};
    ramps.colour.stops[1] = {0xFF010203u, 1.0f};
    CDbStdFillParms fill;
    fill.fillKind = UDbFillKind::kLinear;
    fill.gradient = CDbGradientLook::Create(nullptr, CRkString::FromUtf8("gn_Line"), nullptr, &ramps, 1);
    const FPoint handles[3] = {{0, 5}, {100, 5}, {0, 5}};
    const TRkPtr<CPolygon> line = CPolygon::Create({{0, 5}, {100, 5}}, {0, 5, 100, 5}, handles);
    CLarkspireImport importer;
    CAmbrelGradient g;
    importer.BuildGradientRecord(*line, fill, *line, g, false);
    EXPECT_EQ(g.startX, 0.0f);
    // The start is (5 - 5) / 1 = 0. Dividing by the real height would be 0 / 0, which is not a
    // number.
    EXPECT_EQ(g.startY, 0.0f);
    // The first handle lies 100 to the right of the origin in bounds 100 wide, which gives length
    // 1, and the direction along the x axis is written as 360, not 0. The second handle equals the
    // origin, so its length is 0 and its angle is 360 too.
    EXPECT_EQ(g.firstAngle, 360.0f);
    EXPECT_EQ(g.firstLength, 1.0f);
    EXPECT_EQ(g.secondAngle, 360.0f);
    EXPECT_EQ(g.secondLength, 0.0f);
    EXPECT_EQ(g.repeatCount, 0u);
    EXPECT_EQ(g.type, CAmbrelGradient::kLinear);
    EXPECT_EQ(g.stopCount, 2u);
}
