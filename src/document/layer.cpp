/*
 * Keeps a layer's cels and its visibility states in two vectors, with a separate frame count that
 * has to move together with the states. Create supplies both vectors, and the other methods rely
 * on them being there. The operations that add frames check their arguments first, then allocate,
 * and only then change the vectors, so a failure leaves the layer as it was. Cels that enter or
 * leave through the frame operations are registered or unregistered as children at the same time.
 * Copies differ in what they share: cloned cels, the same cels in a new vector, or the same
 * vectors.
 */
#include "document/layer.h"

#include <new>
#include <utility>
#include <vector>

#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"

TRkPtr<CLfvInfo> CLfvInfo::Create(uint8_t visible) { return RkAdopt(new (std::nothrow) CLfvInfo(visible)); }

namespace {

// An entry that is not a CLfvInfo counts as hidden, and every nonzero value counts as visible.
bool StateIsVisible(const IVector& states, int32_t index) {
    TRkPtr<CLfvInfo> state = RkCast<CLfvInfo>(states.GetAt(index));
    return state && state->GetVisible() != 0;
}

// The upper bound is exclusive. Insertion passes the size plus one, so with 3 frames the indexes 0
// to 3 pass and 3 means the end.
void CheckIndex(int32_t index, int32_t count) {
    if (index < 0 || index >= count)
        throw EArrayIndexOutOfBounds();
}

}  // namespace

CDbLayer::CDbLayer(TRkPtr<CRkString> name, int32_t kind, uint32_t celPerFrame)
    : m_layerName(std::move(name)), m_kind(kind), m_celPerFrame(celPerFrame), m_expanded(GetExpandedDefault()) {}

CDbLayer::~CDbLayer() {
    m_frameStates.Reset();
    m_layerName.Reset();
}

TRkPtr<CDbLayer> CDbLayer::Create(TRkPtr<CRkString> name, int32_t kind, uint32_t celPerFrame) {
    // Both vectors exist before the layer does, so no layer is handed out without them.
    TRkPtr<IVector> cels = CVector::CreateEmpty();
    TRkPtr<IVector> states = CVector::CreateEmpty();
    TRkPtr<CDbLayer> layer = RkAdopt(new (std::nothrow) CDbLayer(std::move(name), kind, celPerFrame));
    layer->m_elements = std::move(cels);
    layer->m_frameStates = std::move(states);
    return layer;
}

bool CDbLayer::GetExpandedDefault() {
    return UPrefs::GetLiveBool(PrefKey(kPrefLayersExpandedByDefault), false);
}

TRkPtr<CDbLayer> CDbLayer::NewLayerWithValues() const {
    TRkPtr<CDbLayer> copy = Create(m_layerName, m_kind, m_celPerFrame);
    // The qualified call copies the element part alone; the layer's own CopyFrom would make the
    // copy hold this layer's vectors. The cel vector stays the empty one from Create, for the
    // caller to fill or replace.
    copy->CDbElement::CopyFrom(*this, nullptr, 0);
    // Only the lock bit comes from this layer; the copy's other flag bits keep the values they
    // were created with.
    copy->m_celFlags = uint8_t((copy->m_celFlags & ~kCelLocked) | (m_celFlags & kCelLocked));
    copy->m_frameStates = m_frameStates->Copy();
    copy->m_frameCount = m_frameCount;
    copy->m_expanded = m_expanded;
    return copy;
}

TRkPtr<CDbLayer> CDbLayer::CloneLayer(bool withMatrix, const CMatrix3x3* matrix, uint32_t flags) const {
    TRkPtr<CDbLayer> copy = NewLayerWithValues();
    const int32_t count = m_elements->GetCount();
    copy->m_elements->EnsureCapacity(count);
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbCel> cel = CelAt(i);
        // An entry that is not a cel stays a null one, so every later cel
        // keeps its frame.
        TRkPtr<CDbElement> clone;
        if (cel)
            clone = withMatrix ? cel->CloneTransformed(matrix, flags) : cel->Clone();
        // The raw pointer is taken before the move empties clone. The vector then keeps the
        // element alive while its id is registered.
        CDbElement* registered = clone.Get();
        copy->m_elements->Append(std::move(clone));
        if (registered)
            copy->RegisterChildId(*registered);
    }
    return copy;
}

TRkPtr<CDbElement> CDbLayer::Clone() const { return CloneLayer(false, nullptr, 0); }

TRkPtr<CDbElement> CDbLayer::CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const {
    return CloneLayer(true, matrix, flags);
}

TRkPtr<CDbLayer> CDbLayer::CloneSharingCels() const {
    TRkPtr<CDbLayer> copy = NewLayerWithValues();
    // An edit inside a cel shows in both layers, but adding or removing a frame in one leaves the
    // other's vectors alone.
    copy->m_elements = m_elements->Copy();
    return copy;
}

void CDbLayer::SetChildren(TRkPtr<IVector> cels) {
    if (!cels)
        throw EOutOfMem();
    if (!IsCelPerFrame())
        throw EInternalError();
    // The number of cels is not compared with the frame states, so the caller has to pass one cel
    // per frame to keep the two vectors in step.
    ReplaceChildren(std::move(cels));
}

TRkPtr<CDbCel> CDbLayer::CelAt(int32_t index) const { return RkCast<CDbCel>(m_elements->GetAt(index)); }

bool CDbLayer::IsEmpty() const {
    if (!m_elements)
        return true;
    const int32_t count = m_elements->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TRkPtr<CDbCel> cel = CelAt(i);
        if (cel && !cel->IsEmpty())
            return false;
    }
    return true;
}

TRkPtr<CDbCel> CDbLayer::GetCel(int32_t frame) const {
    if (!IsCelPerFrame())
        return CelAt(0);
    // Checked here so that a frame outside the vector gives null and never reaches the indexed
    // access.
    if (frame < 0 || frame >= m_elements->GetCount())
        return nullptr;
    return CelAt(frame);
}

int32_t CDbLayer::GetCelCount() const { return m_elements->GetCount(); }

bool CDbLayer::IsVisibleInFrame(int32_t frame) const {
    if (frame < 0 || frame >= m_frameStates->GetCount())
        return false;
    return StateIsVisible(*m_frameStates, frame);
}

int32_t CDbLayer::GetVisibilityState() const {
    const int32_t count = m_frameStates->GetCount();
    int32_t visible = 0;
    for (int32_t i = 0; i < count; ++i)
        visible += StateIsVisible(*m_frameStates, i) ? 1 : 0;
    // Tested first because a layer without frames has visible and count both 0 and would otherwise
    // answer 0. With 5 frames, 3 visible ones give 1 and all 5 give 0.
    if (visible == 0)
        return 2;
    return visible == count ? 0 : 1;
}

void CDbLayer::SetVisibleInFrame(int32_t frame, uint8_t visible) {
    if (frame < 0 || frame >= m_frameStates->GetCount())
        return;
    // The entry is replaced, not altered, because a cloned layer's vector may hold the same state
    // object.
    m_frameStates->SetAt(CLfvInfo::Create(visible), frame);
}

void CDbLayer::SetVisibleInAllFrames(uint8_t visible) {
    // Built aside first, so a failed allocation leaves every state as it was.
    const int32_t count = m_frameStates->GetCount();
    std::vector<TRkPtr<CLfvInfo>> states;
    states.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        states.push_back(CLfvInfo::Create(visible));
    for (int32_t i = 0; i < count; ++i)
        m_frameStates->SetAt(std::move(states[size_t(i)]), i);
}

void CDbLayer::ThrowIfFull() const {
    // kMaxFrames is the largest value m_frameCount can hold, so one more increment would not fit.
    // The vector is tested too, so neither can pass the limit.
    if (m_frameCount >= kMaxFrames || m_frameStates->GetCount() >= kMaxFrames)
        throw EBadParam();
}

void CDbLayer::AppendFrame(TRkPtr<CDbCel> cel) {
    if (!cel)
        throw EBadParam();
    // A shared layer takes its first cel here; its later frames come through InsertFrame, which
    // leaves the cels alone.
    if (!IsCelPerFrame() && !m_elements->IsEmpty())
        throw EInternalError();
    ThrowIfFull();
    // The state and the room in both vectors are obtained before the first change, so running out
    // of memory cannot leave a cel without its state.
    TRkPtr<CLfvInfo> state = CLfvInfo::Create(1);
    m_elements->EnsureCapacity(m_elements->GetCount() + 1);
    m_frameStates->EnsureCapacity(m_frameStates->GetCount() + 1);
    CDbCel& added = *cel;
    m_elements->Append(std::move(cel));
    RegisterChildId(added);
    m_frameStates->Append(std::move(state));
    ++m_frameCount;
}

void CDbLayer::InsertFrame(TRkPtr<CDbCel> cel, uint8_t visible, int32_t index) {
    const bool perFrame = IsCelPerFrame();
    if (perFrame && !cel)
        throw EBadParam();
    // A shared layer has nowhere to put the new cel's content, so only a null or childless cel is
    // accepted, and it is then dropped.
    if (!perFrame && cel && cel->GetChildCount() > 0)
        throw EBadParam();
    CheckIndex(index, m_frameStates->GetCount() + 1);
    if (perFrame)
        CheckIndex(index, m_elements->GetCount() + 1);
    ThrowIfFull();
    TRkPtr<CLfvInfo> state = CLfvInfo::Create(visible);
    m_frameStates->EnsureCapacity(m_frameStates->GetCount() + 1);
    if (perFrame) {
        m_elements->EnsureCapacity(m_elements->GetCount() + 1);
        CDbCel& inserted = *cel;
        m_elements->InsertAt(std::move(cel), index);
        RegisterChildId(inserted);
    }
    m_frameStates->InsertAt(std::move(state), index);
    ++m_frameCount;
}

void CDbLayer::RemoveFrame(int32_t index) {
    const int32_t stateCount = m_frameStates->GetCount();
    const int32_t celCount = m_elements->GetCount();
    CheckIndex(index, stateCount);
    bool removeCel;
    if (IsCelPerFrame()) {
        CheckIndex(index, celCount);
        removeCel = true;
    } else {
        // A shared cel serves the remaining frames too. With 3 frames, removing index 1 drops one
        // state; the cel goes only when a single state is left.
        removeCel = celCount == 1 && stateCount == 1 && index == 0;
    }
    if (removeCel) {
        // The id is given back while the vector still holds the cel; after RemoveAt the index
        // would mean another entry or none.
        UnregisterChildId(ElementAt(*m_elements, index).Get());
        m_elements->RemoveAt(index);
    }
    m_frameStates->RemoveAt(index);
    --m_frameCount;
}

void CDbLayer::RemoveAllFrames() {
    const int32_t count = m_elements->GetCount();
    for (int32_t i = 0; i < count; ++i)
        UnregisterChildId(ElementAt(*m_elements, i).Get());
    m_elements->RemoveAll();
    m_frameStates->RemoveAll();
    m_frameCount = 0;
}

void CDbLayer::CopyFrom(const CDbLayer* other) {
    if (other == nullptr)
        throw EBadParam();
    CDbElement::CopyFrom(*other, nullptr, 0);
    // From here both layers hold the same vectors, while the frame count is copied by value. A
    // later frame change through one layer is seen in the other's vectors but moves only its own
    // count. No child ids are registered here.
    m_elements = other->m_elements;
    m_frameStates = other->m_frameStates;
    m_celFlags = uint8_t((m_celFlags & ~kCelLocked) | (other->m_celFlags & kCelLocked));
    m_layerName = other->m_layerName;
    m_kind = other->m_kind;
    m_celPerFrame = other->m_celPerFrame;
    m_frameCount = other->m_frameCount;
    m_expanded = other->m_expanded;
}

void CDbLayer::SetFrameCount(int32_t count) {
    if (count < 0 || count > kMaxFrames)
        throw EBadParam();
    // A per-frame layer going from 2 to 5 frames gains 3 cels and 3 visible states; going from 5
    // to 2 cuts entries 2, 3 and 4. A count of 0 still leaves one cel.
    const int32_t celTarget = IsCelPerFrame() ? (count > 0 ? count : 1) : 1;
    const int32_t celCount = m_elements->GetCount();
    const int32_t stateCount = m_frameStates->GetCount();

    // Everything that allocates is made before the layer changes.
    std::vector<TRkPtr<CDbCel>> newCels;
    if (celCount < celTarget) {
        newCels.reserve(size_t(celTarget - celCount));
        for (int32_t i = celCount; i < celTarget; ++i)
            newCels.push_back(CDbCel::Create(nullptr));
        m_elements->EnsureCapacity(celTarget);
    }
    std::vector<TRkPtr<CLfvInfo>> newStates;
    if (stateCount < count) {
        newStates.reserve(size_t(count - stateCount));
        for (int32_t i = stateCount; i < count; ++i)
            newStates.push_back(CLfvInfo::Create(1));
        m_frameStates->EnsureCapacity(count);
    }

    // Cut cels give their ids back, as a removed frame's cel does.
    for (int32_t i = celTarget; i < celCount; ++i)
        UnregisterChildId(ElementAt(*m_elements, i).Get());
    if (celCount > celTarget)
        m_elements->SetCount(celTarget);
    for (TRkPtr<CDbCel>& cel : newCels) {
        CDbCel& added = *cel;
        m_elements->Append(std::move(cel));
        RegisterChildId(added);
    }
    if (stateCount > count)
        m_frameStates->SetCount(count);
    for (TRkPtr<CLfvInfo>& state : newStates)
        m_frameStates->Append(std::move(state));
    // The cast loses nothing, since count was held to 0 .. kMaxFrames above.
    m_frameCount = int16_t(count);
}

TRkPtr<CRkString> CDbLayer::GetName() const { return m_layerName; }

void CDbLayer::SetName(TRkPtr<CRkString> name) { m_layerName = std::move(name); }

// Sets the lock of the cels themselves; the layer's own lock bit is not touched. Entries that are
// not cels are skipped.
void CDbLayer::SetLockedAllCels(uint8_t value) {
    const int32_t count = m_elements->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (TRkPtr<CDbCel> cel = CelAt(i))
            cel->SetLocked(value);
    }
}
