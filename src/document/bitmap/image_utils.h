#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "platform/gdi.h"

class CDbImage;
class CDbMask;
class CDbTexture;
class IPixelEnumerator;
struct CStampParams;

// Whole-image operations on bitmap elements and masks. Each clips its
// rectangle to the images involved and does nothing for an empty result;
// the blends and the inversion invalidate the destination (flags 3) only
// when they changed something.
namespace UImageUtils {

// source composited into destination over rect at the opacity in the blend
// mode; the second weights each pixel by the mask (0 outside its bounds).
void BlendImageNoMask(const CDbImage& source, CDbImage& destination, const IRect& rect, uint8_t opacity,
                      uint8_t mode);
void BlendImageWithMask(const CDbImage& source, CDbImage& destination, const CDbMask& mask,
                        const IRect& rect, uint8_t opacity, uint8_t mode);
// Each colour channel c becomes 255 - c and alpha is kept; pixels of alpha 0
// are left as they are. Invalidates the image when anything lay inside.
void InvertPixels(CDbImage& image, const IRect& rect);

// The bounds of the pixels whose alpha exceeds the threshold: {0, 0, 0, 0}
// for an image with empty bounds, {0x7FFFFFFF, 0x7FFFFFFF, 0x80000001,
// 0x80000001} when no pixel passes. Both are empty rectangles; test with
// UGeom::IntRectIsEmpty, never by width or by comparing with zero.
IRect CalcAlphaBounds(const CDbImage& image, uint8_t threshold);
// True when every pixel of rect inside the image has one colour, which goes
// to colour; an empty part answers true with 0x00FFFFFF. colour is untouched
// for false. Solid tiles are answered without reading pixel memory.
bool CheckForMono(const CDbImage& image, const IRect& rect, uint32_t& colour);
// The average colour of the pixels under the mask's non-zero values (see
// StCalcAverageProcessor); 0x00FFFFFF when there are none.
uint32_t CalcAverageColor(const CDbImage& image, const CDbMask& mask, bool weighted);

// A mask over rect (the image's bounds when rect has no area, EBadParam when
// neither has) holding one byte of every pixel (selector 0, 8, 16, 24: B, G,
// R, A) or 0xFFFFFFFF for the alpha-weighted luma; fill where the mask lies
// outside the image. Another selector throws EBadParam.
TRkPtr<CDbMask> CreateMaskFromComponent(const CDbImage& image, uint32_t selector, uint8_t fill,
                                        const IRect& rect);
// An image over the mask's bounds whose pixels are the colour's RGB with the
// mask value as alpha; fill is the colour of the new image before it is
// written (it shows nowhere, every pixel being set).
TRkPtr<CDbImage> CreateImageFromMask(const CDbMask& mask, uint32_t colour, uint32_t fill);
// A new image over {0, 0, W, H} with the bitmap's pixels read back through
// the shared drawing surface's DC, opaque 0xAARRGGBB (see ConvertDibRow);
// a bottom-up bitmap's first scan line becomes the last row. EBadParam for
// a handle the platform cannot describe, no area, an unsupported bit count
// or compression, or a row the platform does not deliver; EOutOfMem past
// what a pixel buffer holds.
TRkPtr<CDbImage> CreateImageFromBitmap(platform::HBitmap bitmap);
// A copy whose pixels are grey g = 255 - ((109 R + 366 G + 37 B) >> 9),
// alpha kept.
TRkPtr<CDbImage> CreateInvertedLumaCopy(const CDbImage& image);

// Stamps one brush dab (an 8-bit coverage mask) into the image over rect
// clipped to the image, with the kernel of the stamp mode (0, 1 or 2; any
// other paints nothing). The texture's mask, repeated from its anchor at
// (textureX, textureY) from its own top-left, shapes the dab when given.
// Without parameters the dab is stamped opaque black at opacity 255 with no
// texture effect. Does not invalidate: a stroke invalidates once when done.
void StampBrushDab(CDbImage& image, const IRect& rect, uint32_t colour, const CDbMask& dab, uint8_t stampMode,
                   const CDbTexture* texture, int32_t textureX, int32_t textureY, const CStampParams* params);

// The outline of rect and both diagonals, one pixel wide, written with value
// unblended (see StLineDrawingProcessor: lines leave out their end points).
void DrawCrossedBox(CDbImage& image, const IRect& rect, uint32_t value);

// Shows the image in a caller block at a zoom factor: the block's first pixel
// stands for rect's top-left, rect being in zoomed coordinates. Zoom 1.0
// exactly is CDbImage::CopyPixelsOut (rect in image coordinates); any other
// zoom samples by nearest neighbour, destination (x, y) showing source
// (floor(x / zoom), floor(y / zoom)) with the reciprocal multiplied. Block
// pixels whose source lies outside the image stay as they were. An empty
// rect does nothing; a zoom that is not a finite number above 0 throws
// EBadParam, and so does a null block or row bytes below rect's width * 4
// or not a multiple of 4.
void CopyImageToBufferZoomed(const CDbImage& image, const IRect& rect, double zoom, uint32_t* destination,
                             uint32_t rowBytes);

}  // namespace UImageUtils
