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

// The string table a host supplies: the texts a new root and a master read.
class CRootStrings {
public:
    CRootStrings() {
        m_module.AddString(CDbRootElem::kNormalLayerNameId, u"Layer 1");
        m_module.AddString(CDbRootElem::kWebLayerNameId, u"Web Layer");
        m_module.AddString(CDbRootElem::kSoftwareNameId, u"Test Editor 1.0");
        m_module.AddString(CDbMaster::kSharedLayerNameId, u"Shared Layer");
    }
    const CRkResourceModule& Module() const { return m_module; }

private:
    CRkResourceModule m_module;
};

// A real master listed nowhere yet, owned by owner's document (a master
// needs an owner root; it keeps only a plain pointer to it).
inline TRkPtr<CDbMaster> MakeMaster(CDbRootElem& owner, TRkPtr<CUniqueName> name, int32_t kind = 0,
                                    TRkPtr<CRkString> displayName = nullptr, TRkPtr<CRkString> linkText = nullptr,
                                    TRkPtr<CUniqueName> linkName = GetUniqueName(0)) {
    return CDbMaster::Create(&owner, std::move(name), kind, nullptr, std::move(displayName), 1, std::move(linkText),
                             nullptr, std::move(linkName));
}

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
    // Records each binding, as an instance learns of its master's change.
    bool SetMaster(TRkPtr<CDbMaster> master, CDbDatabase* database, bool buildNow, bool invalidate) override {
        bindings.push_back({master.Get(), database, buildNow, invalidate});
        if (bindingLog)
            bindingLog->push_back(this);
        return true;
    }
    void GetInstanceSettings(int32_t* span, FPoint* offset, int32_t* rotation, double* scale, uint8_t* startOpacity,
                             uint8_t* endOpacity) const override {
        if (span)
            *span = settings.span;
        if (offset)
            *offset = settings.offset;
        if (rotation)
            *rotation = settings.rotation;
        if (scale)
            *scale = settings.scale;
        if (startOpacity)
            *startOpacity = settings.startOpacity;
        if (endOpacity)
            *endOpacity = settings.endOpacity;
    }
    void SetInstanceSettings(int32_t span, const FPoint* offset, int32_t rotation, double scale,
                             uint8_t startOpacity, uint8_t endOpacity) override {
        settings = {span < 1 ? 1 : span, offset ? *offset : FPoint{0, 0}, rotation, scale, startOpacity, endOpacity};
        ++settingsWritten;
    }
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

    // The master is not held: an instance inside its own master would
    // otherwise keep it alive.
    struct Binding {
        const CDbMaster* master;
        CDbDatabase* database;
        bool buildNow;
        bool invalidate;
    };
    struct Settings {
        int32_t span = 1;
        FPoint offset = {0, 0};
        int32_t rotation = 0;
        double scale = 1.0;
        uint8_t startOpacity = 255;
        uint8_t endOpacity = 255;
    };
    std::vector<Binding> bindings;
    // When set, every binding appends this instance to it.
    std::vector<const CDbAlias*>* bindingLog = nullptr;
    Settings settings;
    int32_t settingsWritten = 0;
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
