#pragma once

// Writes the vector blocks of layered documents for tests, from the format's
// description and independent of the reader: tiled bitmaps and masks, path
// elements with their contours and primitive, path attributes and the looks
// in them. Every optional value is written only when set, so a test states
// exactly which items a block holds; unset required items make malformed
// blocks on purpose.
//
// The blocks: "IMGv" (XLCf, YLCf, WPXi, HPXi, TSZi, "TILv" of "TIDi" row by
// row); a tiled mask (WPXi, HPXi, TSZi, "TILv"); "PTHv" (PATv, RNDi, TOXf,
// TOYf, VISb, BLDi, OPAi, OBNs, BRPi, PTTi, FOTb, PCFb with PSXf..PFYf, then
// the contour lists "PCLv" of "PPLv" (ISCb, PPCi, "PPTv" of XLCf, YLCf,
// VELf, PRSf, DURi, RNDi) and "PBLv" of "PBPv" (ISCb, PPCi, "PBTv" of XLCf,
// YLCf, XPCf, YPCf, XSCf, YSCf, CRVb, RNDi, "BZLv" of BZCi and "BAZv"
// samples, a nested "PPLv"), then "PRIv" (PATv, MTXv of M00f..M22f, "RCTv"
// of RDSf LFTf TOPf RITf BOTf, PSXf..PFYf)); "PATv" (BPLv, FPLv, TXBv, TXFv,
// BCLi, FCLi); "FPLv" (CATs, INMs, UNMs, RDOb, integer and flag items,
// "FGLv", "FPTv"); "FGLv" (CATs, INMs, UNMs, "FGVv" stop list, "FGYv" of
// "FG0v" and "FG1v"; a stop list holds "FGIv" stops of FGCi and FGPf, and
// FNCi); "FPTv" (INMs, UNMs, IMGv); "TXBv"/"TXFv" (INMs, UNMs, "MSKv");
// "BPLv" (CATs, INMs, UNMs, RDOb, integer items, BIAb); "EFLv" (CATs, INMs,
// UNMs, "EPDv"/"EPSv" entries, each a dictionary of "DCEv" entries with a
// "DCKs" key and a "DCVs" text value or a "GPLv" point list); "ZSTv" (ZSNs,
// ZSFi, ZSOi, PATv, PSXf..PFYf, BRPi, FOTb, FALi FATi FARi FABi, EFLv, IMGv previews, the text
// items FONs PTSf HSCf RKNf LEDf LDMi JSTi ATKb TIAb TAAi TA1i TA2i TOSi BOLb
// ITLb UNDb).
//
// Symbol instances "ALSv" (MSNi, ALNi, MTXv, XFMi, VISb, BLDi, OPAi, OBNs,
// ANNi, ANXf, ANYf, ANRi, ASCf, ASOi, AEOi, BUTs, INMs, A2Ts, ALTs, FILs,
// DVLb) and hotspots "URLv" (LFTf, TOPf, RITf, BOTf, URSi, a polygon "PBPv"
// or "PPLv", FCLi, INMs, A2Ts, ALTs, OBNs, UNMs, MSNi, and the slice items
// TSLi, FILs, HTMs, TDTs, ROLi, EXPv, ANSi, ANEi).
//
// Text "TXTv" (LFTf TOPf RITf BOTf, MTXv, ORIi XFMi BLDi OPAi BRPi PTTi TAAi
// TA1i TA2i TOSi, RNDi, TOXf TOYf, VISb FOTb ATKb ATEb, PATv, PCFb with
// PSXf..PFYf, the default style's items and FONs, "TAPv" (PTHv, TAMi, CHOf),
// EFLv, the run list "TFSv" (per run its style items, FONs, FCLi, then TRNs),
// IMGv, OBNs, DTAv).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/object_stream_writer.h"
#include "support/png_fixture_writer.h"

using FixtureBytes = std::vector<uint8_t>;

struct FixtureImage {
    int32_t left = 0, top = 0, width = 1, height = 1;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB row by row
    int32_t tileSize = 128;
};

struct FixtureMask {
    int32_t width = 1, height = 1, tileSize = 256;
    std::vector<uint8_t> values;  // row by row
    // Written in place of the first tile's id: an id the file does not hold.
    std::optional<int32_t> missingTileId;
};

struct FixtureSample {
    std::optional<std::string> velocity, pressure;  // "f" text as written
    std::optional<int32_t> duration;
};

struct FixtureSampledPoint {
    double x = 0.0, y = 0.0;
    FixtureSample sample;
    std::optional<int32_t> extra;  // RNDi
};

