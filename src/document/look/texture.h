#pragma once

#include "framework/core/object.h"

class CDbMask;
class CRkString;

// A named 8-bit mask that stamp compositing lays over fills and strokes.
// Never changed after creation; shared by looks, path attributes and the
// document's texture library, which matches textures by their names.
class CDbTexture final : public CRkObject {
public:
    // Names are interned strings; any of the three may be null. Throws
    // EOutOfMem.
    static TRkPtr<CDbTexture> Create(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                     TRkPtr<CDbMask> mask);
    // "bt_Bogus", no user name, the mask of a soft round tip of diameter 10
    // (softness 1000, linear edge) from the brush tip store. EOutOfMem.
    static TRkPtr<CDbTexture> CreatePlaceholder();

    TRkPtr<CRkString> GetInternalName() const;
    TRkPtr<CRkString> GetUserName() const;
    TRkPtr<CDbMask> GetMask() const;

    // False for null; else the same name objects and equal masks
    // (CDbMask::Equals).
    bool IsEqual(const CDbTexture* other) const;
    // Both null: true; one null: false; else IsEqual.
    static bool AreEqual(const CDbTexture* first, const CDbTexture* second);

    ~CDbTexture() override;

private:
    CDbTexture(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName, TRkPtr<CDbMask> mask);

    TRkPtr<CRkString> m_internalName;
    TRkPtr<CRkString> m_userName;
    TRkPtr<CDbMask> m_mask;
};
