#include "geometry/path_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/path_arena.h"
#include "geometry/path_test_support.h"

using namespace UPathEngine;

namespace {

using PathHandles = PathEngineTest;

TEST_F(PathHandles, SegmentWithoutContourRaisesBadPath) {
    EnginePath* path = NewPath();
    EXPECT_EQ(CodeOf([&] { LineTo(path, 1, 1); }), kErrBadPath);
    EXPECT_EQ(CodeOf([&] { CurveTo(path, 1, 1, 2, 2, 3, 3); }), kErrBadPath);
    EXPECT_EQ(path->contourCount, 0);
}

TEST_F(PathHandles, DeadHandlesRaiseBadPath) {
    EnginePath* disposed = NewPath();
    NewPath();  // keeps the arena block of `disposed` from being the top
    DisposePath(disposed);
    EXPECT_EQ(CodeOf([&] { MoveTo(disposed, 0, 0); }), kErrBadPath);
    EXPECT_EQ(CodeOf([&] { DisposePath(disposed); }), kErrBadPath);

    EnginePath* beforeReset = NewPath();
    DisposeAll();
    EXPECT_EQ(GetArenaCount(), 0);
    EXPECT_EQ(CodeOf([&] { ClosePath(beforeReset); }), kErrBadPath);
    EXPECT_EQ(CodeOf([&] { DisposePath(beforeReset); }), kErrBadPath);

    EnginePath fake = {};
    fake.magic = kPathMagic;
    EXPECT_EQ(CodeOf([&] { GetUserValue(&fake); }), kErrBadPath);
    EXPECT_EQ(CodeOf([] { MoveTo(nullptr, 0, 0); }), kErrBadPath);
    EXPECT_EQ(CodeOf([] { DisposePath(nullptr); }), 0u);
}

TEST_F(PathHandles, LivePathListFollowsCreationAndDisposal) {
    EnginePath* a = NewPath();
    EnginePath* b = NewPath();
    EnginePath* c = NewPath();
    EXPECT_EQ(GetLivePaths(), c);
    DisposePath(b);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->previous, c);
    DisposePath(c);
    EXPECT_EQ(GetLivePaths(), a);
    EXPECT_EQ(a->previous, nullptr);
    DisposePath(a);
    EXPECT_EQ(GetLivePaths(), nullptr);
}

using PathBuilding = PathEngineTest;

TEST_F(PathBuilding, NewPathStartsEmpty) {
    EnginePath* path = NewPath();
    FPoint minimum, maximum;
    GetBounds(path, minimum, maximum);
    EXPECT_EQ(minimum.x, 1e20f);
    EXPECT_EQ(minimum.y, 1e20f);
    EXPECT_EQ(maximum.x, -1e20f);
    EXPECT_EQ(maximum.y, -1e20f);
    EXPECT_EQ(path->fillRule, 1);
    EXPECT_EQ(path->normalised, 0);
    EXPECT_EQ(GetUserValue(path), 0);
    EXPECT_EQ(EnumerationText(path), "");
}

TEST_F(PathBuilding, SecondMoveToMovesTheEmptyStart) {
    EnginePath* path = NewPath();
    MoveTo(path, -5, 7);
    MoveTo(path, 2, 3);
    EXPECT_EQ(path->contourCount, 1);
    EXPECT_EQ(path->headContour->firstSegment->end.x, 2);
    EXPECT_EQ(path->headContour->bounds.minX, 2);
    EXPECT_EQ(path->headContour->bounds.maxY, 3);
    FPoint minimum, maximum;
    GetBounds(path, minimum, maximum);
    EXPECT_EQ(minimum.x, -5);
    EXPECT_EQ(minimum.y, 3);
    EXPECT_EQ(maximum.x, 2);
    EXPECT_EQ(maximum.y, 7);
}

