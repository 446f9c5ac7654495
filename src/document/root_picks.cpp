// Pick records of listed elements, made by the root per cel.

#include <utility>

#include "document/cel.h"
#include "document/cel_enumeration.h"
#include "document/layer.h"
#include "document/pick_info.h"
#include "document/root_elem.h"
#include "framework/containers/vector.h"

namespace {

// Extends record below element: each child (index 0 up), then the child's
// mask, a record appended for every listed element met.
void PickListedBelow(const CDbElement& element, const TRkPtr<CPickInfo>& record, const IVector& listed,
                     IVector& result) {
    // An element without a child vector counts as having no children.
    TRkPtr<IVector> children = element.GetChildren();
    const int32_t count = children ? children->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> child = RkCast<CDbElement>(children->GetAt(i));
        if (!child)
            continue;
        // The record is extended for unlisted children too, because a listed element deeper down
        // needs the full path to it.
        TRkPtr<CPickInfo> childRecord = CPickInfo::Descend(record, child, true, false);
        if (listed.Contains(child.Get()))
            result.Append(childRecord);
        // A listed child does not end the descent, so a listed element nested inside it gets a
        // record of its own, after its parent's.
        PickListedBelow(*child, childRecord, listed, result);
        // The mask hangs from the child's record, not from the parent's. It is handled here
        // because the recursive call looks only at the children of the element it is given.
        if (TRkPtr<CDbElement> mask = child->GetMask()) {
            TRkPtr<CPickInfo> maskRecord = CPickInfo::Descend(childRecord, mask, false, true);
            if (listed.Contains(mask.Get()))
                result.Append(maskRecord);
            PickListedBelow(*mask, maskRecord, listed, result);
        }
    }
}

}  // namespace

TRkPtr<IVector> CDbRootElem::CollectSelectableElements(const IVector* listed) {
    TRkPtr<IVector> result = CVector::CreateEmpty();
    // A null or empty list gives an empty vector, without walking any frame.
    if (listed && !listed->IsEmpty())
        PickListedElements(*result, *listed);
    return result;
}

void CDbRootElem::PickListedElements(IVector& result, const IVector& listed) {
    const int32_t frames = GetFrameCount();
    for (int32_t frame = 0; frame < frames; ++frame) {
        TRkPtr<CCelEnumeration> cels =
            RkCast<CCelEnumeration>(EnumerateCelsFiltered(kAllLayers, false, false, frame, true, false));
        while (cels->HasMoreElements()) {
            TRkPtr<CDbLayer> layer;
            TRkPtr<CDbCel> cel = cels->NextCel(&layer);
            // A cel shared by every frame is picked once, in frame 0.
            if (frame > 0 && layer && !layer->HasCelPerFrame())
                continue;
            // Each path starts at this record, so a listed element reached in several frames
            // yields one record for each.
            TRkPtr<CPickInfo> record = CPickInfo::Create(cel, layer, frame, TRkPtr<CDbRootElem>(this));
            PickListedBelow(*cel, record, listed, result);
        }
    }
}
