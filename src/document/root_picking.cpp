// Pick records made by the root element: one record per cel visited, handed
// to the cel's pick walk, and the collections built on them.

#include <cstddef>
#include <utility>
#include <vector>

#include "document/alias.h"
#include "document/cel.h"
#include "document/cel_enumeration.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "document/slice.h"
#include "framework/containers/enumeration.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"

namespace {

// The cels the enumeration yields, each with its layer.
template <class Fn>
void ForEachCel(const TRkPtr<IEnumeration>& enumeration, Fn&& fn) {
    // NextCel also hands out the layer, so the cast is needed; an enumeration of another type is
    // passed over without calling fn.
    TRkPtr<CCelEnumeration> cels = RkCast<CCelEnumeration>(enumeration);
    if (!cels)
        return;
    while (cels->HasMoreElements()) {
        TRkPtr<CDbLayer> layer;
        TRkPtr<CDbCel> cel = cels->NextCel(&layer);
        fn(cel, layer);
    }
}

bool SharesOneCel(const TRkPtr<CDbLayer>& layer) { return layer && !layer->IsCelPerFrame(); }

// Whether a record of result designates the element itself.
bool DesignatedIn(const IVector& result, const CDbElement* element) {
    for (int32_t i = 0; i < result.GetCount(); ++i) {
        TRkPtr<CPickInfo> record = RkCast<CPickInfo>(result.GetAt(i));
        if (record && record->GetPickedElement().Get() == element)
            return true;
    }
    return false;
}

}  // namespace

TRkPtr<IVector> CDbRootElem::CollectSelectableElements(const IVector* listed, bool changeSelection) {
    TRkPtr<IVector> result = CVector::CreateEmpty();
    if (listed != nullptr && !listed->IsEmpty())
        PickListedElementsIn(*result, *listed, changeSelection);
    return result;
}

void CDbRootElem::PickListedElements(IVector& result, const IVector& listed) {
    PickListedElementsIn(result, listed, true);
}

void CDbRootElem::PickListedElementsIn(IVector& result, const IVector& listed, bool changeSelection) {
    TRkPtr<CDbRootElem> self(this);
    const int32_t frames = GetFrameCount();
    for (int32_t frame = 0; frame < frames; ++frame) {
        // The set is new for each frame and so catches repeats only within one frame; the
        // shared-layer test below covers repeats across frames. With three frames, a shared layer
        // is picked in frame 0 alone, a cel-per-frame layer in all three.
        CelSet visited;
        ForEachCel(EnumerateCelsFiltered(kAllLayers, false, false, frame, true, false),
                   [&](const TRkPtr<CDbCel>& cel, const TRkPtr<CDbLayer>& layer) {
                       if ((frame > 0 && SharesOneCel(layer)) || !FirstVisit(visited, *cel))
                           return;
                       TRkPtr<CPickInfo> record = CPickInfo::Create(cel, layer, frame, self);
                       // The last argument of PickWorker is the change-selection flag that
                       // CollectSelectionPicksIn passes on, so the second branch picks with it
                       // off.
                       if (changeSelection)
                           cel->Pick(result, record, false, false, &listed);
                       else
                           cel->PickWorker(result, record, false, false, &listed, false, false, false);
                   });
    }
}

TRkPtr<CPickInfo> CDbRootElem::PickElement(CDbElement* element) {
    TRkPtr<IVector> listed = CVector::CreateWithObject(TRkPtr<CDbElement>(element));
    TRkPtr<IVector> picks = CollectSelectableElements(listed.Get());
    // Frames are walked upward, so when the element yields several records, the one appended last
    // is taken.
    return RkCast<CPickInfo>(picks->GetLast());
}

void CDbRootElem::CollectSelectionPicks(IVector& result, bool expandSelected, int32_t frame, bool skipInstanceStep,
                                        int32_t mode) {
    CollectSelectionPicksIn(result, expandSelected, frame, skipInstanceStep, mode, true);
}

void CDbRootElem::CollectSelectionPicksIn(IVector& result, bool expandSelected, int32_t frame,
                                          bool skipInstanceStep, int32_t mode, bool changeSelection) {
    TRkPtr<CDbRootElem> self(this);
    // Modes 1 and 2 widen the walk to all layers; other values stay on the normal ones.
    const int32_t mask = (mode == 1 || mode == 2) ? kAllLayers : kNormalLayers;
    // A negative frame means the whole document: in a three-frame document -1 walks 0, 1 and 2,
    // while 1 walks frame 1 alone. Without frames, last is -1 and the loop does not run.
    const bool allFrames = frame < 0;
    const int32_t first = allFrames ? 0 : frame;
    const int32_t last = allFrames ? GetFrameCount() - 1 : frame;
    for (int32_t f = first; f <= last; ++f) {
        CelSet visited;
        ForEachCel(EnumerateCelsFiltered(mask, false, false, f, true, false),
                   [&](const TRkPtr<CDbCel>& cel, const TRkPtr<CDbLayer>& layer) {
                       // The test is against first, not 0: a request for frame 2 alone must still
                       // visit the shared cels there. FirstVisit comes second because asking it
                       // also marks the cel as visited.
                       if ((f != first && SharesOneCel(layer)) || !FirstVisit(visited, *cel))
                           return;
                       TRkPtr<CPickInfo> record = CPickInfo::Create(cel, layer, f, self);
                       cel->PickWorker(result, record, expandSelected, false, nullptr, false, false,
                                       changeSelection);
                   });
    }
    if (skipInstanceStep || allFrames)
        return;
    // Frame-dependent instances drawn in this frame from another frame's
    // cel are picked there.
    TRkPtr<IVector> instances = CollectAliasesToUpdate(true, true);
    for (int32_t i = 0; i < instances->GetCount(); ++i) {
        TRkPtr<CDbAlias> instance = RkCast<CDbAlias>(instances->GetAt(i));
        // An instance that the cel walk already recorded must not be appended a second time.
        if (!instance || !instance->IsSelected() || DesignatedIn(result, instance.Get()))
            continue;
        TRkPtr<IVector> listed = CVector::CreateWithObject(instance);
        // The instance is looked for in all frames, under the caller's changeSelection, and only
        // its last record joins the result.
        TRkPtr<IVector> picks = CollectSelectableElements(listed.Get(), changeSelection);
        if (picks->GetCount() > 0)
            result.Append(picks->GetLast());
    }
}

