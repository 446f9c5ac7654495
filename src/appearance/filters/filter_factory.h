#pragma once

#include "appearance/filters/filter_table.h"
#include "appearance/filters/pixel_filter.h"

namespace UPixelFilters {

// A new filter of the table's row, the only reference; null for a number
// outside the table. EOutOfMem.
TRkPtr<CRkPixelFilter> CreateFilter(EPixelFilterRow row);

}  // namespace UPixelFilters
