#include "raster/blend_processors.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "raster/compositing_tables.h"
#include "raster/mask.h"
#include "raster/mixed_tiles.h"
#include "raster/pixel_adapters.h"

namespace {

// The destination's tile corners sit at x = 480, 980 and y = 507, the
// source's at x = 200, 700 and y = 498: runs are cut by both grids, and
// solid source tiles arrive as uniform runs, which a flat block never gives.
constexpr IRect kDestinationBounds{-20, 7, 1020, 520};
constexpr IRect kSourceBounds{-300, -2, 900, 560};
constexpr IRect kMaskBounds{150, 300, 1000, 600};

class BlendOverMixedTiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UCompositing::InitTables(); }

    void SetUp() override {
        m_source = MakeMixedTiles(kSourceBounds, 11);
        m_destination = MakeMixedTiles(kDestinationBounds, 12);
        ASSERT_EQ(m_destination.buffer.GetTileColumns(), 3);
        ASSERT_EQ(m_destination.buffer.GetTileRows(), 2);
        std::mt19937 rng(13);
        m_maskValues.resize(size_t(kMaskBounds.right - kMaskBounds.left) * size_t(kMaskBounds.bottom - kMaskBounds.top));
        for (uint8_t& v : m_maskValues)
            v = (rng() % 3 == 0) ? 255 : uint8_t(rng());
        m_mask = CDbMask::Create(kMaskBounds, 0);
        m_mask->SetValues(kMaskBounds, m_maskValues.data(), uint32_t(kMaskBounds.right - kMaskBounds.left));
        m_rects = RectsAcrossTileCorners(m_destination.buffer, 3, 14);
        for (const IRect& r : RectsAcrossTileCorners(m_source.buffer, 2, 15))
            m_rects.push_back(r);
        m_rects.push_back(IRect{-400, -100, 1200, 700});
    }

    // Runs makeOp() over rect twice: buffer to buffer and flat block to flat
    // block, each on fresh copies, and expects the same destination pixels.
    template <class MakeOp>
    void ExpectSameAsFlat(const IRect& rect, uint8_t mode, MakeOp makeOp) {
        MixedTiles destination = m_destination;
        destination.buffer.MakeUnique();
        auto tiledOp = makeOp();
        UPixels::ProcessSourceIntoDestination(rect, m_source.buffer, destination.buffer, tiledOp);

        std::vector<uint32_t> flat = m_destination.flat;
        const TConstPtrAdapter<uint32_t> flatSource(m_source.bounds, m_source.flat.data(), m_source.RowBytes());
        TPtrAdapter<uint32_t> flatDestination(kDestinationBounds, flat.data(), m_destination.RowBytes());
        auto flatOp = makeOp();
        UPixels::ProcessSourceIntoDestination(rect, flatSource, flatDestination, flatOp);
        ExpectEqualPixels(destination.BufferPixels(), flat,
                          mode == kBlendNormal ? m_destination.flat : std::vector<uint32_t>{});
    }

    // The same for a processor writing one container.
    template <class MakeOp>
    void ExpectSameAsFlatInPlace(const IRect& rect, MakeOp makeOp) {
        MixedTiles destination = m_destination;
        destination.buffer.MakeUnique();
        auto tiledOp = makeOp();
        destination.buffer.ModifyPixels(rect, tiledOp);

        std::vector<uint32_t> flat = m_destination.flat;
        TPtrAdapter<uint32_t> flatDestination(kDestinationBounds, flat.data(), m_destination.RowBytes());
        auto flatOp = makeOp();
        flatDestination.ModifyPixels(rect, flatOp);
        ExpectEqualPixels(destination.BufferPixels(), flat);
    }

    // Mode 0's constant kernel writes nothing for a transparent colour (or
    // at opacity 0), where its pixel kernel gives transparent destination
    // pixels the source's R, G, B at alpha 0. So with before given, a pixel
    // that is transparent both ways may also have kept its old value when
    // the run came from a solid tile; every other pixel must be equal.
    static void ExpectEqualPixels(const std::vector<uint32_t>& tiled, const std::vector<uint32_t>& flat,
                                  const std::vector<uint32_t>& before = {}) {
        ASSERT_EQ(tiled.size(), flat.size());
        for (size_t i = 0; i < flat.size(); ++i) {
            if (!before.empty() && tiled[i] != flat[i] && (tiled[i] >> 24) == 0 && (flat[i] >> 24) == 0 &&
                tiled[i] == before[i])
                continue;
            ASSERT_EQ(tiled[i], flat[i]) << "pixel " << i % 1040 << "," << i / 1040 << std::hex << " tiled "
                                         << tiled[i] << " flat " << flat[i];
        }
    }

    MixedTiles m_source;
    MixedTiles m_destination;
    std::vector<uint8_t> m_maskValues;
    TRkPtr<CDbMask> m_mask;
    std::vector<IRect> m_rects;
};

