#pragma once

#include <cstdint>

#include "framework/geometry/geometry_types.h"
#include "framework/geometry/matrix.h"

// What a measuring layout reports, glyph by glyph and line by line. The
// element's bounds collector is one; tests record with another. Rectangles
// are document units, {left, top, right, bottom}.
class CTextMeasureInfo {
public:
    // The box of one glyph: from 0.8 em above its shifted baseline to 0.2 em
    // and the font's descent below it.
    virtual void AddCharBox(uint32_t index, int32_t line, bool lastOfLine, const FRect& rect) = 0;
    // The glyph's cell over the whole line height.
    virtual void AddLineCell(uint32_t index, int32_t line, bool lastOfLine, const FRect& rect) = 0;
    // A glyph turned along a path: the corners of glyphBox (relative to
    // the glyph's anchor, y down) through matrix, which places the anchor
    // on the path and holds the line's offset.
    virtual void AddQuad(uint32_t index, int32_t line, bool lastOfLine, const FQuad& quad, const CMatrix3x3& matrix,
                         const FRect& glyphBox) = 0;
    virtual void AddMetrics(uint32_t index, int32_t line, double advance, double pointSize) = 0;
    // False stops the layout at once.
    virtual bool Continue(uint32_t index, int32_t line) = 0;
    // True: breaking spaces are reported too.
    virtual bool MeasuresSpaces() = 0;
    // True: each line's consumed characters are walked, not only the
    // visible ones.
    virtual bool IncludesTrailing() = 0;
    // Once per line, after its characters.
    virtual void EndLine(uint32_t end, int32_t line, const FRect& rect) = 0;
    // Before a measuring layout.
    virtual void Reset() = 0;

protected:
    ~CTextMeasureInfo() = default;
};

// Told once per placed character, after the pen moved on.
class ITextLayoutNotifier {
public:
    virtual void CharPlaced() = 0;

protected:
    ~ITextLayoutNotifier() = default;
};

// One measured line (or column): the characters drawn, the characters it
// takes from the text, its width (or length), its largest point size and
// its largest line pitch.
struct CTextLineMeasure {
    uint32_t visible = 1;
    uint32_t consumed = 1;
    double extent = 2.0;
    double largestSize = 2.0;
    double largestLeading = 2.0;
};