struct FixtureSampledContour {
    std::optional<bool> closed;
    std::optional<int32_t> count;  // PPCi, before the points
    std::vector<FixtureSampledPoint> points;
};

struct FixtureBezierPoint {
    double x = 0.0, y = 0.0;
    std::optional<double> predecessorX, predecessorY, successorX, successorY;
    bool smooth = false;
    std::optional<int32_t> extra;
    std::optional<std::vector<FixtureSample>> samples;  // BZLv
    std::optional<int32_t> sampleCount;                 // BZCi; the samples' count when unset
    std::optional<FixtureSampledContour> segment;       // nested PPLv
};

struct FixtureBezierContour {
    std::optional<bool> closed = false;  // ISCb is required
    std::optional<int32_t> count;        // PPCi; the points' count when unset
    bool omitCount = false;
    std::vector<FixtureBezierPoint> points;
};

struct FixtureStops {
    std::vector<std::pair<uint32_t, double>> stops;
    std::optional<int32_t> count;  // FNCi, after the stops
};

struct FixtureGradient {
    std::optional<std::u16string> category = u"gc_Test", internalName = u"gn_Test", userName;
    std::optional<FixtureStops> first = FixtureStops{};  // FGVv
    std::optional<std::pair<FixtureStops, FixtureStops>> second;  // FGYv
};

struct FixturePattern {
    std::optional<std::u16string> internalName = u"pn_Test", userName;
    std::optional<FixtureImage> image;
};

struct FixtureTexture {
    std::optional<std::u16string> internalName = u"tn_Test", userName;
    std::optional<FixtureMask> mask;
};

struct FixtureFill {
    std::optional<std::u16string> category, internalName, userName;
    std::optional<bool> flag;
    std::vector<std::pair<std::string, int32_t>> ints;  // "FSXi", "FD1i", ...
    std::vector<std::pair<std::string, bool>> bools;    // "FDTb", "FRDb"
    std::optional<FixtureGradient> gradient;
    std::optional<FixturePattern> pattern;
};

struct FixtureBrush {
    std::optional<std::u16string> category, internalName, userName;
    std::optional<bool> flag;
    std::vector<std::pair<std::string, int32_t>> ints;  // in order, "BDIi", "SPZi", ...
    std::optional<bool> antiAliased;                    // BIAb
};

struct FixtureAttributes {
    std::optional<FixtureBrush> brush;
    std::optional<FixtureFill> fill;
    std::optional<FixtureTexture> brushTexture, fillTexture;
    std::optional<uint32_t> brushColor = 0xFF000000u, fillColor = 0xFFFFFFFFu;  // both required
};

struct FixtureRect {
    std::optional<double> roundness = 0.0, left, top, right, bottom;
};

// One effect of a list: its parameters as text, in order, then its point
// lists ("GPLv" of "GPTv" points, XLCf YLCf).
struct FixtureEffect {
    std::string tag = "EPDv";
    std::vector<std::pair<std::u16string, std::u16string>> params;
    std::vector<std::pair<std::u16string, std::vector<std::pair<double, double>>>> pointLists = {};
};

struct FixtureEffectList {
    std::optional<std::u16string> category = u"ec_Single", internalName = u"il_Fixture", userName;
    std::vector<FixtureEffect> effects;
    // Set: the entries stand before the names.
    bool effectsFirst = false;
};

struct FixturePrimitive {
    bool withAttributes = true;
    std::optional<std::array<double, 9>> matrix = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::optional<FixtureRect> rect;
    std::optional<std::array<double, 6>> handles;
    std::optional<FixtureEffectList> effects;
};

// A style; the sixteen required items are set unless cleared.
struct FixtureStyle {
    std::optional<std::u16string> name;
    std::optional<int32_t> firstValue = 0, secondValue = 0;
    std::optional<FixtureAttributes> attributes = FixtureAttributes{};
    std::optional<std::array<double, 6>> handles = std::array<double, 6>{};
    std::optional<int32_t> placement = 1;
    std::optional<bool> flag = false;
    std::optional<std::array<int32_t, 4>> bounds;  // FALi FATi FARi FABi
    std::optional<FixtureEffectList> effects;
    std::vector<FixtureImage> previews;
    // Text items, "f" values as written; the required ones set.
    std::optional<std::u16string> font = u"Arial";
    std::vector<std::pair<std::string, std::string>> floats = {{"PTSf", "12.0"}};
    std::vector<std::pair<std::string, int32_t>> ints;
    std::vector<std::pair<std::string, bool>> bools = {{"BOLb", false}, {"ITLb", false}, {"UNDb", false}};
};

