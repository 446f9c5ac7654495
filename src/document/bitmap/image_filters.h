#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"

class CDbImage;
class CProgressIndicator;

// The blur and noise cores of the filters on bitmap elements. None of them
// invalidates: the filters do once they are done. Scratch allocation
// failures throw EOutOfMem before the target changes.
namespace UImageUtils {

// The Gaussian blur (raster/gaussian_blur.h) of source over rect, written
// into target. P = (rect cut to the source's bounds) grown by ceil(3 sigma)
// and cut to the source again: target receives all of P (up to that reach
// beyond rect where the source has pixels), blurred with windows cut to P.
// EBadParam for an empty rect, for a rect wholly outside the source and for
// a sigma that is not a finite number above 0. source and target may be
// one image.
void GaussianBlurPixels(const CDbImage& source, CDbImage& target, const IRect& rect, double sigma);
// The same pixels, blurred in bands (GaussianBlurBlockBanded): the range of
// progress is set to the bands, its position follows them and CheckCancel
// runs after each. The target is written only once the blur is done, so a
// cancel (EUserCanceled) leaves it as it was. Null progress: the form above.
void GaussianBlurPixels(const CDbImage& source, CDbImage& target, const IRect& rect, double sigma,
                        CProgressIndicator* progress);

// The motion blur (raster/motion_blur.h) of source over rect (the source's
// bounds when empty), written into target over rect. EOutOfBounds for a
// rect not inside the source's bounds, EBadParam for a distance that is not
// a number.
void MotionBlurPixels(const CDbImage& source, CDbImage& target, const IRect& rect, int32_t angle,
                      double distance);

// Noise of amount percent (StAddNoiseProcessor, raster/pixel_noise.h) over
// rect cut to the image; nothing for an empty part. The runs are those of
// the image's tile walk, and each draws its start from its corner. An
// amount outside 0 .. 100 throws EBadParam.
void AddNoise(CDbImage& image, const IRect& rect, int32_t amount, bool useColour);

}  // namespace UImageUtils
