#pragma once

#include <cstdint>

#include "document/element.h"

class IVector;

// A hotspot of the web layer: a clickable area (rectangle, circle or
// polygon) with behaviours and an overlay colour; slices derive from it.
// It covers {x, y, x + width, y + height} for every bounds kind. Rectangles
// keep origin and size on whole numbers; an ellipse is a circle of even
// diameter.
//
// Here only the area, the shape kind, the colour and the behaviours exist;
// the overlay drawing, hit tests, texts, polygon and copies come with the
// hotspots themselves.
class CDbURL : public CDbElement {
public:
    static constexpr int32_t kRectangle = 0;
    static constexpr int32_t kEllipse = 1;
    static constexpr int32_t kPolygon = 2;

    // The area; the kind is ignored.
    void GetBounds(int32_t kind, FRect& rect) override;
    // The new origin is rounded half away from zero, and the move is the
    // rounded one.
    void Offset(double dx, double dy, uint32_t flags) override;

    virtual uint32_t GetColor() const { return m_color; }
    virtual int32_t GetShape() const { return m_shape; }
    virtual FPoint GetSize() const { return {m_width, m_height}; }
    // The behaviour vector itself, or null.
    virtual TRkPtr<IVector> GetBehaviors() const;
    virtual void SetColor(uint32_t color) { m_color = color; }
    // Stores the size; an ellipse becomes the circle of the same centre with
    // radius int((width + height) / 4 + 0.5); origin and size are rounded.
    // Then both renderings are dropped.
    virtual void SetSize(const FPoint& size);
    // Stores the vector itself (null allowed).
    virtual void SetBehaviors(TRkPtr<IVector> behaviors);

    ~CDbURL() override;

protected:
    // An empty rectangle at (0, 0) in the given colour.
    explicit CDbURL(uint32_t color = kHotspotColor);

    static constexpr uint32_t kHotspotColor = 0xFF00FFFF;

    TRkPtr<IVector> m_behaviors;
    uint32_t m_color;
    int32_t m_shape = kRectangle;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
};
