// Element thumbnails: what they show (the rendering resampled with the
// cubic kernel, or sampled for large renderings; the mask's coverage as
// greys), and when a cached one is kept or dropped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "document/bitmap/image.h"
#include "document/element.h"
#include "document/render_fakes.h"
#include "document/thumbnail_holder.h"
#include "document/thumbnail_support.h"
#include "framework/geometry/geometry.h"
#include "raster/mask.h"

namespace {

// Cubic convolution with a = -1, from its formula.
double Cubic(double x) {
    const double u = std::fabs(x);
    if (u < 1.0)
        return 1.0 - 2.0 * u * u + u * u * u;
    if (u < 2.0)
        return 4.0 - 8.0 * u + 5.0 * u * u - u * u * u;
    return 0.0;
}

// A plain double evaluation of the separable resampling: for destination
// pixel i of an axis the centre is i * (S - 1) / (D - 1), the kernel
// stretched by S / D when shrinking, the weights normalised over the source
// pixels they reach. Colours are averaged weighted by alpha; each pass ends
// in 8-bit channels.
struct SWeights {
    std::vector<std::vector<std::pair<int, double>>> taps;
};

SWeights AxisWeights(int source, int destination) {
    const double scale = double(destination) / source;
    const double k = scale >= 1.0 ? 1.0 : scale;
    const double support = 2.0 / k;
    SWeights w;
    for (int i = 0; i < destination; ++i) {
        const double c = destination > 1 ? i * double(source - 1) / (destination - 1) : 0.0;
        std::vector<std::pair<int, double>> taps;
        double sum = 0.0;
        for (int j = int(std::ceil(c - support)); j <= int(std::floor(c + support)); ++j) {
            if (j < 0 || j >= source)
                continue;
            const double v = Cubic((c - j) * k);
            taps.emplace_back(j, v);
            sum += v;
        }
        for (auto& tap : taps)
            tap.second /= sum;
        w.taps.push_back(taps);
    }
    return w;
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

uint32_t Combine(const std::vector<std::pair<uint32_t, double>>& samples) {
    double a = 0, r = 0, g = 0, b = 0;
    for (const auto& [pixel, weight] : samples) {
        const double p = Channel(pixel, 24) * weight;
        a += p;
        r += Channel(pixel, 16) * p;
        g += Channel(pixel, 8) * p;
        b += Channel(pixel, 0) * p;
    }
    if (a <= 0)
        return 0x00FFFFFF;
    const auto clamp = [](double v) { return uint32_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); };
    return clamp(a) << 24 | clamp(r / a) << 16 | clamp(g / a) << 8 | clamp(b / a);
}

std::vector<uint32_t> ModelResample(const std::vector<uint32_t>& pixels, int width, int height, int toWidth,
                                    int toHeight) {
    const SWeights across = AxisWeights(width, toWidth);
    const SWeights down = AxisWeights(height, toHeight);
    std::vector<uint32_t> rows(size_t(toWidth) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < toWidth; ++x) {
            std::vector<std::pair<uint32_t, double>> samples;
            for (const auto& [j, weight] : across.taps[x])
                samples.emplace_back(pixels[size_t(y) * width + j], weight);
            rows[size_t(y) * toWidth + x] = Combine(samples);
        }
    std::vector<uint32_t> out(size_t(toWidth) * toHeight);
    for (int y = 0; y < toHeight; ++y)
        for (int x = 0; x < toWidth; ++x) {
            std::vector<std::pair<uint32_t, double>> samples;
            for (const auto& [j, weight] : down.taps[y])
                samples.emplace_back(rows[size_t(j) * toWidth + x], weight);
            out[size_t(y) * toWidth + x] = Combine(samples);
        }
    return out;
}

int ChannelDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16, 24})
        most = std::max(most, std::abs(int(Channel(a, shift)) - int(Channel(b, shift))));
    return most;
}

