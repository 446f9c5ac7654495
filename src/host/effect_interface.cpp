/*
 * Applies image effects to a host's bitmap by working on a private copy of its pixels. SetBitmap
 * measures, locks and copies the bitmap. Each operation then makes a new image from the current
 * one, through a filter, a blurred mask or an effect object configured by a dictionary, and Commit
 * installs that image and writes it to the host. An operation answers false until SetBitmap or
 * SetImage has supplied an image. Host errors travel as exceptions through the helpers and become
 * false in the code that started the work.
 */
#include "host/effect_interface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "appearance/bevel_creators.h"
#include "appearance/bevel_effect.h"
#include "appearance/filters/blur_filters.h"
#include "appearance/filters/brightness_filter.h"
#include "appearance/filters/detail_filters.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/pixel_filter.h"
#include "appearance/inner_glow.h"
#include "appearance/shadow_effect.h"
#include "document/bitmap/image_utils.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_look.h"
#include "framework/core/errors.h"
#include "raster/blend_modes.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"
#include "raster/tile_cache.h"

namespace {

// A side longer than the largest canvas, or more pixels than one image may
// hold, is refused before anything is allocated.
constexpr uint32_t kMaxSide = 64000;
// The side limit alone would admit 64000 x 64000, about 4.1 billion pixels. This one stops at
// 268,435,456: 16384 x 16384 just fits, while at a width of 64000 the height may reach 4194 but
// not 4195.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
constexpr uint32_t kAlphaComponent = 24;
constexpr uint32_t kTransparentWhite = 0x00FFFFFF;

// A status the host reported: kept in the bitmap, then the operation fails.
void Check(ILSHostBitmap& bitmap, int32_t status) {
    if (status != 0) {
        bitmap.SetLastStatus(status);
        throw EBadParam("host bitmap call failed");
    }
}

// The lock must describe exactly the rows asked for.
void CheckLock(const LSBitmapLock& lock, uint32_t width, uint32_t height) {
    const int64_t rowBytes = int64_t(width) * 4;
    // Widened before negation, because the lowest int32_t has no positive counterpart in 32 bits.
    // For a width of 3 a row needs 12 bytes, so strides of 12 and -12 pass, 8 is too short and 14
    // fails the multiple-of-4 test, which keeps all rows aligned like the first.
    const int64_t stride = lock.stride < 0 ? -int64_t(lock.stride) : int64_t(lock.stride);
    if (lock.width != width || lock.height != height || lock.scan0 == nullptr || stride < rowBytes ||
        stride % 4 != 0)
        throw EBadParam("host bitmap lock unusable");
}

uint8_t* RowOf(const LSBitmapLock& lock, uint32_t y) {
    // The product is taken in 64 bits because a padded stride can pass the 32-bit range: 65536 at
    // row 40000 gives 2,621,440,000. A negative stride walks to lower addresses from scan0, which
    // is row 0.
    return static_cast<uint8_t*>(lock.scan0) + int64_t(lock.stride) * int64_t(y);
}

// Locks, runs work over the lock and unlocks also when work throws.
template <typename Work>
void WithLock(ILSHostBitmap& bitmap, uint32_t width, uint32_t height, uint32_t mode, Work work) {
    LSBitmapLock lock;
    // A refused lock throws before the try block, so UnlockBits is not called for a lock that was
    // never granted.
    Check(bitmap, bitmap.LockBits(width, height, mode, &lock));
    try {
        CheckLock(lock, width, height);
        work(lock);
    } catch (...) {
        // The unlock status is dropped here so that the exception already in flight is the one the
        // caller sees.
        bitmap.UnlockBits(&lock);
        throw;
    }
    // On the normal path a failing unlock counts as a failure of the whole operation, even though
    // work has finished.
    Check(bitmap, bitmap.UnlockBits(&lock));
}

void SetLong(CRkDict& d, EEffectKey key, int32_t value) { d.SetLong(EffectKeyObject(key), value); }
void SetColor(CRkDict& d, EEffectKey key, uint32_t value) { d.SetColor(EffectKeyObject(key), value); }
void SetVisible(CRkDict& d) { d.SetBool(EffectKeyObject(kKeyEffectIsVisible), true); }

// These factories share one signature so that ApplyEffect can take any of them as a plain function
// pointer.
TRkPtr<IDbEffectLook> MakeShadow(const CRkDict* p) { return CDbShadowEffect::Create(p); }
TRkPtr<IDbEffectLook> MakeInnerShadow(const CRkDict* p) { return CDbInnerShadow::Create(p); }
TRkPtr<IDbEffectLook> MakeInnerGlow(const CRkDict* p) { return CDbInnerGlow::Create(p); }
TRkPtr<IDbEffectLook> MakeBevelFamily(const CRkDict* p) {
    const TRkPtr<CDbBevelEffectCreator> creator = CDbBevelEffectCreator::Create();
    if (!creator)
        throw EOutOfMem();
    // CreateEffect wants a pointer to a non-const dictionary. The const comes only from the shared
    // factory signature; the dictionaries passed in are created non-const by GlowParams and
    // BevelParams, so removing it is well defined.
    return creator->CreateEffect(TRkPtr<CRkDict>(const_cast<CRkDict*>(p)));
}

}  // namespace

