/*
 * Writes documents with a single path, or two for the libraries, whose fills, gradients, patterns,
 * textures and brushes carry chosen items, reads them back and checks the looks on the path and in
 * the root's libraries. Helpers such as CReadFill, RampsOf and BrushOf hide the route from a
 * fixture block through the file to the parameters the look reports. Where a fixture cannot
 * express a block, the path's own attributes are removed and the test writes the record item by
 * item. The cases pin down defaults, field widths, fallbacks between tags, which malformed blocks
 * fail the read, and what the option flags skip.
 */
#include <gtest/gtest.h>

#include "document/bitmap/image.h"
#include "document/look/brush_look.h"
#include "document/look/gradient_look.h"
#include "document/look/look_dict.h"
#include "document/look/path_look_factory.h"
#include "document/look/pattern.h"
#include "document/look/texture.h"
#include "document/path/path.h"
#include "framework/streams/resources.h"
#include "raster/mask.h"
#include "reader/document_read_support.h"

namespace {

// Puts the path at layer 0, frame 0, element 0, which is where PathOf looks for it.
FixtureDocument DocumentWith(const FixturePath& path) {
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{{FixtureElement::Path(path)}, false, std::nullopt});
    FixtureDocument document;
    document.layers.push_back(std::move(layer));
    return document;
}

// The contour is a rectangle of four points; one test counts them to see that the items around the
// attributes were still read.
FixturePath SquareWith(const FixtureAttributes& attributes) {
    FixturePath path;
    path.attributes = attributes;
    path.bezier = {FixtureRectContour(0, 0, 4, 4)};
    return path;
}

TRkPtr<CDbPath> PathOf(const CReadFile& read) {
    // A read that failed has no document, so tests that expect an error can use the helpers
    // without dereferencing null.
    if (!read.document)
        return nullptr;
    return RkCast<CDbPath>(ElementOf(*LayerAt(*read.document, 0), 0, 0));
}

// The path of a document whose one path has the fill.
struct CReadFill {
    // The file is built and read in the initialiser, and the body then takes the look from the
    // path. If the read fails, look stays null and parms keeps its initial values, so tests check
    // read.code before they trust either.
    explicit CReadFill(const FixtureFill& fill, uint32_t flags = CDbFileReader::kReadForHosts)
        : read(FileOf(DocumentWith(SquareWith([&] {
                   FixtureAttributes attributes;
                   attributes.fill = fill;
                   return attributes;
               }()))),
               flags) {
        if (TRkPtr<CDbPath> path = PathOf(read)) {
            look = path->GetFillLook();
            // The parameters are filled only if the look offers the standard fill interface.
            if (auto parmsOf = RkCopyCast<IDbStdFillParms>(look))
                parmsOf->GetFillParms(parms);
        }
    }
    CReadFile read;
    TRkPtr<IDbPathLook> look;
    CDbStdFillParms parms;
};

// The text expected wherever a name has no string of its own in the library's resources.
TRkPtr<CRkString> Missing() { return Text(URkResource::kMissingString); }

TEST(FillLook, EmptyBlockGivesTheDefaultSolidFill) {
    // The fill block is written but holds no items, so whatever is read below comes from the
    // defaults.
    CReadFill fill{FixtureFill{}};
    ASSERT_EQ(fill.read.code, 0u);
    ASSERT_TRUE(fill.look);
    EXPECT_EQ(fill.parms.fillKind, 0);
    for (uint32_t colour : fill.parms.colors)
        EXPECT_EQ(colour, 0xFF000000u);
    EXPECT_EQ(fill.parms.stampMode, 2);
    EXPECT_EQ(fill.parms.edgeType, 1);
    EXPECT_EQ(fill.parms.feather, 0);
    EXPECT_EQ(fill.parms.textureAmount, 0);
    // The library has no texts for the default names: ids 10989 and 10992
    // give the missing-string text.
    EXPECT_EQ(fill.look->GetInternalName(), Missing());
    EXPECT_EQ(fill.look->GetUserName(), Missing());
    EXPECT_EQ(fill.look->GetCategory(), Missing());
}

