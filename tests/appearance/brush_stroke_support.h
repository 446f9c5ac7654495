#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "document/look/brush_look.h"
#include "framework/core/interned_string.h"
#include "geometry/bez_point.h"
#include "geometry/contour_list.h"
#include "raster/compositing_tables.h"

// One point of a test path with its pen data: the flattened record it
// stores is exactly this, so the walkers read these values.
struct BrushPathPoint {
    float x = 0.0f;
    float y = 0.0f;
    uint8_t pressure = 255;
    uint16_t speed = 32;
    uint16_t dwell = 0;
    uint16_t extra = 0;
};

// A one-contour path of straight segments, each point storing its own
// flattened record, under the given stamp.
inline TRkPtr<CContourList> MakeBrushPath(std::initializer_list<BrushPathPoint> points, bool closed = false,
                                          uint32_t stamp = 0) {
    TRkPtr<CContourList> list = CContourList::CreateWithStamp(&stamp);
    bool first = true;
    for (const BrushPathPoint& p : points) {
        if (first)
            list->MoveTo({p.x, p.y});
        else
            list->LineTo({p.x, p.y});
        first = false;
    }
    if (closed)
        list->ClosePath();
    const TRkPtr<CContour> contour = list->GetContour(list->GetContourCount() - 1);
    int32_t index = 0;
    for (const BrushPathPoint& p : points) {
        if (index >= contour->GetPointCount())
            break;
        CRealPt record;
        record.Set({p.x, p.y}, p.speed, p.dwell, p.extra, p.pressure);
        record.flags = CRealPt::kSegmentStart;
        contour->GetPoint(index)->SetRealPts(1, &record);
        ++index;
    }
    return list;
}

// Keeps every dab a walk hands over.
class CRecordingDabSink final : public IBrushDabSink {
public:
    bool Dab(const CBrushDab& dab) override {
        dabs.push_back(dab);
        return true;
    }
    std::vector<CBrushDab> dabs;
};

// The dabs of the walk Render would run for the placement.
inline std::vector<CBrushDab> WalkDabs(CDbBrushPathLook& look, const CContourList& path, uint32_t placement) {
    look.SetPlacement(placement);
    CRecordingDabSink sink;
    look.WalkStroke(path, nullptr, sink);
    return sink.dabs;
}

inline TRkPtr<CDbBrushPathLook> MakeBrushLook(const CDbBrushParms& parms) {
    return CDbBrushPathLook::Create(nullptr, nullptr, nullptr, parms, 0);
}

// The pencil defaults with a tip diameter and a spacing: a spaced stroke.
inline CDbBrushParms SpacedParms(uint16_t diameter, uint16_t spacing) {
    CDbBrushParms parms;
    parms.SetDefaults();
    parms.tip.diameter = diameter;
    parms.spacing = spacing;
    return parms;
}

// The stamp-alpha and division tables the flow and the stamps read.
inline void EnsureBrushTables() {
    static const bool built = (UCompositing::InitTables(), true);
    (void)built;
}
