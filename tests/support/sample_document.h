#pragma once

// The sample document of larkspire-import: a 64 x 48 canvas of three normal
// layers, each one bitmap: "Sky", a gradient over the whole canvas; "Sun", a
// disc in a 24 x 24 square at (28, 8), clear around it; "Edge", a soft edge
// 3 pixels wide down the left side. The PNG's own picture is the sky.

#include <cstdint>

#include "support/layered_document_writer.h"

inline uint32_t SampleSky(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x80u; }

inline FixtureDocument MakeSampleDocument() {
    FixtureDocument document;
    document.width = 64;
    document.height = 48;
    document.flatPicture = SampleSky;
    document.flatWidth = 64;
    document.flatHeight = 48;
    const auto layer = [](const char16_t* name, FixtureElement bitmap) {
        FixtureLayer out;
        out.name = name;
        out.cels.push_back(FixtureCel{{std::move(bitmap)}, false, std::nullopt});
        return out;
    };
    document.layers.push_back(layer(u"Sky", FixtureElement::Bitmap(0, 0, 64, 48, [](int32_t x, int32_t y) {
                                        return SampleSky(uint32_t(x), uint32_t(y));
                                    })));
    document.layers.push_back(layer(u"Sun", FixtureElement::Bitmap(28, 8, 24, 24, [](int32_t x, int32_t y) {
                                        const int dx = x - 12, dy = y - 12;
                                        return dx * dx + dy * dy < 144 ? 0xFFE03020u : 0x00E03020u;
                                    })));
    document.layers.push_back(layer(u"Edge", FixtureElement::Bitmap(0, 0, 3, 48, [](int32_t x, int32_t) {
                                        return uint32_t(64 * (x + 1)) << 24 | 0x102030u;
                                    })));
    return document;
}
