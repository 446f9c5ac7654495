#pragma once

// Writes layered documents for tests from the format's description,
// independent of the reader: a small PNG picture carrying the header record
// "vkBF", one "vkBT" tile chunk per bitmap tile and the deflated object
// stream "vkBS", whose top level holds the root block "VEKv".
//
// The structure: "VEKv" holds the canvas (WIDf, HITf, XLCf, YLCf), RESf,
// RSUi, BGCi, an optional FRCi and the layer list "LYLv". A layer "LAYv"
// holds BKGb, its cel list "CLLv" of "CELv" cels (ELMv, LCKb, VISb), and
// optionally MCLb, MSLb, URLb, LNMs, BLDi, OPAi, DISb and a frame visibility
// list "VIFv" of "VISb". An element list "ELMv" holds bitmaps "IMGv" (XLCf,
// YLCf, WPXi, HPXi, TSZi and the tile list "TILv" of "TIDi" ids, row by
// row), paths "PTHv" (vector_fixture_writer.h), groups "GRPv" (ELMv, VISb, BLDi, OPAi, OBNs, GRTi and the mask flag
// items LNKb, MENb, MNAb, MRXb) and inline masters "MSTv" (GRPv, MSNi, MOXf,
// MOYf, VISb, BLDi, OPAi). Masters of the body's "MSLv" hold LYLv, MSNi and
// optionally UNMs, MSYi and FRCi. The body may also hold the default path
// attributes "PATv" and the look lists "PLLv" of "BPLv", "FLDv" of "FPLv"
// and "GLDv" of "FGLv", written before the layers, and the document hotspot
// list "MNFv" (MNDs, MNTi, URLv) after them. Element lists also hold
// instances "ALSv", hotspots "URLv" and texts "TXTv" (vector_fixture_writer.h). Integers
// are lower-case hexadecimal,
// opacity in thousandths.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/object_stream_writer.h"
#include "support/png_fixture_writer.h"
#include "support/vector_fixture_writer.h"

struct FixtureElement {
    enum class EKind { kBitmap, kGroup, kInlineMaster, kRaw, kPath, kInstance, kHotspot, kText };
    EKind kind = EKind::kBitmap;
    // Bitmap: the rectangle and its pixels, 0xAARRGGBB row by row.
    int32_t left = 0, top = 0, width = 1, height = 1;
    std::vector<uint32_t> pixels;
    int32_t tileSize = 128;
    // Every element kind.
    bool visible = true;
    int32_t blendMode = 0;
    int32_t opacity = 1000;
    std::u16string name;  // OBNs when not empty
    // Group: its children; a group type other than 0 makes a mask group.
    std::vector<FixtureElement> children;
    int32_t groupType = 0;
    std::optional<bool> linked, enabled, noAlpha, mrx;
    // Inline master: its content group's children and unique-name id.
    uint32_t masterId = 0;
    double masterX = 0.0, masterY = 0.0;
    // Raw: tag and body written as given (an element kind read later).
    std::function<void(CObjectStreamWriter&)> raw;
    // Path: the whole block.
    std::shared_ptr<const FixturePath> path;
    // Instance ("ALSv") and hotspot or slice ("URLv"): the whole block.
    std::shared_ptr<const FixtureInstance> instance;
    std::shared_ptr<const FixtureHotspot> hotspot;
    // Text ("TXTv"): the whole block.
    std::shared_ptr<const FixtureText> text;

