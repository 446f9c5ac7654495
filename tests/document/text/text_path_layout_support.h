/*
 * Collects what a text measure reports and builds the paths and texts to measure. MakeLaidText
 * lays one style over a box or along a path such as PolylinePath returns, and a CLayoutRecorder
 * handed to a measure appends each callback's values to its vectors in order of arrival. Apply and
 * Distance then help compare a recorded matrix or point with an expected place.
 */
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "document/path/path.h"
#include "document/text/text.h"
#include "document/text/text_support.h"

// What a measuring layout reports, in order, with the quads' matrices.
class CLayoutRecorder final : public CTextMeasureInfo {
public:
    struct Box {
        uint32_t index;
        int32_t line;
        bool last;
        FRect rect;
    };
    struct Quad {
        uint32_t index;
        int32_t line;
        FQuad quad;
        CMatrix3x3 matrix;
        FRect box;
    };
    struct Line {
        uint32_t end;
        int32_t line;
        FRect rect;
    };
    void AddCharBox(uint32_t index, int32_t line, bool last, const FRect& rect) override {
        boxes.push_back({index, line, last, rect});
    }
    void AddLineCell(uint32_t index, int32_t line, bool last, const FRect& rect) override {
        cells.push_back({index, line, last, rect});
    }
    void AddQuad(uint32_t index, int32_t line, bool, const FQuad& quad, const CMatrix3x3& matrix,
                 const FRect& box) override {
        quads.push_back({index, line, quad, matrix, box});
    }
    // Pushes to both vectors, so advances[i] and sizes[i] belong to the same report; index and
    // line are dropped.
    void AddMetrics(uint32_t, int32_t, double advance, double size) override {
        advances.push_back(advance);
        sizes.push_back(size);
    }
    // Counts the call before comparing: with stopAfter = 3 the first two calls answer true and the
    // third false. The default -1 is not reached by counting up from 0, so the measure runs on.
    bool Continue(uint32_t, int32_t) override { return ++continues != stopAfter; }
    bool MeasuresSpaces() override { return spaces; }
    bool IncludesTrailing() override { return false; }
    void EndLine(uint32_t end, int32_t line, const FRect& rect) override { lines.push_back({end, line, rect}); }
    // Clears nothing, so reports from before a reset stay in the vectors ahead of the later ones.
    void Reset() override {}

    std::vector<Box> boxes, cells;
    std::vector<Quad> quads;
    std::vector<double> advances, sizes;
    std::vector<Line> lines;
    int continues = 0;
    int stopAfter = -1;
    bool spaces = false;
};

// A path of straight segments through the points, closed when asked.
inline TRkPtr<CDbPath> PolylinePath(const std::vector<FPoint>& points, bool closed) {
    // With no points only an empty path comes back, though closed still calls ClosePath on it.
    TRkPtr<CDbPath> path = CDbPath::Create();
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            path->CContourList::MoveTo(points[i]);
        else
            path->LineTo(points[i]);
    }
    if (closed)
        path->ClosePath();
    return path;
}

// A text in the box, one face and size, along path when given.
inline TRkPtr<CDbText> MakeLaidText(const std::u16string& units, const FRect& box, const char16_t* face,
                                    double size, int32_t orientation, TRkPtr<CDbPath> path = nullptr,
                                    double pathOffset = 0.0, int32_t placement = 0) {
    static const uint32_t kStamp = 7000;
    TRkPtr<CDbText> text =
        CDbText::Create(&box, nullptr, nullptr, &kStamp, nullptr, std::move(path), placement, pathOffset);
    // Record 0 holds the whole text's style, so setting it once covers the units appended below
    // without a change of their own.
    CTextStyle& style = text->StyleRecordAt(0);
    style.SetFontName(CRkString::FromText(face));
    style.SetPointSize(size);
    text->SetOrientation(orientation);
    Append(*text, units);
    return text;
}

inline FPoint Apply(const CMatrix3x3& m, double x, double y) {
    FPoint out;
    m.TransformPoint(FPoint{float(x), float(y)}, out);
    return out;
}

// Widens to double before subtracting, so the difference is not rounded to float.
inline double Distance(const FPoint& a, const FPoint& b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }
