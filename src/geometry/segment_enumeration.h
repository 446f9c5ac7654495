#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "geometry/bez_point.h"
#include "geometry/bezier.h"
#include "geometry/point_enumeration.h"

class CBazInfoList;

// The walks over one segment, from a point to the next one, computed on
// demand: the run of samples is the point's samples followed by the next
// point's first; the segment is cut into one piece per sample interval and
// each piece flattened with UBazInfo::FlattenSegment, the seeds counting on
// from the point's seed across pieces. Everything is copied at creation, so
// the points may change or go away during the walk.
//   pieces: each piece with the samples at its ends.
//   flattened points: the start anchor (flagged) and every flattened point up
//     to, not including, the end anchor.
//   flattened segments: every consecutive pair from the start anchor to the
//     end anchor, across piece boundaries.
// Without a next point: the anchor once, or one zero-length pair at it.
class CBezBazEnumeration final : public CRkObject,
                                 public CBezBazEnumerationSide,
                                 public CDbPointEnumerationSide,
                                 public CDbSegEnumerationSide {
public:
    static TRkPtr<CBezBazEnumeration> Create(const CBazInfoList& point, const CBazInfoList* next);

    void Next(CBezCubic& piece, CBazInfo& start, CBazInfo& end) override;
    void Next(bool* first, CRealPt& point) override;
    void Next(bool* first, CRealPt& start, CRealPt& end) override;
    // Appends the points the point walk's Next would still give, in order:
    // the same walk without two virtual calls and a record copy per point.
    void AppendRemainingPoints(std::vector<FPoint>& out);

protected:
    bool HasMorePieces() override;
    bool HasMoreRealPoints() override;
    bool HasMoreRealSegments() override;

private:
    CBezBazEnumeration(const CBazInfoList& point, const CBazInfoList* next);
    // Flattens the current piece into the records and advances the piece.
    void FlattenCurrentPiece();

    CBezCubic m_pieces[kMaxSegmentSamples];
    CBazInfo m_run[kMaxRunSamples];
    uint16_t m_seed;
    int32_t m_runLength;  // n; the piece count is n - 1
    int32_t m_piece = 0;
    CRealPt m_records[kMaxRunSamples];
    int32_t m_recordCount = 0;
    int32_t m_recordCursor = 0;
};

// The walks over the flattened points a point stores, with their stored
// seeds: the points in order (the first flagged), or the pairs between them
// ending with the pair from the last stored point to the next point's first
// flattened point (its first stored point, or its anchor). Holds references
// to both points and reads them on every call.
class CRealPtEnumeration final : public CRkObject,
                                 public CDbPointEnumerationSide,
                                 public CDbSegEnumerationSide {
public:
    static TRkPtr<CRealPtEnumeration> Create(const CBazInfoList& point, const CBazInfoList* next);

    void Next(bool* first, CRealPt& point) override;
    void Next(bool* first, CRealPt& start, CRealPt& end) override;

protected:
    bool HasMoreRealPoints() override;
    bool HasMoreRealSegments() override;

private:
    CRealPtEnumeration(const CBazInfoList& point, const CBazInfoList* next);

    TRkPtr<CBazInfoList> m_point;
    TRkPtr<CBazInfoList> m_next;  // null without a next point
    int32_t m_cursor = 0;
};
