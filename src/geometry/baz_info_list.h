#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "geometry/bez_point.h"

class CMatrix3x3;
class IDbPointEnumeration;
class IDbSegEnumeration;

// One point of a contour: its bezier record, the pen samples of the segment
// to the next point, a cached flattening of that segment, a seed and the
// key flag. Invariants: 0, 1, 2, 4, .., 64 samples, a single default sample
// stored as none; at most 65535 flattened points, the first being this
// point's anchor. Allocation failures throw EOutOfMem and leave the point as
// it was.
class CBazInfoList final : public CRkObject {
public:
    static constexpr int32_t kMaxRealPts = 65535;

    // bezPt null gives all zero; sample, when given, becomes the one sample.
    static TRkPtr<CBazInfoList> Create(const CBezPt* bezPt, const CBazInfo* sample, uint16_t seed);

    uint16_t GetSeed() const { return m_seed; }
    void SetSeed(uint16_t seed) { m_seed = seed; }
    bool IsKeyPoint() const { return (m_flags & kKeyPoint) != 0; }
    void SetKeyPoint() { m_flags |= kKeyPoint; }
    void ClearKeyPoint() { m_flags &= uint8_t(~kKeyPoint); }

    const CBezPt& GetBezPt() const { return m_bezPt; }
    // Copies the record in and changes nothing else.
    void StoreBezPt(const CBezPt& bezPt) { m_bezPt = bezPt; }
    // Copies the record in and drops the flattened points.
    void SetBezPt(const CBezPt& bezPt);

    int32_t GetBazInfoCount() const { return int32_t(m_samples.size()); }
    // The first sample, or the default without samples.
    CBazInfo GetFirstBazInfo() const;
    // Copies the samples into out (room for 64) and returns their count; with
    // none it writes one default sample and returns 1.
    int32_t GetBazInfos(CBazInfo* out) const;
    // Count 0, 1, 2, 4, .., 64, else EBadParam. Flattened points stay.
    void SetBazInfos(int32_t count, const CBazInfo* samples);
    void SetBazInfosClearRealPts(int32_t count, const CBazInfo* samples);
    void SetSingleBazInfo(const CBazInfo& sample) { SetBazInfosClearRealPts(1, &sample); }
    // False with flattened points stored; otherwise whether all samples are
    // one value (out: it, or the default without samples).
    bool GetUniformBazInfo(CBazInfo& out) const;

    int32_t GetRealPtCount() const { return int32_t(m_realPts.size()); }
    // Record index with flag kSegmentStart exactly on index 0. Without stored
    // records index 0 is the anchor with the first sample and the seed.
    // Other indexes throw EBadParam.
    CRealPt GetRealPt(int32_t index) const;
    // Count 0..65535, else EBadParam.
    void SetRealPts(int32_t count, const CRealPt* records);
    void ClearRealPts() { m_realPts.clear(); }

    // Both handles on the anchor, at most one sample, no flattened points.
    bool IsPlainCorner() const;
    // CBezPt::Offset, then every flattened point moved by (dx, dy).
    void Offset(double dx, double dy, uint8_t parts);
    // Handles swapped; samples and flattened points in reverse order.
    void Reverse();

    // A copy with positions through the matrix (when given); flattened
    // points are moved along for a translation and dropped otherwise.
    TRkPtr<CBazInfoList> CloneTransformed(const CMatrix3x3* matrix) const;
    TRkPtr<CBazInfoList> Clone() const { return CloneTransformed(nullptr); }
    TRkPtr<CBazInfoList> ReversedClone() const;

    // The length of the segment from this point to next.
    double GetSegmentLength(const CBazInfoList& next) const;

    // Folds the segments this-middle and middle-end into one from this point
    // to end, middle sitting at the parameter split: this point takes the
    // compressed run's samples but its last, which stands for end's own.
    void MergeFollowingSegment(const CBazInfoList& middle, const CBazInfoList& end, double split);

    // The flattened points of the segment to next: the stored ones when
    // there are some and next is given, else computed. Without next, the
    // anchor alone.
    TRkPtr<IDbPointEnumeration> GetDbPointEnumeration(const CBazInfoList* next) const;
    // The flattened pairs of the segment to next: the stored ones when there
    // are some, else computed.
    TRkPtr<IDbSegEnumeration> GetDbSegEnumeration(const CBazInfoList* next) const;

private:
    static constexpr uint8_t kKeyPoint = 1;

    CBazInfoList() = default;
    CBazInfoList(const CBazInfoList& other);

    CBezPt m_bezPt;
    std::vector<CBazInfo> m_samples;
    std::vector<CRealPt> m_realPts;
    uint16_t m_seed = 0;
    uint8_t m_flags = 0;
};
