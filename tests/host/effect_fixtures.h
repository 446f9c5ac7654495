#pragma once

// Host bitmaps in memory for the effect interface's tests, the seeded test
// picture and what a host should hold after an effect is written back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "appearance/filters/pixel_filter.h"
#include "document/bitmap/image.h"
#include "host/effect_host.h"

namespace effect_fixtures {

constexpr int32_t kSide = 64;

// A host bitmap in memory: rows of stride bytes (negative: bottom-up), with
// faults to order. It refuses calls the library should not make.
class CFakeBitmap final : public ILSHostBitmap {
public:
    CFakeBitmap(uint32_t width, uint32_t height, int32_t padPixels = 0, bool bottomUp = false)
        : width(width), height(height), rowPixels(width + uint32_t(padPixels)), bottomUp(bottomUp),
          memory(size_t(rowPixels) * height, 0xDEADBEEF) {}

    uint32_t& At(uint32_t x, uint32_t y) { return memory[size_t(bottomUp ? height - 1 - y : y) * rowPixels + x]; }
    std::vector<uint32_t> Pixels() {
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                out.push_back(At(x, y));
        return out;
    }

    int32_t GetWidth(uint32_t* w) override {
        *w = reportedWidth.value_or(width);
        return widthStatus;
    }
    int32_t GetHeight(uint32_t* h) override {
        *h = height;
        return 0;
    }
    int32_t LockBits(uint32_t w, uint32_t h, uint32_t mode, LSBitmapLock* lock) override {
        EXPECT_FALSE(locked);
        if ((mode & kLockWrite) != 0 && writeStatus != 0)
            return writeStatus;
        if (lockStatus != 0)
            return lockStatus;
        locked = true;
        ++locks;
        lock->width = w + lockSizeError;
        lock->height = h;
        const int32_t stride = int32_t(rowPixels * 4) - strideShortBy;
        lock->stride = bottomUp ? -stride : stride;
        lock->scan0 = nullScan ? nullptr : &memory[bottomUp ? size_t(height - 1) * rowPixels : 0];
        return 0;
    }
    int32_t UnlockBits(LSBitmapLock*) override {
        EXPECT_TRUE(locked);
        locked = false;
        return 0;
    }
    void SetLastStatus(int32_t status) override { lastStatus = status; }

    uint32_t width, height, rowPixels;
    bool bottomUp;
    std::vector<uint32_t> memory;
    std::optional<uint32_t> reportedWidth;
    int32_t widthStatus = 0, lockStatus = 0, writeStatus = 0, strideShortBy = 0;
    uint32_t lockSizeError = 0;
    bool nullScan = false, locked = false;
    int32_t lastStatus = 0, locks = 0;
};

// Transparent margin, an opaque rounded block of seeded noise, a softer
// corner: every effect finds edges and colour to work on.
inline std::vector<uint32_t> TestPattern(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0x00FFFFFF);
    for (int32_t y = 10; y < 54; ++y)
        for (int32_t x = 12; x < 52; ++x) {
            const bool corner = (x < 16 || x > 47) && (y < 14 || y > 49);
            const uint32_t alpha = corner ? 0x80 : (x > 44 && y > 44 ? 0xC0 : 0xFF);
            pixels[size_t(y) * kSide + x] = (alpha << 24) | (random() & 0xFFFFFF);
        }
    return pixels;
}

inline void Fill(CFakeBitmap& bitmap, const std::vector<uint32_t>& pixels) {
    for (uint32_t y = 0; y < bitmap.height; ++y)
        for (uint32_t x = 0; x < bitmap.width; ++x)
            bitmap.At(x, y) = pixels[size_t(y) * bitmap.width + x];
}

inline TRkPtr<CDbImage> ImageOf(const std::vector<uint32_t>& pixels) {
    TRkPtr<CDbImage> image = CDbImage::Create({0, 0, kSide, kSide}, 0);
    image->WritePixels({0, 0, kSide, kSide}, pixels.data(), kSide * 4);
    return image;
}

// The filter run directly over the whole test picture, as a caller of the
// filter would run it.
inline TRkPtr<CDbImage> RunDirect(RkFilterRunFn run, const CDbImage& source, const TRkPtr<CRkDict>& params) {
    TRkPtr<CDbImage> target = CDbImage::CreateCopy(source);
    const FRect rect = {0, 0, kSide, kSide};
    run(CRkFilterMgr::Create(nullptr, nullptr).Get(), source, *target, params.Get(), &rect);
    return target;
}

// What the host should hold after result is written back over before: the
// result's pixels inside the bitmap, before's elsewhere.
inline std::vector<uint32_t> Expected(const CDbImage& result, std::vector<uint32_t> before) {
    const IRect b = result.GetPixelBounds();
    for (int32_t y = std::max(0, b.top); y < std::min(kSide, b.bottom); ++y)
        for (int32_t x = std::max(0, b.left); x < std::min(kSide, b.right); ++x)
            before[size_t(y) * kSide + x] = result.GetPixel(x, y);
    return before;
}

// Bitmaps a host may hand over that the library must refuse untouched, with
// the status the bitmap keeps as its last.
struct SBadBitmap {
    const char* name;
    std::function<void(CFakeBitmap&)> spoil;
    int32_t status;
};

inline std::vector<SBadBitmap> BadBitmaps() {
    return {
        {"width fails", [](CFakeBitmap& b) { b.widthStatus = 2; }, 2},
        {"lock fails", [](CFakeBitmap& b) { b.lockStatus = 7; }, 7},
        {"zero width", [](CFakeBitmap& b) { b.reportedWidth = 0; }, 0},
        {"zero height", [](CFakeBitmap& b) { b.height = 0; }, 0},
        {"width past the canvas", [](CFakeBitmap& b) { b.reportedWidth = 64001; }, 0},
        {"too many pixels", [](CFakeBitmap& b) { b.reportedWidth = 64000; b.height = 8000; }, 0},
        {"null scan start", [](CFakeBitmap& b) { b.nullScan = true; }, 0},
        {"row shorter than the width", [](CFakeBitmap& b) { b.strideShortBy = 4; }, 0},
        {"stride not whole pixels", [](CFakeBitmap& b) { b.strideShortBy = -2; }, 0},
        {"lock of another size", [](CFakeBitmap& b) { b.lockSizeError = 1; }, 0},
    };
}

}  // namespace effect_fixtures
