#pragma once

#include "framework/containers/element_name.h"
#include "framework/core/object.h"

class CDbRootElem;
class CRkString;

namespace UElementName {

// The candidate made unique among the names of the root's masters (the
// document-wide list, also when root is a master): the candidate itself when
// no master has it, else the stripped name with the smallest free " n".
// A null root gives the candidate.
TRkPtr<CRkString> MakeUniqueInContainer(TRkPtr<CRkString> candidate, const CDbRootElem* root);

}  // namespace UElementName
