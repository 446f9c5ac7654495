#pragma once

#include "framework/geometry/geometry_types.h"
#include "geometry/contour.h"
#include "geometry/path_records.h"

class CContourList;

// Between contour lists and path-engine paths: pouring an engine path into
// any bezier sink, and handing a list's outline to a host importer.
namespace UPathUtils {

// Appends the path's contours (newest first) to the adder; null does
// nothing. With `continueOpen` the first move joins the adder's open contour
// as a line when the adder already holds points.
void AppendPathToAdder(EnginePath* path, IBezAdder& adder, bool continueOpen);

// The host's outline callbacks; results are ignored. The user data is
// pointer-sized.
using HostMoveTo = void (*)(const FPoint* point, void* data);
using HostLineTo = void (*)(const FPoint* point, void* data);
using HostCurveTo = void (*)(const FPoint* control1, const FPoint* control2, const FPoint* end, void* data);
using HostClosePath = void (*)(void* data);

// The outline of the list (a path element is its own list) through
// MakeApuPath without closing a single open contour: per contour, newest
// first, a move-to, a line-to or curve-to per segment and a close-path when
// it ends at its start. A null list or callback throws EOutOfMem before any
// call. An exception from a callback is dropped and the enumeration goes on.
void EnumerateSegments(const CContourList* list, HostMoveTo moveTo, HostLineTo lineTo, HostCurveTo curveTo,
                       HostClosePath closePath, void* data);

}  // namespace UPathUtils
