/*
 * Builds the sample bottom up from plain structs: contours become paths, paths become elements,
 * elements fill a cel, and the cel goes into a layer. Three small helpers supply the shared parts
 * of brushes, fills and paths, and the main function then sets colours, handles and primitives on
 * each path before wrapping it. The star sits apart in a master and is reached from the layer
 * through its id.
 */
#pragma once

// A layered document of editable shapes for the illustration host: a
// 200 x 100 canvas with one layer "Shapes" holding, from the top down, an
// instance of the master "Star" (a blue 10 x 10 square) placed at
// (150, 20); a group of a red square (10, 60)-(30, 80) and an open blue
// polyline (40, 60), (60, 80), (80, 60) stroked 2 wide with a round tip; an
// ellipse about (40, 30), radii 20 and 10, with a black-to-white linear
// gradient whose handles are (20, 20), (60, 20), (20, 40); a rectangle
// (100, 10)-(140, 50) of roundness 0.5, green, stroked 3 wide in blue; and
// a square (160, 60)-(190, 90) with a pattern fill over grey.

#include <cstdint>

#include "support/layered_document_writer.h"

// The diameter goes only into "BDIi", so the 2 wide and 3 wide brushes share their names and their
// other three integers.
inline FixtureBrush VectorSampleBrush(int32_t diameter) {
    FixtureBrush brush;
    brush.category = u"bc_Basic";
    brush.internalName = u"bn_Sample";
    brush.ints = {{"BDIi", diameter}, {"BASi", 1000}, {"BNTi", 1}, {"BSHi", 1}};
    return brush;
}

// The kind is written twice, as "FSXi" and as the last letter of the internal name, which keeps
// fills of different kinds under different names: 0 gives fn_SampleA, 2 gives fn_SampleC, 15 gives
// fn_SampleP. The letter stays within A to Z only for kinds 0 to 25.
inline FixtureFill VectorSampleFill(int32_t kind) {
    FixtureFill fill;
    fill.category = u"fc_Sample";
    fill.internalName = u"fn_Sample" + std::u16string(1, char16_t(u'A' + kind));
    fill.ints = {{"FSXi", kind}};
    return fill;
}

// Callers write through attributes straight after this call, so a default FixturePath has to come
// with its attributes already present.
inline FixturePath VectorSamplePath(std::vector<FixtureBezierContour> contours) {
    FixturePath path;
    path.bezier = std::move(contours);
    return path;
}

inline FixtureDocument MakeVectorSampleDocument() {
    FixtureDocument document;
    document.width = 200;
    document.height = 100;

    FixturePath star = VectorSamplePath({FixtureRectContour(0, 0, 10, 10)});
    star.attributes->fill = VectorSampleFill(0);
    star.attributes->fillColor = 0xFF336699u;
    FixtureMaster master;
    // Must equal the masterId of the instance below, which is the link between the two.
    master.id = 5;
    master.name = u"Star";
    FixtureLayer masterLayer;
    masterLayer.cels.push_back(FixtureCel{{FixtureElement::Path(star)}, false, std::nullopt});
    master.layers = {masterLayer};
    document.masters = {master};

    FixtureInstance instance;
    instance.masterId = 5;
    // The translation sits in the last row, so the star's corner (10, 10) lands at (160, 30).
    instance.matrix = std::array<double, 9>{1, 0, 0, 0, 1, 0, 150, 20, 1};

    FixturePath square = VectorSamplePath({FixtureRectContour(10, 60, 30, 80)});
    square.attributes->fill = VectorSampleFill(0);
    square.attributes->fillColor = 0xFFFF0000u;
    FixtureBezierContour zigzag;
    // Left open, so no edge runs from (80, 60) back to (40, 60).
    zigzag.closed = false;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{40, 60}, {60, 80}, {80, 60}}) {
        FixtureBezierPoint point;
        point.x = x;
        point.y = y;
        zigzag.points.push_back(point);
    }
    FixturePath polyline = VectorSamplePath({zigzag});
    polyline.attributes->brush = VectorSampleBrush(2);
    polyline.attributes->brushColor = 0xFF0000FFu;

    // Bezier quarter arcs: handles 0.5523 of the radius along the tangents.
    const double k = 0.5522847498;
    FixtureBezierContour oval;
    oval.closed = true;
    // Each row is an anchor, its predecessor handle and its successor handle. An arc uses the
    // successor of one row and the predecessor of the next: from (60, 30) by (60, 35.52) and
    // (51.05, 40) to (40, 40).
    const double points[4][6] = {{60, 30, 60, 30 - 10 * k, 60, 30 + 10 * k},
                                 {40, 40, 40 + 20 * k, 40, 40 - 20 * k, 40},
                                 {20, 30, 20, 30 + 10 * k, 20, 30 - 10 * k},
                                 {40, 20, 40 - 20 * k, 20, 40 + 20 * k, 20}};
    for (const auto& p : points) {
        FixtureBezierPoint point;
        point.x = p[0];
        point.y = p[1];
        point.predecessorX = p[2];
        point.predecessorY = p[3];
        point.successorX = p[4];
        point.successorY = p[5];
        oval.points.push_back(point);
    }
    FixturePath ellipse = VectorSamplePath({oval});
    FixtureFill gradient = VectorSampleFill(2);
    // The gradient needs a value before the next line can write through it.
    gradient.gradient = FixtureGradient{};
    gradient.gradient->first = FixtureStops{{{0xFF000000u, 0.0}, {0xFFFFFFFFu, 1.0}}, std::nullopt};
    ellipse.attributes->fill = gradient;
    // These are three corners of the ellipse's bounding box, (20, 20)-(60, 40).
    ellipse.handles = std::array<double, 6>{20, 20, 60, 20, 20, 40};

    FixturePath rectangle = VectorSamplePath({FixtureRectContour(100, 10, 140, 50)});
    rectangle.attributes->fill = VectorSampleFill(0);
    rectangle.attributes->fillColor = 0xFF00FF00u;
    rectangle.attributes->brush = VectorSampleBrush(3);
    rectangle.attributes->brushColor = 0xFF0000FFu;
    FixturePrimitive primitive;
    // The contour is made from the corners alone, so the roundness 0.5 is carried only here; the
    // other four numbers must repeat the contour's rectangle.
    primitive.rect = FixtureRect{0.5, 100, 10, 140, 50};
    rectangle.primitive = primitive;

    FixturePath patterned = VectorSamplePath({FixtureRectContour(160, 60, 190, 90)});
    FixtureFill pattern = VectorSampleFill(15);
    FixtureImage tile;
    tile.width = 2;
    tile.height = 2;
    // Four pixels for 2 x 2; the checks come out the same whether read by rows or by columns.
    tile.pixels = {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u};
    pattern.pattern = FixturePattern{u"pn_Checks", u"Checks", tile};
    patterned.attributes->fill = pattern;
    patterned.attributes->fillColor = 0xFF808080u;

    FixtureLayer shapes;
    shapes.name = u"Shapes";
    // The square and the polyline enter only through the group, so the cel holds five elements,
    // not six.
    shapes.cels.push_back(FixtureCel{{FixtureElement::Instance(instance),
                                      FixtureElement::Group({FixtureElement::Path(square), FixtureElement::Path(polyline)}),
                                      FixtureElement::Path(ellipse), FixtureElement::Path(rectangle),
                                      FixtureElement::Path(patterned)},
                                     false, std::nullopt});
    document.layers = {shapes};
    return document;
}
