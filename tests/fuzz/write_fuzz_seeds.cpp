// Writes seeds for the fuzz targets with the tests' fixture writers, so the
// corpora reach what the earlier seeds lack. Documents (the layered writer):
// texts across and down, texts on paths, button and animation masters,
// filter effects with point lists, export settings in the body and a slice.
// GIFs (giflib): an animation of offset frames with every disposal, local
// tables, interlacing, transparency and a frame reaching past the screen.
//
//     write_fuzz_seeds <folder>    (writes <folder>/read_document/*, <folder>/gif_reader/*)
//
// Not part of the suite; build the target write_fuzz_seeds and run it when
// a fixture writer learns something a corpus should hold.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "codecs/giflib_fixture.h"
#include "support/layered_document_writer.h"

namespace {

// Effect class ids as the file writes them.
constexpr const char16_t* kLevelsId = u"{d04ef8c2-71b5-11d1-8c8200a024cdc039}";
constexpr const char16_t* kCurvesId = u"{3439b08e-1923-11d3-9bde00e02910d580}";
constexpr const char16_t* kHueId = u"{3439b08d-1922-11d3-9bde00e02910d580}";
constexpr const char16_t* kGaussianId = u"{d04ef8c0-71b3-11d1-8c8200a024cdc039}";
constexpr const char16_t* kShadowId = u"{a7944db8-6ce2-11d1-8c76000502701850}";

using Points = std::vector<std::pair<double, double>>;

// Builds a new list on each call, so callers may change theirs freely. The order of the effects
// matters: FilterEffects takes entry 1 and counts on it being the curves.
FixtureEffectList Filters() {
    FixtureEffectList list;
    list.category = u"ec_Multiple";
    list.internalName = u"il_Filters";
    FixtureEffect levels;
    // Parameters are name and value pairs, and even numbers and booleans go in as text.
    levels.params = {{u"EffectZelID", kLevelsId}, {u"EffectIsVisible", u"true"},
                     {u"source_low_rgb", u"10"},  {u"source_high_rgb", u"240"},
                     {u"dest_low_rgb", u"0"},     {u"dest_high_rgb", u"255"},
                     {u"gamma_rgb", u"1.5"},      {u"source_low_red", u"20"},
                     {u"gamma_blue", u"0.5"}};
    FixtureEffect curves;
    curves.params = {{u"EffectZelID", kCurvesId}, {u"EffectIsVisible", u"true"}};
    // The four lists differ in length on purpose: four points, two, three and none, so a reader
    // meets an empty list beside filled ones.
    curves.pointLists = {{u"rgb_points", Points{{0, 0}, {64, 90}, {190, 170}, {255, 255}}},
                         {u"red_points", Points{{0, 20}, {255, 235}}},
                         {u"green_points", Points{{0, 0}, {128, 100}, {255, 255}}},
                         {u"blue_points", Points{}}};
    FixtureEffect hue;
    // This effect goes out under its own block tag and is marked not visible; the other three keep
    // the fixture's default tag and are visible.
    hue.tag = "EPSv";
    hue.params = {{u"EffectZelID", kHueId},       {u"EffectIsVisible", u"false"},
                  {u"hue_amount", u"-40"},        {u"saturation_amount", u"25"},
                  {u"lightness_amount", u"-10"}, {u"hls_colorize", u"true"}};
    FixtureEffect blur;
    blur.params = {{u"EffectZelID", kGaussianId}, {u"EffectIsVisible", u"true"}, {u"gaussian_blur_radius", u"2.5"}};
    list.effects = {levels, curves, hue, blur};
    return list;
}

// One effect, with the category and internal name left at the fixture's defaults, unlike Filters.
FixtureEffectList Shadow() {
    FixtureEffectList list;
    FixtureEffect shadow;
    shadow.params = {{u"EffectZelID", kShadowId}, {u"EffectIsVisible", u"true"}, {u"ShadowType", u"0"},
                     {u"ShadowColor", u"#203040"}, {u"ShadowBlur", u"3"},       {u"ShadowDistance", u"5"},
                     {u"ShadowAngle", u"315"}};
    list.effects = {shadow};
    return list;
}

// The items are tag and value pairs for this run alone. Colour and font are not set here; a caller
// that wants them sets them on the finished run.
FixtureRun Run(std::u16string text, std::vector<std::pair<std::string, std::string>> items = {}) {
    FixtureRun run;
    run.text = std::move(text);
    run.items = std::move(items);
    return run;
}

// Takes the edges of any rectangle, not only a square: Square(4, 4, 40, 30) is 36 wide and 26
// high. The path has a single contour.
FixturePath Square(double left, double top, double right, double bottom) {
    FixturePath path;
    path.bezier = {FixtureRectContour(left, top, right, bottom)};
    return path;
}

// A document of the size whose one layer's one cel holds the elements.
FixtureDocument OneLayer(double width, double height, std::vector<FixtureElement> elements) {
    FixtureDocument document;
    document.width = width;
    document.height = height;
    FixtureLayer layer;
    // The elements are moved into the cel, so the parameter is empty of use after this line.
    layer.cels.push_back(FixtureCel{std::move(elements), false, std::nullopt});
    document.layers = {layer};
    return document;
}

// A text across, one down in each vertical orientation, with runs of
// several styles, a hard break and the anti-aliasing items.
FixtureDocument TextsAcrossAndDown() {
    std::vector<FixtureElement> elements;
    // Runs through 0 to 3, the whole range CheckText accepts for an orientation. The other
    // settings are derived from the same counter, so each text combines them differently.
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
        FixtureText text;
        // Boxes are 24 wide with gaps of 4: the left edges are 4, 32, 60 and 88, and the last box
        // ends at 112, inside the document's width of 120.
        text.box = std::array<double, 4>{4.0 + 28 * orientation, 4, 28.0 + 28 * orientation, 76};
        text.orientation = orientation;
        text.autoKern = orientation % 2 == 0;
        text.autoSize = orientation == 1;
        text.antiAliasMode = orientation % 3;
        text.antiAliasLevel1 = 4;
        text.antiAliasLevel2 = 2;
        text.oversampling = 2;
        text.styleItems = {{"PTSf", "9"}, {"LEDf", "1.1"}, {"LDMi", "1"}, {"JSTi", std::to_string(orientation)}};
        text.font = u"DejaVu Sans";
        // The attributes must be set before the fill colour is written through them on the next
        // line.
        text.attributes = FixtureAttributes{};
        text.attributes->fillColor = 0xFF204080u;
        text.runs = std::vector<FixtureRun>{
            Run(u"Ab", {{"PTSf", "12"}, {"BOLb", "1"}}),
            Run(u"c\rd", {{"HSCf", "0.8"}, {"RKNf", "0.05"}, {"BLSf", "2"}, {"ITLb", "1"}}),
            Run(u"\u00e9\u4e2d", {{"PTSf", "7.5"}, {"UNDb", "1"}, {"PINf", "3"}, {"PSBf", "1"}, {"PSAf", "2"}})};
        // The last run, the one with the non-ASCII characters, gets a colour and font of its own
        // over the text's. This has to follow the assignment of the runs, since back() needs a run
        // to name.
        text.runs->back().colour = 0xFFFF0000u;
        text.runs->back().font = u"DejaVu Serif";
        // Only the third text gets a matrix. Read with the offset in its last row, it is a quarter
        // turn that sends (x, y) to (100 - y, x), so the point (60, 4) lands on (96, 60).
        if (orientation == 2)
            text.matrix = std::array<double, 9>{0, 1, 0, -1, 0, 0, 100, 0, 1};
        elements.push_back(FixtureElement::Text(text));
    }
    return OneLayer(120, 80, elements);
}