// Every mode with a pixel-source kernel (16 has none), 200 acting as 1.
std::vector<uint8_t> ModesWithPixelKernels() {
    std::vector<uint8_t> modes;
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        if (mode != kBlendReplaceOutsideMask)
            modes.push_back(uint8_t(mode));
    modes.push_back(200);
    return modes;
}

constexpr uint8_t kOpacities[] = {255, 131};

TEST_F(BlendOverMixedTiles, SourceProcessorsMatchAFlatBlock) {
    // The raw mask block covers the whole destination, so every run lies in it.
    const int32_t maskRowBytes = 1040 + 9;
    std::vector<uint8_t> rawMask(size_t(maskRowBytes) * 513);
    std::mt19937 rng(16);
    for (uint8_t& m : rawMask)
        m = uint8_t(rng());
    UCompositing::SelectAlphaRemap(2, 170);
    for (const uint8_t mode : ModesWithPixelKernels())
        for (const uint8_t opacity : kOpacities) {
            const IRect& rect = m_rects[(mode + opacity) % m_rects.size()];
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " opacity " << int(opacity) << " rect "
                                            << rect.left << "," << rect.top << "," << rect.right << ","
                                            << rect.bottom);
            ExpectSameAsFlat(rect, mode, [&] { return StBlendPixelsSrcNoMask(opacity, mode); });
            ExpectSameAsFlat(rect, mode, [&] { return StBlendPixelsSrcWithMask(*m_mask, opacity, mode); });
            ExpectSameAsFlat(rect, mode, [&] {
                return StBlendPixelsSrcWithMaskPtr(kDestinationBounds, rawMask.data(), maskRowBytes, opacity, mode);
            });
        }
    UCompositing::SelectAlphaRemap(0, 0);
}

// With both buffers on one grid, runs span whole tile rows, which the
// processors hand to the kernels as one long row.
TEST_F(BlendOverMixedTiles, AlignedGridsMatchAFlatBlock) {
    m_source = MakeMixedTiles(kDestinationBounds, 17);
    const IRect everything{-400, -100, 1200, 700};
    constexpr uint8_t kModes[] = {kBlendNormal, kBlendReplace, kBlendMultiply, kBlendScreen, kBlendHue, kBlendErase};
    for (const uint8_t mode : kModes)
        for (const uint8_t opacity : kOpacities) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " opacity " << int(opacity));
            MixedTiles destination = m_destination;
            StBlendPixelsSrcNoMask tiledOp(opacity, mode);
            UPixels::ProcessSourceIntoDestination(everything, m_source.buffer, destination.buffer, tiledOp);
            StBlendPixelsSrcWithMask tiledMasked(*m_mask, opacity, mode);
            UPixels::ProcessSourceIntoDestination(everything, m_source.buffer, destination.buffer, tiledMasked);

            std::vector<uint32_t> flat = m_destination.flat;
            const TConstPtrAdapter<uint32_t> flatSource(kDestinationBounds, m_source.flat.data(),
                                                        m_source.RowBytes());
            TPtrAdapter<uint32_t> flatDestination(kDestinationBounds, flat.data(), m_destination.RowBytes());
            StBlendPixelsSrcNoMask flatOp(opacity, mode);
            UPixels::ProcessSourceIntoDestination(everything, flatSource, flatDestination, flatOp);
            StBlendPixelsSrcWithMask flatMasked(*m_mask, opacity, mode);
            UPixels::ProcessSourceIntoDestination(everything, flatSource, flatDestination, flatMasked);
            // Mode 0's transparent solid runs may keep old colours (see
            // ExpectEqualPixels) in the first pass; the second pass then
            // starts from different pixels, so compare mode 0 one pass deep.
            if (mode != kBlendNormal)
                ExpectEqualPixels(destination.BufferPixels(), flat);
        }
    for (const uint8_t opacity : kOpacities)
        ExpectSameAsFlat(everything, kBlendNormal, [&] { return StBlendPixelsSrcNoMask(opacity, kBlendNormal); });
}

