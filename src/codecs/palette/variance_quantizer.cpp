#include "codecs/palette/variance_quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "framework/core/errors.h"

namespace {

constexpr int32_t kMaxColors = 256;
constexpr int32_t kMaxBits = 8;

// One box of colour space: [low, high) on each channel. freq[c][i] counts the
// pixels of the box whose channel c has level i.
struct Box {
    double variance;
    float mean[3];
    uint32_t weight;
    uint32_t freq[3][256];
    int32_t low[3];
    int32_t high[3];
};

struct QuantizerState {
    std::unique_ptr<uint32_t[]> histogram;
    std::unique_ptr<Box[]> boxes;
    int32_t bits = 0;
    int32_t levels = 0;
    int32_t wanted = 0;
    uint64_t pixelTotal = 0;
};

QuantizerState& State() noexcept {
    static QuantizerState state;
    return state;
}

uint32_t CellIndex(const QuantizerState& state, int32_t red, int32_t green, int32_t blue) noexcept {
    return uint32_t(red) << (2 * state.bits) | uint32_t(green) << state.bits | uint32_t(blue);
}

// s1 = sum i f(i), s2 = sum i^2 f(i) per channel; the mean is s1 / weight
// (stored in single precision) and the variance sums s2 - mean^2 weight over
// the channels, divided by the pixel total.
void MeasureBox(const QuantizerState& state, Box& box) noexcept {
    if (box.weight == 0) {
        box.variance = 0.0;
        return;
    }
    double variance = 0.0;
    for (int c = 0; c < 3; ++c) {
        double s1 = 0.0;
        double s2 = 0.0;
        for (int32_t i = box.low[c]; i < box.high[c]; ++i) {
            s1 += double(i) * box.freq[c][i];
            s2 += double(i) * i * box.freq[c][i];
        }
        const double mean = s1 / box.weight;
        box.mean[c] = float(mean);
        variance += s2 - mean * mean * box.weight;
    }
    box.variance = variance / double(state.pixelTotal);
}

// Rebuilds both halves' projected frequencies from the histogram cells of
// the first half; the second half keeps the rest.
void RedistributeCounts(const QuantizerState& state, Box& first, Box& second) noexcept {
    for (int c = 0; c < 3; ++c)
        std::fill(first.freq[c] + first.low[c], first.freq[c] + first.high[c], 0u);
    for (int32_t red = first.low[0]; red < first.high[0]; ++red)
        for (int32_t green = first.low[1]; green < first.high[1]; ++green)
            for (int32_t blue = first.low[2]; blue < first.high[2]; ++blue) {
                const uint32_t count = state.histogram[CellIndex(state, red, green, blue)];
                if (count == 0)
                    continue;
                first.freq[0][red] += count;
                first.freq[1][green] += count;
                first.freq[2][blue] += count;
                second.freq[0][red] -= count;
                second.freq[1][green] -= count;
                second.freq[2][blue] -= count;
            }
}

// The cut of channel c that maximises d^2 cum / (weight - cum), d the box
// mean less the running mean, searched between the midpoints of the mean and
// each bound. False when the channel spans one level.
bool BestSplitOnAxis(const QuantizerState& state, const Box& box, int c, Box& first, Box& second) noexcept {
    if (box.high[c] == box.low[c] + 1)
        return false;
    const int32_t lo = int32_t((box.low[c] + box.mean[c]) / 2);
    const int32_t hi = int32_t((box.high[c] + box.mean[c]) / 2);
    uint64_t cumulative = 0;
    for (int32_t i = box.low[c]; i < lo; ++i)
        cumulative += box.freq[c][i];
    double runningMean = 0.0;
    double best = -1.0;
    int32_t cut = lo;
    uint64_t cutWeight = box.weight;
    for (int32_t i = lo; i <= hi && i < state.levels; ++i) {
        cumulative += box.freq[c][i];
        if (cumulative >= box.weight)
            break;
        runningMean += double(i) * box.freq[c][i] / box.weight;
        const double d = box.mean[c] - runningMean;
        const double score = d * d * double(cumulative) / double(box.weight - cumulative);
        if (score > best) {
            best = score;
            cut = i;
            cutWeight = cumulative;
        }
    }
    std::memcpy(&first, &box, sizeof(Box));
    std::memcpy(&second, &box, sizeof(Box));
    first.weight = uint32_t(cutWeight);
    second.weight = box.weight - uint32_t(cutWeight);
    const int32_t split = std::clamp(cut + 1, box.low[c], box.high[c]);
    first.high[c] = split;
    second.low[c] = split;
    RedistributeCounts(state, first, second);
    MeasureBox(state, first);
    MeasureBox(state, second);
    return true;
}

// Splits the box on the channel whose halves have the least summed variance
// (ties to red, then green); the second half becomes `added`.
bool SplitBox(const QuantizerState& state, Box& box, Box& added) {
    if (box.variance == 0.0 || box.weight == 0)
        return false;
    // Two pairs of halves: the best split so far and the one being tried.
    std::unique_ptr<Box[]> trial(new Box[4]);
    Box* best = &trial[0];
    Box* scratch = &trial[2];
    double bestScore = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int c = 0; c < 3; ++c) {
        if (!BestSplitOnAxis(state, box, c, scratch[0], scratch[1]))
            continue;
        const double score = scratch[0].variance + scratch[1].variance;
        if (!found || score < bestScore) {
            bestScore = score;
            found = true;
            std::swap(best, scratch);
        }
    }
    if (!found)
        return false;
    std::memcpy(&box, &best[0], sizeof(Box));
    std::memcpy(&added, &best[1], sizeof(Box));
    return true;
}