LSEffectInterface::LSEffectInterface() {
    CTile::ResetLruList();
    UCompositing::InitTables();
}

bool LSEffectInterface::SetBitmap(ILSHostBitmap* bitmap) {
    // The old state goes first, so a failed call leaves no image and later operations answer false
    // instead of editing the previous bitmap.
    m_bitmap = nullptr;
    m_image = nullptr;
    m_width = m_height = 0;
    if (bitmap == nullptr)
        return true;
    try {
        uint32_t width = 0;
        uint32_t height = 0;
        Check(*bitmap, bitmap->GetWidth(&width));
        Check(*bitmap, bitmap->GetHeight(&height));
        // Within these limits the casts to int32_t below keep their value, and width * 4 is at
        // most 256000.
        if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
            uint64_t(width) * height > kMaxPixels)
            throw EBadParam("host bitmap size");
        TRkPtr<CDbImage> image = CDbImage::Create({0, 0, int32_t(width), int32_t(height)}, 0);
        // Copied one row at a time because the host's rows may be padded or run bottom-up, which a
        // single block copy could not follow.
        WithLock(*bitmap, width, height, ILSHostBitmap::kLockRead, [&](const LSBitmapLock& lock) {
            for (uint32_t y = 0; y < height; ++y)
                image->WritePixels({0, int32_t(y), int32_t(width), int32_t(y) + 1},
                                   reinterpret_cast<const uint32_t*>(RowOf(lock, y)), width * 4);
        });
        // Stored only after the copy and the unlock have both succeeded. The pointer is kept for
        // later write-backs, so the host must keep the bitmap alive until it sets another one or
        // null.
        m_bitmap = bitmap;
        m_width = width;
        m_height = height;
        m_image = std::move(image);
        return true;
    } catch (...) {
        return false;
    }
}

void LSEffectInterface::SetImage(TRkPtr<CDbImage> image) {
    m_image = std::move(image);
    // Without a bitmap WriteBack returns at once, so Commit merely swaps the image and the
    // operations run on images of whatever size they are given.
    m_bitmap = nullptr;
    m_width = m_height = 0;
}

void LSEffectInterface::WriteBack() {
    if (m_bitmap == nullptr || !m_image)
        return;
    std::vector<uint32_t> row(m_width);
    const uint32_t rowBytes = m_width * 4;
    // Both modes are needed, since each row is read before it is written.
    WithLock(*m_bitmap, m_width, m_height, ILSHostBitmap::kLockRead | ILSHostBitmap::kLockWrite,
             [&](const LSBitmapLock& lock) {
                 for (uint32_t y = 0; y < m_height; ++y) {
                     uint8_t* target = RowOf(lock, y);
                     // The row is preloaded with the host's own pixels because an effect's result
                     // may not cover the full width. CopyPixelsOut overwrites the covered part,
                     // and the rest goes back unchanged.
                     std::memcpy(row.data(), target, rowBytes);
                     m_image->CopyPixelsOut({0, int32_t(y), int32_t(m_width), int32_t(y) + 1}, row.data(),
                                            rowBytes);
                     std::memcpy(target, row.data(), rowBytes);
                 }
             });
}

// The result becomes the image only once it has reached the host.
void LSEffectInterface::Commit(TRkPtr<CDbImage> result) {
    // Holds the previous image so it can be put back if the write fails. The new image has to be
    // in m_image before WriteBack runs, because that is where WriteBack reads its pixels.
    const TRkPtr<CDbImage> before = m_image;
    m_image = std::move(result);
    try {
        WriteBack();
    } catch (...) {
        m_image = before;
        throw;
    }
}

// Common path of the filter operations: the filter gets the current image as source, a copy of it
// as target, the parameters and the full bounds as its area. A throw from the filter or from
// Commit becomes false.
bool LSEffectInterface::RunFilter(RkFilterRunFn run, TRkPtr<CRkDict> params) {
    if (!m_image)
        return false;
    try {
        const TRkPtr<CRkFilterMgr> manager = CRkFilterMgr::Create(nullptr, nullptr);
        FRect rect;
        m_image->GetBounds(0, rect);
        // The target is a separate image that reaches Commit only after the filter returns, so a
        // throw midway discards the partial result.
        TRkPtr<CDbImage> target = CDbImage::CreateCopy(*m_image);
        run(manager.Get(), *m_image, *target, params.Get(), &rect);
        Commit(std::move(target));
        return true;
    } catch (...) {
        return false;
    }
}