struct FixturePath {
    std::optional<FixtureAttributes> attributes = FixtureAttributes{};
    std::optional<FixtureEffectList> effects;
    std::optional<uint32_t> stamp = 0u;  // RNDi is required
    std::optional<double> referenceX, referenceY;
    std::optional<bool> visible;
    std::optional<int32_t> blendMode, opacity, placement, secondWord;
    std::optional<bool> flag;
    std::u16string name;
    std::optional<std::array<double, 6>> handles;  // PCFb 1 and the six values
    std::optional<std::vector<FixtureSampledContour>> sampled;
    std::optional<std::vector<FixtureBezierContour>> bezier;
    bool bezierFirst = false;
    std::optional<FixturePrimitive> primitive;
    // Written last, after the contours.
    std::function<void(CObjectStreamWriter&)> extraItems;
};

struct FixtureInstance {
    std::optional<uint32_t> masterId = 0u;  // MSNi is required
    std::optional<uint32_t> linkId;         // ALNi
    // MTXv, required: rows of the 3 x 3 matrix, the translation in the last.
    std::optional<std::array<double, 9>> matrix = std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::optional<int32_t> varXformMode, blendMode, opacity, count, rotation, startOpacity, endOpacity;
    std::optional<bool> visible, exclusive;
    std::optional<double> offsetX, offsetY, scale;
    std::u16string name;
    // BUTs, INMs, A2Ts, ALTs, FILs.
    std::array<std::optional<std::u16string>, 5> texts;
    std::optional<FixtureEffectList> effects;  // EFLv
    // Written last.
    std::function<void(CObjectStreamWriter&)> extraItems;
};

struct FixtureHotspot {
    std::optional<double> left = 0.0, top = 0.0, right = 10.0, bottom = 10.0;  // all four required
    std::optional<int32_t> shape;
    std::optional<FixtureBezierContour> bezierPolygon;   // PBPv
    std::optional<FixtureSampledContour> sampledPolygon;  // PPLv
    std::optional<uint32_t> outlineColor;
    std::optional<std::u16string> link1, link2, link3;    // INMs, A2Ts, ALTs
    std::u16string name;                                  // OBNs
    std::optional<std::u16string> storedName;             // UNMs
    std::optional<uint32_t> uniqueId;                     // MSNi
    // The slice items.
    std::optional<int32_t> sliceKind, role;               // TSLi, ROLi
    std::optional<std::u16string> text1, text2, text3;    // FILs, HTMs, TDTs
    std::optional<int32_t> startMark, endMark;            // ANSi, ANEi
    // EXPv: the block's items, written by the caller.
    std::function<void(CObjectStreamWriter&)> exportItems;
};

// One run of a text's run list: its style items, then "TRNs" with the text.
struct FixtureRun {
    // "f", "i" and "b" items as written ("PTSf" "24", "JSTi" "1", "BOLb" "1").
    std::vector<std::pair<std::string, std::string>> items;
    std::optional<std::u16string> font;  // FONs
    std::optional<uint32_t> colour;      // FCLi
    std::u16string text;
};

// "TAPv": the path a text runs along.
struct FixtureTextPath {
    std::optional<FixturePath> path;  // PTHv
    std::optional<int32_t> placement;  // TAMi
    std::optional<double> offset;      // CHOf
};

struct FixtureText {
    std::optional<std::array<double, 4>> box;     // LFTf TOPf RITf BOTf
    std::optional<std::array<double, 9>> matrix;  // MTXv
    std::optional<int32_t> orientation, varXformMode, blendMode, opacity, placement, secondWord;
    std::optional<uint32_t> stamp;
    std::optional<double> referenceX, referenceY;
    std::optional<bool> visible, flag, autoKern, autoSize;
    std::optional<int32_t> antiAliasMode, antiAliasLevel1, antiAliasLevel2, oversampling;  // TAAi TA1i TA2i TOSi
    std::optional<FixtureAttributes> attributes;
    std::optional<std::array<double, 6>> handles;  // PCFb 1 and the six values
    // The default style: items as written, then FONs.
    std::vector<std::pair<std::string, std::string>> styleItems;
    std::optional<std::u16string> font;
    std::optional<FixtureTextPath> textPath;
    std::optional<FixtureEffectList> effects;
    // TFSv when set (an empty list writes an empty block).
    std::optional<std::vector<FixtureRun>> runs;
    std::optional<FixtureImage> image;  // IMGv, after the runs
    std::u16string name;                // OBNs when not empty
    std::vector<std::pair<std::u16string, std::u16string>> dictionary;  // DTAv when not empty
    // Written last, after the runs.
    std::function<void(CObjectStreamWriter&)> extraItems;
};