    template <class F>
    static FixtureElement Bitmap(int32_t left, int32_t top, int32_t width, int32_t height, F colour) {
        FixtureElement element;
        element.left = left;
        element.top = top;
        element.width = width;
        element.height = height;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                element.pixels.push_back(colour(x, y));
        return element;
    }
    static FixtureElement Group(std::vector<FixtureElement> children, int32_t groupType = 0) {
        FixtureElement element;
        element.kind = EKind::kGroup;
        element.children = std::move(children);
        element.groupType = groupType;
        return element;
    }
    static FixtureElement InlineMaster(std::vector<FixtureElement> content, uint32_t id) {
        FixtureElement element;
        element.kind = EKind::kInlineMaster;
        element.children = std::move(content);
        element.masterId = id;
        return element;
    }
    static FixtureElement Path(FixturePath path) {
        FixtureElement element;
        element.kind = EKind::kPath;
        element.path = std::make_shared<const FixturePath>(std::move(path));
        return element;
    }
    static FixtureElement Instance(FixtureInstance instance) {
        FixtureElement element;
        element.kind = EKind::kInstance;
        element.instance = std::make_shared<const FixtureInstance>(std::move(instance));
        return element;
    }
    static FixtureElement Hotspot(FixtureHotspot hotspot) {
        FixtureElement element;
        element.kind = EKind::kHotspot;
        element.hotspot = std::make_shared<const FixtureHotspot>(std::move(hotspot));
        return element;
    }
    static FixtureElement Text(FixtureText text) {
        FixtureElement element;
        element.kind = EKind::kText;
        element.text = std::make_shared<const FixtureText>(std::move(text));
        return element;
    }
    static FixtureElement Raw(std::function<void(CObjectStreamWriter&)> write) {
        FixtureElement element;
        element.kind = EKind::kRaw;
        element.raw = std::move(write);
        return element;
    }
};

struct FixtureCel {
    std::vector<FixtureElement> elements;
    bool locked = false;
    std::optional<bool> visible;
};

struct FixtureLayer {
    std::u16string name;
    bool background = false;
    bool web = false;
    std::optional<bool> celPerFrame;  // MCLb
    std::optional<bool> sharedCel;    // MSLb
    std::optional<bool> expanded;     // DISb
    int32_t blendMode = 0;
    int32_t opacity = 1000;
    std::vector<FixtureCel> cels;
    // VIFv, written after the cel list unless visibilityFirst.
    std::vector<bool> frameVisibility;
    bool visibilityFirst = false;
};

struct FixtureMaster {
    uint32_t id = 0;
    std::u16string name;  // UNMs when not empty
    int32_t kind = 0;
    std::optional<int32_t> frameCount;
    std::vector<FixtureLayer> layers;
};

struct FixtureDocument {
    double left = 0.0, top = 0.0, width = 64.0, height = 48.0;
    double resolution = 72.0;
    int32_t resolutionUnit = 0;
    uint32_t canvasColor = 0xFFFFFFFF;
    std::optional<int32_t> frameCount;
    std::vector<FixtureLayer> layers;
    std::vector<FixtureMaster> masters;
    std::optional<FixtureAttributes> pathDefaults;
    std::vector<FixtureBrush> brushLibrary;
    std::vector<FixtureFill> fillLibrary;
    std::vector<FixtureGradient> gradientLibrary;
    // "EFDv" when set.
    std::optional<std::vector<FixtureEffectList>> documentEffects;
    // The top-level libraries ahead of the body: "ZSLv" and "ZEPv" when set.
    std::optional<std::vector<FixtureStyle>> styleLibrary;
    std::optional<std::vector<FixtureEffectList>> effectLibrary;
    // "MNFv", written after the layers when any of it is given.
    std::optional<std::u16string> hotspotListName;
    std::optional<int32_t> hotspotListWord;
    std::vector<FixtureHotspot> hotspotList;
    // Written into the body after everything above.
    std::function<void(CObjectStreamWriter&)> extraBodyItems;
    // The PNG's own picture (what viewers without the editor show): 1 x 1
    // white unless given, else flatWidth x flatHeight of flatPicture(x, y).
    std::function<uint32_t(uint32_t, uint32_t)> flatPicture;
    uint32_t flatWidth = 1, flatHeight = 1;
};

class CLayeredDocumentWriter {
public:
    using Bytes = std::vector<uint8_t>;