TEST(FillLook, FieldsReadBack) {
    FixtureFill written;
    written.category = u"fc_Mine";
    written.userName = u"user";
    // Colours use all 32 bits. The other values are wider than their fields on purpose: 0x10320
    // must lose its bit 16, 0x101 must become 1 and 0x205 must become 5.
    written.ints = {{"FD1i", int32_t(0x11223344)}, {"FD2i", int32_t(0x55667788)}, {"FD3i", 0x00AABBCC},
                    {"FD4i", int32_t(0xFF010203)}, {"FTBi", 0x10320},  {"FSMi", 0x101},
                    {"FETi", 0x101},               {"FEFi", 0x205}};
    written.bools = {{"FDTb", true}};
    CReadFill fill{written};
    ASSERT_EQ(fill.read.code, 0u);
    ASSERT_TRUE(fill.look);
    EXPECT_EQ(fill.parms.colors[0], 0x11223344u);
    EXPECT_EQ(fill.parms.colors[1], 0x55667788u);
    EXPECT_EQ(fill.parms.colors[2], 0x00AABBCCu);
    EXPECT_EQ(fill.parms.colors[3], 0xFF010203u);
    EXPECT_EQ(fill.parms.textureAmount, 0x0320) << "the low 16 bits";
    EXPECT_EQ(fill.parms.stampMode, 1) << "the low 8 bits";
    EXPECT_EQ(fill.parms.edgeType, 1);
    EXPECT_EQ(fill.parms.feather, 5) << "kept with the anti-aliased edge";
    EXPECT_EQ(fill.parms.ditherTransparency, 1);
    EXPECT_EQ(fill.look->GetCategory(), Text(u"fc_Mine"));
    EXPECT_EQ(fill.look->GetUserName(), Text(u"user"));
    // No internal name is written here, unlike the category and the user name.
    EXPECT_EQ(fill.look->GetInternalName(), Text(u"user")) << "the user name stands in";
}

TEST(FillLook, KindFromEitherTag) {
    // "FSXi" decides whenever it is present, and "FSHi" counts only without it. 0x103 is cut to
    // its low byte, 3. 17 is kept, 18 from the old tag gives 0, and 200 gives 0 even though the
    // old tag holds a usable 4: a bad new value does not fall back.
    constexpr struct {
        int32_t newKind, oldKind;  // -1 absent
        uint8_t want;
    } kCases[] = {{3, 2, 3}, {-1, 2, 2}, {-1, 18, 0}, {0x103, -1, 3}, {17, -1, 17}, {200, 4, 0}, {-1, -1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.newKind << " " << c.oldKind);
        FixtureFill written;
        // -1 leaves the tag out altogether, so the last case writes neither and must get kind 0.
        if (c.newKind >= 0)
            written.ints.push_back({"FSXi", c.newKind});
        if (c.oldKind >= 0)
            written.ints.push_back({"FSHi", c.oldKind});
        CReadFill fill{written};
        ASSERT_EQ(fill.read.code, 0u);
        EXPECT_EQ(fill.parms.fillKind, c.want);
    }
}

// The gradient look of a linear fill, its ramps as the look keeps them.
CGradientRamps RampsOf(const FixtureGradient& gradient, uint32_t* code = nullptr) {
    FixtureFill written;
    written.ints = {{"FSXi", 2}};
    written.gradient = gradient;
    CReadFill fill{written};
    if (code)
        *code = fill.read.code;
    CGradientRamps ramps;
    // The counts start at a value no test expects. If the fill has no gradient look, or the look
    // writes no ramps, the mark stays and the comparison of counts fails.
    ramps.colour.count = ramps.opacity.count = 0xDEAD;
    if (fill.parms.gradient)
        fill.parms.gradient->GetRamps(ramps);
    return ramps;
}

// Makes n stops whose colours carry their index and whose positions run evenly from 0 to 1: three
// stops lie at 0, 0.5 and 1. A single stop is put at 0, which avoids dividing by n - 1 = 0. The
// written count is separate from n, so the two can disagree.
FixtureStops StopsOf(int32_t n, std::optional<int32_t> count) {
    FixtureStops stops;
    for (int32_t i = 0; i < n; ++i)
        stops.stops.push_back({0xFF000000u | uint32_t(i), n > 1 ? double(i) / (n - 1) : 0.0});
    stops.count = count;
    return stops;
}

TEST(GradientLook, FirstStopsWithTheDefaultOpacityRamp) {
    FixtureGradient gradient;
    gradient.first = FixtureStops{{{0xFF102030u, 0.0}, {0xFF405060u, 0.25}, {0xFFFFFFFFu, 1.0}}, 3};
    // Starts at 1 so that a helper which never set the code would fail the assertion.
    uint32_t code = 1;
    const CGradientRamps ramps = RampsOf(gradient, &code);
    ASSERT_EQ(code, 0u);
    ASSERT_EQ(ramps.colour.count, 3u);
    EXPECT_EQ(ramps.colour.stops[1].colour, 0xFF405060u);
    // 0.25 has an exact float value, so the position can be compared without a tolerance.
    EXPECT_EQ(ramps.colour.stops[1].position, 0.25f);
    EXPECT_EQ(ramps.colour.stops[2].colour, 0xFFFFFFFFu);
    // No opacity ramp was written, so the look must supply its own: opaque black at both ends.
    ASSERT_EQ(ramps.opacity.count, 2u);
    EXPECT_EQ(ramps.opacity.stops[0].colour, 0xFF000000u);
    EXPECT_EQ(ramps.opacity.stops[0].position, 0.0f);
    EXPECT_EQ(ramps.opacity.stops[1].colour, 0xFF000000u);
    EXPECT_EQ(ramps.opacity.stops[1].position, 1.0f);
}

