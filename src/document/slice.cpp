/*
 * Implements the slice: a rectangular web hotspot with a file name, a unique name and export
 * options held per slot. Searches go through the root's hotspots and return the first match, and
 * cloning relies on them to decide whether a copy may keep its names. Each slot has a holder and a
 * flag saying whether document settings apply instead, so the two must be read together. Drawing
 * builds an overlay path, which takes its attributes from the slice.
 */
#include "document/slice.h"

#include <cmath>
#include <new>
#include <utility>

#include "document/behavior.h"
#include "document/export_options_holder.h"
#include "document/look/path_look_factory.h"
#include "document/look/path_look.h"
#include "document/path/path.h"
#include "document/path_attributes.h"
#include "document/render/render_params.h"
#include "document/root_elem.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"

namespace {

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < CDbSliceURL::kSlotCount; }

// ASCII letters only, so the answer is the same in every locale (the C
// locale's folding of single-byte units).
char16_t FoldAscii(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit; }

// The first slice of root's hotspots that matches.
template <class Match>
TRkPtr<CDbSliceURL> FindSlice(CDbRootElem& root, Match matches) {
    // Web layers are collected before instances, so a slice on a web layer wins over one inside an
    // instance. Hidden ones are searched too.
    TRkPtr<IVector> hotspots = root.CollectHotspots(nullptr, true, true, false);
    for (int32_t i = 0; i < hotspots->GetCount(); ++i)
        if (TRkPtr<CDbSliceURL> slice = RkCast<CDbSliceURL>(hotspots->GetAt(i)); slice && matches(*slice))
            return slice;
    return nullptr;
}

}  // namespace

CDbSliceURL::CDbSliceURL() : CDbURL(kSliceColor), m_uniqueName(::GetUniqueName(0)) {}

CDbSliceURL::~CDbSliceURL() = default;

TRkPtr<CDbSliceURL> CDbSliceURL::CreateFromRect(const FRect& rect) {
    TRkPtr<CDbSliceURL> slice = RkAdopt(new (std::nothrow) CDbSliceURL());
    slice->m_x = rect.left;
    slice->m_y = rect.top;
    // The subtraction is done in double, and a rectangle with reversed sides still gives a
    // positive size.
    slice->m_width = float(std::fabs(double(rect.right) - rect.left));
    slice->m_height = float(std::fabs(double(rect.bottom) - rect.top));
    return slice;
}

void CDbSliceURL::SetText1(TRkPtr<CRkString> fileName) { m_fileName = std::move(fileName); }

void CDbSliceURL::SetText2(TRkPtr<CRkString> text) { m_text2 = std::move(text); }

// Null is stored as the empty string here, whereas the other two texts can stay null.
void CDbSliceURL::SetText3(TRkPtr<CRkString> text) { m_text3 = text ? std::move(text) : CRkString::GetEmpty(); }

TRkPtr<CUniqueName> CDbSliceURL::GetUniqueName() const { return m_uniqueName ? m_uniqueName : ::GetUniqueName(0); }

void CDbSliceURL::SetUniqueName(TRkPtr<CUniqueName> name) {
    m_uniqueName = name ? std::move(name) : ::GetUniqueName(0);
}

void CDbSliceURL::SetExportOptions(const CDbExportOptions* options, int32_t slot) {
    if (!ValidSlot(slot))
        return;
    // Null puts every slot back on document settings, whichever slot was named. The holders stay
    // in place, so a slot can have a holder that is not in use.
    if (options == nullptr) {
        for (uint8_t& flag : m_useDocumentSettings)
            flag = 1;
        m_ownSettings = 0;
        return;
    }
    TRkPtr<CDbExportOptionsHolder> holder = CDbExportOptionsHolder::Create(*options, options->frameList.Get());
    // The first time a second slot gets options of its own, the highest other slot that has some
    // lends its holder to all slots. If slot 0 has its own and slot 1 is being set, all slots take
    // slot 0's holder and count as own, then slot 1 gets the new one. Later calls change just
    // their slot until a reset.
    if (m_ownSettings == 0) {
        int32_t highestOwn = -1;
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (i != slot && m_useDocumentSettings[i] == 0)
                highestOwn = i;
        if (highestOwn >= 0) {
            m_ownSettings = 1;
            const TRkPtr<CDbExportOptionsHolder> shared = m_holders[highestOwn];
            for (int32_t i = 0; i < kSlotCount; ++i) {
                m_holders[i] = shared;
                m_useDocumentSettings[i] = 0;
            }
        }
    }
    // This must follow the spreading above, which would otherwise overwrite the new holder.
    m_holders[slot] = std::move(holder);
    m_useDocumentSettings[slot] = 0;
}

TRkPtr<CDbExportOptionsHolder> CDbSliceURL::GetExportOptionsHolder(int32_t slot) const {
    return ValidSlot(slot) ? m_holders[slot] : nullptr;
}

bool CDbSliceURL::UsesDocumentSettings(int32_t slot) const {
    // An invalid slot reports document settings, in keeping with the null holder it gets above.
    return !ValidSlot(slot) || m_useDocumentSettings[slot] != 0;
}

