// The kind text of an element in the layers list, chosen by its class.

#include "document/element.h"

#include "document/alias.h"
#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/hotspot.h"
#include "document/path/path.h"
#include "document/slice.h"
#include "document/text/text.h"
#include "framework/core/interned_string.h"
#include "framework/streams/resources.h"

namespace {

// String ids of the kind texts.
constexpr uint32_t kOneChildWordId = 10923;
constexpr uint32_t kChildrenWordId = 10924;
constexpr uint32_t kGroupId = 10925;
constexpr uint32_t kBitmapId = 10926;
constexpr uint32_t kPathId = 10927;
constexpr uint32_t kCompoundPathId = 10929;
constexpr uint32_t kTextId = 10930;
constexpr uint32_t kHotspotId = 10933;
constexpr uint32_t kSymbolId = 10935;
constexpr uint32_t kTextOnPathId = 10936;
constexpr uint32_t kSliceId = 10937;
constexpr uint32_t kButtonId = 10966;
constexpr uint32_t kAnimationId = 10967;

// Each call loads the text from the string resources again, so these ids must match entries there.
TRkPtr<CRkString> Text(uint32_t id) { return URkResource::LoadString(nullptr, id); }

}  // namespace

// Tests the object's runtime class rather than a stored type tag, so a subclass gets its base's
// text unless its own test comes earlier.
TRkPtr<CRkString> CDbElement::GetDescription() const {
    // First match wins: a slice is also a hotspot.
    if (dynamic_cast<const CDbImage*>(this))
        return Text(kBitmapId);
    if (dynamic_cast<const CDbGroup*>(this)) {
        const int32_t count = GetChildCount();
        // The count text carries the colon and both spaces. One child gives the group word, ": 1 "
        // and the one-child word; 0 or 3 children take the plural word.
        return Text(kGroupId)
            ->Append(CRkString::Format(u": %ld ", long(count)))
            ->Append(Text(count == 1 ? kOneChildWordId : kChildrenWordId));
    }
    // A path with no contour or one is a plain path; two or more make it compound.
    if (const auto* path = dynamic_cast<const CDbPath*>(this))
        return Text(path->GetContourCount() > 1 ? kCompoundPathId : kPathId);
    if (const auto* text = dynamic_cast<const CDbText*>(this))
        return Text(text->HasAttachedPath() ? kTextOnPathId : kTextId);
    if (dynamic_cast<const CDbSliceURL*>(this))
        return Text(kSliceId);
    if (dynamic_cast<const CDbURL*>(this))
        return Text(kHotspotId);
    if (const auto* alias = dynamic_cast<const CDbAlias*>(this)) {
        // Kinds other than 1 and 2 fall back to the symbol text.
        switch (alias->GetKind()) {
        case 1:
            return Text(kButtonId);
        case 2:
            return Text(kAnimationId);
        default:
            return Text(kSymbolId);
        }
    }
    // No class matched, so callers must be ready for a null string.
    return nullptr;
}