TEST(GradientLook, SecondPairReplacesTheFirst) {
    FixtureGradient gradient;
    // Four stops here against two in the second pair, so a count of 2 below shows that the ramp
    // was replaced and not merged.
    gradient.first = StopsOf(4, 4);
    // The first member of the pair becomes the colour ramp and the second the opacity ramp, where
    // only the alpha changes: 0x80, 0x40, then 0.
    gradient.second = std::pair{FixtureStops{{{0xFF0000FFu, 0.0}, {0xFF00FF00u, 1.0}}, 2},
                                FixtureStops{{{0x80000000u, 0.0}, {0x40000000u, 0.5}, {0x00000000u, 1.0}}, 3}};
    const CGradientRamps ramps = RampsOf(gradient);
    ASSERT_EQ(ramps.colour.count, 2u);
    EXPECT_EQ(ramps.colour.stops[0].colour, 0xFF0000FFu);
    ASSERT_EQ(ramps.opacity.count, 3u);
    EXPECT_EQ(ramps.opacity.stops[1].colour, 0x40000000u);
    EXPECT_EQ(ramps.opacity.stops[1].position, 0.5f);
}

// The count is the smaller of "FNCi" and the stops kept: below 0 it is 0,
// without it the stops kept, and at most 256 are kept.
TEST(GradientLook, StopCounts) {
    constexpr struct {
        int32_t stops;
        std::optional<int32_t> count;
        uint32_t want;
    } kCases[] = {{3, 2, 2}, {3, 3, 3}, {3, 9, 3}, {3, -1, 0}, {3, std::nullopt, 3}, {300, std::nullopt, 256},
                  {300, 300, 256}, {0, 5, 0}};
    for (const auto& c : kCases) {
        // -99 in the trace marks a case that writes no count.
        SCOPED_TRACE(testing::Message() << c.stops << " stops, count " << c.count.value_or(-99));
        FixtureGradient gradient;
        gradient.first = StopsOf(c.stops, c.count);
        uint32_t code = 1;
        const CGradientRamps ramps = RampsOf(gradient, &code);
        ASSERT_EQ(code, 0u);
        ASSERT_EQ(ramps.colour.count, c.want);
        // Index 1 exists only from a count of 2 up. Its colour carries the index 1, which shows
        // that the stops kept are the first ones, in order.
        if (c.want > 1) {
            EXPECT_EQ(ramps.colour.stops[1].colour, 0xFF000001u);
        }
    }
}

TEST(PatternFill, ImageAndNamesReadAndRegistered) {
    FixtureImage image;
    // The image starts at x = 3, so its columns are 3 and 4 and the checks have to use those
    // coordinates.
    image.left = 3;
    image.width = 2;
    image.height = 2;
    // Row by row with a width of 2: pixel (4, 0) is entry 1 and pixel (3, 1) is entry 2.
    image.pixels = {0xFF112233u, 0xFF445566u, 0x80778899u, 0xFFAABBCCu};
    FixtureFill written;
    written.ints = {{"FSXi", 15}};
    written.pattern = FixturePattern{u"pn_Dots", u"Dots", image};
    CReadFill fill{written};
    ASSERT_EQ(fill.read.code, 0u);
    ASSERT_TRUE(fill.parms.pattern);
    EXPECT_EQ(fill.parms.pattern->GetInternalName(), Text(u"pn_Dots"));
    EXPECT_EQ(fill.parms.pattern->GetUserName(), Text(u"Dots"));
    const TRkPtr<CDbImage> tile = fill.parms.pattern->GetImage();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->GetPixelBounds().left, 3);
    EXPECT_EQ(tile->GetPixel(4, 0), 0xFF445566u);
    EXPECT_EQ(tile->GetPixel(3, 1), 0x80778899u);
    const TRkPtr<CRkDict> patterns = fill.read.document->GetRoot()->GetPatternLibrary();
    // Compares addresses: the library must hold the very pattern object the fill uses, not an
    // equal copy. The cast gives both sides the same pointer type.
    EXPECT_EQ(patterns->GetValue(Text(u"pn_Dots").Get()).Get(), static_cast<IRkObject*>(fill.parms.pattern.Get()));
}

// A pattern with a name but no image fails the whole read, whereas a texture whose mask names an
// unknown tile is merely dropped.
TEST(PatternFill, MissingImageFails) {
    FixtureFill written;
    written.ints = {{"FSXi", 15}};
    written.pattern = FixturePattern{u"pn_Dots", std::nullopt, std::nullopt};
    EXPECT_EQ(CReadFill(written).read.code, kDatabaseErrorCode);
}

// The values rise by 17 and wrap at 256: entry 14 is 241 and entry 15 is 258 - 256 = 2. As 17 is
// odd, the first 256 entries are all different, so a misplaced tile or row shows.
FixtureMask MaskOf(int32_t width, int32_t height, int32_t tileSize) {
    FixtureMask mask;
    mask.width = width;
    mask.height = height;
    mask.tileSize = tileSize;
    for (int32_t i = 0; i < width * height; ++i)
        mask.values.push_back(uint8_t(17 * i + 3));
    return mask;
}

