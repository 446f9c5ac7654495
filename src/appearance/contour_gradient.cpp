// The contour gradient of CFillColorCalculator: each pixel coloured by its
// distance from the shape's outline, t = 1 on the outline, t = 0 at half the
// shape's smaller side and deeper.
#include "appearance/fill_color_calculator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "appearance/gradient_lookup.h"
#include "document/bitmap/image.h"
#include "document/path/path.h"
#include "document/primitive/primitive_base.h"
#include "document/text/text.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "geometry/apu_path.h"
#include "geometry/path_engine.h"
#include "raster/mask.h"

namespace {

constexpr uint32_t kNoGradient = 0x00FFFFFF;
// A start handle nearer the centre than this on both axes is centred: the
// handle is stored in floats, so the default handle over bounds that floats
// cannot hold exactly misses the double centre by a rounding step.
constexpr float kCentredOffset = 1.0f / 1024.0f;

// The outline of the element the handles belong to, with every contour
// closed; null for any other owner.
TRkPtr<CApuPath> OutlineOf(IDbPathFillShape* handles, TRkPtr<CDbMask>& shapeMask) {
    if (auto* path = dynamic_cast<CDbPath*>(handles))
        return path->MakeApuPath(true);
    if (auto* shape = dynamic_cast<CDbPrimitiveBase*>(handles)) {
        const TRkPtr<CDbPath> generated = shape->CreatePathCopy();
        return generated ? generated->MakeApuPath(true) : nullptr;
    }
    auto* text = dynamic_cast<CDbText*>(handles);
    if (text == nullptr)
        return nullptr;
    // A text element is measured as its bounds rectangle, wholly covered.
    FRect bounds;
    text->GetBounds(0, bounds);
    if (UGeom::RectIsInverted(bounds))
        return nullptr;
    TRkPtr<CApuPath> outline = CApuPath::Create(UPathEngine::NewPath());
    EnginePath* path = outline->GetPath();
    UPathEngine::MoveTo(path, bounds.left, bounds.top);
    UPathEngine::LineTo(path, bounds.right, bounds.top);
    UPathEngine::LineTo(path, bounds.right, bounds.bottom);
    UPathEngine::LineTo(path, bounds.left, bounds.bottom);
    UPathEngine::LineTo(path, bounds.left, bounds.top);
    UPathEngine::ClosePath(path);
    FRect rounded = bounds;
    UGeom::RoundRectOut(rounded);
    const IRect area = {int32_t(std::clamp(double(rounded.left), -2147483648.0, 2147483647.0)),
                        int32_t(std::clamp(double(rounded.top), -2147483648.0, 2147483647.0)),
                        int32_t(std::clamp(double(rounded.right), -2147483648.0, 2147483647.0)),
                        int32_t(std::clamp(double(rounded.bottom), -2147483648.0, 2147483647.0))};
    shapeMask = CDbMask::Create(area, 255);
    return outline;
}

uint32_t* RowOf(uint32_t* pixels, int32_t rowBytes, int32_t row) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(pixels) + ptrdiff_t(row) * rowBytes);
}

