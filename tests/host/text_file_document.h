#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/layered_document_writer.h"

// A layered document of one layer "Words" on a 200 x 100 canvas: on top a
// text in two styles, below it a 4 x 3 bitmap at (150, 60).
//
// The text: box {10, 20, 110, 50}, solid fill 0xFF102030, "DejaVu Sans"
// 12 pt, the runs "Hello " (the default style) and "World" (18 pt, bold,
// "DejaVu Serif", red). scaleSecondRun widens "World" twice, which the
// host has no text attribute for.
inline uint32_t TextFileBitmapColour(int32_t x, int32_t y) {
    return 0xFF000000u | uint32_t(x * 60) << 16 | uint32_t(y * 80) << 8 | 0x0Au;
}

inline FixtureElement TextFileBitmap() { return FixtureElement::Bitmap(150, 60, 4, 3, TextFileBitmapColour); }

inline FixtureDocument TextFileDocument(bool scaleSecondRun = false) {
    FixtureText text;
    text.box = std::array<double, 4>{10, 20, 110, 50};
    text.autoSize = false;
    text.attributes = FixtureAttributes{};
    text.attributes->fill = FixtureFill{};
    text.attributes->fillColor = 0xFF102030u;
    text.font = u"DejaVu Sans";
    text.styleItems = {{"PTSf", "12"}};
    FixtureRun first;
    first.text = u"Hello ";
    FixtureRun second;
    second.text = u"World";
    second.items = {{"PTSf", "18"}, {"BOLb", "1"}};
    if (scaleSecondRun)
        second.items.push_back({"HSCf", "2"});
    second.font = u"DejaVu Serif";
    second.colour = 0xFFFF0000u;
    text.runs = std::vector<FixtureRun>{first, second};

    FixtureLayer layer;
    layer.name = u"Words";
    layer.cels.push_back(FixtureCel{{FixtureElement::Text(text), TextFileBitmap()}, false, std::nullopt});
    FixtureDocument document;
    document.width = 200;
    document.height = 100;
    document.layers = {layer};
    return document;
}
