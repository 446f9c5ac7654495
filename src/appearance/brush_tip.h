#pragma once

#include <cstdint>

#include "document/look/brush_parms.h"
#include "framework/core/object.h"

class CDbMask;

// The key of a tip mask: the tip with its diameter already effective for
// the stroke, the variant chosen for the dab (0 .. variantCount) and which
// of size and angle the variant moves.
struct CDbBrushMaskRuntimeParms {
    static constexpr uint8_t kSizeVaries = 0x1;
    static constexpr uint8_t kAngleVaries = 0x2;

    CDbBrushTipParms tip;
    int32_t variant = 0;
    uint8_t variantFlags = 0;

    // Every tip value, both tip flags, the variant and the variant flags.
    bool IsEqual(const CDbBrushMaskRuntimeParms& other) const;
    // h = h * 33 + byte over the six tip values as little-endian u16,
    // diameter first (32-bit unsigned); the flags and the variant are not
    // hashed.
    uint32_t Hash() const;
};

// The alpha profiles of a tip, in 1/16 pixel, and the exponential falloff.
namespace UBrushTip {

// Diameters above this are drawn at it: a tip's mask takes (extent + 1)^2
// bytes.
constexpr int32_t kMaxDiameter = 4096;

// trunc(255 e^(-4.5 t / 255)) for t in 0 .. 255: 255 at 0, 2 at 255.
uint8_t Falloff(uint32_t t);
// Round tip of radius r (8 d) and softness s (0 .. 255) at offset (dx, dy)
// from its centre, with D = (dx^2 >> 4) + (dy^2 >> 4):
//   s = 0: 255 where D <= r^2 >> 4, else 0;
//   else O = (r + 16)^2 >> 4, I = ((max(r - 16, 0)^2 >> 4) (255 - s)) >> 8:
//   0 beyond O, 255 up to I, between them t = (D - I) 255 / (O - I) gives
//   255 - t, or Falloff(t) with useFalloff. 64-bit throughout; offsets past
//   r + 16 on either axis give 0 before anything is squared.
uint8_t RoundAlpha(int64_t dx, int64_t dy, int64_t r, int64_t s, bool useFalloff);
// Square tip: m = max(|dx|, |dy|); 0 beyond r; I = ((255 - s) r) >> 8;
// 255 for s = 0 or m <= I; else 255 - trunc((m - I) 255 / (r - I)).
uint8_t SquareAlpha(int64_t dx, int64_t dy, int64_t r, int64_t s);

}  // namespace UBrushTip

// One tip mask and its key. The image is drawn on first request and never
// changes; masks are shared by every dab with an equal key.
class CDbBrushMask final : public CRkObject {
public:
    // EOutOfMem.
    static TRkPtr<CDbBrushMask> Create(const CDbBrushMaskRuntimeParms& parms);

    const CDbBrushMaskRuntimeParms& GetParms() const { return m_parms; }
    // The mask over {0, 0, e + 1, e + 1} (e the tip's extent), drawn on the
    // first call. EOutOfMem.
    TRkPtr<CDbMask> GetImage();
    // Draws the mask of the key anew: the profile under the variant, angle,
    // aspect and size transform, sampled at pixel centres when there is no
    // transform and averaged over the four pixel corners otherwise. A tip of
    // diameter 0 or a transform that cannot be inverted draws nothing (all
    // 0); diameters above kMaxDiameter are drawn at it and minSize above
    // 1000 as 1000.
    void Generate();

    ~CDbBrushMask() override;

private:
    explicit CDbBrushMask(const CDbBrushMaskRuntimeParms& parms);

    CDbBrushMaskRuntimeParms m_parms;
    TRkPtr<CDbMask> m_image;
};
