#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/code_of.h"
#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_boolean.h"
#include "geometry/path_faces.h"
#include "geometry/path_crossings.h"
#include "geometry/path_engine.h"
#include "geometry/path_faces.h"
#include "geometry/path_graph.h"
#include "geometry/path_winding.h"

// Engine state is process-wide: every test starts and ends with nothing live.
class PathEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEngine(); }
    void TearDown() override { ResetEngine(); }

    static void ResetEngine() {
        UPathEngine::SetAbortHook(nullptr);
        UPathEngine::SetAbortChecks(true);
        UPathEngine::SetDegenerateSegmentRules(true);
        UPathEngine::SetPlainPairLimit(UPathEngine::kDefaultPlainPairLimit);
        UPathEngine::SetPairLoopRuns(UPathEngine::kDefaultRunsFromEdges, UPathEngine::kDefaultRunLength);
        UPathEngine::SetPackedNewton(true);
        UPathEngine::SetBalancedSubdivision(true);
        UPathEngine::SetSharedEndSkips(true);
        UPathEngine::SetCopyCrossings(true);
        UPathEngine::SetSideCarry(true);
        UPathEngine::SetSideCarryGuard(false);
        UPathEngine::SetVertexCarry(true);
        UPathEngine::SetSideCarryAudit(nullptr);
        UPathEngine::SetRelationHook(nullptr);
        UPathEngine::SetWindingBands(true);
        UPathEngine::SetWindingBandSkips(true);
        UPathEngine::SetContourLineChords(true);
        UPathEngine::SetIdleRingRebuild(true);
        UPathEngine::SetOpenWalkResplit(true);
        UPathEngine::SetCarefulReclassify(true);
        UPathEngine::SetAreaOrientation(true);
        UPathEngine::SetProbesWithinShortLines(true);
        UPathEngine::SetSplitStage(nullptr);
        UPathEngine::SetIdleProofReuse(true);
        UPathEngine::SetIdleRunSweep(true);
        UPathEngine::SetContourMoves(true);
        UPathEngine::SetSegmentBatches(true);
        UPathEngine::SetAppendChunks(true);
        UPathEngine::SetPieceBlocks(true);
        UPathEngine::SetGraphFreeByBlocks(true);
        UPathEngine::SetCheckedPathReuse(true);
        UPathEngine::SetNearEndCrossingCuts(true);
        UPathEngine::SetCommonEndSkip(true);
        UPathEngine::SetReversalsStoredAlike(true);
        UPathEngine::SetDisplacedCutTangents(true);
        UPathEngine::DisposeAll();
    }
};

// The engine code a call raised, or 0 when it returned.
template <class Call>
uint32_t EngineCodeOf(Call&& call) {
    return CodeOf(std::forward<Call>(call));
}

struct PointXY {
    float x;
    float y;
};

// A closed polygon: a move-to, a line-to per further point, a close-path.
inline void AddPolygon(EnginePath* path, std::initializer_list<PointXY> points) {
    bool first = true;
    for (const PointXY& p : points) {
        if (first)
            UPathEngine::MoveTo(path, p.x, p.y);
        else
            UPathEngine::LineTo(path, p.x, p.y);
        first = false;
    }
    UPathEngine::ClosePath(path);
}

// The same through points moved by (offset, offset).
inline void AddPolygon(EnginePath* path, const std::vector<PointXY>& points, float offset = 0) {
    UPathEngine::MoveTo(path, points[0].x + offset, points[0].y + offset);
    for (size_t i = 1; i < points.size(); ++i)
        UPathEngine::LineTo(path, points[i].x + offset, points[i].y + offset);
    UPathEngine::ClosePath(path);
}

// Bytes handed out and not given back, across the arenas.
inline int64_t BytesInUse() {
    int64_t inUse = 0;
    for (int32_t i = 0; i < UPathEngine::GetArenaCount(); ++i) {
        const UPathEngine::ArenaInfo info = UPathEngine::GetArenaInfo(i);
        inUse += info.used - info.freeBytes;
    }
    return inUse;
}

// The enumeration of a path as text: "M x y", "L x y", "C ... x y", "Z", "N".
inline std::string EnumerationText(EnginePath* path) {
    static auto append = [](std::string& out, const char* text) {
        if (!out.empty())
            out += ' ';
        out += text;
    };
    UPathEngine::EnumerateCallbacks callbacks;
    callbacks.moveTo = [](float x, float y, void* data) {
        char text[64];
        std::snprintf(text, sizeof text, "M%g,%g", x, y);
        append(*static_cast<std::string*>(data), text);
    };
    callbacks.lineTo = [](float x, float y, void* data) {
        char text[64];
        std::snprintf(text, sizeof text, "L%g,%g", x, y);
        append(*static_cast<std::string*>(data), text);
    };
    callbacks.curveTo = [](float c1x, float c1y, float c2x, float c2y, float x, float y, void* data) {
        char text[128];
        std::snprintf(text, sizeof text, "C%g,%g,%g,%g,%g,%g", c1x, c1y, c2x, c2y, x, y);
        append(*static_cast<std::string*>(data), text);
    };
    callbacks.closePath = [](void* data) { append(*static_cast<std::string*>(data), "Z"); };
    callbacks.newSubPath = [](void* data) { append(*static_cast<std::string*>(data), "N"); };
    std::string out;
    UPathEngine::Enumerate(path, callbacks, &out);
    return out;
}

// The area a path of lines covers, by the shoelace formula over its segment
// ends. A positively oriented contour (winding +1 inside, y down) has a
// negative shoelace sum; holes are reversed and subtract.
inline double CoveredArea(EnginePath* path) {
    double twice = 0;
    for (const EngineContour* contour = path->headContour; contour != nullptr; contour = contour->next) {
        FPoint before = contour->firstSegment->end;
        for (const EngineSegment* s = contour->firstSegment->next; s != nullptr; s = s->next) {
            twice += double(before.x) * s->end.y - double(s->end.x) * before.y;
            before = s->end;
        }
    }
    return -twice / 2;
}
