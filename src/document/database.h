#pragma once

#include "framework/core/object.h"

// The in-memory document. Elements only pass it around (to live effects and
// pick records); what it holds comes with the database itself.
class CDbDatabase : public virtual CRkObject {
protected:
    CDbDatabase() = default;
};
