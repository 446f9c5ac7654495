#pragma once

#include <cstdint>

#include "appearance/filters/filter_table.h"
#include "document/database.h"
#include "framework/containers/dict.h"
#include "framework/core/guid.h"
#include "framework/core/interned_string.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbImage;
class CDbMask;
class CMatrix3x3;
class CProgressIndicator;
class CRkFilterMgr;

// The work of one filter: reads source and writes target (which enters as a
// copy of the source) over rect, in image coordinates. params may be null
// and then reads as an empty dictionary. A null rect throws EOutOfMem.
using RkFilterRunFn = void (*)(CRkFilterMgr* run, const CDbImage& source, CDbImage& target,
                               const CRkDict* params, const FRect* rect);

// One filter run: the document the filter works for (its target mask) and
// the progress indicator long steps report to and poll for cancellation.
// Both may be null; the indicator is borrowed and must outlive the run.
class CRkFilterMgr final : public CRkObject {
public:
    // EOutOfMem.
    static TRkPtr<CRkFilterMgr> Create(TRkPtr<CDbDatabase> context, CProgressIndicator* progress);

    CDbDatabase* GetContext() const { return m_context.Get(); }
    CProgressIndicator* GetProgress() const { return m_progress; }
    // The empty rectangle; nothing reads it.
    const FRect& GetFilterRect() const { return m_filterRect; }

private:
    CRkFilterMgr(TRkPtr<CDbDatabase> context, CProgressIndicator* progress);

    TRkPtr<CDbDatabase> m_context;
    CProgressIndicator* m_progress;  // not owned
    FRect m_filterRect = kEmptyFRect;
};

// The base of the pixel filters: identity (name, category, class id), the
// parameter dictionary, and the masked way every Apply runs. Parameters are
// clamped by each filter where it reads them and never written back.
class CRkPixelFilter : public CRkObject {
public:
    // Runs the filter's run function through RunMasked, with the filter's
    // ignore-target-mask flag; the word is ignored.
    virtual void Apply(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
                       uint32_t unused) = 0;
    // A new dictionary; the base gives an empty one.
    virtual TRkPtr<CRkDict> GetDefaultParams() const;
    virtual bool ParamsEqual(const CRkDict* a, const CRkDict* b) const;
    virtual bool GetTraitA() const { return true; }
    // A copy (CRkDict Clone), null for null; matrix and flags are ignored.
    virtual TRkPtr<CRkDict> CopyParams(const CRkDict* params, const CMatrix3x3* matrix, uint32_t flags) const;
    // The rectangle the filter changes for a source of bounds in; in and
    // out may be one rectangle. The base gives in.
    virtual void GetAffectedRect(CDbDatabase* context, const IRect& in, IRect& out) const;
    virtual bool HasEditableParams() const { return true; }
    virtual bool LastRunCoveredImage() const { return false; }
    virtual bool GetTraitB() const { return false; }
    // Parameters at t between this filter (0) and other (1); the base gives
    // null.
    virtual TRkPtr<CRkDict> InterpolateParams(const CRkDict* other, double t) const;
    // A new filter of the class with a copy of GetParams. EOutOfMem.
    virtual TRkPtr<CRkPixelFilter> Clone() = 0;

    // The parameters, made from GetDefaultParams when there are none; the
    // preview tile size is written into them under
    // "RK_filter_preview_tile_size" on every call, so the dictionary a caller
    // gave to SetParams gains that key too.
    TRkPtr<CRkDict> GetParams();
    // Keeps the dictionary itself (no copy, nothing checked); null clears.
    void SetParams(TRkPtr<CRkDict> params);
    // A new empty dictionary.
    void ResetParams();
    // The parameters as they are, maybe null, without the preview key.
    const CRkDict* PeekParams() const { return m_params.Get(); }

    const RkGuid& GetGuid() const { return m_classId; }
    TRkPtr<CRkString> GetName() const { return m_name; }
    TRkPtr<CRkString> GetCategory() const { return m_category; }
    void SetIgnoreTargetMask(bool ignore) { m_ignoreTargetMask = ignore; }
    bool GetIgnoreTargetMask() const { return m_ignoreTargetMask; }
    const FPoint& GetPreviewTileSize() const { return m_previewTileSize; }

    // The masked run driver. R = rect cut to the source's bounds (the bounds
    // without rect), cut to the bounds of the document's target mask values
    // above 0 unless the mask is ignored; R
    // goes to outRect when given. An empty or inverted R leaves the target
    // as the copy of the source; otherwise fn runs once over R, and unless
    // ignored the target is then mixed back with the source through the
    // mask: filtered where the mask is set, the source where it is not.
    static void RunMasked(CRkFilterMgr* run, const CDbImage& source, CDbImage& target, CDbDatabase* context,
                          const CRkDict* params, const FRect* rect, FRect* outRect, bool ignoreTargetMask,
                          RkFilterRunFn fn);
    // The same with the target mask given (null: none), as RunMasked finds
    // it for a context and a clear flag.
    static void RunThroughMask(CRkFilterMgr* run, const CDbImage& source, CDbImage& target,
                               const CDbMask* mask, const CRkDict* params, const FRect* rect, FRect* outRect,
                               RkFilterRunFn fn);

protected:
    // Names are loaded by string id from the library's resource module.
    CRkPixelFilter(uint32_t nameId, uint32_t categoryId, const RkGuid& classId,
                   const FPoint* previewTileSize = nullptr);
    // For Clone: a copy of this filter's GetParams given to fresh, which is
    // handed back.
    TRkPtr<CRkPixelFilter> CloneInto(TRkPtr<CRkPixelFilter> fresh);
    // The class's row of the filter table gives its names and class id.
    explicit CRkPixelFilter(EPixelFilterRow row);

private:
    TRkPtr<CRkDict> m_params;
    TRkPtr<CRkString> m_name;
    TRkPtr<CRkString> m_category;
    RkGuid m_classId;
    bool m_ignoreTargetMask = false;
    FPoint m_previewTileSize = {-1.0f, -1.0f};
};

// How the filters read their parameters: a missing key, or a stored value
// that is not a number ("nan"), reads as 0.
namespace UFilterParams {
double GetDouble(const CRkDict* params, const CRkString* key);
int32_t GetLong(const CRkDict* params, const CRkString* key);
bool HasKey(const CRkDict* params, const CRkString* key);
}  // namespace UFilterParams
