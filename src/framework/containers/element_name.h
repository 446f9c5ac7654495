#pragma once

#include "framework/core/object.h"

class CRkString;
class IVector;

// Naming helpers that keep symbol names unique by appending a blank and a
// number.
namespace UElementName {

// Names longer than this are never stripped.
constexpr int32_t kMaxStrippedLength = 1000;

// The name without a trailing number: trailing white space goes, and digits
// go only when white space precedes them ("Layer 12" gives "Layer", "Layer12"
// stays). The first unit is never removed. Null gives null.
TRkPtr<CRkString> StripNumberSuffix(TRkPtr<CRkString> name);

// The candidate itself when no entry of existing (entries taken as strings,
// case-sensitive) equals it and force is clear; otherwise the stripped
// candidate followed by " n" for the smallest n from 1 not in existing.
// Null existing counts as empty; a null candidate as the empty string.
TRkPtr<CRkString> MakeUnique(TRkPtr<CRkString> candidate, const IVector* existing, bool force);

}  // namespace UElementName