    // The object stream of the document, not deflated.
    Bytes Stream(const FixtureDocument& document) {
        m_tiles.clear();
        CObjectStreamWriter out;
        CVectorFixtureWriter libraries(m_tiles);
        if (document.styleLibrary) {
            out.Begin("ZSLv");
            for (const FixtureStyle& style : *document.styleLibrary)
                libraries.Style(out, style);
            out.End();
        }
        if (document.effectLibrary) {
            out.Begin("ZEPv");
            for (const FixtureEffectList& list : *document.effectLibrary)
                CVectorFixtureWriter::EffectList(out, list);
            out.End();
        }
        out.Begin("VEKv");
        out.Float("WIDf", document.width).Float("HITf", document.height);
        out.Float("XLCf", document.left).Float("YLCf", document.top);
        out.Float("RESf", document.resolution).Int("RSUi", document.resolutionUnit);
        out.Int("BGCi", int32_t(document.canvasColor));
        if (document.frameCount)
            out.Int("FRCi", *document.frameCount);
        CVectorFixtureWriter vectors(m_tiles);
        if (document.pathDefaults)
            vectors.Attributes(out, *document.pathDefaults);
        if (!document.brushLibrary.empty()) {
            out.Begin("PLLv");
            for (const FixtureBrush& brush : document.brushLibrary)
                vectors.Brush(out, brush);
            out.End();
        }
        if (!document.fillLibrary.empty()) {
            out.Begin("FLDv");
            for (const FixtureFill& fill : document.fillLibrary)
                vectors.Fill(out, fill);
            out.End();
        }
        if (!document.gradientLibrary.empty()) {
            out.Begin("GLDv");
            for (const FixtureGradient& gradient : document.gradientLibrary)
                vectors.Gradient(out, gradient);
            out.End();
        }
        if (document.documentEffects) {
            out.Begin("EFDv");
            for (const FixtureEffectList& list : *document.documentEffects)
                CVectorFixtureWriter::EffectList(out, list);
            out.End();
        }
        if (!document.masters.empty()) {
            out.Begin("MSLv");
            for (const FixtureMaster& master : document.masters)
                WriteMaster(out, master);
            out.End();
        }
        WriteLayerList(out, document.layers);
        if (document.hotspotListName || document.hotspotListWord || !document.hotspotList.empty()) {
            out.Begin("MNFv");
            if (document.hotspotListName)
                out.String("MNDs", *document.hotspotListName);
            if (document.hotspotListWord)
                out.Int("MNTi", *document.hotspotListWord);
            for (const FixtureHotspot& hotspot : document.hotspotList)
                CVectorFixtureWriter::Hotspot(out, hotspot);
            out.End();
        }
        if (document.extraBodyItems)
            document.extraBodyItems(out);
        out.End();
        return out.Get();
    }

