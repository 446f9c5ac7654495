#pragma once

#include <cstdint>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbDatabase;
class CDbImage;

// The host's data object: the bytes of one image file, read by Open and
// written by the saves. The answers of Read and Write are not looked at.
class IImagingData {
public:
    virtual int32_t Read(uint32_t count, void* destination) = 0;
    virtual int32_t Write(uint32_t count, const void* source) = 0;
    virtual void Unused() {}
    virtual int32_t SetPosition(uint32_t position) = 0;
    virtual uint32_t GetSize() = 0;

protected:
    ~IImagingData() = default;
};

// Told how far RenderPixels has come; answering false cancels it.
class LSIImagingProgress {
public:
    virtual bool Continue(uint32_t rowsDone, uint32_t rowsTotal) = 0;

protected:
    ~LSIImagingProgress() = default;
};

// The imaging service handed out by GetLSImagingInterface. Hosts call it
// through this table, so the order of the operations is fixed.
class LSIImaging {
public:
    virtual int32_t Open(IImagingData* data) = 0;
    virtual int32_t Save(IImagingData* data, int32_t* format) = 0;
    virtual int32_t GetCanvasRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = 0;
    virtual int32_t SetCanvasRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) = 0;
    virtual int32_t Resize(uint32_t width, uint32_t height) = 0;
    virtual int32_t Contrast(int32_t amount) = 0;
    virtual int32_t Brightness(int32_t amount) = 0;
    virtual int32_t Sharpen(int32_t amount) = 0;
    virtual int32_t Rotate(int32_t degrees) = 0;
    virtual int32_t CorrectRedEye(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) = 0;
    virtual int32_t SaveWithQuality(IImagingData* data, int32_t* format, uint32_t quality) = 0;
    virtual bool IsNotAnimatedGif() = 0;
    // After the table hosts already know: the number of frames of the
    // current document (0 without one), and one frame (0-based) rendered
    // over the canvas colour into width x height 0xAARRGGBB pixels, top row
    // first (0 x 0: the canvas's own size, which GetCanvasRect gives).
    // Answers 6 when the progress object cancelled.
    virtual int32_t GetFrameCount() = 0;
    virtual int32_t RenderPixels(int32_t frame, uint32_t width, uint32_t height, uint32_t* pixels,
                                 LSIImagingProgress* progress) = 0;

protected:
    ~LSIImaging() = default;
};

class LSImaging final : public LSIImaging {
public:
    // Format codes: recorded by Open, asked for by the saves.
    static constexpr int32_t kFormatNone = 0;
    static constexpr int32_t kFormatAsOpened = 1;
    static constexpr int32_t kFormatGif = 2;
    static constexpr int32_t kFormatJpeg = 3;

    // Result codes.
    static constexpr int32_t kDone = 0;
    static constexpr int32_t kBadFormat = 1;
    static constexpr int32_t kNoDocument = 2;
    static constexpr int32_t kZeroSize = 3;
    static constexpr int32_t kOutOfRange = 4;
    static constexpr int32_t kFailed = 5;
    static constexpr int32_t kCanceled = 6;

    // The largest picture RenderPixels and Resize make, in pixels.
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

    int32_t Open(IImagingData* data) override;
    int32_t Save(IImagingData* data, int32_t* format) override;
    int32_t GetCanvasRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    int32_t SetCanvasRect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) override;
    int32_t Resize(uint32_t width, uint32_t height) override;
    int32_t Contrast(int32_t amount) override;
    int32_t Brightness(int32_t amount) override;
    int32_t Sharpen(int32_t amount) override;
    int32_t Rotate(int32_t degrees) override;
    int32_t CorrectRedEye(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) override;
    int32_t SaveWithQuality(IImagingData* data, int32_t* format, uint32_t quality) override;
    bool IsNotAnimatedGif() override;
    int32_t GetFrameCount() override;
    int32_t RenderPixels(int32_t frame, uint32_t width, uint32_t height, uint32_t* pixels,
                         LSIImagingProgress* progress) override;

    int32_t SaveImpl(IImagingData* data, int32_t* format, bool hasQuality, uint32_t quality);
    int32_t GetRecordedFormat() const noexcept { return m_recordedFormat; }

    // The GIF colour limit for a quality of 0..100.
    static int16_t GifColorLimit(uint32_t quality) noexcept;

private:
    enum class EAdjustment { kContrast, kBrightness, kSharpen };
    int32_t Adjust(EAdjustment kind, int32_t amount);

    int32_t m_recordedFormat = kFormatNone;
};

namespace UImaging {

// Render modes.
constexpr int32_t kRenderPlain = 0;
constexpr int32_t kRenderRotated = 1;
constexpr int32_t kRenderRedEye = 2;

// Frame 0 of the document flattened over its canvas colour, then resampled
// to rect (mode 0), turned by degrees about its centre (mode 1) or with its
// red eyes inside rect corrected (mode 2).
TRkPtr<CDbImage> RenderDocument(CDbDatabase& document, const IRect* rect, int32_t degrees, int32_t mode);

// A new document of one layer and one frame holding the image, with the old
// document's canvas colour and current export options; its canvas is rect
// (normalised) or the old canvas.
TRkPtr<CDbDatabase> RebuildDocument(TRkPtr<CDbImage> image, CDbDatabase& oldDocument, const IRect* rect);

}  // namespace UImaging