// An opaque picture with gradients, stripes and seeded noise.
TRkPtr<CDbImage> MakePicture(const IRect& rect, uint32_t seed, std::vector<uint32_t>* pixels = nullptr) {
    std::mt19937 random(seed);
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<uint32_t> data(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t r = uint32_t(x * 255 / std::max(1, width - 1));
            const uint32_t g = ((x / 7 + y / 5) % 2) ? 220u : 30u;
            const uint32_t b = uint32_t(random() % 256);
            data[size_t(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    TRkPtr<CDbImage> image = CDbImage::Create(rect, 0x00FFFFFF);
    image->WritePixels(rect, data.data(), uint32_t(width) * 4);
    if (pixels)
        *pixels = data;
    return image;
}

class ElementThumbnails : public ::testing::Test {
protected:
    void TearDown() override { UPrefs::SetLivePrefs(nullptr); }
};

// The layers-list size 32 of the embedded preferences on a 400 x 200
// canvas: a 32 x 16 thumbnail, the bitmap shrunk by the cubic kernel.
TEST_F(ElementThumbnails, BitmapIsTheCubicResamplingAtTheListSize) {
    std::vector<uint32_t> pixels;
    TRkPtr<CDbImage> bitmap = MakePicture({0, 0, 400, 200}, 11, &pixels);
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    const struct { int32_t size, width, height; } kSizes[] = {{32, 32, 16}, {48, 48, 24}, {100, 100, 50}};
    for (const auto& c : kSizes) {
        SCOPED_TRACE(c.size);
        CThumbnailSizeScope size(c.size);
        bitmap->InvalidateAll();
        TRkPtr<CDbImage> thumbnail = bitmap->GetThumbnail(database.Get(), 0, 0);
        ASSERT_TRUE(thumbnail);
        const IRect& bounds = thumbnail->GetPixelBounds();
        ASSERT_EQ(bounds.left, 0);
        ASSERT_EQ(bounds.top, 0);
        ASSERT_EQ(bounds.right, c.width);
        ASSERT_EQ(bounds.bottom, c.height);
        const std::vector<uint32_t> got = AllPixels(*thumbnail);
        const std::vector<uint32_t> model = ModelResample(pixels, 400, 200, c.width, c.height);
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, ChannelDistance(got[i], model[i]));
        // Weights in 1/1024 and 8-bit rows between the passes: a level or
        // two from the exact evaluation at most.
        EXPECT_LE(worst, 2);
        // And the bitmap's own cubic resampling, pixel for pixel.
        EXPECT_EQ(got, AllPixels(*bitmap->CreateResampled({0, 0, c.width, c.height}, 0x480)));
    }
}

TEST_F(ElementThumbnails, AtSize32TheListThumbnailIsTheFixedOne) {
    TRkPtr<CDbImage> bitmap = MakePicture({0, 0, 400, 200}, 3);
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    CThumbnailSizeScope size(32);
    TRkPtr<CDbImage> listed = bitmap->GetThumbnail(database.Get(), 0, 0);
    EXPECT_TRUE(bitmap->GetThumbnailEntry(0, true));
    EXPECT_FALSE(bitmap->GetThumbnailEntry(0, false));
    TRkPtr<CDbImage> fixed = bitmap->GetThumbnail32(database.Get(), 0, 0);
    EXPECT_EQ(AllPixels(*listed), AllPixels(*fixed));
    // At another size both are kept apart.
    size.Set(48);
    TRkPtr<CDbImage> larger = bitmap->GetThumbnail(database.Get(), 0, 0);
    EXPECT_EQ(larger->GetPixelBounds().right, 48);
    EXPECT_TRUE(bitmap->GetThumbnailEntry(0, false));
    EXPECT_EQ(bitmap->GetThumbnail32(database.Get(), 0, 0)->GetPixelBounds().right, 32);
}

// The canvas origin is the thumbnail's top-left, and the fixed size is 32
// whatever the preference says.
TEST_F(ElementThumbnails, ElementsLandWhereTheCanvasPutsThem) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({100, 50, 500, 250});
    TRkPtr<CSolidElement> element = CSolidElement::Create({300, 150, 500, 250}, 0xFF2040C0);
    TRkPtr<CDbImage> thumbnail = element->GetThumbnail32(database.Get(), 0, 0);
    ASSERT_TRUE(thumbnail);
    // Scale 0.08, origin (8, 4) in thumbnail pixels: the element covers
    // (16, 8) to (32, 16); a flat colour stays flat under the kernel.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool inside = x >= 16 && y >= 8;
            EXPECT_EQ(thumbnail->GetPixel(x, y), inside ? 0xFF2040C0u : 0x00FFFFFFu);
        }
}

