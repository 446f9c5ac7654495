#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "document/look/base_look.h"
#include "document/look/effect_look.h"
#include "document/database.h"
#include "framework/core/errors.h"
#include "document/bitmap/image.h"

// A live effect for tests: visible or not, it grows a rectangle by a fixed
// margin on every side and records each rectangle it was asked about. Two
// fakes are equal when their tags are; a copy keeps the tag, unless the fake
// hands back itself as the placeholder effect does.
class CFakeEffect final : public CDbBaseLook, public IDbEffectLook {
public:
    static TRkPtr<CFakeEffect> Create(bool visible, int32_t margin, int32_t tag = 0) {
        return RkAdopt(new (std::nothrow) CFakeEffect(visible, margin, tag));
    }

    bool sharesItself = false;
    // What Apply answers: nothing, a new image of the source's bounds in
    // paintColour, or the source object itself.
    enum EApply { kApplyNull, kApplyPaint, kApplySelf };
    EApply applyAnswer = kApplyNull;
    uint32_t paintColour = 0xFF0000FF;
    mutable std::vector<const CDbImage*> appliedTo;
    mutable std::vector<IRect> askedRects;
    mutable int32_t cloneCount = 0;
    mutable uint32_t lastCloneFlags = 0xFFFFFFFF;
    mutable bool lastCloneHadMatrix = false;
    int32_t GetTag() const { return m_tag; }

    // What the colour operations answer; each call is counted.
    bool colourAnswer = false;
    mutable int32_t colourCalls = 0;
    TRkPtr<CRkString> displayName;
    TRkPtr<CRkString> GetDisplayName() const override { return displayName; }
    bool ReplaceColor(uint32_t, const uint32_t*) override { return ++colourCalls, colourAnswer; }
    bool SnapColorsToWebSafe(bool) override { return ++colourCalls, colourAnswer; }
    bool IsEqual(const IDbLook* other) const override {
        const auto* effect = dynamic_cast<const CFakeEffect*>(other);
        return effect && effect->m_tag == m_tag;
    }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override {
        ++cloneCount;
        lastCloneFlags = flags;
        lastCloneHadMatrix = matrix != nullptr;
        if (sharesItself)
            return TRkPtr<IDbLook>(const_cast<CFakeEffect*>(this));
        return Create(m_visible, m_margin, m_tag);
    }
    TRkPtr<CRkDict> GetParams() const override { return CRkDict::Create(); }
    void SetParams(const CRkDict*) override {}
    bool IsVisible() const override { return m_visible; }
    bool MatchesParams(const CRkDict*) const override { return false; }
    TRkPtr<IDbEffectLook> Interpolate(const CRkDict*, double) const override {
        return TRkPtr<IDbEffectLook>(const_cast<CFakeEffect*>(this));
    }
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase>, const CDbImage& source, CProgressIndicator*) const override {
        appliedTo.push_back(&source);
        switch (applyAnswer) {
        case kApplyPaint:
            return CDbImage::Create(source.GetPixelBounds(), paintColour);
        case kApplySelf:
            return TRkPtr<CDbImage>(const_cast<CDbImage*>(&source));
        default:
            return nullptr;
        }
    }
    void GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const override {
        askedRects.push_back(in);
        out = {in.left - m_margin, in.top - m_margin, in.right + m_margin, in.bottom + m_margin};
    }

private:
    CFakeEffect(bool visible, int32_t margin, int32_t tag)
        : CDbBaseLook(nullptr, nullptr, nullptr, 0), m_visible(visible), m_margin(margin), m_tag(tag) {}

    bool m_visible;
    int32_t m_margin;
    int32_t m_tag;
};