TEST(Texture, MaskValuesAndRegistration) {
    FixtureAttributes attributes;
    // A tile size of 2 divides neither 3 nor 5, so the mask takes 2 x 3 tiles, with partly used
    // ones along the right and bottom edges.
    attributes.fillTexture = FixtureTexture{u"tx_Paper", u"Paper", MaskOf(3, 5, 2)};
    // The smallest mask, one value in one tile, on a texture without a user name: that name is not
    // required.
    attributes.brushTexture = FixtureTexture{u"tx_Grain", std::nullopt, MaskOf(1, 1, 1)};
    CReadFile read(FileOf(DocumentWith(SquareWith(attributes))));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> path = PathOf(read);
    const TRkPtr<CDbTexture> texture = path->GetFillTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetInternalName(), Text(u"tx_Paper"));
    EXPECT_EQ(texture->GetUserName(), Text(u"Paper"));
    const TRkPtr<CDbMask> mask = texture->GetMask();
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->GetBounds().right, 3);
    ASSERT_EQ(mask->GetBounds().bottom, 5);
    uint8_t values[15];
    // A row step of 3 equals the width, so the 15 values are packed without gaps and can be
    // compared by one index.
    mask->GetValues(IRect{0, 0, 3, 5}, values, 3);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(values[i], uint8_t(17 * i + 3)) << i;
    ASSERT_TRUE(path->GetStrokeTexture());
    EXPECT_EQ(path->GetStrokeTexture()->GetInternalName(), Text(u"tx_Grain"));
    const TRkPtr<CRkDict> textures = read.document->GetRoot()->GetTextureLibrary();
    // The library must hold the same object as the path, as with patterns.
    EXPECT_EQ(textures->GetValue(Text(u"tx_Paper").Get()).Get(), static_cast<IRkObject*>(texture.Get()));
}

// Without the texture bits the block is skipped and the record's later
// items still count.
TEST(Texture, SkippedWithoutTheTextureBits) {
    FixtureAttributes attributes;
    attributes.fillTexture = FixtureTexture{u"tx_Paper", u"Paper", MaskOf(2, 2, 2)};
    // A colour in the same record, to show that skipping the texture block did not lose the items
    // around it.
    attributes.fillColor = 0xFF123456u;
    CReadFile read(FileOf(DocumentWith(SquareWith(attributes))),
                   CDbFileReader::kReadForHosts & ~CDbFileReader::kReadTextures);
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> path = PathOf(read);
    EXPECT_FALSE(path->GetFillTexture());
    EXPECT_EQ(path->GetFillColor(), 0xFF123456u);
}

// A mask naming a tile the file lacks gives no texture; reading goes on
// after the texture block, in step.
TEST(Texture, UnknownTileGivesNoTextureAndKeepsTheStreamInStep) {
    FixtureMask mask = MaskOf(4, 4, 2);
    // A 4 x 4 mask in tiles of 2 needs only four tiles, so id 999 is far above what this file
    // uses.
    mask.missingTileId = 999;
    FixtureAttributes attributes;
    attributes.fillTexture = FixtureTexture{u"tx_Paper", u"Paper", mask};
    attributes.fillColor = 0xFF654321u;
    FixturePath path = SquareWith(attributes);
    path.stamp = 0x4321;
    CReadFile read(FileOf(DocumentWith(path)));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbPath> result = PathOf(read);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->GetFillTexture());
    EXPECT_EQ(result->GetFillColor(), 0xFF654321u);
    // The stamp and the contour belong to the path and not to its attribute record, so they show
    // that the reader also left the record at the right place.
    EXPECT_EQ(result->GetStamp(), 0x4321u);
    EXPECT_EQ(result->GetContour(0)->GetPointCount(), 4);
}

// A texture's mask is charged like every tiled mask: a large mask of
// one-byte tiles passes the pixel limit and fails, whatever its file size.
TEST(Texture, MaskChargedAgainstThePixelLimit) {
    FixturePath path = SquareWith(FixtureAttributes{});
    // Without attributes the fixture writes no "PATv" block of its own, and the one written by
    // hand below is the only one.
    path.attributes.reset();
    path.extraItems = [](CObjectStreamWriter& out) {
        out.Begin("PATv").Int("BCLi", 0).Int("FCLi", 0).Begin("TXFv").String("INMs", u"tx_Big");
        out.Begin("MSKv").Int("WPXi", 40000).Int("HPXi", 40000).Int("TSZi", 256).Begin("TILv");
        // 40000 / 256 is 156.25, so the mask needs 157 tiles each way and 24649 ids in all. They
        // all name the same tile, which keeps the file small while the mask stands for 1.6 billion
        // pixels.
        for (int i = 0; i < 157 * 157; ++i)
            out.Int("TMMi", 7);
        out.End().End().End().End();
    };
    CDbReadLimits limits;
    // 64 MiB, set here so that the test does not depend on the default limit.
    limits.maxPixelBytes = int64_t(64) << 20;
    CReadFile read(FileOf(DocumentWith(path)), CDbFileReader::kReadForHosts, limits);
    // An unknown tile alone would not fail the read, as the test on unknown tiles shows, so this
    // error has to come from the limit.
    EXPECT_EQ(read.code, kDatabaseErrorCode);
}

