#pragma once

#include <cstdint>

#include "document/text/text.h"

// Walks a text's style runs for a host that rebuilds the text: each run's
// style carries only the attributes that change at its start, so the host
// applies the flagged ones over the whole-text values it already holds.
// The first run is always character 0 alone with no flags.
class CTextRunIterator {
public:
    // Holds a reference to the text and takes its character count now.
    explicit CTextRunIterator(TRkPtr<CDbText> text);

    // The next run's changes, start and length (either out may be null).
    // False without a text, at the end, or once the text has fewer
    // characters than when the walk began.
    bool Next(CTextStyle& style, uint32_t* start, uint32_t* length);

private:
    TRkPtr<CDbText> m_text;
    uint32_t m_count = 0;
    uint32_t m_next = 0;
};