// The rectangle contour (left, top) .. (right, bottom) as corner points,
// clockwise from the top-left, closed.
inline FixtureBezierContour FixtureRectContour(double left, double top, double right, double bottom) {
    FixtureBezierContour contour;
    contour.closed = true;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
        FixtureBezierPoint point;
        point.x = x;
        point.y = y;
        contour.points.push_back(point);
    }
    return contour;
}

// Writes the blocks; tiles collects the tile chunks the bitmaps and masks
// need, their ids counting from 1 in the order made.
class CVectorFixtureWriter {
public:
    explicit CVectorFixtureWriter(std::vector<FixtureBytes>& tiles) : m_tiles(tiles) {}

    // The bitmap's grid starts at its top-left; tile (column, row) holds the
    // pixels of its cell in its first s x s pixels, s to a row, and the list
    // names the tiles row by row. Pixels past the bitmap are 0. Written as
    // the tag's block (its items only; the caller adds further ones before
    // End when it wants).
    void ImageItems(CObjectStreamWriter& out, const FixtureImage& image) {
        const int32_t s = image.tileSize;
        out.Float("XLCf", image.left).Float("YLCf", image.top);
        out.Int("WPXi", image.width).Int("HPXi", image.height).Int("TSZi", s);
        out.Begin("TILv");
        for (int32_t row = 0; row * s < image.height; ++row)
            for (int32_t column = 0; column * s < image.width; ++column) {
                FixtureBytes content(65536, 0);
                for (int32_t y = 0; y < s; ++y)
                    for (int32_t x = 0; x < s; ++x) {
                        const int32_t px = column * s + x, py = row * s + y;
                        const uint32_t argb = px < image.width && py < image.height
                                                  ? image.pixels[size_t(py) * size_t(image.width) + size_t(px)]
                                                  : 0;
                        CPngFixtureWriter::PutU32(content, 4 * size_t(y * s + x), argb);
                    }
                out.Int("TIDi", AddTile(false, content));
            }
        out.End();
    }

    // Byte tiles of s x s bytes, s to a row, named row by row.
    void Mask(CObjectStreamWriter& out, const FixtureMask& mask) {
        const int32_t s = mask.tileSize;
        out.Begin("MSKv").Int("WPXi", mask.width).Int("HPXi", mask.height).Int("TSZi", s);
        out.Begin("TILv");
        bool first = true;
        for (int32_t row = 0; row * s < mask.height; ++row)
            for (int32_t column = 0; column * s < mask.width; ++column) {
                FixtureBytes content(65536, 0);
                for (int32_t y = 0; y < s; ++y)
                    for (int32_t x = 0; x < s; ++x) {
                        const int32_t px = column * s + x, py = row * s + y;
                        if (px < mask.width && py < mask.height)
                            content[size_t(y * s + x)] = mask.values[size_t(py) * size_t(mask.width) + size_t(px)];
                    }
                const int32_t id = AddTile(true, content);
                out.Int("TIDi", first && mask.missingTileId ? *mask.missingTileId : id);
                first = false;
            }
        out.End().End();
    }

    void Path(CObjectStreamWriter& out, const FixturePath& path) {
        out.Begin("PTHv");
        if (path.attributes)
            Attributes(out, *path.attributes);
        if (path.stamp)
            out.Int("RNDi", int32_t(*path.stamp));
        if (path.referenceX)
            out.Float("TOXf", *path.referenceX);
        if (path.referenceY)
            out.Float("TOYf", *path.referenceY);
        if (path.visible)
            out.Bool("VISb", *path.visible);
        if (path.blendMode)
            out.Int("BLDi", *path.blendMode);
        if (path.opacity)
            out.Int("OPAi", *path.opacity);
        if (!path.name.empty())
            out.String("OBNs", path.name);
        if (path.placement)
            out.Int("BRPi", *path.placement);
        if (path.secondWord)
            out.Int("PTTi", *path.secondWord);
        if (path.flag)
            out.Bool("FOTb", *path.flag);
        if (path.handles) {
            out.Bool("PCFb", true);
            Handles(out, *path.handles);
        }
        if (path.bezierFirst)
            BezierList(out, path);
        if (path.sampled) {
            out.Begin("PCLv");
            for (const FixtureSampledContour& contour : *path.sampled)
                SampledContour(out, contour);
            out.End();
        }
        if (!path.bezierFirst)
            BezierList(out, path);
        if (path.primitive)
            Primitive(out, *path.primitive);
        if (path.effects)
            EffectList(out, *path.effects);
        if (path.extraItems)
            path.extraItems(out);
        out.End();
    }

