/*
 * Adapts a pixel filter to the effect interface by forwarding parameter, rectangle and rendering
 * calls to a privately held clone. Parameters live in the filter's dictionary, and both accessors
 * stamp the filter's class id into it. Derived effects are built in two steps, a fresh clone
 * through CreateFromFilter and then SetParams with the new dictionary. The creator holds a
 * prototype filter and goes through the same two steps for each effect it makes.
 */
#include "appearance/filter_effect_look.h"

#include <new>
#include <utility>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/look/effect_keys.h"
#include "framework/core/guid_compare.h"

// The filter must not be null. The base is initialized before m_filter, so the category and names
// are read while the parameter still holds the filter, and only then is it moved from.
CFilterEffectLook::CFilterEffectLook(TRkPtr<CRkPixelFilter> filter)
    : CDbBaseLook(filter->GetCategory(), filter->GetName(), filter->GetName(), 1), m_filter(std::move(filter)) {}

TRkPtr<CFilterEffectLook> CFilterEffectLook::CreateFromFilter(CRkPixelFilter& filter) {
    TRkPtr<CRkPixelFilter> own = filter.Clone();
    // Set on the clone, so the caller's filter keeps its own mask setting.
    own->SetIgnoreTargetMask(true);
    return RkAdopt(new (std::nothrow) CFilterEffectLook(std::move(own)));
}

TRkPtr<CFilterEffectLook> CFilterEffectLook::AsFilterEffectLook(TRkPtr<IDbEffectLook> effect) {
    return RkCast<CFilterEffectLook>(std::move(effect));
}

TRkPtr<CRkDict> CFilterEffectLook::GetParams() const {
    TRkPtr<CRkDict> params = m_filter->GetParams();
    if (params)
        params->SetGUID(EffectKeyObject(kKeyEffectZelID), m_filter->GetGuid());
    return params;
}

void CFilterEffectLook::SetParams(const CRkDict* params) {
    // The effect and its caller share the dictionary by design.
    TRkPtr<CRkDict> shared(const_cast<CRkDict*>(params));
    if (shared)
        shared->SetGUID(EffectKeyObject(kKeyEffectZelID), m_filter->GetGuid());
    m_filter->SetParams(std::move(shared));
}

bool CFilterEffectLook::IsVisible() const {
    // Reading through GetParams means that this query also stamps the class id into the shared
    // dictionary.
    const TRkPtr<CRkDict> params = GetParams();
    return params && params->GetBool(EffectKey(kKeyEffectIsVisible));
}

bool CFilterEffectLook::MatchesParams(const CRkDict*) const { return true; }

TRkPtr<IDbEffectLook> CFilterEffectLook::Interpolate(const CRkDict* other, double t) const {
    TRkPtr<IDbEffectLook> self(const_cast<CFilterEffectLook*>(this));
    if (other == nullptr)
        return self;
    const TRkPtr<CRkDict> between = m_filter->InterpolateParams(other, t);
    if (!between)
        return self;
    // The clone supplies the filter kind, and SetParams then replaces whatever parameters it came
    // with.
    TRkPtr<CFilterEffectLook> effect = CreateFromFilter(*m_filter);
    effect->SetParams(between.Get());
    return effect;
}

TRkPtr<CDbImage> CFilterEffectLook::Apply(TRkPtr<CDbDatabase> context, const CDbImage& source,
                                          CProgressIndicator* progress) const {
    if (!IsVisible())
        return CDbImage::CreateCopy(source);
    const TRkPtr<CDbImage> input = CDbImage::CreateCopy(source);
    // Input and output are separate images, so the filter can write without disturbing the pixels
    // it still has to read. Pixels it leaves alone keep the source's values.
    TRkPtr<CDbImage> output = CDbImage::CreateCopy(*input);
    const TRkPtr<CRkFilterMgr> run = CRkFilterMgr::Create(context, progress);
    m_filter->Apply(run.Get(), *input, *output, context.Get(), 0);
    return output;
}

// Inside an effect list in and out are one rectangle; a filter that throws
// halfway must not leave it half grown while the list carries on.
void CFilterEffectLook::GetAffectedRect(TRkPtr<CDbDatabase> context, const IRect& in, IRect& out) const {
    // Starting from in means that a filter which leaves the rectangle untouched reports it
    // unchanged.
    IRect affected = in;
    m_filter->GetAffectedRect(context.Get(), in, affected);
    out = affected;
}

bool CFilterEffectLook::HasEditableParams() const { return m_filter->HasEditableParams(); }

bool CFilterEffectLook::IsHostIndependent() const { return dynamic_cast<CLumbraeFilter*>(m_filter.Get()) == nullptr; }

bool CFilterEffectLook::IsEqual(const IDbLook* other) const {
    // The cast gives null both for a null other and for another kind of look, so either compares
    // unequal.
    const auto* effect = dynamic_cast<const CFilterEffectLook*>(other);
    if (effect == nullptr)
        return false;
    const bool sameKind = UGuid::IsEqual(m_filter->GetGuid(), effect->m_filter->GetGuid());
    const bool sameParams = m_filter->ParamsEqual(GetParams().Get(), effect->GetParams().Get());
    return sameKind && sameParams;
}

TRkPtr<IDbLook> CFilterEffectLook::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CFilterEffectLook> copy = CreateFromFilter(*m_filter);
    // SetParams keeps the very dictionary it receives, so passing params directly would tie both
    // effects to one dictionary. Without parameters the copy stays as the clone left it.
    if (const TRkPtr<CRkDict> params = GetParams())
        copy->SetParams(copy->m_filter->CopyParams(params.Get(), matrix, flags).Get());
    return copy;
}

CFilterEffectLookCreator::CFilterEffectLookCreator(const RkGuid& classId, TRkPtr<CRkPixelFilter> filter)
    : m_classId(classId), m_filter(std::move(filter)) {}

TRkPtr<CFilterEffectLookCreator> CFilterEffectLookCreator::Create(CRkPixelFilter& filter) {
    TRkPtr<CRkPixelFilter> own = filter.Clone();
    if (TRkPtr<CRkDict> defaults = own->GetDefaultParams())
        own->SetParams(std::move(defaults));
    // Read before the call below, because argument evaluation order is unspecified and own might
    // already have been moved from.
    const RkGuid classId = own->GetGuid();
    return RkAdopt(new (std::nothrow) CFilterEffectLookCreator(classId, std::move(own)));
}

TRkPtr<CFilterEffectLookCreator> CFilterEffectLookCreator::CreateWaiting(const RkGuid& classId) {
    // The null filter is what marks a waiting creator, and CreateEffect tests for it.
    return RkAdopt(new (std::nothrow) CFilterEffectLookCreator(classId, nullptr));
}

TRkPtr<IDbEffectLook> CFilterEffectLookCreator::CreateEffect(TRkPtr<CRkDict> params) const {
    if (!m_filter)
        return nullptr;
    // Each effect gets its own clone, so setting its parameters does not replace those of the
    // prototype.
    TRkPtr<CFilterEffectLook> effect = CFilterEffectLook::CreateFromFilter(*m_filter);
    if (params)
        effect->SetParams(params.Get());
    else if (const TRkPtr<CRkDict> defaults = m_filter->GetDefaultParams())
        effect->SetParams(defaults.Get());
    return effect;
}
