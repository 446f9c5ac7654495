#pragma once

#include <algorithm>

#include "document/text/text_layout.h"
#include "framework/geometry/geometry.h"

// The layout cache's collector: the union of the glyph boxes (and the
// boxes of rotated glyph quads), the largest advance and the largest point
// size reported. Line cells, spaces and trailing characters are not
// measured.
class CTextBboxInfo final : public CTextMeasureInfo {
public:
    void AddCharBox(uint32_t, int32_t, bool, const FRect& rect) override { UGeom::UnionRect(m_bounds, rect); }
    void AddLineCell(uint32_t, int32_t, bool, const FRect&) override {}
    void AddQuad(uint32_t, int32_t, bool, const FQuad& quad, const CMatrix3x3&, const FRect&) override {
        FRect box = kEmptyFRect;
        UGeom::QuadBounds(quad, box);
        UGeom::UnionRect(m_bounds, box);
    }
    void AddMetrics(uint32_t, int32_t, double advance, double pointSize) override {
        m_maxAdvance = std::max(m_maxAdvance, float(advance));
        m_maxSize = std::max(m_maxSize, float(pointSize));
    }
    bool Continue(uint32_t, int32_t) override { return true; }
    bool MeasuresSpaces() override { return false; }
    bool IncludesTrailing() override { return false; }
    void EndLine(uint32_t, int32_t, const FRect&) override {}
    void Reset() override {
        m_bounds = kEmptyFRect;
        m_maxAdvance = 0.0f;
        m_maxSize = 0.0f;
    }

    const FRect& GetBounds() const { return m_bounds; }
    void SetBounds(const FRect& bounds) { m_bounds = bounds; }
    float GetMaxAdvance() const { return m_maxAdvance; }
    float GetMaxSize() const { return m_maxSize; }

private:
    FRect m_bounds = kEmptyFRect;
    float m_maxAdvance = 0.0f;
    float m_maxSize = 0.0f;
};