    void Attributes(CObjectStreamWriter& out, const FixtureAttributes& attributes) {
        out.Begin("PATv");
        if (attributes.brush)
            Brush(out, *attributes.brush);
        if (attributes.fill)
            Fill(out, *attributes.fill);
        if (attributes.brushTexture)
            Texture(out, "TXBv", *attributes.brushTexture);
        if (attributes.fillTexture)
            Texture(out, "TXFv", *attributes.fillTexture);
        if (attributes.brushColor)
            out.Int("BCLi", int32_t(*attributes.brushColor));
        if (attributes.fillColor)
            out.Int("FCLi", int32_t(*attributes.fillColor));
        out.End();
    }

    void Fill(CObjectStreamWriter& out, const FixtureFill& fill) {
        out.Begin("FPLv");
        Names(out, fill.category, fill.internalName, fill.userName);
        if (fill.flag)
            out.Bool("RDOb", *fill.flag);
        for (const auto& [tag, value] : fill.ints)
            out.Int(tag.c_str(), value);
        for (const auto& [tag, value] : fill.bools)
            out.Bool(tag.c_str(), value);
        if (fill.gradient)
            Gradient(out, *fill.gradient);
        if (fill.pattern)
            Pattern(out, *fill.pattern);
        out.End();
    }

    void Gradient(CObjectStreamWriter& out, const FixtureGradient& gradient) {
        out.Begin("FGLv");
        Names(out, gradient.category, gradient.internalName, gradient.userName);
        if (gradient.first)
            Stops(out, "FGVv", *gradient.first);
        if (gradient.second) {
            out.Begin("FGYv");
            Stops(out, "FG0v", gradient.second->first);
            Stops(out, "FG1v", gradient.second->second);
            out.End();
        }
        out.End();
    }

    void Pattern(CObjectStreamWriter& out, const FixturePattern& pattern) {
        out.Begin("FPTv");
        Names(out, std::nullopt, pattern.internalName, pattern.userName);
        if (pattern.image) {
            out.Begin("IMGv");
            ImageItems(out, *pattern.image);
            out.End();
        }
        out.End();
    }

    void Texture(CObjectStreamWriter& out, const char* tag, const FixtureTexture& texture) {
        out.Begin(tag);
        Names(out, std::nullopt, texture.internalName, texture.userName);
        if (texture.mask)
            Mask(out, *texture.mask);
        out.End();
    }

    void Brush(CObjectStreamWriter& out, const FixtureBrush& brush) {
        out.Begin("BPLv");
        Names(out, brush.category, brush.internalName, brush.userName);
        if (brush.flag)
            out.Bool("RDOb", *brush.flag);
        for (const auto& [tag, value] : brush.ints)
            out.Int(tag.c_str(), value);
        if (brush.antiAliased)
            out.Bool("BIAb", *brush.antiAliased);
        out.End();
    }

    static void Matrix(CObjectStreamWriter& out, const std::array<double, 9>& values) {
        const char* tags[9] = {"M00f", "M01f", "M02f", "M10f", "M11f", "M12f", "M20f", "M21f", "M22f"};
        out.Begin("MTXv");
        for (int i = 0; i < 9; ++i)
            out.Float(tags[i], values[size_t(i)]);
        out.End();
    }

    static void Instance(CObjectStreamWriter& out, const FixtureInstance& instance) {
        out.Begin("ALSv");
        if (instance.masterId)
            out.Int("MSNi", int32_t(*instance.masterId));
        if (instance.linkId)
            out.Int("ALNi", int32_t(*instance.linkId));
        if (instance.matrix)
            Matrix(out, *instance.matrix);
        const std::pair<const char*, std::optional<int32_t>> ints[] = {
            {"XFMi", instance.varXformMode}, {"BLDi", instance.blendMode}, {"OPAi", instance.opacity},
            {"ANNi", instance.count}, {"ANRi", instance.rotation}, {"ASOi", instance.startOpacity},
            {"AEOi", instance.endOpacity}};
        for (const auto& [tag, value] : ints)
            if (value)
                out.Int(tag, *value);
        if (instance.visible)
            out.Bool("VISb", *instance.visible);
        if (!instance.name.empty())
            out.String("OBNs", instance.name);
        const std::pair<const char*, std::optional<double>> floats[] = {
            {"ANXf", instance.offsetX}, {"ANYf", instance.offsetY}, {"ASCf", instance.scale}};
        for (const auto& [tag, value] : floats)
            if (value)
                out.Float(tag, *value);
        const char* textTags[5] = {"BUTs", "INMs", "A2Ts", "ALTs", "FILs"};
        for (int i = 0; i < 5; ++i)
            if (instance.texts[size_t(i)])
                out.String(textTags[i], *instance.texts[size_t(i)]);
        if (instance.exclusive)
            out.Bool("DVLb", *instance.exclusive);
        if (instance.effects)
            EffectList(out, *instance.effects);
        if (instance.extraItems)
            instance.extraItems(out);
        out.End();
    }

