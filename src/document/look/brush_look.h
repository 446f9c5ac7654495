#pragma once

#include <cstdint>

#include "document/look/brush_parms.h"
#include "document/look/brush_runtime.h"
#include "document/look/path_look.h"

class CRkString;
class CDbMask;
struct CDbBrushMaskRuntimeParms;
struct CRealPt;

// Hands out the brush record of a look, for hosts that translate strokes.
class IDbStdBrushParms : public virtual IRkObject {
public:
    // A copy of the record.
    virtual void GetBrushParms(CDbBrushParms& parms) const = 0;
};

// One placement of one tip, as the walkers hand it on: the position in
// 1/16 pixel, the smoothed direction (128 per unit), pressure 0 .. 255,
// speed (256 is full speed), the tip and the dab's random value.
struct CBrushDab {
    int64_t x16 = 0;
    int64_t y16 = 0;
    int32_t dirX = 0;
    int32_t dirY = 0;
    int32_t pressure = 255;
    int32_t speed = 32;
    int32_t tipIndex = 0;
    int32_t random = 0;
};

// What a stroke walk does with each dab: paint it, measure it or test it.
// An answer of false stops the walk (time-driven dabs at a resting point
// are not stopped by it).
class IBrushDabSink {
public:
    virtual bool Dab(const CBrushDab& dab) = 0;

protected:
    ~IBrushDabSink() = default;
};

// What a segment walk carries on to the next segment of its run: the
// 16.16 distance since the last dab, the time toward the next time-driven
// dab and the smoothed direction.
struct CBrushCarry {
    int64_t distance = 0;
    int64_t time = 0;
    int32_t dirX = 0;
    int32_t dirY = 0;
};

// The stroke look: stamps a brush tip along the path. The whole brush is
// one CDbBrushParms held by value; the look never changes after creation
// apart from the state of a stroke in progress (runtime, placement and
// walker mode), so one look must not stroke on two threads at once. Made
// only by the creation functions; the looks' own folder implements the
// stroking.
class CDbBrushPathLook : public virtual IDbPathLook, public virtual IDbStdBrushParms {
public:
    enum EPlacement : uint32_t { kPlaceInside = 0, kPlaceCentre = 1, kPlaceOutside = 2 };
    // How dabs are placed: 0 every pixel (or 1/16 pixel anti-aliased) of
    // the path, 1 spaced, 2 at every boundary pixel of the filled shape.
    enum EWalkerMode : uint32_t { kWalkPixels = 0, kWalkSpaced = 1, kWalkOutline = 2 };

    // A new look with the names and flag byte and a copy of parms, made
    // usable (CDbBrushParms::MakeUsable: a diameter of 0 becomes 1, tip and
    // dash counts held to their slots). EOutOfMem.
    static TRkPtr<CDbBrushPathLook> Create(TRkPtr<CRkString> category, TRkPtr<CRkString> internalName,
                                           TRkPtr<CRkString> userName, const CDbBrushParms& parms, uint8_t flag);
    // "bc_Pencil" / "bn_1-Pixel" or "bn_1-Pixel Anti-Aliased", no user name,
    // flag 1. parms is used as given; without it the pencil defaults with
    // antiAliased from the argument, pixelStepping 1 and, not anti-aliased,
    // buildUp 0.
    static TRkPtr<CDbBrushPathLook> CreatePencil(const CDbBrushParms* parms, bool antiAliased);
    // "bc_Basic" / "bn_Soft Rounded", no user name, flag 1; parms or the soft
    // rounded defaults.
    static TRkPtr<CDbBrushPathLook> CreateSoftRounded(const CDbBrushParms* parms);

    // The record as the look holds it, without a copy.
    const CDbBrushParms& GetParms() const { return m_parms; }

    // Placement and size. SetPlacement takes 0, 1 or 2 (anything else is
    // 1) and derives the walker mode: spaced unless pixelStepping is 1,
    // else pixels when anti-aliased or centred, else outline.
    void SetPlacement(uint32_t placement);
    uint32_t GetPlacement() const { return m_placement; }
    uint32_t GetWalkerMode() const { return m_walkerMode; }
    // The tip diameter d for the placement: inside 2d (2d - 1 walking the
    // outline), centred d, outside 2d (2d + 1 walking the outline); held
    // at the largest tip the tip masks draw.
    int32_t GetEffectiveDiameter() const;
    // The tip's extent with its diameter made effective.
    void GetTipExtent(float& width, float& height) const;

