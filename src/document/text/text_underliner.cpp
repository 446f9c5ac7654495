/*
 * Gathers underlined characters into bars and turns each bar into a closed rectangle path. AddChar
 * opens, extends or ends the one open bar; Finish builds its path, appends it to the group if
 * there is one, and closes it. A bar is built only when it ends, because its thickness and offset
 * depend on the largest size and the outermost shift met on the way. The caller must end the last
 * bar with EndSegment or Finish before DrawInto, which renders only the group.
 */
#include "document/text/text_underliner.h"

#include <algorithm>

#include "document/bitmap/image.h"
#include "document/group.h"
#include "document/path/path.h"
#include "document/render/render_params.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/math_utils.h"

namespace {

double RoundedClamp(double value, double low, double high) {
    return std::clamp(UMath::RoundHalfAway(value), low, high);
}

FPoint Rounded(double x, double y) {
    return {float(UMath::RoundHalfAway(x)), float(UMath::RoundHalfAway(y))};
}

}  // namespace

CTextUnderliner::CTextUnderliner(int32_t orientation, uint32_t stamp, const FPoint& referencePoint, bool makeGroup,
                                 bool flushEachChar, bool localCoordinates, uint32_t secondWord)
    : m_flushEachChar(flushEachChar),
      m_localCoordinates(localCoordinates),
      m_orientation(orientation),
      m_stamp(stamp),
      m_referencePoint(referencePoint),
      m_secondWord(secondWord) {
    if (makeGroup)
        m_group = CDbGroup::Create();
}

CTextUnderliner::~CTextUnderliner() = default;

// Down the column a character takes its size, not its advance.
void CTextUnderliner::Advance(FPoint& point, double size, double advance) const {
    switch (m_orientation) {
    case 0: point.x = float(point.x + advance); break;
    case 2: point.x = float(point.x - advance); break;
    default: point.y = float(point.y + size); break;
    }
}

TRkPtr<CDbPath> CTextUnderliner::AddChar(float x, float y, bool underlined, double size, double advance,
                                         double baselineShift, const CDbPathAttributes& attributes) {
    // Moves from the baseline to the top of the character's cell: size 10 at y 100 starts the bar
    // at 92, and Advance ends it at 102.
    if (m_orientation == 1 || m_orientation == 3)
        y = float(y - 0.8 * size);
    // These orientations start from the character's far edge, one advance to the right.
    if (m_orientation == 2 || m_orientation == 3)
        x = float(x + advance);
    TRkPtr<CDbPath> finished;
    if (underlined) {
        if (!m_open || !m_attributes.IsEqual(&attributes)) {
            // The old bar is stretched to the new character's start before the new one opens, so
            // the two meet without a gap.
            if (TRkPtr<CDbPath> ended = EndSegment(x, y))
                finished = std::move(ended);
            m_open = true;
            m_segmentSize = size;
            m_segmentStart = m_segmentEnd = {x, y};
            Advance(m_segmentEnd, size, advance);
            m_attributes = attributes;
            m_segmentShift = baselineShift;
        } else {
            m_segmentSize = std::max(m_segmentSize, size);
            // Keeps the shift that puts the bar farthest out: lowest for horizontal text, leftmost
            // for orientation 1, rightmost for 3. Horizontal shifts of 0 and 3 keep 0, which
            // clears both characters.
            m_segmentShift = m_orientation == 3 ? std::max(m_segmentShift, baselineShift)
                                                : std::min(m_segmentShift, baselineShift);
            // The end is taken from the newest character, so any space between characters is
            // bridged.
            m_segmentEnd = {x, y};
            Advance(m_segmentEnd, size, advance);
        }
    } else if (TRkPtr<CDbPath> ended = EndSegment(x, y)) {
        finished = std::move(ended);
    }
    // With this flag no bar stays open between calls, so no bar ended above is overwritten here.
    if (m_flushEachChar)
        if (TRkPtr<CDbPath> flushed = Finish())
            finished = std::move(flushed);
    return finished;
}

TRkPtr<CDbPath> CTextUnderliner::EndSegment(float x, float y) {
    if (!m_open)
        return nullptr;
    m_segmentEnd = {x, y};
    return Finish();
}

TRkPtr<CDbPath> CTextUnderliner::Finish() {
    if (!m_open)
        return nullptr;
    TRkPtr<CDbPath> path = BuildPath();
    if (m_group)
        m_group->InsertChildAt(path, CDbElement::kAppendIndex);
    // A second Finish then returns null instead of adding the bar to the group again.
    m_open = false;
    return path;
}

TRkPtr<CDbPath> CTextUnderliner::BuildPath() const {
    TRkPtr<CDbPath> path = CDbPath::Create(&m_attributes, &m_stamp, &m_referencePoint);
    path->SetSecondWordAttribute(m_secondWord);
    // Size 50 gives 3.6, so 4 units thick; size 12 gives 0.864, so 1.
    const double t = RoundedClamp(0.072 * m_segmentSize, 1.0, 1000.0);
    FPoint corners[4];
    if (m_orientation == 0 || m_orientation == 2) {
        const double o = RoundedClamp(0.144 * m_segmentSize, 1.0, 100.0);
        // y grows downwards: a positive shift raises the bar and the offset lowers it.
        const double top = m_segmentStart.y - m_segmentShift + o;
        double left = m_segmentStart.x, right = m_segmentEnd.x;
        if (m_localCoordinates) {
            // Only x becomes local. For orientation 2 the start is the right end: start 80 and end
            // 50 give 30 and 0, the same span from 0.
            left = m_orientation == 0 ? 0.0 : double(m_segmentStart.x) - m_segmentEnd.x;
            right = m_orientation == 0 ? double(m_segmentEnd.x) - m_segmentStart.x : 0.0;
        }
        corners[0] = Rounded(left, top);
        corners[1] = Rounded(right, top);
        corners[2] = Rounded(right, top + t);
        corners[3] = Rounded(left, top + t);
    } else {
        const double x = m_segmentStart.x + m_segmentShift;
        // The bar grows away from the column, to the left for orientation 1 and to the right for
        // 3.
        const double w = m_orientation == 1 ? -t : t;
        corners[0] = Rounded(x, m_segmentStart.y);
        corners[1] = Rounded(x, m_segmentEnd.y);
        corners[2] = Rounded(x + w, m_segmentEnd.y);
        corners[3] = Rounded(x + w, m_segmentStart.y);
    }
    path->CContourList::MoveTo(corners[0]);
    for (int i = 1; i < 4; ++i)
        path->LineTo(corners[i]);
    path->ClosePath();
    return path;
}

void CTextUnderliner::DrawInto(CDbImage* target, const FRect* rect) {
    if (target == nullptr || rect == nullptr || !m_group || m_group->GetChildCount() == 0)
        return;
    IRect area;
    UGeom::FloatRectToIntRect(area, *rect);
    CRenderParams params(area, TRkPtr<CDbImage>(target), nullptr, nullptr, nullptr, 0, nullptr, 1, 255);
    m_group->Render(params);
}