    static void Hotspot(CObjectStreamWriter& out, const FixtureHotspot& hotspot) {
        out.Begin("URLv");
        const std::pair<const char*, std::optional<double>> sides[] = {
            {"LFTf", hotspot.left}, {"TOPf", hotspot.top}, {"RITf", hotspot.right}, {"BOTf", hotspot.bottom}};
        for (const auto& [tag, value] : sides)
            if (value)
                out.Float(tag, *value);
        if (hotspot.shape)
            out.Int("URSi", *hotspot.shape);
        if (hotspot.bezierPolygon) {
            const FixtureBezierContour& contour = *hotspot.bezierPolygon;
            out.Begin("PBPv");
            if (contour.closed)
                out.Bool("ISCb", *contour.closed);
            if (!contour.omitCount)
                out.Int("PPCi", contour.count ? *contour.count : int32_t(contour.points.size()));
            for (const FixtureBezierPoint& point : contour.points)
                BezierPoint(out, point);
            out.End();
        }
        if (hotspot.sampledPolygon)
            SampledContour(out, *hotspot.sampledPolygon);
        if (hotspot.outlineColor)
            out.Int("FCLi", int32_t(*hotspot.outlineColor));
        const std::pair<const char*, const std::optional<std::u16string>*> strings[] = {
            {"INMs", &hotspot.link1}, {"A2Ts", &hotspot.link2}, {"ALTs", &hotspot.link3},
            {"UNMs", &hotspot.storedName}, {"FILs", &hotspot.text1}, {"HTMs", &hotspot.text2},
            {"TDTs", &hotspot.text3}};
        for (const auto& [tag, value] : strings)
            if (*value)
                out.String(tag, **value);
        if (!hotspot.name.empty())
            out.String("OBNs", hotspot.name);
        const std::pair<const char*, std::optional<int32_t>> ints[] = {
            {"TSLi", hotspot.sliceKind}, {"ROLi", hotspot.role}, {"ANSi", hotspot.startMark},
            {"ANEi", hotspot.endMark}};
        for (const auto& [tag, value] : ints)
            if (value)
                out.Int(tag, *value);
        if (hotspot.uniqueId)
            out.Int("MSNi", int32_t(*hotspot.uniqueId));
        if (hotspot.exportItems) {
            out.Begin("EXPv");
            hotspot.exportItems(out);
            out.End();
        }
        out.End();
    }

    void Text(CObjectStreamWriter& out, const FixtureText& text) {
        out.Begin("TXTv");
        if (text.box) {
            const char* tags[4] = {"LFTf", "TOPf", "RITf", "BOTf"};
            for (size_t i = 0; i < 4; ++i)
                out.Float(tags[i], (*text.box)[i]);
        }
        if (text.matrix)
            Matrix(out, *text.matrix);
        const std::pair<const char*, std::optional<int32_t>> ints[] = {
            {"ORIi", text.orientation}, {"XFMi", text.varXformMode}, {"BLDi", text.blendMode},
            {"OPAi", text.opacity}, {"BRPi", text.placement}, {"PTTi", text.secondWord},
            {"TAAi", text.antiAliasMode}, {"TA1i", text.antiAliasLevel1}, {"TA2i", text.antiAliasLevel2},
            {"TOSi", text.oversampling}};
        for (const auto& [tag, value] : ints)
            if (value)
                out.Int(tag, *value);
        if (text.stamp)
            out.Int("RNDi", int32_t(*text.stamp));
        if (text.referenceX)
            out.Float("TOXf", *text.referenceX);
        if (text.referenceY)
            out.Float("TOYf", *text.referenceY);
        const std::pair<const char*, std::optional<bool>> bools[] = {
            {"VISb", text.visible}, {"FOTb", text.flag}, {"ATKb", text.autoKern}, {"ATEb", text.autoSize}};
        for (const auto& [tag, value] : bools)
            if (value)
                out.Bool(tag, *value);
        if (text.attributes)
            Attributes(out, *text.attributes);
        if (text.handles) {
            out.Bool("PCFb", true);
            Handles(out, *text.handles);
        }
        for (const auto& [tag, value] : text.styleItems)
            out.Text(tag.c_str(), value);
        if (text.font)
            out.String("FONs", *text.font);
        if (text.textPath) {
            out.Begin("TAPv");
            if (text.textPath->path)
                Path(out, *text.textPath->path);
            if (text.textPath->placement)
                out.Int("TAMi", *text.textPath->placement);
            if (text.textPath->offset)
                out.Float("CHOf", *text.textPath->offset);
            out.End();
        }
        if (text.effects)
            EffectList(out, *text.effects);
        if (text.runs)
            RunList(out, *text.runs);
        if (text.image) {
            out.Begin("IMGv");
            ImageItems(out, *text.image);
            out.End();
        }
        if (!text.name.empty())
            out.String("OBNs", text.name);
        if (!text.dictionary.empty()) {
            out.Begin("DTAv");
            for (const auto& [key, value] : text.dictionary)
                out.Begin("DCEv").String("DCKs", key).String("DCVs", value).End();
            out.End();
        }
        if (text.extraItems)
            text.extraItems(out);
        out.End();
    }

