#include "geometry/segment_enumeration.h"

#include "framework/core/errors.h"
#include "geometry/baz_info.h"
#include "geometry/baz_info_list.h"

CBezBazEnumeration::CBezBazEnumeration(const CBazInfoList& point, const CBazInfoList* next)
    : m_seed(point.GetSeed()) {
    CBezCubic cubic;
    if (next != nullptr) {
        const int32_t count = point.GetBazInfos(m_run);
        m_run[count] = next->GetFirstBazInfo();
        m_runLength = count + 1;
        cubic = {point.GetBezPt().anchor, point.GetBezPt().successor, next->GetBezPt().predecessor,
                 next->GetBezPt().anchor};
    } else {
        m_run[0] = m_run[1] = point.GetFirstBazInfo();
        m_runLength = 2;
        const FPoint anchor = point.GetBezPt().anchor;
        cubic = {anchor, anchor, anchor, anchor};
    }
    // The piece count is a power of two up to 64, so every piece is exact.
    UBezier::Subdivide(cubic, m_runLength - 1, m_pieces);
}

TRkPtr<CBezBazEnumeration> CBezBazEnumeration::Create(const CBazInfoList& point,
                                                      const CBazInfoList* next) {
    return RkAdopt(new (std::nothrow) CBezBazEnumeration(point, next));
}

bool CBezBazEnumeration::HasMorePieces() { return m_piece < m_runLength - 1; }

void CBezBazEnumeration::Next(CBezCubic& piece, CBazInfo& start, CBazInfo& end) {
    if (!HasMorePieces())
        throw ENoSuchElement();
    piece = m_pieces[m_piece];
    start = m_run[m_piece];
    end = m_run[m_piece + 1];
    ++m_piece;
}

void CBezBazEnumeration::FlattenCurrentPiece() {
    m_recordCount = UBazInfo::FlattenSegment(m_pieces[m_piece], m_run[m_piece], m_run[m_piece + 1],
                                             m_seed, m_records);
    if (m_piece == 0)
        m_records[0].flags |= CRealPt::kSegmentStart;
    m_recordCursor = 0;
    ++m_piece;
}

bool CBezBazEnumeration::HasMoreRealPoints() {
    return m_recordCursor < m_recordCount || m_piece < m_runLength - 1;
}

// Each piece's last record is the next piece's first (or the next anchor),
// so the point walk drops it.
void CBezBazEnumeration::Next(bool* first, CRealPt& point) {
    if (first != nullptr)
        *first = false;
    if (m_recordCursor >= m_recordCount) {
        if (m_piece >= m_runLength - 1)
            throw ENoSuchElement();
        FlattenCurrentPiece();
        --m_recordCount;
    }
    point = m_records[m_recordCursor++];
}

void CBezBazEnumeration::AppendRemainingPoints(std::vector<FPoint>& out) {
    while (HasMoreRealPoints()) {
        if (m_recordCursor >= m_recordCount) {
            FlattenCurrentPiece();
            --m_recordCount;
        }
        out.push_back(m_records[m_recordCursor++].GetPoint());
    }
}

// Signed arithmetic: with no records held, count - 1 must not wrap.
bool CBezBazEnumeration::HasMoreRealSegments() {
    return m_recordCursor + 1 < m_recordCount || m_piece < m_runLength - 1;
}

// Every record of a piece is kept: the pair across a piece boundary is the
// last pair of one piece, since the next piece starts at that piece's end.
void CBezBazEnumeration::Next(bool* first, CRealPt& start, CRealPt& end) {
    if (first != nullptr)
        *first = false;
    if (m_recordCursor + 1 >= m_recordCount) {
        if (m_piece >= m_runLength - 1)
            throw ENoSuchElement();
        FlattenCurrentPiece();
    }
    start = m_records[m_recordCursor];
    end = m_records[m_recordCursor + 1];
    ++m_recordCursor;
}

// Both points only are read; the references keep them alive for the walk.
CRealPtEnumeration::CRealPtEnumeration(const CBazInfoList& point, const CBazInfoList* next)
    : m_point(const_cast<CBazInfoList*>(&point)), m_next(const_cast<CBazInfoList*>(next)) {}

TRkPtr<CRealPtEnumeration> CRealPtEnumeration::Create(const CBazInfoList& point,
                                                      const CBazInfoList* next) {
    return RkAdopt(new (std::nothrow) CRealPtEnumeration(point, next));
}

bool CRealPtEnumeration::HasMoreRealPoints() { return m_cursor < m_point->GetRealPtCount(); }

void CRealPtEnumeration::Next(bool* first, CRealPt& point) {
    if (first != nullptr)
        *first = false;
    if (!HasMoreRealPoints())
        throw ENoSuchElement();
    point = m_point->GetRealPt(m_cursor++);
}

// Without a next point the last stored point has no pair of its own.
bool CRealPtEnumeration::HasMoreRealSegments() {
    const int32_t pairs = m_point->GetRealPtCount() - (m_next ? 0 : 1);
    return m_cursor < pairs;
}

void CRealPtEnumeration::Next(bool* first, CRealPt& start, CRealPt& end) {
    if (first != nullptr)
        *first = false;
    if (!HasMoreRealSegments())
        throw ENoSuchElement();
    start = m_point->GetRealPt(m_cursor);
    ++m_cursor;
    end = m_cursor < m_point->GetRealPtCount() ? m_point->GetRealPt(m_cursor) : m_next->GetRealPt(0);
}
