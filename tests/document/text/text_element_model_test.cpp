/*
 * Compares CDbText with tables of expected numbers from the included cases file. Attributes are
 * written in the rows as short strings; MakeMono builds an element in one fixed font and has
 * ApplyAttributes and ApplyRecords parse them. A test then applies the row's other settings, runs
 * UpdateLayout where the result depends on it, and checks rectangles, matrices, flags or measures,
 * the computed ones within a tolerance. The row structs stand before the include because the
 * tables in it need them. SCOPED_TRACE adds the row's name or inputs to a failure.
 */
#include "document/text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "document/path/path_look_fakes.h"
#include "document/render/render_params.h"
#include "document/text/text_run_iterator.h"
#include "document/text/text_support.h"

namespace {

// EXPECT_NEAR fails when either side is NaN, so this value suits input attributes and not the
// numbers a result is compared with.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// For the edges of rectangles; matrix entries and style values are held to tighter limits where
// they are compared.
constexpr double kTolerance = 2e-3;

// An outset of 0 means that the element gets no fill look at all. The wanted rectangles hold after
// one layout with all of the row's settings in place.
struct ModelLayoutCase {
    const char* name;
    const char16_t* text;
    FRect box;
    const char* style;
    const char* records;
    int32_t orientation;
    double transform[9];
    int32_t transformMode;
    double outset;
    bool autoSize;
    FRect wantBox, wantInk, wantGrown, wantPaint, wantDevice;
    bool softWrapped;
};

// With vertical set, only the top and bottom of wantBox are compared, and thenText and
// wantGrownBox are not used. Otherwise an empty thenText ends the row after the first layout; it
// must not be null, because its first unit is read.
struct ModelRefitCase {
    const char* name;
    const char16_t* text;
    FRect box;
    const char* style;
    const char* records;
    int32_t orientation;
    FRect wantBox;
    const char16_t* thenText;
    FRect wantGrownBox;
    bool vertical;
};

// The remaining fields are compared even where applied is false, so such a row has to list the
// values that hold after SetQuad has refused the quad.
struct ModelQuadCase {
    const char* name;
    const char* style;
    FQuad quad;
    bool applied;
    FRect wantBox;
    double wantPointSize, wantHorizontalScale;
    double wantTransform[9];
    FRect wantPaint, wantDevice;
};

struct ModelHitCase {
    const char16_t* text;
    FRect box;
    FRect area;
    double tolerance;  // negative: no options
    bool selected, visible, scaled, hit;
};

// With hasMatrix false the clone is made with a null matrix and the nine entries of matrix have no
// effect.
struct ModelCloneCase {
    const char* name;
    bool hasMatrix;
    double matrix[9];
    FRect wantBox;
    double wantPointSize;
    double wantTransform[9];
    FRect wantDevice;
};

struct ModelOffsetCase {
    double dx, dy;
    FRect wantBox, wantDevice;
};

// The two onlyHard fields are separate because the same question is asked before and after the
// layout. For an orientation other than 0 the last two fields are not checked.
struct ModelBreakCase {
    const char* name;
    const char16_t* text;
    FRect box;
    const char* style;
    int32_t orientation;
    bool soft, onlyHardBeforeLayout, onlyHardAfterLayout, softWrappedBit;
};

// A pair is a start and a length, not a start and an end: {4, 3} stands for characters 4 to 6.
struct ModelRunCase {
    const char* name;
    const char16_t* text;
    const char* records;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
};

struct ModelFirstLineCase {
    const char* name;
    const char16_t* text;
    const char* records;
    double size, leading;
};

struct ModelLineAtCase {
    uint32_t start, visible, consumed;
    double width, size, leading;
};

// Both strings take the format of ApplyAttributes. The flag bytes are compared too, so out has to
// name the same attributes as in, even one whose value does not change.
struct ModelScaleCase {
    const char* in;
    double sx, sy;
    bool vertical;
    int32_t leadingMode;
    const char* out;
};

#include "document/text/text_element_model_cases.inc"

// "Name=value;Name=value" onto a style.
void ApplyAttributes(CTextStyle& style, const std::string& spec) {
    // For "PointSize=20;Bold=1" the first item ends at the semicolon at 12 and at moves to 13; the
    // second ends at the string's size, 19, and at becomes 20, which ends the loop. An empty spec
    // leaves the style as it was.
    size_t at = 0;
    while (at < spec.size()) {
        // Without a further separator find returns npos. Clamping it to the size matters for the
        // end of the loop: npos + 1 wraps to 0, and the parse would start over for ever.
        const size_t end = std::min(spec.find(';', at), spec.size());
        const std::string item = spec.substr(at, end - at);
        at = end + 1;
        const size_t eq = item.find('=');
        // A failed ASSERT or FAIL returns from this helper only. The calling test is marked as
        // failed but goes on with the attributes set so far.
        ASSERT_NE(eq, std::string::npos) << item;
        const std::string name = item.substr(0, eq);
        const std::string text = item.substr(eq + 1);
        const double value = text == "nan" ? kNaN : std::strtod(text.c_str(), nullptr);
        if (name == "PointSize")
            style.SetPointSize(value);
        else if (name == "Justification")
            style.SetJustification(int32_t(value));
        else if (name == "BaselineShift")
            style.SetBaselineShift(value);
        else if (name == "Leading")
            style.SetLeading(value);
        else if (name == "LeadingMode")
            style.SetLeadingMode(int32_t(value));
        else if (name == "Bold")
            style.SetBold(value != 0.0);
        else if (name == "Italic")
            style.SetItalic(value != 0.0);
        else if (name == "Kerning")
            style.SetKerning(value);
        else if (name == "ParagraphIndent")
            style.SetParagraphIndent(value);
        else if (name == "SpacingBefore")
            style.SetSpacingBefore(value);
        else if (name == "SpacingAfter")
            style.SetSpacingAfter(value);
        else if (name == "HorizontalScale")
            style.SetHorizontalScale(value);
        else if (name == "RangeKerning")
            style.SetRangeKerning(value);
        else
            FAIL() << "attribute " << name;
    }
}

// "index:attributes|index:attributes" onto the characters' records.
void ApplyRecords(CDbText& text, const std::string& spec) {
    size_t at = 0;
    while (at < spec.size()) {
        // The same clamp as in ApplyAttributes, so the last entry needs no closing bar.
        const size_t end = std::min(spec.find('|', at), spec.size());
        const std::string item = spec.substr(at, end - at);
        at = end + 1;
        const size_t colon = item.find(':');
        // The conversion stops at the colon, so the whole item can be passed: "4:Bold=1" gives 4.
        const uint32_t index = uint32_t(std::strtoul(item.c_str(), nullptr, 10));
        // Character 0's own record is never read; the model keeps one there.
        if (index == 0)
            continue;
        CTextStyle record;
        ApplyAttributes(record, item.substr(colon + 1));
        // Replaces the whole record instead of adding to it, so an index listed twice keeps its
        // last entry only.
        text.StyleRecordAt(index) = record;
    }
}

// The order counts. The font and base style go in while the text is still empty, and the records
// come after Append because they are addressed by character index. The wanted numbers depend on
// this font, so another one would shift widths and line breaks.
TRkPtr<CDbText> MakeMono(const char16_t* units, const FRect& box, const char* style, const char* records) {
    TRkPtr<CDbText> text = CDbText::Create(&box, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.0);
    text->StyleRecordAt(0).SetFontName(CRkString::FromText(u"DejaVu Sans Mono"));
    ApplyAttributes(text->StyleRecordAt(0), style);
    Append(*text, units);
    ApplyRecords(*text, records);
    return text;
}

CMatrix3x3 MatrixOf(const double (&m)[9]) { return CMatrix3x3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]); }