TEST(Texture, MalformedBlocksFail) {
    // In turn: no mask, no internal name, and a tile size of 300. The last one is otherwise
    // complete, so only the tile size can make it fail.
    for (const auto& texture : {FixtureTexture{u"tx", std::nullopt, std::nullopt},
                                FixtureTexture{std::nullopt, std::nullopt, MaskOf(2, 2, 2)},
                                FixtureTexture{u"tx", std::nullopt, MaskOf(2, 2, 300)}}) {
        FixtureAttributes attributes;
        attributes.fillTexture = texture;
        EXPECT_EQ(CReadFile(FileOf(DocumentWith(SquareWith(attributes)))).code, kDatabaseErrorCode);
    }
}

TEST(GradientLook, MalformedBlocksFail) {
    std::vector<std::pair<const char*, FixtureGradient>> cases;
    FixtureGradient gradient;
    // Each case starts from a fresh fixture gradient and removes one item, so that item alone
    // explains the failure.
    gradient.first.reset();
    cases.push_back({"no FGVv", gradient});
    gradient = FixtureGradient{};
    gradient.category.reset();
    cases.push_back({"no CATs", gradient});
    gradient = FixtureGradient{};
    gradient.internalName.reset();
    cases.push_back({"no INMs", gradient});
    for (const auto& [why, g] : cases) {
        SCOPED_TRACE(why);
        uint32_t code = 0;
        // Only the code matters here; the ramps of a failed read hold nothing but their marks.
        RampsOf(g, &code);
        EXPECT_EQ(code, kDatabaseErrorCode);
    }
    // The second pair must be whole: "FGYv" with just one of its two lists fails the read.
    for (const char* items : {"FG0v", "FG1v"}) {
        SCOPED_TRACE(items);
        FixtureFill written;
        written.ints = {{"FSXi", 2}};
        CReadFile read(FileOf(DocumentWith([&] {
            FixturePath path = SquareWith(FixtureAttributes{});
            path.attributes.reset();
            path.extraItems = [&](CObjectStreamWriter& out) {
                out.Begin("PATv").Int("BCLi", 0).Int("FCLi", 0).Begin("FPLv").Begin("FGLv");
                // "FGVv" is present but empty. A gradient of no stops reads without error in
                // StopCounts, so the failure comes from the incomplete pair that follows.
                out.String("CATs", u"c").String("INMs", u"n").Begin("FGVv").End();
                // The five ends close the list, "FGYv", "FGLv", "FPLv" and "PATv".
                out.Begin("FGYv").Begin(items).End().End().End().End().End();
            };
            return path;
        }())));
        EXPECT_EQ(read.code, kDatabaseErrorCode);
    }
    {
        SCOPED_TRACE("stop without position");
        CReadFile read(FileOf(DocumentWith([&] {
            FixturePath path = SquareWith(FixtureAttributes{});
            path.attributes.reset();
            // The one stop has a colour but no position, and everything around it is complete.
            path.extraItems = [&](CObjectStreamWriter& out) {
                out.Begin("PATv").Int("BCLi", 0).Int("FCLi", 0).Begin("FPLv").Begin("FGLv");
                out.String("CATs", u"c").String("INMs", u"n").Begin("FGVv").Begin("FGIv").Int("FGCi", 1);
                out.End().End().End().End().End();
            };
            return path;
        }())));
        EXPECT_EQ(read.code, kDatabaseErrorCode);
    }
}

// The record of the path's stroke look.
CDbBrushParms BrushOf(const FixtureBrush& brush, TRkPtr<IDbPathLook>* lookOut = nullptr) {
    FixtureAttributes attributes;
    attributes.brush = brush;
    CReadFile read(FileOf(DocumentWith(SquareWith(attributes))));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failed read path is null, and the untouched record is
    // returned.
    EXPECT_EQ(read.code, 0u);
    CDbBrushParms parms;
    const TRkPtr<CDbPath> path = PathOf(read);
    if (!path)
        return parms;
    // A stroke look of another kind leaves the record at its initial values.
    if (const auto look = RkCast<CDbBrushPathLook>(path->GetStrokeLook()))
        look->GetBrushParms(parms);
    // Handed over before the document goes out of scope, so the caller can go on using the look.
    if (lookOut)
        *lookOut = path->GetStrokeLook();
    return parms;
}

