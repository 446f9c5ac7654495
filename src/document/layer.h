#pragma once

#include <cstdint>

#include "document/cel.h"

// A layer's visibility in one frame. Never changed after creation: a layer
// replaces the entry instead, so layer copies can share vectors of them.
class CLfvInfo final : public CRkObject {
public:
    static TRkPtr<CLfvInfo> Create(uint8_t visible);
    uint8_t GetVisible() const { return m_visible; }

private:
    explicit CLfvInfo(uint8_t visible) : m_visible(visible) {}
    const uint8_t m_visible;
};

// One entry of the root's layer stack: the layer's content in every frame as
// cels, either one cel per frame (entry i is frame i's) or one cel shared by
// all frames, with a name, a kind, a visibility per frame and the disclosure
// state of a layers list. The cel part's vector holds the cels and its lock
// bit is the layer's own.
//
// Kept by the frame operations: a per-frame layer has as many cels as frame
// states (SetFrameCount leaves at least one cel); a shared layer has at most
// one cel; the frame count equals the number of frame states. The frame
// count never passes kMaxFrames.
class CDbLayer : public CDbCel {
public:
    static constexpr int32_t kNormalLayer = 1;
    static constexpr int32_t kWebLayer = 2;
    // The frame count is stored in 16 signed bits.
    static constexpr int32_t kMaxFrames = 32767;

    // No cels, no frames; expanded from GetExpandedDefault.
    static TRkPtr<CDbLayer> Create(TRkPtr<CRkString> name, int32_t kind, uint32_t celPerFrame);
    // The live preference "LayersExpandedByDefault"; false without one.
    static bool GetExpandedDefault();

    // The worker of both clones: element part, lock bit, name, kind and
    // frames copied (the frame-state vector as a copy holding the same
    // states), every cel cloned and given an id in the new layer.
    TRkPtr<CDbLayer> CloneLayer(bool withMatrix, const CMatrix3x3* matrix, uint32_t flags) const;

    // Only the value 1 means a cel per frame; every other value is one
    // shared cel. Every reader of the cel-per-frame value asks this.
    bool IsCelPerFrame() const { return m_celPerFrame == 1; }

    // Element and cel operations the layer replaces.

    TRkPtr<CDbElement> Clone() const override;
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // Null throws EOutOfMem and a shared layer EInternalError, changing
    // nothing; otherwise as the cel. The frames stay as they are.
    void SetChildren(TRkPtr<IVector> cels) override;
    // Empty unless some cel holds an element.
    bool IsEmpty() const override;

    // The layer's own operations.

    // Per-frame: frame's cel, null outside the cel vector. Shared: the first
    // cel whatever the frame (EArrayIndexOutOfBounds when it has none).
    virtual TRkPtr<CDbCel> GetCel(int32_t frame) const;
    virtual int32_t GetCelCount() const;
    // False outside the frame states.
    virtual bool IsVisibleInFrame(int32_t frame) const;
    // 0 visible in every frame, 1 in some, 2 in none (also without frames).
    virtual int32_t GetVisibilityState() const;
    // A frame outside the frame states changes nothing.
    virtual void SetVisibleInFrame(int32_t frame, uint8_t visible);
    virtual void SetVisibleInAllFrames(uint8_t visible);
    // A new visible frame holding the cel. A shared layer that has a cel
    // already throws EInternalError; a null cel, or a layer at kMaxFrames,
    // EBadParam. Nothing changes when it throws.
    virtual void AppendFrame(TRkPtr<CDbCel> cel);
    // A new frame before index. Per-frame: a null cel throws EBadParam.
    // Shared: the cel is not kept; one with elements throws EBadParam. An
    // index outside the vectors throws EArrayIndexOutOfBounds. Nothing
    // changes when it throws.
    virtual void InsertFrame(TRkPtr<CDbCel> cel, uint8_t visible, int32_t index);
    // Per-frame: the frame's cel goes with it. Shared: the cel goes only
    // with the last frame. An index outside the vectors throws
    // EArrayIndexOutOfBounds and changes nothing.
    virtual void RemoveFrame(int32_t index);
    virtual void RemoveAllFrames();
    // As CloneLayer, but the new layer holds this layer's cels themselves in
    // a vector of its own, and gives them no ids.
    virtual TRkPtr<CDbLayer> CloneSharingCels() const;
    // Takes over other's element part and values, and holds other's cel and
    // frame-state vectors themselves. Null throws EBadParam.
    virtual void CopyFrom(const CDbLayer* other);
    using CDbElement::CopyFrom;
    // Cels cut to count (at least one when per-frame, one when shared) or
    // new empty cels added; frame states cut or new visible ones added.
    // A count outside 0 .. kMaxFrames throws EBadParam and changes nothing.
    virtual void SetFrameCount(int32_t count);
    virtual int32_t GetKind() const { return m_kind; }
    virtual void SetKind(int32_t kind) { m_kind = kind; }
    // The stored value; see IsCelPerFrame.
    virtual uint32_t HasCelPerFrame() const { return m_celPerFrame; }
    // The cels are not rearranged.
    virtual void SetCelPerFrame(uint32_t value) { m_celPerFrame = value; }
    // The layer's name, which is not the element name of the element part.
    virtual TRkPtr<CRkString> GetName() const;
    virtual void SetName(TRkPtr<CRkString> name);
    virtual void SetLockedAllCels(uint8_t value);
    virtual int32_t GetFrameCount() const { return m_frameCount; }
    virtual bool IsExpanded() const { return m_expanded != 0; }
    virtual void SetExpanded(uint8_t expanded) { m_expanded = expanded; }

    // The frame-state vector, for the walks and the reader.
    TRkPtr<IVector> GetFrameStates() const { return m_frameStates; }

    ~CDbLayer() override;

private:
    CDbLayer(TRkPtr<CRkString> name, int32_t kind, uint32_t celPerFrame);

    // The values CloneLayer and CloneSharingCels copy besides the cels.
    TRkPtr<CDbLayer> NewLayerWithValues() const;
    TRkPtr<CDbCel> CelAt(int32_t index) const;
    void ThrowIfFull() const;

    TRkPtr<CRkString> m_layerName;
    TRkPtr<IVector> m_frameStates;
    int16_t m_frameCount = 0;
    int32_t m_kind;
    uint32_t m_celPerFrame;
    uint8_t m_expanded;
};
