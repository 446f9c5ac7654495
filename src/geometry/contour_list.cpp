/*
 * Keeps an ordered list of contours and applies copies, edits, queries and path building to them.
 * Copies either share the contour objects or hold new ones, and are filled into a separate array
 * that is swapped in at the end, so a failure leaves the list as it was. Path steps act on the
 * last contour and pass the list's stamp as seed source and the list itself as dirty rect
 * calculator. For drawing, the contours are joined into one polygon or combined as masks, both by
 * the even-odd rule.
 */
#include "geometry/contour_list.h"

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "geometry/poly_drawer.h"
#include "platform/tick_count.h"
#include "raster/mask.h"

namespace {

// One clock serves all lists, so replacing it affects the stamp of each list created afterwards
// without an explicit one.
CContourList::StampClock g_stampClock = &platform::GetTickCount;

}  // namespace

CContourList::StampClock CContourList::SetStampClock(StampClock clock) {
    const StampClock previous = g_stampClock;
    // Null restores the tick count. The returned clock lets a caller put the earlier one back.
    g_stampClock = clock != nullptr ? clock : &platform::GetTickCount;
    return previous;
}

uint32_t CContourList::NewStamp() { return g_stampClock(); }

TRkPtr<CContourList> CContourList::CreateWithStamp(const uint32_t* stamp) {
    return RkAdopt(new (std::nothrow) CContourList(stamp != nullptr ? *stamp : NewStamp()));
}

TRkPtr<CContourList> CContourList::CreateEmpty() const { return CreateWithStamp(nullptr); }

TRkPtr<CContourList> CContourList::CloneShared(bool empty) const {
    TRkPtr<CContourList> copy = CreateEmpty();
    // Replaces the fresh stamp from CreateEmpty with the source's, even when no contours are
    // taken. The contours themselves are shared, so an edit through one list shows in the other.
    copy->AssignShared(*this, empty);
    return copy;
}

void CContourList::AssignShared(const CContourList& source, bool empty) {
    ContourArray shared;
    if (!empty)
        UAlloc::TranslateBadAlloc([&] { shared = source.m_contours; });
    m_contours.swap(shared);
    m_stamp = source.m_stamp;
}

// Null entries are left out, so later contours may get lower indices than in the source. Unlike
// the shared and reversed forms, this one keeps the list's own stamp, and it ignores the last
// argument.
void CContourList::AssignTransformed(const CContourList& source, const CMatrix3x3* matrix, uint32_t) {
    ContourArray copies;
    for (const TRkPtr<CContour>& contour : source.m_contours)
        if (contour)
            UAlloc::TranslateBadAlloc([&] { copies.push_back(contour->CloneTransformed(matrix)); });
    m_contours.swap(copies);
}

void CContourList::AssignReversed(const CContourList& source) {
    ContourArray copies;
    for (const TRkPtr<CContour>& contour : source.m_contours)
        if (contour)
            UAlloc::TranslateBadAlloc([&] { copies.push_back(contour->Reversed()); });
    m_contours.swap(copies);
    m_stamp = source.m_stamp;
}

void CContourList::RemoveContour(int32_t index) {
    if (index < 0 || index >= GetContourCount())
        throw EArrayIndexOutOfBounds();
    m_contours.erase(m_contours.begin() + index);
}

bool CContourList::MovePointsAll(double dx, double dy, bool selectedOnly) {
    bool moved = false;
    // Calls MovePoints on each contour even after one has moved; the result only tells whether
    // anything did.
    for (const TRkPtr<CContour>& contour : m_contours)
        if (contour->MovePoints(0, contour->GetPointCount(), CBezPt::kMoveAll, selectedOnly, dx, dy))
            moved = true;
    return moved;
}

TRkPtr<CContour> CContourList::GetContour(int32_t index) const {
    if (index < 0 || index >= GetContourCount())
        throw EArrayIndexOutOfBounds();
    return m_contours[size_t(index)];
}

void CContourList::AppendContour(TRkPtr<CContour> contour) {
    // A null becomes an empty contour, because most loops over the list use the entries without a
    // null test.
    if (!contour)
        contour = CContour::CreateSized(0);
    UAlloc::TranslateBadAlloc([&] { m_contours.push_back(std::move(contour)); });
}

TRkPtr<CContourList> CContourList::ReversedCopy() const {
    TRkPtr<CContourList> copy = CreateEmpty();
    copy->AssignReversed(*this);
    return copy;
}

void CContourList::GetBounds(const CMatrix3x3* matrix, FRect& out) const {
    // The union starts from the empty rect, which is also the answer for a list without contours.
    out = kEmptyFRect;
    for (const TRkPtr<CContour>& contour : m_contours) {
        FRect bounds;
        contour->GetBounds(matrix, bounds);
        UGeom::UnionRect(out, bounds);
    }
}

TRkPtr<IBezSegEnumeration> CContourList::GetBezSegEnumeration() const {
    // A lone contour can hand out its own walk directly; an empty list falls through to a list
    // walk with nothing to give.
    if (m_contours.size() == 1)
        return m_contours.front()->GetBezSegEnumeration(0, 0);
    return CContourListEnum::Create(m_contours);
}

