/*
 * Keeps, copies and draws the ordered element list of a cel. Loops over m_elements fetch entries
 * through ElementAt, so entries that are not elements come back null and are passed over. Both
 * clones run through CloneCel, while SetChildren, ShareElementsWith and AdoptElements all end in
 * ReplaceChildren, which keeps the registered child ids in step with the vector held.
 */
#include "document/cel.h"

#include <new>
#include <utility>

#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "document/render/render_params.h"

CDbCel::CDbCel() = default;

CDbCel::~CDbCel() { m_elements.Reset(); }

TRkPtr<CDbCel> CDbCel::Create(const IVector* elements) {
    // The cel gets a vector of its own, so adding or removing entries later does not change the
    // caller's list.
    TRkPtr<IVector> vector = elements ? elements->Copy() : CVector::CreateEmpty();
    TRkPtr<CDbCel> cel = RkAdopt(new (std::nothrow) CDbCel());
    cel->m_elements = std::move(vector);
    return cel;
}

TRkPtr<CDbElement> CDbCel::ElementAt(const IVector& vector, int32_t index) {
    return RkCast<CDbElement>(vector.GetAt(index));
}

TRkPtr<CDbCel> CDbCel::CloneCel(bool withMatrix, const CMatrix3x3* matrix, uint32_t flags) const {
    // CreateEmpty is virtual, so a derived class decides the type of the copy. The matrix goes to
    // the elements alone; the cel's own state is copied without it.
    TRkPtr<CDbCel> copy = CreateEmpty();
    copy->CopyFrom(*this, nullptr, 0);
    copy->m_celFlags = uint8_t((copy->m_celFlags & ~kCelLocked) | (m_celFlags & kCelLocked));
    if (!m_elements)
        return copy;
    const int32_t count = m_elements->GetCount();
    copy->m_elements->EnsureCapacity(count);
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> element = ElementAt(*m_elements, i);
        if (!element)
            continue;
        TRkPtr<CDbElement> clone = withMatrix ? element->CloneTransformed(matrix, flags) : element->Clone();
        // The pointer is taken before the move, which leaves clone null. It stays valid because
        // the vector now holds the element. A null clone is still appended, but gets no id.
        CDbElement* registered = clone.Get();
        copy->m_elements->Append(std::move(clone));
        if (registered)
            copy->RegisterChildId(*registered);
    }
    return copy;
}

void CDbCel::GetBounds(int32_t kind, FRect& rect) {
    rect = kEmptyFRect;
    if (!m_elements)
        return;
    const int32_t count = m_elements->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbElement> element = ElementAt(*m_elements, i);
        if (!element)
            continue;
        FRect bounds = kEmptyFRect;
        element->GetBounds(kind, bounds);
        UGeom::UnionRect(rect, bounds);
    }
}

void CDbCel::Render(CRenderParams& params) {
    // Holding the vector here keeps it alive for the whole pass, even if the cel is given another
    // one meanwhile.
    TRkPtr<IVector> elements = m_elements;
    if (!elements)
        return;
    for (int32_t i = elements->GetCount() - 1; i >= 0; --i) {
        TRkPtr<CDbElement> element = ElementAt(*elements, i);
        if (!element)
            continue;
        FRect bounds = kEmptyFRect;
        // Effect bounds are used because an effect can reach into the rectangle while the element
        // itself lies outside it.
        element->GetBounds(kEffectBounds, bounds);
        IRect area;
        UGeom::FloatRectToIntRect(area, bounds);
        UGeom::IntersectIntRect(area, params.rect);
        if (UGeom::IntRectIsEmpty(area))
            continue;
        params.CheckCancel();
        if (params.ShouldRenderElement(element.Get())) {
            element->Render(params);
            // Recorded only once Render has returned, so an element whose drawing was broken off
            // is not taken for finished.
            params.RecordRenderedElement(element.Get());
        }
    }
}

TRkPtr<CDbElement> CDbCel::Clone() const { return CloneCel(false, nullptr, 0); }

TRkPtr<CDbElement> CDbCel::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    return CloneCel(true, matrix, flags);
}

void CDbCel::CollectHidden(IVector& hidden) {
    if (!m_elements)
        return;
    const int32_t count = m_elements->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbElement> element = ElementAt(*m_elements, i))
            element->CollectHidden(hidden);
    }
}

// This is the held vector itself, not a copy. Entries added to or removed from it directly bypass
// the id registration that SetChildren performs.
TRkPtr<IVector> CDbCel::GetChildren() const { return m_elements; }

// The old ids must go back before the vector is replaced, as the old elements are found only
// through it. Passing the current vector works too: its ids are taken back and given again.
// children must not be null; SetChildren checks this, and AdoptElements counts on the other cel
// having a vector.
void CDbCel::ReplaceChildren(TRkPtr<IVector> children) {
    if (m_elements) {
        const int32_t count = m_elements->GetCount();
        for (int32_t i = 0; i < count; ++i)
            UnregisterChildId(ElementAt(*m_elements, i).Get());
    }
    m_elements = std::move(children);
    const int32_t count = m_elements->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbElement> element = ElementAt(*m_elements, i))
            RegisterChildId(*element);
    }
}

void CDbCel::SetChildren(TRkPtr<IVector> children) {
    if (!children)
        throw EBadParam();
    ReplaceChildren(std::move(children));
}

uint8_t CDbCel::SetLocked(uint8_t value) {
    // A value of 3 locks just as 1 does and 2 unlocks, since the higher bits are masked off.
    const uint8_t wanted = value & kCelLocked;
    if ((m_celFlags & kCelLocked) == wanted)
        return 0;
    m_celFlags = uint8_t((m_celFlags & ~kCelLocked) | wanted);
    return 1;
}

bool CDbCel::IsEmpty() const { return !m_elements || m_elements->IsEmpty(); }

void CDbCel::ShareElementsWith(CDbCel* other) {
    if (other == nullptr)
        return;
    // Calls the virtual SetChildren, so an override takes part, whereas AdoptElements goes
    // straight to ReplaceChildren.
    SetChildren(other->m_elements);
}

TRkPtr<CDbCel> CDbCel::CreateEmpty() const { return Create(nullptr); }

void CDbCel::AdoptElements(const CDbCel& other) { ReplaceChildren(other.m_elements); }
