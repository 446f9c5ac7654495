#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "appearance/filters/blur_model.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filters/pixel_filter.h"
#include "document/bitmap/image.h"
#include "framework/containers/progress.h"
#include "framework/core/errors.h"
#include "raster/rect_utils.h"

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

// Runs fn over rect on a copy of the picture and returns the target.
inline UBlurModel::Picture RunFilter(RkFilterRunFn fn, const UBlurModel::Picture& picture, const CRkDict* params,
                                     const IRect& rect, CRkFilterMgr* run = nullptr) {
    const TRkPtr<CDbImage> source = MakeImage(picture);
    const TRkPtr<CDbImage> target = CDbImage::CreateCopy(*source);
    const FRect area = URect::ToFloat(rect);
    fn(run, *source, *target, params, &area);
    return ReadBack(*target);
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


// Stands for "key not stored" in the integer parameter tables.
constexpr int32_t kAbsent = INT32_MIN;

// A parameter dictionary of integer values; kAbsent leaves a key out.
inline TRkPtr<CRkDict> LongDict(std::initializer_list<std::pair<EFilterKey, int32_t>> values) {
    TRkPtr<CRkDict> dict = CRkDict::Create();
    for (const auto& [key, value] : values)
        if (value != kAbsent)
            dict->SetLong(FilterKeyObject(key), value);
    return dict;
}

}  // namespace UFilterTest