bool CDbSliceURL::FileNameEquals(const CRkString* text) const {
    // A slice without a file name matches nothing, not even another missing name.
    if (!m_fileName || text == nullptr)
        return false;
    const int32_t length = m_fileName->GetLength();
    if (length != text->GetLength())
        return false;
    const char16_t* a = m_fileName->GetText();
    const char16_t* b = text->GetText();
    // Only A to Z are folded: Btn_1 equals BTN_1, but accented letters must match exactly.
    for (int32_t i = 0; i < length; ++i)
        if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

TRkPtr<CDbSliceURL> CDbSliceURL::FindSliceByFileName(CDbRootElem& root, const CRkString* text) {
    if (text == nullptr)
        return nullptr;
    return FindSlice(root, [text](const CDbSliceURL& slice) { return slice.FileNameEquals(text); });
}

TRkPtr<CDbSliceURL> CDbSliceURL::FindSliceByUniqueName(CDbRootElem& root, const CUniqueName* name) {
    // Id 0 stands for no name, so searching for it would match slices that were never named.
    if (CUniqueName::GetId(name) == 0)
        return nullptr;
    // Names are compared by address, so the caller must pass the same name object that the slice
    // holds.
    return FindSlice(root, [name](const CDbSliceURL& slice) { return slice.GetUniqueName().Get() == name; });
}

void CDbSliceURL::GetOverlayAttributes(CDbPathAttributes& attributes) const {
    CDbStdFillParms parms;
    parms.textureAmount = 1000;
    parms.stampMode = 1;
    const TRkPtr<CRkString> category = CRkString::FromLiteral(u"fc_Solid");
    const TRkPtr<CRkString> name = CRkString::FromLiteral(u"fn_Normal");
    attributes.brushLook = nullptr;
    attributes.fillLook = CDbFillPathLook::Create(category.Get(), name.Get(), nullptr, parms, 1);
    attributes.fillColor = m_color;
}

void CDbSliceURL::Render(CRenderParams& params) {
    if (!IsVisible())
        return;
    FRect drawn = Area();
    FRect clip;
    UGeom::IntRectToFloat(clip, params.rect);
    UGeom::IntersectRect(drawn, clip);
    // Written as negated comparisons, the test also rejects a NaN edge. Nothing is built for a
    // slice outside the drawn area.
    if (!(drawn.left < drawn.right) || !(drawn.top < drawn.bottom))
        return;
    TRkPtr<CDbPath> overlay = GetOverlayPath();
    overlay->SetOpacity(m_kind == kOpaqueKind ? 255 : kSliceOverlayOpacity);
    overlay->Render(params);
}

void CDbSliceURL::CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) {
    CDbURL::CopyFrom(source, matrix, flags);
    // A source that is not a slice gives only what the base class copies.
    const CDbSliceURL* from = dynamic_cast<const CDbSliceURL*>(&source);
    if (from == nullptr)
        return;
    m_fileName = from->m_fileName;
    m_text2 = from->m_text2;
    m_text3 = from->m_text3;
    m_uniqueName = from->m_uniqueName;
    m_kind = from->m_kind;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        // Holders are shared, not duplicated. SetExportOptions puts a new holder in the slot
        // instead of changing the old one, so the other slice is unaffected.
        m_holders[i] = from->m_holders[i];
        m_useDocumentSettings[i] = from->m_useDocumentSettings[i];
    }
    m_ownSettings = from->m_ownSettings;
}

TRkPtr<CDbElement> CDbSliceURL::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbSliceURL> clone = CreateFromRect(Area());
    CopyIntoClone(*clone, matrix, flags);
    // This follows CopyIntoClone, so that no names copied there survive unless the flags ask to
    // keep them.
    if ((flags & kCloneKeepNames) == 0) {
        clone->m_fileName = nullptr;
        clone->m_uniqueName = NewUniqueName();
    }
    return clone;
}

TRkPtr<CDbElement> CDbSliceURL::CloneForResolution(const DbResolution& from, const DbResolution& to) {
    CMatrix3x3 matrix;
    // Without a matrix the slice itself is returned, not a copy, so the caller must not assume it
    // has a separate object.
    if (!MakeResolutionMatrix(from, to, matrix))
        return TRkPtr<CDbElement>(this);
    return CloneTransformed(&matrix, 5);
}

TRkPtr<CDbElement> CDbSliceURL::CloneWithFlags(CDbRootElem* root) const {
    TRkPtr<CDbSliceURL> copy = RkCast<CDbSliceURL>(CloneTransformed(nullptr, kCloneKeepNames));
    // The file name survives only if a root is given and none of its slices uses it. A slice
    // duplicated within its own root therefore loses it, as the search finds the original.
    if (copy->m_fileName && (root == nullptr || FindSliceByFileName(*root, copy->m_fileName.Get())))
        copy->m_fileName = nullptr;
    const CUniqueName* name = copy->m_uniqueName.Get();
    // The unique name follows the same rule, but is replaced by a new one instead of being
    // cleared.
    const bool keepName = root != nullptr && CUniqueName::GetId(name) != 0 && !FindSliceByUniqueName(*root, name);
    if (!keepName)
        copy->m_uniqueName = NewUniqueName();
    if (m_behaviors) {
        TRkPtr<IVector> behaviors = CVector::CreateEmpty();
        for (int32_t i = 0; i < m_behaviors->GetCount(); ++i) {
            TRkPtr<CDbBehavior> behavior = RkCast<CDbBehavior>(m_behaviors->GetAt(i));
            if (!behavior)
                continue;
            // Popup menus are cloned so that each slice has its own; other behaviors are shared
            // between the two slices, in separate lists.
            if (RkCast<CDbPopupMenu>(behavior))
                behavior = behavior->Clone();
            behaviors->Append(TRkPtr<IRkObject>(behavior));
        }
        copy->m_behaviors = std::move(behaviors);
    }
    return copy;
}