// The box of largest variance, the first of equals.
int32_t PickBoxToSplit(const QuantizerState& state, int32_t boxCount) noexcept {
    double largest = -1.0;
    int32_t picked = 0;
    for (int32_t i = 0; i < boxCount; ++i)
        if (state.boxes[i].variance > largest) {
            largest = state.boxes[i].variance;
            picked = i;
        }
    return picked;
}

int32_t SplitAll(QuantizerState& state) {
    Box& whole = state.boxes[0];
    for (int c = 0; c < 3; ++c) {
        whole.low[c] = 0;
        whole.high[c] = state.levels;
    }
    whole.weight = uint32_t(state.pixelTotal);
    MeasureBox(state, whole);
    int32_t boxCount = 1;
    while (boxCount < state.wanted) {
        const int32_t picked = PickBoxToSplit(state, boxCount);
        if (!SplitBox(state, state.boxes[picked], state.boxes[boxCount]))
            break;
        ++boxCount;
    }
    return boxCount;
}

void CheckValues(const uint8_t* values, uint32_t count, int32_t levels) {
    uint8_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, values[i]);
    if (count != 0 && largest >= levels)
        throw EBadParam();
}

void AccumulatePixels(QuantizerState& state, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                      uint32_t count, uint32_t flags) {
    const int shift = flags & UVarianceQuantizer::kFlagShiftValues ? 8 - state.bits : 0;
    if (shift == 0) {
        CheckValues(red, count, state.levels);
        CheckValues(green, count, state.levels);
        CheckValues(blue, count, state.levels);
    }
    // The histogram holds 32-bit counters; the weight of the whole must fit.
    if (state.pixelTotal + count > UINT32_MAX)
        throw EBadParam();
    state.pixelTotal += count;
    Box& whole = state.boxes[0];
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t r = red[i] >> shift;
        const int32_t g = green[i] >> shift;
        const int32_t b = blue[i] >> shift;
        ++whole.freq[0][r];
        ++whole.freq[1][g];
        ++whole.freq[2][b];
        ++state.histogram[CellIndex(state, r, g, b)];
    }
}

void Allocate(QuantizerState& state, int32_t wanted, int32_t bits) {
    UVarianceQuantizer::Release();
    state.bits = bits;
    state.levels = 1 << bits;
    state.wanted = wanted;
    state.pixelTotal = 0;
    try {
        const size_t cells = size_t(1) << (3 * bits);
        state.histogram.reset(new uint32_t[cells]());
        state.boxes.reset(new Box[size_t(wanted)]());
    } catch (const std::bad_alloc&) {
        UVarianceQuantizer::Release();
        ThrowOutOfMemory();
    }
}

// colour = trunc(mean x (255 / (levels - 1)) + 0.5), every step in single
// precision as stored palettes were made.
uint8_t MapLevel(float mean, int32_t levels) noexcept {
    const float factor = 255.0f / float(levels - 1);
    const float product = mean * factor;
    const float rounded = product + 0.5f;
    return uint8_t(std::clamp(int32_t(rounded), 0, 255));
}

}  // namespace

namespace UVarianceQuantizer {

int32_t Run(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint32_t pixelCount,
            ColorMap& colorMap, int32_t wantedColors, int32_t bits, uint32_t flags, int32_t mode) {
    QuantizerState& state = State();
    if (mode < kModeWhole || mode > kModeFinish)
        throw EBadParam();
    if (pixelCount != 0 && (!red || !green || !blue))
        throw EBadParam();
    if (mode == kModeWhole || mode == kModeStart) {
        if (bits < 1 || bits > kMaxBits)
            throw EBadParam();
        Allocate(state, std::clamp(wantedColors, 1, kMaxColors), bits);
    } else if (!state.histogram) {
        throw EBadParam();
    }
    try {
        if (mode != kModeFinish)
            AccumulatePixels(state, red, green, blue, pixelCount, flags);
        if (mode == kModeStart || mode == kModeAdd)
            return 0;
        const int32_t boxCount = SplitAll(state);
        for (int32_t i = 0; i < boxCount; ++i)
            for (int c = 0; c < 3; ++c)
                colorMap[c][i] = MapLevel(state.boxes[i].mean[c], state.levels);
        Release();
        return boxCount;
    } catch (const std::bad_alloc&) {
        Release();
        ThrowOutOfMemory();
    } catch (...) {
        Release();
        throw;
    }
}

void AddRepeated(uint8_t red, uint8_t green, uint8_t blue, uint32_t times) {
    QuantizerState& state = State();
    if (!state.histogram || red >= state.levels || green >= state.levels || blue >= state.levels)
        throw EBadParam();
    if (state.pixelTotal + times > UINT32_MAX)
        throw EBadParam();
    state.pixelTotal += times;
    Box& whole = state.boxes[0];
    whole.freq[0][red] += times;
    whole.freq[1][green] += times;
    whole.freq[2][blue] += times;
    state.histogram[CellIndex(state, red, green, blue)] += times;
}

void Release() noexcept {
    QuantizerState& state = State();
    state.histogram.reset();
    state.boxes.reset();
    state.pixelTotal = 0;
}

}  // namespace UVarianceQuantizer