// Over 1000 canvas units the rendering is sampled by nearest neighbour:
// thumbnail pixel (x, y) shows canvas pixel (floor(x / s), floor(y / s)).
TEST_F(ElementThumbnails, LargeRenderingsAreSampled) {
    const IRect rect = {0, 0, 2000, 1000};
    TRkPtr<CDbImage> bitmap = CDbImage::Create(rect, 0x00FFFFFF);
    std::vector<uint32_t> row(2000);
    for (int32_t y = 0; y < 1000; ++y) {
        for (int32_t x = 0; x < 2000; ++x)
            row[size_t(x)] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(x >> 8) << 8 | uint32_t(y & 0xFF);
        bitmap->WritePixels({0, y, 2000, y + 1}, row.data(), 2000 * 4);
    }
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 2000, 1000});
    TRkPtr<CDbImage> thumbnail = bitmap->GetThumbnail32(database.Get(), 0, 0);
    ASSERT_EQ(thumbnail->GetPixelBounds().bottom, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const int32_t sx = int32_t(std::floor(x / 0.016 + 1e-9)), sy = int32_t(std::floor(y / 0.016 + 1e-9));
            ASSERT_EQ(thumbnail->GetPixel(x, y), bitmap->GetPixel(sx, sy)) << x << "," << y;
        }
}

// A rendering whose scaled size would be huge (a tiny canvas, or bounds far
// beyond it) is only sampled over the thumbnail: bounded scratch, and the
// picture a sampling of the whole would give.
TEST_F(ElementThumbnails, HugeScaledRenderingsStayBounded) {
    TRkPtr<CDbImage> bitmap = CDbImage::Create({0, 0, 500, 500}, 0xFF00FF00);
    const uint32_t corner = 0xFF123456;
    bitmap->WritePixels({0, 0, 1, 1}, &corner, 4);
    // A 1 x 1 canvas: scale 32, so the 500 x 500 bitmap would be 16000 x
    // 16000 thumbnail pixels; the thumbnail sees canvas pixel (0, 0) only.
    TRkPtr<CDbDatabase> tiny = MakeCanvasDocument({0, 0, 1, 1});
    TRkPtr<CDbImage> thumbnail = bitmap->GetThumbnail32(tiny.Get(), 0, 0);
    ASSERT_TRUE(thumbnail);
    for (uint32_t pixel : AllPixels(*thumbnail))
        ASSERT_EQ(pixel, corner);
    // Far off the canvas: nothing shows.
    TRkPtr<CDbImage> away = CDbImage::Create({20000000, 0, 20000500, 400}, 0xFF00FF00);
    TRkPtr<CDbDatabase> small = MakeCanvasDocument({0, 0, 4, 2});
    for (uint32_t pixel : AllPixels(*away->GetThumbnail32(small.Get(), 0, 0)))
        ASSERT_EQ(pixel, 0x00FFFFFFu);
    // A canvas without area gives no thumbnail and no division by zero.
    TRkPtr<CDbDatabase> flat = MakeCanvasDocument({0, 0, 10, 10});
    flat->GetRoot()->SetCanvasRect({0, 0, 0, 0});
    EXPECT_FALSE(bitmap->GetThumbnail32(flat.Get(), 0, 0));
    EXPECT_FALSE(bitmap->GetThumbnailEntry(0, true));
}

TEST_F(ElementThumbnails, NothingRenderedGivesABlankThatIsNotKept) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    TRkPtr<CSolidElement> empty = CSolidElement::Create({5, 5, 5, 5}, 0xFF000000);
    TRkPtr<CDbImage> thumbnail = empty->GetThumbnail32(database.Get(), 0, 0);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->GetPixelBounds().right, 32);
    EXPECT_EQ(thumbnail->GetPixelBounds().bottom, 16);
    for (uint32_t pixel : AllPixels(*thumbnail))
        ASSERT_EQ(pixel, 0x00FFFFFFu);
    EXPECT_FALSE(empty->GetThumbnailEntry(0, true));
}

TEST_F(ElementThumbnails, BadRequestsAnswerNullAndChangeNothing) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 400, 200}, 0xFF808080);
    element->SetMask(CConstCoverage::Create(255, {0, 0, 10, 10}), CDbElement::kMaskActive, false);
    CThumbnailSizeScope size(48);
    element->GetThumbnail(database.Get(), 0, 0);
    element->GetThumbnail(database.Get(), 1, 0);
    element->GetThumbnail32(database.Get(), 0, 0);
    element->GetThumbnail32(database.Get(), 1, 0);
    TRkPtr<CThumbnailHolder> before[4] = {element->GetThumbnailEntry(0, false), element->GetThumbnailEntry(1, false),
                                          element->GetThumbnailEntry(0, true), element->GetThumbnailEntry(1, true)};
    for (const auto& holder : before)
        ASSERT_TRUE(holder);
    for (int32_t index : {2, -1, 7}) {
        EXPECT_FALSE(element->GetThumbnail(database.Get(), index, 5));
        EXPECT_FALSE(element->GetThumbnail32(database.Get(), index, 5));
    }
    EXPECT_FALSE(element->GetThumbnail(nullptr, 0, 0));
    EXPECT_FALSE(element->GetThumbnail32(nullptr, 1, 0));
    EXPECT_EQ(element->GetThumbnailEntry(0, false), before[0]);
    EXPECT_EQ(element->GetThumbnailEntry(1, false), before[1]);
    EXPECT_EQ(element->GetThumbnailEntry(0, true), before[2]);
    EXPECT_EQ(element->GetThumbnailEntry(1, true), before[3]);
    EXPECT_EQ(element->GetThumbnailKey(0), CDbElement::kAnyFrame);
    EXPECT_EQ(element->GetThumbnailKey(1), CDbElement::kAnyFrame);
    // Without a fit (the preference gone) the entry asked for goes.
    size.Remove();
    EXPECT_FALSE(element->GetThumbnail(database.Get(), 0, 0));
    EXPECT_FALSE(element->GetThumbnailEntry(0, false));
    EXPECT_EQ(element->GetThumbnailEntry(1, false), before[1]);
}

