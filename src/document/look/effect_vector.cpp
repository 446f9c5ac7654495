/*
 * Lets an element's list of effects act as one look. Entries sit in the inherited vector as plain
 * objects, and the list operations fetch them through GetEffectAt, so an entry of the wrong kind
 * shows up only when a loop reaches it. Rendering and the affected rectangle both chain the
 * visible effects from index 0 on, each feeding the next. Comparing, copying and recolouring hand
 * the work to the entries and take in the invisible ones too.
 */
#include "document/look/effect_vector.h"

#include <new>
#include <utility>

#include "document/look/effect_look.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "document/bitmap/image.h"
#include "framework/streams/resources.h"

namespace {

// The category of a list that stands for several effect kinds at once, and
// the string it is shown by.
constexpr char16_t kMultipleCategory[] = u"ec_Multiple";
constexpr uint32_t kMultipleNameId = 10727;

}  // namespace

CDbEffectVector::CDbEffectVector(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                 TRkPtr<CRkString> userName, uint8_t readOnly)
    : CDbBaseLook(std::move(category), std::move(internalName), std::move(userName), readOnly),
      CVector(0, 1) {}

TRkPtr<CDbEffectVector> CDbEffectVector::Create(TRkPtr<CRkString> category,
                                                TRkPtr<CRkString> internalName,
                                                TRkPtr<CRkString> userName, uint8_t readOnly) {
    return RkAdopt(new (std::nothrow) CDbEffectVector(std::move(category), std::move(internalName),
                                                      std::move(userName), readOnly));
}

TRkPtr<CDbEffectVector> CDbEffectVector::CreateForReader(TRkPtr<CRkString> category,
                                                         TRkPtr<CRkString> internalName,
                                                         TRkPtr<CRkString> userName, uint8_t readOnly) {
    return Create(std::move(category), std::move(internalName), std::move(userName), readOnly);
}

// The one place where an entry's type is checked, because the vector's own operations take any
// object.
TRkPtr<IDbEffectLook> CDbEffectVector::GetEffectAt(int32_t index) const {
    TRkPtr<IDbEffectLook> effect = RkCast<IDbEffectLook>(GetAt(index));
    if (!effect)
        throw EInternalError();
    return effect;
}

bool CDbEffectVector::HasVisibleEffect() const {
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        // Returning here leaves later entries unexamined, so a list can pass this test and still
        // make ApplyEffects throw.
        if (GetEffectAt(i)->IsVisible())
            return true;
    }
    return false;
}

TRkPtr<CDbImage> CDbEffectVector::ApplyEffects(TRkPtr<CDbDatabase> context, const CDbImage& source,
                                               CProgressIndicator* progress) const {
    TRkPtr<CDbImage> result;
    bool first = true;
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<IDbEffectLook> effect = GetEffectAt(i);
        if (!effect->IsVisible())
            continue;
        // A null result sends the next effect back to the source. If the first effect returns an
        // image, the second null and the third runs, the third works on the source and the first
        // one's output is lost.
        if (!first && result) {
            result = effect->Apply(context, *result, progress);
        } else {
            result = effect->Apply(context, source, progress);
            first = false;
        }
    }
    // An effect that handed back its input gets a copy before the trim, so
    // the caller's source is neither cut nor handed out.
    if (!result || result.Get() == &source)
        result = CDbImage::CreateCopy(source);
    // With no visible effect, or null from the last one, result is a copy of the source by now, so
    // the margins are trimmed in those cases as well.
    result->TrimTransparentMargins();
    return result;
}

IRect CDbEffectVector::GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in) const {
    // This copy is the answer when no effect is visible.
    IRect out = in;
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<IDbEffectLook> effect = GetEffectAt(i);
        // Because out is passed as both arguments, an effect must finish reading its input
        // rectangle before it writes the output.
        if (effect->IsVisible())
            effect->GetAffectedRect(context, out, out);
    }
    return out;
}

bool CDbEffectVector::IsEqual(const IDbLook* other) const {
    const auto* list = dynamic_cast<const CDbEffectVector*>(other);
    // The cast gives null both for a null look and for another class, so one test covers the two.
    // Equal counts make each index below valid in both lists.
    if (list == nullptr || list->GetCount() != GetCount())
        return false;
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<IDbEffectLook> mine = GetEffectAt(i);
        TRkPtr<IDbEffectLook> theirs = list->GetEffectAt(i);
        if (!mine->IsEqual(theirs.Get()))
            return false;
    }
    return true;
}

TRkPtr<IDbLook> CDbEffectVector::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbEffectVector> copy = Create(GetCategory(), GetInternalName(), GetUserName(), 0);
    const int32_t count = GetCount();
    // The flags go on unchanged, so each entry decides for itself whether it returns a new object
    // or itself.
    for (int32_t i = 0; i < count; ++i)
        copy->Append(GetEffectAt(i)->CloneTransformed(matrix, flags));
    return copy;
}

TRkPtr<CRkString> CDbEffectVector::GetDisplayName() const {
    const TRkPtr<CRkString> category = GetCategory();
    // Categories are interned, so comparing pointers compares the text. This test comes before the
    // count, so a list of this category with a single entry still shows the shared string.
    if (category && category.Get() == CRkString::FromLiteral(kMultipleCategory).Get())
        return URkResource::LoadString(nullptr, kMultipleNameId);
    if (GetCount() == 1)
        return GetEffectAt(0)->GetDisplayName();
    // Reached by an empty list, or by one with several entries and another category.
    return CRkString::FromLiteral(u"Error");
}

bool CDbEffectVector::ReplaceColor(uint32_t colour, const uint32_t* replacement) {
    bool found = false;
    const int32_t count = GetCount();
    // The call stands to the left of the || so that it runs even when found is already true;
    // swapped, the entries after the first match would keep their old colour.
    for (int32_t i = 0; i < count; ++i)
        found = GetEffectAt(i)->ReplaceColor(colour, replacement) || found;
    return found;
}

bool CDbEffectVector::SnapColorsToWebSafe(bool apply) {
    bool found = false;
    const int32_t count = GetCount();
    // The same operand order as in ReplaceColor, so each entry receives apply whatever the earlier
    // ones answered.
    for (int32_t i = 0; i < count; ++i)
        found = GetEffectAt(i)->SnapColorsToWebSafe(apply) || found;
    return found;
}
