#include "raster/red_eye.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "framework/core/alloc_guard.h"

namespace {

enum : uint8_t { kUntouched = 0, kRing = 1, kEdge = 2, kInterior = 3 };

struct CPoint {
    int32_t x, y;
};

// The eight neighbours, in the order the regions grow.
constexpr CPoint kDirections[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

std::optional<int32_t> CandidateScore(uint32_t pixel) {
    const double r = ((pixel >> 16) & 0xFF) / 255.0, g = ((pixel >> 8) & 0xFF) / 255.0, b = (pixel & 0xFF) / 255.0;
    const double value = std::max({r, g, b}), least = std::min({r, g, b});
    if (value == 0)
        return std::nullopt;
    const double saturation = (value - least) / value;
    if (saturation == 0)
        return std::nullopt;
    const double range = value - least;
    double hue = r == value ? (g - b) / range : g == value ? (b - r) / range + 2 : (r - g) / range + 4;
    hue *= 60;
    if (hue < 0)
        hue += 360;
    while (hue < 250)
        hue += 360;
    if (hue < 260 || hue > 400 || saturation < 0.4 || saturation > 1.0 || value < 0.3 || value > 1.0)
        return std::nullopt;
    return int32_t(std::trunc(2 * (50 - std::abs(360 - hue) + 100 * saturation) + 100 * b));
}

class CRedEyeRegions {
public:
    CRedEyeRegions(int32_t width, int32_t height)
        : m_width(width), m_height(height), m_count(size_t(width) * size_t(height)) {
        m_scores.assign(m_count, 0);
        m_visited.assign(m_count, 0);
        m_states.assign(m_count, kUntouched);
        m_region.assign(m_count, kUntouched);
    }

    // Scores every pixel; false when none is a candidate.
    bool Score(const uint32_t* pixels) {
        int64_t sum = 0, candidates = 0;
        int32_t maximum = 0;
        for (size_t i = 0; i < m_count; ++i) {
            const std::optional<int32_t> candidate = CandidateScore(pixels[i]);
            if (!candidate)
                continue;
            const int32_t score = *candidate;
            m_scores[i] = score;
            sum += score;
            ++candidates;
            maximum = std::max(maximum, score);
        }
        if (candidates == 0)
            return false;
        const int64_t mean = sum / candidates;
        m_seedThreshold = int64_t(std::trunc(double(mean) + double(maximum - mean) * 0.5));
        m_growthThreshold = mean;
        return true;
    }

    void GrowAll() {
        for (size_t i = 0; i < m_count; ++i)
            if (m_visited[i] == 0 && m_scores[i] >= m_seedThreshold)
                Grow(i);
    }

    uint8_t State(size_t i) const { return m_states[i]; }

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(m_width) + size_t(x); }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    // The bounding box of a region grown by one pixel is where its edge and
    // ring are marked: every pixel of the box outside the region touching
    // the region becomes ring, the region pixels it touches edge. Only the
    // region's own pixels and their neighbours can change, and the order
    // does not matter (region pixels stay at 2 or more, others below 2), so
    // the walk goes over the members instead of the box: a long thin region
    // costs its length, not its box. The map is cleared the same way.
    void Grow(size_t seed) {
        const CPoint start = {int32_t(seed % size_t(m_width)), int32_t(seed / size_t(m_width))};
        m_region[seed] = kInterior;
        m_visited[seed] = 1;
        m_members.assign(1, start);
        m_frontier.assign(1, start);
        while (!m_frontier.empty()) {
            m_next.clear();
            for (const CPoint& p : m_frontier)
                for (const CPoint& d : kDirections) {
                    const CPoint n = {p.x + d.x, p.y + d.y};
                    if (!Inside(n.x, n.y))
                        continue;
                    const size_t i = Index(n.x, n.y);
                    if (m_scores[i] >= m_growthThreshold && m_visited[i] == 0 && m_states[i] == kUntouched) {
                        m_region[i] = kInterior;
                        m_next.push_back(n);
                    }
                    m_visited[i] = 1;
                }
            m_frontier.swap(m_next);
            m_members.insert(m_members.end(), m_frontier.begin(), m_frontier.end());
        }
        for (const CPoint& m : m_members)
            for (const CPoint& d : kDirections)
                if (Inside(m.x + d.x, m.y + d.y) && m_region[Index(m.x + d.x, m.y + d.y)] < kEdge) {
                    m_region[Index(m.x + d.x, m.y + d.y)] = kRing;
                    m_region[Index(m.x, m.y)] = kEdge;
                }
        // Into the states, and the map cleared for the next region.
        for (const CPoint& m : m_members) {
            CopyAndClear(m.x, m.y);
            for (const CPoint& d : kDirections)
                if (Inside(m.x + d.x, m.y + d.y))
                    CopyAndClear(m.x + d.x, m.y + d.y);
        }
    }

    void CopyAndClear(int32_t x, int32_t y) {
        const size_t i = Index(x, y);
        if (m_region[i] != kUntouched)
            m_states[i] = m_region[i];
        m_region[i] = kUntouched;
    }

    int32_t m_width, m_height;
    size_t m_count;
    std::vector<int32_t> m_scores;
    std::vector<uint8_t> m_visited, m_states, m_region;
    // Growable: a branching region's breadth-first frontier can exceed any
    // bound by its perimeter.
    std::vector<CPoint> m_frontier, m_next, m_members;
    int64_t m_seedThreshold = 0, m_growthThreshold = 0;
};

uint32_t Recoloured(uint32_t pixel, uint8_t state) {
    const double green = ((pixel >> 8) & 0xFF) / 255.0, blue = (pixel & 0xFF) / 255.0;
    const double grey = std::min((green + blue) * 0.5 * 1.25, 1.0) * 255;
    uint32_t result = pixel & 0xFF000000u;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double c = (pixel >> shift) & 0xFF;
        const double value = state == kInterior ? grey : state == kEdge ? (c + 3 * grey) * 0.25 : (c + grey) * 0.5;
        result |= uint32_t(std::trunc(value)) << shift;
    }
    return result;
}

}  // namespace

int32_t RedEyeScore(uint32_t pixel) { return CandidateScore(pixel).value_or(0); }

void CorrectRedEye(uint32_t* pixels, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return;
    UAlloc::TranslateBadAlloc([&] {
        CRedEyeRegions regions(width, height);
        if (!regions.Score(pixels))
            return;
        regions.GrowAll();
        const size_t count = size_t(width) * size_t(height);
        for (size_t i = 0; i < count; ++i)
            if (regions.State(i) != kUntouched)
                pixels[i] = Recoloured(pixels[i], regions.State(i));
    });
}
