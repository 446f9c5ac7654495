/*
 * Keeps one contour point together with the pen samples and cached flattened records of the
 * segment that leaves it. Geometry comes from this point and the next one, so segment operations
 * take the neighbour as an argument and no link to it is stored. Samples and records are two
 * separate layers: samples are spread over the curve, while records already hold positions with
 * their own pen values and take precedence when enumerated. Setters that change the curve or its
 * samples therefore come in pairs, one dropping the records and one leaving them to the caller.
 */
#include "geometry/baz_info_list.h"

#include <algorithm>

#include "framework/core/alloc_guard.h"
#include "framework/core/errors.h"
#include "framework/geometry/geometry.h"
#include "framework/geometry/matrix.h"
#include "geometry/baz_info.h"
#include "geometry/bezier.h"
#include "geometry/segment_enumeration.h"

// The base part is constructed afresh instead of copied, so no object state of the source carries
// over. Both vectors are deep copies.
CBazInfoList::CBazInfoList(const CBazInfoList& other)
    : CRkObject(),
      m_bezPt(other.m_bezPt),
      m_samples(other.m_samples),
      m_realPts(other.m_realPts),
      m_seed(other.m_seed),
      m_flags(other.m_flags) {}

TRkPtr<CBazInfoList> CBazInfoList::Create(const CBezPt* bezPt, const CBazInfo* sample, uint16_t seed) {
    TRkPtr<CBazInfoList> point = RkAdopt(new (std::nothrow) CBazInfoList());
    if (bezPt != nullptr)
        point->m_bezPt = *bezPt;
    point->m_seed = seed;
    // Going through the setter keeps the invariant: a sample equal to the default ends up stored
    // as none.
    if (sample != nullptr)
        point->SetBazInfosClearRealPts(1, sample);
    return point;
}

void CBazInfoList::SetBezPt(const CBezPt& bezPt) {
    m_bezPt = bezPt;
    // The records trace the old curve and would otherwise still be enumerated in place of the new
    // one.
    ClearRealPts();
}

CBazInfo CBazInfoList::GetFirstBazInfo() const {
    return m_samples.empty() ? kDefaultBazInfo : m_samples.front();
}

int32_t CBazInfoList::GetBazInfos(CBazInfo* out) const {
    if (m_samples.empty()) {
        // Returning at least one sample lets MergeFollowingSegment append the next point's first
        // sample and always have a run of two or more.
        out[0] = kDefaultBazInfo;
        return 1;
    }
    std::copy(m_samples.begin(), m_samples.end(), out);
    return int32_t(m_samples.size());
}

void CBazInfoList::SetBazInfos(int32_t count, const CBazInfo* samples) {
    if (count != 0 && !UBazInfo::IsValidCount(count))
        throw EBadParam();
    if (count == 1 && samples[0] == kDefaultBazInfo)
        count = 0;
    // Built aside, so a failed allocation keeps the old samples.
    std::vector<CBazInfo> replacement;
    // The source may also point into this point's own samples, since they are replaced only by the
    // swap.
    UAlloc::TranslateBadAlloc([&] { replacement.assign(samples, samples + count); });
    m_samples.swap(replacement);
}

void CBazInfoList::SetBazInfosClearRealPts(int32_t count, const CBazInfo* samples) {
    // Samples go first: if this throws, the records are still in place and the point is unchanged.
    SetBazInfos(count, samples);
    ClearRealPts();
}

bool CBazInfoList::GetUniformBazInfo(CBazInfo& out) const {
    // Stored records carry their own pen values, so equal samples would not prove the segment
    // uniform.
    if (!m_realPts.empty())
        return false;
    if (m_samples.empty()) {
        out = kDefaultBazInfo;
        return true;
    }
    const CBazInfo& common = m_samples.front();
    for (const CBazInfo& sample : m_samples)
        if (!(sample == common))
            return false;
    out = common;
    return true;
}

CRealPt CBazInfoList::GetRealPt(int32_t index) const {
    CRealPt record;
    if (m_realPts.empty()) {
        if (index != 0)
            throw EBadParam();
        record.SetFromBaz(m_bezPt.anchor, GetFirstBazInfo(), m_seed);
        record.flags = CRealPt::kSegmentStart;
        return record;
    }
    if (index < 0 || index >= GetRealPtCount())
        throw EBadParam();
    // The flag is corrected on the returned copy by index alone. After Reverse a stored start flag
    // may sit on the last record, and this hides it.
    record = m_realPts[size_t(index)];
    if (index == 0)
        record.flags |= CRealPt::kSegmentStart;
    else
        record.flags &= uint8_t(~CRealPt::kSegmentStart);
    return record;
}

