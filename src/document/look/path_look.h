#pragma once

#include "document/look/look.h"

// The looks that paint a path: fill looks and brush (stroke) looks. Paths,
// text and the importers paint through it; the painting operations come
// with those looks. The document's fill and brush libraries hand looks back
// as this type.
class IDbPathLook : public virtual IDbLook {};
