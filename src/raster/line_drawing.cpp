#include "raster/line_drawing.h"

#include <algorithm>

#include "framework/core/alloc_guard.h"

namespace {

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

// Floor division for a positive divisor.
__int128 FloorDivide(__int128 numerator, __int128 divisor) {
    __int128 quotient = numerator / divisor;
    if (numerator % divisor != 0 && numerator < 0)
        --quotient;
    return quotient;
}

}  // namespace

CLinearIterator::CLinearIterator(IPoint start, IPoint end)
    : m_startX(start.x),
      m_startY(start.y),
      m_endX(end.x),
      m_endY(end.y),
      m_ax(2 * Magnitude(int64_t(end.x) - start.x)),
      m_ay(2 * Magnitude(int64_t(end.y) - start.y)),
      m_stepX(int64_t(end.x) - start.x < 1 ? -1 : 1),
      m_stepY(int64_t(end.y) - start.y < 1 ? -1 : 1),
      m_currentX(start.x),
      m_currentY(start.y) {
    m_error = m_ax <= m_ay ? m_ax - (m_ay >> 1) : m_ay - (m_ax >> 1);
}

// The same rule on both branches with the axes swapped: the major
// coordinate moves every step, the minor one when the error is not negative.
void CLinearIterator::Next() {
    const bool steep = IsSteep();
    int32_t& major = steep ? m_currentY : m_currentX;
    int32_t& minor = steep ? m_currentX : m_currentY;
    const int32_t majorEnd = steep ? m_endY : m_endX;
    if (major != majorEnd) {
        if (m_error >= 0) {
            minor += steep ? m_stepX : m_stepY;
            m_error -= steep ? m_ay : m_ax;
        }
        m_error += steep ? m_ax : m_ay;
        major += steep ? m_stepY : m_stepX;
    }
    if (major == majorEnd)
        minor = steep ? m_endX : m_endY;
}

uint64_t CLinearIterator::GetStepsLeft() const {
    return IsSteep() ? uint64_t(Magnitude(int64_t(m_endY) - m_currentY))
                     : uint64_t(Magnitude(int64_t(m_endX) - m_currentX));
}

// The error only ever lies in [minor - major, minor) of the doubled deltas:
// a step adds the minor delta and takes the major one off exactly when the
// minor coordinate moves. So after k steps from the start the minor
// coordinate has moved n = floor((e0 + (k - 1) minor) / major) + 1 times and
// the error is e0 + k minor - n major.
void CLinearIterator::Skip(uint64_t count) {
    const uint64_t left = GetStepsLeft();
    if (count == 0 || left == 0)
        return;
    if (count >= left) {
        m_currentX = m_endX;
        m_currentY = m_endY;
        m_error = 0;
        return;
    }
    const bool steep = IsSteep();
    const int64_t major = steep ? m_ay : m_ax;
    const int64_t minor = steep ? m_ax : m_ay;
    const int64_t taken = steep ? Magnitude(int64_t(m_currentY) - m_startY)
                                : Magnitude(int64_t(m_currentX) - m_startX);
    const __int128 k = __int128(taken) + count;
    const __int128 error0 = minor - (major >> 1);
    const __int128 moves = FloorDivide(error0 + (k - 1) * minor, major) + 1;
    m_error = int64_t(error0 + k * minor - moves * major);
    if (steep) {
        m_currentY = int32_t(m_startY + int64_t(k) * m_stepY);
        m_currentX = int32_t(m_startX + int64_t(moves) * m_stepX);
    } else {
        m_currentX = int32_t(m_startX + int64_t(k) * m_stepX);
        m_currentY = int32_t(m_startY + int64_t(moves) * m_stepY);
    }
}

void StLineDrawingProcessor::AddLine(IPoint from, IPoint to, uint32_t value) {
    UAlloc::TranslateBadAlloc([&] { m_lines.push_back({from, to, value}); });
}

bool StLineDrawingProcessor::Process(const IRect& run, uint32_t* first, uint32_t rowBytes) {
    for (const CLineRecord& line : m_lines) {
        if (std::max(line.from.x, line.to.x) < run.left || std::min(line.from.x, line.to.x) >= run.right ||
            std::max(line.from.y, line.to.y) < run.top || std::min(line.from.y, line.to.y) >= run.bottom)
            continue;
        CLinearIterator stepper(line.from, line.to);
        // Point k of the line lies at major coordinate start + k * step; only
        // the steps whose major coordinate falls inside the run are walked.
        const bool steep = stepper.IsSteep();
        const int64_t points = std::max<int64_t>(int64_t(stepper.GetStepsLeft()), 1);
        const int64_t start = steep ? line.from.y : line.from.x;
        const int64_t end = steep ? line.to.y : line.to.x;
        const int64_t low = steep ? run.top : run.left;
        const int64_t high = steep ? run.bottom : run.right;
        int64_t firstStep = end > start ? low - start : start - high + 1;
        int64_t endStep = end > start ? high - start : start - low + 1;
        firstStep = std::max<int64_t>(firstStep, 0);
        endStep = std::min(endStep, points);
        if (firstStep >= endStep)
            continue;
        stepper.Skip(uint64_t(firstStep));
        for (int64_t k = firstStep; k < endStep; ++k) {
            const IPoint p = stepper.GetCurrent();
            if (p.x >= run.left && p.x < run.right && p.y >= run.top && p.y < run.bottom)
                *UPixels::ElementAt(first, rowBytes, int64_t(p.x) - run.left, int64_t(p.y) - run.top) =
                    line.value;
            stepper.Next();
        }
    }
    return true;
}
