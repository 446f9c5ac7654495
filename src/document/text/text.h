#pragma once

#include "document/element.h"

// The text element. The root element finds the first text of each frame by
// this type; runs, layout and drawing come with the text subsystem.
class CDbText : public CDbElement {
protected:
    CDbText() = default;
};
