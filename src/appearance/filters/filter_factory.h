#pragma once

#include "appearance/filters/filter_table.h"
#include "appearance/filters/pixel_filter.h"

namespace UPixelFilters {

// A new filter of the table's row, the only reference; null for a row whose
// filter this library does not build yet. EOutOfMem.
TRkPtr<CRkPixelFilter> CreateFilter(EPixelFilterRow row);

}  // namespace UPixelFilters
