#pragma once

#include "framework/geometry/geometry_types.h"
#include "framework/core/object.h"

// Reference-counted boxes that let a point or a rectangle travel in
// dictionaries and vectors. The field is read and written directly by whoever
// holds the box.

class CRkPointHolder : public CRkObject {
public:
    // Throws EOutOfMem; the caller gets the only reference.
    static TRkPtr<CRkPointHolder> Create(const FPoint& point);

    FPoint point;

private:
    explicit CRkPointHolder(const FPoint& initial) noexcept : point(initial) {}
};

class CRkRectHolder : public CRkObject {
public:
    // Throws EOutOfMem; the caller gets the only reference.
    static TRkPtr<CRkRectHolder> Create(const FRect& rect);

    FRect rect = kEmptyFRect;

private:
    explicit CRkRectHolder(const FRect& initial) noexcept : rect(initial) {}
};
