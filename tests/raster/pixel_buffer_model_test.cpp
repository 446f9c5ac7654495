// Differential test: random operations on a few handles of tiled pixel
// buffers, checked after every step against flat arrays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "raster/pixel_buffer.h"

namespace {

// The flat reference for one buffer handle. Coordinates are absolute and unchecked: with bounds
// starting at (10, 20) and a width of 5, At(12, 21) reads index 1 * 5 + 2 = 7. Since the index is
// relative to bounds, moving bounds alone moves the whole picture.
struct Model {
    IRect bounds;
    std::vector<uint32_t> pixels;  // row-major over bounds

    int32_t Width() const { return bounds.right - bounds.left; }
    uint32_t& At(int32_t x, int32_t y) {
        return pixels[size_t(y - bounds.top) * size_t(Width()) + size_t(x - bounds.left)];
    }
};

// Compares every delivered run with the model, uniform runs included, and
// checks the runs tile the visited rectangle exactly once.
class CModelChecker : public TPixelReader {
public:
    explicit CModelChecker(Model& model) : m_model(model) {}
    bool Process(const IRect& run, const uint32_t* first, uint32_t rowBytes, bool uniform,
                 uint32_t value) override {
        // A uniform run has no pixels to point at, so an address or a row length beside it counts
        // as a fault.
        if (uniform && (first != nullptr || rowBytes != 0))
            ++faults;
        const size_t width = size_t(run.right - run.left);
        for (int32_t y = run.top; y < run.bottom; ++y) {
            // One pointer serves the whole row because the model is row-major; this relies on the
            // run lying inside the model's bounds.
            const uint32_t* want = &m_model.At(run.left, y);
            if (uniform) {
                // Here faults grows per pixel, while the memcmp branch adds one per row, so only
                // zero against non-zero carries meaning.
                faults += uint64_t(std::count_if(want, want + width,
                                                 [value](uint32_t p) { return p != value; }));
            } else if (std::memcmp(UPixels::RowAt(first, rowBytes, y - run.top), want, width * 4) != 0) {
                ++faults;
            }
            covered += width;
        }
        return true;
    }
    uint64_t faults = 0;
    uint64_t covered = 0;

private:
    Model& m_model;
};

// XORs every pixel of its runs with a key, on the buffer and the model alike.
class CXorWriter : public TPixelWriter {
public:
    CXorWriter(Model& model, uint32_t key) : m_model(model), m_key(key) {}
    // XOR needs the old value, so a run handed over with anything but the buffer's present pixels
    // shows up in the next comparison. The model changes only where a run arrives, which keeps the
    // clipped parts of a rectangle out of both.
    bool Process(const IRect& run, uint32_t* first, uint32_t rowBytes) override {
        for (int32_t y = run.top; y < run.bottom; ++y)
            for (int32_t x = run.left; x < run.right; ++x) {
                *UPixels::ElementAt(first, rowBytes, x - run.left, y - run.top) ^= m_key;
                m_model.At(x, y) ^= m_key;
            }
        return true;
    }

private:
    Model& m_model;
    uint32_t m_key;
};

// Draws everything from one seeded engine, so a failing round can be repeated. Adding or removing
// a draw shifts all the later ones and gives a different sequence of operations.
class CRandomOps {
public:
    explicit CRandomOps(uint32_t seed) : m_random(seed) {}