// The label tells apart the several rectangles checked for one row, since the four edge messages
// read the same for each.
void ExpectRect(const FRect& got, const FRect& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.left, want.left, kTolerance);
    EXPECT_NEAR(got.top, want.top, kTolerance);
    EXPECT_NEAR(got.right, want.right, kTolerance);
    EXPECT_NEAR(got.bottom, want.bottom, kTolerance);
}

void ExpectMatrix(const CMatrix3x3& got, const double (&want)[9]) {
    // Lists the entries row by row, the same order in which MatrixOf passes them on, so tables can
    // write input and wanted matrices alike.
    const double values[9] = {got.m00, got.m01, got.m02, got.m10, got.m11, got.m12, got.m20, got.m21, got.m22};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(values[i], want[i], 1e-4) << "entry " << i;
}

FRect BoxOf(const CDbText& text) {
    FRect box;
    text.GetBoxRect(box);
    return box;
}

// Minimal render options for the picking test: the tolerance is the row's number and the mode is
// fixed at 0.
class CPickTolerance final : public CRkObject, public IRenderOptions {
public:
    static TRkPtr<CPickTolerance> Create(double tolerance) {
        return RkAdopt(new (std::nothrow) CPickTolerance(tolerance));
    }
    double GetPickTolerance() const override { return m_tolerance; }
    int32_t GetMode() const override { return 0; }

private:
    explicit CPickTolerance(double tolerance) : m_tolerance(tolerance) {}
    double m_tolerance;
};