void CBazInfoList::SetRealPts(int32_t count, const CRealPt* records) {
    if (count < 0 || count > kMaxRealPts)
        throw EBadParam();
    std::vector<CRealPt> replacement;
    UAlloc::TranslateBadAlloc([&] { replacement.assign(records, records + count); });
    m_realPts.swap(replacement);
}

bool CBazInfoList::IsPlainCorner() const {
    return UGeom::PointsEqual(m_bezPt.predecessor, m_bezPt.anchor) &&
           UGeom::PointsEqual(m_bezPt.successor, m_bezPt.anchor) && m_samples.size() <= 1 &&
           m_realPts.empty();
}

void CBazInfoList::Offset(double dx, double dy, uint8_t parts) {
    m_bezPt.Offset(dx, dy, parts);
    for (CRealPt& record : m_realPts) {
        record.x = float(record.x + dx);
        record.y = float(record.y + dy);
    }
}

void CBazInfoList::Reverse() {
    std::swap(m_bezPt.predecessor, m_bezPt.successor);
    std::reverse(m_samples.begin(), m_samples.end());
    std::reverse(m_realPts.begin(), m_realPts.end());
}

TRkPtr<CBazInfoList> CBazInfoList::CloneTransformed(const CMatrix3x3* matrix) const {
    // The nothrow form covers only the object's own storage; copying the two vectors can still
    // throw, hence the translation.
    TRkPtr<CBazInfoList> copy =
        UAlloc::TranslateBadAlloc([&] { return RkAdopt(new (std::nothrow) CBazInfoList(*this)); });
    if (matrix == nullptr)
        return copy;
    CBezPt& bezPt = copy->m_bezPt;
    matrix->TransformPoint(bezPt.predecessor, bezPt.predecessor);
    matrix->TransformPoint(bezPt.anchor, bezPt.anchor);
    matrix->TransformPoint(bezPt.successor, bezPt.successor);
    if (!matrix->IsTranslation()) {
        copy->ClearRealPts();
        return copy;
    }
    for (CRealPt& record : copy->m_realPts) {
        FPoint position = record.GetPoint();
        matrix->TransformPoint(position, position);
        record.x = position.x;
        record.y = position.y;
    }
    return copy;
}

TRkPtr<CBazInfoList> CBazInfoList::ReversedClone() const {
    TRkPtr<CBazInfoList> copy = Clone();
    copy->Reverse();
    return copy;
}

double CBazInfoList::GetSegmentLength(const CBazInfoList& next) const {
    const CBezCubic cubic = {m_bezPt.anchor, m_bezPt.successor, next.m_bezPt.predecessor,
                             next.m_bezPt.anchor};
    return UBezier::GetLength(cubic);
}

// Each run is a point's samples plus the first sample of the point after it, so middle's first
// sample both ends run A and starts run B. With one sample here, two in middle and split 0.25, run
// A has samples at 0 and 0.25, run B at 0.25, 0.625 and 1. Only samples and records change; the
// handles of the merged curve are left to the caller.
void CBazInfoList::MergeFollowingSegment(const CBazInfoList& middle, const CBazInfoList& end,
                                         double split) {
    CBazInfo runA[kMaxRunSamples];
    CBazInfo runB[kMaxRunSamples];
    const int32_t countA = GetBazInfos(runA);
    runA[countA] = middle.GetFirstBazInfo();
    const int32_t countB = middle.GetBazInfos(runB);
    runB[countB] = end.GetFirstBazInfo();
    CBazInfo joined[kMaxRunSamples];
    UBazInfo::Join(joined, runA, countA + 1, runB, countB + 1, split);
    CBazInfoSamples compressed;
    UBazInfo::Compress(joined, nullptr, kMaxRunSamples, 0.0, 1.0, compressed);
    // Compressed runs hold 2, 3, 5, up to 65 samples, so dropping the last leaves 1, 2, 4, up to
    // 64, which SetBazInfos accepts.
    SetBazInfosClearRealPts(int32_t(compressed.count) - 1, compressed.samples);
}

TRkPtr<IDbPointEnumeration> CBazInfoList::GetDbPointEnumeration(const CBazInfoList* next) const {
    if (!m_realPts.empty() && next != nullptr)
        return CRealPtEnumeration::Create(*this, next);
    return CBezBazEnumeration::Create(*this, next);
}

TRkPtr<IDbSegEnumeration> CBazInfoList::GetDbSegEnumeration(const CBazInfoList* next) const {
    // Unlike the point enumeration, stored records are used here even when next is null.
    if (!m_realPts.empty())
        return CRealPtEnumeration::Create(*this, next);
    return CBezBazEnumeration::Create(*this, next);
}
