#pragma once

#include "document/hotspot.h"
#include "framework/geometry/geometry_types.h"

class CUniqueName;

// A slice of the web layer: a hotspot that also names a region to export,
// identified by a unique name of its own. Here only its creation and its
// name exist; the export settings, texts and copies come with the slices
// themselves.
class CDbSliceURL : public CDbURL {
public:
    static constexpr uint32_t kSliceColor = 0xFF00FF00;

    // A rectangle slice at (left, top) of size |right - left| by
    // |bottom - top|, neither ordered nor rounded; colour kSliceColor.
    // Throws EOutOfMem.
    static TRkPtr<CDbSliceURL> CreateFromRect(const FRect& rect);

    // The name object of identifier 0 until one is set.
    TRkPtr<CUniqueName> GetUniqueName() const;
    // Null stores the name object of identifier 0.
    void SetUniqueName(TRkPtr<CUniqueName> name);

    ~CDbSliceURL() override;

protected:
    CDbSliceURL();

private:
    TRkPtr<CUniqueName> m_uniqueName;
};