TEST_F(PathBuilding, ClosingAnEmptyContourRemovesItButKeepsTheBounds) {
    EnginePath* path = NewPath();
    MoveTo(path, 4, 9);
    ClosePath(path);
    EXPECT_EQ(path->contourCount, 0);
    EXPECT_EQ(path->headContour, nullptr);
    FPoint minimum, maximum;
    GetBounds(path, minimum, maximum);
    EXPECT_EQ(minimum.x, 4);
    EXPECT_EQ(maximum.y, 9);
    ClosePath(path);  // nothing left to close
    EXPECT_EQ(EnumerationText(path), "");
}

TEST_F(PathBuilding, BoundsHoldTheControlPolygon) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    CurveTo(path, 5, -10, 15, -10, 20, 0);  // the arch itself peaks at y = -7.5
    FPoint minimum, maximum;
    GetBounds(path, minimum, maximum);
    EXPECT_EQ(minimum.x, 0);
    EXPECT_EQ(minimum.y, -10);
    EXPECT_EQ(maximum.x, 20);
    EXPECT_EQ(maximum.y, 0);
    EXPECT_EQ(path->headContour->bounds.minY, -10);
}

// The contour's segments as cubics, from its start.
std::vector<EngineCubic> StoredCubics(const EngineContour& contour) {
    std::vector<EngineCubic> out;
    FPoint before = contour.firstSegment->end;
    for (const EngineSegment* s = contour.firstSegment->next; s != nullptr; before = s->end, s = s->next)
        out.push_back({before, s->control1, s->control2, s->end});
    return out;
}