// Texts along a closed square and an open curve, at each placement and
// offset, one with the filter effects.
FixtureDocument TextsOnPaths() {
    std::vector<FixtureElement> elements;
    // Even placements run along a closed contour and odd ones along an open curve, so each kind of
    // path is met with two placements.
    for (int32_t placement = 0; placement < 4; ++placement) {
        FixtureText text;
        text.box = std::array<double, 4>{0, 0, 100, 100};
        text.orientation = placement == 3 ? 1 : 0;
        // The remainder keeps the JSTi value within 0 to 2; placement 3 gets 0 again.
        text.styleItems = {{"PTSf", "10"}, {"JSTi", std::to_string(placement % 3)}};
        text.runs = std::vector<FixtureRun>{Run(u"along the path"), Run(u" twice", {{"PTSf", "6"}})};
        FixtureTextPath along;
        if (placement % 2 == 0) {
            // Shrinks with the placement but stays a square: placement 0 gives sides of 80, from
            // 10 to 90, and placement 2 gives sides of 78, from (12, 10) to (90, 88).
            along.path = Square(10.0 + placement, 10, 90, 90.0 - placement);
        } else {
            // One cubic segment from (10, 50) to (90, 50). Its handles pull to y = 0 first and y =
            // 100 later, so it makes an S that crosses y = 50 halfway, at x = 50. The outer
            // handles of both end points keep their defaults.
            FixtureBezierContour curve;
            curve.closed = false;
            FixtureBezierPoint start;
            start.x = 10;
            start.y = 50;
            start.successorX = 30;
            start.successorY = 0;
            FixtureBezierPoint end;
            end.x = 90;
            end.y = 50;
            end.predecessorX = 70;
            end.predecessorY = 100;
            curve.points = {start, end};
            FixturePath path;
            path.bezier = {curve};
            along.path = path;
        }
        along.placement = placement;
        // Offsets are 0, 7.5, 15 and 22.5, so the first text has none and the others start at
        // fractional and whole distances.
        along.offset = placement * 7.5;
        text.textPath = along;
        if (placement == 1)
            text.effects = Filters();
        elements.push_back(FixtureElement::Text(text));
    }
    return OneLayer(100, 100, elements);
}

