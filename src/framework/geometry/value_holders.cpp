/*
 * Boxes a copy of the caller's point or rectangle in a new object, handed over through RkAdopt.
 */
#include "framework/geometry/value_holders.h"

#include <new>

TRkPtr<CRkPointHolder> CRkPointHolder::Create(const FPoint& point) {
    return RkAdopt(new (std::nothrow) CRkPointHolder(point));
}

TRkPtr<CRkRectHolder> CRkRectHolder::Create(const FRect& rect) {
    return RkAdopt(new (std::nothrow) CRkRectHolder(rect));
}
