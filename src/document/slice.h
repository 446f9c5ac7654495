#pragma once

#include <cstdint>

#include "document/hotspot.h"
#include "framework/geometry/geometry_types.h"

class CDbExportOptionsHolder;
class CUniqueName;
struct CDbExportOptions;

// A slice of the web layer: a hotspot that also names a region to export.
// It carries a file name and two more texts (stored as given; the file name
// becomes an export file name only where exports make paths, which must
// make it safe there), a kind (3 draws the overlay opaque), export settings
// for each of the four export slots, and a unique name that identifies it
// across copies.
//
// A slot whose use-document flag is set takes the document's settings; one
// whose flag is clear takes its holder's. Holders are immutable and shared
// between copies; a new setting replaces the slot's holder.
class CDbSliceURL : public CDbURL {
public:
    static constexpr uint32_t kSliceColor = 0xFF00FF00;
    static constexpr uint32_t kTypeCode = 6944;
    static constexpr int32_t kSlotCount = 4;
    // The kind whose overlay is drawn opaque, and the overlay's opacity
    // otherwise.
    static constexpr int32_t kOpaqueKind = 3;
    static constexpr uint8_t kSliceOverlayOpacity = 80;
    // CloneTransformed flag: keep the file name and the unique name.
    static constexpr uint32_t kCloneKeepNames = 4;

    // A rectangle slice at (left, top) of size |right - left| by
    // |bottom - top|, neither ordered nor rounded; colour kSliceColor.
    // Throws EOutOfMem.
    static TRkPtr<CDbSliceURL> CreateFromRect(const FRect& rect);

    // The first slice among root's hotspots (web layer and instances,
    // hidden ones too) whose file name equals text (FileNameEquals), or
    // which holds that very name object. Null text, a null name or the name
    // of id 0 give null.
    static TRkPtr<CDbSliceURL> FindSliceByFileName(CDbRootElem& root, const CRkString* text);
    static TRkPtr<CDbSliceURL> FindSliceByUniqueName(CDbRootElem& root, const CUniqueName* name);

    TRkPtr<CRkString> GetText1() const { return m_fileName; }
    void SetText1(TRkPtr<CRkString> fileName);
    TRkPtr<CRkString> GetText2() const { return m_text2; }
    void SetText2(TRkPtr<CRkString> text);
    TRkPtr<CRkString> GetText3() const { return m_text3; }
    // Null stores the shared empty string.
    void SetText3(TRkPtr<CRkString> text);
    int32_t GetIntValue() const { return m_kind; }
    void SetIntValue(int32_t kind) { m_kind = kind; }
    // The name object of identifier 0 until one is set.
    TRkPtr<CUniqueName> GetUniqueName() const;
    // Null stores the name object of identifier 0.
    void SetUniqueName(TRkPtr<CUniqueName> name);

    // Null: every slot takes the document's settings again (holders kept).
    // A record: the slot gets a new holder of it and takes it. The first
    // record for a slot while another slot already has its own moves the
    // slice to settings of its own in every slot: the highest such slot's
    // holder goes into all four first. A slot outside 0..3 is ignored.
    void SetExportOptions(const CDbExportOptions* options, int32_t slot);
    // The slot's holder, or null (also outside 0..3).
    TRkPtr<CDbExportOptionsHolder> GetExportOptionsHolder(int32_t slot) const;
    // True outside 0..3.
    bool UsesDocumentSettings(int32_t slot) const;
    bool HasOwnSettings() const { return m_ownSettings != 0; }

    // Same length and every UTF-16 unit equal, ASCII letters without case
    // (the same in every locale); false without a file name or for null.
    bool FileNameEquals(const CRkString* text) const;

    // Element operations.

    // Only where the area meets the pass's rectangle: the overlay at
    // opacity 255 for kind 3, else 80.
    void Render(CRenderParams& params) override;
    // CloneTransformed with flags 5 through the scale of the resolutions.
    TRkPtr<CDbElement> CloneForResolution(const DbResolution& from, const DbResolution& to) override;
    // A new slice copied with kCopyGeometry added; without kCloneKeepNames
    // it has no file name and a fresh unique name.
    TRkPtr<CDbElement> CloneTransformed(const CMatrix3x3* matrix, uint32_t flags) const override;
    // A copy for root's document (null: none), keeping the file name and
    // the unique name only where root holds no slice with them; behaviours
    // shared, popup menus copied.
    TRkPtr<CDbElement> CloneWithFlags(CDbRootElem* root) const override;
    // The hotspot's copy, then from a slice its texts, names, kind and
    // export settings (holders shared), whatever the flags.
    void CopyFrom(const CDbElement& source, const CMatrix3x3* matrix, uint32_t flags) override;
    // No outline; a solid fill ("fc_Solid", "fn_Normal", value 1000, edge
    // mode 1) in the slice's colour.
    void GetOverlayAttributes(CDbPathAttributes& attributes) const override;
    uint32_t GetTypeCode() const override { return kTypeCode; }

    ~CDbSliceURL() override;

protected:
    CDbSliceURL();

private:
    TRkPtr<CRkString> m_fileName;
    TRkPtr<CRkString> m_text2;
    TRkPtr<CRkString> m_text3;
    int32_t m_kind = 0;
    TRkPtr<CDbExportOptionsHolder> m_holders[kSlotCount];
    uint8_t m_useDocumentSettings[kSlotCount] = {1, 1, 1, 1};
    TRkPtr<CUniqueName> m_uniqueName;
    uint8_t m_ownSettings = 0;
};