// Paths and a group carrying the filter effects; the document's effect
// library holds them too.
FixtureDocument FilterEffects() {
    FixturePath square = Square(4, 4, 40, 30);
    square.attributes->fillColor = 0xFF808040u;
    square.effects = Filters();
    FixturePath other = Square(20, 10, 60, 44);
    other.effects = Shadow();
    // Entry 1 of Filters is the curves effect, so this path carries a shadow followed by an effect
    // with point lists. Reordering Filters would silently change what this seed covers.
    other.effects->effects.push_back(Filters().effects[1]);
    // The colour is opaque, with red rising by 30 per x and blue by 40 per y. Both products fit in
    // their byte up to x = 8 and y = 6; a larger bitmap needs smaller steps, or they spill into
    // the neighbouring bits.
    FixtureElement bitmap = FixtureElement::Bitmap(
        2, 2, 8, 6, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 40); });
    FixtureDocument document =
        OneLayer(64, 48, {FixtureElement::Path(square), FixtureElement::Path(other), bitmap});
    // The document's effects and its effect library are separate lists: the first holds both
    // effect lists, the second only the filters.
    document.documentEffects = std::vector<FixtureEffectList>{Filters(), Shadow()};
    document.effectLibrary = std::vector<FixtureEffectList>{Filters()};
    return document;
}

// Three frame records: name, delay, disposal, whether exported.
void FrameList(CObjectStreamWriter& out) {
    // Each record is a block nested in the list's block, so every Begin needs its End. The names
    // are "Frame 1" to "Frame 3", made by adding to the digit 1, which works for single digits
    // only. The middle record alone has VISb false.
    out.Begin("FNLv");
    for (int32_t frame = 0; frame < 3; ++frame)
        out.Begin("FNMv")
            .String("OBNs", u"Frame " + std::u16string(1, char16_t(u'1' + frame)))
            .Int("FNDi", 10 * (frame + 1))
            .Int("FNPi", frame)
            .Bool("VISb", frame != 1)
            .End();
    out.End();
}

