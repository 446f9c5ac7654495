/*
 * Builds small vector documents in memory and runs them through the importer into a host that
 * records its calls. The free functions go from plain values to document objects: corners make
 * contours, contours and looks make a path spec, and the spec becomes a path that a test can add
 * to the document. The fixture owns the builder, the importer and the host. A test fills the first
 * cel, calls the import, then reads the host's record; the document reaches the importer through a
 * static slot rather than through the bytes passed in.
 */
#pragma once

// Documents built element by element for the translation tests, imported
// into the recording host; the expected call traces come from hand work or
// from an independent model's tables (data/ambrel_model_calls.txt).

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "appearance/filters/filter_factory.h"
#include "appearance/filters/filter_keys.h"
#include "appearance/filter_effect_look.h"
#include "document/alias.h"
#include "document/group.h"
#include "document/look/brush_look.h"
#include "document/look/effect_keys.h"
#include "document/look/effect_look.h"
#include "document/look/effect_vector.h"
#include "document/look/gradient_look.h"
#include "document/look/path_look_factory.h"
#include "document/master.h"
#include "document/path/path.h"
#include "document/primitive/primitive_rect.h"
#include "framework/containers/dict.h"
#include "framework/containers/unique_name.h"
#include "framework/geometry/matrix.h"
#include "geometry/contour.h"
#include "host/import_documents.h"
#include "host/larkspire_import.h"
#include "host/recording_host.h"

namespace translation {

using Trace = std::vector<std::string>;

// The model's trace of a named case.
inline Trace ModelTrace(const std::string& name) {
    // A file that fails to open yields no lines, so it ends in the same failure as an unknown case
    // name.
    std::ifstream file(std::string(LARKSPIRE_HOST_DATA) + "/ambrel_model_calls.txt");
    Trace trace;
    std::string line;
    bool inside = false;
    while (std::getline(file, line)) {
        if (line == "case " + name) {
            inside = true;
        } else if (inside && line == "end") {
            // Only a case closed by its "end" line returns here. The lines "case a", "NewPath",
            // "end" give a trace holding just "NewPath".
            return trace;
        } else if (inside) {
            trace.push_back(line);
        }
    }
    // The failure is not fatal: the caller still gets a trace, empty when the name was not found,
    // or holding the lines read so far when the file stopped before "end".
    ADD_FAILURE() << "no model case " << name;
    return trace;
}

struct Point {
    FPoint anchor, previous, next;
};

// Both control points sit on the anchor, so a segment between two corners is straight.
inline Point Corner(float x, float y) { return {{x, y}, {x, y}, {x, y}}; }

struct Contour {
    bool closed = true;
    std::vector<Point> points;
};

inline Contour Box(float left, float top, float right, float bottom, bool closed = true) {
    // Box(0, 0, 10, 5) gives (0, 0), (10, 0), (10, 5), (0, 5). The first corner is not repeated at
    // the end; closing is left to the flag.
    return {closed, {Corner(left, top), Corner(right, top), Corner(right, bottom), Corner(left, bottom)}};
}

inline TRkPtr<CContour> MakeContour(const Contour& source) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    for (size_t i = 0; i < source.points.size(); ++i) {
        CBezPt point;
        point.predecessor = source.points[i].previous;
        point.anchor = source.points[i].anchor;
        point.successor = source.points[i].next;
        // The contour starts empty and each point goes in at index i, the current end, so the
        // source order is kept.
        contour->InsertBezPts(int32_t(i), 1, &point, nullptr, nullptr, nullptr, 0, nullptr);
    }
    contour->SetClosed(source.closed, false);
    return contour;
}

inline TRkPtr<IDbLook> SolidFill() {
    CDbStdFillParms parms;
    return CDbFillPathLook::Create(nullptr, nullptr, nullptr, parms, 1);
}

inline TRkPtr<IDbLook> FillOf(const CDbStdFillParms& parms) {
    // Unlike SolidFill, which passes null for all three leading arguments, this gives the look a
    // name.
    return CDbFillPathLook::Create(nullptr, CRkString::FromUtf8("fn_Test").Get(), nullptr, parms, 1);
}

