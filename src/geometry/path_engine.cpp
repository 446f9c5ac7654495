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
    // The handle CheckPath found live last: a path record goes back to the
    // arena only in DisposePath and DisposeAll, which forget it, so it stays
    // live until then and the next check of it needs no block lookup.
    EnginePath* checkedPath;
    bool degenerateRules;
};

EngineState g_engine = {nullptr, nullptr, true};
bool g_checkedPathReuse = true;

// Each new segment record in a block of its own.
struct COwnBlocks {
    static EngineSegment* Take(uint32_t& placement) {
        placement = kSegmentOwnBlock;
        return static_cast<EngineSegment*>(ArenaAlloc(sizeof(EngineSegment)));
    }
    static void GiveBack(EngineSegment* record) { ArenaFree(record); }
};

bool g_appendChunks = true;
int64_t g_appendChunksTaken = 0;

// The first records of a contour come one block each, so small contours
// (text outlines, rectangles) keep the plain layout; later ones come in
// chunks of up to kLargestChunk records. A chunk stays a block the arena's
// per-size lists serve (up to 512 bytes): larger blocks wait on one list
// searched first fit, which grows long over a session.
constexpr int32_t kOwnRecordsFirst = 8;
constexpr int32_t kLargestChunk = 12;
static_assert(kLargestChunk * sizeof(EngineSegment) + kArenaHeaderBytes <= 512);

// The segment records the appends take for one contour: one block each,
// or, past the first few and while chunks are on, from a chunk whose first
// record owns it (kSegmentBatchHead), the others lying inside it
// (kSegmentInBatch). What is left of a chunk waits after the contour's last
// record (EngineContour::spareRecords); a contour freed frees its chunks
// with their heads, as a batch's (FreeContourRecords).
class CAppendChunks {
public:
    explicit CAppendChunks(EngineContour& contour) : m_contour(contour) {}

    EngineSegment* Take(uint32_t& placement) {
        EngineContour& contour = m_contour;
        // The spare records follow the last one taken from the chunk; a
        // loop split may have put a record of its own block last since.
        if (contour.spareRecords > 0 && contour.lastSegment->placement != kSegmentOwnBlock) {
            --contour.spareRecords;
            placement = kSegmentInBatch;
            return contour.lastSegment + 1;
        }
        contour.spareRecords = 0;
        if (!g_appendChunks || contour.segmentCount < kOwnRecordsFirst)
            return COwnBlocks::Take(placement);
        const int32_t size = std::min(contour.segmentCount, kLargestChunk);
        auto* chunk = static_cast<EngineSegment*>(ArenaAlloc(size_t(size) * sizeof(EngineSegment)));
        ++g_appendChunksTaken;
        contour.spareRecords = size - 1;
        placement = kSegmentBatchHead;
        return chunk;
    }

private:
    EngineContour& m_contour;
};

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

// A freed block's header lies in front of its memory, so the links of the
// records inside a batch stay readable after their head went back.
void FreeContourRecords(EngineContour* contour) {
    EngineSegment* segment = contour->firstSegment;
    while (segment != nullptr) {
        EngineSegment* next = segment->next;
        if (segment->placement != kSegmentInBatch)
            ArenaFree(segment);
        segment = next;
    }
    ArenaFree(contour);
}

namespace {
// Larger contours take their records past this one block each: a batch
// stays a modest block however long the contour.
constexpr int32_t kMostBatched = 4096;
}  // namespace

bool g_segmentBatches = true;
int64_t g_segmentBatchesTaken = 0;

void SetAppendChunks(bool enabled) { g_appendChunks = enabled; }

int64_t AppendChunksTaken() { return g_appendChunksTaken; }

void SetSegmentBatches(bool enabled) { g_segmentBatches = enabled; }

bool GetSegmentBatches() { return g_segmentBatches; }

int64_t SegmentBatchesTaken() { return g_segmentBatchesTaken; }

CSegmentBatch::CSegmentBatch(int32_t count)
    : m_block(nullptr), m_count(g_segmentBatches ? std::clamp(count, 0, kMostBatched) : 0), m_taken(0) {
    if (m_count > 0) {
        m_block = static_cast<EngineSegment*>(ArenaAlloc(size_t(m_count) * sizeof(EngineSegment)));
        ++g_segmentBatchesTaken;
    }
}

