#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "appearance/filters/blur_model.h"
#include "document/bitmap/image.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"

namespace UFilterTest {

inline TRkPtr<CDbImage> MakeImage(const UBlurModel::Picture& picture) {
    TRkPtr<CDbImage> image = CDbImage::Create(picture.bounds, 0x00FFFFFF);
    image->WritePixels(picture.bounds, picture.pixels.data(),
                       uint32_t(picture.bounds.right - picture.bounds.left) * 4);
    return image;
}

inline UBlurModel::Picture ReadBack(const CDbImage& image) {
    UBlurModel::Picture picture{image.GetPixelBounds(), {}};
    const IRect& b = picture.bounds;
    picture.pixels.resize(size_t(b.right - b.left) * size_t(b.bottom - b.top));
    image.CopyPixelsOut(b, picture.pixels.data(), uint32_t(b.right - b.left) * 4);
    return picture;
}

// Every pixel equal, or within tolerance per channel; the first few
// differences are reported.
inline void ExpectPixels(const UBlurModel::Picture& got, const UBlurModel::Picture& want, int tolerance = 0) {
    ASSERT_EQ(got.pixels.size(), want.pixels.size());
    int reported = 0;
    for (size_t i = 0; i < got.pixels.size() && reported < 5; ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((got.pixels[i] >> shift) & 0xFF), b = int((want.pixels[i] >> shift) & 0xFF);
            if (a - b > tolerance || b - a > tolerance) {
                ADD_FAILURE() << "pixel " << i << " got " << std::hex << got.pixels[i] << " want " << want.pixels[i];
                ++reported;
                break;
            }
        }
}

// Records what a filter tells its progress indicator; cancels at the given
// poll (counted from 1; 0 never).
class CRecordingProgress final : public CProgressIndicator {
public:
    explicit CRecordingProgress(int32_t cancelAt = 0) : CProgressIndicator(false, 0, 0, 0), m_cancelAt(cancelAt) {}
    void Update() override { ++updates; }
    void CheckCancel() override {
        ++polls;
        if (polls == m_cancelAt)
            throw EUserCanceled();
    }
    int32_t updates = 0;
    int32_t polls = 0;

private:
    int32_t m_cancelAt;
};

}  // namespace UFilterTest
