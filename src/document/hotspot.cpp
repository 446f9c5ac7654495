#include "document/hotspot.h"

#include <cmath>
#include <utility>

#include "framework/containers/vector.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"

CDbURL::CDbURL(uint32_t color) : m_color(color) {}

CDbURL::~CDbURL() = default;

void CDbURL::GetBounds(int32_t, FRect& rect) {
    rect = {m_x, m_y, float(double(m_x) + m_width), float(double(m_y) + m_height)};
}

void CDbURL::Offset(double dx, double dy, uint32_t flags) {
    FPoint origin = {float(m_x + dx), float(m_y + dy)};
    UGeom::RoundPoint(origin);
    const double movedX = double(origin.x) - m_x;
    const double movedY = double(origin.y) - m_y;
    m_x = origin.x;
    m_y = origin.y;
    CDbElement::Offset(movedX, movedY, flags);
}

TRkPtr<IVector> CDbURL::GetBehaviors() const { return m_behaviors; }

void CDbURL::SetBehaviors(TRkPtr<IVector> behaviors) { m_behaviors = std::move(behaviors); }

void CDbURL::SetSize(const FPoint& size) {
    double x = m_x;
    double y = m_y;
    double width = size.x;
    double height = size.y;
    if (m_shape == kEllipse) {
        // A hotspot ellipse is always a circle about the same centre.
        const double radius = std::trunc((width + height) / 4.0 + 0.5);
        x += width / 2.0 - radius;
        y += height / 2.0 - radius;
        width = height = 2.0 * radius;
    }
    m_x = float(UMath::RoundHalfAway(x));
    m_y = float(UMath::RoundHalfAway(y));
    m_width = float(UMath::RoundHalfAway(width));
    m_height = float(UMath::RoundHalfAway(height));
    Invalidate(kInvalidateBoth);
}
