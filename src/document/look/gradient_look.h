#pragma once

#include "document/look/look.h"

// A gradient look, kept in the document's gradient library. Its ramps and
// painting come with the gradient looks themselves.
class CDbGradientLook : public virtual IDbLook {
public:
    // The same object as a gradient look; null for null or another look.
    static TRkPtr<CDbGradientLook> FromLook(const TRkPtr<IDbLook>& look) { return RkCopyCast<CDbGradientLook>(look); }

protected:
    CDbGradientLook() = default;
};
