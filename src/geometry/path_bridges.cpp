/*
 * Converts between contour lists and engine paths in both directions. FeedSegments pours a list's
 * bezier segments into a new engine path; MakeApuPath returns that path, while RemoveOverlaps has
 * it normalised and pours the outcome through AppendPathToAdder into a clone of the list.
 * AppendPathToAdder and EnumerateSegments wrap their target in a small feed struct and give the
 * engine lambdas without captures, which get the struct back through the void pointer. The feeds
 * are locals, so they serve only calls made before Enumerate returns.
 */
#include "geometry/path_bridges.h"

#include "framework/core/errors.h"
#include "geometry/apu_path.h"
#include "geometry/bez_point.h"
#include "geometry/contour_list.h"
#include "geometry/path_boolean.h"
#include "geometry/path_engine.h"

namespace {

struct AdderFeed {
    IBezAdder* adder;
    bool continueOpen;
    uint32_t moves;
};

// The engine passes coordinates by value and the host takes pointers to points, so the lambdas
// need the host's functions and its own data pointer together.
struct HostFeed {
    UPathUtils::HostMoveTo moveTo;
    UPathUtils::HostLineTo lineTo;
    UPathUtils::HostCurveTo curveTo;
    UPathUtils::HostClosePath closePath;
    void* data;
};

// Fills the callback slot for which neither the adder nor the host has a counterpart.
void NoNewSubPath(void*) {}

// A host that fails one call still gets the rest of the outline.
template <class Call>
void CallHost(Call&& call) noexcept {
    // The function is noexcept, so an exception that got past this catch-all would end the
    // program.
    try {
        call();
    } catch (...) {
    }
}

// Feeds the list's bezier segments to the path: a new contour per first
// flag, the previous one closed. Returns whether any segment was sent and
// leaves the last contour open; `closedOne` tells whether an earlier one
// was closed, `start` and `last` the last contour's first and last anchors.
bool FeedSegments(const CContourList& list, EnginePath* path, bool& closedOne, FPoint& start, FPoint& last) {
    TRkPtr<IBezSegEnumeration> segments = list.GetBezSegEnumeration();
    bool any = false;
    closedOne = false;
    while (segments->HasMore()) {
        bool first = false;
        CBezPt a, b;
        segments->Next(&first, a, b);
        if (first) {
            // The very first segment has no earlier contour to close.
            if (any) {
                UPathEngine::ClosePath(path);
                closedOne = true;
            }
            UPathEngine::MoveTo(path, a.anchor.x, a.anchor.y);
            start = a.anchor;
        }
        // The path continues from its current point, so the start anchor is sent only with a
        // contour's first segment; the two controls are the handles that face each other, the
        // successor of a and the predecessor of b.
        UPathEngine::CurveTo(path, a.successor.x, a.successor.y, b.predecessor.x, b.predecessor.y, b.anchor.x,
                             b.anchor.y);
        last = b.anchor;
        any = true;
    }
    return any;
}

// Turns the engine's null result into an exception, so that callers can use the path unchecked.
EnginePath* NewEnginePath() {
    EnginePath* path = UPathEngine::NewPath();
    if (path == nullptr)
        ThrowOutOfMemory();
    return path;
}

}  // namespace

TRkPtr<CApuPath> CContourList::MakeApuPath(bool closeAll) const {
    TRkPtr<CApuPath> holder = CApuPath::Create(NewEnginePath());
    EnginePath* path = holder->GetPath();
    bool closedOne = false;
    FPoint start = {0, 0}, last = {0, 0};
    const bool any = FeedSegments(*this, path, closedOne, start, last);
    // Only a lone contour can stay open: one running from (0, 0) to (10, 0) does when closeAll is
    // false, but the same contour after an earlier one is closed, because closedOne is then set.
    // The ends must match exactly, without a tolerance.
    if (any && (closeAll || closedOne || (last.x == start.x && last.y == start.y)))
        UPathEngine::ClosePath(path);
    UPathEngine::SetFillRule(path, 0);
    return holder;
}