// Common path of the shadow, glow and bevel operations. Unlike a filter, the effect returns a new
// image of its own, and a null effect or null result answers false before anything is committed.
// params holds the dictionary for the whole call while make sees only a raw pointer.
bool LSEffectInterface::ApplyEffect(TRkPtr<IDbEffectLook> (*make)(const CRkDict*), TRkPtr<CRkDict> params) {
    if (!m_image)
        return false;
    try {
        const TRkPtr<IDbEffectLook> effect = make(params.Get());
        if (!effect)
            return false;
        TRkPtr<CDbImage> result = effect->Apply(nullptr, *m_image, nullptr);
        if (!result)
            return false;
        Commit(std::move(result));
        return true;
    } catch (...) {
        return false;
    }
}

// Softens the edges by copying the alpha channel into a mask, blurring the mask by the same radius
// both ways and using it to fade a copy of the image.
bool LSEffectInterface::Feather(int32_t radius) {
    if (!m_image)
        return false;
    try {
        const IRect bounds = m_image->GetPixelBounds();
        const TRkPtr<CDbMask> alpha = UImageUtils::CreateMaskFromComponent(*m_image, kAlphaComponent, 0, bounds);
        if (!alpha)
            return false;
        const TRkPtr<CDbMask> blurred = alpha->CreateBlurred(radius, radius);
        if (!blurred)
            return false;
        TRkPtr<CDbImage> result = CDbImage::CreateCopy(*m_image);
        // The fill is confined to the original pixel bounds, so feathering does not enlarge the
        // image. It replaces pixels by transparent white according to how far they lie outside the
        // blurred mask.
        result->FillRect(bounds, kTransparentWhite, kBlendReplaceOutsideMask, blurred.Get());
        Commit(std::move(result));
        return true;
    } catch (...) {
        return false;
    }
}

// The image is tested here as well as in RunFilter, so no dictionary is built when there is
// nothing to filter. The other filter operations do the same.
bool LSEffectInterface::SimpleBlur(int32_t amount) {
    if (!m_image)
        return false;
    TRkPtr<CRkDict> d = CRkDict::Create();
    d->SetLong(FilterKeyObject(kKeySimpleBlurAmount), amount);
    return RunFilter(&UBlurFilters::SimpleBlur, d);
}

bool LSEffectInterface::GaussianBlur(double radius) {
    if (!m_image)
        return false;
    TRkPtr<CRkDict> d = CRkDict::Create();
    d->SetDouble(FilterKeyObject(kKeyGaussianBlurRadius), radius);
    return RunFilter(&CGaussianBlurFilter::Run, d);
}

bool LSEffectInterface::Sharpen(int32_t amount) {
    if (!m_image)
        return false;
    TRkPtr<CRkDict> d = CRkDict::Create();
    d->SetLong(FilterKeyObject(kKeySharpenAmount), amount);
    return RunFilter(&CSharpenFilter::Run, d);
}

bool LSEffectInterface::UnsharpMask(int32_t amount, double radius, int32_t threshold) {
    if (!m_image)
        return false;
    TRkPtr<CRkDict> d = CRkDict::Create();
    d->SetDouble(FilterKeyObject(kKeyUnsharpMaskRadius), radius);
    d->SetLong(FilterKeyObject(kKeyUnsharpMaskAmount), amount);
    d->SetLong(FilterKeyObject(kKeyUnsharpMaskThreshold), threshold);
    return RunFilter(&CUnsharpMaskFilter::Run, d);
}

bool LSEffectInterface::Contrast(int32_t amount) {
    if (!m_image)
        return false;
    TRkPtr<CRkDict> d = CRkDict::Create();
    // Contrast and Brightness share one filter that takes both amounts. Each sets the other's
    // amount to zero explicitly, so the result does not hang on the filter's defaults.
    d->SetDouble(FilterKeyObject(kKeyBrightnessAmount), 0.0);
    d->SetLong(FilterKeyObject(kKeyContrastAmount), amount);
    return RunFilter(&CBrightnessFilter::Run, d);
}

bool LSEffectInterface::Brightness(int32_t amount) {
    if (!m_image)
        return false;
    TRkPtr<CRkDict> d = CRkDict::Create();
    // Brightness is stored as a double and contrast as a long; Contrast writes the same keys with
    // the same types.
    d->SetDouble(FilterKeyObject(kKeyBrightnessAmount), double(amount));
    d->SetLong(FilterKeyObject(kKeyContrastAmount), 0);
    return RunFilter(&CBrightnessFilter::Run, d);
}

