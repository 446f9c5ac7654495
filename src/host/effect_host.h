#pragma once

#include <cstdint>

// What a bitmap-editing host hands the effect interface: its bitmap as
// 32-bit 0xAARRGGBB rows with straight alpha. The library measures it, locks
// it for reading or writing, copies the rows and unlocks it. Status 0 is
// success; any other value is the host's failure, and the library stores it
// back through SetLastStatus. Everything the host reports is checked before
// use: the locked area must match the size asked for, the scan start must be
// non-null and a row must hold at least width pixels (negative strides are
// bottom-up rows).
struct LSBitmapLock {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t stride = 0;
    void* scan0 = nullptr;
};

class ILSHostBitmap {
public:
    static constexpr uint32_t kLockRead = 1;
    static constexpr uint32_t kLockWrite = 2;

    virtual int32_t GetWidth(uint32_t* width) = 0;
    virtual int32_t GetHeight(uint32_t* height) = 0;
    // Locks {0, 0, width, height} with kLockRead, kLockWrite or both.
    virtual int32_t LockBits(uint32_t width, uint32_t height, uint32_t mode, LSBitmapLock* lock) = 0;
    virtual int32_t UnlockBits(LSBitmapLock* lock) = 0;
    virtual void SetLastStatus(int32_t status) = 0;

protected:
    ~ILSHostBitmap() = default;
};

// The host's table of operations, in slot order. Each answers false when
// there is no bitmap or anything failed; the host's bitmap is then as it was.
class LSIEffectInterface {
public:
    virtual bool SetBitmap(ILSHostBitmap* bitmap) = 0;
    virtual bool Feather(int32_t radius) = 0;
    virtual bool SimpleBlur(int32_t amount) = 0;
    virtual bool GaussianBlur(double radius) = 0;
    virtual bool Sharpen(int32_t amount) = 0;
    virtual bool UnsharpMask(int32_t amount, double radius, int32_t threshold) = 0;
    // colour 0x00RRGGBB; the opacity percent is held to 0 .. 100.
    virtual bool DropShadow(uint8_t drop, uint32_t colour, int32_t distance, int32_t opacityPercent,
                            int32_t softness, int32_t angle, uint8_t shadowType) = 0;
    virtual bool Glow(uint8_t inner, uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
                      int32_t startDistance) = 0;
    // bevelType: 0 inner bevel, 1 outer bevel, 2 raised emboss, 3 inset
    // emboss, 4 glow; any other type draws an inner bevel with its defaults.
    virtual bool Bevel(int32_t bevelType, uint32_t colour, int32_t width, int32_t contrast, int32_t softness,
                       int32_t lightAngle, int32_t slopeType, int32_t buttonState) = 0;
    virtual bool Contrast(int32_t amount) = 0;
    virtual bool Brightness(int32_t amount) = 0;

protected:
    ~LSIEffectInterface() = default;
};
