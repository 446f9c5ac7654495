/*
 * Checks the conversions between CContourList and the engine's paths: a list turned into an engine
 * path, its outline reported through plain callbacks, an engine path appended to a list, and
 * overlaps removed. The tests build a list with ListOf, run one conversion and compare either a
 * short text such as "M0,0 L10,0 Z" or contour and point counts. The callbacks share one HostLog
 * through their void pointer, so its text records the order of the calls. Several tests end by
 * expecting GetLivePaths to be null, so a conversion must not leave an engine path behind.
 */
#include "geometry/path_bridges.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "geometry/apu_path.h"
#include "geometry/baz_info.h"
#include "geometry/contour_list.h"
#include "geometry/path_engine.h"
#include "geometry/path_test_support.h"

using namespace UPathEngine;

namespace {

constexpr uint32_t kOutOfMem = 0x80040002;

// The first point of a contour starts it and the others extend it; `close` applies to each contour
// alike. An empty outer list gives a list without contours, and ClosePath is then not called even
// when `close` is true.
TRkPtr<CContourList> ListOf(std::initializer_list<std::initializer_list<PointXY>> contours, bool close,
                            uint32_t stamp = 7) {
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(&stamp);
    for (const auto& contour : contours) {
        bool first = true;
        for (const PointXY& p : contour) {
            if (first)
                list->MoveTo({p.x, p.y});
            else
                list->LineTo({p.x, p.y});
            first = false;
        }
        if (close)
            list->ClosePath();
    }
    return list;
}

using PathBridges = PathEngineTest;

TEST_F(PathBridges, MakeApuPathClosesEveryContourButALoneOpenOne) {
    const struct {
        std::initializer_list<std::initializer_list<PointXY>> contours;
        bool closeAll;
        const char* want;
        const char* why;
    } kCases[] = {
        {{{{0, 0}, {10, 0}, {10, 10}}}, false, "M0,0 L10,0 L10,10", "one open contour stays open"},
        {{{{0, 0}, {10, 0}, {10, 10}}}, true, "M0,0 L10,0 L10,10 L0,0 Z", "closed when asked"},
        {{{{0, 0}, {10, 0}, {10, 10}}, {{20, 0}, {30, 0}, {30, 10}}},
         false,
         "M20,0 L30,0 L30,10 L20,0 Z M0,0 L10,0 L10,10 L0,0 Z",
         "two open contours are both closed, the newest first"},
        {{{{5, 5}}}, true, "", "a one-point contour gives nothing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        // The list is built open, so any closing in the text comes from MakeApuPath: for (0,0)
        // (10,0) (10,10) that is the added L0,0 and the Z.
        TRkPtr<CContourList> list = ListOf(c.contours, false);
        TRkPtr<CApuPath> holder = list->MakeApuPath(c.closeAll);
        EXPECT_EQ(EnumerationText(holder->GetPath()), c.want);
        EXPECT_EQ(holder->GetPath()->fillRule, 0);
    }
}

struct HostLog {
    std::string text;
    bool throwOnLine = false;
};

// "M0,0": the tag and the point as whole numbers.
void Append(HostLog& log, char tag, const FPoint* p) {
    // With 32-bit ints the longest item takes 26 bytes: a space, the tag, two numbers of up to 11
    // characters, the comma and the terminator. The casts cut fractions off, so 9.99 would log as
    // 9.
    char item[48];
    std::snprintf(item, sizeof item, "%s%c%d,%d", log.text.empty() ? "" : " ", tag, int(p->x), int(p->y));
    log.text += item;
}

void HostMove(const FPoint* p, void* data) { Append(*static_cast<HostLog*>(data), 'M', p); }
// Logs before it throws, so the text shows that the point was delivered even when an exception
// follows.
void HostLine(const FPoint* p, void* data) {
    auto& log = *static_cast<HostLog*>(data);
    Append(log, 'L', p);
    if (log.throwOnLine)
        throw EInternalError();
}
// Only the end point is logged. The outlines here are made of lines, so a C in the text fails the
// comparison.
void HostCurve(const FPoint*, const FPoint*, const FPoint* end, void* data) {
    Append(*static_cast<HostLog*>(data), 'C', end);
}
void HostClose(void* data) {
    auto& log = *static_cast<HostLog*>(data);
    log.text += log.text.empty() ? "Z" : " Z";
}

TEST_F(PathBridges, EnumerateSegmentsReportsTheHostOutline) {
    const struct {
        TRkPtr<CContourList> list;
        const char* want;
        const char* why;
    } kCases[] = {
        {ListOf({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, true), "M0,0 L10,0 L10,10 L0,10 L0,0 Z", "closed rectangle"},
        {ListOf({{{0, 0}, {10, 0}, {10, 10}}, {{20, 0}, {30, 0}, {30, 10}}}, false),
         "M20,0 L30,0 L30,10 L20,0 Z M0,0 L10,0 L10,10 L0,0 Z", "two open contours, second first, each closed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.why);
        HostLog log;
        UPathUtils::EnumerateSegments(c.list.Get(), HostMove, HostLine, HostCurve, HostClose, &log);
        EXPECT_EQ(log.text, c.want);
    }
}

TEST_F(PathBridges, NullArgumentsFailBeforeAnyCallback) {
    TRkPtr<CContourList> list = ListOf({{{0, 0}, {10, 0}, {10, 10}}}, true);
    // One log serves both calls, so its empty text at the end shows that neither failure comes
    // after a move or line was already reported.
    HostLog log;
    EXPECT_EQ(CodeOf([&] { UPathUtils::EnumerateSegments(list.Get(), HostMove, HostLine, HostCurve, nullptr, &log); }),
              kOutOfMem);
    EXPECT_EQ(CodeOf([&] { UPathUtils::EnumerateSegments(nullptr, HostMove, HostLine, HostCurve, HostClose, &log); }),
              kOutOfMem);
    EXPECT_EQ(log.text, "");
}

TEST_F(PathBridges, ThrowingCallbackDoesNotStopTheOutline) {
    TRkPtr<CContourList> list = ListOf({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, true);
    HostLog log;
    // HostLine now throws on each of the four L items. The full text up to Z and the code 0
    // together show that the exceptions end inside EnumerateSegments.
    log.throwOnLine = true;
    EXPECT_EQ(CodeOf([&] { UPathUtils::EnumerateSegments(list.Get(), HostMove, HostLine, HostCurve, HostClose, &log); }),
              0u);
    EXPECT_EQ(log.text, "M0,0 L10,0 L10,10 L0,10 L0,0 Z");
    EXPECT_EQ(GetLivePaths(), nullptr);
}

TEST_F(PathBridges, AppendPathToAdderContinuesAnOpenContour) {
    EnginePath* path = NewPath();
    AddPolygon(path, {{20, 0}, {30, 0}, {30, 10}});
    TRkPtr<CContourList> joined = ListOf({{{0, 0}, {10, 0}}}, false);
    // The engine reports M20,0 L30,0 L30,10 L20,0 Z: with continue set the
    // move becomes a line, so the open contour gains four points.
    UPathUtils::AppendPathToAdder(path, *joined, true);
    EXPECT_EQ(joined->GetContourCount(), 1);
    EXPECT_EQ(joined->GetPointCount(), 2 + 4);
    TRkPtr<CContourList> apart = ListOf({{{0, 0}, {10, 0}}}, false);
    UPathUtils::AppendPathToAdder(path, *apart, false);
    EXPECT_EQ(apart->GetContourCount(), 2);
    // A null path adds nothing, so the count stays at 2.
    UPathUtils::AppendPathToAdder(nullptr, *apart, false);
    EXPECT_EQ(apart->GetContourCount(), 2);
}

// Two overlapping closed squares (0..10 and 5..15): one contour around the
// union, whose eight corners are the squares' six outer corners and the two
// crossings (10,5) and (5,10).
TEST_F(PathBridges, RemoveOverlapsGivesTheUnionWithStampAndSample) {
    TRkPtr<CContourList> list =
        ListOf({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{5, 5}, {5, 15}, {15, 15}, {15, 5}}}, true, 99);
    const CBazInfo sample = {40, 3, 200};
    list->SetBazInfoAll(sample);
    TRkPtr<CContourList> result = list->RemoveOverlaps();
    // RemoveOverlaps may hand back its own list, as the next test shows. A different pointer
    // proves a new result, to which the stamp and the sample had to be carried over.
    ASSERT_NE(result.Get(), list.Get());
    EXPECT_EQ(result->GetContourCount(), 1);
    EXPECT_EQ(result->GetPointCount(), 8);
    EXPECT_EQ(result->GetStamp(), 99u);
    CBazInfo got;
    ASSERT_TRUE(result->GetUniformBazInfo(got));
    EXPECT_TRUE(got == sample);
    EXPECT_EQ(GetLivePaths(), nullptr);
}

TEST_F(PathBridges, RemoveOverlapsReturnsTheListItselfWhenNothingIsLeft) {
    TRkPtr<CContourList> empty = ListOf({}, true);
    // Compares pointers, not contents: an empty copy would fail here.
    EXPECT_EQ(empty->RemoveOverlaps().Get(), empty.Get());
    // A square and the same square reversed wind 0 everywhere.
    TRkPtr<CContourList> cancelling =
        ListOf({{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, true);
    EXPECT_EQ(cancelling->RemoveOverlaps().Get(), cancelling.Get());
    EXPECT_EQ(GetLivePaths(), nullptr);
}

}  // namespace