// A zeroed block of count entries; EOutOfMem when it cannot be had.
template <typename T>
std::vector<T> ZeroedBlock(size_t count) {
    try {
        return std::vector<T>(count, T(0));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

// The mask's values over rect, 0 outside it (or everywhere without a mask).
std::vector<uint8_t> MaskValues(const CDbMask* mask, const IRect& rect) {
    const size_t width = size_t(int64_t(rect.right) - rect.left);
    std::vector<uint8_t> values = ZeroedBlock<uint8_t>(width * size_t(int64_t(rect.bottom) - rect.top));
    if (mask != nullptr && !values.empty())
        mask->GetValuesFilled(rect, values.data(), uint32_t(width), 0);
    return values;
}

bool Inside(const IRect& rect, int64_t x, int64_t y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

}  // namespace

void CFillColorCalculator::BuildContour(IDbPathFillShape* handles) {
    TRkPtr<CDbMask> shapeMask = m_shapeMask;
    TRkPtr<CApuPath> outline = OutlineOf(handles, shapeMask);
    if (!outline || outline->GetPath() == nullptr)
        return;
    FPoint minimum;
    FPoint maximum;
    UPathEngine::GetBounds(outline->GetPath(), minimum, maximum);
    if (!(minimum.x <= maximum.x && minimum.y <= maximum.y))
        return;
    CPathDistanceIndex distances(outline->GetPath());
    if (distances.IsEmpty())
        return;
    const double cx = (double(minimum.x) + maximum.x) / 2.0;
    const double cy = (double(minimum.y) + maximum.y) / 2.0;
    m_offsetX = float(cx - m_start.x);
    m_offsetY = float(cy - m_start.y);
    m_halfExtent = std::min(double(maximum.x) - minimum.x, double(maximum.y) - minimum.y) * 0.5;
    m_contourDistances = std::move(distances);
    m_contourPath = std::move(outline);
    m_shapeMask = std::move(shapeMask);
    RescaleContourRamps();
    if (!(std::fabs(m_offsetX) < kCentredOffset && std::fabs(m_offsetY) < kCentredOffset))
        BuildColourField();
}

// A handle longer than the half extent squeezes the ramp towards t = 1 (the
// outline), a shorter one stretches it from t = 0.
void CFillColorCalculator::RescaleContourRamps() {
    const double h = m_halfExtent;
    const double length = m_handleLength;
    if (h == 0.0 || length == 0.0 || h == length)
        return;
    const auto rescale = [&](CGradientRamps::CRamp& ramp) {
        const uint32_t count = std::min(ramp.count, CGradientRamps::kMaxStops);
        for (uint32_t i = 0; i < count; ++i) {
            float& p = ramp.stops[i].position;
            p = h < length ? float(double(p) * (h / length) + (1.0 - h / length)) : float(double(p) * (length / h));
        }
    };
    rescale(m_ramps.colour);
    rescale(m_ramps.opacity);
}

double CFillColorCalculator::ContourDepth(float distance) const {
    if (m_halfExtent == 0.0)
        return 0.0;
    const double v = double(distance) / m_halfExtent;
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

uint32_t CFillColorCalculator::ContourColour(double t) const {
    return m_gradient ? UGradient::ColorAt(m_ramps, t) : kNoGradient;
}

// Each shape pixel's colour is carried from the pixel towards the start
// handle by its depth, to the four whole positions around where it lands;
// shape pixels nothing landed on take the mean of their reached neighbours,
// and the few that still have none keep their own depth's colour.
void CFillColorCalculator::BuildColourField() {
    FRect bounds;
    FPoint minimum;
    FPoint maximum;
    UPathEngine::GetBounds(m_contourPath->GetPath(), minimum, maximum);
    bounds = {minimum.x, minimum.y, maximum.x, maximum.y};
    UGeom::NormalizeRect(bounds);
    UGeom::RoundRectOut(bounds);
    IRect field;
    UGeom::FloatRectToIntRect(field, bounds);
    // Only pixels the mask covers carry, fill or are read back, so the field
    // need not reach past the mask: a file's path may span far more than
    // memory holds.
    if (!m_shapeMask)
        return;
    const IRect& covered = m_shapeMask->GetBounds();
    field = {std::max(field.left, covered.left), std::max(field.top, covered.top),
             std::min(field.right, covered.right), std::min(field.bottom, covered.bottom)};
    if (field.right <= field.left || field.bottom <= field.top)
        return;
    const std::vector<uint8_t> shape = MaskValues(m_shapeMask.Get(), field);
    const int32_t width = field.right - field.left;
    std::vector<uint8_t> reached = ZeroedBlock<uint8_t>(shape.size());
    std::vector<uint32_t> colours = ZeroedBlock<uint32_t>(shape.size());
    const auto at = [&](int64_t x, int64_t y) { return size_t(y - field.top) * size_t(width) + size_t(x - field.left); };

    for (int32_t y = field.top; y < field.bottom; ++y) {
        float previous = -1.0f;
        for (int32_t x = field.left; x < field.right; ++x) {
            if (shape[at(x, y)] == 0) {
                previous = -1.0f;
                continue;
            }
            const float distance = previous >= 0.0f
                                       ? m_contourDistances.Distance(float(x), float(y), previous + 1.0f)
                                       : m_contourDistances.Distance(float(x), float(y));
            previous = distance;
            const double v = ContourDepth(distance);
            const uint32_t colour = ContourColour(1.0 - v);
            const float px = float(double(x) - double(m_offsetX) * v);
            const float py = float(double(y) - double(m_offsetY) * v);
            const double fx = std::floor(double(px));
            const double cxl = std::ceil(double(px));
            const double fy = std::floor(double(py));
            const double cyl = std::ceil(double(py));
            const double targets[4][2] = {{fx, fy}, {fx, cyl}, {cxl, cyl}, {cxl, fy}};
            for (const auto& target : targets) {
                if (!(target[0] >= field.left && target[0] < field.right && target[1] >= field.top &&
                      target[1] < field.bottom))
                    continue;
                const size_t index = at(int64_t(target[0]), int64_t(target[1]));
                colours[index] = colour;
                reached[index] = 1;
            }
        }
    }

    for (int32_t y = field.top; y < field.bottom; ++y) {
        for (int32_t x = field.left; x < field.right; ++x) {
            const size_t index = at(x, y);
            if (shape[index] == 0 || reached[index] != 0)
                continue;
            uint32_t sums[4] = {0, 0, 0, 0};
            uint32_t count = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || !Inside(field, int64_t(x) + dx, int64_t(y) + dy))
                        continue;
                    const size_t neighbour = at(int64_t(x) + dx, int64_t(y) + dy);
                    if (shape[neighbour] == 0 || reached[neighbour] == 0)
                        continue;
                    for (int channel = 0; channel < 4; ++channel)
                        sums[channel] += (colours[neighbour] >> (24 - 8 * channel)) & 0xFF;
                    ++count;
                }
            }
            if (count == 0)
                continue;
            uint32_t mean = 0;
            for (int channel = 0; channel < 4; ++channel)
                mean |= (sums[channel] / count) << (24 - 8 * channel);
            colours[index] = mean;
            reached[index] = 1;
        }
    }

    for (int32_t y = field.top; y < field.bottom; ++y) {
        for (int32_t x = field.left; x < field.right; ++x) {
            const size_t index = at(x, y);
            if (shape[index] != 0 && reached[index] == 0)
                colours[index] = ContourColour(1.0 - ContourDepth(m_contourDistances.Distance(float(x), float(y))));
        }
    }
    m_field = std::move(colours);
    m_fieldRect = field;
}