TEST(TextModelLayouts, LayoutRectanglesAgreeWithTheModel) {
    for (const ModelLayoutCase& c : kModelLayouts) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeMono(c.text, c.box, c.style, c.records);
        text->SetOrientation(c.orientation);
        text->SetTransform(MatrixOf(c.transform));
        text->SetVarXformMode(c.transformMode);
        // The fake look grows by the row's outset, which lets a row tell the grown bounds from the
        // plain ink bounds. The mask names the fill look alone, as nothing else in attributes was
        // filled in.
        if (c.outset != 0.0) {
            TRkPtr<CFakePathLook> look = CFakePathLook::Create();
            look->grows = c.outset;
            CDbPathAttributes attributes;
            attributes.fillLook = look;
            text->SetPathAttributes(attributes, CDbPathAttributes::kFillLook, 1);
        }
        text->SetAutoSize(c.autoSize);
        // Orientation, transform, look and auto size all go in before this call, so a single
        // layout has to account for them together.
        text->UpdateLayout();
        EXPECT_TRUE(text->IsLayoutValid());
        ExpectRect(BoxOf(*text), c.wantBox, "Box");
        ExpectRect(text->GetInkBounds(), c.wantInk, "InkBounds");
        ExpectRect(text->GetGrownInkBounds(), c.wantGrown, "GrownInkBounds");
        ExpectRect(text->GetPaintBounds(), c.wantPaint, "PaintBounds");
        ExpectRect(text->GetDeviceBounds(), c.wantDevice, "DeviceBounds");
        EXPECT_EQ((text->GetFlags() & CDbText::kFlagSoftWrapped) != 0, c.softWrapped);
    }
}

TEST(TextModelLayouts, AutoSizeBoxesAgreeWithTheModel) {
    for (const ModelRefitCase& c : kModelRefits) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeMono(c.text, c.box, c.style, c.records);
        text->SetOrientation(c.orientation);
        text->SetAutoSize(true);
        text->UpdateLayout();
        const FRect box = BoxOf(*text);
        // Leaves the loop body early for columns, so neither the left and right edges nor the
        // second text are looked at.
        if (c.vertical) {
            // Columns run along the height; the width is the column layout's.
            EXPECT_NEAR(box.top, c.wantBox.top, kTolerance);
            EXPECT_NEAR(box.bottom, c.wantBox.bottom, kTolerance);
            continue;
        }
        ExpectRect(box, c.wantBox, "after the first layout");
        if (c.thenText[0] == 0)
            continue;
        // The text is replaced in the same element with auto size still on, so the second layout
        // starts from the state the first one left and not from a fresh box.
        text->SetString(CRkString::FromText(c.thenText).Get(), false);
        text->UpdateLayout();
        ExpectRect(BoxOf(*text), c.wantGrownBox, "after the text grew");
    }
}