TEST(BrushLook, EmptyBlockGivesThePencilDefaults) {
    TRkPtr<IDbPathLook> look;
    const CDbBrushParms parms = BrushOf(FixtureBrush{}, &look);
    ASSERT_TRUE(look);
    EXPECT_EQ(parms.tip.diameter, 1);
    EXPECT_EQ(parms.tip.angle, 0);
    EXPECT_EQ(parms.tip.minSize, 10);
    EXPECT_EQ(parms.tip.aspect, 1000);
    EXPECT_EQ(parms.tip.variantCount, 15);
    EXPECT_EQ(parms.tip.softness, 0);
    // Both flag bits are on by default, so the tests on flags below also show bits being cleared.
    EXPECT_EQ(parms.tip.flags, 3);
    EXPECT_EQ(parms.pixelStepping, 0);
    EXPECT_EQ(parms.buildUp, 1);
    EXPECT_EQ(parms.spacing, 150);
    EXPECT_EQ(parms.tipCount, 1);
    EXPECT_EQ(parms.concentration, 1000);
    EXPECT_EQ(parms.antiAliased, 0);
    // The count is 0, yet the dash entries already hold default lengths.
    EXPECT_EQ(parms.dashCount, 0u);
    EXPECT_EQ(parms.dashOn[0], 8u);
    EXPECT_EQ(parms.dashOn[1], 1u);
    EXPECT_EQ(parms.dashOff[2], 2u);
    for (const CDbBrushSensitivity& entry : parms.sensitivities)
        EXPECT_EQ(entry.presentMask, 0);
    EXPECT_EQ(look->GetInternalName(), Missing());
    EXPECT_EQ(look->GetUserName(), Missing());
    EXPECT_EQ(look->GetCategory(), Missing());
}

TEST(BrushLook, EveryFieldInItsWidth) {
    FixtureBrush brush;
    brush.category = u"bc_Mine";
    brush.internalName = u"bn_Mine";
    // 0x10007 and 0x101 are wider than their fields and are cut to 7 and 1. The dash items run
    // from 21 to 23 and from 31 to 33, so a value stored in the wrong slot or list shows.
    brush.ints = {{"BDIi", 0x10007}, {"BANi", 45},  {"BMSi", 20},  {"BASi", 500},   {"BMMi", 30},  {"BSEi", 250},
                  {"BSHi", 2},       {"BSFi", 0},   {"BRTi", 0x101}, {"BFBi", 0},   {"BSMi", 2},   {"BCMi", 3},
                  {"BEFi", 4},       {"BSPi", 60},  {"BFRi", 7},   {"BNTi", 5},     {"BTSi", 80},  {"BBKi", 90},
                  {"BBLi", 11},      {"BCNi", 700}, {"BTBi", 12},  {"BTEi", 13},    {"NDIi", 2},   {"DO1i", 21},
                  {"DO2i", 22},      {"DO3i", 23},  {"DF1i", 31},  {"DF2i", 32},    {"DF3i", 33}};
    brush.antiAliased = true;
    TRkPtr<IDbPathLook> look;
    const CDbBrushParms parms = BrushOf(brush, &look);
    ASSERT_TRUE(look);
    EXPECT_EQ(parms.tip.diameter, 7) << "the low 16 bits";
    EXPECT_EQ(parms.tip.angle, 45);
    EXPECT_EQ(parms.tip.minSize, 20);
    EXPECT_EQ(parms.tip.aspect, 500);
    EXPECT_EQ(parms.tip.variantCount, 30);
    EXPECT_EQ(parms.tip.softness, 250);
    EXPECT_EQ(parms.tip.flags, 0) << "2 and 0 clear both bits";
    EXPECT_EQ(parms.pixelStepping, 1) << "the low 8 bits";
    EXPECT_EQ(parms.buildUp, 0);
    EXPECT_EQ(parms.tipArrangement, 2);
    EXPECT_EQ(parms.tipColorMode, 3);
    EXPECT_EQ(parms.edgeEffect, 4);
    EXPECT_EQ(parms.spacing, 60);
    EXPECT_EQ(parms.timeFlow, 7);
    EXPECT_EQ(parms.tipCount, 5);
    EXPECT_EQ(parms.tipSpread, 80);
    EXPECT_EQ(parms.blackness, 90);
    EXPECT_EQ(parms.extraValue, 11);
    EXPECT_EQ(parms.concentration, 700);
    EXPECT_EQ(parms.textureBlend, 12);
    EXPECT_EQ(parms.textureEdge, 13);
    EXPECT_EQ(parms.antiAliased, 1);
    EXPECT_EQ(parms.dashCount, 2u);
    EXPECT_EQ(parms.dashOn[0], 21u);
    // The third entry is stored although the count is 2: the count does not limit which entries
    // are read.
    EXPECT_EQ(parms.dashOn[2], 23u);
    EXPECT_EQ(parms.dashOff[0], 31u);
    EXPECT_EQ(parms.dashOff[1], 32u);
    EXPECT_EQ(look->GetCategory(), Text(u"bc_Mine"));
    EXPECT_EQ(look->GetInternalName(), Text(u"bn_Mine"));
    // Only a category and an internal name are written, and the internal name does not stand in
    // for the missing user name.
    EXPECT_EQ(look->GetUserName(), Missing());
}