    // The whole file: the picture with the private chunks before its data.
    Bytes File(const FixtureDocument& document) {
        const Bytes stream = Stream(document);
        CPngFixtureWriter png =
            document.flatPicture
                ? CPngFixtureWriter::Rgba(document.flatWidth, document.flatHeight, document.flatPicture)
                : CPngFixtureWriter::Rgba(1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        png.chunksBefore.push_back({"vkBF", CPngFixtureWriter::HeaderRecord()});
        for (const auto& tile : m_tiles)
            png.chunksBefore.push_back({"vkBT", tile});
        png.chunksBefore.push_back({"vkBS", CPngFixtureWriter::Deflate(stream)});
        return png.Write();
    }

    // The tile chunks the last File or Stream made.
    const std::vector<Bytes>& Tiles() const { return m_tiles; }

private:
    void WriteLayerList(CObjectStreamWriter& out, const std::vector<FixtureLayer>& layers) {
        out.Begin("LYLv");
        for (const FixtureLayer& layer : layers)
            WriteLayer(out, layer);
        out.End();
    }

    void WriteLayer(CObjectStreamWriter& out, const FixtureLayer& layer) {
        out.Begin("LAYv");
        out.Bool("BKGb", layer.background);
        if (!layer.name.empty())
            out.String("LNMs", layer.name);
        if (layer.web)
            out.Bool("URLb", true);
        if (layer.celPerFrame)
            out.Bool("MCLb", *layer.celPerFrame);
        if (layer.sharedCel)
            out.Bool("MSLb", *layer.sharedCel);
        if (layer.expanded)
            out.Bool("DISb", *layer.expanded);
        if (layer.blendMode != 0)
            out.Int("BLDi", layer.blendMode);
        if (layer.opacity != 1000)
            out.Int("OPAi", layer.opacity);
        if (layer.visibilityFirst)
            WriteVisibility(out, layer.frameVisibility);
        out.Begin("CLLv");
        for (const FixtureCel& cel : layer.cels) {
            out.Begin("CELv");
            WriteElements(out, cel.elements);
            out.Bool("LCKb", cel.locked);
            if (cel.visible)
                out.Bool("VISb", *cel.visible);
            out.End();
        }
        out.End();
        if (!layer.visibilityFirst)
            WriteVisibility(out, layer.frameVisibility);
        out.End();
    }

    static void WriteVisibility(CObjectStreamWriter& out, const std::vector<bool>& visibility) {
        if (visibility.empty())
            return;
        out.Begin("VIFv");
        for (bool visible : visibility)
            out.Bool("VISb", visible);
        out.End();
    }

    void WriteElements(CObjectStreamWriter& out, const std::vector<FixtureElement>& elements) {
        out.Begin("ELMv");
        for (const FixtureElement& element : elements)
            WriteElement(out, element);
        out.End();
    }

    static void WriteCommon(CObjectStreamWriter& out, const FixtureElement& element) {
        if (!element.visible)
            out.Bool("VISb", false);
        if (element.blendMode != 0)
            out.Int("BLDi", element.blendMode);
        if (element.opacity != 1000)
            out.Int("OPAi", element.opacity);
    }

    void WriteElement(CObjectStreamWriter& out, const FixtureElement& element) {
        switch (element.kind) {
            case FixtureElement::EKind::kBitmap: WriteBitmap(out, element); break;
            case FixtureElement::EKind::kGroup: WriteGroup(out, element, element.groupType); break;
            case FixtureElement::EKind::kInlineMaster:
                out.Begin("MSTv");
                WriteGroup(out, FixtureElement::Group(element.children), 0);
                out.Int("MSNi", int32_t(element.masterId));
                if (element.masterX != 0.0 || element.masterY != 0.0)
                    out.Float("MOXf", element.masterX).Float("MOYf", element.masterY);
                WriteCommon(out, element);
                out.End();
                break;
            case FixtureElement::EKind::kRaw: element.raw(out); break;
            case FixtureElement::EKind::kPath: CVectorFixtureWriter(m_tiles).Path(out, *element.path); break;
            case FixtureElement::EKind::kInstance: CVectorFixtureWriter::Instance(out, *element.instance); break;
            case FixtureElement::EKind::kHotspot: CVectorFixtureWriter::Hotspot(out, *element.hotspot); break;
            case FixtureElement::EKind::kText: CVectorFixtureWriter(m_tiles).Text(out, *element.text); break;
        }
    }

    void WriteGroup(CObjectStreamWriter& out, const FixtureElement& group, int32_t groupType) {
        out.Begin("GRPv");
        WriteElements(out, group.children);
        WriteCommon(out, group);
        if (!group.name.empty())
            out.String("OBNs", group.name);
        if (groupType != 0)
            out.Int("GRTi", groupType);
        if (group.linked)
            out.Bool("LNKb", *group.linked);
        if (group.enabled)
            out.Bool("MENb", *group.enabled);
        if (group.noAlpha)
            out.Bool("MNAb", *group.noAlpha);
        if (group.mrx)
            out.Bool("MRXb", *group.mrx);
        out.End();
    }

    void WriteBitmap(CObjectStreamWriter& out, const FixtureElement& bitmap) {
        out.Begin("IMGv");
        CVectorFixtureWriter(m_tiles).ImageItems(
            out, FixtureImage{bitmap.left, bitmap.top, bitmap.width, bitmap.height, bitmap.pixels, bitmap.tileSize});
        if (!bitmap.name.empty())
            out.String("OBNs", bitmap.name);
        WriteCommon(out, bitmap);
        out.End();
    }

    void WriteMaster(CObjectStreamWriter& out, const FixtureMaster& master) {
        out.Begin("MSTv");
        out.Int("MSNi", int32_t(master.id));
        if (!master.name.empty())
            out.String("UNMs", master.name);
        if (master.kind != 0)
            out.Int("MSYi", master.kind);
        if (master.frameCount)
            out.Int("FRCi", *master.frameCount);
        WriteLayerList(out, master.layers);
        out.End();
    }

    std::vector<FixtureBytes> m_tiles;
};