TRkPtr<IDbSegEnumeration> CContourList::GetDbSegEnumeration() const {
    if (m_contours.size() == 1)
        return m_contours.front()->GetDbSegEnumeration();
    return CContourListEnum::Create(m_contours);
}

// Each bridge to and from (0, 0) is walked twice, so it adds no coverage
// under the even-odd rule.
TRkPtr<IDbPointArrayAccessor> CContourList::GetPointArray() const {
    if (m_contours.size() == 1)
        return m_contours.front()->GetPointArray();
    TRkPtr<CContourPtArray> polygon = CContourPtArray::Create(nullptr);
    for (const TRkPtr<CContour>& contour : m_contours) {
        polygon->Append({0.0f, 0.0f});
        // Closing brings the outline back to its first point, so the bridge out and the bridge
        // back cover the same line. Points A, B, C of an open contour become (0, 0), A, B, C, A,
        // (0, 0).
        polygon->AppendFrom(*contour->GetDbPointEnumeration(), true);
        polygon->Append({0.0f, 0.0f});
    }
    return polygon;
}

TRkPtr<CDbMask> CContourList::MakeMask(bool antialias, const FRect* bounds) const {
    FRect area;
    if (bounds != nullptr)
        area = *bounds;
    else
        GetBounds(nullptr, area);
    // Rounded outward to whole pixels, so that partly covered edge pixels stay inside the mask.
    UGeom::RoundRectOut(area);
    IRect pixels;
    UGeom::FloatRectToIntRect(pixels, area);
    // An inverted or empty area (no contour, or none with points) still gives
    // a mask the callers can composite.
    if (UGeom::IntRectIsEmpty(pixels))
        pixels = {0, 0, 1, 1};
    TRkPtr<CDbMask> result;
    for (const TRkPtr<CContour>& contour : m_contours) {
        TRkPtr<CDbMask> mask = CDbMask::Create(pixels, 0);
        UPolyDrawer::DrawIntoMask(*contour->GetPointArray(), *mask, antialias);
        // Pixels covered by two contours cancel out, so a square inside a larger one leaves a
        // hole. All masks are made over the same pixel rect and therefore line up.
        result = result ? result->ExclusiveOr(mask.Get()) : mask;
    }
    return result ? result : CDbMask::Create(pixels, 0);
}

bool CContourList::GetUniformBazInfo(CBazInfo& out) const {
    if (m_contours.size() == 1)
        return m_contours.front()->GetUniformBazInfo(out);
    if (m_contours.empty())
        return true;
    // An empty contour answers true without a sample: it matches any.
    CBazInfo common = out;
    for (size_t i = 0; i < m_contours.size(); ++i) {
        // Starting from common means that a later contour without samples leaves the value
        // unchanged and passes the comparison.
        CBazInfo sample = common;
        if (!m_contours[i]->GetUniformBazInfo(sample))
            return false;
        if (i == 0)
            common = sample;
        else if (!(sample == common))
            return false;
    }
    // Written only once all contours agree; on a mismatch among several contours out keeps its old
    // value.
    out = common;
    return true;
}

void CContourList::SetBazInfoAll(const CBazInfo& sample) {
    for (const TRkPtr<CContour>& contour : m_contours)
        contour->SetBazInfoAll(sample);
}

void CContourList::SelectAll(bool select) {
    for (const TRkPtr<CContour>& contour : m_contours)
        contour->SetSelected(0, contour->GetPointCount(), select);
}

int32_t CContourList::CountSelected() const {
    int32_t selected = 0;
    for (const TRkPtr<CContour>& contour : m_contours)
        selected += contour->CountSelected();
    return selected;
}

int32_t CContourList::GetPointCount() const {
    // Summed in 64 bits and capped at INT32_MAX, so a huge total cannot turn negative.
    int64_t total = 0;
    for (const TRkPtr<CContour>& contour : m_contours)
        total += contour->GetPointCount();
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
}

void CContourList::MoveTo(const FPoint& point) {
    TRkPtr<CContour> contour = CContour::CreateSized(0);
    // The point is added before the contour joins the list, so a failure leaves no empty contour
    // behind. The stamp overrides the 0 seed: with a stamp of 100 the first point gets (1 * 16 +
    // 100) * 16 = 1856.
    contour->MoveTo(point, nullptr, this, nullptr, 0, &m_stamp);
    AppendContour(std::move(contour));
}

void CContourList::LineTo(const FPoint& point) {
    // Without a last contour the step is silently ignored; CurveTo and ClosePath do the same.
    if (CContour* last = LastContour())
        last->LineTo(point, nullptr, this, nullptr, 0, &m_stamp);
}

void CContourList::CurveTo(const FPoint& control1, const FPoint& control2, const FPoint& end) {
    if (CContour* last = LastContour())
        last->CurveTo(control1, control2, end, nullptr, this, nullptr, 0, &m_stamp);
}

void CContourList::ClosePath() {
    if (CContour* last = LastContour())
        last->ClosePath(this, nullptr, 0, &m_stamp);
}

void CContourList::CalcDirtyRect(const CContour& contour, int32_t start, int32_t count, FRect* rect) {
    // Lets the list serve as the calculator argument of contour edits; the path steps above pass
    // it with a null rect.
    CContour::GrowDirtyRect(contour, start, count, rect);
}
