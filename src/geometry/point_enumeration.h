#pragma once

#include "framework/core/object.h"
#include "geometry/bez_point.h"
#include "geometry/bezier.h"

// The walks over an outline. Each interface has HasMore and Next; Next past
// the end throws ENoSuchElement. `first`, when not null, receives whether
// the element starts a contour (the per-segment walks always write false).
// Classes that serve several interfaces implement each HasMore through the
// interface's side below, so one object answers each walk by its own rule.

// Bezier points of a contour.
class IBezPointEnumeration : public virtual IRkObject {
public:
    virtual bool HasMore() = 0;
    virtual void Next(bool* first, CBezPt& point) = 0;
};

// Bezier segments of a contour: the start and end point of each.
class IBezSegEnumeration : public virtual IRkObject {
public:
    virtual bool HasMore() = 0;
    virtual void Next(bool* first, CBezPt& start, CBezPt& end) = 0;
};

// Flattened points; a record flagged CRealPt::kSegmentStart is an anchor.
class IDbPointEnumeration : public virtual IRkObject {
public:
    virtual bool HasMore() = 0;
    virtual void Next(bool* first, CRealPt& point) = 0;
};

// Consecutive pairs of flattened points.
class IDbSegEnumeration : public virtual IRkObject {
public:
    virtual bool HasMore() = 0;
    virtual void Next(bool* first, CRealPt& start, CRealPt& end) = 0;
};

// The pieces of one segment with the samples at their ends.
class IBezBazEnumeration : public virtual IRkObject {
public:
    virtual bool HasMore() = 0;
    virtual void Next(CBezCubic& piece, CBazInfo& start, CBazInfo& end) = 0;
};

class CBezPointEnumerationSide : public virtual IBezPointEnumeration {
public:
    bool HasMore() final { return HasMorePoints(); }

protected:
    virtual bool HasMorePoints() = 0;
};

class CBezSegEnumerationSide : public virtual IBezSegEnumeration {
public:
    bool HasMore() final { return HasMoreSegments(); }

protected:
    virtual bool HasMoreSegments() = 0;
};

class CDbPointEnumerationSide : public virtual IDbPointEnumeration {
public:
    bool HasMore() final { return HasMoreRealPoints(); }

protected:
    virtual bool HasMoreRealPoints() = 0;
};

class CDbSegEnumerationSide : public virtual IDbSegEnumeration {
public:
    bool HasMore() final { return HasMoreRealSegments(); }

protected:
    virtual bool HasMoreRealSegments() = 0;
};

class CBezBazEnumerationSide : public virtual IBezBazEnumeration {
public:
    bool HasMore() final { return HasMorePieces(); }

protected:
    virtual bool HasMorePieces() = 0;
};