// A cubic taken backward is stored as its forward append stores it, piece
// for piece, reversed: the faces on the two sides of an edge must hold the
// same pieces. The loop test alone answers differently for each direction
// of the first two (split one way only) and splits the third both ways, at
// parameters whose sum is not exactly 1.
TEST_F(PathBuilding, ReversedAppendStoresTheForwardPiecesReversed) {
    constexpr struct {
        EngineCubic cubic;
        const char* why;
    } kCases[] = {
        {{{-3.0f, 3.75f}, {-13.378852f, -17.358078f}, {-13.374569f, -17.362318f}, {-13.382812f, -17.335938f}},
         "both controls near the end: whole forward"},
        {{{0, 0}, {7, 13}, {-2, 9}, {11, 2}}, "a loop split only backward"},
        {{{0, 0}, {12, 9}, {-1, 10}, {9, 1}}, "a loop split off its middle both ways"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const EngineCubic& cubic = c.cubic;
        EnginePath* forward = NewPath();
        MoveTo(forward, cubic.p0.x, cubic.p0.y);
        CurveTo(forward, cubic.c1.x, cubic.c1.y, cubic.c2.x, cubic.c2.y, cubic.p3.x, cubic.p3.y);
        EnginePath* backward = NewPath();
        MoveTo(backward, cubic.p3.x, cubic.p3.y);
        AppendReversedCurve(*backward, cubic);
        const std::vector<EngineCubic> ahead = StoredCubics(*forward->headContour);
        const std::vector<EngineCubic> back = StoredCubics(*backward->headContour);
        EXPECT_EQ(back.size(), ahead.size());
        if (back.size() != ahead.size())
            continue;
        for (size_t k = 0; k < back.size(); ++k) {
            const EngineCubic& a = ahead[ahead.size() - 1 - k];
            const EngineCubic& b = back[k];
            EXPECT_TRUE(IsSamePoint(b.p0, a.p3) && IsSamePoint(b.c1, a.c2) && IsSamePoint(b.c2, a.c1) &&
                        IsSamePoint(b.p3, a.p0))
                << "piece " << k;
        }
    }
}

TEST_F(PathBuilding, ToleranceIsStoredAsMagnitude) {
    EnginePath* path = NewPath();
    SetTolerance(path, -2.5f);
    EXPECT_EQ(path->tolerance, 2.5f);
    MoveTo(path, 0, 0);
    LineTo(path, 10, 0);
    EXPECT_EQ(path->headContour->lastSegment->tolerance, 2.5f);
    SetTolerance(path, 1.0f);
    EXPECT_EQ(path->tolerance, 1.0f);
}

TEST_F(PathBuilding, FillRuleAndUserValueAreStored) {
    EnginePath* path = NewPath();
    SetFillRule(path, 0);
    SetUserValue(path, -77);
    EXPECT_EQ(path->fillRule, 0);
    EXPECT_EQ(GetUserValue(path), -77);
}

using PathEnumeration = PathEngineTest;

struct EnumerationCase {
    const char* why;
    void (*build)(EnginePath*);
    const char* want;
};

const EnumerationCase kEnumerationCases[] = {
    {"triangle closed by the close-path",
     [](EnginePath* p) {
         MoveTo(p, 0, 0);
         LineTo(p, 10, 0);
         LineTo(p, 10, 10);
         ClosePath(p);
     },
     "M0,0 L10,0 L10,10 L0,0 Z"},
    {"triangle ending on its start: the close adds nothing",
     [](EnginePath* p) {
         MoveTo(p, 0, 0);
         LineTo(p, 10, 0);
         LineTo(p, 10, 10);
         LineTo(p, 0, 0);
         ClosePath(p);
     },
     "M0,0 L10,0 L10,10 L0,0 Z"},
    {"an open contour ending near its start reports no close",
     [](EnginePath* p) {
         MoveTo(p, 0, 0);
         LineTo(p, 10, 0);
         LineTo(p, 10, 10);
         LineTo(p, 0, 0.5f);
     },
     "M0,0 L10,0 L10,10 L0,0.5"},
    {"contours come newest first",
     [](EnginePath* p) {
         MoveTo(p, 0, 0);
         LineTo(p, 1, 0);
         LineTo(p, 1, 1);
         ClosePath(p);
         MoveTo(p, 5, 5);
         LineTo(p, 6, 5);
         LineTo(p, 6, 6);
         ClosePath(p);
     },
     "M5,5 L6,5 L6,6 L5,5 Z M0,0 L1,0 L1,1 L0,0 Z"},
    {"a curve whose controls sit on its end is a line",
     [](EnginePath* p) {
         MoveTo(p, 0, 0);
         CurveTo(p, 3, 4, 3, 4, 3, 4);
     },
     "M0,0 L3,4"},
    {"a curve whose first control sits on its start is a line",
     [](EnginePath* p) {
         MoveTo(p, 0, 0);
         CurveTo(p, 0, 0, 3, 4, 3, 4);
     },
     "M0,0 L3,4"},
    {"a true curve",
     [](EnginePath* p) {
         MoveTo(p, 0, 0);
         CurveTo(p, 5, -10, 15, -10, 20, 0);
     },
     "M0,0 C5,-10,15,-10,20,0"},
};

TEST_F(PathEnumeration, ReportsContoursAndSegments) {
    for (const auto& c : kEnumerationCases) {
        SCOPED_TRACE(c.why);
        EnginePath* path = NewPath();
        c.build(path);
        EXPECT_EQ(EnumerationText(path), c.want);
        DisposePath(path);
    }
}

TEST_F(PathEnumeration, LinesGoToCurveToWithoutALineCallback) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    LineTo(path, 3, 4);
    int curves = 0;
    EnumerateCallbacks callbacks;
    callbacks.curveTo = [](float c1x, float c1y, float, float, float x, float y, void* data) {
        EXPECT_EQ(c1x, 3);
        EXPECT_EQ(c1y, 4);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, 4);
        ++*static_cast<int*>(data);
    };
    Enumerate(path, callbacks, &curves);
    EXPECT_EQ(curves, 1);
}

TEST_F(PathEnumeration, NewSubPathWhereTheGroupChanges) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {1, 0}, {1, 1}});
    AddPolygon(path, {{5, 5}, {6, 5}, {6, 6}});
    AddPolygon(path, {{9, 9}, {8, 9}, {8, 8}});
    // Groups as a rebuild leaves them, newest contour first: 1, 1, 2.
    path->headContour->group = 1;
    path->headContour->next->group = 1;
    path->headContour->next->next->group = 2;
    EXPECT_EQ(EnumerationText(path),
              "M9,9 L8,9 L8,8 L9,9 Z M5,5 L6,5 L6,6 L5,5 Z N M0,0 L1,0 L1,1 L0,0 Z");
}