TEST_F(BlendOverMixedTiles, ConstantProcessorsMatchAFlatBlock) {
    constexpr uint32_t kColours[] = {0x9C3A7F12, 0x00FFFFFF, 0xFF2050A0};
    for (int mode = 0; mode < kBlendModeCount; ++mode)
        for (const uint8_t opacity : kOpacities) {
            const uint32_t colour = kColours[size_t(mode) % 3];
            const IRect& rect = m_rects[size_t(mode + opacity) % m_rects.size()];
            SCOPED_TRACE(testing::Message() << "mode " << mode << " opacity " << int(opacity));
            ExpectSameAsFlatInPlace(rect, [&] { return StBlendPixelsConstSrcNoMask(colour, opacity, uint8_t(mode)); });
            ExpectSameAsFlatInPlace(
                rect, [&] { return StBlendPixelsConstSrcWithMask(*m_mask, colour, opacity, uint8_t(mode)); });
            ExpectSameAsFlatInPlace(rect, [&] { return StBlendConstSrcPreserveAlpha(colour, opacity, uint8_t(mode)); });
        }
}

// Mode 16 has a constant-source kernel only. A source whose walked part has
// a written run is refused before the first pixel: the destination keeps
// every pixel and is not even detached from the handle it shares with.
TEST_F(BlendOverMixedTiles, ReplaceOutsideMaskRefusesAWrittenSourceBeforeWriting) {
    const CPixelBuffer original = m_destination.buffer;
    const TConstPtrAdapter<uint32_t> flatSource(m_source.bounds, m_source.flat.data(), m_source.RowBytes());
    const std::vector<uint32_t> before = m_destination.BufferPixels();
    for (const IRect& rect : m_rects) {
        SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
        IRect read = rect;
        UGeom::IntersectIntRect(read, kSourceBounds);
        UGeom::IntersectIntRect(read, kDestinationBounds);
        if (UGeom::IntRectIsEmpty(read))
            continue;  // no source pixel under the walk: nothing to refuse
        CPixelBuffer destination = original;
        StBlendPixelsSrcNoMask noMask(200, kBlendReplaceOutsideMask);
        StBlendPixelsSrcWithMask withMask(*m_mask, 255, kBlendReplaceOutsideMask);
        EXPECT_THROW(UPixels::ProcessSourceIntoDestination(rect, flatSource, destination, noMask), EInternalError);
        EXPECT_THROW(UPixels::ProcessSourceIntoDestination(rect, flatSource, destination, withMask), EInternalError);
        EXPECT_TRUE(destination.SharesImplementationWith(original));
    }
    // The tiled source mixes solid and written tiles: the walk would reach
    // solid ones first.
    CPixelBuffer source = m_source.buffer;
    source.FillRect(IRect{-300, -2, 200, 498}, 0xFF123456);
    ASSERT_TRUE(source.GetTile(0, 0).IsSolid());
    ASSERT_FALSE(source.GetTile(1, 0).IsSolid() && source.GetTile(2, 0).IsSolid() && source.GetTile(0, 1).IsSolid() &&
                 source.GetTile(1, 1).IsSolid() && source.GetTile(2, 1).IsSolid());
    std::vector<uint32_t> flat = m_destination.flat;
    TPtrAdapter<uint32_t> flatDestination(kDestinationBounds, flat.data(), m_destination.RowBytes());
    StBlendPixelsSrcNoMask op(255, kBlendReplaceOutsideMask);
    EXPECT_THROW(UPixels::ProcessSourceIntoDestination(kDestinationBounds, source, flatDestination, op),
                 EInternalError);
    EXPECT_EQ(flat, before);
}

