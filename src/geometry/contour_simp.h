#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"
#include "geometry/bez_point.h"
#include "geometry/bezier.h"
#include "geometry/contour.h"

// Replaces the points of a contour by fewer cubics within a tolerance. The
// source's segments are first cut into a ring of dense nodules (one per
// flattened point), each with its pen sample and a classification of the
// join there; runs between corners are fitted with one cubic each, split at
// the worst nodule until they fit, and written into a new contour.
//
// One object serves one simplification; Simplify is the whole job. The
// other operations are public so that the ring and the fit can be checked
// on their own. Nothing here throws but allocation (EOutOfMem); a run that
// does not fit is a false result.
class CContourSimp {
public:
    // Join flags of a nodule.
    static constexpr uint16_t kCorner = 0x0001;      // runs end here
    static constexpr uint16_t kSmooth = 0x0002;      // tangent follows both chords
    static constexpr uint16_t kUneven = 0x0004;      // tangent follows the longer chord
    static constexpr uint16_t kKey = 0x0010;         // preferred split
    static constexpr uint16_t kVertical = 0x0020;    // with smooth: tangent exactly vertical
    static constexpr uint16_t kHorizontal = 0x0040;  // with smooth: tangent exactly horizontal
    static constexpr uint16_t kJoinKinds = kCorner | kSmooth | kUneven;

    static constexpr int32_t kLongRun = 1000;  // longer runs are halved before any fit

    // One node of the ring. t belongs to the run being fitted. seed 0: the
    // nodule stands for no source point. sourceKey: it stands for a source
    // point flagged key, so the output point made there is flagged too.
    struct CNodule {
        float x = 0.0f;
        float y = 0.0f;
        float chord = 0.0f;  // from the previous nodule; the first: closing chord or 0
        float t = 0.0f;
        CBazInfo sample = kDefaultBazInfo;
        uint16_t flags = 0;
        uint16_t seed = 0;
        bool sourceKey = false;

        FPoint Position() const { return {x, y}; }
    };

    // The whole job: a new contour for count points of source from start
    // (0x7fffffff: all), or a clone of source when it has two points or
    // fewer, or when its ring has two nodules or fewer. stamp seeds the
    // points that stand for no source point. The corner angle (degrees) is
    // clamped into [0, 180]. With keepOriginals every output point stores the
    // nodules its outgoing segment replaced as its flattened points. A closed
    // source processed whole gives a closed result without a repeated end.
    static TRkPtr<CContour> Simplify(const CContour& source, int32_t start, int32_t count, uint32_t stamp,
                                     double tolerance, double cornerAngle, bool keepOriginals);

    CContourSimp(uint32_t stamp, int32_t capacity, double cornerAngle, bool keepOriginals);

    // tolerance = min(max(tolerance, 0), diagonal / 4) of the bounds; NaN
    // counts as 0.
    void SetTolerance(const FRect& controlBounds, double tolerance);
    double GetTolerance() const { return m_tolerance; }
    double GetCornerChord() const { return m_cornerChord; }

    // The ring for count - 1 segments of contour from start (an open contour
    // stops at its last point); the ring copies what it needs.
    void BuildNodules(const CContour& contour, int32_t start, int32_t count);
    // Sets nodule index's flags from the join between previous, the nodule
    // and next; kinds 1 straight, 2 curved, 0 (nothing before) as 2. -1 does
    // nothing.
    void ClassifyJoin(int32_t index, const FPoint& previous, const FPoint& next, int32_t inKind,
                      int32_t outKind, bool keyFlag);
    // incoming points back into the curve, away from the nodule; both unit
    // or zero. Either may be null.
    void GetTangents(int32_t index, FPoint* incoming, FPoint* outgoing) const;
    FPoint GetOutChord(int32_t index) const;
    FPoint GetInChord(int32_t index) const;

    int32_t GetNoduleCount() const { return int32_t(m_nodules.size()); }
    const CNodule& GetNodule(int32_t index) const { return m_nodules[size_t(index)]; }
    CNodule& GetNodule(int32_t index) { return m_nodules[size_t(index)]; }
    int32_t AppendNodule(const FPoint& point, const CBazInfo& sample, uint16_t flags, uint16_t seed);
    bool IsClosed() const { return m_closed; }
    void SetClosed(bool closed) { m_closed = closed; }
    bool HasKeyPoints() const { return m_hasKeyPoints; }

