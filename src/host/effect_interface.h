#pragma once

#include <cstdint>

#include "appearance/filters/pixel_filter.h"
#include "document/bitmap/image.h"
#include "framework/containers/dict.h"
#include "framework/core/object.h"
#include "host/effect_host.h"

class IDbEffectLook;

// The effect interface over a host bitmap: SetBitmap copies the bitmap into a
// working image, each operation replaces the image by its result and writes
// it back into the bitmap, so effects accumulate. The imaging interface
// works on the image alone through SetImage and GetImage.
class LSEffectInterface final : public LSIEffectInterface {
public:
    // Empties the unlocked-tile list and builds the pixel lookup tables.
    LSEffectInterface();
    virtual ~LSEffectInterface() = default;

    // Null drops the image and answers true. A bitmap that cannot be
    // measured or locked, or reports an unusable lock, answers false and is
    // not kept.
    bool SetBitmap(ILSHostBitmap* bitmap) override;
    bool Feather(int32_t radius) override;
    bool SimpleBlur(int32_t amount) override;
    bool GaussianBlur(double radius) override;
    bool Sharpen(int32_t amount) override;
    bool UnsharpMask(int32_t amount, double radius, int32_t threshold) override;
    bool DropShadow(uint8_t drop, uint32_t colour, int32_t distance, int32_t opacityPercent, int32_t softness,
                    int32_t angle, uint8_t shadowType) override;
    bool Glow(uint8_t inner, uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
              int32_t startDistance) override;
    bool Bevel(int32_t bevelType, uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
               int32_t lightAngle, int32_t slopeType, int32_t buttonState) override;
    bool Contrast(int32_t amount) override;
    bool Brightness(int32_t amount) override;

    // Replaces the image and forgets the bitmap, so that a later WriteBack
    // cannot reach a bitmap the host may have freed since.
    void SetImage(TRkPtr<CDbImage> image);
    TRkPtr<CDbImage> GetImage() const { return m_image; }
    // The image's part inside {0, 0, width, height} into the bitmap; pixels
    // the image does not cover stay. Throws when the bitmap cannot be locked.
    void WriteBack();

    // The dictionaries the live-effect operations build, for their tests.
    static TRkPtr<CRkDict> DropShadowParams(uint32_t colour, int32_t distance, int32_t opacityPercent,
                                            int32_t softness, int32_t angle, uint8_t shadowType);
    static TRkPtr<CRkDict> GlowParams(uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
                                      int32_t startDistance);
    static TRkPtr<CRkDict> BevelParams(int32_t bevelType, uint32_t colour, int32_t width, int32_t contrast,
                                       int32_t softness, int32_t lightAngle, int32_t slopeType,
                                       int32_t buttonState);

private:
    void Commit(TRkPtr<CDbImage> result);
    bool RunFilter(RkFilterRunFn run, TRkPtr<CRkDict> params);
    bool ApplyEffect(TRkPtr<IDbEffectLook> (*make)(const CRkDict*), TRkPtr<CRkDict> params);

    ILSHostBitmap* m_bitmap = nullptr;  // not owned
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    TRkPtr<CDbImage> m_image;
};