// Writes into whatever block the caller has open and leaves it open. The slice calls it without
// the frame list, the document's EXPv block with it.
void ExportItems(CObjectStreamWriter& out, bool withFrames) {
    out.Int("FMTi", 1).Int("CLRi", 2).Int("PLTi", 3).Int("PLNi", 16).Int("PLRi", 16).Int("PLDi", 50);
    out.Int("PTNi", 1).Bool("PLOb", true).Int("ASTi", 3).Int("GLTi", 10).Int("FLPi", 2);
    out.Int("JPQi", 70).Int("JPSi", 2).Int("JPOi", 1).Int("JSQi", 40).Bool("JSEb", true).Bool("JPPb", true);
    out.Int("CLPi", 4).Int("XSZi", 200).Int("YSZi", 100).Int("LRTi", 1).Int("LRLi", 2).Int("LRBi", 3).Int("LRRi", 4);
    // Int takes signed values, so a colour with its top byte set is cast; the 32 bits stay the
    // same though the number is negative.
    out.Int("FCLi", int32_t(0xFF102030u));
    // Entries are not wrapped in blocks: each is three items in a fixed order, and the repeat of
    // CLMb starts the next. The colours are opaque greys 00, 40, 80 and C0; the first entry alone
    // sets CLMb and the last alone CLTb.
    out.Begin("PALv");
    for (uint32_t i = 0; i < 4; ++i)
        out.Bool("CLMb", i == 0).Int("FCLi", int32_t(0xFF000000u | i * 0x404040u)).Bool("CLTb", i == 3);
    out.End();
    out.Begin("NM4v");
    for (int32_t i = 0; i < 6; ++i)
        out.Int("NM4i", i);
    out.End();
    out.Begin("NMFv").Int("NMFi", 1).Int("NMFi", 2).End();
    out.String("HTTs", u"page").Bool("XTMi", true);
    if (withFrames)
        FrameList(out);
}

// A button master of four states, an animation master of three frames, an
// instance of each (the animation's with its count, offsets, rotation,
// scale and fades, the button's with its label and effects), a slice with
// export settings and the document's own export settings.
FixtureDocument ButtonsAnimationsAndExport() {
    FixtureDocument document;
    document.width = 120;
    document.height = 60;
    document.frameCount = 3;

    FixtureMaster button;
    // Instances refer to a master by this number, so it must differ from the animation's and match
    // the masterId given below.
    button.id = 0x21;
    button.name = u"Button";
    button.kind = 1;
    // Four frames to match the four cels built below, independent of the document's own count of
    // three.
    button.frameCount = 4;
    FixtureLayer states;
    states.celPerFrame = true;
    for (uint32_t state = 0; state < 4; ++state) {
        FixturePath face = Square(0, 0, 40, 16);
        // Each state adds 3F to every colour byte, giving 00, 3F, 7E and BD. No byte overflows
        // into the next, so the faces are four distinct greys.
        face.attributes->fillColor = 0xFF000000u | (state * 0x3F3F3Fu);
        FixtureText label;
        label.box = std::array<double, 4>{2, 2, 38, 14};
        label.runs = std::vector<FixtureRun>{Run(u"Go", {{"PTSf", std::to_string(8 + state)}})};
        states.cels.push_back(FixtureCel{{FixtureElement::Path(face), FixtureElement::Text(label)}, false, std::nullopt});
    }
    FixtureLayer web;
    web.web = true;
    FixtureHotspot area;
    area.right = 40;
    area.bottom = 16;
    area.link1 = u"next.html";
    area.text1 = u"btn";
    area.role = 0;
    web.cels.push_back(FixtureCel{{FixtureElement::Hotspot(area)}, false, std::nullopt});
    button.layers = {states, web};

    FixtureMaster animation;
    animation.id = 0x22;
    animation.name = u"Spin";
    animation.kind = 2;
    animation.frameCount = 3;
    FixtureLayer frames;
    frames.celPerFrame = true;
    // One entry per frame; the middle frame is hidden.
    frames.frameVisibility = {true, false, true};
    // Each frame moves the 8 by 8 square 4 to the right: x runs from 0 to 8, then 4 to 12, then 8
    // to 16.
    for (int32_t frame = 0; frame < 3; ++frame)
        frames.cels.push_back(
            FixtureCel{{FixtureElement::Path(Square(frame * 4.0, 0, frame * 4.0 + 8, 8))}, false, std::nullopt});
    animation.layers = {frames};
    // The masters are copied in here, so later changes to button or animation would not reach the
    // document.
    document.masters = {button, animation};

    FixtureInstance pressed;
    pressed.masterId = 0x21;
    pressed.matrix = std::array<double, 9>{1, 0, 0, 0, 1, 0, 10, 10, 1};
    // The last text is absent rather than empty, so both a given and a missing text are covered.
    pressed.texts = {u"Go on", u"next.html", u"_self", u"alt text", std::nullopt};
    pressed.effects = Shadow();
    FixtureInstance spinning;
    spinning.masterId = 0x22;
    // Doubles the size and moves by (60, 20), so the first frame's square covers (60, 20) to (76,
    // 36) before the instance's own steps apply.
    spinning.matrix = std::array<double, 9>{2, 0, 0, 0, 2, 0, 60, 20, 1};
    spinning.count = 3;
    spinning.offsetX = 5;
    spinning.offsetY = -5;
    spinning.rotation = 90;
    spinning.scale = 0.5;
    spinning.startOpacity = 100;
    spinning.endOpacity = 0;
    spinning.varXformMode = 1;
    FixtureHotspot slice;
    slice.left = 60;
    slice.top = 0;
    slice.right = 120;
    slice.bottom = 60;
    slice.sliceKind = 1;
    slice.text1 = u"slice";
    slice.startMark = 0;
    slice.endMark = 2;
    // The function is only stored here and runs when the writer reaches the slice. It captures
    // nothing, so it may outlive this function's locals.
    slice.exportItems = [](CObjectStreamWriter& out) { ExportItems(out, false); };

    FixtureLayer main;
    main.celPerFrame = false;
    main.cels.push_back(FixtureCel{{FixtureElement::Instance(pressed), FixtureElement::Instance(spinning)}, false,
                                   std::nullopt});
    FixtureLayer slices;
    slices.web = true;
    slices.cels.push_back(FixtureCel{{FixtureElement::Hotspot(slice)}, false, std::nullopt});
    // The web layer goes last, matching the read target's check that the top layer, and no other,
    // is the web layer.
    document.layers = {main, slices};
    // The frame list is written twice, once directly in the body and once inside the EXPv block,
    // so it is met at two depths.
    document.extraBodyItems = [](CObjectStreamWriter& out) {
        FrameList(out);
        out.Begin("EXPv");
        ExportItems(out, true);
        out.End();
    };
    return document;
}