    // "TFSv": each run's style items, then its "TRNs".
    static void RunList(CObjectStreamWriter& out, const std::vector<FixtureRun>& runs) {
        out.Begin("TFSv");
        for (const FixtureRun& run : runs) {
            for (const auto& [tag, value] : run.items)
                out.Text(tag.c_str(), value);
            if (run.font)
                out.String("FONs", *run.font);
            if (run.colour)
                out.Int("FCLi", int32_t(*run.colour));
            out.String("TRNs", run.text);
        }
        out.End();
    }

private:
    int32_t AddTile(bool byteTile, const FixtureBytes& content) {
        const int32_t id = int32_t(m_tiles.size()) + 1;
        m_tiles.push_back(CPngFixtureWriter::TileChunk(id, byteTile, content));
        return id;
    }

    static void Names(CObjectStreamWriter& out, const std::optional<std::u16string>& category,
                      const std::optional<std::u16string>& internalName, const std::optional<std::u16string>& userName) {
        if (category)
            out.String("CATs", *category);
        if (internalName)
            out.String("INMs", *internalName);
        if (userName)
            out.String("UNMs", *userName);
    }

    static void Effects(CObjectStreamWriter& out, const FixtureEffectList& list) {
        for (const FixtureEffect& effect : list.effects) {
            out.Begin(effect.tag.c_str());
            for (const auto& [key, value] : effect.params) {
                out.Begin("DCEv");
                out.String("DCKs", key).String("DCVs", value);
                out.End();
            }
            for (const auto& [key, points] : effect.pointLists) {
                out.Begin("DCEv").String("DCKs", key).Begin("GPLv");
                for (const auto& [x, y] : points)
                    out.Begin("GPTv").Float("XLCf", x).Float("YLCf", y).End();
                out.End().End();
            }
            out.End();
        }
    }

    static void Handles(CObjectStreamWriter& out, const std::array<double, 6>& handles) {
        const char* tags[6] = {"PSXf", "PSYf", "PEXf", "PEYf", "PFXf", "PFYf"};
        for (int i = 0; i < 6; ++i)
            out.Float(tags[i], handles[size_t(i)]);
    }

    static void Stops(CObjectStreamWriter& out, const char* tag, const FixtureStops& stops) {
        out.Begin(tag);
        for (const auto& [colour, position] : stops.stops)
            out.Begin("FGIv").Int("FGCi", int32_t(colour)).Float("FGPf", position).End();
        if (stops.count)
            out.Int("FNCi", *stops.count);
        out.End();
    }

    static void Sample(CObjectStreamWriter& out, const FixtureSample& sample) {
        if (sample.velocity)
            out.Text("VELf", *sample.velocity);
        if (sample.pressure)
            out.Text("PRSf", *sample.pressure);
        if (sample.duration)
            out.Int("DURi", *sample.duration);
    }

    static void SampledContour(CObjectStreamWriter& out, const FixtureSampledContour& contour) {
        out.Begin("PPLv");
        if (contour.closed)
            out.Bool("ISCb", *contour.closed);
        if (contour.count)
            out.Int("PPCi", *contour.count);
        for (const FixtureSampledPoint& point : contour.points) {
            out.Begin("PPTv").Float("XLCf", point.x).Float("YLCf", point.y);
            Sample(out, point.sample);
            if (point.extra)
                out.Int("RNDi", *point.extra);
            out.End();
        }
        out.End();
    }

