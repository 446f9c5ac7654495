#include "appearance/effect_interpolation.h"

#include <cmath>

#include "framework/geometry/math_utils.h"
#include "document/look/look.h"
#include "framework/geometry/matrix.h"

namespace {

// A t that is not a number or infinite counts as 0: this effect's values.
double FiniteOrZero(double t) { return std::isfinite(t) ? t : 0.0; }

}  // namespace

uint32_t LerpColor8(uint32_t a, uint32_t b, double t) {
    // The weight wraps to a byte as the stored rule does; an absurd t
    // saturates before the wrap instead of converting out of range.
    const int32_t w = UMath::ClampToInt32(UMath::RoundHalfAway(FiniteOrZero(t) * 255.0)) & 0xFF;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ca = int32_t((a >> shift) & 0xFF);
        const int32_t cb = int32_t((b >> shift) & 0xFF);
        const int32_t c = (ca * 256 + 127 + w * (cb - ca) + (cb * w) / 256 - (ca * w) / 256) >> 8;
        out |= uint32_t(c & 0xFF) << shift;
    }
    return out;
}

int32_t LerpTruncated(int32_t a, int32_t b, double t) {
    return UMath::ClampToInt32((double(b) - double(a)) * FiniteOrZero(t) + double(a));
}

int32_t TransformLengthKeepingSign(const CMatrix3x3& matrix, int32_t length) {
    const double magnitude = UMath::RoundHalfAway(matrix.TransformLength(std::fabs(double(length))));
    return UMath::ClampToInt32(length < 0 ? -magnitude : magnitude);
}

bool CloneGivesItself(const CMatrix3x3* matrix, uint32_t flags) {
    const bool plain = matrix == nullptr || matrix->IsIdentity() || matrix->IsTranslation();
    return (flags & UDbLook::kCloneCopy) == 0 || ((flags & UDbLook::kCloneAlways) == 0 && plain);
}

bool ReplaceEffectColor(uint32_t& own, uint32_t colour, const uint32_t* replacement) {
    if (((own ^ colour) & 0x00FFFFFF) != 0)
        return false;
    if (replacement != nullptr)
        own = (own & 0xFF000000) | (*replacement & 0x00FFFFFF);
    return true;
}