using PathCopy = PathEngineTest;

TEST_F(PathCopy, CopyListsContoursInCreationOrder) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{0, 0}, {1, 0}, {1, 1}});
    AddPolygon(path, {{5, 5}, {6, 5}, {6, 6}});
    EnginePath* copy = CopyPath(path);
    EXPECT_EQ(EnumerationText(copy), "M0,0 L1,0 L1,1 L0,0 Z M5,5 L6,5 L6,6 L5,5 Z");
    EXPECT_EQ(copy->contourCount, 2);
    EXPECT_EQ(EnumerationText(path), "M5,5 L6,5 L6,6 L5,5 Z M0,0 L1,0 L1,1 L0,0 Z");
}

TEST_F(PathCopy, CopyKeepsValuesAndSegmentTolerances) {
    EnginePath* path = NewPath();
    SetUserValue(path, 42);
    SetFillRule(path, 0);
    SetTolerance(path, 0.5f);
    MoveTo(path, 0, 0);
    SetTolerance(path, 2.0f);
    LineTo(path, 10, 0);
    SetTolerance(path, 3.0f);
    EnginePath* copy = CopyPath(path);
    EXPECT_EQ(GetUserValue(copy), 42);
    // An even-odd path copied as non-zero would cover its holes.
    EXPECT_EQ(copy->fillRule, 0);
    EXPECT_EQ(copy->normalised, 0);
    EXPECT_EQ(copy->tolerance, 3.0f);
    const EngineContour* contour = copy->headContour;
    EXPECT_EQ(contour->firstSegment->tolerance, 0.5f);
    EXPECT_EQ(contour->lastSegment->tolerance, 2.0f);
    FPoint minimum, maximum;
    GetBounds(copy, minimum, maximum);
    EXPECT_EQ(maximum.x, 10);
}

// NaN and infinite coordinates never reach the rebuild: each segment call
// refuses them with EBadParam and leaves the path as it was.
TEST_F(PathHandles, NonFiniteCoordinatesAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    constexpr uint32_t kBadParam = 0x80040001;
    EnginePath* path = NewPath();
    EXPECT_EQ(CodeOf([&] { MoveTo(path, nan, 0); }), kBadParam);
    EXPECT_EQ(path->contourCount, 0);
    MoveTo(path, 0, 0);
    LineTo(path, 10, 0);
    const struct {
        float c1x, c1y, c2x, c2y, x, y;
        const char* why;
    } kCases[] = {
        {5, 5, 5, 5, nan, 5, "NaN end"},
        {inf, 5, 5, 5, 5, 5, "infinite first control"},
        {5, 5, 5, -inf, 5, 5, "negative infinite second control"},
        {inf, 5, inf, 5, inf, 5, "a line to an infinite end"},
        {nan, 5, nan, 5, nan, 5, "a line to a NaN end"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CodeOf([&] { CurveTo(path, c.c1x, c.c1y, c.c2x, c.c2y, c.x, c.y); }), kBadParam);
        EXPECT_EQ(path->headContour->segmentCount, 2);
    }
    EXPECT_EQ(CodeOf([&] { LineTo(path, 0, inf); }), kBadParam);
    EXPECT_EQ(CodeOf([&] { MoveTo(path, 0, -inf); }), kBadParam);
    EXPECT_EQ(EnumerationText(path), "M0,0 L10,0");
    EXPECT_EQ(path->bounds.maxX, 10);
    EXPECT_EQ(path->bounds.maxY, 0);
}

