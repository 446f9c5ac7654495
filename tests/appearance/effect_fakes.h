#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "appearance/effect_look.h"
#include "document/database.h"
#include "framework/core/errors.h"

// A live effect for tests: visible or not, it grows a rectangle by a fixed
// margin on every side and records each rectangle it was asked about. Two
// fakes are equal when their tags are; a copy keeps the tag, unless the fake
// hands back itself as the placeholder effect does.
class CFakeEffect final : public CRkObject, public IDbEffectLook {
public:
    static TRkPtr<CFakeEffect> Create(bool visible, int32_t margin, int32_t tag = 0) {
        return RkAdopt(new (std::nothrow) CFakeEffect(visible, margin, tag));
    }

    bool sharesItself = false;
    mutable std::vector<IRect> askedRects;
    mutable int32_t cloneCount = 0;
    int32_t GetTag() const { return m_tag; }

    TRkPtr<CRkString> GetInternalName() const override { return nullptr; }
    TRkPtr<CRkString> GetCategory() const override { return nullptr; }
    bool IsEqual(const IDbLook* other) const override {
        const auto* effect = dynamic_cast<const CFakeEffect*>(other);
        return effect && effect->m_tag == m_tag;
    }
    TRkPtr<IDbLook> CloneTransformed(const CMatrix3x3*, uint32_t) const override {
        ++cloneCount;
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
    // Rendering is not what these fakes are for.
    TRkPtr<CDbImage> Apply(TRkPtr<CDbDatabase>, const CDbImage&, CProgressIndicator*) const override {
        throw EInternalError();
    }
    void GetAffectedRect(TRkPtr<CDbDatabase>, const IRect& in, IRect& out) const override {
        askedRects.push_back(in);
        out = {in.left - m_margin, in.top - m_margin, in.right + m_margin, in.bottom + m_margin};
    }

private:
    CFakeEffect(bool visible, int32_t margin, int32_t tag) : m_visible(visible), m_margin(margin), m_tag(tag) {}

    bool m_visible;
    int32_t m_margin;
    int32_t m_tag;
};