// Over a source that is solid wherever the walk reads it, mode 16 works: the
// constant kernel runs per uniform run, as a constant-source blend does.
TEST_F(BlendOverMixedTiles, ReplaceOutsideMaskOverSolidSourceRuns) {
    constexpr IRect kSolidLeft{-300, -2, 200, 498};  // the source's first tile
    CPixelBuffer source(kSourceBounds, 0x00FFFFFF);
    source.SetPixels(IRect{200, -2, 900, 560}, std::vector<uint32_t>(700 * 562, 0xFF00FF00).data(), 700 * 4);
    source.FillRect(kSolidLeft, 0xC0102030);
    ASSERT_TRUE(source.GetTile(0, 0).IsSolid());
    const IRect rect{-100, 50, 150, 300};
    CPixelBuffer viaSource = m_destination.buffer;
    StBlendPixelsSrcWithMask op(*m_mask, 190, kBlendReplaceOutsideMask);
    UPixels::ProcessSourceIntoDestination(rect, source, viaSource, op);
    CPixelBuffer viaColour = m_destination.buffer;
    StBlendPixelsConstSrcWithMask constant(*m_mask, 0xC0102030, 190, kBlendReplaceOutsideMask);
    viaColour.ModifyPixels(rect, constant);
    ExpectEqualPixels(MixedTiles{kDestinationBounds, viaSource, m_destination.flat}.BufferPixels(),
                      MixedTiles{kDestinationBounds, viaColour, m_destination.flat}.BufferPixels());
    EXPECT_NE(viaSource.GetPixel(0, 100), m_destination.buffer.GetPixel(0, 100));
}

// A raw mask block that does not cover a run is refused before anything is
// read or written.
TEST(BlendMaskBlock, RunsOutsideTheBlockAreRefused) {
    UCompositing::InitTables();
    constexpr IRect kBlock{10, 20, 14, 23};
    const std::vector<uint8_t> mask(4 * 3, 255);
    constexpr IRect kRuns[] = {
        {9, 20, 14, 23}, {10, 19, 14, 23}, {10, 20, 15, 23}, {10, 20, 14, 24}, {0, 0, 2, 2},
    };
    for (const IRect& run : kRuns) {
        SCOPED_TRACE(testing::Message() << run.left << "," << run.top << "," << run.right << "," << run.bottom);
        const size_t count = size_t(run.right - run.left) * size_t(run.bottom - run.top);
        const std::vector<uint32_t> source(count, 0xFF000000);
        std::vector<uint32_t> pixels(count, 0x11223344);
        StBlendPixelsSrcWithMaskPtr op(kBlock, mask.data(), 4, 255, kBlendReplace);
        const uint32_t rowBytes = uint32_t(run.right - run.left) * 4;
        EXPECT_THROW(op.Process(run, source.data(), rowBytes, false, 0, pixels.data(), rowBytes), EBadParam);
        EXPECT_THROW(op.Process(run, nullptr, 0, true, 0xFF000000, pixels.data(), rowBytes), EBadParam);
        EXPECT_EQ(pixels, std::vector<uint32_t>(count, 0x11223344));
    }
    // The block's own rectangle is fine.
    std::vector<uint32_t> pixels(12, 0x11223344);
    StBlendPixelsSrcWithMaskPtr op(kBlock, mask.data(), 4, 255, kBlendReplace);
    EXPECT_TRUE(op.Process(kBlock, nullptr, 0, true, 0xFF000000, pixels.data(), 16));
    EXPECT_EQ(pixels, std::vector<uint32_t>(12, 0xFF000000));
}

}  // namespace