TEST(TextModelQuads, SetQuadAgreesWithTheModel) {
    for (const ModelQuadCase& c : kModelQuads) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeMono(u"Hello", {0, 0, 100, 100}, c.style, "");
        text->UpdateLayout();
        EXPECT_EQ(text->SetQuad(c.quad), c.applied);
        // A quad can change the point size, horizontal scale and transform, so the element is laid
        // out again before its box and bounds are read.
        text->UpdateLayout();
        ExpectRect(BoxOf(*text), c.wantBox, "Box");
        EXPECT_NEAR(text->GetDefaultStyle().pointSize, c.wantPointSize, 1e-6);
        EXPECT_NEAR(text->GetDefaultStyle().horizontalScale, c.wantHorizontalScale, 1e-6);
        CMatrix3x3 transform;
        text->GetTransform(transform);
        ExpectMatrix(transform, c.wantTransform);
        ExpectRect(text->GetPaintBounds(), c.wantPaint, "PaintBounds");
        ExpectRect(text->GetDeviceBounds(), c.wantDevice, "DeviceBounds");
    }
}

TEST(TextModelPicking, HitTestsAgreeWithTheModel) {
    for (const ModelHitCase& c : kModelHits) {
        SCOPED_TRACE(testing::Message() << c.area.left << "," << c.area.top << " tolerance " << c.tolerance);
        TRkPtr<CDbText> text = MakeMono(c.text, c.box, "", "");
        // The scale is set before the layout and the hit test, so the row's area is tested against
        // an element drawn at twice its size.
        if (c.scaled) {
            CMatrix3x3 scale;
            scale.SetScale(2.0, 2.0);
            text->SetTransform(scale);
        }
        text->UpdateLayout();
        if (c.selected)
            text->Select();
        text->SetVisible(c.visible);
        // A negative tolerance passes null options, while 0 passes an object that reports 0, so a
        // row can choose between no options and no tolerance.
        TRkPtr<CPickTolerance> options = c.tolerance >= 0.0 ? CPickTolerance::Create(c.tolerance) : nullptr;
        EXPECT_EQ(text->HitTest(c.area, nullptr, nullptr, options.Get(), 0, 0), c.hit);
    }
}

TEST(TextModelQuads, CloneTransformedAgreesWithTheModel) {
    for (const ModelCloneCase& c : kModelClones) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeMono(u"Hello", {0, 0, 100, 100}, "", "");
        text->UpdateLayout();
        const CMatrix3x3 matrix = MatrixOf(c.matrix);
        TRkPtr<CDbText> copy = RkCast<CDbText>(text->CloneTransformed(c.hasMatrix ? &matrix : nullptr, 0));
        // The copy is used right below, so a null result has to stop here; the ASSERT ends the
        // whole test, including the rows still to come.
        ASSERT_TRUE(copy);
        copy->UpdateLayout();
        ExpectRect(BoxOf(*copy), c.wantBox, "Box");
        EXPECT_NEAR(copy->GetDefaultStyle().pointSize, c.wantPointSize, 1e-6);
        CMatrix3x3 transform;
        copy->GetTransform(transform);
        ExpectMatrix(transform, c.wantTransform);
        ExpectRect(copy->GetDeviceBounds(), c.wantDevice, "DeviceBounds");
    }
}

TEST(TextModelQuads, OffsetMovesByWholeUnits) {
    for (const ModelOffsetCase& c : kModelOffsets) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        TRkPtr<CDbText> text = MakeMono(u"Hello", {0, 0, 100, 100}, "", "");
        text->UpdateLayout();
        // No UpdateLayout follows: a move has to keep the layout valid and shift the box and
        // device bounds by itself.
        text->Offset(c.dx, c.dy, 0);
        EXPECT_TRUE(text->IsLayoutValid());
        ExpectRect(BoxOf(*text), c.wantBox, "Box");
        ExpectRect(text->GetDeviceBounds(), c.wantDevice, "DeviceBounds");
    }
}