// LineTo stores what CurveTo stores with both controls on the end: seeded
// runs of steps at every magnitude, many within the dot tolerance, some
// back onto the start, zeros of either sign, and non-finite ends; the
// stored records, bounds and error codes of both paths agree bit for bit.
// Every stored value of a path, bit for bit: the bounds, and per contour
// its count, bounds and records.
std::vector<uint32_t> RecordBits(const EnginePath* path) {
    std::vector<uint32_t> bits;
    auto add = [&](float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        bits.push_back(u);
    };
    for (const float v : {path->bounds.minX, path->bounds.minY, path->bounds.maxX, path->bounds.maxY})
        add(v);
    for (const EngineContour* c = path->headContour; c != nullptr; c = c->next) {
        bits.push_back(uint32_t(c->segmentCount));
        for (const float v : {c->bounds.minX, c->bounds.minY, c->bounds.maxX, c->bounds.maxY})
            add(v);
        for (const EngineSegment* s = c->firstSegment; s != nullptr; s = s->next)
            for (const float v : {s->control1.x, s->control1.y, s->control2.x, s->control2.y, s->end.x, s->end.y,
                                  s->tolerance})
                add(v);
    }
    return bits;
}

TEST_F(PathHandles, LineToStoresWhatCurveToStores) {
    std::mt19937 random(3989);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bitsOf = RecordBits;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        SetDegenerateSegmentRules(round % 5 != 0);
        EnginePath* byLine = NewPath();
        EnginePath* byCurve = NewPath();
        const float scale = std::pow(10.0f, float(round % 6) - 1);
        FPoint at = {unit(random) * 60000, unit(random) * 60000};
        const FPoint start = at;
        for (EnginePath* path : {byLine, byCurve}) {
            SetTolerance(path, float(round % 3));
            MoveTo(path, start.x, start.y);
        }
        for (int step = 0; step < 60; ++step) {
            switch (random() % 8) {
            case 0: at = start; break;
            case 1: at = {at.x + unit(random) * 0.006f, at.y + unit(random) * 0.006f}; break;
            case 2: at = {at.x == 0.0f ? -0.0f : 0.0f, at.y}; break;
            case 3:
                if (random() % 4 == 0)
                    at = {random() % 2 != 0 ? inf : nan, at.y};
                break;
            default: at = {at.x + unit(random) * scale, at.y + unit(random) * scale}; break;
            }
            const uint32_t lineCode = CodeOf([&] { LineTo(byLine, at.x, at.y); });
            const uint32_t curveCode = CodeOf([&] { CurveTo(byCurve, at.x, at.y, at.x, at.y, at.x, at.y); });
            ASSERT_EQ(lineCode, curveCode) << step;
            if (!std::isfinite(at.x))
                at = start;
        }
        ASSERT_EQ(bitsOf(byLine), bitsOf(byCurve));
        DisposeAll();
    }
}

// A line's controls are stored as given: -0 equals 0 for the line test
// but keeps its sign bit.
TEST_F(PathHandles, LineControlsKeepTheirBits) {
    EnginePath* path = NewPath();
    MoveTo(path, 5, 5);
    CurveTo(path, -0.0f, 0.0f, 0.0f, -0.0f, 0.0f, 0.0f);
    const EngineSegment& line = *path->headContour->lastSegment;
    ASSERT_EQ(path->headContour->segmentCount, 2);
    EXPECT_TRUE(std::signbit(line.control1.x));
    EXPECT_FALSE(std::signbit(line.control2.x));
    EXPECT_TRUE(std::signbit(line.control2.y));
    EXPECT_FALSE(std::signbit(line.end.y));
}