// An element drawn in a colour of the frame asked for.
class CFrameColouredElement final : public CSolidElement {
public:
    static TRkPtr<CFrameColouredElement> Create(const IRect& rect) {
        return RkAdopt(new (std::nothrow) CFrameColouredElement(rect));
    }
    void DrawInto(CDbImage& target, CProgressIndicator*, int32_t renderKey) override {
        drawKeys.push_back(renderKey);
        TRkPtr<CDbImage> solid = CDbImage::Create(rect, ColourOf(renderKey));
        UImageUtils::BlendImageNoMask(*solid, target, rect, 255, 1);
    }
    static uint32_t ColourOf(int32_t frame) { return 0xFF000000u | uint32_t(frame * 40 + 20) << 8; }

private:
    explicit CFrameColouredElement(const IRect& r) : CSolidElement(r, 0) {}
};

// What was built for one frame is kept for that frame, and for every frame
// when the element does not vary with the frame.
TEST_F(ElementThumbnails, KeptPerFrameOnlyWhenTheElementVaries) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    for (bool varies : {false, true}) {
        SCOPED_TRACE(varies);
        TRkPtr<CFrameColouredElement> element = CFrameColouredElement::Create({0, 0, 400, 200});
        element->variesWithFrame = varies;
        TRkPtr<CDbImage> first = element->GetThumbnail32(database.Get(), 0, 1);
        TRkPtr<CThumbnailHolder> built = element->GetThumbnailEntry(0, true);
        ASSERT_TRUE(built);
        EXPECT_EQ(element->GetThumbnailKey(0), varies ? 1 : CDbElement::kAnyFrame);
        EXPECT_EQ(first->GetPixel(3, 3), CFrameColouredElement::ColourOf(1));
        // The same frame again: the same holder.
        element->GetThumbnail32(database.Get(), 0, 1);
        EXPECT_EQ(element->GetThumbnailEntry(0, true), built);
        // Another frame.
        TRkPtr<CDbImage> second = element->GetThumbnail32(database.Get(), 0, 2);
        if (varies) {
            EXPECT_NE(element->GetThumbnailEntry(0, true), built);
            EXPECT_EQ(element->GetThumbnailKey(0), 2);
            // Frame 1's picture is never shown for frame 2.
            EXPECT_EQ(second->GetPixel(3, 3), CFrameColouredElement::ColourOf(2));
        } else {
            EXPECT_EQ(element->GetThumbnailEntry(0, true), built);
        }
    }
}

// A change of what a thumbnail was made from drops it: the next one shows
// the change.
TEST_F(ElementThumbnails, AStaleThumbnailIsNeverShown) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    TRkPtr<CDbImage> bitmap = CDbImage::Create({0, 0, 400, 200}, 0xFFFF0000);
    CThumbnailSizeScope size(48);
    ASSERT_EQ(bitmap->GetThumbnail(database.Get(), 0, 0)->GetPixel(10, 10), 0xFFFF0000u);
    ASSERT_EQ(bitmap->GetThumbnail32(database.Get(), 0, 0)->GetPixel(10, 10), 0xFFFF0000u);
    // Painting invalidates the bitmap.
    bitmap->FillRect({0, 0, 400, 200}, 0xFF0000FF, 1);
    EXPECT_FALSE(bitmap->GetThumbnailEntry(0, false));
    EXPECT_FALSE(bitmap->GetThumbnailEntry(0, true));
    EXPECT_EQ(bitmap->GetThumbnail(database.Get(), 0, 0)->GetPixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(bitmap->GetThumbnail32(database.Get(), 0, 0)->GetPixel(10, 10), 0xFF0000FFu);
    // Another fit (the canvas or the preferred size changed) rebuilds.
    size.Set(64);
    EXPECT_EQ(bitmap->GetThumbnail(database.Get(), 0, 0)->GetPixelBounds().right, 64);
    database->GetRoot()->SetCanvasRect({0, 0, 200, 200});
    TRkPtr<CDbImage> square = bitmap->GetThumbnail(database.Get(), 0, 0);
    EXPECT_EQ(square->GetPixelBounds().bottom, 64);
    EXPECT_EQ(square->GetPixel(63, 63), 0xFF0000FFu);
}

