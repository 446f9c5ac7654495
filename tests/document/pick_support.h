#pragma once

#include <vector>

#include "document/element_fakes.h"
#include "document/pick_info.h"
#include "framework/containers/vector.h"

// A container fake holding the children in order.
inline TRkPtr<CFakeElement> Container(std::vector<TRkPtr<CFakeElement>> children, int32_t tag) {
    TRkPtr<CFakeElement> container = CFakeElement::CreateContainer(tag);
    for (auto& child : children)
        container->GetChildren()->Append(child);
    return container;
}

// The elements that a vector of pick records designates, in order.
inline std::vector<const CDbElement*> Designated(const IVector& records) {
    std::vector<const CDbElement*> elements;
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        TRkPtr<CPickInfo> record = RkCast<CPickInfo>(records.GetAt(i));
        elements.push_back(record ? record->GetPickedElement().Get() : nullptr);
    }
    return elements;
}