TRkPtr<CRkDict> LSEffectInterface::DropShadowParams(uint32_t colour, int32_t distance, int32_t opacityPercent,
                                                    int32_t softness, int32_t angle, uint8_t shadowType) {
    // Held to 0 .. 100 so the alpha cannot spill past its byte.
    const uint32_t alpha = uint32_t(std::clamp(opacityPercent, 0, 100)) * 255 / 100;
    TRkPtr<CRkDict> d = CRkDict::Create();
    SetVisible(*d);
    // The host may pass any non-zero byte; it is reduced to 1.
    SetLong(*d, kKeyShadowType, shadowType != 0 ? 1 : 0);
    // The host's top byte is masked off before the alpha goes in. Colour 0x00336699 at 50 percent
    // has alpha 50 * 255 / 100 = 127, or 0x7F, and is stored as 0x7F336699.
    SetColor(*d, kKeyShadowColor, (colour & 0xFFFFFF) | (alpha << 24));
    SetLong(*d, kKeyShadowBlur, softness);
    SetLong(*d, kKeyShadowDistance, distance);
    SetLong(*d, kKeyShadowAngle, angle);
    return d;
}

// Serves inner and outer glows alike. For an outer glow the dictionary goes to the bevel creator,
// where the kGlow type entry selects the effect.
TRkPtr<CRkDict> LSEffectInterface::GlowParams(uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
                                              int32_t startDistance) {
    TRkPtr<CRkDict> d = CRkDict::Create();
    SetVisible(*d);
    SetLong(*d, kKeyBevelType, CDbBevelEffect::kGlow);
    SetLong(*d, kKeyBevelContrast, contrast);
    SetLong(*d, kKeyMaskSoftness, softness);
    SetLong(*d, kKeyGlowStartDistance, startDistance);
    SetLong(*d, kKeyGlowWidth, width);
    SetColor(*d, kKeyOuterBevelColor, colour);
    return d;
}

TRkPtr<CRkDict> LSEffectInterface::BevelParams(int32_t bevelType, uint32_t colour, int32_t width, int32_t contrast,
                                               int32_t softness, int32_t lightAngle, int32_t slopeType,
                                               int32_t buttonState) {
    TRkPtr<CRkDict> d = CRkDict::Create();
    SetVisible(*d);
    // The host's type is the family's own kind: a bevel the importer hands a
    // host comes back through here as the same effect.
    SetLong(*d, kKeyBevelType, bevelType);
    SetLong(*d, kKeyBevelWidth, width);
    SetLong(*d, kKeyBevelContrast, contrast);
    const bool emboss = bevelType == CDbBevelEffect::kRaisedEmboss || bevelType == CDbBevelEffect::kInsetEmboss;
    // Softness goes under one of two keys, depending on the type. A raised emboss with softness 5
    // stores 5 under kKeyMaskSoftness, an inner bevel stores it under kKeyAngleSoftness, and the
    // other key is left unset.
    SetLong(*d, emboss ? kKeyMaskSoftness : kKeyAngleSoftness, softness);
    SetLong(*d, kKeyLightAngle, lightAngle);
    d->SetBool(EffectKeyObject(kKeyShowObject), true);
    SetLong(*d, kKeySlopeType, slopeType);
    SetLong(*d, kKeyButtonState, buttonState);
    SetColor(*d, kKeyOuterBevelColor, colour);
    return d;
}

bool LSEffectInterface::DropShadow(uint8_t drop, uint32_t colour, int32_t distance, int32_t opacityPercent,
                                   int32_t softness, int32_t angle, uint8_t shadowType) {
    if (!m_image)
        return false;
    // The parameters are built before ApplyEffect is entered, outside its own try block, so a
    // throw while building them is caught here. Glow and Bevel need theirs for the same reason.
    try {
        return ApplyEffect(drop != 0 ? &MakeShadow : &MakeInnerShadow,
                           DropShadowParams(colour, distance, opacityPercent, softness, angle, shadowType));
    } catch (...) {
        return false;
    }
}

bool LSEffectInterface::Glow(uint8_t inner, uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
                             int32_t startDistance) {
    if (!m_image)
        return false;
    try {
        // Zero means an outer glow, which the bevel family makes; any other value picks the inner
        // glow class.
        return ApplyEffect(inner != 0 ? &MakeInnerGlow : &MakeBevelFamily,
                           GlowParams(colour, width, contrast, softness, startDistance));
    } catch (...) {
        return false;
    }
}

bool LSEffectInterface::Bevel(int32_t bevelType, uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
                              int32_t lightAngle, int32_t slopeType, int32_t buttonState) {
    if (!m_image)
        return false;
    try {
        // One factory covers all bevel types, as the type travels inside the dictionary.
        return ApplyEffect(&MakeBevelFamily, BevelParams(bevelType, colour, width, contrast, softness, lightAngle,
                                                         slopeType, buttonState));
    } catch (...) {
        return false;
    }
}
