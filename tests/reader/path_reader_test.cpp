/*
 * Writes vector path elements with the fixture writer, reads them back through the document reader
 * and compares the result with what was stored. Fixture structs describe the paths; they are
 * turned into elements, wrapped in a document and a file, and the read yields an error code plus a
 * document whose single element the tests take out. Three tests go around the file and drive the
 * stream reader tag by tag or damage the stream bytes before packing them. Together they pin down
 * defaults, number conversions, the choice between primitive, bezier and sampled contours, the
 * rendered pixels, and that bad input gives an error code and no document.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "document/bitmap/image.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/primitive/primitive_rect.h"
#include "document/render/render_params.h"
#include "framework/containers/dict.h"
#include "framework/geometry/matrix.h"
#include "geometry/baz_info_list.h"
#include "reader/document_read_support.h"
#include "reader/stream_fixture.h"

namespace {

// Takes the paths by value so that each can be moved into its element. The order of the vector is
// the order of the elements in the one document built here, and a test that wants a single element
// passes a single path.
CReadFile ReadPaths(std::vector<FixturePath> paths, uint32_t flags = CDbFileReader::kReadForHosts) {
    std::vector<FixtureElement> elements;
    for (FixturePath& path : paths)
        elements.push_back(FixtureElement::Path(std::move(path)));
    return CReadFile(FileOf(DocumentOf(std::move(elements))), flags);
}

// Gives null when the read produced no document, so a failed read shows up as a null element
// instead of a crash on the missing layer.
TRkPtr<CDbElement> OnlyElement(const CReadFile& read) {
    if (!read.document)
        return nullptr;
    const TRkPtr<CDbLayer> layer = LayerAt(*read.document, 0);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns one. A wrong count is reported and the first element is still
    // handed back.
    EXPECT_EQ(ElementCount(*layer->GetCel(0)), 1);
    return ElementOf(*layer, 0, 0);
}

TRkPtr<CDbPath> OnlyPath(const CReadFile& read) { return RkCast<CDbPath>(OnlyElement(read)); }

// Sets the anchor alone and leaves the four handle coordinates unset. A coordinate that is not
// stored reads back as the anchor's own, so a point made here has both handles lying on its
// anchor.
FixtureBezierPoint Anchor(double x, double y) {
    FixtureBezierPoint point;
    point.x = x;
    point.y = y;
    return point;
}

FixtureSampledPoint Sampled(double x, double y) {
    FixtureSampledPoint point;
    point.x = x;
    point.y = y;
    return point;
}

CBezPt BezPtAt(const CDbPath& path, int32_t contour, int32_t index) {
    return path.GetContour(contour)->GetPoint(index)->GetBezPt();
}

// Compares exactly, without a tolerance. That holds because the expected values are either exact
// in float, such as 7.5, or were narrowed from double to float the same way as the reader's.
void ExpectPoint(const FPoint& point, float x, float y) {
    EXPECT_EQ(point.x, x);
    EXPECT_EQ(point.y, y);
}

TEST(PathBlock, WithoutContoursGivesThePlaceholderSquare) {
    FixturePath path;
    path.name = u"empty";
    // These values differ from the placeholder's on purpose: opacity 300 would read as 77, 76.5
    // rounded up, where the placeholder has 255. Of what is set here only the name is expected to
    // survive.
    path.opacity = 300;
    path.blendMode = 5;
    path.visible = false;
    path.attributes->fill = FixtureFill{};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    ASSERT_TRUE(result);
    // The placeholder ignores the block's element values and looks.
    EXPECT_TRUE(result->IsVisible());
    EXPECT_EQ(result->GetOpacity(), 255);
    EXPECT_EQ(result->GetBlendMode(), 0);
    EXPECT_FALSE(result->GetFillLook());
    EXPECT_FALSE(result->GetStrokeLook());
    EXPECT_EQ(result->GetName(), Text(u"empty"));
    EXPECT_TRUE(result->GetDictionary());
    ASSERT_EQ(result->GetContourCount(), 1);
    // Five points for four corners: the last repeats the first to finish the outline. Both handles
    // sit on the anchor, which makes every edge straight.
    constexpr float kCorners[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    ASSERT_EQ(result->GetContour(0)->GetPointCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        const CBezPt point = BezPtAt(*result, 0, i);
        ExpectPoint(point.anchor, kCorners[i][0], kCorners[i][1]);
        ExpectPoint(point.predecessor, kCorners[i][0], kCorners[i][1]);
        ExpectPoint(point.successor, kCorners[i][0], kCorners[i][1]);
    }
}

// round(thousandths x 0.255) half away from zero, thousandths held to
// 0..1000.
TEST(PathBlock, OpacityFromThousandths) {
    // 500 gives 127.5 and rounds up to 128, and 2 gives 0.51 and rounds to 1. 2000 and 0x7FFFFFFF
    // are held to 1000 first and so give 255, and -1000 is held to 0.
    constexpr struct {
        int32_t stored;
        uint8_t want;
    } kCases[] = {{500, 128}, {1000, 255}, {0, 0}, {2, 1}, {2000, 255}, {-1000, 0}, {0x7FFFFFFF, 255}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stored);
        FixturePath path;
        path.opacity = c.stored;
        // A contour is needed here: without one the read gives the placeholder, whose opacity is
        // 255 whatever was stored.
        path.bezier = {FixtureRectContour(0, 0, 4, 4)};
        CReadFile read = ReadPaths({path});
        ASSERT_EQ(read.code, 0u);
        EXPECT_EQ(OnlyPath(read)->GetOpacity(), c.want);
    }
}

TEST(PathBlock, ElementValuesAndWordsReachThePath) {
    FixturePath path;
    path.stamp = 0x1234;
    path.referenceX = 7.5;
    path.referenceY = -3;
    path.visible = false;
    // 0x305 is 0x3 in the upper byte and 0x05 in the lower, so the path is expected to report
    // blend mode 5.
    path.blendMode = 0x305;  // low 8 bits
    path.name = u"square";
    path.placement = 2;
    path.secondWord = 1;
    path.flag = true;
    // Three points as x, y pairs in the order origin, first, second.
    path.handles = std::array<double, 6>{1, 2, 3, 4, 5, 6};
    // Both colours are stored with a partial alpha to show that they are treated differently: the
    // fill keeps its 0x40, while the stroke's 0x80 becomes 0xFF.
    path.attributes->brushColor = 0x80112233;
    path.attributes->fillColor = 0x40445566;
    path.bezier = {FixtureRectContour(0, 0, 4, 4)};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetStamp(), 0x1234u);
    ExpectPoint(result->GetTextureOrigin(), 7.5f, -3.0f);
    EXPECT_FALSE(result->IsVisible());
    EXPECT_EQ(result->GetBlendMode(), 5);
    EXPECT_EQ(result->GetName(), Text(u"square"));
    EXPECT_EQ(result->GetWordAttribute(), 2u);
    EXPECT_EQ(result->GetSecondWordAttribute(), 1u);
    EXPECT_TRUE(result->GetFlagAttribute());
    EXPECT_EQ(result->GetFillColor(), 0x40445566u);
    // The path keeps its stroke colour opaque.
    EXPECT_EQ(result->GetStrokeColor(), 0xFF112233u);
    FPoint origin, first, second;
    EXPECT_TRUE(result->GetFillHandles(origin, first, second));
    ExpectPoint(origin, 1, 2);
    ExpectPoint(first, 3, 4);
    ExpectPoint(second, 5, 6);
}

// Values read after the contours no longer reach the path made from them.
TEST(PathBlock, ValuesAfterTheContoursAreNotApplied) {
    FixturePath path;
    path.bezier = {FixtureRectContour(0, 0, 4, 4)};
    // The items are written as raw tags because they must come after the contours, at which point
    // the path already exists. Had the first been applied, opacity 500 would show as 128 and not
    // 255.
    path.extraItems = [](CObjectStreamWriter& out) {
        out.Int("OPAi", 500).Bool("VISb", false).Int("BRPi", 2).Bool("PCFb", true).Float("PSXf", 9);
    };
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    EXPECT_EQ(result->GetOpacity(), 255);
    EXPECT_TRUE(result->IsVisible());
    EXPECT_EQ(result->GetWordAttribute(), 1u);
    FPoint origin, first, second;
    result->GetFillHandles(origin, first, second);
    EXPECT_EQ(origin.x, 0.0f);
}

TEST(BezierContour, PointsReadBackFieldByField) {
    FixtureBezierPoint first = Anchor(1, 2);
    // The missing y is taken from the anchor, so the handle (0.5, unset) of the point (1, 2) reads
    // back as (0.5, 2). The third point does the same with y alone: successor (5, 11) on the
    // anchor (5, 9).
    first.predecessorX = 0.5;  // only one handle coordinate
    first.extra = 0x1ABCD;     // 16 bits kept
    first.smooth = true;
    FixtureBezierPoint second = Anchor(10, 2);
    second.predecessorX = 8;
    second.predecessorY = 1;
    second.successorX = 12;
    second.successorY = 3;
    // The second sample stores a velocity and nothing else. Its pressure and duration must come
    // from the default sample, 255 and 0, and not carry over the 0.5 and 7 of the sample before
    // it.
    second.samples = std::vector<FixtureSample>{{std::string("1.5"), std::string("0.5"), 7},
                                                {std::string("2"), std::nullopt, std::nullopt}};
    FixtureSampledContour segment;
    segment.points = {Sampled(10, 2), Sampled(11, 5), Sampled(7, 9)};
    second.segment = segment;
    FixtureBezierPoint third = Anchor(5, 9);
    third.successorY = 11;
    FixtureBezierContour contour;
    contour.points = {first, second, third};
    FixturePath path;
    path.bezier = {contour, FixtureRectContour(20, 20, 30, 30)};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetContourCount(), 2);
    const TRkPtr<CContour> read0 = result->GetContour(0);
    ASSERT_EQ(read0->GetPointCount(), 3);
    EXPECT_FALSE(read0->IsClosed());
    EXPECT_TRUE(result->GetContour(1)->IsClosed());
    EXPECT_EQ(result->GetContour(1)->GetPointCount(), 4);

    const CBezPt p0 = BezPtAt(*result, 0, 0);
    ExpectPoint(p0.anchor, 1, 2);
    ExpectPoint(p0.predecessor, 0.5f, 2);
    ExpectPoint(p0.successor, 1, 2);
    EXPECT_TRUE(p0.IsSmooth());
    // The stored 0x1ABCD loses its seventeenth bit and reads back as 0xABCD.
    EXPECT_EQ(read0->GetPoint(0)->GetSeed(), 0xABCD);
    const CBezPt p1 = BezPtAt(*result, 0, 1);
    ExpectPoint(p1.predecessor, 8, 1);
    ExpectPoint(p1.successor, 12, 3);
    EXPECT_FALSE(p1.IsSmooth());
    const CBezPt p2 = BezPtAt(*result, 0, 2);
    ExpectPoint(p2.predecessor, 5, 9);
    ExpectPoint(p2.successor, 5, 11);

    // Samples: velocity 1.5 x 256, pressure 0.5 x 255 truncated, the second
    // starting from the default sample.
    CBazInfo samples[65];
    uint16_t seed = 0;
    ASSERT_EQ(read0->GetPointBazInfos(1, samples, &seed), 2);
    EXPECT_EQ(samples[0].velocity, 384);
    EXPECT_EQ(samples[0].pressure, 127);
    EXPECT_EQ(samples[0].duration, 7);
    EXPECT_EQ(samples[1].velocity, 512);
    EXPECT_EQ(samples[1].pressure, 255);
    EXPECT_EQ(samples[1].duration, 0);
    // The nested sampled contour became the point's flattened points.
    const TRkPtr<CBazInfoList> withSegment = read0->GetPoint(1);
    // The list holds exactly the three points of the segment; the anchor of the point that owns it
    // is not added as a further entry.
    ASSERT_EQ(withSegment->GetRealPtCount(), 3);
    EXPECT_EQ(withSegment->GetRealPt(1).x, 11.0f);
    EXPECT_EQ(withSegment->GetRealPt(1).y, 5.0f);
    EXPECT_EQ(withSegment->GetRealPt(2).x, 7.0f);
}

// The conversions of the format, worked from its description in double
// precision: velocity 8.8 fixed point (255 from 255.99609375 on), pressure
// 0..1 to 0..255, both truncated.
uint16_t ExpectedVelocity(double v) { return v >= 255.99609375 ? 255 : v <= 0 ? 0 : uint16_t(v * 256.0); }
// Clamping comes before the cast, since converting a double outside the range of uint8_t is
// undefined. The fraction is dropped, not rounded: 0.999 x 255 is 254.745 and gives 254.
uint8_t ExpectedPressure(double p) { return uint8_t(std::clamp(p, 0.0, 1.0) * 255.0); }

// Seeded random bezier paths anywhere on a 64,000-pixel canvas, written by
// the fixture writer and read back: every anchor and handle is the written
// double narrowed to float, every sample the converted value.
TEST(BezierContour, SeededRandomPathsReadBackExactly) {
    // The fixed seed makes a failing round repeatable. The generator's own output is set by the
    // standard, but the distributions may map it to other values in another standard library, so
    // no expected number may be written down here; all are worked out from the fixture.
    std::mt19937 random(5301);
    std::uniform_real_distribution<double> coordinate(-64000.0, 64000.0);
    // Both ranges reach past the valid ones at either end, so the clamping of velocity and
    // pressure is exercised along with ordinary values.
    std::uniform_real_distribution<double> velocity(-10.0, 300.0), pressure(-0.5, 1.5);
    for (int round = 0; round < 40; ++round) {
        FixturePath path;
        path.bezier.emplace();
        const int contours = 1 + int(random() % 3);
        for (int c = 0; c < contours; ++c) {
            FixtureBezierContour contour;
            contour.closed = random() % 2 == 0;
            const int points = 1 + int(random() % 6);
            for (int i = 0; i < points; ++i) {
                // The order in which the two arguments draw their numbers is not fixed by the
                // language. It does not matter, because the check compares with the point as it
                // was written.
                FixtureBezierPoint point = Anchor(coordinate(random), coordinate(random));
                // Each of the four handle coordinates is left out on its own, so half-stored
                // handles occur as well as full and missing ones.
                if (random() % 2)
                    point.predecessorX = coordinate(random);
                if (random() % 2)
                    point.predecessorY = coordinate(random);
                if (random() % 2)
                    point.successorX = coordinate(random);
                if (random() % 2)
                    point.successorY = coordinate(random);
                point.smooth = random() % 2 == 0;
                point.extra = int32_t(random() & 0xFFFF);
                // Gives 1, 2, 4, 8, 16, 32 or 64 samples. Other counts cannot be used freely here:
                // three samples are refused, as the malformed blocks below show.
                const int samples = int(1u << (random() % 7));
                point.samples.emplace();
                for (int k = 0; k < samples; ++k) {
                    char v[40], p[40];
                    // Seventeen significant digits are enough to get the same double back from its
                    // text, so std::stod in the check below starts from the very value the reader
                    // was given. With fewer digits the truncated results could differ by one.
                    std::snprintf(v, sizeof v, "%.17g", velocity(random));
                    std::snprintf(p, sizeof p, "%.17g", pressure(random));
                    // The duration uses the full 32 bits, negative numbers included, and the check
                    // keeps the low 16.
                    point.samples->push_back({std::string(v), std::string(p), int32_t(random())});
                }
                contour.points.push_back(point);
            }
            // Ends that meet would be merged by closing; keep them apart.
            if (*contour.closed && points > 1)
                contour.points.back().x = contour.points.front().x + 1.0;
            path.bezier->push_back(contour);
        }
        SCOPED_TRACE(round);
        CReadFile read = ReadPaths({path});
        ASSERT_EQ(read.code, 0u);
        const TRkPtr<CDbPath> result = OnlyPath(read);
        ASSERT_EQ(result->GetContourCount(), contours);
        for (int c = 0; c < contours; ++c) {
            const FixtureBezierContour& written = (*path.bezier)[size_t(c)];
            const TRkPtr<CContour> contour = result->GetContour(c);
            // Asserted, not just expected, because the loop below uses the read contour's count to
            // index the written points.
            ASSERT_EQ(contour->GetPointCount(), int32_t(written.points.size()));
            EXPECT_EQ(contour->IsClosed(), *written.closed);
            for (int32_t i = 0; i < contour->GetPointCount(); ++i) {
                const FixtureBezierPoint& w = written.points[size_t(i)];
                const CBezPt point = contour->GetPoint(i)->GetBezPt();
                ExpectPoint(point.anchor, float(w.x), float(w.y));
                // Mirrors the reader's rule for a coordinate that was not stored: the anchor's
                // value stands in for it, one axis at a time.
                ExpectPoint(point.predecessor, float(w.predecessorX.value_or(w.x)), float(w.predecessorY.value_or(w.y)));
                ExpectPoint(point.successor, float(w.successorX.value_or(w.x)), float(w.successorY.value_or(w.y)));
                EXPECT_EQ(point.IsSmooth(), w.smooth);
                CBazInfo samples[65];
                uint16_t seed = 0;
                ASSERT_EQ(contour->GetPointBazInfos(i, samples, &seed), int32_t(w.samples->size()));
                EXPECT_EQ(seed, uint16_t(*w.extra));
                for (size_t k = 0; k < w.samples->size(); ++k) {
                    const FixtureSample& sample = (*w.samples)[k];
                    EXPECT_EQ(samples[k].velocity, ExpectedVelocity(std::stod(*sample.velocity)));
                    EXPECT_EQ(samples[k].pressure, ExpectedPressure(std::stod(*sample.pressure)));
                    EXPECT_EQ(samples[k].duration, uint16_t(*sample.duration));
                }
            }
        }
    }
}

// Stroke sample conversions: velocity 8.8 fixed point truncated, 255 from
// 255.99609375 on; pressure clamped to 0..1 times 255 truncated; a value
// that is no finite number keeps the default sample's (32, 255); duration
// the low 16 bits.
TEST(StrokeSamples, ConversionsOfTheStoredValues) {
    // The expected sample lists velocity, duration, pressure, while the stored values before it
    // are velocity, pressure, duration. In the last case the velocity 1e400 is too large for a
    // double, so it counts as not finite and gives 32, while its pressure 0 is still converted by
    // itself.
    constexpr struct {
        const char* velocity;
        const char* pressure;
        int32_t duration;
        CBazInfo want;
    } kCases[] = {
        {"300", "2", 0x12345, {255, 0x2345, 255}},
        {"1.5", "-1", 1, {384, 1, 0}},
        {"255.5", "0.5", 2, {65408, 2, 127}},
        {"255.99609375", "1", 3, {255, 3, 255}},
        {"-4", "0.999", 4, {0, 4, 254}},
        {"nan", "nan", 5, {32, 5, 255}},
        {"inf", "-inf", 6, {32, 6, 255}},
        {"1e400", "0", 7, {32, 7, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.velocity);
        FixtureBezierPoint point = Anchor(0, 0);
        point.samples = std::vector<FixtureSample>{{std::string(c.velocity), std::string(c.pressure), c.duration}};
        FixtureBezierContour contour;
        contour.points = {point, Anchor(5, 5)};
        FixturePath path;
        path.bezier = {contour};
        CReadFile read = ReadPaths({path});
        ASSERT_EQ(read.code, 0u);
        CBazInfo samples[65];
        uint16_t seed = 0;
        ASSERT_EQ(OnlyPath(read)->GetContour(0)->GetPointBazInfos(0, samples, &seed), 1);
        EXPECT_EQ(samples[0].velocity, c.want.velocity);
        EXPECT_EQ(samples[0].duration, c.want.duration);
        EXPECT_EQ(samples[0].pressure, c.want.pressure);
    }
}

// Sampled points are fitted anew into bezier points, so the test checks the outline's extent with
// a small tolerance and does not ask for a number of points or exact coordinates.
TEST(SampledContour, ClosedSquareIsRefittedWithinItsCorners) {
    FixtureSampledContour contour;
    contour.closed = true;
    contour.points = {Sampled(2, 2), Sampled(12, 2), Sampled(12, 8), Sampled(2, 8), Sampled(2, 2)};
    FixturePath path;
    path.sampled = {contour};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    ASSERT_EQ(result->GetContourCount(), 1);
    const TRkPtr<CContour> square = result->GetContour(0);
    EXPECT_TRUE(square->IsClosed());
    FRect bounds;
    result->GetBounds(nullptr, bounds);
    EXPECT_NEAR(bounds.left, 2, 1e-3);
    EXPECT_NEAR(bounds.top, 2, 1e-3);
    EXPECT_NEAR(bounds.right, 12, 1e-3);
    EXPECT_NEAR(bounds.bottom, 8, 1e-3);
}

// Sampled contours are read through a stream of the block alone, before a
// path refits them.
TRkPtr<CContour> ReadSampledContour(const FixtureSampledContour& contour) {
    FixturePath path;
    path.sampled = {contour};
    CObjectStreamWriter out;
    std::vector<FixtureBytes> tiles;
    // Writes just the path block, with no document, layer or file around it, so the first tag of
    // the stream is that of the path.
    CVectorFixtureWriter(tiles).Path(out, path);
    CStreamUnderTest stream(out.Get(), EStreamForm::kRaw);
    stream.Open();
    CDbFileReader& reader = stream.Reader();
    EXPECT_EQ(reader.ReadTag(), MakeDbTag("PTHv"));
    // Into the path block, past its attributes and stamp, to "PCLv".
    for (DbTag tag; (tag = reader.ReadTag()) != MakeDbTag("PCLv");)
        reader.ReadValue(tag, nullptr, 0);
    EXPECT_EQ(reader.ReadTag(), MakeDbTag("PPLv"));
    // The tag of the contour has been consumed above, so the reader stands inside the contour's
    // block, where this call expects to start.
    return reader.ReadPathPoint();
}

TEST(SampledContour, ClosingMergesARepeatedLastPoint) {
    FixtureSampledContour contour;
    contour.closed = true;
    // The count is that of the stored points, the repeated one included. It is met by five points
    // first, and merging the last into the first then leaves four.
    contour.count = 5;
    contour.points = {Sampled(0, 0), Sampled(4, 0), Sampled(4, 4), Sampled(0, 4), Sampled(0, 0)};
    contour.points[1].extra = 9;
    contour.points[1].sample = {std::string("3"), std::string("0.2"), 4};
    const TRkPtr<CContour> read = ReadSampledContour(contour);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsClosed());
    ASSERT_EQ(read->GetPointCount(), 4);
    const CBezPt corner = read->GetPoint(1)->GetBezPt();
    // Sampled points have no handles of their own, so both come back on the anchor.
    ExpectPoint(corner.anchor, 4, 0);
    ExpectPoint(corner.predecessor, 4, 0);
    ExpectPoint(corner.successor, 4, 0);
    EXPECT_EQ(read->GetPoint(1)->GetSeed(), 9);
    const CBazInfo sample = read->GetPoint(1)->GetFirstBazInfo();
    // 3 x 256 is 768, and 0.2 x 255 is 51.
    EXPECT_EQ(sample.velocity, 768);
    EXPECT_EQ(sample.pressure, 51);
    EXPECT_EQ(sample.duration, 4);
    EXPECT_EQ(read->GetPoint(2)->GetFirstBazInfo().velocity, 32) << "the default sample";

    // The same five points read as an open contour keep the repeated one, so it is the closing
    // that merges and not the equality of the points.
    contour.closed = false;
    const TRkPtr<CContour> open = ReadSampledContour(contour);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->GetPointCount(), 5);
    EXPECT_FALSE(open->IsClosed());
}

// Without a count any number of points is taken; a count is met exactly.
TEST(SampledContour, PointCountRules) {
    // Builds an open zigzag, (0, 0), (1, 1), (2, 0) and so on, in which no two points coincide, so
    // the outcome depends on the count alone. Passing nullopt leaves the count out of the stream.
    const auto read = [](std::optional<int32_t> count, int32_t points) {
        FixtureSampledContour contour;
        contour.count = count;
        for (int32_t i = 0; i < points; ++i)
            contour.points.push_back(Sampled(i, i % 2));
        FixturePath path;
        path.sampled = {contour};
        return CReadFile(FileOf(DocumentOf({FixtureElement::Path(path)}))).code;
    };
    EXPECT_EQ(read(std::nullopt, 7), 0u);
    EXPECT_EQ(read(3, 3), 0u);
    EXPECT_EQ(read(3, 2), kDatabaseErrorCode);
    EXPECT_EQ(read(2, 6), kDatabaseErrorCode) << "points past the count are refused";
    EXPECT_EQ(read(0x7FFFFFFF, 1), kDatabaseErrorCode) << "more points than the stream can hold";
    EXPECT_EQ(read(-1, 1), kDatabaseErrorCode);
}

TEST(ContourChoice, BezierBeforeSampledKeepsTheBezierPath) {
    FixtureSampledContour sampled;
    // The two contour kinds reach to different places, 50 and 3, so the right edge of the bounds
    // tells which of them became the path.
    sampled.points = {Sampled(0, 0), Sampled(50, 50)};
    FixturePath path;
    path.bezier = {FixtureRectContour(1, 1, 3, 3)};
    path.sampled = {sampled};
    path.bezierFirst = true;
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    FRect bounds;
    OnlyPath(read)->GetBounds(nullptr, bounds);
    EXPECT_EQ(bounds.right, 3.0f);
}

// Sampled points that share one sample give it to every bezier point; samples
// that differ make the sampled contours the result, refitted.
TEST(ContourChoice, SampledFirstDependsOnSharedSamples) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared);
        FixtureSampledContour sampled;
        for (int32_t i = 0; i < 4; ++i) {
            FixtureSampledPoint point = Sampled(10 * i, i % 2 == 0 ? 0 : 40);
            // In the second pass the third point alone gets velocity 3, which is enough for the
            // samples to count as different.
            point.sample.velocity = shared || i != 2 ? "2" : "3";
            point.sample.pressure = "0.5";
            sampled.points.push_back(point);
        }
        FixturePath path;
        path.sampled = {sampled};
        path.bezier = {FixtureRectContour(1, 1, 3, 3)};
        CReadFile read = ReadPaths({path});
        ASSERT_EQ(read.code, 0u);
        const TRkPtr<CDbPath> result = OnlyPath(read);
        FRect bounds;
        result->GetBounds(nullptr, bounds);
        if (shared) {
            EXPECT_EQ(bounds.right, 3.0f);
            CBazInfo samples[65];
            uint16_t seed = 0;
            // The bezier contour was written without samples, so the single sample found on its
            // point comes from the sampled contour: 2 x 256 is 512, and 0.5 x 255 is cut to 127.
            ASSERT_EQ(result->GetContour(0)->GetPointBazInfos(2, samples, &seed), 1);
            EXPECT_EQ(samples[0].velocity, 512);
            EXPECT_EQ(samples[0].pressure, 127);
        } else {
            // The sampled points run from (0, 0) to (30, 40), far outside the bezier rectangle
            // that ends at 3. The tolerance allows for the refitting.
            EXPECT_NEAR(bounds.right, 30, 1e-3);
            EXPECT_NEAR(bounds.bottom, 40, 1e-3);
        }
    }
}

TEST(Primitive, RectangleWithTheAttributesOfThePath) {
    FixturePrimitive primitive;
    // The order is roundness, left, top, right, bottom.
    primitive.rect = FixtureRect{0.25, 1, 2, 11, 7};
    // Nine values row by row, with the translation (5, 6) in the third row, which is why it is
    // looked up in m20 and m21.
    primitive.matrix = std::array<double, 9>{2, 0, 0, 0, 1, 0, 5, 6, 1};
    FixturePath path;
    path.primitive = primitive;
    path.attributes->fillColor = 0xFF00FF00u;
    path.attributes->fill = FixtureFill{};
    path.opacity = 500;
    path.blendMode = 3;
    path.stamp = 77;
    path.referenceX = 4;
    path.name = u"rect";
    // A bezier contour is stored as well, to show that a primitive with a rectangle takes
    // precedence over it.
    path.bezier = {FixtureRectContour(0, 0, 1, 1)};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const auto rect = RkCast<CDbPrimitiveRect>(OnlyElement(read));
    ASSERT_TRUE(rect);
    // The rectangle is kept as stored and its matrix apart from it: the left edge stays 1 and is
    // not the 2 x 1 + 5 = 7 that the matrix would make of it.
    const FRect r = rect->GetRect();
    EXPECT_EQ(r.left, 1.0f);
    EXPECT_EQ(r.top, 2.0f);
    EXPECT_EQ(r.right, 11.0f);
    EXPECT_EQ(r.bottom, 7.0f);
    EXPECT_EQ(rect->GetRoundness(), 0.25);
    CMatrix3x3 transform;
    rect->GetTransform(transform);
    EXPECT_EQ(transform.m00, 2.0);
    EXPECT_EQ(transform.m11, 1.0);
    EXPECT_EQ(transform.m20, 5.0);
    EXPECT_EQ(transform.m21, 6.0);
    EXPECT_EQ(rect->GetOpacity(), 128);
    EXPECT_EQ(rect->GetBlendMode(), 3);
    EXPECT_EQ(rect->GetStamp(), 77u);
    EXPECT_EQ(rect->GetRefPoint().x, 4.0f);
    EXPECT_EQ(rect->GetName(), Text(u"rect"));
    CDbPathAttributes attributes;
    rect->GetPathAttributes(attributes);
    EXPECT_EQ(attributes.fillColor, 0xFF00FF00u);
    EXPECT_TRUE(attributes.fillLook);
    // Handles are always set on a primitive read, zeros when not given.
    FPoint origin, first, second;
    EXPECT_TRUE(rect->GetFillHandles(origin, first, second));
}

TEST(Primitive, WithoutRectangleThePathFallsBackToItsContours) {
    FixturePath path;
    // A primitive without a rectangle is not an error; it yields no element, and the contours are
    // used. Four points mean the stored rectangle, where the placeholder would have five.
    path.primitive = FixturePrimitive{};
    path.bezier = {FixtureRectContour(0, 0, 3, 3)};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetContour(0)->GetPointCount(), 4);
}

TEST(Primitive, SkippedWholeWhereNotAllowed) {
    FixturePrimitive primitive;
    primitive.rect = FixtureRect{0, 1, 2, 11, 7};
    FixturePath path;
    path.primitive = primitive;
    path.name = u"on a path";
    CObjectStreamWriter out;
    std::vector<FixtureBytes> tiles;
    CVectorFixtureWriter(tiles).Path(out, path);
    // A marker written after the path block. If skipping the primitive consumed too little or too
    // much, the next tag read would not be this one.
    out.Int("ABCi", 1);
    CStreamUnderTest stream(out.Get(), EStreamForm::kRaw);
    stream.Open();
    ASSERT_EQ(stream.Reader().ReadTag(), MakeDbTag("PTHv"));
    // The argument false forbids primitives. The stored one is passed over, its path's other
    // values such as the name are still read, and with no contours left the placeholder results.
    const TRkPtr<CDbElement> element = stream.Reader().ReadPath(false);
    const auto result = RkCast<CDbPath>(element);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetName(), Text(u"on a path"));
    EXPECT_EQ(result->GetContour(0)->GetPointCount(), 5) << "the placeholder";
    EXPECT_EQ(stream.Reader().ReadTag(), MakeDbTag("ABCi")) << "the stream stays in step";
}

// A rectangle filled with a solid look paints exactly its pixels: every
// pixel centre inside (2, 2) .. (6, 6) red, the others untouched white.
TEST(PathRendering, FilledRedSquareOverWhite) {
    FixturePath path;
    FixtureFill fill;
    fill.ints = {{"FSXi", 0}};
    path.attributes->fill = fill;
    path.attributes->fillColor = 0xFFFF0000u;
    path.bezier = {FixtureRectContour(2, 2, 6, 6)};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    // The look is asserted together with the path because it is dereferenced below.
    ASSERT_TRUE(result && result->GetFillLook());
    const IRect area = {0, 0, 10, 10};
    TRkPtr<CDbImage> target = CDbImage::Create(area, 0xFFFFFFFF);
    result->GetFillLook()->Render(*result, result->GetFillColor(), *target, nullptr, nullptr, nullptr, nullptr, 1,
                                  nullptr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // Half-open on both axes: pixel 5 has its centre at 5.5 and is painted, pixel 6 has it
            // at 6.5 and is not.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            ASSERT_EQ(target->GetPixel(x, y), inside ? 0xFFFF0000u : 0xFFFFFFFFu) << x << ", " << y;
        }
}

// The read element renders itself the same way, through its own painting.
TEST(PathRendering, ReadSquareElementRendersItsPixels) {
    FixturePath path;
    path.attributes->fill = FixtureFill{};
    path.attributes->fillColor = 0xFFFF0000u;
    // Five wide and three high, and off the diagonal, so swapped axes or a mixed-up edge would
    // change the picture.
    path.bezier = {FixtureRectContour(2, 3, 7, 6)};
    CReadFile read = ReadPaths({path});
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = OnlyPath(read);
    ASSERT_TRUE(result);
    const IRect area = {0, 0, 10, 10};
    TRkPtr<CDbImage> target = CDbImage::Create(area, 0xFFFFFFFF);
    CRenderParams params(area, target, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    result->Render(params);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 6;
            ASSERT_EQ(target->GetPixel(x, y), inside ? 0xFFFF0000u : 0xFFFFFFFFu) << x << ", " << y;
        }
}

// Malformed path blocks, each as the only element of a document.
TEST(PathBlock, MalformedBlocksFailCleanly) {
    // Starts from a valid closed rectangle of four points and applies one change, so that the
    // change alone is what makes the block malformed. The next helper does the same for a single
    // point of the contour.
    const auto contourOf = [](std::function<void(FixtureBezierContour&)> change) {
        FixtureBezierContour contour = FixtureRectContour(0, 0, 4, 4);
        change(contour);
        FixturePath path;
        path.bezier = {contour};
        return path;
    };
    const auto withPoint = [](std::function<void(FixtureBezierPoint&)> change) {
        FixtureBezierContour contour = FixtureRectContour(0, 0, 4, 4);
        change(contour.points[1]);
        FixturePath path;
        path.bezier = {contour};
        return path;
    };
    // For blocks that the fixture structs cannot express, such as a wrong order of tags or a
    // missing coordinate, the items are written by hand into an otherwise valid path.
    const auto withItems = [](std::function<void(CObjectStreamWriter&)> items) {
        FixturePath path;
        path.extraItems = std::move(items);
        return path;
    };
    std::vector<std::pair<const char*, FixturePath>> cases;
    {
        FixturePath path;
        path.attributes.reset();
        cases.push_back({"no PATv", path});
        // Each omission starts from a fresh path; otherwise the earlier one would still be present
        // and could be the cause of the error.
        path = FixturePath{};
        path.stamp.reset();
        cases.push_back({"no RNDi", path});
        path = FixturePath{};
        path.attributes->fillColor.reset();
        cases.push_back({"PATv without FCLi", path});
    }
    cases.push_back({"PBPv count short", contourOf([](auto& c) { c.count = 5; })});
    cases.push_back({"PBPv count long", contourOf([](auto& c) { c.count = 2; })});
    cases.push_back({"PBPv without PPCi", contourOf([](auto& c) { c.omitCount = true; })});
    cases.push_back({"PBPv without ISCb", contourOf([](auto& c) { c.closed.reset(); })});
    cases.push_back({"PBPv count huge", contourOf([](auto& c) { c.count = 0x7FFFFFFF; })});
    // The last count, 5, agrees with the five points, so a reader that looked at the final value
    // alone would accept this. The first count, 1, has to be held against it.
    cases.push_back({"PBPv second count differs", withItems([](CObjectStreamWriter& out) {
                         out.Begin("PBLv").Begin("PBPv").Bool("ISCb", false).Int("PPCi", 1);
                         for (int i = 0; i < 5; ++i)
                             out.Begin("PBTv").Float("XLCf", i).Float("YLCf", 0).End();
                         out.Int("PPCi", 5).End().End();
                     })});
    // Here the count is right but comes too late: it must be known before the first point is read.
    cases.push_back({"PBTv before PPCi", withItems([](CObjectStreamWriter& out) {
                         out.Begin("PBLv").Begin("PBPv").Bool("ISCb", false);
                         for (int i = 0; i < 5; ++i)
                             out.Begin("PBTv").Float("XLCf", i).Float("YLCf", 0).End();
                         out.Int("PPCi", 5).End().End();
                     })});
    cases.push_back({"PBTv without YLCf", withItems([](CObjectStreamWriter& out) {
                         out.Begin("PBLv").Begin("PBPv").Bool("ISCb", false).Int("PPCi", 1);
                         out.Begin("PBTv").Float("XLCf", 1).End().End().End();
                     })});
    // 1e300 is a finite double but lies beyond the largest float, about 3.4e38. The same goes for
    // the handle at -1e39 below, so narrowing must be checked for handles as well as anchors.
    cases.push_back({"coordinate past float", withPoint([](auto& p) { p.x = 1e300; })});
    cases.push_back({"coordinate infinite", withItems([](CObjectStreamWriter& out) {
                         out.Begin("PBLv").Begin("PBPv").Bool("ISCb", false).Int("PPCi", 1);
                         out.Begin("PBTv").Text("XLCf", "inf").Float("YLCf", 0).End().End().End();
                     })});
    cases.push_back({"handle past float", withPoint([](auto& p) { p.successorY = -1e39; })});
    // Count and samples agree here, so it is the limit of 64 itself that refuses the block. The
    // next case keeps the count within the limit and lets the samples run past it.
    cases.push_back({"BZCi 65", withPoint([](auto& p) {
                         p.samples = std::vector<FixtureSample>(65);
                         p.sampleCount = 65;
                     })});
    cases.push_back({"BAZv past 64", withPoint([](auto& p) {
                         p.samples = std::vector<FixtureSample>(65);
                         p.sampleCount = 64;
                     })});
    cases.push_back({"BZCi mismatch", withPoint([](auto& p) {
                         p.samples = std::vector<FixtureSample>(3);
                         p.sampleCount = 2;
                     })});
    cases.push_back({"BZCi negative", withPoint([](auto& p) {
                         p.samples = std::vector<FixtureSample>{};
                         p.sampleCount = -1;
                     })});
    // No count is set by hand here; three is refused as a number of samples, where the seeded test
    // reads 1, 2, 4 and so on up to 64.
    cases.push_back({"three samples", withPoint([](auto& p) { p.samples = std::vector<FixtureSample>(3); })});
    // A segment inside a point follows the same count rule as a sampled contour of its own, and
    // its error fails the whole read.
    cases.push_back({"nested PPLv count", withPoint([](auto& p) {
                         FixtureSampledContour segment;
                         segment.count = 4;
                         segment.points = {Sampled(0, 0)};
                         p.segment = segment;
                     })});
    cases.push_back({"PPTv without XLCf", withItems([](CObjectStreamWriter& out) {
                         out.Begin("PCLv").Begin("PPLv").Begin("PPTv").Float("YLCf", 1).End().End().End();
                     })});
    cases.push_back({"PPLv without PPTv", withItems([](CObjectStreamWriter& out) {
                         out.Begin("PCLv").Begin("PPLv").Bool("ISCb", true).End().End();
                     })});
    {
        FixturePrimitive primitive;
        primitive.rect = FixtureRect{0, 1, 2, 11, std::nullopt};
        FixturePath path;
        path.primitive = primitive;
        cases.push_back({"RCTv without BOTf", path});
        // Each step repairs the fault of the case before it and brings in one new fault. The
        // primitive has to be assigned to the path again each time, since the path holds a copy.
        primitive.rect = FixtureRect{0, 1, 2, 11, 7};
        primitive.matrix.reset();
        path.primitive = primitive;
        cases.push_back({"PRIv without MTXv", path});
        // The first two rows are (1, 2) and (2, 4), so the determinant is 1 x 4 - 2 x 2 = 0 and
        // the matrix has no inverse.
        primitive.matrix = std::array<double, 9>{1, 2, 0, 2, 4, 0, 0, 0, 1};
        path.primitive = primitive;
        cases.push_back({"PRIv singular matrix", path});
        primitive.matrix = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
        primitive.withAttributes = false;
        path.primitive = primitive;
        cases.push_back({"PRIv without PATv", path});
    }
    for (const auto& [why, path] : cases) {
        SCOPED_TRACE(why);
        CReadFile read = ReadPaths({path});
        EXPECT_EQ(read.code, kDatabaseErrorCode);
        // A failed read must hand out no document at all, not one with the bad element left out.
        EXPECT_FALSE(read.document);
    }
}

// A document of every vector block, cut at each byte of its stream and with
// seeded byte changes: every read ends with a document or EDatabaseError.
TEST(PathBlock, CutAndMutatedStreamsFailCleanly) {
    FixturePath path;
    FixtureBrush brush;
    brush.ints = {{"BDIi", 4}, {"SPZi", 500}};
    path.attributes->brush = brush;
    FixtureFill fill;
    fill.ints = {{"FSXi", 2}};
    FixtureGradient gradient;
    gradient.first = FixtureStops{{{0xFF000000u, 0.0}, {0xFFFF0000u, 1.0}}, 2};
    fill.gradient = gradient;
    path.attributes->fill = fill;
    FixtureBezierPoint point = Anchor(3, 3);
    point.samples = std::vector<FixtureSample>{{std::string("1"), std::string("1"), 1}};
    FixtureSampledContour segment;
    segment.points = {Sampled(3, 3), Sampled(5, 5)};
    point.segment = segment;
    FixtureBezierContour contour = FixtureRectContour(0, 0, 8, 8);
    contour.points.push_back(point);
    FixtureSampledContour sampled;
    sampled.count = 2;
    sampled.points = {Sampled(1, 1), Sampled(2, 2)};
    path.sampled = {sampled};
    path.bezier = {contour};
    FixturePrimitive primitive;
    primitive.rect = FixtureRect{0.5, 0, 0, 4, 4};
    path.primitive = primitive;
    const FixtureDocument document = DocumentOf({FixtureElement::Path(path)});
    CLayeredDocumentWriter writer;
    const std::vector<uint8_t> stream = writer.Stream(document);
    // Packs the given bytes into a one-pixel PNG in private chunks. The bytes are damaged before
    // they are compressed, so the damage is met by the reader of the stream and not by the
    // decompression. The lambda refers to the writer for its tiles, so the writer must outlive it.
    const auto fileOf = [&](const std::vector<uint8_t>& bytes) {
        CPngFixtureWriter png = CPngFixtureWriter::Rgba(1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        png.chunksBefore.push_back({"vkBF", CPngFixtureWriter::HeaderRecord()});
        for (const auto& tile : writer.Tiles())
            png.chunksBefore.push_back({"vkBT", tile});
        png.chunksBefore.push_back({"vkBS", CPngFixtureWriter::Deflate(bytes)});
        return png.Write();
    };
    // The undamaged stream must read well first; otherwise the failures expected below would prove
    // nothing.
    ASSERT_EQ(CReadFile(fileOf(stream)).code, 0u);
    // Tries each proper prefix, from the empty stream to one byte short of the whole. None may
    // pass for a complete document.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        CReadFile read(fileOf(std::vector<uint8_t>(stream.begin(), stream.begin() + std::ptrdiff_t(cut))));
        ASSERT_EQ(read.code, kDatabaseErrorCode) << "cut at " << cut;
    }
    std::mt19937 random(53);
    // An array and not a pointer, so the zero byte inside counts as one of the choices. The size
    // less one leaves out just the terminator at the end. The other characters are likely to hit
    // braces, digits and tag letters.
    const char kBytes[] = "{}0123456789abcdef-.xPTBv\x00\xff";
    for (int round = 0; round < 400; ++round) {
        // Starts again from the undamaged stream, so damage does not pile up over the rounds.
        std::vector<uint8_t> bytes = stream;
        for (int change = 0; change < 3; ++change)
            bytes[random() % bytes.size()] = uint8_t(kBytes[random() % (sizeof kBytes - 1)]);
        CReadFile read(fileOf(bytes));
        // Success is allowed here, unlike for the cuts: a change may write the byte that was
        // already there or give another valid value.
        ASSERT_TRUE(read.code == 0u || read.code == kDatabaseErrorCode) << std::hex << read.code;
        ASSERT_EQ(read.code == 0u, read.document != nullptr);
    }
}

}  // namespace
