#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "document/alias.h"
#include "document/cel.h"
#include "document/hotspot.h"
#include "document/layer.h"
#include "document/master.h"
#include "document/root_elem.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/containers/vector.h"
#include "framework/core/errors.h"
#include "framework/core/interned_string.h"
#include "framework/geometry/geometry.h"
#include "framework/streams/resources.h"
#include "document/render/render_params.h"
#include "document/text/text.h"

// The string table a host supplies: the three texts a new root reads.
class CRootStrings {
public:
    CRootStrings() {
        m_module.AddString(CDbRootElem::kNormalLayerNameId, u"Layer 1");
        m_module.AddString(CDbRootElem::kWebLayerNameId, u"Web Layer");
        m_module.AddString(CDbRootElem::kSoftwareNameId, u"Test Editor 1.0");
    }
    const CRkResourceModule& Module() const { return m_module; }

private:
    CRkResourceModule m_module;
};

// A master standing in for the real one: it keeps the queries the root asks
// and, as a real master does, answers master lookups through its owner root
// (a plain pointer here; the test keeps the root alive).
class CFakeMaster final : public CDbMaster {
public:
    static TRkPtr<CFakeMaster> Create(TRkPtr<CUniqueName> name, int32_t kind = 0, CDbRootElem* owner = nullptr) {
        TRkPtr<CFakeMaster> master = RkAdopt(new (std::nothrow) CFakeMaster(std::move(name), kind, owner));
        const FRect canvas = {0, 0, 20, 20};
        const DbResolution resolution{72.0f, 0};
        master->Init(&canvas, &resolution, nullptr, 0xFFFFFFFF);
        return master;
    }

    TRkPtr<CUniqueName> GetUniqueName() const override { return m_name; }
    TRkPtr<CRkString> GetName() const override { return displayName; }
    int32_t GetKind() const override { return m_kind; }
    TRkPtr<CRkString> GetLinkText() const override { return linkText; }
    TRkPtr<CUniqueName> GetLinkName() const override { return linkName; }
    bool UsesMaster(const CUniqueName* name) override {
        if (name == m_name.Get())
            return true;
        for (const auto& used : uses)
            if (used.Get() == name)
                return true;
        return false;
    }
    void DetachFromRoot() override {
        m_owner = nullptr;
        ++detached;
    }
    TRkPtr<CDbMaster> FindMasterByName(const CUniqueName* name) const override {
        return m_owner ? m_owner->FindMasterByName(name) : nullptr;
    }
    TRkPtr<IVector> GetMasters() const override { return m_owner ? m_owner->GetMasters() : nullptr; }

    TRkPtr<CRkString> displayName;
    TRkPtr<CRkString> linkText;
    TRkPtr<CUniqueName> linkName;
    std::vector<TRkPtr<CUniqueName>> uses;
    int32_t detached = 0;

private:
    CFakeMaster(TRkPtr<CUniqueName> name, int32_t kind, CDbRootElem* owner)
        : m_name(std::move(name)), m_kind(kind), m_owner(owner) {}

    TRkPtr<CUniqueName> m_name;
    int32_t m_kind;
    CDbRootElem* m_owner;  // not counted
};

// An instance standing in for the real one: a kind, a master name, and what
// the hotspot and frame-bound queries answer; it counts its unbinds.
class CFakeAlias final : public CDbAlias {
public:
    static TRkPtr<CFakeAlias> Create(int32_t kind, TRkPtr<CUniqueName> master = nullptr) {
        return RkAdopt(new (std::nothrow) CFakeAlias(kind, std::move(master)));
    }

    int32_t GetKind() const override { return m_kind; }
    TRkPtr<CUniqueName> GetMasterName() const override { return m_master; }
    void UnbindMaster() override { ++unbound; }
    int32_t GetMasterFrameCount() const override {
        if (throwOnFrameCount != 0)
            ThrowCode(throwOnFrameCount);
        return masterFrames;
    }
    void GetHotspots(IVector& result) override {
        for (const auto& hotspot : hotspots)
            result.Append(hotspot);
    }
    void GetFrameBounds(FRect& rect, int32_t frame) override {
        askedFrames.push_back(frame);
        UGeom::UnionRect(rect, frameBounds);
    }
    void DrawHotspots(CRenderParams& params) override {
        hotspotFrames.push_back(params.GetFrameIndex());
        if (onDrawHotspots)
            onDrawHotspots(params);
    }

    int32_t masterFrames = 0;
    uint32_t throwOnFrameCount = 0;
    int32_t unbound = 0;
    std::vector<TRkPtr<CDbElement>> hotspots;
    FRect frameBounds = kEmptyFRect;
    std::vector<int32_t> askedFrames;
    // The frame index of every DrawHotspots, and what it also does.
    std::vector<int32_t> hotspotFrames;
    std::function<void(CRenderParams&)> onDrawHotspots;

private:
    CFakeAlias(int32_t kind, TRkPtr<CUniqueName> master) : m_kind(kind), m_master(std::move(master)) {}
    static void ThrowCode(uint32_t code) {
        if (code == EOutOfMem::kCode)
            throw EOutOfMem();
        throw EDatabaseError();
    }

    int32_t m_kind;
    TRkPtr<CUniqueName> m_master;
};

class CFakeHotspot final : public CDbURL {
public:
    static TRkPtr<CFakeHotspot> Create() { return RkAdopt(new (std::nothrow) CFakeHotspot()); }
};

class CFakeText final : public CDbText {
public:
    static TRkPtr<CFakeText> Create() { return RkAdopt(new (std::nothrow) CFakeText()); }
};

// A root made with the host strings current.
inline TRkPtr<CDbRootElem> MakeRoot(const CRootStrings& strings, TRkPtr<CRkDict> metadata = nullptr) {
    CRkResourceModuleScope scope(strings.Module());
    const FRect canvas = {0, 0, 100, 80};
    const DbResolution resolution{72.0f, 0};
    return CDbRootElem::Create(&canvas, &resolution, std::move(metadata), 0xFFFFFFFF);
}

// The cel of a layer in a frame, and an element put into it.
inline TRkPtr<CDbCel> CelOf(const CDbRootElem& root, int32_t layer, int32_t frame) {
    return root.GetLayerAt(layer)->GetCel(frame);
}

inline void Put(CDbCel& cel, TRkPtr<CDbElement> element) { cel.InsertChildAt(std::move(element), CDbElement::kAppendIndex); }