    int32_t NextIndex(int32_t index) const;
    int32_t PrevIndex(int32_t index) const;
    int32_t MidIndex(int32_t from, int32_t to) const;
    int32_t FindNextFlagged(int32_t stop, int32_t from, uint16_t mask) const;
    int32_t FindPrevFlagged(int32_t stop, int32_t from, uint16_t mask) const;

    // Both line forms: controls on the ends, or both on the end.
    static bool IsLineCubic(const CBezCubic& cubic);
    // B(t) = a t^3 + b t^2 + c t + d.
    static void PowerBasis(const CBezCubic& cubic, FPoint& a, FPoint& b, FPoint& c, FPoint& d);
    // Straight source segment: end's predecessor on end, start's successor on
    // start or end.
    static bool IsLineSegment(const CBezPt& start, const CBezPt& end);
    // Both controls within max(tolerance / 10, 0.005) of the chord's line.
    static bool IsCubicStraight(const CBezCubic& cubic, double tolerance);

    // One cubic for the run from..to (to == from: the whole closed ring).
    // True with the cubic and its samples (count 0 when they could not be
    // mapped), or false with the nodule to split at.
    bool FitRunCubic(int32_t from, int32_t to, CBezCubic& cubic, CBazInfoSamples& samples, int32_t& worst);
    void FitTwoNodules(int32_t from, int32_t to, CBezCubic& cubic);
    void FitThreeNodules(int32_t from, int32_t middle, int32_t to, CBezCubic& cubic) const;
    bool InteriorOnChord(int32_t from, int32_t to) const;
    bool FitIterate(int32_t from, int32_t to, int32_t n, CBezCubic& cubic, CBazInfoSamples& samples,
                    int32_t& worst);
    double ChordParametrize(int32_t from, int32_t to);
    void FitHandles(int32_t from, int32_t to, int32_t n, CBezCubic& cubic) const;
    double MaxError(int32_t from, int32_t to, int32_t n, const CBezCubic& cubic, int32_t& worst) const;
    bool Reparametrize(int32_t from, int32_t to, int32_t n, const CBezCubic& cubic);
    bool MapSamples(int32_t from, int32_t to, int32_t n, const CBezCubic& cubic, CBazInfoSamples& samples) const;
    // Nodules from..to inclusive, counted forward (to == from: the whole
    // ring plus one).
    int32_t RunLength(int32_t from, int32_t to) const;

    const FPoint& GetStartTangent() const { return m_startTangent; }
    const FPoint& GetEndTangent() const { return m_endTangent; }
    void SetTangents(const FPoint& start, const FPoint& end) {
        m_startTangent = start;
        m_endTangent = end;
    }

    // The output: runs between corners, each fitted or split.
    TRkPtr<CContour> BuildOutput();
    int32_t RefineSplit(int32_t from, int32_t to, int32_t candidate) const;

private:
    void BuildPieces(const CContour& contour, int32_t segment, bool noKeys, int32_t& last, FPoint& reference,
                     int32_t& previousKind);
    void CloseOrOpenRing(const FPoint& reference, int32_t previousKind);
    void PromoteUnevenJoins();
    void ComputeChordLengths();
    // Runs from..to with an explicit work stack in place of recursion: the
    // left part of every split is finished before the right part.
    void FitRun(int32_t from, int32_t to);
    int32_t ChooseSplit(int32_t from, int32_t to, int32_t span) const;
    // index lies after from and before to, going forward.
    bool IsInside(int32_t from, int32_t to, int32_t index) const;
    void EmitCubic(const CBezCubic& cubic, const CBazInfoSamples& samples, int32_t from, int32_t to);
    TRkPtr<CContour> MakeNoduleContour(int32_t from, int32_t to) const;
    void DropRepeatedEnd();
    // Interior nodules of the run, in ring order.
    template <class Visit> void ForInterior(int32_t from, int32_t n, Visit&& visit) const;

    TRkPtr<CContour> m_result;
    uint32_t m_stamp;
    std::vector<CNodule> m_nodules;
    FPoint m_startTangent;
    FPoint m_endTangent;
    double m_tolerance = 0.0;
    double m_twiceDiagonal = 0.0;
    double m_handleCap = 0.0;
    double m_cornerChord;
    int32_t m_curvedSegments = 0;
    bool m_keepOriginals;
    bool m_hasKeyPoints = false;
    bool m_closed = false;
    bool m_startPending = false;
    // First segment's first piece, remembered for the closing join.
    int32_t m_firstKind = 0;
    FPoint m_firstDirection;
    // Nodules the last written segment replaced, for the closing drop.
    int32_t m_lastRun[2] = {0, 0};
};