TEST(TextModelQueries, LineBreaksAgreeWithTheModel) {
    for (const ModelBreakCase& c : kModelBreaks) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeMono(c.text, c.box, c.style, "");
        text->SetOrientation(c.orientation);
        // Both questions are asked before any layout has run, so the answers have to come from the
        // text, box and style alone.
        EXPECT_EQ(text->HasSoftLineBreaks(), c.soft);
        EXPECT_EQ(text->HasOnlyHardLineBreaks(), c.onlyHardBeforeLayout);
        if (c.orientation != 0)
            continue;  // the column layout sets its own bit
        text->UpdateLayout();
        EXPECT_EQ(text->HasOnlyHardLineBreaks(), c.onlyHardAfterLayout);
        EXPECT_EQ((text->GetFlags() & CDbText::kFlagSoftWrapped) != 0, c.softWrappedBit);
    }
}

TEST(TextModelQueries, RunsAgreeWithTheModel) {
    for (const ModelRunCase& c : kModelRuns) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeMono(c.text, {0, 0, 100, 100}, "", c.records);
        CTextRunIterator iterator(text);
        CTextStyle style;
        uint32_t start = 0, length = 0;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        // The limit of 50 keeps an iterator that never reports its end from hanging the test; the
        // overlong list then fails the comparison with the row's runs.
        while (runs.size() < 50 && iterator.Next(style, &start, &length))
            runs.push_back({start, length});
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(TextModelQueries, FirstLinesAgreeWithTheModel) {
    for (const ModelFirstLineCase& c : kModelFirstLines) {
        SCOPED_TRACE(c.name);
        TRkPtr<CDbText> text = MakeMono(c.text, {0, 0, 100, 100}, "", c.records);
        // Starts at -1 so that an output left unwritten does not pass for a leading of 0. No
        // layout is run before measuring.
        double leading = -1.0;
        EXPECT_NEAR(text->MeasureFirstLine(&leading), c.size, 1e-9);
        EXPECT_NEAR(leading, c.leading, 1e-9);
    }
    // One element serves all rows below; they differ only in the character where the line starts,
    // with the available width fixed at 40.
    TRkPtr<CDbText> text = MakeMono(u"abc def", {0, 0, 100, 100}, "", "");
    for (const ModelLineAtCase& c : kModelLinesAt) {
        SCOPED_TRACE(c.start);
        const CTextLineMeasure line = text->MeasureLineAt(c.start, 40.0);
        EXPECT_EQ(line.visible, c.visible);
        EXPECT_EQ(line.consumed, c.consumed);
        EXPECT_NEAR(line.extent, c.width, 1e-6);
        EXPECT_EQ(line.largestSize, c.size);
        EXPECT_EQ(line.largestLeading, c.leading);
    }
}

TEST(TextModelQuads, ScaleStyleAgreesWithTheModel) {
    for (const ModelScaleCase& c : kModelScales) {
        SCOPED_TRACE(testing::Message() << c.in << " by " << c.sx << " x " << c.sy << (c.vertical ? " vertical" : "")
                                        << " leading mode " << c.leadingMode);
        CTextStyle style;
        ApplyAttributes(style, c.in);
        // Built by the same parser from a fresh style, so an attribute that neither string names
        // is expected to keep its default through the scaling.
        CTextStyle want;
        ApplyAttributes(want, c.out);
        CDbText::ScaleStyle(style, c.sx, c.sy, c.vertical, c.leadingMode);
        EXPECT_NEAR(style.pointSize, want.pointSize, 1e-9);
        EXPECT_NEAR(style.spacingBefore, want.spacingBefore, 1e-9);
        EXPECT_NEAR(style.spacingAfter, want.spacingAfter, 1e-9);
        EXPECT_NEAR(style.baselineShift, want.baselineShift, 1e-9);
        EXPECT_NEAR(style.leading, want.leading, 1e-9);
        EXPECT_NEAR(style.paragraphIndent, want.paragraphIndent, 1e-9);
        EXPECT_NEAR(style.horizontalScale, want.horizontalScale, 1e-9);
        EXPECT_NEAR(style.rangeKerning, want.rangeKerning, 1e-9);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(style.GetFlagByte(i), want.GetFlagByte(i)) << "scaling leaves the flags";
    }
}

}  // namespace