// A mask element whose coverage is one value over a fixed rectangle (or
// none at all).
class CRectCoverage final : public CDbElement {
public:
    static TRkPtr<CRectCoverage> Create(const IRect& rect, uint8_t value, bool none = false) {
        return RkAdopt(new (std::nothrow) CRectCoverage(rect, value, none));
    }
    TRkPtr<CDbMask> RenderCoverageMask(const FRect*, uint32_t mode, int32_t, const FRect*) override {
        modes.push_back(mode);
        return m_none ? nullptr : CDbMask::Create(m_rect, m_value);
    }
    std::vector<uint32_t> modes;

private:
    CRectCoverage(const IRect& rect, uint8_t value, bool none) : m_rect(rect), m_value(value), m_none(none) {}
    IRect m_rect;
    uint8_t m_value;
    bool m_none;
};

TEST_F(ElementThumbnails, MaskThumbnailShowsTheCoverage) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 400, 200}, 0xFF808080);
    EXPECT_FALSE(element->GetThumbnail32(database.Get(), 1, 0));
    EXPECT_FALSE(element->GetThumbnailEntry(1, true));

    TRkPtr<CRectCoverage> mask = CRectCoverage::Create({100, 50, 300, 150}, 200);
    element->SetMask(mask, CDbElement::kMaskActive, false);
    TRkPtr<CDbImage> thumbnail = element->GetThumbnail32(database.Get(), 1, 0);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(mask->modes.back(), uint32_t(CDbElement::kMaskActive));
    // Scale 0.08: the coverage covers (8, 4) to (24, 12).
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 12;
            ASSERT_EQ(thumbnail->GetPixel(x, y), inside ? 0xFFC8C8C8u : 0xFF000000u) << x << "," << y;
        }
    // Coverage outside the thumbnail: all black. No coverage: all white.
    element->SetMask(CRectCoverage::Create({5000, 5000, 6000, 6000}, 255), CDbElement::kMaskActive, true);
    for (uint32_t pixel : AllPixels(*element->GetThumbnail32(database.Get(), 1, 0)))
        ASSERT_EQ(pixel, 0xFF000000u);
    element->SetMask(CRectCoverage::Create({0, 0, 1, 1}, 255, true), CDbElement::kMaskActive, true);
    for (uint32_t pixel : AllPixels(*element->GetThumbnail32(database.Get(), 1, 0)))
        ASSERT_EQ(pixel, 0xFFFFFFFFu);
}

// Each invalidation bit drops its own pair of entries in both sizes.
TEST_F(ElementThumbnails, InvalidationDropsTheEntriesOfItsBit) {
    TRkPtr<CDbDatabase> database = MakeCanvasDocument({0, 0, 400, 200});
    CThumbnailSizeScope size(48);
    const struct { uint32_t flags; bool elementKept, maskKept; } kCases[] = {
        {0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        TRkPtr<CSolidElement> element = CSolidElement::Create({0, 0, 400, 200}, 0xFF808080);
        element->SetMask(CRectCoverage::Create({0, 0, 40, 40}, 99), CDbElement::kMaskActive, false);
        for (int32_t index : {0, 1}) {
            element->GetThumbnail(database.Get(), index, 0);
            element->GetThumbnail32(database.Get(), index, 0);
        }
        element->Invalidate(c.flags);
        EXPECT_EQ(bool(element->GetThumbnailEntry(0, false)), c.elementKept);
        EXPECT_EQ(bool(element->GetThumbnailEntry(0, true)), c.elementKept);
        EXPECT_EQ(bool(element->GetThumbnailEntry(1, false)), c.maskKept);
        EXPECT_EQ(bool(element->GetThumbnailEntry(1, true)), c.maskKept);
        EXPECT_EQ(element->GetRenderKey(), CDbElement::kAnyFrame);
    }
}

}  // namespace