TEST(BrushLook, TipFlagsSetOnlyByOne) {
    // Items apply in the order written, and a repeated tag overrides the earlier one: "BSHi" first
    // clears its bit and then sets it again. For "BSFi" 5 is not 1, so its bit, on by default, is
    // cleared.
    const CDbBrushParms set = BrushOf(FixtureBrush{{}, {}, {}, {}, {{"BSHi", 0}, {"BSHi", 1}, {"BSFi", 5}}, {}});
    EXPECT_EQ(set.tip.flags, CDbBrushTipParms::kRound);
}

// Amounts round(per mille x 128 / 1000) half away from zero into the row's
// byte, held to 0..255, the row's bit following the byte stored.
TEST(BrushLook, SensitivityMatrix) {
    // The tag's second letter picks the field and its third the entry: in "SSLi", S gives field 1
    // and L gives entry 6. Worked amounts: 4 gives 0.512 and so 1, 3 gives 0.384 and so 0, 100
    // gives 12.8 and so 13, 2000 gives 256 and is held to 255, and -4 gives -1 and is held to 0.
    constexpr struct {
        const char* tag;
        int32_t value;
        int32_t entry, field;
        uint8_t amount;
    } kCases[] = {
        {"SPZi", 1000, 0, 0, 128}, {"SPZi", 500, 0, 0, 64},  {"SPZi", 4, 0, 0, 1},    {"SPZi", 3, 0, 0, 0},
        {"SPZi", -4, 0, 0, 0},     {"SPZi", 2000, 0, 0, 255}, {"SSAi", 250, 1, 1, 32}, {"SHOi", 1000, 2, 2, 128},
        {"SVBi", 100, 3, 3, 13},   {"SRRi", 1000, 4, 4, 128}, {"SPHi", 10, 5, 0, 1},   {"SSLi", 1000, 6, 1, 128},
        {"SRSi", 1000, 7, 4, 128},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.tag << " " << c.value);
        const CDbBrushParms parms = BrushOf(FixtureBrush{{}, {}, {}, {}, {{c.tag, c.value}}, {}});
        const CDbBrushSensitivity& entry = parms.sensitivities[c.entry];
        EXPECT_EQ(entry.Amount(c.field), c.amount);
        // The mask must hold this field's bit and no other: field 4 gives 16. An amount that
        // rounds to 0 leaves the mask at 0 although the tag was present.
        EXPECT_EQ(entry.presentMask, c.amount != 0 ? 1 << c.field : 0);
    }
    // The second item overwrites the first: storing 0 clears the bit as well as the amount.
    const CDbBrushParms cleared = BrushOf(FixtureBrush{{}, {}, {}, {}, {{"SPZi", 1000}, {"SPZi", 0}}, {}});
    EXPECT_EQ(cleared.sensitivities[0].pressure, 0);
    EXPECT_EQ(cleared.sensitivities[0].presentMask, 0);
}

TEST(BrushLook, TagsOutsideTheAlphabetsAreSkipped) {
    FixtureBrush brush;
    // An unknown second letter, an unknown third letter and a wrong type letter. "BDIi" comes
    // last, so its 9 shows that reading went on in step after the three skipped items.
    brush.ints = {{"SXZi", 1000}, {"SPXi", 1000}, {"SPZf", 1}, {"BDIi", 9}};
    const CDbBrushParms parms = BrushOf(brush);
    for (const CDbBrushSensitivity& entry : parms.sensitivities)
        EXPECT_EQ(entry.presentMask, 0);
    EXPECT_EQ(parms.tip.diameter, 9);
    // A sensitivity tag of a block type is skipped by its type.
    FixtureAttributes attributes;
    CReadFile read(FileOf(DocumentWith([&] {
        FixturePath path = SquareWith(attributes);
        path.attributes.reset();
        path.extraItems = [](CObjectStreamWriter& out) {
            // "SPZv" opens a block where a number is expected, so it must be skipped together with
            // the item nested in it for the ends that follow to match.
            out.Begin("PATv").Int("BCLi", 0).Int("FCLi", 0).Begin("BPLv").Begin("SPZv").Int("ABCi", 1).End().End();
            out.End();
        };
        return path;
    }())));
    EXPECT_EQ(read.code, 0u);
}