// A handle checked last is known live only until its path is disposed:
// afterwards every call refuses it, as it refuses a handle looked up in
// the arenas, with the reuse on and off.
TEST_F(PathHandles, HandlesCheckedLastAreRefusedOnceDisposed) {
    for (const bool reuse : {true, false}) {
        for (const bool all : {false, true}) {
            SCOPED_TRACE(testing::Message() << (reuse ? "reuse" : "lookup") << (all ? ", DisposeAll" : ", DisposePath"));
            SetCheckedPathReuse(reuse);
            EnginePath* other = NewPath();
            EnginePath* path = NewPath();
            NewPath();  // keeps the block of `path` from being the top
            MoveTo(path, 0, 0);
            LineTo(path, 1, 0);  // the last handle checked
            if (all)
                DisposeAll();
            else
                DisposePath(path);
            EXPECT_EQ(CodeOf([&] { LineTo(path, 2, 0); }), kErrBadPath);
            EXPECT_EQ(CodeOf([&] { GetUserValue(path); }), kErrBadPath);
            EXPECT_EQ(CodeOf([&] { DisposePath(path); }), kErrBadPath);
            // The other path stays usable unless everything went.
            EXPECT_EQ(CodeOf([&] { MoveTo(other, 3, 3); }), all ? kErrBadPath : 0u);
            DisposeAll();
        }
    }
}

using SegmentBatches = PathEngineTest;

