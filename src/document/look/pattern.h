#pragma once

#include "framework/core/object.h"

class CDbImage;
class CRkString;

// A named colour tile that pattern fills repeat over the filled area. Never
// changed after creation; shared by fill looks and the document's pattern
// library, which matches patterns by their names.
class CDbPattern final : public CRkObject {
public:
    // Names are interned strings; any of the three may be null. Throws
    // EOutOfMem.
    static TRkPtr<CDbPattern> Create(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName,
                                     TRkPtr<CDbImage> image);
    // "pn_Bogus", no user name, a 10 x 10 opaque tile over {0, 0, 10, 10}:
    // black blended onto white through the placeholder texture's mask.
    // EOutOfMem.
    static TRkPtr<CDbPattern> CreatePlaceholder();

    TRkPtr<CRkString> GetInternalName() const;
    TRkPtr<CRkString> GetUserName() const;
    // Null for a pattern without a tile.
    TRkPtr<CDbImage> GetImage() const;

    // False for null; else whether both names are the same objects. The
    // images are not compared.
    bool IsEqual(const CDbPattern* other) const;

    ~CDbPattern() override;

private:
    CDbPattern(TRkPtr<CRkString> internalName, TRkPtr<CRkString> userName, TRkPtr<CDbImage> image);

    TRkPtr<CRkString> m_internalName;
    TRkPtr<CRkString> m_userName;
    TRkPtr<CDbImage> m_image;
};