// Looks read while a root is built take the library's equal look; a look
// the library lacks stays as read and is not added.
TEST(LookLibraries, ListsFillTheLibrariesAndPathsShareTheirLooks) {
    FixtureFill libraryFill;
    libraryFill.category = u"fc_Lib";
    libraryFill.internalName = u"fn_Red";
    libraryFill.ints = {{"FD1i", int32_t(0xFFFF0000)}};
    FixtureBrush libraryBrush;
    libraryBrush.category = u"bc_Lib";
    libraryBrush.internalName = u"bn_Wide";
    libraryBrush.ints = {{"BDIi", 12}};
    FixtureGradient libraryGradient;
    libraryGradient.category = u"gc_Lib";
    libraryGradient.internalName = u"gn_Two";
    libraryGradient.first = StopsOf(2, 2);

    FixtureAttributes attributes;
    attributes.fill = libraryFill;
    attributes.brush = libraryBrush;
    FixtureAttributes other;
    other.fill = libraryFill;
    // Same category and values as the library fill, but another internal name, so the library has
    // no match for it.
    other.fill->internalName = u"fn_Other";
    FixtureLayer layer;
    layer.cels.push_back(FixtureCel{{FixtureElement::Path(SquareWith(attributes)), FixtureElement::Path(SquareWith(other))},
                                    false,
                                    std::nullopt});
    FixtureDocument document;
    document.layers.push_back(layer);
    document.fillLibrary = {libraryFill};
    document.brushLibrary = {libraryBrush};
    document.gradientLibrary = {libraryGradient};

    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    const TRkPtr<CDbRootElem> root = read.document->GetRoot();
    // A look is found by its category and internal name together.
    const TRkPtr<IDbLook> storedFill =
        root->GetFillLibrary()->FindInCategory(Text(u"fc_Lib").Get(), Text(u"fn_Red").Get());
    const TRkPtr<IDbLook> storedBrush =
        root->GetBrushLibrary()->FindInCategory(Text(u"bc_Lib").Get(), Text(u"bn_Wide").Get());
    ASSERT_TRUE(storedFill);
    ASSERT_TRUE(storedBrush);
    EXPECT_TRUE(root->GetGradientLibrary()->FindInCategory(Text(u"gc_Lib").Get(), Text(u"gn_Two").Get()));
    const TRkPtr<CDbLayer> read0 = LayerAt(*read.document, 0);
    const auto first = RkCast<CDbPath>(ElementOf(*read0, 0, 0));
    // Compares addresses after casting to the type the library returns: the path must share the
    // library's object, not hold an equal one.
    EXPECT_EQ(static_cast<IDbLook*>(first->GetFillLook().Get()), storedFill.Get());
    EXPECT_EQ(static_cast<IDbLook*>(first->GetStrokeLook().Get()), storedBrush.Get());
    // Reading the second path must not add its unmatched fill to the library.
    EXPECT_FALSE(root->GetFillLibrary()->FindInCategory(Text(u"fc_Lib").Get(), Text(u"fn_Other").Get()));

    // Without their option bits the lists are skipped.
    CReadFile skipped(FileOf(document), CDbFileReader::kReadForHosts &
                                            ~(CDbFileReader::kReadFillLooks | CDbFileReader::kReadBrushLooks |
                                              CDbFileReader::kReadGradients));
    // Skipping the three lists is not an error; the same file still reads.
    ASSERT_EQ(skipped.code, 0u);
    const TRkPtr<CDbRootElem> bare = skipped.document->GetRoot();
    EXPECT_FALSE(bare->GetFillLibrary()->FindInCategory(Text(u"fc_Lib").Get(), Text(u"fn_Red").Get()));
    EXPECT_FALSE(bare->GetBrushLibrary()->FindInCategory(Text(u"bc_Lib").Get(), Text(u"bn_Wide").Get()));
    EXPECT_FALSE(bare->GetGradientLibrary()->FindInCategory(Text(u"gc_Lib").Get(), Text(u"gn_Two").Get()));
}

// The body's record gives both default records its looks, never its colours.
TEST(LookLibraries, DefaultPathAttributesOfTheBody) {
    FixtureAttributes defaults;
    defaults.fill = FixtureFill{};
    defaults.brush = FixtureBrush{};
    // A marker colour in the body's record: the checks below require that it does not reach the
    // default records.
    defaults.fillColor = 0xFF00FF00u;
    FixtureDocument document;
    document.pathDefaults = defaults;
    CReadFile read(FileOf(document));
    ASSERT_EQ(read.code, 0u);
    // The file holds one record, but both default records must take the looks from it.
    for (int32_t index : {0, 1}) {
        const CDbPathAttributes& record = read.document->GetDefaultPathAttributes(index);
        EXPECT_TRUE(record.fillLook);
        EXPECT_TRUE(record.brushLook);
        EXPECT_NE(record.fillColor, 0xFF00FF00u);
    }
    CReadFile skipped(FileOf(document), CDbFileReader::kReadForHosts & ~CDbFileReader::kReadPathAttributes);
    ASSERT_EQ(skipped.code, 0u);
    // Without the option bit the body's record is skipped and the default record has no fill look
    // at all.
    EXPECT_FALSE(skipped.document->GetDefaultPathAttributes(0).fillLook);
}

}  // namespace
