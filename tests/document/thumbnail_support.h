#pragma once

#include <cstdint>
#include <vector>

#include "document/bitmap/image.h"
#include "document/database.h"
#include "document/root_fakes.h"
#include "framework/prefs/pref_keys.h"
#include "framework/prefs/prefs.h"
#include "framework/streams/resources.h"

// Live preferences holding "LayersList_ThumbnailSize" (or not) for a scope.
class CThumbnailSizeScope {
public:
    explicit CThumbnailSizeScope(const int32_t* size) {
        m_prefs = CRkPrefs::Create();
        if (size)
            m_prefs->SetLongByName(UPrefKeys::GetName(kPrefLayersList_ThumbnailSize), *size);
        UPrefs::SetLivePrefs(m_prefs);
    }
    explicit CThumbnailSizeScope(int32_t size) : CThumbnailSizeScope(&size) {}
    void Set(int32_t size) { m_prefs->SetLongByName(UPrefKeys::GetName(kPrefLayersList_ThumbnailSize), size); }
    void Remove() { m_prefs->RemoveKey(PrefKey(kPrefLayersList_ThumbnailSize)); }
    ~CThumbnailSizeScope() { UPrefs::SetLivePrefs(nullptr); }

private:
    TRkPtr<CRkPrefs> m_prefs;
};

// A document over the canvas (its strings from a module of our own).
inline TRkPtr<CDbDatabase> MakeCanvasDocument(const FRect& canvas) {
    CRootStrings strings;
    CRkResourceModuleScope scope(strings.Module());
    const DbResolution resolution{72.0f, 0};
    return CDbDatabase::CreateDocument(&canvas, &resolution, nullptr, 0xFFFFFFFF);
}

// Every pixel of the image over its bounds, row after row.
inline std::vector<uint32_t> AllPixels(const CDbImage& image) {
    const IRect& r = image.GetPixelBounds();
    std::vector<uint32_t> out(size_t(int64_t(r.right - r.left) * (r.bottom - r.top)));
    if (!out.empty())
        image.CopyPixelsOut(r, out.data(), uint32_t(r.right - r.left) * 4);
    return out;
}