CSegmentBatch::~CSegmentBatch() {
    if (m_taken == 0 && m_block != nullptr) {
        try {
            ArenaFree(m_block);
        } catch (const EZelErr&) {
        }
    }
}

EngineSegment* CSegmentBatch::Take(uint32_t& placement) {
    if (m_taken == m_count)
        return COwnBlocks::Take(placement);
    placement = m_taken == 0 ? kSegmentBatchHead : kSegmentInBatch;
    return m_block + m_taken++;
}

void CSegmentBatch::GiveBack(EngineSegment* record) {
    if (m_taken > 0 && record == m_block + (m_taken - 1))
        --m_taken;
    else
        COwnBlocks::GiveBack(record);
}

EnginePath& CheckPath(EnginePath* path) {
    if (path == g_engine.checkedPath && path != nullptr && path->magic == kPathMagic)
        return *path;
    // The block test reads only live arena memory, so a handle that outlived
    // its path or DisposeAll is refused without touching freed memory.
    if (!IsLiveBlock(path, sizeof(EnginePath)) || path->magic != kPathMagic)
        RaiseError(kErrBadPath);
    if (g_checkedPathReuse)
        g_engine.checkedPath = path;
    return *path;
}

void SetCheckedPathReuse(bool enabled) {
    g_checkedPathReuse = enabled;
    g_engine.checkedPath = nullptr;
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
    g_engine.checkedPath = nullptr;
    record.magic = kDisposedPathMagic;
    Unlink(record);
    EngineContour* contour = record.headContour;
    record.headContour = nullptr;
    while (contour != nullptr) {
        EngineContour* next = contour->next;
        FreeContourRecords(contour);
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
    g_engine.checkedPath = nullptr;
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

namespace {

template <class Source>
void MoveToWith(EnginePath& record, float x, float y, Source& source) {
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
    uint32_t placement = kSegmentOwnBlock;
    EngineSegment* start = source.Take(placement);
    EngineContour* contour = nullptr;
    try {
        contour = NewRecord<EngineContour>();
    } catch (const EZelErr&) {
        source.GiveBack(start);
        throw;
    }
    *start = {nullptr, point, point, point, record.tolerance, placement};
    *contour = {head, {x, y, x, y}, 1, start, start, 0, 0};
    record.headContour = contour;
    ++record.contourCount;
    GrowBounds(record.bounds, *start);
}

// A segment in line form (both controls equal to the end, stored as given),
// as ConditionCubic treats it: stored unless the drop rule takes it.
// Controls equal to the end are as finite as it is.
template <class Source>
[[gnu::always_inline]] inline void AppendLineForm(EnginePath& record, EngineContour& contour, FPoint control1, FPoint control2,
                                               FPoint end, Source& source) {
    CheckFinite({end.x, end.y});
    record.normalised = 0;
    EngineSegment* last = contour.lastSegment;
    if (g_engine.degenerateRules && IsDroppedLine(last->end, end, contour.firstSegment->end))
        return;
    uint32_t placement = kSegmentOwnBlock;
    EngineSegment* segment = source.Take(placement);
    *segment = {nullptr, control1, control2, end, record.tolerance, placement};
    last->next = segment;
    contour.lastSegment = segment;
    ++contour.segmentCount;
    GrowBounds(contour.bounds, end);
    GrowBounds(record.bounds, end);
}

// `splitJudged`, when given, is the cubic whose own append decides the loop
// split, the appended cubic being its reversal.
template <class Source>
void AppendCurveWith(EnginePath& record, float c1x, float c1y, float c2x, float c2y, float x, float y,
                     Source& source, const EngineCubic* splitJudged = nullptr);

}  // namespace

void MoveTo(EnginePath* path, float x, float y) {
    COwnBlocks own;
    MoveToWith(CheckPath(path), x, y, own);
}

void MoveTo(EnginePath& record, float x, float y, CSegmentBatch& batch) { MoveToWith(record, x, y, batch); }

void LineTo(EnginePath* path, float x, float y) {
    EnginePath& record = CheckPath(path);
    if (record.headContour == nullptr)
        RaiseError(kErrBadPath);
    const FPoint end = {x, y};
    CAppendChunks chunks(*record.headContour);
    AppendLineForm(record, *record.headContour, end, end, end, chunks);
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
    if (record.headContour == nullptr)
        RaiseError(kErrBadPath);
    CAppendChunks chunks(*record.headContour);
    AppendCurveWith(record, c1x, c1y, c2x, c2y, x, y, chunks);
}

void AppendCurve(EnginePath& record, float c1x, float c1y, float c2x, float c2y, float x, float y,
                 CSegmentBatch& batch) {
    // The batch's record goes last: a chunk's rest no longer follows it.
    if (record.headContour != nullptr)
        record.headContour->spareRecords = 0;
    AppendCurveWith(record, c1x, c1y, c2x, c2y, x, y, batch);
}

void AppendReversedCurve(EnginePath& record, const EngineCubic& edge) {
    COwnBlocks own;
    AppendCurveWith(record, edge.c2.x, edge.c2.y, edge.c1.x, edge.c1.y, edge.p0.x, edge.p0.y, own, &edge);
}

void AppendReversedCurve(EnginePath& record, const EngineCubic& edge, CSegmentBatch& batch) {
    AppendCurveWith(record, edge.c2.x, edge.c2.y, edge.c1.x, edge.c1.y, edge.p0.x, edge.p0.y, batch, &edge);
}

namespace {

EngineCubic Reversed(const EngineCubic& c) { return {c.p3, c.c2, c.c1, c.p0}; }

// The loop split of `appended`, the reversal of `judged`, made as judged's
// own append makes it: the same pieces, reversed and in reverse order.
void SplitAsJudged(const EngineCubic& judged, ConditionedCubic& appended) {
    ConditionedCubic own;
    // The contour start only matters to the drop rule, which the appended
    // cubic has passed.
    ConditionCubic(judged, judged.p0, own);
    if (own.pieces != 2) {
        appended.pieces = 1;
        return;
    }
    appended.pieces = 2;
    appended.left = Reversed(own.right);
    appended.right = Reversed(own.left);
    appended.splitAt = 1.0f - own.splitAt;
}

template <class Source>
[[gnu::noinline]] void AppendConditionedCurve(EnginePath& record, EngineContour* contour, float c1x, float c1y,
                                              float c2x, float c2y, float x, float y, Source& source,
                                              const EngineCubic* splitJudged);

// Most appends are lines: their way stays short, and the conditioning of
// a curve, with its large frame, is a call of its own.
template <class Source>
void AppendCurveWith(EnginePath& record, float c1x, float c1y, float c2x, float c2y, float x, float y,
                     Source& source, const EngineCubic* splitJudged) {
    EngineContour* contour = record.headContour;
    if (contour == nullptr)
        RaiseError(kErrBadPath);
    if (c1x == x && c1y == y && c2x == x && c2y == y) {
        AppendLineForm(record, *contour, {c1x, c1y}, {c2x, c2y}, {x, y}, source);
        return;
    }
    AppendConditionedCurve(record, contour, c1x, c1y, c2x, c2y, x, y, source, splitJudged);
}

template <class Source>
void AppendConditionedCurve(EnginePath& record, EngineContour* contour, float c1x, float c1y, float c2x, float c2y,
                            float x, float y, Source& source, const EngineCubic* splitJudged) {
    EngineSegment* last = contour->lastSegment;
    const FPoint end = {x, y};
    CheckFinite({c1x, c1y, c2x, c2y, x, y});
    record.normalised = 0;
    ConditionedCubic conditioned;
    ConditionCubic({last->end, {c1x, c1y}, {c2x, c2y}, end}, contour->firstSegment->end, conditioned);
    if (conditioned.pieces == 0)
        return;
    if (splitJudged != nullptr && g_engine.degenerateRules)
        SplitAsJudged(*splitJudged, conditioned);
    const EngineCubic& cubic = conditioned.whole;
    uint32_t placement = kSegmentOwnBlock;
    EngineSegment* segment = source.Take(placement);
    *segment = {nullptr, cubic.c1, cubic.c2, cubic.p3, record.tolerance, placement};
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

}  // namespace

void ClosePath(EnginePath* path) {
    EnginePath& record = CheckPath(path);
    EngineContour* contour = record.headContour;
    if (contour == nullptr)
        return;
    if (contour->segmentCount < 2) {
        // A start without segments draws nothing; the bounds keep its point.
        record.headContour = contour->next;
        --record.contourCount;
        FreeContourRecords(contour);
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