void CFillColorCalculator::CalculateContour(const IRect& rect, uint32_t* pixels, int32_t rowBytes) const {
    const uint32_t outline = ContourColour(1.0);
    const std::vector<uint8_t> mask =
        m_contourPath ? MaskValues(m_shapeMask.Get(), rect) : std::vector<uint8_t>();
    const size_t width = size_t(int64_t(rect.right) - rect.left);
    const bool centred = std::fabs(m_offsetX) < kCentredOffset && std::fabs(m_offsetY) < kCentredOffset;
    const size_t fieldWidth = size_t(int64_t(m_fieldRect.right) - m_fieldRect.left);
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = RowOf(pixels, rowBytes, y - rect.top);
        float previous = -1.0f;
        for (int32_t x = rect.left; x < rect.right; ++x) {
            uint32_t& pixel = row[x - rect.left];
            const size_t index = size_t(y - rect.top) * width + size_t(x - rect.left);
            if (mask.empty() || mask[index] == 0) {
                pixel = outline;
                previous = -1.0f;
            } else if (centred) {
                const float distance = previous >= 0.0f
                                           ? m_contourDistances.Distance(float(x), float(y), previous + 1.0f)
                                           : m_contourDistances.Distance(float(x), float(y));
                previous = distance;
                pixel = ContourColour(1.0 - ContourDepth(distance));
            } else if (Inside(m_fieldRect, x, y)) {
                pixel = m_field[size_t(y - m_fieldRect.top) * fieldWidth + size_t(x - m_fieldRect.left)];
            } else {
                pixel = outline;
            }
        }
    }
}