// Four frames over a 24 x 16 screen, each a disposal of its own; the second
// interlaced with a local table, the third transparent, the last reaching
// past the screen's right edge; looping twice.
std::vector<uint8_t> AnimatedGif() {
    gif_fixture::File file;
    file.screenWidth = 24;
    file.screenHeight = 16;
    // Four colours of three bytes each: black, white, red and blue. Pixel indices of frames
    // without a local table must stay below 4.
    file.global.rgb = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    file.loopCount = 2;
    for (int i = 0; i < 4; ++i) {
        gif_fixture::Frame frame;
        frame.left = 3 * i;
        frame.top = i;
        // The last frame starts at x = 9 and is 16 wide, so it ends at 25, one pixel past the 24
        // wide screen. The others end at 10, 13 and 16.
        frame.width = i == 3 ? 16 : 10;
        frame.height = 9;
        frame.interlaced = i == 1;
        if (i == 1)
            frame.local.rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
        frame.transparent = i == 2 ? 1 : -1;
        frame.delay = 5 * (i + 1);
        frame.disposal = i;
        // Fills the indices row by row from the top, in the interlaced frame too. The divisor is
        // the size of the table in use, five for the local one and four for the global, so no
        // index falls outside it.
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                frame.indices.push_back(uint8_t((x + y + i) % (i == 1 ? 5 : 4)));
        file.frames.push_back(frame);
    }
    return gif_fixture::Encode(file);
}

// Replaces an existing file but creates no folders, so a missing one makes it return false. A
// failed write may leave a partial file behind.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The names become file names in the read_document folder. All four documents are built before
    // the first is written.
    const std::pair<const char*, FixtureDocument> seeds[] = {
        {"texts_across_and_down", TextsAcrossAndDown()},
        {"texts_on_paths", TextsOnPaths()},
        {"filter_effects_with_point_lists", FilterEffects()},
        {"buttons_animations_and_export", ButtonsAnimationsAndExport()},
    };
    for (const auto& [name, document] : seeds) {
        // Stops at the first failure with exit code 1; seeds already written stay in place. Wrong
        // usage gives 2 instead.
        if (!Write(folder + "/read_document/" + name, CLayeredDocumentWriter().File(document))) {
            std::fprintf(stderr, "cannot write %s\n", name);
            return 1;
        }
    }
    if (!Write(folder + "/gif_reader/offset_frames_every_disposal.gif", AnimatedGif())) {
        std::fprintf(stderr, "cannot write the GIF\n");
        return 1;
    }
    return 0;
}