TRkPtr<CContourList> CContourList::RemoveOverlaps() const {
    CBazInfo sample;
    // Read from the source up front, because only coordinates pass through the engine and the
    // rebuilt contours carry none of this information.
    const bool uniform = GetUniformBazInfo(sample);
    TRkPtr<CApuPath> source = CApuPath::Create(NewEnginePath());
    EnginePath* path = source->GetPath();
    bool closedOne = false;
    FPoint start = {0, 0}, last = {0, 0};
    const bool any = FeedSegments(*this, path, closedOne, start, last);
    // The early exits return this very list, not a copy, so a caller must not assume that the
    // result is a separate object.
    TRkPtr<CContourList> self(const_cast<CContourList*>(this));
    if (!any)
        return self;
    // Normalize gives null for a path without a closed contour. FeedSegments has closed the
    // earlier contours, which leaves the last one to close here.
    UPathEngine::ClosePath(path);
    if (path->headContour == nullptr || path->headContour->segmentCount < 2)
        return self;
    TRkPtr<CApuPath> normalised = CApuPath::Create(UPathEngine::Normalize(path, UPathEngine::kTouchFollowParent));
    // At least one contour was closed above, so a null path here is treated as a failure and not
    // as an empty outline.
    if (normalised->GetPath() == nullptr)
        ThrowOutOfMemory();
    TRkPtr<CContourList> result = CloneShared(true);
    UPathUtils::AppendPathToAdder(normalised->GetPath(), *result, false);
    // With mixed values there is no telling which source contour a rebuilt one came from, so the
    // value is put back only when the whole source shared it.
    if (uniform)
        result->SetBazInfoAll(sample);
    // When the rebuild leaves no contour at all, the source is returned in preference to an empty
    // list.
    if (GetContourCount() > 0 && result->GetContourCount() == 0)
        return self;
    return result;
}

namespace UPathUtils {

void AppendPathToAdder(EnginePath* path, IBezAdder& adder, bool continueOpen) {
    if (path == nullptr)
        return;
    AdderFeed feed = {&adder, continueOpen, 0};
    UPathEngine::EnumerateCallbacks callbacks;
    callbacks.moveTo = [](float x, float y, void* data) {
        auto& f = *static_cast<AdderFeed*>(data);
        if (f.continueOpen && f.adder->GetPointCount() > 0) {
            f.adder->LineTo({x, y});
            // Cleared once the join is made, so that the contours after it begin with their own
            // move-to.
            f.continueOpen = false;
        } else {
            f.adder->MoveTo({x, y});
        }
        ++f.moves;
    };
    callbacks.lineTo = [](float x, float y, void* data) { static_cast<AdderFeed*>(data)->adder->LineTo({x, y}); };
    callbacks.curveTo = [](float c1x, float c1y, float c2x, float c2y, float x, float y, void* data) {
        static_cast<AdderFeed*>(data)->adder->CurveTo({c1x, c1y}, {c2x, c2y}, {x, y});
    };
    callbacks.closePath = [](void* data) { static_cast<AdderFeed*>(data)->adder->ClosePath(); };
    callbacks.newSubPath = NoNewSubPath;
    UPathEngine::Enumerate(path, callbacks, &feed);
}

void EnumerateSegments(const CContourList* list, HostMoveTo moveTo, HostLineTo lineTo, HostCurveTo curveTo,
                       HostClosePath closePath, void* data) {
    if (list == nullptr || moveTo == nullptr || lineTo == nullptr || curveTo == nullptr || closePath == nullptr)
        ThrowOutOfMemory();
    // The holder stays in scope until the enumeration below has finished with its path.
    TRkPtr<CApuPath> holder = list->MakeApuPath(false);
    HostFeed feed = {moveTo, lineTo, curveTo, closePath, data};
    UPathEngine::EnumerateCallbacks callbacks;
    callbacks.moveTo = [](float x, float y, void* context) {
        const auto& f = *static_cast<HostFeed*>(context);
        // The point lives only for this call, so a host that needs it later has to copy it.
        const FPoint point = {x, y};
        CallHost([&] { f.moveTo(&point, f.data); });
    };
    callbacks.lineTo = [](float x, float y, void* context) {
        const auto& f = *static_cast<HostFeed*>(context);
        const FPoint point = {x, y};
        CallHost([&] { f.lineTo(&point, f.data); });
    };
    callbacks.curveTo = [](float c1x, float c1y, float c2x, float c2y, float x, float y, void* context) {
        const auto& f = *static_cast<HostFeed*>(context);
        const FPoint c1 = {c1x, c1y}, c2 = {c2x, c2y}, end = {x, y};
        CallHost([&] { f.curveTo(&c1, &c2, &end, f.data); });
    };
    callbacks.closePath = [](void* context) {
        const auto& f = *static_cast<HostFeed*>(context);
        CallHost([&] { f.closePath(f.data); });
    };
    callbacks.newSubPath = NoNewSubPath;
    UPathEngine::Enumerate(holder->GetPath(), callbacks, &feed);
}

}  // namespace UPathUtils