TRkPtr<IVector> CDbRootElem::CollectTopLevelPicks() {
    TRkPtr<IVector> list = CVector::CreateEmpty();
    const int32_t frames = GetFrameCount();
    for (int32_t frame = 0; frame < frames; ++frame) {
        ForEachCel(EnumerateCelsFiltered(kAllLayers, false, false, frame, false, false),
                   [&](const TRkPtr<CDbCel>& cel, const TRkPtr<CDbLayer>&) {
                       TRkPtr<IVector> children = cel->GetChildren();
                       if (!children)
                           return;
                       for (int32_t i = 0; i < children->GetCount(); ++i) {
                           TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
                           // A shared cel can come up again in later frames, so without this test
                           // its children would be listed once per frame.
                           if (child && !list->Contains(child.Get()))
                               list->Append(child);
                       }
                   });
    }
    return CollectSelectableElements(list.Get());
}

void CDbRootElem::CollectPicks(IVector& result) {
    TRkPtr<CDbRootElem> self(this);
    // Only frame 0 of the web layers is read, and only slices that are direct children of a cel
    // get a record.
    ForEachCel(EnumerateCelsFiltered(kWebLayers, false, false, 0, true, false),
               [&](const TRkPtr<CDbCel>& cel, const TRkPtr<CDbLayer>& layer) {
                   TRkPtr<IVector> children = cel->GetChildren();
                   if (!children)
                       return;
                   TRkPtr<CPickInfo> record = CPickInfo::Create(cel, layer, 0, self);
                   for (int32_t i = 0; i < children->GetCount(); ++i) {
                       if (TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(children->GetAt(i)))
                           result.Append(record->PushLevel(slice));
                   }
               });
}

TRkPtr<IEnumeration> CDbRootElem::CollectElementsForMask(bool selectedOnly, int32_t frame) {
    TRkPtr<IVector> result = CVector::CreateEmpty();
    const int32_t frames = GetFrameCount();
    // The modulo below needs at least one frame.
    if (frames <= 0)
        return result->GetEnumeration();
    // selectedOnly forces a pass over all frames, even when a frame is given. A negative frame
    // also says where to begin: -1 begins at 0 and -3 at 2, which the modulo turns into 0 in a
    // two-frame document.
    const bool allFrames = selectedOnly || frame < 0;
    // -1 - frame cannot overflow for any negative int32.
    int32_t startFrame = frame < 0 ? -1 - frame : frame;
    if (allFrames)
        startFrame %= frames;
    const int32_t passes = allFrames ? frames : 1;

    TRkPtr<IVector> picks = CVector::CreateEmpty();
    // Mode 2 takes in all layers, and the final false leaves the selection as it is. startFrame is
    // not negative here, so just that frame's cels are picked, followed by the selected instances
    // not yet recorded. The last record names the element where the order begins.
    CollectSelectionPicksIn(*picks, false, startFrame, false, 2, false);
    TRkPtr<CDbElement> start;
    if (picks->GetCount() > 0)
        if (TRkPtr<CPickInfo> last = RkCast<CPickInfo>(picks->GetLast()))
            start = last->GetPickedElement();

    // The whole cyclic order, locked cels included so that a start element
    // inside one still fixes where the order begins; they are dropped below.
    TRkPtr<IVector> order = CVector::CreateEmpty();
    std::vector<bool> fromLockedCel;
    for (int32_t pass = 0; pass < passes; ++pass) {
        // With four frames and a start of 2, the passes visit 2, 3, 0 and 1.
        const int32_t f = allFrames ? (startFrame + pass) % frames : startFrame;
        CelSet visited;
        // In a walk over all frames, shared cels are taken in frame 0 only, so they enter the
        // order once. A single-frame pass takes them in its own frame.
        ForEachCel(EnumerateCelsFiltered(kAllLayers, false, false, f, true, allFrames && f != 0),
                   [&](const TRkPtr<CDbCel>& cel, const TRkPtr<CDbLayer>&) {
                       if (!FirstVisit(visited, *cel))
                           return;
                       // The range is open from the outset, and with null for start and end
                       // nothing closes it.
                       uint8_t inRange = 1;
                       CollectElementsInRange(cel.Get(), *order, selectedOnly, &inRange, nullptr, nullptr);
                       // The resize fills only the new tail, so the flags stay parallel to order.
                       // If a locked cel takes it from 3 entries to 5, entries 3 and 4 become true
                       // and the first three keep their values.
                       fromLockedCel.resize(size_t(order->GetCount()), cel->IsLocked());
                   });
    }
    const int32_t count = order->GetCount();
    int32_t begin = start ? order->IndexOf(start.Get(), 0) : -1;
    if (begin < 0)
        begin = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The list is rotated rather than cut: five entries with begin 3 come out as 3, 4, 0, 1,
        // 2.
        const int32_t at = (begin + i) % count;
        if (!fromLockedCel[size_t(at)])
            result->Append(order->GetAt(at));
    }
    return result->GetEnumeration();
}
