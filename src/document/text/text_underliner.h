#pragma once

#include <cstdint>

#include "document/path_attributes.h"
#include "framework/core/object.h"
#include "framework/geometry/geometry_types.h"

class CDbGroup;
class CDbImage;
class CDbPath;

// Builds the underlines of a layout: consecutive underlined characters of
// equal path attributes share one bar, a rectangle path of thickness
// round(0.072 size) in [1, 1000] placed round(0.144 size) in [1, 100] below
// the baseline (horizontal text) or beside the column (vertical text).
// Orientation 0 runs right, 2 left, 1 and 3 down. Corners are whole units.
class CTextUnderliner {
public:
    // makeGroup: finished bars collect in a group of its own (DrawInto).
    // flushEachChar: every character's bar is finished at once.
    // localCoordinates: horizontal bars start at x 0.
    CTextUnderliner(int32_t orientation, uint32_t stamp, const FPoint& referencePoint, bool makeGroup,
                    bool flushEachChar, bool localCoordinates, uint32_t secondWord);
    ~CTextUnderliner();
    CTextUnderliner(const CTextUnderliner&) = delete;
    CTextUnderliner& operator=(const CTextUnderliner&) = delete;

    // The character at (x, y) on its unshifted baseline: extends the open
    // bar, starts a new one or ends it. Answers the bar finished, or null.
    TRkPtr<CDbPath> AddChar(float x, float y, bool underlined, double size, double advance, double baselineShift,
                            const CDbPathAttributes& attributes);
    // Ends the open bar at (x, y) and finishes it.
    TRkPtr<CDbPath> EndSegment(float x, float y);
    // The open bar's path (also appended to the group), or null.
    TRkPtr<CDbPath> Finish();
    // Renders the group's bars into target over rect; nothing without bars.
    void DrawInto(CDbImage* target, const FRect* rect);
    CDbGroup* GetGroup() const { return m_group.Get(); }

private:
    void Advance(FPoint& point, double size, double advance) const;
    TRkPtr<CDbPath> BuildPath() const;

    TRkPtr<CDbGroup> m_group;
    bool m_flushEachChar;
    bool m_localCoordinates;
    int32_t m_orientation;
    uint32_t m_stamp;
    FPoint m_referencePoint;
    bool m_open = false;
    double m_segmentSize = 0.0;
    FPoint m_segmentStart = {0, 0};
    FPoint m_segmentEnd = {0, 0};
    CDbPathAttributes m_attributes;
    double m_segmentShift = 0.0;
    uint32_t m_secondWord;
};