    // Sensitivities of one dab; an amount a reads through a base B as
    // (a B) >> 7. Directions count by magnitude except for the angle.
    // Opacity and blackness lie in 0 .. B (B = 255 per mille of base, resp.
    // of blackness), scatter in 0 .. 10 D pixels.
    uint8_t ComputeOpacity(uint32_t base, int32_t pressure, int32_t speed, int32_t dirX, int32_t dirY,
                           int32_t random) const;
    uint8_t ComputeBlackness(int32_t pressure, int32_t speed, int32_t dirX, int32_t dirY, int32_t random) const;
    // maxOnly: the largest scatter the entry can give, for bounds.
    int32_t ComputeScatter(int32_t pressure, int32_t speed, int32_t dirX, int32_t dirY, int32_t random,
                           bool maxOnly) const;
    // The tip mask key of a dab: the effective tip and a variant in
    // 0 .. variantCount from the angle entry (when it has any sensitivity)
    // or the size entry. random is advanced when the entry varies at random.
    void ComputeMaskParms(CDbBrushMaskRuntimeParms& key, int32_t pressure, int32_t speed, int32_t dirX,
                          int32_t dirY, int32_t& random) const;
    // The colour of a dab through the hue, lightness and saturation
    // entries; draws three random values through random whether or not any
    // entry varies.
    uint32_t VaryColor(uint32_t colour, int32_t pressure, int32_t speed, int32_t dirX, int32_t dirY,
                       int32_t* random) const;
    // The arrangement and the colours of the tips (tipCount entries) for a
    // stroke seed and the stroke colour.
    void ComputeTipOffsets(IPoint (&offsets)[CDbBrushRuntimeParms::kMaxTips], int32_t seed) const;
    void ComputeTipColors(uint32_t (&colours)[CDbBrushRuntimeParms::kMaxTips], int32_t seed,
                          uint32_t colour) const;

    // Spacing and flow. The step is spacing per mille of D pixels, held to
    // 1 .. 32767 pixels, in 16.16.
    int64_t GetSpacing16() const;
    // How many dabs overlap one point of the stroke.
    int32_t GetOverlapCount() const;
    // The per-dab opacity base in per mille (concentration held to 1000),
    // built up over count stamps when buildUp is 1.
    static uint32_t ComputeFlow(uint32_t concentration, uint8_t buildUp, int32_t count);
    // How far a dab can reach from the path: the largest scatter, the tip
    // extent and twice the spread of several tips.
    int32_t GetReach() const;

    // The walks, for the placement set last: every dab of the contours goes
    // to the sink in the order painted. The contour walk serves the pixel
    // and spaced modes, the outline walk the outline mode over the shape's
    // coverage. False when a dab stopped the walk (the outline walk also
    // answers false for an empty coverage).
    bool WalkContours(const CContourList& contours, IBrushDabSink& sink);
    bool WalkOutline(const CContourList& contours, const CDbMask& coverage, IBrushDabSink& sink);
    // The walk Render and the measurements use: the contour walk, or the
    // outline walk over the unsmoothed coverage within bounds (the
    // contours' own bounds when null).
    bool WalkStroke(const CContourList& contours, const FRect* bounds, IBrushDabSink& sink);

protected:
    explicit CDbBrushPathLook(const CDbBrushParms& parms);

    // One segment of a run, carrying on from carry. A stroke's runtime
    // must exist (the dash state lives there).
    bool WalkSegmentSpaced(const CRealPt& start, const CRealPt& end, CBrushCarry& carry, int64_t spacing16,
                           int64_t threshold, const IPoint* offsets, bool first, IBrushDabSink& sink);
    bool WalkSegmentPixels(const CRealPt& start, const CRealPt& end, CBrushCarry& carry, const IPoint* offsets,
                           bool first, IBrushDabSink& sink);
    // Time-driven dabs at a resting point, while time reaches threshold;
    // round k seeds with the point's value times k.
    void EmitDwellDabs(const CRealPt& point, int64_t& time, int64_t threshold, int64_t firstRound,
                       const IPoint* offsets, int32_t dirX, int32_t dirY, IBrushDabSink& sink);
    // 1001 - timeFlow, timeFlow held to 1000 so the threshold stays >= 1.
    int64_t GetTimeThreshold() const;

    CDbBrushParms m_parms;
    // The stroke in progress; null between strokes.
    TRkPtr<CDbBrushRuntimeParms> m_runtime;
    uint32_t m_placement = kPlaceInside;
    uint32_t m_walkerMode = kWalkPixels;

private:
    // What a placement does with the carry around each tip.
    enum ETipRule : int32_t { kTipsSpaced, kTipsPixels, kTipsPixelsAntiAliased };
    // The tips of one placement: per tip the scatter, the dash step and
    // the dab; seed runs on from tip to tip.
    bool PlaceTips(int64_t x16, int64_t y16, int32_t pressure, int32_t speed, CBrushCarry& carry,
                   const IPoint* offsets, int32_t& seed, ETipRule rule, int64_t spacing16, int64_t threshold,
                   IBrushDabSink& sink);
    // One step of the dash pattern before a tip; true when the tip paints.
    bool DashStep(bool spaced, CBrushCarry& carry);
};