    // Needs low <= high, which the standard distribution demands; callers arrange their ranges for
    // it.
    int32_t Between(int32_t low, int32_t high) {  // inclusive
        return std::uniform_int_distribution<int32_t>(low, high)(m_random);
    }
    uint32_t Colour() {
        // Few distinct colours, so fills often repeat a tile's own value.
        static constexpr uint32_t kColours[] = {0x00FFFFFF, 0xFF000000, 0x80808080, 0x12345678};
        // One draw in four on average takes an arbitrary 32-bit value, the others one of the four
        // listed.
        return Between(0, 3) == 0 ? m_random() : kColours[Between(0, 3)];
    }
    // A non-empty rectangle inside bounds; a third of the time snapped to the
    // tile grid so that whole tiles are covered.
    IRect Inside(const IRect& bounds, uint32_t tileWidth, uint32_t tileHeight) {
        // Bounds must not be empty: with no columns the draw below would run from 0 to -1.
        const int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
        if (Between(0, 2) == 0) {
            // Rounds up so that a cut tile at the far edge counts: width 1200 with tiles of 500
            // gives (1200 + 499) / 500 = 3.
            const int32_t columns = (width + int32_t(tileWidth) - 1) / int32_t(tileWidth);
            const int32_t rows = (height + int32_t(tileHeight) - 1) / int32_t(tileHeight);
            // c1 and r1 are exclusive ends and start one past c0 and r0, so at least one tile is
            // chosen.
            const int32_t c0 = Between(0, columns - 1), c1 = Between(c0 + 1, columns);
            const int32_t r0 = Between(0, rows - 1), r1 = Between(r0 + 1, rows);
            // The far edges are cut to the bounds: with width 1200, column 2 of 500-pixel tiles
            // runs from 1000 to 1200, not 1500.
            return {bounds.left + c0 * int32_t(tileWidth), bounds.top + r0 * int32_t(tileHeight),
                    std::min(bounds.right, bounds.left + c1 * int32_t(tileWidth)),
                    std::min(bounds.bottom, bounds.top + r1 * int32_t(tileHeight))};
        }
        // About half the time a side is limited to 40 pixels, so small rectangles are common in
        // large buffers. The outer min keeps w within width, and the draw of left below then never
        // gets a negative upper end.
        const int32_t w = Between(1, std::min(width, Between(0, 1) ? 40 : width));
        const int32_t h = Between(1, std::min(height, Between(0, 1) ? 40 : height));
        const int32_t left = bounds.left + Between(0, width - w);
        const int32_t top = bounds.top + Between(0, height - h);
        return {left, top, left + w, top + h};
    }

private:
    std::mt19937 m_random;
};

// Does not clip, so rect must lie inside the model's bounds, as those from Inside do.
void FillModel(Model& model, const IRect& rect, uint32_t colour) {
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            model.At(x, y) = colour;
}

::testing::AssertionResult Matches(const CPixelBuffer& buffer, Model& model) {
    // Bounds come first because the checker indexes the model with the buffer's coordinates;
    // differing bounds would send it outside the vector.
    const IRect b = buffer.GetBounds();
    if (b.left != model.bounds.left || b.top != model.bounds.top || b.right != model.bounds.right ||
        b.bottom != model.bounds.bottom)
        return ::testing::AssertionFailure() << "bounds differ";
    CModelChecker checker(model);
    // Asks for three pixels more on each side, so the walk has to clip; runs reaching past the
    // bounds would not add up to the area checked below.
    buffer.VisitPixels({b.left - 3, b.top - 3, b.right + 3, b.bottom + 3}, checker);
    if (checker.faults != 0)
        return ::testing::AssertionFailure() << checker.faults << " pixels differ";
    if (checker.covered != uint64_t(b.right - b.left) * uint64_t(b.bottom - b.top))
        return ::testing::AssertionFailure() << "runs cover " << checker.covered << " pixels";
    for (int32_t row = 0; row < buffer.GetTileRows(); ++row)
        for (int32_t column = 0; column < buffer.GetTileColumns(); ++column) {
            const CPixelBufferTile& tile = buffer.GetTile(column, row);
            // A solid tile keeps its colour and no storage; any other holds pixelCount pixels.
            const size_t want = tile.IsSolid() ? 0 : tile.pixelCount;
            if (tile.storage.Size() != want)
                return ::testing::AssertionFailure() << "tile storage breaks the solid invariant";
        }
    return ::testing::AssertionSuccess();
}

// Applies each random step to a buffer and to its model, then compares all the handles, not just
// the one changed. A write that leaks through shared storage into another handle is caught at the
// step that caused it.
TEST(PixelBufferModel, RandomOperationsOnSharedHandlesMatchFlatArrays) {
    constexpr int kRounds = 36;
    constexpr int kStepsPerRound = 70;
    constexpr int kHandles = 3;
    CRandomOps random(20240611);
    for (int round = 0; round < kRounds; ++round) {
        const bool wide = round % 2 == 0;
        // Wide rounds exceed 500 pixels and so have several tile columns; narrow ones have a
        // single column whose tiles can be taller than 500 rows.
        const int32_t width = wide ? random.Between(501, 1200) : random.Between(1, 500);
        const int32_t height = wide ? random.Between(1, 900) : random.Between(400, 900);
        const int32_t left = random.Between(-2000, 2000), top = random.Between(-2000, 2000);
        const IRect bounds = {left, top, left + width, top + height};
        const uint32_t colour = random.Colour();

        // The handles start as copies of one buffer, so the first writes already have to separate
        // them.
        std::vector<CPixelBuffer> buffers(kHandles, CPixelBuffer(bounds, colour));
        std::vector<Model> models(kHandles, Model{bounds, std::vector<uint32_t>(size_t(width) * height, colour)});
        for (int step = 0; step < kStepsPerRound; ++step) {
            const int i = random.Between(0, kHandles - 1), j = random.Between(0, kHandles - 1);
            CPixelBuffer& buffer = buffers[size_t(i)];
            Model& model = models[size_t(i)];
            const uint32_t tw = buffer.GetTileWidth(), th = buffer.GetTileHeight();
            const int op = random.Between(0, 7);
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " op " << op);
            switch (op) {
            case 0:
            case 1: {
                const IRect rect = random.Inside(model.bounds, tw, th);
                const uint32_t fill = random.Colour();
                buffer.FillRect(rect, fill);
                FillModel(model, rect, fill);
                break;
            }
            case 2: {
                const IRect rect = random.Inside(model.bounds, tw, th);
                const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
                // Up to three spare pixels per row make the block's row length differ from the
                // rectangle's width.
                const int32_t rowPixels = w + random.Between(0, 3);
                std::vector<uint32_t> block(size_t(rowPixels) * h);
                for (uint32_t& p : block)
                    p = random.Colour();
                buffer.SetPixels(rect, block.data(), uint32_t(rowPixels) * 4);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        model.At(rect.left + x, rect.top + y) = block[size_t(y) * rowPixels + x];
                break;
            }
            case 3: {
                // May reach outside: the walk clips.
                IRect rect = random.Inside(model.bounds, tw, th);
                rect.left -= random.Between(0, 5);
                rect.bottom += random.Between(0, 5);
                // The set low bit keeps the key from being zero, so each visited pixel really
                // changes.
                CXorWriter writer(model, random.Colour() | 1);
                buffer.ModifyPixels(rect, writer);
                break;
            }
            case 4: {
                // From another handle, or from itself with overlap.
                const IRect to = random.Inside(model.bounds, tw, th);
                const Model& from = models[size_t(j)];
                const int32_t w = to.right - to.left, h = to.bottom - to.top;
                if (w > from.bounds.right - from.bounds.left || h > from.bounds.bottom - from.bounds.top)
                    break;
                // The upper ends let the source lie anywhere inside its bounds: 1000 pixels wide
                // with w = 400 gives offsets from 0 to 600.
                const int32_t sx = from.bounds.left + random.Between(0, from.bounds.right - from.bounds.left - w);
                const int32_t sy = from.bounds.top + random.Between(0, from.bounds.bottom - from.bounds.top - h);
                buffer.CopyToBuffer(buffers[size_t(j)], {sx, sy, sx + w, sy + h}, to);
                // With i == j, model and models[j] are one object, and the loop would otherwise
                // read pixels it has just written.
                Model source = models[size_t(j)];  // read as before the copy
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        model.At(to.left + x, to.top + y) = source.At(sx + x, sy + y);
                break;
            }
            case 5:
                // j may equal i, so this covers self-assignment too; the model's vector is copied
                // in full and shares nothing.
                buffer = buffers[size_t(j)];
                model = models[size_t(j)];
                break;
            case 6:
                // The model stays as it is: separating a handle must not change a pixel.
                buffer.MakeUnique();
                break;
            case 7: {
                // Seventy steps of at most 600 move a buffer by at most 42000, so the coordinates
                // stay far from the int32_t limits.
                const int32_t dx = random.Between(-600, 600), dy = random.Between(-600, 600);
                buffer.Offset(dx, dy);
                model.bounds = {model.bounds.left + dx, model.bounds.top + dy, model.bounds.right + dx,
                                model.bounds.bottom + dy};
                break;
            }
            }
            for (int k = 0; k < kHandles; ++k)
                ASSERT_TRUE(Matches(buffers[size_t(k)], models[size_t(k)])) << "handle " << k;
        }
    }
}

}  // namespace
