/*
 * Checks the importer at two depths, by comparing recorded calls with expected lists. One group of
 * fixtures runs the importer itself against a recording host, so the numbers that reach the host
 * are checked as lines of text. The other puts a recording translator behind
 * CTindleTranslationContext, so just the order of requests counts and no host is needed. The
 * fixtures share process-wide state, the engine and the working settings, which they reset before
 * and after each test. Tests that loop over cases also empty or replace the recorder between
 * cases, since its lists otherwise keep growing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/look/brush_look.h"
#include "document/look/brush_parms.h"
#include "document/look/gradient_look.h"
#include "document/look/path_look_factory.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "document/text/text.h"
#include "framework/core/interned_string.h"
#include "host/animation_gradient_cases.h"
#include "host/animation_value_cases.h"
#include "host/current_document_guard.h"
#include "host/engine.h"
#include "host/import_documents.h"
#include "host/recording_animation_host.h"
#include "host/tindle_import.h"
#include "host/tindle_translation.h"

// The element translation of the animation-host importer: which strokes and
// fills the host takes as they are, the host shapes, gradients and edge lists
// made from paths, and the opacity wrapper of a group. Expected values come
// from an independent model of the rules and from hand calculation.

namespace {

// Rows are filled by position, so the field order here is the column order of the table below.
// Swapping two of the uint16_t fields would still compile and silently test other values.
struct StrokeCase {
    const char* name;
    uint16_t diameter, aspect, softness, spacing, timeFlow, tipCount, textureBlend, textureEdge;
    uint8_t pixelStepping;
    bool round;
    uint32_t dashes;
    bool native;
};

// The rows sit on either side of each limit. Up to diameter 4, softness and aspect do not matter;
// at 5 the tip must be round, with aspect 1000 and softness at most 100. Spacing 300 passes and
// 301 fails without pixel stepping, and time flow passes once pixel stepping is 1.
TEST(AnimationStrokeNative, FollowsTheHostLimits) {
    // name, BDIi, BASi, BSEi, BSPi, BFRi, BNTi, BTBi, BTEi, BRTi, BSHi, NDIi
    const StrokeCase cases[] = {
        {"thin", 2, 0, 0, 0, 0, 1, 0, 0, 1, true, 0, true},
        {"thin, shape flag clear", 2, 0, 0, 0, 0, 1, 0, 0, 1, false, 0, true},
        {"4 soft and flat", 4, 0, 500, 0, 0, 1, 0, 0, 1, false, 0, true},
        {"5 round, hard, square", 5, 1000, 100, 0, 0, 1, 0, 0, 1, true, 0, true},
        {"5 not round", 5, 1000, 100, 0, 0, 1, 0, 0, 1, false, 0, false},
        {"5 softness 101", 5, 1000, 101, 0, 0, 1, 0, 0, 1, true, 0, false},
        {"5 aspect 999", 5, 999, 100, 0, 0, 1, 0, 0, 1, true, 0, false},
        {"dashed", 2, 0, 0, 0, 0, 1, 0, 0, 1, true, 1, false},
        {"texture blend", 2, 0, 0, 0, 0, 1, 1, 0, 1, true, 0, false},
        {"texture edge", 2, 0, 0, 0, 0, 1, 0, 1, 1, true, 0, false},
        {"two tips", 2, 0, 0, 0, 0, 2, 0, 0, 1, true, 0, false},
        {"spaced 300", 2, 0, 0, 300, 0, 1, 0, 0, 0, true, 0, true},
        {"spaced 301", 2, 0, 0, 301, 0, 1, 0, 0, 0, true, 0, false},
        {"time flow", 2, 0, 0, 0, 1, 1, 0, 0, 0, true, 0, false},
        {"time flow, pixel stepping", 2, 0, 0, 0, 1, 1, 0, 0, 1, true, 0, true},
    };
    for (const StrokeCase& c : cases) {
        // A new brush for each row keeps one row's values out of the next; a field not assigned
        // here has the value its constructor gave it.
        CDbBrushParms brush;
        brush.tip.diameter = c.diameter;
        brush.tip.aspect = c.aspect;
        brush.tip.softness = c.softness;
        // Assigns the whole flag word, so no other tip flag is set in either case.
        brush.tip.flags = c.round ? CDbBrushTipParms::kRound : 0;
        brush.spacing = c.spacing;
        brush.timeFlow = c.timeFlow;
        brush.tipCount = c.tipCount;
        brush.textureBlend = c.textureBlend;
        brush.textureEdge = c.textureEdge;
        brush.pixelStepping = c.pixelStepping;
        brush.dashCount = c.dashes;
        EXPECT_EQ(CTindleTranslationContext::IsStrokeNative(brush), c.native) << c.name;
    }
}

// Builds a gradient of evenly spaced colour stops from 0 to 1 and two opacity stops. The count
// must fit the stops array, since the loop does not check it.
TRkPtr<CDbGradientLook> Ramp(int colourStops, uint32_t secondOpacity) {
    CGradientRamps ramps;
    ramps.colour.count = uint32_t(colourStops);
    // Blue grows by 20 a stop, so ten stops give blues 0, 20 ... 180, at positions 0, 1/9 ... 1.
    // From the fourteenth stop on, 20 x 13 = 260 would spill into green. The max with 1 avoids
    // dividing by zero for a single stop, which then lies at 0.
    for (int i = 0; i < colourStops; ++i)
        ramps.colour.stops[i] = {0xFF000000u + uint32_t(20 * i), float(i) / float(std::max(colourStops - 1, 1))};
    // The first opacity stop is always opaque, so secondOpacity alone decides whether the ramp
    // holds a translucent stop; 0x80000000 gives it an alpha of 128.
    ramps.opacity.count = 2;
    ramps.opacity.stops[0] = {0xFF000000u, 0.0f};
    ramps.opacity.stops[1] = {secondOpacity, 1.0f};
    return CDbGradientLook::CreateDefault(&ramps);
}

// Pairs of rows differ in one value to show which one decides: eight stops pass and nine fail,
// feather 1 passes and 2 fails. One translucent opacity stop is enough to reject a linear gradient
// that has just two colours.
TEST(AnimationFillNative, FollowsTheHostLimits) {
    struct Case {
        const char* name;
        uint8_t kind;
        int stops;
        uint32_t secondOpacity;
        uint16_t texture;
        uint8_t feather, dither;
        bool native;
    } const cases[] = {
        {"solid", 0, 0, 0xFF000000u, 0, 0, 0, true},
        {"web dither", 16, 0, 0xFF000000u, 0, 0, 0, true},
        {"linear, 8 opaque stops", 2, 8, 0xFF000000u, 0, 0, 0, true},
        {"linear, 9 stops", 2, 9, 0xFF000000u, 0, 0, 0, false},
        {"linear, opacity stop 128", 2, 2, 0x80000000u, 0, 0, 0, false},
        {"radial, 8", 3, 8, 0xFF000000u, 0, 0, 0, true},
        {"elliptical, 8", 9, 8, 0xFF000000u, 0, 0, 0, true},
        {"conical", 4, 2, 0xFF000000u, 0, 0, 0, false},
        {"contour gradient", 17, 2, 0xFF000000u, 0, 0, 0, false},
        {"pattern", 15, 0, 0xFF000000u, 0, 0, 0, false},
        {"textured", 0, 0, 0xFF000000u, 1, 0, 0, false},
        {"feather 1", 0, 0, 0xFF000000u, 0, 1, 0, true},
        {"feather 2", 0, 0, 0xFF000000u, 0, 2, 0, false},
        {"dither transparency", 16, 0, 0xFF000000u, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        CDbStdFillParms fill;
        fill.fillKind = c.kind;
        // Rows with 0 stops are kinds tested without a gradient, and they leave the gradient as
        // constructed.
        if (c.stops > 0)
            fill.gradient = Ramp(c.stops, c.secondOpacity);
        fill.textureAmount = c.texture;
        fill.feather = c.feather;
        fill.ditherTransparency = c.dither;
        EXPECT_EQ(CTindleTranslationContext::IsFillNative(fill), c.native) << c.name;
    }
}

TEST(AnimationColor, FromArgbAndPresets) {
    // The four bytes differ, so a swap of any two channels would show: alpha is the top byte, then
    // red, green and blue.
    const CTindleColor c = UTindleColor::FromArgb(0x80112233u);
    EXPECT_EQ(c.red, 0x11);
    EXPECT_EQ(c.green, 0x22);
    EXPECT_EQ(c.blue, 0x33);
    EXPECT_EQ(c.alpha, 0x80);
    // Starts with values that no check below expects, so the first preset has to write red and
    // alpha itself.
    CTindleColor preset = {1, 2, 3, 4};
    preset.Init(1);
    EXPECT_EQ(preset.red, 85);
    EXPECT_EQ(preset.alpha, 255);
    preset.Init(2);
    EXPECT_EQ(preset.blue, 255);
    preset.Init(7);
    EXPECT_EQ(preset.blue, 255);
    preset.Init(0);
    EXPECT_EQ(preset.green, 0);
}

// Runs the real importer against a recording host. Each test gets its own fixture object, so both
// start unused, while the engine and the settings are shared with other tests.
class AnimationShapes : public ::testing::Test {
protected:
    // The engine comes first, then Init, then the position. A failed Init ends the set-up, and the
    // test body is then not run, though TearDown still is.
    void SetUp() override {
        UEngine::EnsureEngine();
        // The settings belong to the process, so a style chosen by another test would otherwise
        // still hold here.
        TindlePNGPlugInInterface::GetWorkingSettings() = {};
        ASSERT_TRUE(importer.Init(&host));
        importer.PushPosition(1001, 0);
        // Drops whatever the set-up itself recorded, so that a test's lists begin with its own
        // calls.
        host.calls.clear();
    }
    // Undoes the set-up. The importer and host are members, so they are destroyed after this has
    // run, when this fixture has already released the engine.
    void TearDown() override {
        TindlePNGPlugInInterface::GetWorkingSettings() = {};
        UEngine::ReleaseEngine();
    }
    // Picks the recorded calls that begin with the prefix, in order. The opening bracket in a
    // prefix matters: "Shape.1(" leaves out "Shape.14(", which "Shape.1" would also match.
    std::vector<std::string> Lines(const std::string& prefix) const { return host.Calls(prefix); }

    // Declared before the importer, which is given its address, so that it is destroyed after the
    // importer.
    CRecordingAnimationHost host;
    CTindleLarkspireImport importer;
};

// Joins the points with straight lines. The list must hold at least one point, since the first is
// read unchecked; without closed, the last point is not joined back to the first.
TRkPtr<CDbPath> Polygon(const std::vector<FPoint>& points, bool closed) {
    const TRkPtr<CDbPath> path = CDbPath::Create();
    path->MoveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        path->LineTo(points[i]);
    if (closed)
        path->ClosePath();
    return path;
}

// Each edge is sent as four x, y points. For a straight segment the first two are its start and
// the last two its end, so (0,0) to (10,0) becomes 0,0,0,0,200,0,200,0.
TEST_F(AnimationShapes, ClosedAndOpenContoursGiveTheirSegments) {
    // A closed square of 4 points: 4 segments; in twips (x 20).
    const std::vector<FPoint> square = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    const CDbStdFillParms fill;
    importer.TranslatePath(*Polygon(square, true), nullptr, 0xFF000000u, &fill, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(Lines("EdgeList.4("),
              (std::vector<std::string>{"EdgeList.4(0,0,0,0,200,0,200,0)", "EdgeList.4(200,0,200,0,200,100,200,100)",
                                        "EdgeList.4(200,100,200,100,0,100,0,100)",
                                        "EdgeList.4(0,100,0,100,0,0,0,0)"}));
    EXPECT_EQ(Lines("Shape.6(").size(), 1u);

    // Open: 3 segments and a second edge list holding the closing one.
    host.calls.clear();
    // The total stays at four edges: three drawn ones, then the closing one from (0,5) back to
    // (0,0). What changes is that Shape.6 and Shape.7 come twice, once for each edge list.
    importer.TranslatePath(*Polygon(square, false), nullptr, 0xFF000000u, &fill, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(Lines("EdgeList.4(").size(), 4u);
    EXPECT_EQ(Lines("EdgeList.4(").back(), "EdgeList.4(0,100,0,100,0,0,0,0)");
    EXPECT_EQ(Lines("Shape.6(").size(), 2u);
    EXPECT_EQ(Lines("Shape.14(").size(), 2u);
    // Every edge list and style made is freed.
    EXPECT_EQ(Lines("Shape.7(").size(), 2u);
    // The two counts are compared with each other and not with a number, so the check holds
    // however many objects the importer makes.
    EXPECT_EQ(Lines("Shape.0(").size(), Lines("Shape.1(").size());
    EXPECT_EQ(Lines("Shape.2(").size(), Lines("Shape.3(").size());
}

// Colours arrive as ARGB and leave as red, green, blue, alpha: 0x80405060 becomes 64,80,96,128.
// The stroke width is the diameter in twips, 3 x 20 = 60.
TEST_F(AnimationShapes, StrokeAndFillStyles) {
    const std::vector<FPoint> square = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    CDbBrushParms brush;
    brush.tip.diameter = 3;
    CDbStdFillParms fill;
    importer.TranslatePath(*Polygon(square, true), &brush, 0xFF102030u, &fill, nullptr, 0x80405060u);
    EXPECT_EQ(Lines("FillStyle.1"), (std::vector<std::string>{"FillStyle.1(64,80,96,128)"}));
    EXPECT_EQ(Lines("LineStyle."), (std::vector<std::string>{"LineStyle.3(16,32,48,255)", "LineStyle.1()",
                                                            "LineStyle.4(60)"}));
    // No fill: no solid colour.
    host.calls.clear();
    // The fill is still passed, and its kind alone says that nothing is to be filled. The null
    // brush is what leaves out the line width.
    fill.fillKind = CTindleTranslationContext::kNoFill;
    importer.TranslatePath(*Polygon(square, true), nullptr, 0xFF000000u, &fill, nullptr, 0xFFFFFFFFu);
    EXPECT_TRUE(Lines("FillStyle.").empty());
    EXPECT_TRUE(Lines("LineStyle.4(").empty());
}

// Handles standing for a fill laid out from p0 along p1 and p2.
class CHandles final : public CRkObject, public IDbPathFillShape {
public:
    CHandles(FPoint a, FPoint b, FPoint c) : m_a(a), m_b(b), m_c(c) {}
    // Returns true in every case, so the gradient is laid out from these three points.
    bool GetFillHandles(FPoint& origin, FPoint& firstAxis, FPoint& secondAxis) override {
        origin = m_a;
        firstAxis = m_b;
        secondAxis = m_c;
        return true;
    }
    // Ignores new handles, so the points stay as constructed for each case that uses the object.
    void SetFillHandles(const FPoint&, const FPoint&, const FPoint&) override {}

private:
    FPoint m_a, m_b, m_c;
};

// The first handle is the origin and the other two are the ends of the axes. A linear gradient is
// centred halfway along the first axis, (50,0) x 20 = (1000,0), while the radial and elliptical
// ones stay centred on the origin.
TEST_F(AnimationShapes, GradientScalesCentreAndStops) {
    const std::vector<FPoint> square = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    CHandles handles({0, 0}, {100, 0}, {0, 50});
    struct Case {
        uint8_t kind;
        std::vector<std::string> math;
        const char* style;
    } const cases[] = {
        // hypot 100 x 4 x 20 = 8000, halved for linear; centre the midpoint.
        {2, {"Math.5(4000, 4000)", "Math.1(1000, 0)", "Math.4(0)"}, "FillStyle.2("},
        {3, {"Math.5(8000, 8000)", "Math.1(0, 0)", "Math.4(0)"}, "FillStyle.4("},
        // Elliptical: the second scale from p2 (50 x 80 = 4000), then a skew of
        // 90 - (0 + 90) = 0 degrees.
        {9, {"Math.5(8000, 4000)", "Math.1(0, 0)", "Math.4(0)", "Math.2(0)"}, "FillStyle.4("},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        CDbStdFillParms fill;
        fill.fillKind = c.kind;
        // Ten stops are two more than the host takes, so the translation has to cut the list.
        fill.gradient = Ramp(10, 0xFF000000u);
        importer.TranslatePath(*Polygon(square, true), nullptr, 0xFF000000u, &fill, &handles, 0xFFFFFFFFu);
        std::vector<std::string> math;
        // rfind at position 0 is a test for "starts with". Math.0 and Math.10 are left out, as the
        // expected lists do not hold them; the others keep their order, so the sequence of matrix
        // steps is checked too.
        for (const std::string& line : host.calls)
            if (line.rfind("Math.", 0) == 0 && line.rfind("Math.10", 0) != 0 && line.rfind("Math.0", 0) != 0)
                math.push_back(line);
        EXPECT_EQ(math, c.math) << int(c.kind);
        // The cut keeps the first eight stops where they were and does not spread them again: the
        // last one sent is 7/9 x 255 = 198, not 255. Just the start of the line is compared, up to
        // the second colour.
        const std::vector<std::string> styles = Lines(c.style);
        ASSERT_EQ(styles.size(), 1u) << int(c.kind);
        // 10 stops cut to 8; positions i/9 x 255 truncated.
        EXPECT_EQ(styles[0].rfind(std::string(c.style) + "8, [0,28,56,85,113,141,170,198], [(0,0,0,255),(0,0,20,255)", 0),
                  0u)
            << styles[0];
    }
}

TEST_F(AnimationShapes, AlphaMultiplierOfPlacedInstances) {
    // (t + (t >> 8)) >> 8 with t = opacity x 100 + 128.
    const std::pair<int, int> cases[] = {{255, 100}, {128, 50}, {50, 20}, {1, 0}, {0, 0}};
    for (const auto& [opacity, alpha] : cases) {
        host.calls.clear();
        // There is no element here, just a symbol handle and an opacity. The 9 is an arbitrary
        // handle, and no check looks at it.
        importer.PlaceInstance(nullptr, 9, uint8_t(opacity));
        const std::vector<std::string> lines = Lines("ItemInstance.2(");
        ASSERT_EQ(lines.size(), 1u);
        // Alpha is the fourth multiplier; the three before it must stay at 100 and the last four
        // numbers at 0. The rest of the line is not compared.
        EXPECT_NE(lines[0].find("[100, 100, 100, " + std::to_string(alpha) + ", 0, 0, 0, 0]"), std::string::npos)
            << lines[0];
    }
}

// A translator that records what the element translation asks of it.
class CRecordingTranslator final : public ITindleObjectTranslator {
public:
    std::vector<std::string> calls;
    // Set by a test before it translates; GetCurrentFrame hands it back as the frame being shown.
    int32_t currentFrame = 0;
    // Notes whether a brush and a fill were passed, and the fill's kind. The path, colours and
    // handles are dropped, so tests on this class say nothing about them.
    void TranslatePath(CDbPath&, const CDbBrushParms* brush, uint32_t, const CDbStdFillParms* fill,
                       IDbPathFillShape*, uint32_t) override {
        calls.push_back(std::string("path") + (brush ? " stroke" : "") +
                        (fill ? " kind " + std::to_string(fill->fillKind) : ""));
    }
    void TranslateImage(CDbImage&) override { calls.push_back("image"); }
    void TranslateText(CDbText&) override { calls.push_back("text"); }
    void BeginGroup() override { calls.push_back("group"); }
    void EndGroup() override { calls.push_back("end group"); }
    // Handles count up from 1 in the order symbols are begun, so "place 2" in a list names the
    // second symbol begun. The count belongs to the object: emptying calls does not restart it.
    CTIHandle BeginSymbol(int32_t kind, bool mask) override {
        calls.push_back("symbol " + std::to_string(kind) + (mask ? " mask" : ""));
        return ++m_symbols;
    }
    void EndSymbol() override { calls.push_back("end symbol"); }
    void PlaceInstance(CDbElement*, CTIHandle symbol, uint8_t opacity) override {
        calls.push_back("place " + std::to_string(symbol) + " " + std::to_string(opacity));
    }
    // Records the two flags but not the symbol handle, so a layer line does not tell which symbol
    // it was given.
    void PushLayer(CTIHandle, uint8_t placement, uint8_t masked) override {
        calls.push_back("layer " + std::to_string(placement) + " " + std::to_string(masked));
    }
    int32_t GetCurrentFrame() override { return currentFrame; }
    void AddNamedLayerAtFrame(CTIHandle, int32_t frame) override { calls.push_back("frame " + std::to_string(frame)); }

private:
    CTIHandle m_symbols = 0;
};

// Tests the element translation without importer or host; the recording translator stands in for
// both. The engine and settings are handled as in AnimationShapes.
class AnimationElements : public ::testing::Test {
protected:
    void SetUp() override {
        UEngine::EnsureEngine();
        TindlePNGPlugInInterface::GetWorkingSettings() = {};
    }
    void TearDown() override {
        TindlePNGPlugInInterface::GetWorkingSettings() = {};
        UEngine::ReleaseEngine();
    }
    CRecordingTranslator translator;
};

// Makes a closed path with a solid fill and, if a brush is given, a stroke. It has three points,
// so the outline is a triangle from (2,2) over (12,2) to (12,8).
TRkPtr<CDbPath> FilledSquare(const CDbBrushParms* brush) {
    CDbPathAttributes attributes;
    attributes.fillLook = CDbFillPathLook::CreateSolid();
    if (brush != nullptr)
        attributes.brushLook = CDbBrushPathLook::Create(nullptr, nullptr, nullptr, *brush, 1);
    const TRkPtr<CDbPath> path = CDbPath::Create(&attributes);
    path->MoveTo({2, 2});
    path->LineTo({12, 2});
    path->LineTo({12, 8});
    path->ClosePath();
    return path;
}

// The opacity goes on the symbol wrapped around the group. It is on the 0 to 255 scale and reaches
// the placing unchanged; the importer's PlaceInstance is what turns 50 into a multiplier of 20.
// The group has no children, so the list shows just the frame around them.
TEST_F(AnimationElements, GroupAtHalfOpacityGetsAWrapper) {
    const TRkPtr<CDbGroup> group = CDbGroup::Create();
    group->SetOpacity(50);
    CTindleTranslationContext context(translator, nullptr);
    context.TranslateElement(group.Get(), true, true);
    EXPECT_EQ(translator.calls,
              (std::vector<std::string>{"symbol 0", "group", "end group", "end symbol", "place 1 50"}));
}

TEST_F(AnimationElements, PathsNativeOrRendered) {
    // Sets the fields that could make the stroke non-native, so the defaults do not decide the
    // result. With diameter 2, aspect and softness do not matter.
    CDbBrushParms thin;
    thin.SetDefaults();
    thin.tip.diameter = 2;
    thin.tipCount = 1;
    thin.pixelStepping = 1;
    thin.dashCount = 0;
    thin.textureBlend = thin.textureEdge = 0;
    // Differs from the thin brush in the dash count alone, so the dash is what makes style 1
    // render it. Style 2 still sends the same brush as a path.
    CDbBrushParms dashed = thin;
    dashed.dashCount = 1;
    struct Case {
        const char* name;
        const CDbBrushParms* brush;
        int32_t style;
        std::vector<std::string> calls;
    } const cases[] = {
        {"fill only, style 1", nullptr, 1, {"path kind 0"}},
        {"thin stroke, style 1", &thin, 1, {"path stroke kind 0"}},
        {"dashed stroke, style 2", &dashed, 2, {"path stroke kind 0"}},
        // Rendered: the image step's two passes hand the host a bitmap.
        {"dashed stroke, style 1", &dashed, 1, {"image"}},
    };
    for (const Case& c : cases) {
        translator.calls.clear();
        // The style is chosen before the context is made, and it stays set until the next case or
        // TearDown changes it.
        TindlePNGPlugInInterface::GetWorkingSettings().objectsStyle = c.style;
        CTindleTranslationContext context(translator, nullptr);
        const TRkPtr<CDbPath> path = FilledSquare(c.brush);
        context.TranslateElement(path.Get(), true, true);
        EXPECT_EQ(translator.calls, c.calls) << c.name;
        // The toggle belongs to the class and not to one context, so a value left behind would
        // carry over into the next translation.
        EXPECT_EQ(CTindleTranslationContext::GetImageToggle(), 0) << c.name;
    }
}

TEST_F(AnimationElements, EmptyPathGivesNothing) {
    CTindleTranslationContext context(translator, nullptr);
    const TRkPtr<CDbPath> path = CDbPath::Create();
    // Starts at 1 so that the 0 expected below must have been written by the call, even though it
    // returns false.
    uint8_t several = 1;
    EXPECT_FALSE(CTindleTranslationContext::CountSubpaths(*path, &several));
    EXPECT_EQ(several, 0);
    context.TranslateElement(path.Get(), true, true);
    EXPECT_TRUE(translator.calls.empty());
}

}  // namespace

namespace {

// Adds text building to the shape fixture, so texts go through the same importer and recording
// host.
class AnimationText : public AnimationShapes {
protected:
    // A text of the string in a 100 x 40 box at (10, 20).
    TRkPtr<CDbText> MakeText(const char* string, double points, double leading, int32_t justification) {
        CTextStyleValues style;
        style.SetDefaults();
        style.pointSize = points;
        style.leading = leading;
        style.justification = justification;
        const FRect box = {10.0f, 20.0f, 110.0f, 60.0f};
        const TRkPtr<CDbText> text = CDbText::Create(&box, &style, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
        // An empty string skips SetString, which leaves the text as it was created.
        if (*string != 0)
            text->SetString(CRkString::FromUtf8(string).Get(), false);
        return text;
    }
};

// The first entry of each list is the value sent for the text as a whole. Justifications 0 to 3
// each have their own alignment call, and 7 falls back to that of 0.
TEST_F(AnimationText, WholeTextSettings) {
    struct Case {
        const char* name;
        double points, leading;
        int32_t justification;
        const char* size;
        const char* extraLeading;
        const char* alignment;
    } const cases[] = {
        // 12 x 20; (1.1 - 1.1) x 12 x 20 = 0; justification 0 aligns left.
        {"12 pt", 12.0, 1.1, 0, "Char.6(240)", "Para.8(0)", "Para.1()"},
        // (1.5 - 1.1) x 12 x 20 is just below 96 in doubles.
        {"leading 1.5", 12.0, 1.5, 2, "Char.6(240)", "Para.8(95)", "Para.3()"},
        {"justification 1", 10.0, 1.1, 1, "Char.6(200)", "Para.8(0)", "Para.2()"},
        {"justification 3", 10.0, 1.1, 3, "Char.6(200)", "Para.8(0)", "Para.4()"},
        {"justification 7", 10.0, 1.1, 7, "Char.6(200)", "Para.8(0)", "Para.1()"},
        // Saturated, not wrapped: (3.0 - 1.1) x 1000 x 20 = 38000.
        {"large leading", 1000.0, 3.0, 0, "Char.6(20000)", "Para.8(32767)", "Para.1()"},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        // The text is empty, which shows that the whole-text values are sent even when there are
        // no characters to carry them.
        importer.TranslateText(*MakeText("", c.points, c.leading, c.justification));
        const std::vector<std::string> sizes = Lines("Char.6(");
        ASSERT_FALSE(sizes.empty()) << c.name;
        EXPECT_EQ(sizes[0], c.size) << c.name;
        const std::vector<std::string> leading = Lines("Para.8(");
        ASSERT_FALSE(leading.empty()) << c.name;
        EXPECT_EQ(leading[0], c.extraLeading) << c.name;
        // This prefix also matches the leading and indent calls, so the check on the first entry
        // needs the alignment to be sent before them.
        const std::vector<std::string> alignment = Lines("Para.");
        ASSERT_FALSE(alignment.empty()) << c.name;
        EXPECT_EQ(alignment[0], c.alignment) << c.name;
    }
}

TEST_F(AnimationText, EmptyTextGetsItsItemButNoRun) {
    importer.TranslateText(*MakeText("", 12.0, 1.1, 0));
    EXPECT_EQ(Lines("Text.6(").size(), 1u);
    // Text.7 is the call that carries characters, as the next test shows, so an empty text must
    // make none.
    EXPECT_TRUE(Lines("Text.8(").empty());
    EXPECT_TRUE(Lines("Text.7(").empty());
    EXPECT_EQ(Lines("Text.12(").size(), 1u);
    EXPECT_EQ(Lines("Char.9(").size(), 1u);
    // Every attribute object made is freed.
    for (const char* pair : {"Text.0(", "Text.1(", "Text.2(", "Text.3(", "Text.4(", "Text.5("})
        EXPECT_EQ(Lines(pair).size(), 1u) << pair;
}

TEST_F(AnimationText, RunsCarryTheirTextAsUtf8) {
    // Six characters, but 8 bytes, since each accented letter takes two. The t also ends the hex
    // escape before it; a letter from a to f there would be read as part of the escape.
    importer.TranslateText(*MakeText("Hi \xC3\xA9t\xC3\xA9", 12.0, 1.1, 0));
    EXPECT_EQ(Lines("Text.8(").size(), 1u);
    std::string joined;
    int64_t bytes = 0;
    // Text and byte counts are added up over the lines, so the result does not depend on how many
    // pieces the text is sent in.
    for (const std::string& line : Lines("Text.7(")) {
        // The text stands between the first two quotes, so the test string must not contain one.
        // The count follows a comma and a space, which puts it 3 characters after the closing
        // quote.
        const size_t open = line.find('\'');
        const size_t close = line.find('\'', open + 1);
        joined += line.substr(open + 1, close - open - 1);
        bytes += std::stoll(line.substr(close + 3));
    }
    EXPECT_EQ(joined, "Hi \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(bytes, 8);
}

TEST_F(AnimationText, OrientationFlags) {
    // vertical for 1 and 3, left-to-right unless 1 or 2.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "TextAttr.4(0, 1)"}, {1, "TextAttr.4(1, 0)"}, {2, "TextAttr.4(0, 0)"}, {3, "TextAttr.4(1, 1)"}};
    for (const auto& [orientation, line] : cases) {
        host.calls.clear();
        const TRkPtr<CDbText> text = MakeText("", 12.0, 1.1, 0);
        // Set after creation on a new text for each case, so no orientation carries over.
        text->SetOrientation(orientation);
        importer.TranslateText(*text);
        EXPECT_EQ(Lines("TextAttr.4("), (std::vector<std::string>{line})) << orientation;
    }
}

TEST_F(AnimationText, HardLineBreaksOnlySendNoBox) {
    // Three letters at 12 points stay well within the box width of 100, so the \r is the one break
    // in this text.
    importer.TranslateText(*MakeText("one\rtwo", 12.0, 1.1, 0));
    EXPECT_TRUE(Lines("Text.10(").empty());
    EXPECT_TRUE(Lines("Text.11(").empty());
}

}  // namespace

namespace {

// Used both as a mask and as an element of its own, where the bitmap's content does not matter,
// just that it is a bitmap.
TRkPtr<CDbImage> SmallImage() { return CDbImage::Create({0, 0, 4, 4}, 0xFF00FF00u); }

// Inside a mask symbol the mask is sent first, then the layer call, then the element it masks.
// With opacity 128 the wrapper is begun first and becomes symbol 1, so the mask symbol is 2: it is
// placed at 255 inside the wrapper, which is then placed at 128.
TEST_F(AnimationElements, MaskedElements) {
    struct Case {
        const char* name;
        int32_t style;
        bool bitmapMask;
        uint8_t opacity;
        std::vector<std::string> calls;
    } const cases[] = {
        // A bitmap mask cannot be shown by the host in style 1: rendered.
        {"bitmap mask, style 1", 1, true, 255, {"image"}},
        {"bitmap mask, style 2", 2, true, 255,
         {"symbol 0 mask", "image", "layer 0 1", "path kind 0", "end symbol", "place 1 255"}},
        {"path mask, style 1", 1, false, 255,
         {"symbol 0 mask", "path kind 0", "layer 0 1", "path kind 0", "end symbol", "place 1 255"}},
        // The element's opacity is applied once, by the wrapper outside the
        // mask symbol.
        {"path mask, opacity 128", 1, false, 128,
         {"symbol 0", "symbol 0 mask", "path kind 0", "layer 0 1", "path kind 0", "end symbol", "place 2 255",
          "end symbol", "place 1 128"}},
    };
    for (const Case& c : cases) {
        // Replaces the whole recorder instead of just emptying its calls, so that symbol handles
        // start at 1 again and each row can be read on its own.
        translator = CRecordingTranslator();
        TindlePNGPlugInInterface::GetWorkingSettings().objectsStyle = c.style;
        CTindleTranslationContext context(translator, nullptr);
        const TRkPtr<CDbPath> path = FilledSquare(nullptr);
        path->SetOpacity(c.opacity);
        if (c.bitmapMask)
            path->SetMask(SmallImage(), CDbElement::kMaskActive, false);
        else
            path->SetMask(FilledSquare(nullptr), CDbElement::kMaskActive, false);
        context.TranslateElement(path.Get(), true, true);
        EXPECT_EQ(translator.calls, c.calls) << c.name;
        EXPECT_EQ(CTindleTranslationContext::GetImageToggle(), 0) << c.name;
    }
}

// Compared with a plain path mask, one more path is sent on the masked layer, and another layer
// with the outline follows. All of it comes before the symbol ends, so the single placing at the
// end covers the outline too.
TEST_F(AnimationElements, ClipOnlyMaskIsDrawnAgainAndOutlined) {
    TindlePNGPlugInInterface::GetWorkingSettings().objectsStyle = 2;
    CTindleTranslationContext context(translator, nullptr);
    const TRkPtr<CDbPath> path = FilledSquare(nullptr);
    path->SetMask(FilledSquare(nullptr), CDbElement::kMaskActive | CDbElement::kMaskClipOnly, false);
    context.TranslateElement(path.Get(), true, true);
    // The last pass draws the mask path without its fill (kind 19).
    EXPECT_EQ(translator.calls,
              (std::vector<std::string>{"symbol 0 mask", "path kind 0", "layer 0 1", "path kind 0", "path kind 0",
                                        "layer 1 0", "path kind 19", "end symbol", "place 1 255"}));
}

// One image call per translation is expected, although each goes through two passes. The same
// image is sent twice to show that the first translation leaves the toggle ready for another.
TEST_F(AnimationElements, BitmapsTakeTheImageStepsTwoPasses) {
    CTindleTranslationContext context(translator, nullptr);
    const TRkPtr<CDbImage> image = SmallImage();
    context.TranslateElement(image.Get(), true, true);
    context.TranslateElement(image.Get(), true, true);
    EXPECT_EQ(translator.calls, (std::vector<std::string>{"image", "image"}));
    EXPECT_EQ(CTindleTranslationContext::GetImageToggle(), 0);
}

}  // namespace

namespace {

TEST_F(AnimationShapes, RandomGradientsAgreeWithTheModel) {
    const std::vector<FPoint> square = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    int index = 0;
    for (const GradientModelCase& c : GradientModelCases()) {
        host.calls.clear();
        // The importer is shared by all the cases, so the origin must be set anew for each one.
        importer.SetOrigin(c.origin);
        CGradientRamps ramps;
        ramps.colour.count = uint32_t(c.stops.size());
        // The model keeps each stop as position and colour, while the ramp takes the colour first,
        // hence the swapped order.
        for (size_t i = 0; i < c.stops.size(); ++i)
            ramps.colour.stops[i] = {c.stops[i].second, c.stops[i].first};
        CDbStdFillParms fill;
        fill.fillKind = c.kind;
        fill.gradient = CDbGradientLook::CreateDefault(&ramps);
        CHandles handles(c.handles[0], c.handles[1], c.handles[2]);
        importer.TranslatePath(*Polygon(square, true), nullptr, 0xFF000000u, &fill, &handles, 0xFFFFFFFFu);
        std::vector<std::string> math;
        std::string style;
        for (const std::string& line : host.calls) {
            if (line.rfind("Math.", 0) == 0 && line.rfind("Math.10", 0) != 0 && line.rfind("Math.0", 0) != 0)
                math.push_back(line);
            // Keeps the last gradient style seen. If neither call was made, the string stays empty
            // and fails the comparison with a non-empty expected start.
            if (line.rfind("FillStyle.2(", 0) == 0 || line.rfind("FillStyle.4(", 0) == 0)
                style = line;
        }
        EXPECT_EQ(math, c.math) << "case " << index << " kind " << int(c.kind);
        EXPECT_EQ(style.rfind(c.style, 0), 0u) << "case " << index << ": " << style;
        ++index;
    }
}

}  // namespace

namespace {

// The opacity an animation instance is placed with follows its tween from
// the start opacity (at its start frame) towards the end opacity; outside
// its frames it keeps the start opacity.
TEST_F(AnimationElements, TweenedOpacityAgreesWithTheModel) {
    // Start 3, span 4, 200 -> 0: before, at the start, halfway (100), after.
    std::vector<TweenModelCase> cases = {
        {4, 3, 0, 200, 0, 200, 78}, {4, 3, 2, 200, 0, 200, 78}, {4, 3, 3, 200, 0, 200, 78},
        {4, 3, 5, 200, 0, 100, 39}, {4, 3, 7, 200, 0, 200, 78},
    };
    // Frame 5 is (5 - 3) / 4, half the span, so 200 falls to 100. Frame 7 is 3 + 4, already past
    // the span, so it is 200 again. The five hand cases come first and have indices 0 to 4 in
    // messages. The begin and end come from two calls, so TweenModelCases must hand back the same
    // container each time.
    cases.insert(cases.end(), TweenModelCases().begin(), TweenModelCases().end());
    int index = 0;
    for (const TweenModelCase& c : cases) {
        CDocumentBuilder doc({0, 0, 400, 300}, 16);
        const TRkPtr<CDbMaster> master = doc.AddMaster("Anim", {FilledSquare(nullptr)}, CDbMaster::kAnimation);
        const TRkPtr<CDbAlias> instance = CDocumentBuilder::Instance(*master, nullptr);
        const FPoint still = {0, 0};
        // Just the span and the two opacities vary between cases; the other settings stay fixed.
        instance->SetInstanceSettings(c.span, &still, 0, 100.0, c.startOpacity, c.endOpacity);
        // The cel it is inserted in gives the instance its start frame, which the assertion below
        // confirms before any opacity is judged.
        doc.Layer(0).GetCel(c.start)->InsertChildAt(instance, 0);
        // Created before the current document is changed, and after the document itself, so it is
        // destroyed first at the end of each case.
        CCurrentDocumentGuard guard;
        UEngine::GetEngine()->SetCurrentDocument(doc.Document());
        ASSERT_EQ(instance->GetStartFrame(), c.start) << "case " << index;
        // A new recorder for each case restarts the handles, so the instance's symbol is always
        // number 1.
        CRecordingTranslator frame;
        frame.currentFrame = c.current;
        CTindleTranslationContext context(frame, doc.Document());
        context.TranslateInstance(*instance);
        ASSERT_FALSE(frame.calls.empty()) << "case " << index;
        // The placing is the last call, and whatever is sent for the master's content before it is
        // not compared. The opacity here is still on the 0 to 255 scale.
        EXPECT_EQ(frame.calls.back(), "place 1 " + std::to_string(c.opacity)) << "case " << index;
        ++index;
    }
}

// Covers the second half of the way: the model's opacity goes straight to the importer, which must
// turn it into the multiplier. An opacity of 100 gives t = 10128 and so 39.
TEST_F(AnimationShapes, TweenedOpacityGivesTheModelsAlphaMultiplier) {
    int index = 0;
    for (const TweenModelCase& c : TweenModelCases()) {
        host.calls.clear();
        importer.PlaceInstance(nullptr, 9, c.opacity);
        const std::vector<std::string> lines = Lines("ItemInstance.2(");
        ASSERT_EQ(lines.size(), 1u) << "case " << index;
        EXPECT_NE(lines[0].find("[100, 100, 100, " + std::to_string(c.alpha) + ", 0, 0, 0, 0]"), std::string::npos)
            << "case " << index << ": " << lines[0];
        ++index;
    }
}

// A text of the whole-text style ("Ab") followed by one two-character run per
// change ("cd", "dd", ...), the first run setting nothing.
TRkPtr<CDbText> TextWithRuns(const CTextStyleValues& whole, const std::vector<CTextStyle>& changes) {
    const FRect box = {10.0f, 20.0f, 110.0f, 60.0f};
    const TRkPtr<CDbText> text = CDbText::Create(&box, &whole, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
    const char16_t first[] = u"Ab";
    // A function that returns a value cannot use ASSERT, so a failed append is reported and the
    // building goes on.
    EXPECT_TRUE(text->AppendRun(first, 2, CTextStyle()));
    char16_t code = u'c';
    for (const CTextStyle& change : changes) {
        // The array has no terminating zero, so the length of 2 passed with it is what ends the
        // run.
        const char16_t run[] = {code, u'd'};
        EXPECT_TRUE(text->AppendRun(run, 2, change));
        ++code;
    }
    return text;
}

CTextStyleValues WholeStyle(double points, double leading, double rangeKerning) {
    CTextStyleValues style;
    style.SetDefaults();
    style.pointSize = points;
    style.leading = leading;
    style.rangeKerning = rangeKerning;
    return style;
}

// The single run sets nothing of its own. Comparing the whole lists, with one entry each,
// therefore also shows that such a run sends no size, leading or kerning.
TEST_F(AnimationText, WholeTextValuesAgreeWithTheModel) {
    int index = 0;
    for (const TextValueModelCase& c : TextValueModelCases()) {
        host.calls.clear();
        importer.TranslateText(*TextWithRuns(WholeStyle(c.points, c.leading, c.rangeKerning), {}));
        EXPECT_EQ(Lines("Char.6("), (std::vector<std::string>{"Char.6(" + std::to_string(c.sizeTwips) + ")"}))
            << "case " << index;
        EXPECT_EQ(Lines("Para.8("), (std::vector<std::string>{"Para.8(" + std::to_string(c.wholeExtraLeading) + ")"}))
            << "case " << index;
        EXPECT_EQ(Lines("Char.7("), (std::vector<std::string>{"Char.7(" + std::to_string(c.kerning) + ")"}))
            << "case " << index;
        ++index;
    }
}

// Puts the model's leading and kerning on a run instead of on the text. The expected leading is a
// separate model value, because runs round differently: at 12 points, 1.5 gives 95 for a whole
// text but 80 for a run.
TEST_F(AnimationText, RunValuesAgreeWithTheModel) {
    int index = 0;
    for (const TextValueModelCase& c : TextValueModelCases()) {
        host.calls.clear();
        CTextStyle change;
        change.SetLeading(c.leading);
        change.SetRangeKerning(c.rangeKerning);
        importer.TranslateText(*TextWithRuns(WholeStyle(c.points, 1.1, 0.0), {change}));
        // The whole text's own values first (leading 1.1 and no kerning send 0).
        EXPECT_EQ(Lines("Para.8("), (std::vector<std::string>{"Para.8(0)", "Para.8(" + std::to_string(c.runExtraLeading) + ")"}))
            << "case " << index;
        EXPECT_EQ(Lines("Char.7("), (std::vector<std::string>{"Char.7(0)", "Char.7(" + std::to_string(c.kerning) + ")"}))
            << "case " << index;
        ++index;
    }
}

// Hand-worked runs over a 12 pt text: a run's leading is truncated in points
// before it is turned into twips, and a run's size holds for the runs after it.
TEST_F(AnimationText, RunsSendTheirOwnValues) {
    CTextStyle leading15, size20, leading16, kerning, rangeAndKerning, indent;
    leading15.SetLeading(1.5);                  // trunc(0.4 x 12) x 20 = 80
    size20.SetPointSize(20.0);                  // 400 twips
    size20.SetRangeKerning(0.1);                // 0.1 x 20 x 20 = 40
    leading16.SetLeading(1.6);                  // trunc(0.5 x 20) x 20 = 200, at the size before
    kerning.SetKerning(-0.05);                  // -0.05 x 20 x 20 = -20
    rangeAndKerning.SetRangeKerning(0.25);      // 100
    rangeAndKerning.SetKerning(0.5);            // 200
    indent.SetParagraphIndent(-12.9);           // -12 x 20
    CTextStyleValues style;
    style.SetDefaults();
    style.pointSize = 12.0;
    style.leading = 1.5;                        // trunc(0.4 x 12 x 20) = 95
    style.paragraphIndent = 7.6;                // 7 x 20
    // The order matters: the third change is worked out at the 20 points set by the second, and so
    // are the kernings after it.
    const TRkPtr<CDbText> text = TextWithRuns(style, {leading15, size20, leading16, kerning, rangeAndKerning});
    importer.TranslateText(*text);
    // One value for the text, then one for each of the two runs that set a leading; the other runs
    // do not repeat it.
    EXPECT_EQ(Lines("Para.8("), (std::vector<std::string>{"Para.8(95)", "Para.8(80)", "Para.8(200)"}));
    EXPECT_EQ(Lines("Char.6("), (std::vector<std::string>{"Char.6(240)", "Char.6(400)"}));
    // The last run sets both kinds of kerning and sends both, the range kerning first and the
    // pair's own value after it.
    EXPECT_EQ(Lines("Char.7("),
              (std::vector<std::string>{"Char.7(0)", "Char.7(40)", "Char.7(-20)", "Char.7(100)", "Char.7(200)"}));
    // The indent is cut to whole points before scaling, so 7.6 gives 140 and not 152. No run sets
    // one here, so it is sent once.
    EXPECT_EQ(Lines("Para.7("), (std::vector<std::string>{"Para.7(140)"}));
    // Every character is sent once, in order, whatever the runs are cut into.
    std::string sent;
    for (const std::string& line : Lines("Text.7(")) {
        const size_t open = line.find('\'');
        sent += line.substr(open + 1, line.find('\'', open + 1) - open - 1);
    }
    // "Ab" followed by the pairs cd, dd, ed, fd and gd, one for each of the five changes.
    EXPECT_EQ(sent, "Abcdddedfdgd");

    // An indent set where a paragraph starts.
    host.calls.clear();
    const FRect box = {10.0f, 20.0f, 110.0f, 60.0f};
    const TRkPtr<CDbText> paragraphs = CDbText::Create(&box, &style, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
    // The length of 4 counts the \r, so the first paragraph ends with this run and the next run
    // starts the second one.
    EXPECT_TRUE(paragraphs->AppendRun(u"one\r", 4, CTextStyle()));
    EXPECT_TRUE(paragraphs->AppendRun(u"two", 3, indent));
    importer.TranslateText(*paragraphs);
    // The cut is towards zero: -12.9 becomes -12 and then -240, where rounding down would give
    // -260.
    EXPECT_EQ(Lines("Para.7("), (std::vector<std::string>{"Para.7(140)", "Para.7(-240)"}));
}

}  // namespace
