#include "geometry/path_engine.h"

#include <cmath>
#include <initializer_list>

#include "framework/core/errors.h"
#include "geometry/path_arena.h"
#include "geometry/path_conditioning.h"

namespace UPathEngine {
namespace {

struct EngineState {
    EnginePath* livePaths;  // head of the live-path list
    bool degenerateRules;
};

EngineState g_engine = {nullptr, true};

void FreeContour(EngineContour* contour) {
    EngineSegment* segment = contour->firstSegment;
    while (segment != nullptr) {
        EngineSegment* next = segment->next;
        ArenaFree(segment);
        segment = next;
    }
    ArenaFree(contour);
}

void Unlink(EnginePath& path) {
    if (path.previous != nullptr)
        path.previous->next = path.next;
    else
        g_engine.livePaths = path.next;
    if (path.next != nullptr)
        path.next->previous = path.previous;
    path.next = nullptr;
    path.previous = nullptr;
}

// NaN or infinite coordinates would reach every comparison of the rebuild
// and never settle; they are refused before anything is stored.
void CheckFinite(std::initializer_list<float> coordinates) {
    for (float value : coordinates)
        if (!std::isfinite(value))
            throw EBadParam();
}

}  // namespace

EnginePath& CheckPath(EnginePath* path) {
    // The block test reads only live arena memory, so a handle that outlived
    // its path or DisposeAll is refused without touching freed memory.
    if (!IsLiveBlock(path, sizeof(EnginePath)) || path->magic != kPathMagic)
        RaiseError(kErrBadPath);
    return *path;
}

EnginePath* GetLivePaths() { return g_engine.livePaths; }

void SetDegenerateSegmentRules(bool enabled) { g_engine.degenerateRules = enabled; }

bool GetDegenerateSegmentRules() { return g_engine.degenerateRules; }

EnginePath* NewPath() {
    EnginePath* path = NewRecord<EnginePath>();
    path->next = g_engine.livePaths;
    path->previous = nullptr;
    path->bounds = kEmptyEngineBounds;
    path->contourCount = 0;
    path->headContour = nullptr;
    path->tolerance = 0.0f;
    path->userValue = 0;
    path->fillRule = 1;
    path->normalised = 0;
    if (g_engine.livePaths != nullptr)
        g_engine.livePaths->previous = path;
    g_engine.livePaths = path;
    path->magic = kPathMagic;
    return path;
}

void DisposePath(EnginePath* path) {
    if (path == nullptr)
        return;
    EnginePath& record = CheckPath(path);
    record.magic = kDisposedPathMagic;
    Unlink(record);
    EngineContour* contour = record.headContour;
    record.headContour = nullptr;
    while (contour != nullptr) {
        EngineContour* next = contour->next;
        FreeContour(contour);
        contour = next;
    }
    ArenaFree(path);
}

// On an error path a second failure must not replace the first.
void DisposePathQuietly(EnginePath* path) noexcept {
    try {
        DisposePath(path);
    } catch (const EZelErr&) {
    }
}

// Releasing the arenas frees every record at once; walking the records
// first would only add ways to fail.
void DisposeAll() noexcept {
    g_engine.livePaths = nullptr;
    GetRebuildState() = {};
    ReleaseArenas();
}

namespace {
// The arenas go back to the heap when the library is unloaded: a host that
// loads, uses and unloads it would lose them otherwise. Records still held
// after this are refused as stale, never read.
struct CReleaseAtUnload {
    ~CReleaseAtUnload() { DisposeAll(); }
} g_releaseAtUnload;
}  // namespace

void MoveTo(EnginePath* path, float x, float y) {
    EnginePath& record = CheckPath(path);
    CheckFinite({x, y});
    // A path drawn into is no longer a rebuild's simple outline; the
    // combinations normalise it again.
    record.normalised = 0;
    const FPoint point = {x, y};
    EngineContour* head = record.headContour;
    if (head != nullptr && head->segmentCount == 1) {
        EngineSegment& start = *head->firstSegment;
        start.control1 = point;
        start.control2 = point;
        start.end = point;
        head->bounds = {x, y, x, y};
        GrowBounds(record.bounds, start);
        return;
    }
    EngineSegment* start = NewRecord<EngineSegment>();
    EngineContour* contour = nullptr;
    try {
        contour = NewRecord<EngineContour>();
    } catch (const EZelErr&) {
        ArenaFree(start);
        throw;
    }
    *start = {nullptr, point, point, point, record.tolerance};
    *contour = {head, {x, y, x, y}, 1, start, start, 0};
    record.headContour = contour;
    ++record.contourCount;
    GrowBounds(record.bounds, *start);
}

namespace {

// A segment in line form (both controls equal to the end, stored as given),
// as ConditionCubic treats it: stored unless the drop rule takes it.
// Controls equal to the end are as finite as it is.
[[gnu::always_inline]] inline void AppendLineForm(EnginePath& record, EngineContour& contour, FPoint control1, FPoint control2,
                                               FPoint end) {
    CheckFinite({end.x, end.y});
    record.normalised = 0;
    EngineSegment* last = contour.lastSegment;
    if (g_engine.degenerateRules && IsDroppedLine(last->end, end, contour.firstSegment->end))
        return;
    EngineSegment* segment = NewRecord<EngineSegment>();
    *segment = {nullptr, control1, control2, end, record.tolerance};
    last->next = segment;
    contour.lastSegment = segment;
    ++contour.segmentCount;
    GrowBounds(contour.bounds, end);
    GrowBounds(record.bounds, end);
}

}  // namespace

void LineTo(EnginePath* path, float x, float y) {
    EnginePath& record = CheckPath(path);
    if (record.headContour == nullptr)
        RaiseError(kErrBadPath);
    const FPoint end = {x, y};
    AppendLineForm(record, *record.headContour, end, end, end);
}

void CurveTo(EnginePath* path, float c1x, float c1y, float c2x, float c2y, float x, float y) {
    AppendCurve(CheckPath(path), c1x, c1y, c2x, c2y, x, y);
}

void ConditionCubic(const EngineCubic& appended, FPoint contourStart, ConditionedCubic& result) {
    result.whole = appended;
    EngineCubic& cubic = result.whole;
    // Line form (both controls on the end) is already canonical, and a line
    // cannot loop: its controls lie on its end.
    result.lineForm = IsSamePoint(cubic.c1, cubic.p3) && IsSamePoint(cubic.c2, cubic.p3);
    if (!result.lineForm)
        NormalizeControls(cubic);
    if (g_engine.degenerateRules && IsDroppedSegment(cubic, contourStart)) {
        result.pieces = 0;
        return;
    }
    result.pieces = 1;
    if (result.lineForm || !g_engine.degenerateRules || !NeedsLoopSplit(cubic))
        return;
    result.splitAt = FindLoopSplitParam(cubic);
    if (IsLoopSplitParam(result.splitAt)) {
        SplitCubic(result.splitAt, cubic, result.left, result.right);
        result.pieces = 2;
    }
}

void AppendCurve(EnginePath& record, float c1x, float c1y, float c2x, float c2y, float x, float y) {
    EngineContour* contour = record.headContour;
    if (contour == nullptr)
        RaiseError(kErrBadPath);
    EngineSegment* last = contour->lastSegment;
    const FPoint end = {x, y};
    if (c1x == x && c1y == y && c2x == x && c2y == y) {
        AppendLineForm(record, *contour, {c1x, c1y}, {c2x, c2y}, end);
        return;
    }
    CheckFinite({c1x, c1y, c2x, c2y, x, y});
    record.normalised = 0;
    ConditionedCubic conditioned;
    ConditionCubic({last->end, {c1x, c1y}, {c2x, c2y}, end}, contour->firstSegment->end, conditioned);
    if (conditioned.pieces == 0)
        return;
    const EngineCubic& cubic = conditioned.whole;
    EngineSegment* segment = NewRecord<EngineSegment>();
    *segment = {nullptr, cubic.c1, cubic.c2, cubic.p3, record.tolerance};
    last->next = segment;
    contour->lastSegment = segment;
    ++contour->segmentCount;
    if (conditioned.pieces == 2) {
        InsertSplitSegment(*contour, *segment, last, conditioned.left, conditioned.right, conditioned.splitAt);
        GrowBounds(record.bounds, *segment->next);
        GrowBounds(contour->bounds, *segment->next);
    }
    GrowBounds(contour->bounds, *segment);
    GrowBounds(record.bounds, *segment);
}

void ClosePath(EnginePath* path) {
    EnginePath& record = CheckPath(path);
    EngineContour* contour = record.headContour;
    if (contour == nullptr)
        return;
    if (contour->segmentCount < 2) {
        // A start without segments draws nothing; the bounds keep its point.
        record.headContour = contour->next;
        --record.contourCount;
        FreeContour(contour);
        return;
    }
    const FPoint start = contour->firstSegment->end;
    if (!IsSamePoint(contour->lastSegment->end, start))
        LineTo(path, start.x, start.y);
}

void SetTolerance(EnginePath* path, float tolerance) {
    CheckPath(path).tolerance = tolerance < 0.0f ? -tolerance : tolerance;
}

void SetFillRule(EnginePath* path, uint8_t fillRule) { CheckPath(path).fillRule = fillRule; }

void SetUserValue(EnginePath* path, int32_t value) { CheckPath(path).userValue = value; }

int32_t GetUserValue(EnginePath* path) { return CheckPath(path).userValue; }

EnginePath* CopyPath(EnginePath* path) {
    EnginePath& source = CheckPath(path);
    EnginePath* copy = NewPath();
    copy->tolerance = source.tolerance;
    try {
        for (const EngineContour* contour = source.headContour; contour != nullptr; contour = contour->next) {
            const float savedTolerance = copy->tolerance;
            const EngineSegment* segment = contour->firstSegment;
            copy->tolerance = segment->tolerance;
            MoveTo(copy, segment->end.x, segment->end.y);
            for (segment = segment->next; segment != nullptr; segment = segment->next) {
                copy->tolerance = segment->tolerance;
                AppendCurve(*copy, segment->control1.x, segment->control1.y, segment->control2.x,
                            segment->control2.y, segment->end.x, segment->end.y);
            }
            copy->tolerance = savedTolerance;
        }
    } catch (const EZelErr&) {
        DisposePathQuietly(copy);
        throw;
    }
    copy->userValue = source.userValue;
    // The fill rule decides what the copy covers, so it travels with it.
    copy->fillRule = source.fillRule;
    return copy;
}

void GetBounds(EnginePath* path, FPoint& minimum, FPoint& maximum) {
    const EngineBounds& bounds = CheckPath(path).bounds;
    minimum = {bounds.minX, bounds.minY};
    maximum = {bounds.maxX, bounds.maxY};
}

void Enumerate(EnginePath* path, const EnumerateCallbacks& callbacks, void* data) {
    EnginePath& record = CheckPath(path);
    const EngineContour* contour = record.headContour;
    if (contour == nullptr)
        return;
    int32_t previousGroup = contour->group;
    for (; contour != nullptr; contour = contour->next) {
        if (contour->group != previousGroup && callbacks.newSubPath != nullptr)
            callbacks.newSubPath(data);
        previousGroup = contour->group;
        const EngineSegment* start = contour->firstSegment;
        if (callbacks.moveTo != nullptr)
            callbacks.moveTo(start->end.x, start->end.y, data);
        FPoint before = start->end;
        const EngineSegment* last = start;
        for (const EngineSegment* segment = start->next; segment != nullptr; segment = segment->next) {
            const bool isLine = IsSamePoint(segment->control2, segment->end) &&
                                (IsSamePoint(segment->control1, segment->control2) || IsSamePoint(segment->control1, before));
            if (isLine && callbacks.lineTo != nullptr)
                callbacks.lineTo(segment->end.x, segment->end.y, data);
            else if (callbacks.curveTo != nullptr)
                callbacks.curveTo(segment->control1.x, segment->control1.y, segment->control2.x,
                                  segment->control2.y, segment->end.x, segment->end.y, data);
            before = segment->end;
            last = segment;
        }
        if (contour->segmentCount > 1 && IsSamePoint(last->end, start->end) && callbacks.closePath != nullptr)
            callbacks.closePath(data);
    }
}

}  // namespace UPathEngine