// A gradient fill of the kind with colour stops and opacity stops {position,
// 0xAARRGGBB}.
inline TRkPtr<IDbLook> GradientFill(uint8_t kind, std::vector<std::pair<float, uint32_t>> colour,
                                    std::vector<std::pair<float, uint32_t>> opacity = {{0.0f, 0xFF000000u},
                                                                                      {1.0f, 0xFF000000u}}) {
    CGradientRamps ramps;
    ramps.colour.count = uint32_t(colour.size());
    // Callers write a stop as position then colour, while the ramp takes colour then position:
    // {0.5, 0x80FF8000} is stored as {0x80FF8000, 0.5}.
    for (size_t i = 0; i < colour.size(); ++i)
        ramps.colour.stops[i] = {colour[i].second, colour[i].first};
    ramps.opacity.count = uint32_t(opacity.size());
    for (size_t i = 0; i < opacity.size(); ++i)
        ramps.opacity.stops[i] = {opacity[i].second, opacity[i].first};
    CDbStdFillParms parms;
    // The kind is passed on unchecked, so the caller must give a gradient kind for the ramps to
    // matter.
    parms.fillKind = kind;
    parms.gradient = CDbGradientLook::Create(nullptr, CRkString::FromUtf8("gn_Test"), nullptr, &ramps, 1);
    return FillOf(parms);
}

inline TRkPtr<IDbLook> Stroke(uint16_t diameter, bool round, void (*adjust)(CDbBrushParms&) = nullptr) {
    CDbBrushParms parms{};
    parms.tip.diameter = diameter;
    parms.tip.aspect = 1000;
    parms.tipCount = 1;
    parms.pixelStepping = 1;
    parms.tip.flags = round ? CDbBrushTipParms::kRound : 0;
    // Runs after the defaults are set and before the look is created, so the callback can override
    // any of them, diameter and flags included.
    if (adjust)
        adjust(parms);
    return CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 1);
}

// A default spec has no contours, no fill look and no stroke look; the two colours are still
// handed to the path. The handles count only when withHandles is set.
struct PathSpec {
    std::vector<Contour> contours;
    TRkPtr<IDbLook> fill;
    uint32_t fillColor = 0xFFFFFFFF;
    TRkPtr<IDbLook> stroke;
    uint32_t strokeColor = 0xFF000000;
    bool withHandles = false;
    FPoint handles[3] = {};
};

inline TRkPtr<CDbPath> MakePath(const PathSpec& spec) {
    CDbPathAttributes attributes;
    attributes.fillLook = spec.fill;
    attributes.brushLook = spec.stroke;
    attributes.fillColor = spec.fillColor;
    attributes.brushColor = spec.strokeColor;
    uint32_t stamp = 7;
    TRkPtr<CDbPath> path = CDbPath::Create(&attributes, &stamp);
    for (const Contour& contour : spec.contours)
        path->AppendContour(MakeContour(contour));
    if (spec.withHandles)
        path->SetFillHandles(spec.handles[0], spec.handles[1], spec.handles[2]);
    return path;
}

inline TRkPtr<CDbPath> FilledBox(float left, float top, float right, float bottom, uint32_t colour) {
    PathSpec spec;
    spec.contours = {Box(left, top, right, bottom)};
    spec.fill = SolidFill();
    spec.fillColor = colour;
    return MakePath(spec);
}

// Effects.

inline TRkPtr<CRkDict> Params() { return CRkDict::Create(); }

inline void AddEffect(CDbElement& element, TRkPtr<IDbEffectLook> effect) {
    TRkPtr<CDbEffectVector> effects = element.GetEffects();
    // Builds a new list instead of appending to the one the element holds, so a list fetched
    // earlier is left unchanged. The existing effects are carried over in order, and the new one
    // goes last.
    TRkPtr<CDbEffectVector> list = CDbEffectVector::Create(nullptr, nullptr, nullptr, 0);
    // An element may have no list at all; the null test then skips the copy and the new effect
    // stands alone.
    for (int32_t i = 0; effects && i < effects->GetCount(); ++i)
        list->Append(effects->GetEffectAt(i));
    list->Append(effect);
    element.SetEffects(list, true);
}