    static void BezierList(CObjectStreamWriter& out, const FixturePath& path) {
        if (!path.bezier)
            return;
        out.Begin("PBLv");
        for (const FixtureBezierContour& contour : *path.bezier) {
            out.Begin("PBPv");
            if (contour.closed)
                out.Bool("ISCb", *contour.closed);
            if (!contour.omitCount)
                out.Int("PPCi", contour.count ? *contour.count : int32_t(contour.points.size()));
            for (const FixtureBezierPoint& point : contour.points)
                BezierPoint(out, point);
            out.End();
        }
        out.End();
    }

    static void BezierPoint(CObjectStreamWriter& out, const FixtureBezierPoint& point) {
        out.Begin("PBTv").Float("XLCf", point.x).Float("YLCf", point.y);
        if (point.predecessorX)
            out.Float("XPCf", *point.predecessorX);
        if (point.predecessorY)
            out.Float("YPCf", *point.predecessorY);
        if (point.successorX)
            out.Float("XSCf", *point.successorX);
        if (point.successorY)
            out.Float("YSCf", *point.successorY);
        if (point.smooth)
            out.Bool("CRVb", true);
        if (point.extra)
            out.Int("RNDi", *point.extra);
        if (point.samples) {
            out.Begin("BZLv");
            out.Int("BZCi", point.sampleCount ? *point.sampleCount : int32_t(point.samples->size()));
            for (const FixtureSample& sample : *point.samples) {
                out.Begin("BAZv");
                Sample(out, sample);
                out.End();
            }
            out.End();
        }
        if (point.segment)
            SampledContour(out, *point.segment);
        out.End();
    }

    void Primitive(CObjectStreamWriter& out, const FixturePrimitive& primitive) {
        out.Begin("PRIv");
        if (primitive.withAttributes)
            Attributes(out, FixtureAttributes{});
        if (primitive.matrix) {
            const char* tags[9] = {"M00f", "M01f", "M02f", "M10f", "M11f", "M12f", "M20f", "M21f", "M22f"};
            out.Begin("MTXv");
            for (int i = 0; i < 9; ++i)
                out.Float(tags[i], (*primitive.matrix)[size_t(i)]);
            out.End();
        }
        if (primitive.rect) {
            const FixtureRect& rect = *primitive.rect;
            out.Begin("RCTv");
            const std::pair<const char*, std::optional<double>> items[] = {
                {"RDSf", rect.roundness}, {"LFTf", rect.left}, {"TOPf", rect.top}, {"RITf", rect.right},
                {"BOTf", rect.bottom}};
            for (const auto& [tag, value] : items)
                if (value)
                    out.Float(tag, *value);
            out.End();
        }
        if (primitive.handles)
            Handles(out, *primitive.handles);
        if (primitive.effects)
            EffectList(out, *primitive.effects);
        out.End();
    }

public:
    static void EffectList(CObjectStreamWriter& out, const FixtureEffectList& list) {
        out.Begin("EFLv");
        if (list.effectsFirst)
            Effects(out, list);
        Names(out, list.category, list.internalName, list.userName);
        if (!list.effectsFirst)
            Effects(out, list);
        out.End();
    }

    void Style(CObjectStreamWriter& out, const FixtureStyle& style) {
        out.Begin("ZSTv");
        if (style.name)
            out.String("ZSNs", *style.name);
        if (style.firstValue)
            out.Int("ZSFi", *style.firstValue);
        if (style.secondValue)
            out.Int("ZSOi", *style.secondValue);
        if (style.attributes)
            Attributes(out, *style.attributes);
        if (style.handles)
            Handles(out, *style.handles);
        if (style.placement)
            out.Int("BRPi", *style.placement);
        if (style.flag)
            out.Bool("FOTb", *style.flag);
        if (style.bounds) {
            const char* tags[4] = {"FALi", "FATi", "FARi", "FABi"};
            for (size_t i = 0; i < 4; ++i)
                out.Int(tags[i], (*style.bounds)[i]);
        }
        if (style.effects)
            EffectList(out, *style.effects);
        for (const FixtureImage& preview : style.previews) {
            out.Begin("IMGv");
            ImageItems(out, preview);
            out.End();
        }
        if (style.font)
            out.String("FONs", *style.font);
        for (const auto& [tag, text] : style.floats)
            out.Text(tag.c_str(), text);
        for (const auto& [tag, value] : style.ints)
            out.Int(tag.c_str(), value);
        for (const auto& [tag, value] : style.bools)
            out.Bool(tag.c_str(), value);
        out.End();
    }

private:

    std::vector<FixtureBytes>& m_tiles;
};
