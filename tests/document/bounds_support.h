#pragma once

#include <gtest/gtest.h>

#include "document/element.h"

// The element's bounds of the kind, asked for into the empty rectangle as
// every caller presets it.
inline FRect BoundsOf(CDbElement& element, int32_t kind) {
    FRect rect = kEmptyFRect;
    element.GetBounds(kind, rect);
    return rect;
}

inline void ExpectFRect(const FRect& got, const FRect& want) {
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
}