// Records taken from a batch store what the appends store one block each,
// and disposing the path gives back every byte however the contour's
// records came: all from the batch, some past its count, a batch nothing
// was taken from, a start record moved by a second move-to so that one
// contour holds two batches' records, a segment the drop rule takes, a
// curve split where it may loop (its second half a record of its own).
TEST_F(SegmentBatches, RecordsGoBackWithTheirContour) {
    const struct {
        int batchSize;
        bool secondMove;  // a second move-to onto the lone start, from another batch
        bool dropped;     // a line onto the last end, which the drop rule takes
        bool loop;        // a curve that crosses itself
        const char* why;
    } kCases[] = {{8, false, false, false, "room for every record"},
                  {3, false, false, false, "records past the batch's count"},
                  {0, false, false, false, "an empty batch"},
                  {8, true, false, false, "the start moved from another batch"},
                  {8, false, true, false, "a dropped segment"},
                  {8, false, false, true, "a looping curve split in two"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        const int64_t before = BytesInUse();
        EnginePath* byBatch = NewPath();
        EnginePath* plain = NewPath();
        auto draw = [&](auto&& moveTo, auto&& curveTo) {
            moveTo(0.0f, 0.0f);
            if (c.secondMove)
                moveTo(1.0f, 1.0f);
            curveTo(10.0f, 1.0f, 10.0f, 1.0f, 10.0f, 1.0f);
            if (c.dropped)
                curveTo(10.0f, 1.0f, 10.0f, 1.0f, 10.0f, 1.0f);
            if (c.loop)
                curveTo(30.0f, 20.0f, 0.0f, 20.0f, 20.0f, 0.0f);
            curveTo(12.0f, 9.0f, 8.0f, 9.0f, 5.0f, 9.0f);
            curveTo(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        };
        {
            CSegmentBatch first(c.batchSize);
            CSegmentBatch second(c.batchSize);
            bool moved = false;
            draw(
                [&](float x, float y) { MoveTo(*byBatch, x, y, moved ? second : first), moved = true; },
                [&](float c1x, float c1y, float c2x, float c2y, float x, float y) {
                    AppendCurve(*byBatch, c1x, c1y, c2x, c2y, x, y, c.secondMove ? second : first);
                });
        }
        draw([&](float x, float y) { MoveTo(plain, x, y); },
             [&](float c1x, float c1y, float c2x, float c2y, float x, float y) { CurveTo(plain, c1x, c1y, c2x, c2y, x, y); });
        ASSERT_EQ(EnumerationText(byBatch), EnumerationText(plain));
        ASSERT_EQ(byBatch->headContour->segmentCount, plain->headContour->segmentCount);
        EXPECT_EQ(std::memcmp(&byBatch->bounds, &plain->bounds, sizeof(EngineBounds)), 0);
        DisposePath(plain);
        DisposePath(byBatch);
        EXPECT_EQ(BytesInUse(), before);
        DisposeAll();
    }
}

// An abort at the contour record's allocation, after the start came from
// the batch, leaves nothing behind: the start goes back to the batch and
// the batch's block with it.
TEST_F(SegmentBatches, AbortedMoveToKeepsNothing) {
    EnginePath* path = NewPath();
    const int64_t before = BytesInUse();
    static int polls = 0;
    polls = 0;
    SetAbortHook([] { return ++polls == 2; });  // the batch's block, then the contour's record
    EXPECT_EQ(CodeOf([&] {
                  CSegmentBatch batch(2);  // its block ends after the second record
                  MoveTo(*path, 0, 0, batch);
              }),
              kErrAborted);
    SetAbortHook(nullptr);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(path->headContour, nullptr);
    EXPECT_EQ(BytesInUse(), before);
}

using AppendChunks = PathEngineTest;

// The public appends take a long contour's records in chunks: what they
// store and raise is what records one block each give, bit for bit, for
// lines and curves (some looping, so that a split's own record comes last
// and the chunk's rest is left), segments the drop rule takes, second
// move-tos, tolerances, two paths drawn in turns and copies; disposing
// gives back every byte.
TEST_F(AppendChunks, StoreWhatRecordsOneBlockEachStore) {
    std::mt19937 random(3917);
    std::uniform_real_distribution<float> unit(-1, 1);
    int64_t chunked = 0;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        const float scale = std::pow(10.0f, float(round % 5) - 1);
        const float centre = round % 4 == 3 ? 60000.0f : 0.0f;
        const uint32_t seed = uint32_t(random());
        SetDegenerateSegmentRules(round % 7 != 3);
        std::vector<uint32_t> bits[2];
        std::string text[2];
        for (int pass = 0; pass < 2; ++pass) {
            SetAppendChunks(pass == 0);
            const int64_t chunksBefore = AppendChunksTaken();
            const int64_t before = BytesInUse();
            std::mt19937 steps(seed);
            EnginePath* paths[2] = {NewPath(), NewPath()};
            FPoint at[2] = {{centre, 0}, {centre, 0}};
            for (int step = 0; step < 400; ++step) {
                const int which = round % 2 == 0 ? 0 : int(steps() % 2);
                EnginePath* path = paths[which];
                FPoint& p = at[which];
                const uint32_t kind = steps() % 40;
                const FPoint next = {p.x + unit(steps) * scale, p.y + unit(steps) * scale};
                if (path->headContour == nullptr || kind == 0) {
                    p = next;
                    MoveTo(path, p.x, p.y);
                } else if (kind == 1) {
                    ClosePath(path);
                } else if (kind == 2) {
                    SetTolerance(path, float(steps() % 3));
                } else if (kind < 6) {
                    // Onto the last end or within the drop distance of it.
                    const float nudge = kind == 3 ? 0.0f : 0.003f * unit(steps);
                    LineTo(path, p.x + nudge, p.y);
                } else if (kind < 9) {
                    // A curve that crosses itself: stored as two records.
                    const FPoint end = {p.x + scale, p.y};
                    CurveTo(path, p.x + 1.5f * scale, p.y + scale, p.x, p.y + scale, end.x, end.y);
                    p = end;
                } else if (kind < 12) {
                    CurveTo(path, p.x + unit(steps) * scale, p.y + scale, next.x + unit(steps) * scale, next.y,
                            next.x, next.y);
                    p = next;
                } else {
                    LineTo(path, next.x, next.y);
                    p = next;
                }
            }
            EnginePath* copy = CopyPath(paths[1]);
            for (EnginePath* path : {paths[0], paths[1], copy}) {
                const std::vector<uint32_t> of = RecordBits(path);
                bits[pass].insert(bits[pass].end(), of.begin(), of.end());
                text[pass] += EnumerationText(path) + "|";
                DisposePath(path);
            }
            EXPECT_EQ(BytesInUse(), before);
            if (pass == 0)
                chunked += AppendChunksTaken() - chunksBefore;
            else
                EXPECT_EQ(AppendChunksTaken(), chunksBefore);
            DisposeAll();
        }
        SetAppendChunks(true);
        SetDegenerateSegmentRules(true);
        ASSERT_EQ(text[0], text[1]);
        ASSERT_EQ(bits[0], bits[1]);
    }
    EXPECT_GT(chunked, 1000);
}

// A contour of a move-to and 100 lines: the start and the next seven
// records one block each; then a chunk of 8 records (indexes 8 to 15),
// seven of 12 (16 to 99) and one more for the 101st record: 8 + 9 segment
// blocks, with the contour's and the path's 19 blocks, against 103 one
// block each. Disposing frees them all, and the same path again takes the
// same blocks and nothing from the top.
TEST_F(AppendChunks, LongContourTakesFewBlocks) {
    for (const bool chunks : {true, false}) {
        SCOPED_TRACE(chunks ? "chunks" : "one block each");
        SetAppendChunks(chunks);
        auto draw = [] {
            EnginePath* path = NewPath();
            MoveTo(path, 0, 0);
            for (int i = 1; i <= 100; ++i)
                LineTo(path, float(i), float(i % 3));
            return path;
        };
        const int64_t chunksBefore = AppendChunksTaken();
        EnginePath* path = draw();
        EXPECT_EQ(AppendChunksTaken() - chunksBefore, chunks ? 9 : 0);
        EXPECT_EQ(path->headContour->segmentCount, 101);
        const int32_t used = GetArenaInfo(0).used;
        DisposePath(path);
        EXPECT_EQ(GetArenaInfo(0).freeBlocks, chunks ? 19 : 103);
        EXPECT_EQ(GetArenaInfo(0).freeBytes, used);
        path = draw();
        EXPECT_EQ(GetArenaInfo(0).freeBlocks, 0);
        EXPECT_EQ(GetArenaInfo(0).used, used);
        DisposeAll();
    }
}

// A reversed contour keeps no chunk's rest: appends after it store the
// points in the order drawn (the reversed ones, then the new ones), and
// none overwrites a record in use.
TEST_F(AppendChunks, AppendAfterReversalKeepsEveryRecord) {
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    for (int i = 1; i <= 20; ++i)
        LineTo(path, float(i), float(i * i));
    ASSERT_GT(path->headContour->spareRecords, 0);
    ReverseContour(*path->headContour);
    for (int i = 1; i <= 20; ++i)
        LineTo(path, float(-i), 0);
    std::string expected = "M20,400";
    for (int i = 19; i >= 0; --i)
        expected += " L" + std::to_string(i) + "," + std::to_string(i * i);
    for (int i = 1; i <= 20; ++i)
        expected += " L" + std::to_string(-i) + ",0";
    EXPECT_EQ(EnumerationText(path), expected);
    EXPECT_EQ(path->headContour->segmentCount, 41);
}

// Records a batch appends to a contour holding a chunk's rest come last:
// the appends after them take new records, none inside the batch's block.
TEST_F(AppendChunks, AppendAfterABatchKeepsEveryRecord) {
    const int64_t empty = BytesInUse();
    EnginePath* path = NewPath();
    MoveTo(path, 0, 0);
    std::string expected = "M0,0";
    for (int i = 1; i <= 10; ++i) {
        LineTo(path, float(i), 1);
        expected += " L" + std::to_string(i) + ",1";
    }
    ASSERT_GT(path->headContour->spareRecords, 0);
    {
        CSegmentBatch batch(2);  // its block ends after the second record
        for (int i = 1; i <= 2; ++i) {
            AppendCurve(*path, 10, float(10 * i), 10, float(10 * i), 10, float(10 * i), batch);
            expected += " L10," + std::to_string(10 * i);
        }
    }
    for (int i = 1; i <= 6; ++i) {
        LineTo(path, float(-i), 5);
        expected += " L" + std::to_string(-i) + ",5";
    }
    EXPECT_EQ(EnumerationText(path), expected);
    EXPECT_EQ(path->headContour->segmentCount, 19);
    DisposePath(path);
    EXPECT_EQ(BytesInUse(), empty);
}

}  // namespace