// A pixel filter as a live effect with the parameters set, visible unless
// asked otherwise.
inline TRkPtr<IDbEffectLook> Filter(EPixelFilterRow row, const TRkPtr<CRkDict>& params, bool visible = true) {
    TRkPtr<CRkPixelFilter> filter = UPixelFilters::CreateFilter(row);
    TRkPtr<CFilterEffectLook> effect = CFilterEffectLook::CreateFromFilter(*filter);
    // Writes into the caller's dictionary and replaces any visibility set there before, so use the
    // argument rather than the dictionary to hide a filter.
    params->SetBool(EffectKeyObject(kKeyEffectIsVisible), visible);
    effect->SetParams(params.Get());
    return effect;
}

// Options as the tests import with: no page, layer or page-size calls
// (frame mode 2), so the trace holds content only.
// Frame mode 0 sets the page size once and, with layers-as-layers 2,
// opens no layer.
inline AbImportOptions ContentOnly(bool keepPaths, bool keepText, uint32_t frameMode = 2) {
    // Value initialisation zeroes every option not set below.
    AbImportOptions options{};
    options.keepPathsEditable = keepPaths ? 1 : 0;
    options.keepTextEditable = keepText ? 1 : 0;
    options.frameMode = frameMode;
    options.layersAsLayers = 2;
    return options;
}

// Imports documents built directly: the canvas {0, 0, 400, 300}, so the
// flip base is 300 and the offsets 0.
class CTranslationTest : public ::testing::Test {
protected:
    // The reader is static state of the importer class, not of this fixture's importer, so
    // TearDown has to clear it along with the pending document.
    void SetUp() override { CLarkspireImport::SetDocumentReader(&ImportSource::Read); }
    void TearDown() override {
        CLarkspireImport::SetDocumentReader(nullptr);
        ImportSource::Next() = nullptr;
    }

    CDocumentBuilder& Doc() { return *m_doc; }
    // A fresh document and host for the next case of a table.
    void Reset() {
        // Assigning a new host drops recorded calls and settings such as throwAtCall, so set those
        // after Reset and before Import. The importer itself is kept from case to case.
        host = CRecordingHost();
        // The old builder is destroyed here, so a reference taken from Doc() before the call must
        // not be used after it.
        m_doc = std::make_unique<CDocumentBuilder>(FRect{0, 0, 400, 300}, 1);
    }
    CDbCel& Cel() { return *Doc().Layer(0).GetCel(0); }
    void Add(TRkPtr<CDbElement> element) { Cel().InsertChildAt(std::move(element), CDbElement::kAppendIndex); }

    uint32_t Import(bool keepPaths = true, bool keepText = true, uint32_t frameMode = 2) {
        // Must come before ImportMemory, since this is how the built document is handed over.
        ImportSource::Next() = Doc().Document();
        const AbImportOptions options = ContentOnly(keepPaths, keepText, frameMode);
        // Placeholder content only. With sizeof the terminating zero is counted too, so 9 bytes
        // are passed.
        const char bytes[] = "document";
        const uint32_t result = importer.ImportMemory(bytes, sizeof bytes, &host, &options);
        // Clears the slot so that a later import cannot pick up this document again.
        ImportSource::Next() = nullptr;
        // These balance checks run after every import, including one where the host was told to
        // throw. They do not stop the test, so the result is still returned for the caller to
        // check.
        EXPECT_EQ(host.liveObjects, 0);
        EXPECT_EQ(host.openGroups, 0);
        EXPECT_EQ(host.openSymbols, 0);
        return result;
    }

    // Same canvas as in Reset, so a test with a single case can add elements without calling Reset
    // first.
    std::unique_ptr<CDocumentBuilder> m_doc = std::make_unique<CDocumentBuilder>(FRect{0, 0, 400, 300}, 1);
    CLarkspireImport importer;
    CRecordingHost host;
};

}  // namespace translation
